#pragma once

#include "component/WindowTitleControl.h"
#include "edit/EditLinks.h"
#include "edit/EditService.h"
#include "event/EventInstance.h"
#include "system/Config.h"
#include "system/LinkSlot.h"
#include "undo/UndoService.h"
#include "window/WindowClient.h"

#include <memory>
#include <optional>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItemNumber;
} // namespace Effect

namespace Component {

class EffectTimeSettingComponent;

// The curve a time-controlled movement maps time to progress with: cubic
// Bezier segments between points dragged with their handles. Every change
// is written into the item at once; a drag is one undo step.
class EffectTimeSettingControl : public Window::WindowControlRenderTarget,
                                 public Edit::EditInstance,
                                 public Undo::UndoInstance {
public:
    struct ControlAnchor {
        double x = 0, y = 0, handleX = 0, handleY = 0;
    };
    enum Kind { KindNone = 0, KindEnd = 1, KindMiddle = 2, KindBackward = 3, KindForward = 4 };
    static constexpr int32_t plotMargin = 10;

    EffectTimeSettingControl(Window::WindowControlContainer* container, EffectTimeSettingComponent& panel);

    void procMouseMove(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t dx, int32_t dy) override;
    void procPressEnd() override;
    // A press taken away (a shortcut) ends the drag as the release does:
    // its step closes.
    void procPressCancel() override { procPressEnd(); }
    void procLButtonDown(int32_t x, int32_t y) override;
    void procContextMenu(int32_t x, int32_t y) override;
    void procPaint() override;
    void procMove() override;

    bool setTarget(const Edit::ObjectPtr& object, const std::shared_ptr<Effect::EffectBase>& effect,
                   Effect::EffectItemNumber* item);
    bool clearTarget();
    void setControlAnchors(const std::vector<double>& values);
    std::vector<double> getControlValues() const;
    void applyControlValues(const std::vector<double>& values);
    void showCurrentFrame(int32_t frame);
    void addPoint(double u, double v);
    void deletePoint(int32_t index);
    void hoverTest(int32_t mx, int32_t my);

    EffectTimeSettingComponent& panel;
    Edit::ObjectPtr targetObject;
    std::shared_ptr<Effect::EffectBase> targetEffect;
    Effect::EffectItemNumber* targetItem = nullptr;
    std::vector<ControlAnchor> anchors;
    int32_t hoverKind = KindNone, hoverIndex = -1;
    int32_t dragKind = KindNone, dragIndex = -1;
    ControlAnchor saved;
    float currentFraction = -1.0f;
    int32_t plotWidth = 0, plotHeight = 0;
    std::vector<double> copyBuffer;

private:
    // Queues the window's curve into the target item (and its linked group);
    // `ownStep`: in an undo step of its own, else as a value of a drag.
    void writeItem(bool ownStep);
    void seek(int32_t x);
    void applyLimits(ControlAnchor& a, size_t index) const;
    double snapX(double x) const;
    double snapY(double y, size_t index) const;
    int32_t pressX_ = 0, pressY_ = 0;
    bool seeking_ = false;
};

// The dockable window of the time-control curve of one number item: it
// follows the focus object's first time-controlled item, the current frame
// and the scene, and offers the target menu. Main thread only.
class EffectTimeSettingComponent : public Window::WindowClientRenderTarget,
                                   public Edit::EditInstance,
                                   public Event::EventInstance,
                                   public Edit::TimeSettingWindowLink {
public:
    EffectTimeSettingComponent();
    ~EffectTimeSettingComponent() override;
    static EffectTimeSettingComponent* instance();

    void procPaint() override;
    void procMove() override;
    void buildContextMenu(QMenu& menu) override;
    void recreateClient() override;

    void openTarget(const Edit::ObjectPtr& object, Effect::EffectItemNumber* item);
    void selectDefaultTarget(const Edit::ObjectPtr& object);
    void updateTitle();
    void showTargetMenu();
    // The movement-parameter presets, in submenus by label; a choice
    // applies its values to the curve. Needs a target.
    void showPresetMenu();
    // Saves the curve as a user preset under a name and label the user
    // gives; false when cancelled or the name is unusable.
    bool createPreset();
    // The user preset file of a name, or empty for a name that is not one
    // plain file name.
    static std::wstring presetPath(const std::wstring& name);
    // "effect [item]" of a candidate target.
    static std::wstring candidateLabel(const Edit::ObjectPtr& object, const Effect::EffectBase& effect,
                                       const Effect::EffectItemNumber& item);

    // Edit::TimeSettingWindowLink
    Edit::EffectItemTarget target() const override;
    bool acceptsItem(const Edit::EffectItemTarget& target) const override;
    void setControlAnchors() override;
    void releaseTarget() override;

    int32_t displaySectionPosition = 1;
    int32_t displaySectionTime = 1;
    int32_t showWindowTargetMovement = 1;
    Window::WindowControlContainer root;
    std::unique_ptr<WindowTitleControl> title;
    std::unique_ptr<EffectTimeSettingControl> curve;

private:
    System::Config::Section section_{"Window.setting.time"};
    System::Config::Int positionParameter_{section_, "DisplaySectionPosition", &displaySectionPosition, 1};
    System::Config::Int timeParameter_{section_, "DisplaySectionTime", &displaySectionTime, 1};
    System::Config::Int showParameter_{section_, "ShowWindowTargetMovement", &showWindowTargetMovement, 1};
    std::optional<System::Config::SectionBinding> sectionBinding_;
    // How the edit service reaches this panel; ending it unlinks this panel
    // only, so a successor built in its place stays linked.
    System::LinkSlot<Edit::TimeSettingWindowLink>::Subscription windowLink_;
};

// The action of each entry of the preset popup: the preset's values go to
// the window's curve for its current target.
void applyMovementParamsPreset(EffectTimeSettingComponent& window, const std::vector<double>& values);

} // namespace Component
