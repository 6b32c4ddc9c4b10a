#pragma once

#include "component/EffectPresetMenuLink.h"
#include "component/EffectSettingControlLink.h"
#include "control/ScrollBarControl.h"
#include "control/TextControl.h"
#include "edit/EditLinks.h"
#include "edit/EditService.h"
#include "event/EventInstance.h"
#include "system/Config.h"
#include "system/LinkSlot.h"
#include "window/WindowClient.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace Window {
class PopupMenu;
class BaseMenu;
} // namespace Window

namespace Component {

class EffectSetting;
class SettingHeader;

// How the object settings window marks the current section ("SectionViewMode"):
// not at all, only when it lies between two points, or as a range on the
// gauge and the sliders.
enum SectionViewMode : int32_t { SectionViewNone = 0, SectionViewTwoPoints = 1, SectionViewRange = 2 };

// The options of the object settings window (section "Setting").
struct SettingOptions {
    int32_t sectionViewMode = SectionViewRange;
    int32_t slideMouseHidden = 0;
    int32_t sliderButtonHidden = 0;
    int32_t sliderCursorHidden = 0;
    int32_t sliderMoveMode = 1;
    int32_t sliderMoveRatio = 100;
    int32_t displayPositionByFrame = 0;
    int32_t sliderDirectMove = 0;
    int32_t visibleSubGroupLabel = 1;
};

// The dockable panel that shows the focus object's effect chain as a
// scrolled stack of effect blocks, one row per parameter item, under the
// settings header with its section gauge. It follows the current scene's
// focus object, owns the effect clipboard and the current-section state.
// Main thread only.
class SettingComponent : public Window::WindowClientRenderTarget,
                         public Edit::EditInstance,
                         public Event::EventInstance,
                         public Edit::SettingWindowLink {
public:
    SettingComponent();
    ~SettingComponent() override;

    static SettingComponent* instance();

    void procMouseDrag(int32_t dx, int32_t dy) override;
    void procRButtonDown(int32_t x, int32_t y) override;
    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void procContextMenu(int32_t x, int32_t y) override;
    void procPaint() override;
    void procMove() override;
    void buildContextMenu(QMenu& menu) override;
    void setVisible(bool visible) override;
    void recreateClient() override;

    // Follows another object (empty: none).
    void setTarget(const Edit::ObjectPtr& object);
    void buildEffectSettings();
    void layoutEffectSettings();
    void setScrollPosition(int32_t position);
    void updateSectionFromFrame(int32_t frame);
    void updateItemSections();
    void toggleAllCollapsed();
    void clearSelectedEffect();
    // The options sub-menu and the window entries, appended to a popup.
    void appendOptionMenu(Window::PopupMenu& menu);
    // Applies changed options: sections, blocks and layout again.
    void applyOptions(bool notifySection);
    // Posts a rebuild of the blocks so that it runs after the handler that
    // asked for it has returned (a row may not destroy itself).
    void postRebuild();
    // Runs an action after the current handler has returned, unless the
    // panel is gone by then.
    void postAction(std::function<void()> action);
    // The slider movement dialog; true when confirmed.
    bool showSliderDialog();
    // Whether the block at the index is the first.
    int32_t blockIndex(const EffectSetting* block) const;
    int32_t panelHeight() const { return clientRect.height; }

    // Edit::SettingWindowLink
    void resetSection() override { sectionCount = 0; }
    void clearEffectSettings() override;
    bool hasTargetObject() const override { return object != nullptr; }
    void refreshEffectBlocks() override;
    void selectSectionAtFrame(const Edit::ObjectPtr& target, int32_t frame) override;

    SettingOptions options;
    // Copies made by the blocks' copy and cut; kept over projects, so with
    // the project they came from (its path; empty: never saved) and whether
    // it ran its scripts allowed then.
    std::vector<std::shared_ptr<Effect::EffectBase>> effectClipboard;
    bool effectClipboardAllowed = false;
    std::wstring effectClipboardProject;
    Edit::ObjectPtr object;
    int32_t contentHeight = 0;
    int32_t headerHeight = 0;
    int32_t currentSection = 0;
    int32_t nearestPoint = 0;
    int32_t sectionCount = 0;
    int32_t scrollPosition = 0;
    int32_t dragStartPosition = 0;

    Window::WindowControlContainer root;
    std::unique_ptr<Control::LayoutControl> contentArea;
    Window::WindowControlContainer blockContainer;
    std::unique_ptr<SettingHeader> header;
    std::unique_ptr<Control::ScrollBarControl> scrollBar;
    std::vector<std::unique_ptr<EffectSetting>> blocks;

private:
    void onObjectChanged(const Edit::ObjectPtr& changed);
    void onCurrentFrame(int32_t frame);
    void refreshHeader();

    System::Config::Section section_{"Setting"};
    System::Config::Int sectionViewModeParameter_{section_, "SectionViewMode", &options.sectionViewMode,
                                                  SectionViewRange};
    System::Config::Int slideMouseHiddenParameter_{section_, "SlideMouseHidden", &options.slideMouseHidden, 0};
    System::Config::Int sliderButtonHiddenParameter_{section_, "SliderButtonHidden", &options.sliderButtonHidden, 0};
    System::Config::Int sliderCursorHiddenParameter_{section_, "SliderCursorHidden", &options.sliderCursorHidden, 0};
    System::Config::Int sliderMoveModeParameter_{section_, "SliderMoveMode", &options.sliderMoveMode, 1};
    System::Config::Int sliderMoveRatioParameter_{section_, "SliderMoveRatio", &options.sliderMoveRatio, 100};
    System::Config::Int displayPositionByFrameParameter_{section_, "DisplayPositionByFrame",
                                                         &options.displayPositionByFrame, 0};
    System::Config::Int sliderDirectMoveParameter_{section_, "SliderDirectMove", &options.sliderDirectMove, 0};
    System::Config::Int visibleSubGroupLabelParameter_{section_, "VisibleSubGroupLabel",
                                                       &options.visibleSubGroupLabel, 1};
    std::optional<System::Config::SectionBinding> sectionBinding_;
    static inline SettingComponent* current_ = nullptr;
    bool rebuildPosted_ = false;
    // Blocks taken out of the window, destroyed after the running handler.
    std::vector<std::unique_ptr<EffectSetting>> retired_;
    // The effect headers' preset menu, registered while no other is.
    EffectPresetMenuLink presetLink_;
    // What the effects change in their blocks' rows, registered while no
    // other is.
    EffectSettingControlLink controlLink_;
    // Cleared when the panel goes, so that a posted rebuild finds no panel.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // How the edit service reaches this panel; ending it unlinks this panel
    // only, so a successor built in its place stays linked.
    System::LinkSlot<Edit::SettingWindowLink>::Subscription windowLink_;
};

} // namespace Component
