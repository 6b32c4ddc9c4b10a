/*
 * Keeps one current colour, both as RGB and as hue, saturation and value, and lets a preview, a
 * hue ring with a square, two sets of sliders and a screen pick edit it for a colour item of an
 * effect. Input changes the panel through setColor or colorFromHsv, applyColor then queues a write
 * of the rounded bytes, and the controls reload and repaint from the panel. Presses and slider
 * changes are bracketed by beginColorDrag and endColorDrag, so their writes share one undo step.
 * In the other direction refreshColor copies the item's bytes back, unless an edit of that item is
 * still waiting.
 */
#include "component/EffectColorSettingComponent.h"

#include "component/EffectColorPaletteControl.h"
#include "component/ExactShapes.h"
#include "component/PanelSupport.h"
#include "component/SettingComponent.h"
#include "component/StyleMetric.h"
#include "dialog/DialogItemNumber.h"
#include "dialog/DialogTemplate.h"
#include "edit/ObjectQueries.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemColor.h"
#include "event/EventService.h"
#include "platform/draw2d/Bitmap.h"
#include "resource/TextLayout.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "undo/UndoItemTemplate.h"
#include "window/Menu.h"
#include "window/MouseCursor.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/Translation.h"
#include "window/WindowCanvas.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <QCursor>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace Component {

using Window::StyleBrush;

