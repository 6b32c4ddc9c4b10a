#pragma once

#include "component/WindowTitleControl.h"
#include "control/SliderInputControl.h"
#include "control/TextControl.h"
#include "edit/EditLinks.h"
#include "edit/EditService.h"
#include "event/EventInstance.h"
#include "media/Color.h"
#include "system/Config.h"
#include "system/LinkSlot.h"
#include "undo/UndoService.h"
#include "window/WindowClient.h"

#include <QImage>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItemColor;
} // namespace Effect
namespace Platform::Draw2D {
class Bitmap;
}

namespace Component {

class EffectColorSettingComponent;
class EffectColorPaletteControl;

using ColorValue = std::array<float, 4>;

// The colour item the colour window edits, with the same effect of the
// other selected objects when it was taken with the selection.
struct ColorTarget {
    Edit::ObjectPtr object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItemColor* item = nullptr;
    std::vector<std::shared_ptr<Effect::EffectBase>> others;

    // "effect [item]", with " (複数)" when others follow.
    std::wstring getLabel() const;
    void pushUndo(Undo::UndoService& undo) const;
};

// The undo subject of the window's own colours (current and starting).
struct ColorSetting {
    EffectColorSettingComponent* panel = nullptr;
};

// The before or after record of the window's two colours.
struct ColorSettingUndoUpdate {
    ColorValue current{};
    ColorValue starting{};
    // The colours were given when the record was made (the window may be
    // further on when the record goes into the step): capture keeps them.
    bool fixed = false;
    void capture(const ColorSetting& target);
    static bool commit(ColorSettingUndoUpdate& before, ColorSettingUndoUpdate& after);
    void restore(const std::shared_ptr<ColorSetting>& target, Edit::UpdateSection& edit) const;
};

// Records the window's colours before a change in the open undo step.
void pushColorSettingUpdate(Undo::UndoService& undo, const std::shared_ptr<ColorSetting>& setting);
// Records the window's colours as they were before a change and after it.
void pushColorSettingUpdate(Undo::UndoService& undo, const std::shared_ptr<ColorSetting>& setting,
                            ColorSettingUndoUpdate before, ColorSettingUndoUpdate after);

// The current colour in a large square with the starting colour in a small
// one at its lower right; a press on the small one swaps the two.
class EffectColorPreviewControl : public Window::WindowControlRenderTarget, public Edit::EditInstance {
public:
    EffectColorPreviewControl(Window::WindowControlContainer* container, EffectColorSettingComponent& panel);
    void procPaint() override;
    void procMove() override;
    void procMouseMove(int32_t x, int32_t y) override;
    void procMouseLeave() override;
    void procLButtonDown(int32_t x, int32_t y) override;

    EffectColorSettingComponent& panel;
    int32_t cornerX = 0, cornerY = 0;
    bool hoverSmall = false;
};

// A hue ring with a saturation and value square inside it.
class EffectColorCircleControl : public Window::WindowControlRenderTarget, public Edit::EditInstance {
public:
    enum Part { None = 0, Ring = 1, Square = 2 };

    EffectColorCircleControl(Window::WindowControlContainer* container, EffectColorSettingComponent& panel);
    ~EffectColorCircleControl() override;
    void procPaint() override;
    void procMove() override;
    void procMouseMove(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t dx, int32_t dy) override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procPressEnd() override;
    // A press taken away (a shortcut) ends the drag as the release does:
    // its step closes.
    void procPressCancel() override { procPressEnd(); }
    void procMouseLeave() override;

    void rebuildRing();
    int32_t hitTest(int32_t lx, int32_t ly) const;
    void applyPosition(int32_t lx, int32_t ly);

    EffectColorSettingComponent& panel;
    QImage ring;
    std::unique_ptr<Platform::Draw2D::Bitmap> ringBitmap;
    float cachedHue = -1.0f;
    int32_t diameter = 0, ringWidth = 0, squareSide = 0, squareOffset = 0, circleX = 0, circleY = 0;
    int32_t dragPart = None;
    int32_t hoverPart = None;
    int32_t pressX = 0, pressY = 0;
};

// Three labelled sliders: R, G, B (0..255) or H (0..360), S, V (0..100).
class EffectColorInputBase : public Window::WindowControlRenderTarget, public Edit::EditInstance {
public:
    EffectColorInputBase(Window::WindowControlContainer* container, EffectColorSettingComponent& panel,
                         const wchar_t* const labels[3]);
    ~EffectColorInputBase() override;
    void procPaint() override;
    void procMove() override;
    virtual void reload();

