#pragma once

#include "control/ButtonControl.h"
#include "edit/EditService.h"
#include "edit/FrameZoom.h"
#include "event/EventInstance.h"
#include "system/Config.h"
#include "window/WindowClient.h"
#include "window/WindowControl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Control {
class RectControl;
class ScrollBarControl;
class ZoomGaugeControl;
} // namespace Control
namespace Window {
class BaseMenu;
}

namespace Component {

class EditLayerHeaderControl;
class EditLayerObjectControl;
class TimeGaugeControl;

// Frame f of a timeline whose first visible frame is `first` at a zoom in
// ten-thousandths of a pixel per frame: its left pixel, and the frame of a
// pixel. 64-bit, truncating.
inline int32_t framePixel(int64_t frame, int64_t first, int64_t zoom)
{
    return static_cast<int32_t>(((frame - first) * zoom + 5000) / 10000);
}
inline int32_t pixelFrame(int64_t x, int64_t first, int64_t zoom)
{
    return static_cast<int32_t>(first + x * 10000 / (zoom > 0 ? zoom : 1));
}

// One entry of the row-height menu of style.conf [Layout].
struct LayerHeightEntry {
    std::wstring name;
    int32_t height = 0;
};

// Reads "LayerHeightMenu0" .. "LayerHeightMenu9" of style.conf [Layout] in
// order, stopping at the first missing or malformed entry (not two parts, no
// integer height, or a height below one pixel).
std::vector<LayerHeightEntry> readLayerHeightMenu();

// The timeline panel: the current scene's layers as rows and its objects as
// bars along the frame axis, with the scene button, the time gauge, the
// layer header column, the object area, the zoom gauge and two scroll bars.
// It keeps the display options and carries out every view operation; the
// view state itself lives in the scene. Main thread only.
class EditComponent : public Window::WindowClientRenderTarget, public Edit::EditInstance, public Event::EventInstance {
public:
    static constexpr const wchar_t* panelTitle = L"レイヤー編集";
    static constexpr const char* placementSection = "Window.edit";
    static constexpr int32_t horizontalScrollStep = 100;

    // The scene name button of the top-left corner.
    class SceneButtonControl : public Control::TextButtonControl {
    public:
        SceneButtonControl(Window::WindowControl* parent, EditComponent& panel);
        void procContextMenu(int32_t x, int32_t y) override;
        void procHover() override;
        EditComponent& panel;
    };

    EditComponent();
    ~EditComponent() override;
    static EditComponent* instance();

    void procPaint() override;
    void procMove() override;
    void procContextMenu(int32_t x, int32_t y) override;
    void recreateClient() override;
    // The display options, then the dockable-panel items.
    void buildOptionMenu(Window::BaseMenu& menu);

    // --- view operations ---
    bool setScrollLayer(int32_t first, bool resetExtent);
    bool setScrollFrame(int32_t first, bool resetExtent);
    void setScrollPosition(int32_t firstLayer, int32_t firstFrame);
    bool setViewAndCursor(int32_t firstLayer, int32_t firstFrame, int32_t cursorFrame, int32_t layer);
    void refreshView(int32_t layer);
    void repaintParts(bool rows, bool layerScrolled, bool frameScrolled, bool cursorMoved, int32_t layer);
    void setFrameZoom(const Edit::FrameZoom& zoom, int32_t frame, bool frameIsFirst);
    void setLayerHeight(int32_t height);
    void stepLayerHeight(int32_t steps);
    void setFrameSelection(int32_t start, int32_t end);
    void updateCursorRangeSelection(int32_t frame);
    int32_t getAutoScrollFrame(int32_t x) const;
    void applyScrollBarPosition();
    void ensureLayerSlots();
    void showTempoDialog();
    // The highest first layer and first frame the scroll ranges allow.
    int32_t maxFirstLayer() const { return std::max(0, layerExtent - visibleLayerCount); }
    int32_t maxFirstFrame() const { return std::max(0, frameExtent - visibleFrameCount); }

    Edit::Scene& scene() const { return *editService_->currentScene(); }

    // Shows the layer settings panel, or reloads it for the current layer
    // when it is shown; bound by start-up once that panel exists (the
    // header's menu item does nothing without it). Shared by the panel's
    // instances, so that a rebuilt timeline keeps it.
    static inline std::function<void()> showLayerSettings;