namespace {

constexpr uint8_t roleOutput = 2;
// Pixels by which a point may miss the ring or the square and still hit it.
constexpr int32_t hoverReach = 8;
constexpr int32_t tipMilliseconds = 3000;
constexpr int32_t angleMaximum = 360;
constexpr float pi = 3.14159265358979f;
// The circle's marks and hover outlines.
constexpr float hoverRingWidth = 1.5f;
constexpr float hoverSquareWidth = 1.2f;
constexpr float hueMarkHalfWidth = 1.5f;
constexpr float markLineWidth = 2.0f;
constexpr float squareMarkRadius = 3.5f;
constexpr float squareMarkEdgeWidth = 4.0f;

const Window::WindowClientPlacement& colorPlacement = System::panelPlacement(System::PanelKind::ColorSettings);

// The static_casts to EffectItemColor below rest on this test, so a kind accepted here must belong
// to an EffectItemColor.
bool isColorKind(const Effect::EffectItem& item)
{
    return item.kind == Effect::EffectItem::KindColor || item.kind == Effect::EffectItem::KindColorUnset;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t roundHalfAway(double x)
{
    return static_cast<int32_t>(std::lround(x));
}

Platform::Draw2D::SolidColorBrush brushOf(const ColorValue& c)
{
    return Platform::Draw2D::SolidColorBrush({c[0], c[1], c[2], c[3]});
}

ColorValue fromBytes(uint8_t r, uint8_t g, uint8_t b)
{
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
}

} // namespace

// Alpha is dropped. Two colours that give the same bytes here count as equal in setColor and in
// the preview's swap.
Media::RGB8 toRGB8(const ColorValue& color)
{
    return Media::RGB8::fromColorRGB({color[0], color[1], color[2]});
}

// Gives an outline grey that stands out from c by moving its luma 0.66 towards the other end.
// White (1.0) gives 0.34 and black gives 0.66. Middle tones overshoot and are clamped: 0.5 becomes
// -0.16, then 0.2, and 0.49 becomes 1.15, then 0.8.
ColorValue contrastGrey(const ColorValue& c)
{
    float l = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    l = l < 0.5f ? l + 0.66f : l - 0.66f;
    l = std::clamp(l, 0.2f, 0.8f);
    return {l, l, l, 1.0f};
}

// ---- target and undo ----

std::wstring ColorTarget::getLabel() const
{
    if (!effect || !item)
        return {};
    // For an effect with this role the label shows the name of the object's first effect, while
    // the item's name still comes from the effect itself.
    const Effect::EffectBase* named = effect.get();
    if (effect->role == roleOutput && object && !object->effects.empty())
        named = object->effects.front().get();
    std::wstring text = Window::translate(Translate::TranslateMap::Effect, named->name) + L" ["
                        + Window::translate(Translate::TranslateMap::Effect, item->name) + L"]";
    // The suffix tells the user that a change will reach further effects besides the named one.
    if (!others.empty())
        text += L" (" + Window::translate(Translate::TranslateMap::Effect, L"複数") + L")";
    return text;
}

// Records the same effects that writeColor changes, so it has to run before the write, while they
// still hold their former colours.
void ColorTarget::pushUndo(Undo::UndoService& undo) const
{
    undo.pushEffectUpdate(effect);
    for (const auto& other : others)
        undo.pushEffectUpdate(other);
}

// A fixed snapshot already carries its colours and must not be overwritten with the panel's
// present ones. Without a window there is nothing to read and the snapshot stays as it is.
void ColorSettingUndoUpdate::capture(const ColorSetting& target)
{
    if (fixed || !target.panel)
        return;
    current = target.panel->current;
    starting = target.panel->starting;
}

// True when either colour differs. The stored values are compared, not their rounded bytes.
bool ColorSettingUndoUpdate::commit(ColorSettingUndoUpdate& before, ColorSettingUndoUpdate& after)
{
    return before.current != after.current || before.starting != after.starting;
}

// An undo step shares ownership of the ColorSetting, not of the window, so the step can outlive
// the window; the panel pointer is then null and there is nothing to restore.
void ColorSettingUndoUpdate::restore(const std::shared_ptr<ColorSetting>& target, Edit::UpdateSection& edit) const
{
    if (!target->panel)
        return;
    target->panel->current = current;
    target->panel->starting = starting;
    edit.refreshSetting = true;
    edit.refreshColorSetting = true;
}

// The before state is read from the panel during this call, so call it ahead of the change to the
// colours.
void pushColorSettingUpdate(Undo::UndoService& undo, const std::shared_ptr<ColorSetting>& setting)
{
    ColorSettingUndoUpdate before;
    before.capture(*setting);
    undo.push(std::make_unique<Undo::UndoItemTemplate<ColorSetting, ColorSettingUndoUpdate>>(
        setting, before, ColorSettingUndoUpdate{}));
}

// For callers that have already changed the panel: both states are handed in and marked fixed, so
// that capture leaves them alone.
void pushColorSettingUpdate(Undo::UndoService& undo, const std::shared_ptr<ColorSetting>& setting,
                            ColorSettingUndoUpdate before, ColorSettingUndoUpdate after)
{
    before.fixed = after.fixed = true;
    undo.push(std::make_unique<Undo::UndoItemTemplate<ColorSetting, ColorSettingUndoUpdate>>(setting, before, after));
}

// ---- panel ----

EffectColorSettingComponent::EffectColorSettingComponent()
    : WindowClientRenderTarget(L"色設定", "Window.setting.color", colorPlacement, Window::KindSetting),
      itemHeight(styleMetric("SettingItemHeight")), margin(styleMetric("SettingItemMarginWidth"))
{
    contextMenu = true;
    section_.load(System::GlobalSetting::get());
    sectionBinding_.emplace(section_, System::GlobalSetting::get());
    // Undo steps reach the window through this back pointer, which the destructor clears.
    undoSubject->panel = this;
    root.owner = this;
    root.depth = depth;
    // The container gets pointers to clientRect, not copies, so it follows the client area as that
    // changes.
    root.clip = &clientRect;
    root.source = &clientRect;
    title = std::make_unique<WindowTitleControl>(&root, itemHeight, std::wstring(L"色設定"),
                                                 styleBitmaps ? &(*styleBitmaps)[Window::StyleBitmap::Colors] : nullptr);
    auto* palettes = title->addBitmapButton(styleBitmaps ? &(*styleBitmaps)[Window::StyleBitmap::Loop] : nullptr);
    palettes->setToolTipText(Window::translate(Translate::TranslateMap::Message, L"パレットを切替"));
    // The palette control is created further down and released before the title, hence the null
    // test inside the callback.
    palettes->setClickCallback([this](Control::ButtonControl*) {
        if (palette)
            palette->selectPalette();
    });
    auto* picker = title->addBitmapButton(styleBitmaps ? &(*styleBitmaps)[Window::StyleBitmap::Eyedropper] : nullptr);
    picker->setToolTipText(Window::translate(Translate::TranslateMap::Message, L"画面上から色を取得"));
    picker->setClickCallback([this](Control::ButtonControl*) { startScreenPick(); });
    title->addCloseButton(this);
    title->pressCallback = [this](WindowTitleControl*) { showTargetMenu(); };
    strip = std::make_unique<Control::RectControl>(&root, 0, itemHeight, 0, margin);
    if (styleBrushes)
        strip->fillBrush = &(*styleBrushes)[StyleBrush::Background];
    preview = std::make_unique<EffectColorPreviewControl>(&root, *this);
    // The input controls read the panel's colour in their constructors, so the panel's colour
    // members must hold valid values by now.
    rgbInput = std::make_unique<EffectColorInputRGBControl>(&root, *this);
    circle = std::make_unique<EffectColorCircleControl>(&root, *this);
    hsvInput = std::make_unique<EffectColorInputHSVControl>(&root, *this);
    palette = std::make_unique<EffectColorPaletteControl>(&root, *this);
    palette->setPalette(selectPalette);
    if (editService_)
        windowLink_ = editService_->subscribeColorSettingWindow(this);
    // Both listeners end in followObject. A scene change carries no object, so the focused object
    // of the new current scene is looked up; without one, null is passed and the target is
    // cleared.
    if (Event::EventService* events = eventService()) {
        events->addListener<Event::EventList::FocusObject>(this,
                                                           [this](const Edit::ObjectPtr& o) { followObject(o); });
        events->addListener<Event::EventList::CurrentScene>(this, [this](int) {
            const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
            followObject(scene ? scene->focusObject : Edit::ObjectPtr{});
        });
    }
    updateTargetTitle();
    procMove();
}

EffectColorSettingComponent::~EffectColorSettingComponent()
{
    // Cleared first, because undo steps may keep undoSubject alive after the window is gone and
    // would otherwise restore into a destroyed panel.
    undoSubject->panel = nullptr;
    windowLink_.end();
    // The controls were built on root and refer to this panel, so they are released here, in
    // reverse order of creation, while both still exist.
    palette.reset();
    hsvInput.reset();
    circle.reset();
    rgbInput.reset();
    preview.reset();
    strip.reset();
    title.reset();
    sectionBinding_.reset();
}

EffectColorSettingComponent* EffectColorSettingComponent::instance()
{
    return System::Singleton<EffectColorSettingComponent>::instance();
}

void EffectColorSettingComponent::recreateClient()
{
    recreatePanel<EffectColorSettingComponent>();
}

// Points the window at the first colour item of the object's first effect; later effects are
// reachable through showTargetMenu. If there is no such item the target is dropped, but the colour
// shown stays and can still be edited.
void EffectColorSettingComponent::followObject(const Edit::ObjectPtr& object)
{
    // setTarget ends by showing the window, so a hidden window must not get that far, or focusing
    // an object would bring it up.
    if (!isHidden() && object && !object->effects.empty()) {
        for (Effect::EffectItem* item : object->effects.front()->items)
            if (isColorKind(*item)) {
                setTarget(object, static_cast<Effect::EffectItemColor*>(item), false);
                updateTargetTitle();
                return;
            }
    }
    if (target.item) {
        target = {};
        updateTargetTitle();
    }
}

// The item is looked up by address in the object's effects to find the effect that holds it. If it
// isn't there, the function returns and the former target stays. With withSelection the matching
// effects of the selected objects are written along with it.
void EffectColorSettingComponent::setTarget(const Edit::ObjectPtr& object, Effect::EffectItemColor* item,
                                            bool withSelection)
{
    if (!object || !item)
        return;
    std::shared_ptr<Effect::EffectBase> holder;
    for (const auto& e : object->effects)
        if (std::find(e->items.begin(), e->items.end(), item) != e->items.end()) {
            holder = e;
            break;
        }
    if (!holder)
        return;
    target.others.clear();
    const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
    if (withSelection && scene)
        target.others = Edit::findSameEffects(scene->selection.objects, *object, holder);
    target.object = object;
    target.effect = holder;
    target.item = item;
    // The item's present colour becomes the starting colour, which the preview keeps in its corner
    // for swapping back. setColor must precede the reloads, as they read current, hue, saturation
    // and value.
    starting = fromBytes(item->red, item->green, item->blue);
    setColor(starting);
    updateTargetTitle();
    rgbInput->reload();
    hsvInput->reload();
    repaintControls();
    if (auto* windows = Window::WindowService::instance())
        windows->showClient(this);
}

// Takes a colour from outside the HSV controls and derives hue, saturation and value from it. If
// the bytes are unchanged it does nothing, so a colour that comes back from the item after
// rounding doesn't disturb the finer values the user set.
void EffectColorSettingComponent::setColor(const ColorValue& color)
{
    const Media::RGB8 next = toRGB8(color);
    const Media::RGB8 now = toRGB8(current);
    if (next.r == now.r && next.g == now.g && next.b == now.b)
        return;
    current = color;
    const Media::ColorHSV hsv = Media::ColorRGB{color[0], color[1], color[2]}.toHSV();
    value = hsv.v;
    // Black has no saturation or hue and grey has no hue, so the former ones are kept. After (0,
    // 0, 0) value is 0 but the other two remain, and raising value again brings back the same
    // tint.
    if (hsv.v > 0) {
        saturation = hsv.s;
        if (hsv.s > 0)
            hue = hsv.h;
    }
}

// Sets current directly instead of through setColor, which would derive the three values again
// from the result. The caller changes hue, saturation or value first; a hue chosen while
// saturation is 0 survives this way.
void EffectColorSettingComponent::colorFromHsv()
{
    const Media::ColorRGBA rgb = Media::ColorHSV{hue, saturation, value}.toRGB();
    current = {rgb.r, rgb.g, rgb.b, 1.0f};
}

// Call it after current is up to date. Without a target the colour lives just in the window and
// the controls are redrawn; with one, the bytes are fixed now and their write is queued under the
// item, leaving the redraw to the caller.
void EffectColorSettingComponent::applyColor()
{
    if (!target.item) {
        rgbInput->reload();
        hsvInput->reload();
        repaintControls();
        return;
    }
    if (editService_)
        editService_->typedEdits.post(target.item, writeColor(target, toRGB8(current)));
}

// The step holds copies of the target and the bytes. Choosing another target before it runs
// therefore doesn't divert the write, and the copied pointers keep the effects alive until then.
Edit::TypedEdits::Step EffectColorSettingComponent::writeColor(const ColorTarget& changed, Media::RGB8 bytes)
{
    // The colour goes into the model as the window shows it now, queued as
    // every change of a control is; a drag's values join the drag's step.
    return [changed, bytes](Edit::UpdateSection& edit) {
        edit.notifyObject = edit.refreshSetting = edit.refreshTimeSetting = edit.refreshColorSetting = true;
        edit.object = changed.object;
        Undo::UndoService* undo = edit.editService->undoService();
        // During a gesture the step is already open and the former colours were recorded when it
        // opened. A lone write, such as one from a screen pick, opens its own step and records
        // them here, before the first byte changes.
        if (undo && !undo->isStepOpen()) {
            edit.beginUndo();
            undo->clearPendingItems();
            changed.pushUndo(*undo);
        }
        // The unset flag is cleared together with the bytes, so an item that had no colour counts
        // as having one from here on.
        auto write = [&](Effect::EffectItemColor& item) {
            item.red = bytes.r;
            item.green = bytes.g;
            item.blue = bytes.b;
            item.unset = 0;
        };
        write(*changed.item);
        const auto& items = changed.effect->items;
        const auto at = std::find(items.begin(), items.end(), changed.item);
        // The item's position in its effect is used to find its counterpart in the others. With
        // index 2, an effect holding two items is skipped.
        const size_t index = static_cast<size_t>(at - items.begin());
        for (const auto& other : changed.others) {
            if (index >= other->items.size())
                continue;
            Effect::EffectItem* candidate = other->items[index];
            auto* color = dynamic_cast<Effect::EffectItemColor*>(candidate);
            // Position alone isn't enough, as item lists may differ between effects: the
            // counterpart must also be a colour item of the same kind and name, or it is left
            // untouched.
            if (color && candidate->kind == changed.item->kind && candidate->name == changed.item->name)
                write(*color);
        }
    };
}

// Brings the window in line with the model. If the item's bytes equal the window's, setColor
// returns early and hue, saturation and value keep their precision.
void EffectColorSettingComponent::refreshColor()
{
    // While a change of the target waits for the edit lock the window is
    // ahead of the item and keeps its colour.
    if (target.item && !(editService_ && editService_->typedEdits.holds(target.item)))
        setColor(fromBytes(target.item->red, target.item->green, target.item->blue));
    rgbInput->reload();
    hsvInput->reload();
    repaintControls();
}

// Opens a gesture for the target item, so that the writes up to endColorDrag become one undo step.
// The target is copied into the callback, which records the colours before the first write.
// Without a target there is nothing to record.
void EffectColorSettingComponent::beginColorDrag()
{
    if (!target.item || !editService_)
        return;
    editService_->typedEdits.openGesture(target.item, [changed = target](Edit::UpdateSection& edit) {
        if (Undo::UndoService* undo = edit.editService->undoService())
            changed.pushUndo(*undo);
    });
}

void EffectColorSettingComponent::endColorDrag()
{
    if (target.item && editService_)
        editService_->typedEdits.closeGesture(target.item);
}

void EffectColorSettingComponent::updateTargetTitle()
{
    if (title)
        title->showTarget(target.item ? target.getLabel() : std::wstring());
}

// The palette is left out because its cells don't depend on the current colour; procPaint of the
// window draws it.
void EffectColorSettingComponent::repaintControls()
{
    preview->procPaint();
    circle->procPaint();
    rgbInput->procPaint();
    hsvInput->procPaint();
}

// Offers the colour items of the whole focused object, from each of its effects. The candidates
// have an empty others list, so a choice made here edits a single effect even while several
// objects are selected.
void EffectColorSettingComponent::showTargetMenu()
{
    const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
    const Edit::ObjectPtr object = scene ? scene->focusObject : Edit::ObjectPtr{};
    if (!object) {
        Window::ToolTips::showAtCursor(
            Window::translate(Translate::TranslateMap::Message, L"設定対象のオブジェクトをフォーカスすると表示されます"),
            tipMilliseconds);
        return;
    }
    std::vector<ColorTarget> candidates;
    for (const auto& e : object->effects)
        for (Effect::EffectItem* item : e->items)
            if (isColorKind(*item))
                candidates.push_back({object, e, static_cast<Effect::EffectItemColor*>(item), {}});
    if (candidates.empty()) {
        Window::ToolTips::showAtCursor(Window::translate(Translate::TranslateMap::Message, L"色の設定対象項目がありません"),
                                       tipMilliseconds);
        return;
    }
    Window::PopupMenu menu;
    // Each entry copies its candidate, since the vector's elements must not be referred to from a
    // callback.
    for (const ColorTarget& candidate : candidates)
        menu.insertItem(candidate.getLabel(), [this, candidate] {
                setTarget(candidate.object, candidate.item, false);
                updateTargetTitle();
            })
            .setChecked(candidate.item == target.item);
    menu.show();
}

// The title bar shows the prompt while picking. The callback puts the target's title back first,
// whether or not a colour arrived; a null colour changes nothing else. It is set before the pick
// starts so that no result can be missed.
void EffectColorSettingComponent::startScreenPick()
{
    title->colorPickCallback = [this](const Window::PickedColor* color) {
        updateTargetTitle();
        if (color) {
            setColor(fromBytes(color->r, color->g, color->b));
            applyColor();
        }
    };
    title->showTarget(Window::translate(Translate::TranslateMap::Message, L"マウスクリックで色を取得"));
    title->startColorPick();
}

void EffectColorSettingComponent::buildContextMenu(QMenu& menu)
{
    QMenu* options = menu.addMenu(QString::fromStdWString(Window::translate(Translate::TranslateMap::Menu, L"オプション")));
    QObject::connect(
        options->addAction(QString::fromStdWString(Window::translate(Translate::TranslateMap::Menu, L"カラーサークルの基準角度"))),
        &QAction::triggered, [this] {
            Dialog::DialogTemplate dialog(L"カラーサークルの基準角度");
            auto* angle = dialog.addInteger(L"基準角度", circleAngle, 0, angleMaximum);
            // A cancelled dialog leaves the angle and the picture as they were.
            if (!dialog.create(0))
                return;
            circleAngle = angle->value;
            // rebuildRing checks hue and size but not the angle, so the cache has to be spoiled by
            // hand. Hues lie between 0 and 1, so -1 matches none of them.
            circle->cachedHue = -1.0f;
            circle->procPaint();
        });
    WindowClient::buildContextMenu(menu);
}

void EffectColorSettingComponent::procMove()
{
    const int32_t w = clientRect.width;
    const int32_t h = clientRect.height;
    const int32_t pitch = itemHeight + 2;
    // The height of the three slider rows, used as both sides of the preview. An item height of 24
    // gives a pitch of 26 and b = 80. With a margin of 4 and a width of 400, each input then gets
    // (400 - 12 - 80) / 2 = 154.
    const int32_t b = 3 * pitch + 2;
    preview->setLayout(margin, itemHeight + 2 * margin, b, b);
    const int32_t half = std::max(1, (w - 3 * margin - b) / 2);
    Resource::TextLayout measure;
    measure.layout.set(Resource::TextLayout::create(rgbInput->sliders.front()->textFormat, L"-999.0"));
    // Room for a long number plus two item heights, one of which the channel's label takes up.
    const int32_t need = static_cast<int32_t>(std::ceil(measure.getMetrics().width)) + 2 * itemHeight;
    // If two inputs side by side would be too narrow, RGB takes the whole remaining width and HSV
    // is hidden. Both branches set shown, so widening the window brings HSV back.
    if (half < need) {
        rgbInput->setLayout(margin + b, itemHeight + 2 * margin, -margin, b);
        hsvInput->setLayout(-1, -1, -1, -1);
        hsvInput->shown = false;
    } else {
        rgbInput->setLayout(margin + b, itemHeight + 2 * margin, half, b);
        hsvInput->setLayout(-(margin + half), itemHeight + 2 * margin, half, b);
        hsvInput->shown = true;
    }
    const int32_t y2 = itemHeight + 2 * margin + b + margin + margin / 2;
    // The circle and the palette are equal squares, limited by the height left or by half the
    // width, and at least 1. With width 400, height 300, item height 24 and margin 4, y2 is 118
    // and side is min(180, 196) = 180, which puts the palette at x = 186.
    const int32_t side = std::max(1, std::min(h - margin / 2 - y2, (w - 2 * margin) / 2));
    circle->setLayout(margin / 2, y2, side, side);
    palette->setLayout(margin / 2 + margin + side, y2, side, side);
    // Comes last, so that the positions set above are the ones applied to the controls.
    root.updateLayout();
}

void EffectColorSettingComponent::procPaint()
{
    if (!canPaint())
        return;
    {
        // The scope ends with this block, before the controls open drawing scopes of their own.
        // The background goes first because they paint over it.
        ClientScope scope(*this);
        fillRectangle(0, 0, static_cast<float>(clientRect.width), static_cast<float>(clientRect.height),
                      (*styleBrushes)[StyleBrush::Grouping]);
    }
    title->procPaint();
    strip->procPaint();
    repaintControls();
    palette->procPaint();
}

// ---- preview ----

EffectColorPreviewControl::EffectColorPreviewControl(Window::WindowControlContainer* container,
                                                     EffectColorSettingComponent& owner)
    : WindowControlRenderTarget(container, 0, 0, 1, 1), panel(owner)
{
}

void EffectColorPreviewControl::procMove()
{
    // The starting colour takes the last quarter in both directions: at 80 pixels the corner
    // begins at 60.
    cornerX = controlRect.width * 3 / 4;
    cornerY = controlRect.height * 3 / 4;
}

void EffectColorPreviewControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    const int32_t w = controlRect.width, h = controlRect.height;
    fillRectangle(0, 0, static_cast<float>(w), static_cast<float>(h), (*styleBrushes)[StyleBrush::Grouping]);
    // The large swatch stops 3 pixels short, so the corner swatch, drawn afterwards, juts out
    // beyond it at the right and bottom.
    fillRectangle(0, 0, static_cast<float>(w - 3), static_cast<float>(h - 3), brushOf(panel.current));
    drawRectangle(0, 0, w - 3, h - 3, brushOf(contrastGrey(panel.current)));
    fillRectangle(static_cast<float>(cornerX), static_cast<float>(cornerY), static_cast<float>(w),
                  static_cast<float>(h), brushOf(panel.starting));
    drawRectangle(cornerX, cornerY, w, h, brushOf(contrastGrey(panel.starting)), 2);
    if (hoverSmall) {
        // The wider edge goes first and the narrower hover line on top of it, leaving a rim that
        // sets the line off from the colour.
        drawRectangle(cornerX + 1, cornerY + 1, w - 1, h - 1, (*styleBrushes)[StyleBrush::AnchorEdge], 3);
        drawRectangle(cornerX + 1, cornerY + 1, w - 1, h - 1, (*styleBrushes)[StyleBrush::AnchorHover], 2);
    }
}

