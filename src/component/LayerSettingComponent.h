#pragma once

#include "component/WindowTitleControl.h"
#include "control/SliderInputControl.h"
#include "control/TextControl.h"
#include "edit/EditService.h"
#include "event/EventInstance.h"
#include "system/Config.h"
#include "undo/UndoService.h"
#include "window/WindowClient.h"

#include <array>
#include <optional>
#include <memory>

namespace Edit {
struct Layer;
}

namespace Component {

// Edits one layer of the current scene: its X and Y offset, volume,
// left-right balance and lock. Every change runs in an edit transaction; one
// slider gesture is one undo step. The target follows the current layer when
// the panel is shown or the scene changes, and on every layer click when
// "ClickLayerChangeTarget" is on. Main thread only.
class LayerSettingComponent : public Window::WindowClientRenderTarget, public Edit::EditInstance,
                              public Event::EventInstance, public Undo::UndoInstance {
public:
    static constexpr const wchar_t* panelTitle = L"レイヤー設定";
    static constexpr const char* sectionName = "Window.layer.setting";
    // The gap between the title bar and the form, and between rows.
    static constexpr int32_t gap = 2;

    enum Row { RowX = 0, RowY = 1, RowVolume = 2, RowBalance = 3, RowCount = 4 };

    LayerSettingComponent();
    ~LayerSettingComponent() override;

    static LayerSettingComponent* instance();
    // Shows the panel for the current layer when it is hidden; otherwise
    // reloads it for the current layer and repaints it. Nothing without the
    // panel.
    static void showForCurrentLayer();

    void procPaint() override;
    void procMove() override;
    void buildContextMenu(QMenu& menu) override;
    void setVisible(bool visible) override;
    void recreateClient() override;

    // Takes the current layer as target when asked, or when the target left
    // its slot; then shows the target's values.
    void update(bool retarget);

    const std::shared_ptr<Edit::Layer>& target() const { return target_; }
    Control::SliderInputControl& slider(Row row) { return *sliders[row]; }

    int clickLayerChangeTarget = 0;

    Window::WindowControlContainer container;
    std::unique_ptr<WindowTitleControl> titleBar;
    Control::CheckBitmapButtonControl* lockButton = nullptr;
    std::unique_ptr<Control::RectControl> separator;
    std::unique_ptr<Control::LayoutControl> form;
    std::array<std::unique_ptr<Control::TextControl>, RowCount> labels;
    std::array<std::unique_ptr<Control::SliderInputControl>, RowCount> sliders;

private:
    bool targetValid() const;
    // The sliders take the object settings window's slider options as they
    // are now.
    void applySliderOptions();
    // Lays the rows out for the panel's width.
    void placeRows();
    void beginGesture();
    void writeValue(Row row);
    void endGesture();

    std::shared_ptr<Edit::Layer> target_;
    System::Config::Section options_{sectionName};
    System::Config::Int clickLayerChangeTargetParameter_{options_, "ClickLayerChangeTarget",
                                                         &clickLayerChangeTarget, 0};
    std::optional<System::Config::SectionBinding> optionsBinding_;
};

} // namespace Component