    EffectColorSettingComponent& panel;
    Window::WindowControlContainer children;
    std::unique_ptr<Control::LayoutControl> pane;
    std::vector<std::unique_ptr<Control::TextControl>> labels;
    std::vector<std::unique_ptr<Control::SliderInputControl>> sliders;

protected:
    virtual void changed(size_t index, double value) = 0;
};

class EffectColorInputRGBControl : public EffectColorInputBase {
public:
    EffectColorInputRGBControl(Window::WindowControlContainer* container, EffectColorSettingComponent& panel);
    void reload() override;

protected:
    void changed(size_t index, double value) override;
};

class EffectColorInputHSVControl : public EffectColorInputBase {
public:
    EffectColorInputHSVControl(Window::WindowControlContainer* container, EffectColorSettingComponent& panel);
    void reload() override;

protected:
    void changed(size_t index, double value) override;
};

// The colour window: one colour item of the focus object (or the one the
// colour row's button chose), its colour as a preview, a circle and RGB and
// HSV inputs; every change is written back with undo. Main thread only.
class EffectColorSettingComponent : public Window::WindowClientRenderTarget,
                                    public Edit::EditInstance,
                                    public Event::EventInstance,
                                    public Undo::UndoInstance,
                                    public Edit::ColorSettingWindowLink {
public:
    EffectColorSettingComponent();
    ~EffectColorSettingComponent() override;
    static EffectColorSettingComponent* instance();

    void procPaint() override;
    void procMove() override;
    void buildContextMenu(QMenu& menu) override;
    void recreateClient() override;

    void setTarget(const Edit::ObjectPtr& object, Effect::EffectItemColor* item, bool withSelection);
    void followObject(const Edit::ObjectPtr& object);
    void setColor(const ColorValue& color);
    void applyColor();
    void refreshColor() override;
    void beginColorDrag();
    void endColorDrag();
    // The change that writes `bytes` into the target item and the matching
    // items of the others; it opens an undo step of its own unless a drag
    // holds one open.
    static Edit::TypedEdits::Step writeColor(const ColorTarget& changed, Media::RGB8 bytes);
    void updateTargetTitle();
    void repaintControls();
    void showTargetMenu();
    void startScreenPick();
    // The HSV form made the current colour.
    void colorFromHsv();

    int32_t circleAngle = 60;
    std::wstring selectPalette;
    ColorTarget target;
    ColorValue current{0, 0, 0, 1};
    ColorValue starting{0, 0, 0, 1};
    ColorValue copied{0, 0, 0, 1};
    float hue = 0, saturation = 0, value = 0;
    int32_t itemHeight;
    int32_t margin;
    std::shared_ptr<ColorSetting> undoSubject = std::make_shared<ColorSetting>();

    Window::WindowControlContainer root;
    std::unique_ptr<WindowTitleControl> title;
    std::unique_ptr<Control::RectControl> strip;
    std::unique_ptr<EffectColorPreviewControl> preview;
    std::unique_ptr<EffectColorInputRGBControl> rgbInput;
    std::unique_ptr<EffectColorCircleControl> circle;
    std::unique_ptr<EffectColorInputHSVControl> hsvInput;
    std::unique_ptr<EffectColorPaletteControl> palette;

private:
    System::Config::Section section_{"Window.setting.color"};
    System::Config::Int circleAngleParameter_{section_, "ColorCircleAngle", &circleAngle, 60};
    System::Config::String selectPaletteParameter_{section_, "SelectPalette", &selectPalette, L""};
    std::optional<System::Config::SectionBinding> sectionBinding_;
    // How the edit service reaches this panel; ending it unlinks this panel
    // only, so a successor built in its place stays linked.
    System::LinkSlot<Edit::ColorSettingWindowLink>::Subscription windowLink_;
};

// 8-bit form of a float colour.
Media::RGB8 toRGB8(const ColorValue& color);
// The grey drawn over a user colour: light over dark, dark over light.
ColorValue contrastGrey(const ColorValue& color);

} // namespace Component