void EffectColorPreviewControl::procMouseMove(int32_t x, int32_t y)
{
    // The pointer arrives relative to the visible part of the control, while the corner is
    // measured from the control's own origin. With the control at 10 but visible from 30, x = 5
    // becomes 25.
    const int32_t lx = x + visibleRect.x - controlRect.x;
    const int32_t ly = y + visibleRect.y - controlRect.y;
    const bool on = lx >= cornerX && ly >= cornerY;
    if (on != hoverSmall) {
        hoverSmall = on;
        procPaint();
    }
}

void EffectColorPreviewControl::procMouseLeave()
{
    hoverSmall = false;
    procPaint();
}

// A press on the corner swaps the current and the starting colour. Elsewhere, or if both have the
// same bytes, nothing happens and no undo step arises.
void EffectColorPreviewControl::procLButtonDown(int32_t, int32_t)
{
    if (!hoverSmall)
        return;
    const Media::RGB8 a = toRGB8(panel.current), b = toRGB8(panel.starting);
    if (a.r == b.r && a.g == b.g && a.b == b.b)
        return;
    // Taken before the swap, as the fixed undo snapshot needs the old pair. The former starting
    // colour is also saved, since the next assignment overwrites it.
    const ColorSettingUndoUpdate before{panel.current, panel.starting, true};
    const ColorValue former = panel.starting;
    panel.starting = panel.current;
    panel.setColor(former);
    // Without a target there is no item to write and no undo step; applyColor then just redraws
    // the controls.
    if (!panel.target.item || !editService_) {
        panel.applyColor();
        return;
    }
    // One undo step with the window's two colours as they were before the
    // swap and after it, queued as every change of a control is: a click
    // of its own, like a gesture, so that a step still open before it
    // stays a step of its own.
    const ColorSettingUndoUpdate after{panel.current, panel.starting, true};
    const Media::RGB8 bytes = toRGB8(panel.current);
    Edit::TypedEdits& edits = editService_->typedEdits;
    // The window's colours and the effects are recorded in the same step, so a single undo puts
    // both back. Everything needed is captured by value because the callback may run after the
    // panel has changed.
    edits.openGesture(panel.target.item, [subject = panel.undoSubject, changed = panel.target, before,
                                          after](Edit::UpdateSection& edit) {
        if (Undo::UndoService* undo = edit.editService->undoService()) {
            pushColorSettingUpdate(*undo, subject, before, after);
            changed.pushUndo(*undo);
        }
    });
    edits.post(panel.target.item, EffectColorSettingComponent::writeColor(panel.target, bytes));
    edits.closeGesture(panel.target.item);
    // If the write is still waiting, the swapped colour is kept; if it has run, the item holds the
    // same bytes. In both cases the controls are redrawn.
    panel.refreshColor();
}