    // Display options of the settings section "Edit".
    System::Config::Section options{"Edit"};
    int32_t displayLayerRange = 1;
    int32_t tempoGrid = 0;
    int32_t showMoveObjectTime = 1;
    int32_t layerWheelMode = 0;
    int32_t displayObjectNameFromHead = 0;
    int32_t displayWaveform = 1;
    int32_t hideObjectNameWaveform = 0;
    int32_t displayAbsoluteWaveform = 0;
    int32_t displayScrollBarUp = 0;

private:
    System::Config::Int displayLayerRangeParameter{options, "DisplayLayerRange", &displayLayerRange, 1};
    System::Config::Int tempoGridParameter{options, "TempoGrid", &tempoGrid, 0};
    System::Config::Int showMoveObjectTimeParameter{options, "ShowMoveObjectTime", &showMoveObjectTime, 1};
    System::Config::Int layerWheelModeParameter{options, "LayerWheelMode", &layerWheelMode, 0};
    System::Config::Int displayObjectNameFromHeadParameter{options, "DisplayObjectNameFromHead",
                                                           &displayObjectNameFromHead, 0};
    System::Config::Int displayWaveformParameter{options, "DisplayWaveform", &displayWaveform, 1};
    System::Config::Int hideObjectNameWaveformParameter{options, "HideObjectNameWaveform", &hideObjectNameWaveform,
                                                        0};
    System::Config::Int displayAbsoluteWaveformParameter{options, "DisplayAbsoluteWaveform",
                                                         &displayAbsoluteWaveform, 0};
    System::Config::Int displayScrollBarUpParameter{options, "displayScrollBarUp", &displayScrollBarUp, 0};
    std::optional<System::Config::SectionBinding> optionsBinding;

public:
    // Metrics of style.conf [Layout].
    int32_t timeGaugeHeight = 0;
    int32_t layerHeaderWidth = 0;
    int32_t layerHeight = 0;
    int32_t minLayerHeight = 0;
    int32_t maxLayerHeight = 0;
    int32_t scrollBarSize = 0;

    int32_t visibleLayerCount = 0;
    int32_t visibleFrameCount = 0;
    int32_t layerExtent = 0;
    // The layer slots a queued step makes, while it waits.
    int32_t queuedLayerSlots = -1;
    int32_t frameExtent = 0;
    int32_t lastDrawnFrame = 0;
    int32_t lastDrawnLayer = 0;
    // The first layer and frame that the rows, the ruler and the scroll bars
    // show; -1 before the first layout. A drag that scrolls writes the
    // scene's fields first, so a scroll is told by these, not by the scene.
    int32_t shownFirstLayer = -1;
    int32_t shownFirstFrame = -1;
    std::vector<LayerHeightEntry> layerHeightMenu;

    Window::WindowControlContainer container;
    std::unique_ptr<Control::RectControl> sceneArea;
    std::unique_ptr<SceneButtonControl> sceneButton;
    std::unique_ptr<TimeGaugeControl> timeGauge;
    std::unique_ptr<EditLayerHeaderControl> header;
    std::unique_ptr<EditLayerObjectControl> objectArea;
    std::unique_ptr<Control::ScrollBarControl> verticalBar;
    std::unique_ptr<Control::ZoomGaugeControl> zoomGauge;
    std::unique_ptr<Control::ScrollBarControl> horizontalBar;

private:
    void readLayout();
    void buildControls();
    void registerListeners();
    void applyRowGeometry();
    void sizeChanged();
    void reloadScene();
    void showSceneMenu();
    // Scrolls the frame axis so that the frame is in view after a cursor or
    // playback move; true when the view scrolled.
    bool followFrame(int32_t frame, bool page);
    void updateVerticalBar(int32_t first, bool& changed);
    void updateHorizontalBar(int32_t first);
    void toggleOption(int32_t& option, bool repaint);
    // Whether the panel is laid out with a size (not hidden).
    bool hasArea() const;
};

// Groups several repaints into one drawing level of the window.
class PaintGroup {
public:
    explicit PaintGroup(Media::RenderTarget& target) : target_(target) { target_.beginDraw(); }
    ~PaintGroup() noexcept(false) { target_.endDraw(); }
    PaintGroup(const PaintGroup&) = delete;
    PaintGroup& operator=(const PaintGroup&) = delete;

private:
    Media::RenderTarget& target_;
};

} // namespace Component