// ---- circle ----

EffectColorCircleControl::EffectColorCircleControl(Window::WindowControlContainer* container,
                                                   EffectColorSettingComponent& owner)
    : WindowControlRenderTarget(container, 0, 0, 1, 1), panel(owner)
{
}

EffectColorCircleControl::~EffectColorCircleControl() = default;

// Derives the geometry from the smaller side. At 202 x 202 the diameter is 200 and the ring 25
// wide. The hole of 150 holds an inscribed square of 150 / sqrt(2), cut to 106, and 4 less gives
// 102, with an offset of 49. A diameter of 0 tells painting and hit testing that there is no
// circle.
void EffectColorCircleControl::procMove()
{
    const int32_t w = controlRect.width, h = controlRect.height;
    diameter = std::max(0, std::min(w, h) - 2);
    ringWidth = diameter / 8;
    squareSide = std::max(0, static_cast<int32_t>(std::trunc((diameter - 2 * ringWidth) * 0.70710677)) - 4);
    // A side below 2 leaves nothing to draw or hit.
    if (squareSide < 2) {
        squareSide = 0;
        diameter = 0;
    }
    squareOffset = (diameter - squareSide) / 2;
    circleX = (w - diameter) / 2;
    circleY = (h - diameter) / 2;
}

// Draws the ring and the square into one image, with the saturation and value square tinted by the
// current hue. Paints with the same hue and size reuse the bitmap, so moving within the square
// costs no rebuild.
void EffectColorCircleControl::rebuildRing()
{
    if (diameter == 0)
        return;
    if (panel.hue == cachedHue && ring.width() == diameter && ringBitmap)
        return;
    cachedHue = panel.hue;
    ring = QImage(diameter, diameter, QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    const double c = diameter * 0.5;
    const double inner = c - ringWidth;
    const double angle = panel.circleAngle;
    for (int32_t y = 0; y < diameter; ++y)
        for (int32_t x = 0; x < diameter; ++x) {
            const double dx = x - c, dy = y - c;
            const double dist = std::hypot(dx, dy);
            if (dist > c || dist < inner || (dx == 0 && dy == 0))
                continue;
            // Turns the pixel's direction into sixths of a turn, with hue growing clockwise from
            // the top. At angle 0 the top gives about 12, which is red, and the right side about
            // 10.5, sector 4, halfway between green and yellow. The term 6 - angle / 60 stays at
            // or above 0 for angles up to 360, so the remainder below isn't negative.
            const double h6 = (std::atan2(dx, dy) + pi) * 3 / pi + (6 - angle / 60);
            double k = 0;
            const double f = std::modf(h6, &k);
            const int32_t t = roundHalfAway(f * 255);
            const int32_t sector = roundHalfAway(k) % 6;
            int32_t r = 0, g = 0, b = 0;
            // In each sector one channel ramps with t while the others stay at 0 or 255. The ramps
            // run against the hue: sector 0 goes from red to magenta, halfway through being (255,
            // 0, 128).
            switch (sector) {
            case 0: r = 255, g = 0, b = t; break;
            case 1: r = 255 - t, g = 0, b = 255; break;
            case 2: r = 0, g = t, b = 255; break;
            case 3: r = 0, g = 255, b = 255 - t; break;
            case 4: r = t, g = 255, b = 0; break;
            case 5: r = 255, g = 255 - t, b = 0; break;
            default: break;
            }
            // Softens both rims of the ring: alpha rises with the distance from the nearer rim and
            // is full from one pixel on. Half a pixel gives 128.
            const int32_t alpha = std::min(255, roundHalfAway(std::min(dist - inner, c - dist) * 255));
            // The image format expects channels already multiplied by alpha, so the soft pixels
            // are scaled here.
            if (alpha < 255) {
                r = r * alpha / 255;
                g = g * alpha / 255;
                b = b * alpha / 255;
            }
            ring.setPixel(x, y, qRgba(r, g, b, alpha));
        }
    const Media::ColorRGBA pure = Media::ColorHSV{panel.hue, 1.0f, 1.0f}.toRGB();
    const int32_t s = squareSide;
    // Columns run from white on the left to the pure hue on the right, rows from full brightness
    // at the top to black. For red and s = 101, the pixel at i = 50, j = 50 has level 127.5 and
    // factors 1, 0.5, 0.5, giving (128, 64, 64).
    for (int32_t i = 0; i < s; ++i) {
        const double a = s > 1 ? static_cast<double>(i) / (s - 1) : 0.0;
        const double qr = (pure.r - 1) * a + 1, qg = (pure.g - 1) * a + 1, qb = (pure.b - 1) * a + 1;
        for (int32_t j = 0; j < s; ++j) {
            const double level = s > 1 ? static_cast<double>(s - j - 1) / (s - 1) * 255 : 255.0;
            ring.setPixel(squareOffset + i, squareOffset + j,
                          qRgba(roundHalfAway(level * qr), roundHalfAway(level * qg), roundHalfAway(level * qb), 255));
        }
    }
    ringBitmap = std::make_unique<Platform::Draw2D::Bitmap>(ring);
}

void EffectColorCircleControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    auto& brushes = *styleBrushes;
    fillRectangle(0, 0, static_cast<float>(controlRect.width), static_cast<float>(controlRect.height),
                  brushes[StyleBrush::Grouping]);
    if (diameter == 0)
        return;
    // Must come before drawBitmap, which dereferences ringBitmap; with a diameter above 0 the
    // bitmap exists after this call.
    rebuildRing();
    drawBitmap(*ringBitmap, circleX, circleY, circleX + diameter, circleY + diameter);
    const float cx = circleX + diameter / 2.0f, cy = circleY + diameter / 2.0f;
    if (hoverPart == Ring) {
        drawCircle(*this, cx, cy, diameter / 2.0f, brushes[StyleBrush::AnchorHover], hoverRingWidth);
        drawCircle(*this, cx, cy, (diameter - 2 * ringWidth) / 2.0f, brushes[StyleBrush::AnchorHover], hoverRingWidth);
    } else if (hoverPart == Square) {
        // Half a pixel more than the square's half side, so the outline runs along its outer edge.
        const float half = squareSide / 2.0f + 0.5f;
        const float left = cx - half, top = cy - half, right = cx + half, bottom = cy + half;
        const auto& hover = brushes[StyleBrush::AnchorHover];
        drawExactLine(*this, left, top, right, top, hover, hoverSquareWidth);
        drawExactLine(*this, right, top, right, bottom, hover, hoverSquareWidth);
        drawExactLine(*this, right, bottom, left, bottom, hover, hoverSquareWidth);
        drawExactLine(*this, left, bottom, left, top, hover, hoverSquareWidth);
    }
    // The hue mark: a small bar across the ring's middle line, along the
    // radius, outlined.
    const float phi = (panel.hue - panel.circleAngle / 360.0f) * 2 * pi;
    // The middle of the ring's band: diameter 200 and ring 25 give a radius of 87.5. The mark is
    // at the top when hue equals the base angle, matching the colours drawn by rebuildRing.
    const float mid = (diameter - ringWidth) / 2.0f;
    const float mx = cx + mid * std::sin(phi), my = cy - mid * std::cos(phi);
    // Two pixels shorter than the ring is wide, which leaves one pixel free at either end.
    const float along = (ringWidth - 2) / 2.0f;
    const float rx = std::sin(phi), ry = -std::cos(phi); // outwards
    const float ax = -ry, ay = rx;                       // across
    const float corners[4][2] = {
        {mx - along * rx - hueMarkHalfWidth * ax, my - along * ry - hueMarkHalfWidth * ay},
        {mx + along * rx - hueMarkHalfWidth * ax, my + along * ry - hueMarkHalfWidth * ay},
        {mx + along * rx + hueMarkHalfWidth * ax, my + along * ry + hueMarkHalfWidth * ay},
        {mx - along * rx + hueMarkHalfWidth * ax, my - along * ry + hueMarkHalfWidth * ay},
    };
    for (size_t i = 0; i < 4; ++i) {
        const float* a = corners[i];
        const float* b = corners[(i + 1) % 4];
        drawExactLine(*this, a[0], a[1], b[0], b[1], brushes[StyleBrush::Anchor], markLineWidth);
    }
    // The saturation and value mark: a ring, outlined against any colour.
    const float sx = cx + (panel.saturation - 0.5f) * squareSide, sy = cy + (0.5f - panel.value) * squareSide;
    // The edge is 4 wide and the line over it 2, so a pixel of edge shows on both sides of the
    // line.
    drawCircle(*this, sx, sy, squareMarkRadius, brushes[StyleBrush::AnchorEdge], squareMarkEdgeWidth);
    drawCircle(*this, sx, sy, squareMarkRadius, brushes[StyleBrush::Anchor], markLineWidth);
}

// Takes a point relative to the circle's bounding box. Both distances are negative inside their
// part, and the nearer part wins, the square on a tie. With diameter 200, ring 25 and square 102,
// the point (100, 30) is 5 from the ring and 19 from the square, so it hits the ring.
int32_t EffectColorCircleControl::hitTest(int32_t lx, int32_t ly) const
{
    if (diameter == 0)
        return None;
    const int32_t ringDistance =
        std::abs(static_cast<int32_t>(std::trunc(std::hypot(lx - diameter / 2.0, ly - diameter / 2.0)))
                 - (diameter - ringWidth) / 2)
        - ringWidth / 2;
    const int32_t squareDistance = std::max(std::max(squareOffset - lx, lx - squareSide - squareOffset),
                                            std::max(squareOffset - ly, ly - squareSide - squareOffset));
    if (ringDistance > hoverReach && squareDistance > hoverReach)
        return None;
    return squareDistance <= ringDistance ? Square : Ring;
}

// Goes by the part pressed, not by what lies under the pointer, so a drag may leave that part. The
// ring then uses just the direction from the centre, and the square clamps to its edges.
void EffectColorCircleControl::applyPosition(int32_t lx, int32_t ly)
{
    if (dragPart == Ring) {
        const double ex = lx - diameter / 2.0, ey = ly - diameter / 2.0;
        // The exact centre has no direction, so the hue stays as it is.
        if (ex == 0 && ey == 0)
            return;
        double whole = 0;
        // The inverse of the hue mark's formula. The added 1 keeps the sum positive, as atan2
        // contributes no less than about -0.5. At angle 0 a point to the right gives 1.25, whose
        // fraction 0.25 is the hue.
        panel.hue = static_cast<float>(std::modf(std::atan2(ex, -ey) / (2 * pi) + (panel.circleAngle / 360.0 + 1), &whole));
    } else if (dragPart == Square && squareSide > 1) {
        // Divided by the side less one, so that the last pixel reaches exactly 1: with side 102
        // and offset 49, lx = 150 gives 101 / 101. Value runs upwards, hence the 1 minus.
        panel.saturation = std::clamp(static_cast<float>(lx - squareOffset) / (squareSide - 1), 0.0f, 1.0f);
        panel.value = std::clamp(1.0f - static_cast<float>(ly - squareOffset) / (squareSide - 1), 0.0f, 1.0f);
    } else {
        return;
    }
    // current must be rebuilt before applyColor takes its bytes. The controls are then redrawn at
    // once, as the queued write may not have reached the item yet.
    panel.colorFromHsv();
    panel.applyColor();
    panel.rgbInput->reload();
    panel.hsvInput->reload();
    panel.repaintControls();
}

void EffectColorCircleControl::procMouseMove(int32_t x, int32_t y)
{
    // While a part is being dragged its outline stays, whatever the pointer passes over.
    if (dragPart != None)
        return;
    const int32_t part = hitTest(x + visibleRect.x - controlRect.x - circleX, y + visibleRect.y - controlRect.y - circleY);
    if (part != hoverPart) {
        hoverPart = part;
        procPaint();
    }
}

void EffectColorCircleControl::procMouseLeave()
{
    if (hoverPart != None) {
        hoverPart = None;
        procPaint();
    }
}

void EffectColorCircleControl::procLButtonDown(int32_t x, int32_t y)
{
    const int32_t lx = x + visibleRect.x - controlRect.x - circleX;
    const int32_t ly = y + visibleRect.y - controlRect.y - circleY;
    // A press can arrive without a move before it, so the part under the pointer is worked out
    // now.
    if (hoverPart == None)
        hoverPart = hitTest(lx, ly);
    if (hoverPart == None || dragPart != None)
        return;
    dragPart = hoverPart;
    pressX = lx;
    pressY = ly;
    startDrag(x, y, &Window::MouseCursor::colorPick);
    // The gesture must be open before applyPosition posts the first write, or the press would not
    // belong to the drag's undo step.
    panel.beginColorDrag();
    applyPosition(lx, ly);
}

void EffectColorCircleControl::procMouseDrag(int32_t dx, int32_t dy)
{
    // The distances count from the press, so they are added to the unchanged press point.
    if (dragPart != None)
        applyPosition(pressX + dx, pressY + dy);
}

void EffectColorCircleControl::procPressEnd()
{
    if (dragPart == None)
        return;
    dragPart = None;
    panel.endColorDrag();
    // The pointer may have left the circle during the drag: the hover
    // outline goes with it rather than staying where the press began.
    int32_t part = None;
    if (hostWindow) {
        // The cursor is mapped to the host window, whose coordinates visibleRect and controlRect
        // share, so the visibleRect offset added in the mouse handlers is not needed here.
        const QPoint at = hostWindow->mapFromGlobal(QCursor::pos());
        const Window::Rect& r = visibleRect;
        if (at.x() >= r.x && at.x() < r.x + r.width && at.y() >= r.y && at.y() < r.y + r.height)
            part = hitTest(at.x() - controlRect.x - circleX, at.y() - controlRect.y - circleY);
    }
    if (part != hoverPart) {
        hoverPart = part;
        procPaint();
    }
}

// ---- numeric inputs ----

EffectColorInputBase::EffectColorInputBase(Window::WindowControlContainer* container, EffectColorSettingComponent& owner,
                                           const wchar_t* const texts[3])
    : WindowControlRenderTarget(container, 0, 0, 1, 1), panel(owner)
{
    // The inner container takes clip and source as pointers to this control's rectangles, but
    // inner as a copy, which procMove has to renew.
    children.owner = this->container->owner;
    children.depth = depth;
    children.clip = &visibleRect;
    children.source = &controlRect;
    children.inner = controlRect;
    const int32_t h = owner.itemHeight;
    const int32_t pitch = h + 2;
    pane = std::make_unique<Control::LayoutControl>(&children, 0, 2, 0, 0);
    pane->shown = false;
    // The three editors share one group, which lives as long as one of them holds it.
    auto group = std::make_shared<std::vector<Control::EditFocusGroup*>>();
    const SettingOptions defaults;
    for (int32_t i = 0; i < 3; ++i) {
        labels.push_back(std::make_unique<Control::TextControl>(pane.get(), 0, i * pitch, h, h, texts[i],
                                                                Control::TextControl::Centered));
        auto slider = std::make_unique<Control::SliderInputControl>(pane.get(), h, i * pitch, h);
        slider->editor.setGroup(group);
        slider->arrowButtonsAlways = true;
        // Copied into the callback, as each slider must report its own channel number to the
        // derived class's changed.
        const size_t index = static_cast<size_t>(i);
        slider->valueChangedCallback = [this, index](Control::SliderInputControl* s) { changed(index, s->getValue()); };
        slider->changeBeganCallback = [this](Control::SliderInputControl*) { panel.beginColorDrag(); };
        slider->changeEndedCallback = [this](Control::SliderInputControl*) { panel.endColorDrag(); };
        sliders.push_back(std::move(slider));
    }
}

EffectColorInputBase::~EffectColorInputBase()
{
    // Sliders and labels were built on the pane, so they go before it.
    sliders.clear();
    labels.clear();
    pane.reset();
}

// The derived classes set the numbers and then call this for the display options. Those are read
// afresh at each reload; without a settings window the pointer stays visible and the position bar
// is on.
void EffectColorInputBase::reload()
{
    const SettingComponent* settings = SettingComponent::instance();
    for (auto& slider : sliders) {
        slider->hidePointerWhileDragging = settings && settings->options.slideMouseHidden != 0;
        slider->positionBar = !(settings && settings->options.sliderCursorHidden != 0);
    }
}

void EffectColorInputBase::procPaint()
{
    if (!canPaint())
        return;
    {
        ControlScope scope(*this);
        fillRectangle(0, 0, static_cast<float>(controlRect.width), static_cast<float>(controlRect.height),
                      (*styleBrushes)[StyleBrush::Grouping]);
    }
    for (auto& label : labels)
        label->procPaint();
    for (auto& slider : sliders)
        slider->procPaint();
}

void EffectColorInputBase::procMove()
{
    // inner is a copy of controlRect, so it is renewed before the children are laid out.
    children.inner = controlRect;
    children.updateLayout();
}

namespace {
const wchar_t* const rgbLabels[3] = {L"R", L"G", L"B"};
const wchar_t* const hsvLabels[3] = {L"H", L"S", L"V"};
constexpr double byteMaximum = 255.0;
// The panel keeps hue, saturation and value from 0 to 1. These factors scale them for display and
// back, so a hue of 0.25 reads as 90.
constexpr double hueMaximum = 360.0;
constexpr double percentMaximum = 100.0;
constexpr double hsvStep = 0.1;
} // namespace

EffectColorInputRGBControl::EffectColorInputRGBControl(Window::WindowControlContainer* container,
                                                       EffectColorSettingComponent& owner)
    : EffectColorInputBase(container, owner, rgbLabels)
{
    for (auto& slider : sliders) {
        // A channel counts whole units: a typed fraction is dropped here as
        // the channel drops it, or the field would show the next unit up.
        slider->typedRounding = Control::SliderInputControl::TypedRounding::TowardZero;
        slider->setRange(0, 0, byteMaximum, 1.0);
    }
    reload();
}

// Shows the rounded bytes, the same ones that applyColor writes, rather than the finer stored
// colour.
void EffectColorInputRGBControl::reload()
{
    const Media::RGB8 bytes = toRGB8(panel.current);
    sliders[0]->setValue(bytes.r);
    sliders[1]->setValue(bytes.g);
    sliders[2]->setValue(bytes.b);
    EffectColorInputBase::reload();
}

void EffectColorInputRGBControl::changed(size_t index, double value)
{
    ColorValue next = panel.current;
    next[index] = static_cast<float>(std::trunc(value) / byteMaximum);
    panel.setColor(next);
    panel.applyColor();
    panel.hsvInput->reload();
    panel.repaintControls();
}

EffectColorInputHSVControl::EffectColorInputHSVControl(Window::WindowControlContainer* container,
                                                       EffectColorSettingComponent& owner)
    : EffectColorInputBase(container, owner, hsvLabels)
{
    sliders[0]->setRange(0, 0, hueMaximum, hsvStep);
    sliders[1]->setRange(0, 0, percentMaximum, hsvStep);
    sliders[2]->setRange(0, 0, percentMaximum, hsvStep);
    reload();
}

void EffectColorInputHSVControl::reload()
{
    sliders[0]->setValue(panel.hue * hueMaximum);
    sliders[1]->setValue(panel.saturation * percentMaximum);
    sliders[2]->setValue(panel.value * percentMaximum);
    EffectColorInputBase::reload();
}

// Stores the changed value itself and derives the colour from it, not the reverse. Setting H to
// 120 on a grey leaves the colour grey but keeps the hue at a third, ready for when saturation
// rises.
void EffectColorInputHSVControl::changed(size_t index, double v)
{
    switch (index) {
    case 0: panel.hue = static_cast<float>(std::clamp(v / hueMaximum, 0.0, 1.0)); break;
    case 1: panel.saturation = static_cast<float>(std::clamp(v / percentMaximum, 0.0, 1.0)); break;
    default: panel.value = static_cast<float>(std::clamp(v / percentMaximum, 0.0, 1.0)); break;
    }
    panel.colorFromHsv();
    panel.applyColor();
    panel.rgbInput->reload();
    panel.repaintControls();
}

} // namespace Component
