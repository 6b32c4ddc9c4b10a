/*
 * Builds the rows of the object settings window for the kinds of effect item and hands them out
 * through makeItemControl, which registerItemControls installs as the factory. A constructor
 * creates its widgets, lays them out with procMove and, where the item has a value, fills them
 * through showValue. Input goes the other way: a widget callback posts a change through the base
 * class, or through typedEdits for text, because the model is written only while no render frame
 * reads it. A queued change can outlive its row, so it captures values, item pointers and shared
 * effects instead of the row itself.
 */
#include "component/EffectItemControls.h"

#include "component/EffectColorSettingComponent.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectPopupMenus.h"
#include "component/EffectSetting.h"
#include "component/ScriptTypingPause.h"
#include "component/SettingComponent.h"
#include "component/StyleMetric.h"
#include "component/TextUndoKeys.h"
#include "dialog/FileDialog.h"
#include "edit/InlineScriptCheck.h"
#include "edit/ScriptTextGate.h"
#include "edit/EditService.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemLayerObject.h"
#include "effect/PresetColorDefine.h"
#include "media/Color.h"
#include "media/FontDefine.h"
#include "plugin/InputService.h"
#include "plugin/PluginValues.h"
#include "resource/TextLayout.h"
#include "system/FileName.h"
#include "window/ListBox.h"
#include "window/WindowCanvas.h"

#include <QAction>
#include <QMenu>
#include "window/Menu.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/Translation.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <stdexcept>

namespace Component {

namespace {

// A text item of several lines gets a row this many plain rows tall: with a setting row height of
// 24 it becomes 4 * 24 = 96, while a single-line string keeps 24.
constexpr int32_t textRowFactor = 4;
// The project's root scene: a scene item holds its id for "no scene".
constexpr int32_t rootSceneId = 0;
constexpr int32_t wheelNotch = 120;
// Matches six letters or digits, or nothing at all, so a half-typed "ff8" does not match. Letters
// past f do match; whether the six characters make a colour is decided in acceptHexText.
const wchar_t* const hexPattern = L"^([0-9a-zA-Z]{6}|)$";
// The outline grey of the swatch of a colour that is not set.
constexpr float unsetOutline = 0.66f;
// The characters of a colour's hex field and of its "r,g,b" value text.
const wchar_t* const hexDigits = L"0123456789abcdef";
const wchar_t* const decimalDigits = L"0123456789";
// The space between the colour's hex field and its eyedropper.
constexpr int32_t eyedropperGap = 2;

// The translation is for display alone. The item keeps its untranslated name, which is also part
// of what findSameItems compares between selected objects.
std::wstring itemLabel(const Effect::EffectItem& item)
{
    return Window::translate(Translate::TranslateMap::Effect, item.name);
}

// The value's drop-down button right of the row's header: a click runs
// `open` (which shows the row's option list under it); the wheel moves the
// list's selection while this row's list is open.
Control::TextButtonWheelControl* addListButton(EffectItemBaseControl& row, std::function<void()> open)
{
    // The button starts after the left margin, the header column and a second margin, and the
    // negative width leaves a margin free at the right edge. followHeaderColumn below lets x move
    // when a narrow window shrinks the header column.
    auto* button = row.addChildWidget<Control::TextButtonWheelControl>(
        &row.children, row.headerWidth + 2 * row.marginWidth, 1, -row.marginWidth, -3,
        Control::TextButtonControl::DropDown);
    // The list box is shared between the rows, so the wheel is taken only while the open list
    // belongs to this very button, the one showOptionList passed to ListBox::show. Scrolling over
    // a row with no open list therefore does not change its value.
    button->wheelAccept = [](Control::TextButtonWheelControl* b) { return Window::ListBox::isOpenFor(b); };
    button->wheelCallback = [](Control::TextButtonWheelControl*, int32_t delta) {
        // A positive delta moves the selection up by one entry, anything else down by one. The
        // size of delta does not count: 240 still gives -1.
        Window::ListBox::moveSelection(delta > 0 ? -1 : 1);
    };
    button->setClickCallback([open = std::move(open)](Control::ButtonControl*) { open(); });
    row.followHeaderColumn(button, 1, false);
    return button;
}

// The row's header as a button naming the item, with a tip saying where a
// click chooses the value from.
Control::TextButtonControl* addChooserLabel(EffectItemBaseControl& row, const Effect::EffectItem& item,
                                            const wchar_t* tip, std::function<void()> click)
{
    auto* label =
        row.addChildWidget<Control::TextButtonControl>(&row.children, row.marginWidth, 1, row.headerWidth, -3);
    label->text = itemLabel(item);
    label->setToolTipText(Window::translate(Translate::TranslateMap::Message, tip));
    label->setClickCallback([click = std::move(click)](Control::ButtonControl*) { click(); });
    row.followHeaderColumn(label, 0, true);
    return label;
}

// A button row that shares its parent row with others: it keeps the item's
// span (left and right fractions) of that row.
template <typename Button>
std::shared_ptr<EffectItemBaseControl> sharingRow(std::shared_ptr<EffectItemBaseControl> control, const Button& item)
{
    // The control's constructor has already run its layout with the default span of 0 to 1, so the
    // fractions set here count from the next layout of the row on.
    control->leftFraction = item.left;
    control->rightFraction = item.right;
    return control;
}

// The row is chosen by `kind` alone. The static_casts below check nothing at run time, so the kind
// passed in must agree with the real class of `item`, and a new kind needs both its case and a
// matching cast. A kind without a case falls out of the switch and yields an empty pointer.
std::shared_ptr<Component::EffectItemBaseControl> makeItemControl(Effect::ItemControlKind kind,
                                                                  Control::LayoutControl& parent,
                                                                  const std::shared_ptr<Effect::EffectBase>& effect,
                                                                  Effect::EffectItem& item)
{
    using K = Effect::ItemControlKind;
    switch (kind) {
    case K::Check:
        return std::make_shared<EffectItemCheckControl>(parent, effect, static_cast<Effect::EffectItemCheck&>(item),
                                                        false);
    case K::CheckButton:
        // The same item is cast twice: as EffectItemCheck for the value the control edits, and as
        // EffectItemCheckButton for the left and right fractions that sharingRow reads.
        return sharingRow(std::make_shared<EffectItemCheckControl>(parent, effect,
                                                                   static_cast<Effect::EffectItemCheck&>(item), true),
                          static_cast<Effect::EffectItemCheckButton&>(item));
    case K::Integer:
    case K::LayerRange:
        return std::make_shared<EffectItemIntegerControl>(parent, effect, static_cast<Effect::EffectItemInteger&>(item),
                                                          kind == K::LayerRange);
    case K::Scene:
        return std::make_shared<EffectItemSceneControl>(parent, effect, static_cast<Effect::EffectItemInteger&>(item));
    case K::Text:
        // Text and string items keep their text in different classes, so the control takes the
        // item and a reference to its text separately. The last argument chooses the editor of
        // several lines or of one.
        return std::make_shared<EffectItemTextControl>(parent, effect, item,
                                                       static_cast<Effect::EffectItemText&>(item).text, true);
    case K::String:
        return std::make_shared<EffectItemTextControl>(parent, effect, item,
                                                       static_cast<Effect::EffectItemString&>(item).text, false);
    case K::Color:
        return std::make_shared<EffectItemColorControl>(parent, effect, static_cast<Effect::EffectItemColor&>(item));
    case K::Button: {
        auto& button = static_cast<Effect::EffectItemButton&>(item);
        return sharingRow(std::make_shared<EffectItemButtonControl>(parent, effect, button), button);
    }
    case K::Number:
        return std::make_shared<EffectItemNumberControl>(parent, effect, static_cast<Effect::EffectItemNumber&>(item));
    case K::Select:
    case K::FontSelect:
        return std::make_shared<EffectItemSelectControl>(parent, effect, static_cast<Effect::EffectItemSelect&>(item),
                                                         kind == K::FontSelect);
    case K::SelectButton: {
        auto& button = static_cast<Effect::EffectItemSelectButton&>(item);
        return sharingRow(std::make_shared<EffectItemSelectButtonControl>(parent, effect, button), button);
    }
    case K::File:
    {
        auto& file = static_cast<Effect::EffectItemFile&>(item);
        return std::make_shared<EffectItemFileControl>(parent, effect, item, file.fileFilter, file.emptyText);
    }
    case K::ComboFile:
        return std::make_shared<EffectItemComboFileControl>(parent, effect,
                                                            static_cast<Effect::EffectItemComboFile&>(item));
    case K::MaskSelect:
        return std::make_shared<EffectItemMaskSelectControl>(parent, effect,
                                                             static_cast<Effect::EffectItemMaskSelect&>(item));
    case K::MediaFile:
        return std::make_shared<EffectItemMediaFileControl>(parent, effect,
                                                            static_cast<Effect::EffectItemMediaFile&>(item));
    }
    return {};
}

} // namespace

// Fills the shared list box and opens it at the button's rectangle with the entry of `current`
// marked. Each entry keeps its own copy of `select`, so the caller's function object need not live
// until the user chooses. The button is passed along so that its wheel handler can tell that the
// list is its own.
void showOptionList(Control::TextButtonControl& button, const Menu::OptionList& list, int32_t current,
                    const std::function<void(int32_t)>& select)
{
    Window::ListBox::initialize();
    for (const auto& [value, text] : list.options) {
        // Lambdas could not capture a structured binding before C++20, so the value is copied into
        // a plain variable that the entry's callback can hold.
        const int32_t chosen = value;
        Window::ListBox::addItem(list.getLabel(value), [select, chosen] { select(chosen); }, value == current);
    }
    const Window::Rect& r = button.controlRect;
    Window::ListBox::show(button.hostWindow, r.x, r.y, r.width, r.height, &button);
}

// Gives the effect code a way to create rows without knowing the control classes. It has to run
// before the first row is requested through the factory.
void registerItemControls()
{
    Effect::setItemControlFactory(&makeItemControl);
}

// ---- check ----

EffectItemCheckControl::EffectItemCheckControl(Control::LayoutControl& parent,
                                               const std::shared_ptr<Effect::EffectBase>& owner,
                                               Effect::EffectItemCheck& edited, bool button)
    : EffectItemControl(parent, owner, edited, settingRowHeight())
{
    if (button) {
        auto* toggle = addChildWidget<Control::CheckTextButtonControl>(&children, marginWidth, 0, -marginWidth, -2);
        toggle->text = itemLabel(item);
        fillSpan(toggle);
        check = toggle;
    } else {
        // The box is a square set 2 below the row's top and 4 smaller than the item height: for a
        // height of 20 it is 16 by 16, which leaves 2 above and 2 below. The label starts 6 right
        // of it.
        const int32_t square = styleMetric("SettingItemHeight") - 4;
        check = addChildWidget<Control::CheckButtonControl>(&children, marginWidth, 2, square, square);
        addChildWidget<Control::TextControl>(&children, marginWidth + square + 6, 0, 0, -2, itemLabel(item),
                                             Control::TextControl::Ellipsis);
    }
    check->setCheckCallback([this](Control::CheckButtonControl* c) { toggle(c->checked); });
    // A press anywhere on the row's span, the label included, is a click on
    // the box or button.
    clickAction = [this] {
        if (check->clickCallback)
            check->clickCallback(check);
    };
    // Virtual calls made while the base constructor runs do not reach this class, so the row lays
    // itself out and shows its value here, once the widgets exist. The other constructors end the
    // same way, and new widgets must be created before these calls.
    procMove();
    showValue();
}

void EffectItemCheckControl::showValue()
{
    check->checked = item.value != 0;
}

void EffectItemCheckControl::toggle(bool checked)
{
    // The box shows the click already.
    setValue([checked](Effect::EffectItemCheck& target) { target.value = checked ? 1 : 0; });
}

// ---- integer and layer range ----

EffectItemIntegerControl::EffectItemIntegerControl(Control::LayoutControl& parent,
                                                   const std::shared_ptr<Effect::EffectBase>& owner,
                                                   Effect::EffectItemInteger& edited, bool range)
    : EffectItemControl(parent, owner, edited, settingRowHeight()), layerRange(range)
{
    label = addChildWidget<Control::TextControl>(&children, marginWidth, 0, headerWidth, -2, itemLabel(item),
                                                 Control::TextControl::Ellipsis);
    slider = addChildWidget<Control::SliderInputControl>(&children, headerWidth + 2 * marginWidth, 0, -marginWidth,
                                                         -2);
    followHeaderColumn(label, 0, true);
    followHeaderColumn(slider, 1, false);
    // Stands in for the window's options when the row has no setting component. It is a named
    // local because `options` is a reference that may bind to it and is read further down.
    const SettingOptions fallback;
    const SettingOptions& options = setting ? setting->options : fallback;
    slider->positionBar = options.sliderCursorHidden == 0;
    slider->hidePointerWhileDragging = options.slideMouseHidden != 0;
    slider->noArrowButtons = options.sliderButtonHidden != 0;
    // The layer range is a plain count whose 0 means no limit; an integer
    // parameter takes arithmetic typed into its editor. The zero text is set
    // before the range, whose default value is shown at once.
    if (layerRange) {
        slider->positionBar = false;
        slider->zeroText = unlimitedLayerRangeText;
        slider->emptyZero = true;
    } else {
        slider->expressionsAllowed = true;
        slider->editor.setInputFilter(expressionInputFilter);
        if (item.zeroText) {
            slider->zeroText = item.zeroText;
            slider->emptyZero = true;
        }
    }
    slider->setRange(item.defaultValue, item.minimum, item.maximum, 1.0);
    slider->editor.setGroup(EffectSetting::getFocusGroup());
    // The undo step opens once, when the slider starts to change, and records the state before the
    // first value is written. A layer range is recorded as a range of the object, a plain integer
    // as an update of the effect. Everything is captured by value because the recording may run
    // after the row is gone; without a target object a layer range records nothing.
    slider->changeBeganCallback = [this](Control::SliderInputControl*) {
        beginGestureWith([range = layerRange, object = targetObject(), owner = effect](Undo::UndoService& undo) {
            if (!range)
                undo.pushEffectUpdate(owner);
            else if (object)
                undo.pushObjectLayerRange(object);
        });
    };
    slider->changeEndedCallback = [this](Control::SliderInputControl*) { endGesture(); };
    slider->valueChangedCallback = [this](Control::SliderInputControl* s) {
        // The slider works in floating point, so its value is rounded to the nearest integer,
        // halves away from zero: 2.6 gives 3 and -2.5 gives -3. A plain cast would cut 2.999 down
        // to 2.
        const int32_t value = static_cast<int32_t>(std::lround(s->getValue()));
        // The value is clamped to the limits of the item it is written to. The two false arguments
        // mean that the effect gets no item-changed event and that the other selected objects keep
        // their values, which fits the gesture's undo step: it records this row's effect or object
        // alone.
        setValueInGesture([value](Effect::EffectItemInteger& target) {
            target.value = std::clamp(value, target.minimum, target.maximum);
        }, false, false, [range = layerRange](Edit::UpdateSection& edit) {
            if (!range)
                return;
            // The timeline draws the reach of control objects from the
            // layer's range index, rebuilt by the layer upkeep when marked.
            edit.updateLayer = true;
            if (edit.scene && edit.object)
                if (Edit::LayerObjectList* slot = edit.scene->findLayer(edit.object->layer))
                    slot->needRangeIndex = true;
        });
    };
    procMove();
    showValue();
}

// Called by the base class's column layout to learn how much width the header must leave free. The
// three margins are the one left of the label, the one between label and slider and the one at the
// right edge: a margin of 5 and a number width of 60 reserve 75.
int32_t EffectItemIntegerControl::reservedWidth() const
{
    // The slider keeps room for its widest number.
    if (!slider)
        return EffectItemControl::reservedWidth();
    return 3 * marginWidth + slider->numberWidth;
}

void EffectItemIntegerControl::showValue()
{
    slider->setValue(item.value);
}

// ---- select ----

EffectItemSelectControl::EffectItemSelectControl(Control::LayoutControl& parent,
                                                 const std::shared_ptr<Effect::EffectBase>& owner,
                                                 Effect::EffectItemSelect& edited, bool isFont)
    : EffectItemControl(parent, owner, edited, settingRowHeight()), font(isFont)
{
    label = addChildWidget<Control::TextControl>(&children, marginWidth, 0, headerWidth, -2, itemLabel(item),
                                                 Control::TextControl::Ellipsis);
    followHeaderColumn(label, 0, true);
    // The callback reads `button` and item.value when it is clicked, not now. By then the
    // assignment is done, and the list marks the value the item holds at that moment.
    button = addListButton(*this, [this] {
        if (item.list)
            showOptionList(*button, *item.list, item.value, [this](int32_t value) { choose(value); });
    });
    if (font) {
        // The font name button: the font menu with the current font marked.
        auto* fontButton = addChildWidget<Control::TextButtonControl>(&children, marginWidth, 1, headerWidth, -3);
        // The font button takes the same place as the label, which is hidden just below. Both
        // follow the header column, so they keep the same width.
        followHeaderColumn(fontButton, 0, true);
        fontButton->text = itemLabel(item);
        label->shown = false;
        fontButton->setClickCallback([this](Control::ButtonControl*) {
            Window::PopupMenu menu;
            std::wstring current;
            // The menu returns a font by name and findValue looks that name up in the list, so the
            // current font is passed by its source label and not by the label shown on the button.
            // When the list lacks the value, the name stays empty.
            if (item.list && item.list->hasValue(item.value))
                current = item.list->getSourceLabel(item.value);
            createFontMenu(menu, [this](Media::FontDefine& define) {
                // A definition without a name, or one the list does not
                // hold, stands for the default font.
                int32_t defaultValue = 0;
                // Called for the default value it writes through the pointer; the list it returns
                // is not used here.
                Effect::EffectItemFontSelect::getFontList(&defaultValue);
                const std::wstring name = define.getName();
                try {
                    // findValue reports a name the list does not hold by throwing
                    // std::out_of_range, which the handler below turns into the choice of the
                    // default font. An empty name takes the default without a lookup.
                    choose(name.empty() ? defaultValue : item.list->findValue(name));
                } catch (const std::out_of_range&) {
                    choose(defaultValue);
                }
            }, current);
            menu.show();
        });
    }
    procMove();
    showValue();
}

void EffectItemSelectControl::showValue()
{
    showOption(item.value);
}

// A value that the list does not hold, or a row without a list, gives an empty button text and
// leaves the item as it is. Correcting such a value is left to choose().
void EffectItemSelectControl::showOption(int32_t value)
{
    button->text = item.list && item.list->hasValue(value) ? item.list->getLabel(value) : std::wstring();
}

namespace {

// The option a choice of `value` gives: the value itself when the list
// holds it, otherwise the list's smallest.
int32_t chosenOption(const Menu::OptionList* list, int32_t value)
{
    // With options 1, 3 and 5, a value of 3 stays 3 and a value of 4 becomes 1. Without a list the
    // value passes through unchanged.
    return list && list->hasValue(value) ? value : list ? list->smallestValue() : value;
}

} // namespace

// The button shows and paints the new option before the change is posted, because the change may
// have to wait for the edit lock. Reading item.value back for the display could still give the old
// option at this point.
void EffectItemSelectControl::choose(int32_t value)
{
    showOption(chosenOption(item.list, value));
    button->procPaint();
    // The raw `value` is captured and checked again against the list of each item it is written
    // to, since setValue also writes into the matching items of the other selected objects.
    setValue([value](Effect::EffectItemSelect& target) { target.value = chosenOption(target.list, value); });
}

// Moves the choice to the neighbouring option: a positive direction goes to the next larger value,
// any other to the next smaller. There is no wrap-around: with options 0, 2 and 5, a step up from
// 2 chooses 5 and a further step up does nothing, so no undo step is made for it.
void EffectItemSelectControl::step(int32_t direction)
{
    if (!item.list || item.list->options.empty())
        return;
    const auto& options = item.list->options;
    auto at = options.find(item.value);
    // A value missing from the list counts as the first option. With options 0, 2 and 5 and a
    // value of 9, a step up chooses 2 and a step down changes nothing.
    if (at == options.end())
        at = options.begin();
    if (direction > 0) {
        ++at;
        if (at == options.end())
            return;
    } else {
        if (at == options.begin())
            return;
        --at;
    }
    choose(at->first);
}

EffectItemSelectButtonControl::EffectItemSelectButtonControl(Control::LayoutControl& parent,
                                                             const std::shared_ptr<Effect::EffectBase>& owner,
                                                             Effect::EffectItemSelectButton& edited)
    : EffectItemControl(parent, owner, edited, settingRowHeight())
{
    button = addChildWidget<Control::TextButtonControl>(&children, marginWidth, 0, -marginWidth, -2);
    fillSpan(button);
    button->setClickCallback([this](Control::ButtonControl*) {
        if (!item.list)
            return;
        // Every option in ascending value order, the current one marked.
        Window::PopupMenu menu;
        for (const auto& [value, source] : item.list->options)
            menu.insertItem(item.list->getLabel(value), [this, chosen = value] { choose(chosen); })
                .setChecked(value == item.value);
        menu.show();
    });
    procMove();
    showValue();
}

// Works as EffectItemSelectControl::choose does: the option is shown and painted first and posted
// after, and the value is matched again with the list of each target. The writer may take the base
// class EffectItemSelect because the button item derives from it.
void EffectItemSelectButtonControl::choose(int32_t chosen)
{
    showOption(chosenOption(item.list, chosen));
    button->procPaint();
    setValue([chosen](Effect::EffectItemSelect& target) { target.value = chosenOption(target.list, chosen); });
}

void EffectItemSelectButtonControl::showValue()
{
    showOption(item.value);
}

void EffectItemSelectButtonControl::showOption(int32_t value)
{
    button->text = item.list && item.list->hasValue(value) ? item.list->getLabel(value) : std::wstring();
}

// ---- colour ----

EffectItemColorControl::EffectItemColorControl(Control::LayoutControl& parent,
                                               const std::shared_ptr<Effect::EffectBase>& owner,
                                               Effect::EffectItemColor& edited)
    : EffectItemControl(parent, owner, edited, settingRowHeight())
{
    const int32_t square = styleMetric("SettingItemHeight");
    // The label takes two kinds of press. Its icon points the colour setting window at this item,
    // while a click on the label itself opens the menu of preset colours.
    label = addChildWidget<Control::TextIconButtonControl>(&children, marginWidth, 0, headerWidth, -2);
    label->text = itemLabel(item);
    if (styleBitmaps)
        label->iconBitmap = &(*styleBitmaps)[Window::StyleBitmap::Colors];
    label->iconControl.toolTipText = Window::translate(Translate::TranslateMap::Message, L"色を編集");
    label->iconControl.pressCallback = [this] {
        if (auto* colors = EffectColorSettingComponent::instance())
            colors->setTarget(targetObject(), &item, true);
    };
    label->setClickCallback([this](Control::ButtonControl*) {
        Window::PopupMenu menu;
        createPresetColorMenu(menu, [this](Effect::PresetColorDefine& define) {
            const Media::RGB8 bytes = Media::RGB8::fromColorRGB({define.color.r, define.color.g, define.color.b});
            // Packs the colour as 0xRRGGBB, the layout chooseColor takes apart again: red 255,
            // green 128 and blue 0 become 0xff8000.
            chooseColor(static_cast<uint32_t>(bytes.r) << 16 | static_cast<uint32_t>(bytes.g) << 8 | bytes.b);
        });
        menu.show();
    });
    int32_t x = headerWidth + 2 * marginWidth;
    field = addChildWidget<Control::ButtonInputControl>(&children, x, 1, headerWidth, -3);
    field->setValuePattern(hexPattern);
    field->editor.setInputFilter(L"[0-9a-zA-Z]");
    field->editor.setGroup(EffectSetting::getFocusGroup());
    if (item.kind == Effect::EffectItem::KindColorUnset)
        field->emptyText = Window::translate(Translate::TranslateMap::Message, L"未指定");
    // acceptHexText writes each readable text into the matching items of the other selected
    // objects too, so their effects are recorded together with this one when the gesture begins.
    // Recording only this row's effect would leave the others out of the undo step.
    field->changeBeganCallback = [this](Control::ButtonInputControl*) { beginGesture(sameEffects()); };
    field->changeCallback = [this](Control::ButtonInputControl* input) { acceptHexText(input->text); };
    // When the edit ends, showShown puts the text of the last accepted colour back into the field,
    // replacing anything that could not be read.
    field->changeEndedCallback = [this](Control::ButtonInputControl*) {
        endGesture();
        showShown();
        repaintRow();
    };
    x += headerWidth + eyedropperGap;
    eyedropper = addChildWidget<Control::BitmapButtonControl>(&children, x, 1, square, -3);
    if (styleBitmaps)
        eyedropper->bitmap = &(*styleBitmaps)[Window::StyleBitmap::Eyedropper];
    eyedropper->setToolTipText(Window::translate(Translate::TranslateMap::Message, L"画面上から色を取得"));
    eyedropper->setClickCallback([this](Control::ButtonControl*) {
        // A colour that may stay unset becomes unset first, in an undo step
        // of its own.
        if (item.kind == Effect::EffectItem::KindColorUnset && !shown.unset) {
            // `shown` is set before the change is posted, so the row already shows the unset state
            // while the change waits. The picked colour follows as a step of its own through
            // chooseColor; if the pick is given up, the colour stays unset.
            shown = {0, 0, 0, true};
            setValueInOwnStep([](Effect::EffectItemColor& target) { target.setUnset(); }, false,
                              [](Edit::UpdateSection& edit) { edit.refreshSetting = edit.refreshColorSetting = true; });
        }
        // `picking` has to be set before showShown: valueText then returns the prompt, and the
        // difference from pickLayout makes showShown lay the row out again. The pick starts last,
        // when the prompt is already in place, and ends in procPickColor.
        picking = true;
        showShown();
        repaintRow();
        startColorPick();
    });
    x += square + marginWidth;
    swatch = addChildWidget<Control::RectControl>(&children, x, 2, square, -4);
    swatch->paintCallback = [this](Control::RectControl* rect) {
        // An unset colour draws the grey outline alone. Otherwise the fill keeps 1 clear on each
        // side for an outline in a grey chosen to contrast with the colour, so that the swatch
        // stays visible whatever colour it holds.
        const float w = static_cast<float>(rect->controlRect.width), h = static_cast<float>(rect->controlRect.height);
        if (shown.unset) {
            rect->drawRectangle(0, 0, rect->controlRect.width, rect->controlRect.height,
                                Platform::Draw2D::SolidColorBrush({unsetOutline, unsetOutline, unsetOutline, 1.0f}));
            return;
        }
        const ColorValue c{shown.red / 255.0f, shown.green / 255.0f, shown.blue / 255.0f, 1.0f};
        const ColorValue grey = contrastGrey(c);
        rect->fillRectangle(1, 1, w - 1, h - 1, Platform::Draw2D::SolidColorBrush({c[0], c[1], c[2], 1.0f}));
        rect->drawRectangle(0, 0, rect->controlRect.width, rect->controlRect.height,
                            Platform::Draw2D::SolidColorBrush({grey[0], grey[1], grey[2], 1.0f}));
    };
    x += square + marginWidth;
    value = addChildWidget<Control::TextControl>(&children, x, 0, -marginWidth, -2, L"", Control::TextControl::Left);
    // The label and the hex field are both header wide; in a narrow window
    // they give way together, and the value text beside the swatch first.
    headerColumns = 2;
    followHeaderColumn(label, 0, true);
    followHeaderColumn(field, 1, true);
    // The list names its element type because the three pointers are of different control classes,
    // from which a common type could not be deduced.
    for (Window::WindowControl* widget : std::initializer_list<Window::WindowControl*>{eyedropper, swatch, value})
        followHeaderColumn(widget, 2, false);
    procMove();
    showValue();
}

int32_t EffectItemColorControl::reservedWidth() const
{
    // The eyedropper, the swatch and the widest "r,g,b" text beside them
    // stay whole: the label and the hex field give way first.
    const int32_t square = styleMetric("SettingItemHeight");
    // The five margins are the two outer ones and those between label and field, eyedropper and
    // swatch, and swatch and value text; the field and the eyedropper are parted by eyedropperGap
    // instead. procMove subtracts the same parts, so a widget added to the row must be counted in
    // both places.
    return 5 * marginWidth + eyedropperGap + 2 * square + valueWidth();
}

int32_t EffectItemColorControl::valueWidth() const
{
    // Each # is measured as the widest decimal digit, so the width fits any triple up to
    // 255,255,255 and does not depend on the colour shown. The layout therefore holds still while
    // the colour changes. Without a text format nothing can be measured and the width is 0.
    return value && value->textFormat
               ? Resource::TextLayout::getWidestSize(value->textFormat, L"###,###,###", decimalDigits) + 2
               : 0;
}

// Lays the row out in two stages: the base class places the row and its header columns, then the
// widths of label and field are worked out again here from what their texts need. The base call
// must come first, since controlRect is read after it and the layouts set below replace its own.
void EffectItemColorControl::procMove()
{
    // Remembers which of the two layouts, normal or picking, is in place, so that showShown can
    // tell when a new one is needed.
    pickLayout = picking;
    EffectItemBaseControl::procMove();
    const int32_t square = styleMetric("SettingItemHeight");
    const int32_t inner = controlRect.width - 2 * marginWidth;
    // With no width inside the margins there is nothing to divide, and the widgets keep the layout
    // the base class gave them.
    if (inner <= 0)
        return;
    // The label keeps its name and icon and the field its six digits; the
    // value text comes next, and what is left widens the label and the
    // field up to a header's width each. Too narrow for the value text, the
    // row leaves it out rather than show a part of the numbers.
    const int32_t fixed = marginWidth + eyedropperGap + square + marginWidth + square + marginWidth;
    const int32_t parts = std::max(0, inner - fixed);
    const int32_t digits = hexFieldTextWidth();
    const int32_t leastField = std::min(headerWidth, digits + marginWidth);
    const int32_t leastLabel = std::min(headerWidth, std::max(square + marginWidth / 2, label->neededWidth()));
    // Take a margin of 5, a square of 20, a header of 100, least widths of 50 for the field and 60
    // for the label, and a value text of 70. A row of 300 has parts = 290 - 57 = 233; 233 - 110 =
    // 123 holds the text, so rest = 163, the field gets 81 and the label 82. A row of 200 has
    // parts = 133, of which 23 are left, so the text is dropped and the two share 133 as 66 and
    // 67.
    const bool valueFits = parts - leastField - leastLabel >= valueWidth();
    const int32_t rest = std::max(0, parts - (valueFits ? valueWidth() : 0));
    int32_t fieldWidth = std::min(headerWidth, rest / 2);
    int32_t labelWidth = std::min(headerWidth, rest - fieldWidth);
    // An even split can leave one of the two below its least width while the other has room to
    // give. With the numbers above, a row of 180 has parts = 113, split into 56 and 57; the label
    // is raised to 60 and the field takes the remaining 53.
    if (labelWidth < leastLabel) {
        labelWidth = leastLabel;
        fieldWidth = std::min(headerWidth, std::max(leastField, rest - labelWidth));
    }
    if (fieldWidth < leastField) {
        fieldWidth = leastField;
        labelWidth = std::min(headerWidth, std::max(leastLabel, rest - fieldWidth));
    }
    int32_t x = marginWidth;
    label->setLayout(x, label->layoutY, labelWidth, label->layoutH);
    x += labelWidth + marginWidth;
    if (picking) {
        // While the eyedropper waits for its click, its prompt takes the
        // row right of the label, wide enough at any width of the window:
        // the parts it covers take no click meanwhile (the next click ends
        // the pick), so they step out of the row, past its right edge.
        const int32_t outside = controlRect.width + marginWidth;
        for (Window::WindowControl* part : std::initializer_list<Window::WindowControl*>{field, eyedropper, swatch})
            part->setLayout(outside, part->layoutY, square, part->layoutH);
        value->setLayout(x, value->layoutY, -marginWidth, value->layoutH);
    } else {
        field->setLayout(x, field->layoutY, fieldWidth, field->layoutH);
        x += fieldWidth + eyedropperGap;
        eyedropper->setLayout(x, eyedropper->layoutY, square, eyedropper->layoutH);
        x += square + marginWidth;
        swatch->setLayout(x, swatch->layoutY, square, swatch->layoutH);
        x += square + marginWidth;
        value->setLayout(x, value->layoutY, -marginWidth, value->layoutH);
    }
    // The prompt is shown even where the numbers would not fit, because while picking it has the
    // whole width right of the label.
    value->shown = picking || valueFits;
    // The widgets have new layout values but not yet new rectangles. Updating the container within
    // the row's current rectangle applies them, so this must follow the last setLayout.
    children.inner = controlRect;
    children.updateLayout();
}

int32_t EffectItemColorControl::hexFieldTextWidth() const
{
    if (!field || !field->textFormat)
        return 0;
    // Six of the widest hexadecimal digit, or the text shown while the
    // colour is unset, whichever is wider.
    const int32_t digits = Resource::TextLayout::getWidestSize(field->textFormat, L"######", hexDigits);
    const int32_t unset =
        field->emptyText.empty() ? 0 : Resource::TextLayout::getSize(field->textFormat, field->emptyText);
    return std::max(digits, unset);
}

// The prompt goes first, so it also shows while the colour is unset, as it is when a pick starts
// on an item that allows that.
std::wstring EffectItemColorControl::valueText() const
{
    if (picking)
        return Window::translate(Translate::TranslateMap::Message, L"マウスクリックで色を取得");
    if (shown.unset)
        return {};
    return std::to_wstring(shown.red) + L"," + std::to_wstring(shown.green) + L"," + std::to_wstring(shown.blue);
}

std::wstring EffectItemColorControl::hexText() const
{
    if (shown.unset)
        return {};
    // Six digits and the terminator take 7 of the 8 characters. The padding to two digits keeps
    // the pairs apart: 255, 128 and 0 give "ff8000", and 0, 10 and 5 give "000a05".
    wchar_t buffer[8];
    std::swprintf(buffer, 8, L"%02x%02x%02x", shown.red, shown.green, shown.blue);
    return buffer;
}

// Replaces the row's own copy of the colour with the item's. The widgets are drawn from `shown`
// and not from the item, so that a picked or typed colour can appear before its change has gone
// into the model.
void EffectItemColorControl::showValue()
{
    shown = {item.red, item.green, item.blue, item.unset != 0};
    showShown();
}

void EffectItemColorControl::showShown()
{
    field->setText(hexText(), true, false);
    value->text = valueText();
    // A new layout is needed only when a pick has begun or ended since the last one, for the
    // prompt and the normal widgets take different places.
    if (pickLayout != picking)
        procMove();
}

void EffectItemColorControl::acceptHexText(const std::wstring& text)
{
    // Six letters or digits read as three pairs, each pair as the
    // hexadecimal number its leading digits make; a pair without one (or an
    // empty text where the colour cannot be unset) changes nothing.
    const bool unset = text.empty() && item.kind == Effect::EffectItem::KindColorUnset;
    Media::RGB8 read;
    bool readable = unset;
    if (!text.empty()) {
        try {
            readable = read.parseHexWide(text.c_str());
        } catch (const std::invalid_argument&) {
            readable = false;
        }
    }
    // The field shows the colour as it is written; text that could not be
    // read stays in the editor until the edit ends, so that it can be
    // mended.
    if (readable) {
        // For "ff8000" this gives 0xff8000. When the text was empty the number means nothing, and
        // both uses below test `unset` before they would look at it.
        const uint32_t rgb = static_cast<uint32_t>(read.r) << 16 | static_cast<uint32_t>(read.g) << 8 | read.b;
        shown = unset ? ShownColor{0, 0, 0, true} : ShownColor{read.r, read.g, read.b, false};
        setValueInGesture([rgb, unset](Effect::EffectItemColor& target) {
            if (unset)
                target.setUnset();
            else
                target.setRGB(rgb);
        }, false, true, [](Edit::UpdateSection& edit) { edit.refreshColorSetting = true; });
    }
    field->setText(hexText(), readable, false);
    value->text = valueText();
    repaintRow();
}

// The common end of a preset and of a picked colour. The row is updated and painted before the
// change is posted, since the change may wait. setValue makes one undo step of it and writes the
// colour into the matching items of the other selected objects as well.
void EffectItemColorControl::chooseColor(uint32_t rgb)
{
    // Takes 0xRRGGBB apart: 0xff8000 gives 255, 128 and 0. A chosen colour is by definition a set
    // one, so the unset mark is cleared.
    shown = {static_cast<uint8_t>(rgb >> 16 & 0xff), static_cast<uint8_t>(rgb >> 8 & 0xff),
             static_cast<uint8_t>(rgb & 0xff), false};
    showShown();
    repaintRow();
    setValue([rgb](Effect::EffectItemColor& target) {
        target.setRGB(rgb);
        target.unset = 0;
    }, [](Edit::UpdateSection& edit) { edit.refreshSetting = edit.refreshColorSetting = true; });
}

// The end of a pick started by the eyedropper. A null `color` means that nothing was picked, and
// the row goes back to the colour it held when the prompt came up.
void EffectItemColorControl::procPickColor(const Window::PickedColor* color)
{
    // Cleared before either path, as both run showShown, which brings the normal layout back only
    // when `picking` no longer agrees with pickLayout.
    picking = false;
    if (color) {
        chooseColor(static_cast<uint32_t>(color->r) << 16 | static_cast<uint32_t>(color->g) << 8 | color->b);
        return;
    }
    showShown();
    repaintRow();
}

// ---- string and text ----

EffectItemTextControl::EffectItemTextControl(Control::LayoutControl& parent,
                                             const std::shared_ptr<Effect::EffectBase>& owner, Effect::EffectItem& edited,
                                             std::wstring& value, bool lines)
    : EffectItemBaseControl(parent, owner, lines ? textRowFactor * settingRowHeight() : settingRowHeight()),
      item(edited), text(value), multiLine(lines)
{
    if (multiLine) {
        // The text fills the row beside its scroll bar; the item's name
        // shows as the hover tip instead of a label.
        auto* area = addChildWidget<Control::LayoutControl>(&children, marginWidth, 1, -marginWidth, -3);
        area->shown = false;
        const int32_t bar = styleMetric("ScrollBarSize");
        editor = addChildWidget<Control::EditControl>(area, 0, -bar);
        // Keeps out U+FE00 to U+FE0F, the Unicode variation selectors, which have no shape of
        // their own and only alter how the character before them looks. Line breaks stay allowed
        // here.
        editor->setInputFilter(L"[^\\uFE00-\\uFE0F]");
        scrollBar = addChildWidget<Control::EditScrollBarControl>(area, editor, -bar, bar);
        editor->keyCallback = [this](int32_t key) { return runTextUndoKey(editService_, &item, key); };
        editor->hoverCallback = [this] { Window::ToolTips::showAtCursor(itemLabel(item), 0); };
    } else {
        label = addChildWidget<Control::TextControl>(&children, marginWidth, 0, headerWidth, -2, itemLabel(item),
                                                     Control::TextControl::Ellipsis);
        auto* area =
            addChildWidget<Control::LayoutControl>(&children, headerWidth + 2 * marginWidth, 1, -marginWidth, -3);
        area->shown = false;
        followHeaderColumn(label, 0, true);
        followHeaderColumn(area, 1, false);
        editor = addChildWidget<Control::EditControl>(area, 0, 0);
        // A string item is a single line, so carriage returns and line feeds are refused, pasted
        // ones included if the filter is applied to them.
        editor->setInputFilter(L"[^\\r\\n]");
    }
    if (styleBrushes)
        editor->backgroundBrush = &(*styleBrushes)[Window::StyleBrush::Grouping];
    editor->setGroup(EffectSetting::getFocusGroup());
    editor->changeCallback = [this](Control::EditControl*) { textEdited(); };
    editor->copyCallback = [this](const std::wstring& copied) {
        if (editService_)
            Edit::ScriptTextGate::copied(*editService_, copied);
    };
    editor->pasteCallback = [this](const std::wstring& pasted) {
        if (editService_ && effect)
            Edit::ScriptTextGate::pasted(*editService_, pasted, *effect, item);
    };
    procMove();
    showValue();
}

void EffectItemTextControl::showValue()
{
    // Read again whenever the texts differ, not only their lengths.
    if (editor->text != text)
        editor->setText(text);
}

// Each paint first compares the editor with the item, so a text changed elsewhere appears without
// a separate notice. updateValue leaves the editor alone while a typed change still waits, so the
// paint does not put older text over newer.
void EffectItemTextControl::procPaint()
{
    updateValue();
    EffectItemBaseControl::procPaint();
}

void EffectItemTextControl::procMove()
{
    EffectItemBaseControl::procMove();
    // The scroll range depends on the editor's size, which the base call has just set, so it is
    // worked out after the layout.
    editor->updateScroll();
}

void EffectItemTextControl::textEdited()
{
    Edit::TypedEdits& typed = editService_->typedEdits;
    // An equal text may be skipped only when nothing is queued for the item. If the item holds
    // "ab", "abc" is queued and the user deletes the c, the editor equals the item again; without
    // the holds() test nothing would be posted and the queued "abc" would still go in.
    if (editor->text == text && !typed.holds(&item))
        return;
    // A text of several lines may be a script (or hold scripts), run again
    // at every change: its errors wait until typing pauses.
    if (multiLine)
        ScriptTypingPause::instance().noteTyping();
    // The field shows the key now; the item takes it as soon as no render
    // frame reads the project, each key still its own undo step.
    typed.post(&item, [owner = effect, object = targetObject(), edited = &item, value = &text,
                       typedText = editor->text, lines = multiLine](Edit::UpdateSection& edit) {
        // The change writes through raw pointers to the item and its text, and the captured
        // `owner` keeps the effect alive until then. The typed text is a copy, so later keys do
        // not alter a change that already waits.
        edit.refreshTimeSetting = edit.notifyObject = true;
        // Keeps a request that another part of the same transaction has already made: a
        // single-line edit adds none but does not clear one either.
        edit.refreshTextSetting = edit.refreshTextSetting || lines;
        // The order matters: the object is named before the undo step opens, and the effect is
        // recorded before the text is overwritten. Recording after the write would store the new
        // text as the state to return to.
        edit.object = object;
        edit.beginUndo();
        if (Undo::UndoService* undo = edit.editService->undoService())
            undo->pushEffectUpdate(owner);
        *value = typedText;
        // The event goes out only for a text of several lines whose item asks for it, and after
        // the write, so that the effect finds the new text. The event lives on the stack and
        // refers to this transaction, so a receiver must not keep it.
        if (lines && edited->notify) {
            Effect::EffectEvent event;
            event.code = Effect::EffectEvent::ItemChanged;
            event.edit = &edit;
            event.object = object.get();
            event.effect = owner;
            event.argument = edited;
            owner->notifyEvent(event);
        }
    });
}

// ---- push button ----

EffectItemButtonControl::EffectItemButtonControl(Control::LayoutControl& parent,
                                                 const std::shared_ptr<Effect::EffectBase>& owner,
                                                 Effect::EffectItemButton& edited)
    : EffectItemControl(parent, owner, edited, settingRowHeight())
{
    button = addChildWidget<Control::TextButtonControl>(&children, marginWidth, 0, -marginWidth, -2);
    fillSpan(button);
    button->text = itemLabel(item);
    button->setClickCallback([this](Control::ButtonControl*) {
        // The item supplies the action and the row passes itself, which lets the action reach the
        // effect and the target object. An item without an action makes the button do nothing.
        if (item.action)
            item.action(*this);
    });
    procMove();
}

// ---- combo file ----

EffectItemComboFileControl::EffectItemComboFileControl(Control::LayoutControl& parent,
                                                       const std::shared_ptr<Effect::EffectBase>& owner,
                                                       Effect::EffectItemComboFile& edited)
    : EffectItemControl(parent, owner, edited, settingRowHeight())
{
    label = addChooserLabel(*this, item, L"ファイルから選択", [this] {
        // The dialog works on a copy of the path, starting from the current file, so a cancelled
        // dialog leaves the item as it was.
        std::wstring path = item.path;
        if (Dialog::showOpenFileDialog(path, item.fileFilter))
            updateFile({path});
    });
    button = addListButton(*this, [this] {
        if (item.list)
            showOptionList(*button, *item.list, item.value, [this](int32_t value) { choose(value); });
    });
    procMove();
    showValue();
}

void EffectItemComboFileControl::showValue()
{
    button->text = item.getDisplayName();
}

void EffectItemComboFileControl::choose(int32_t value)
{
    // Worked out for the display alone, from this row's list. The posted change matches `value`
    // again with each target's own list.
    const int32_t chosen = chosenOption(item.list, value);
    button->text = item.list && item.list->hasValue(chosen) ? item.list->getLabel(chosen) : std::wstring();
    button->procPaint();
    setValue([value](Effect::EffectItemComboFile& target) {
        // A list option and a file exclude each other: a choice from the list clears the path, and
        // updateFile stores a path together with the value -1.
        target.path.clear();
        target.value = chosenOption(target.list, value);
    });
}

void EffectItemComboFileControl::updateFile(const std::vector<std::wstring>& files)
{
    // An empty path is ignored, so a file cannot be cleared this way; a list option takes its
    // place instead.
    if (files.empty() || files.front().empty())
        return;
    const std::wstring path = System::FileName::makeExpandedPath(files.front());
    // A file goes into this item alone, unlike a list choice, which is also written into the
    // matching items of the other selected objects. The effect is told, as the true argument asks.
    setValueInOwnStep([path](Effect::EffectItemComboFile& target) {
        target.path = path;
        target.value = -1;
    }, true);
    updateValue();
    procPaint();
}

// ---- scene sources ----

namespace {

std::wstring fileNamePart(const std::wstring& path)
{
    // Both kinds of slash separate folders: "clips/a.png" gives "a.png", a name without a slash is
    // returned whole, and a path that ends in a slash gives an empty text.
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring inputFilter(bool video)
{
    if (auto* input = Plugin::InputService::instance())
        return video ? input->videoFilter() : input->imageFilter();
    return {};
}

} // namespace

// Adds a submenu of the scenes an item can show. The root scene and the scene being edited are
// left out, the latter because it would otherwise contain itself.
void appendSceneMenu(Window::PopupMenu& menu, int32_t current, const std::function<void(int32_t)>& choose)
{
    Window::BaseMenu scenes(menu, L"シーン");
    Edit::EditService* edit = Edit::EditService::instance();
    bool any = false;
    if (edit)
        for (const Edit::ScenePtr& scene : edit->project.getSceneList()) {
            if (!scene || scene->id == 0 || scene == edit->currentScene())
                continue;
            any = true;
            // The entry holds the id and a copy of `choose`, not the scene, so it does not keep a
            // scene alive or depend on its address.
            const int32_t id = scene->id;
            scenes.insertItem(edit->getSceneName(id), [choose, id] { choose(id); }).setChecked(id == current);
        }
    // Without a scene to offer, the submenu stays in place but is greyed out. The position is
    // looked up because the caller may have put other entries before it, and it is tested because
    // the lookup can fail.
    const int position = menu.findSubMenuPosition(scenes);
    if (!any && position >= 0)
        menu.menu()->actions().at(position)->setEnabled(false);
}

EffectItemMaskSelectControl::EffectItemMaskSelectControl(Control::LayoutControl& parent,
                                                         const std::shared_ptr<Effect::EffectBase>& owner,
                                                         Effect::EffectItemMaskSelect& edited)
    : EffectItemControl(parent, owner, edited, settingRowHeight())
{
    // The linked item is shown only while a scene is chosen, and its mark is set here to agree
    // with the item as loaded. Later changes go through syncLinkedItem, which also asks for a
    // rebuild.
    if (item.fitItem)
        item.fitItem->shown = item.scene >= 0 ? 1 : 0;
    label = addChooserLabel(*this, item, L"ファイル・シーンから選択", [this] {
        Window::PopupMenu menu;
        menu.insertItem(L"ファイルから選択", [this] {
            std::wstring path = item.path;
            // inputFilter returns a temporary string. It lives until the end of the full
            // expression, so the pointer stays valid throughout the call of the dialog.
            if (Dialog::showOpenFileDialog(path, inputFilter(false).c_str()))
                updateFile({path});
        });
        menu.insertSeparator();
        appendSceneMenu(menu, item.scene, [this](int32_t id) { chooseScene(id); });
        menu.show();
    });
    button = addListButton(*this, [this] {
        if (item.figures)
            showOptionList(*button, *item.figures, item.figure, [this](int32_t value) { chooseFigure(value); });
    });
    procMove();
    showValue();
}

// The three sources are asked in a fixed order: a scene id of 0 or more, then a figure the list
// holds, then the file's name. A negative number means that the source is not used.
std::wstring EffectItemMaskSelectControl::displayName() const
{
    if (item.scene >= 0)
        return editService_ ? editService_->getSceneName(item.scene) : std::wstring();
    if (item.figure >= 0 && item.figures && item.figures->hasValue(item.figure))
        return item.figures->getLabel(item.figure);
    return fileNamePart(item.path);
}

void EffectItemMaskSelectControl::showValue()
{
    button->text = displayName();
}

// Static and given the item, because it runs as the `flags` of a posted change, when the row may
// no longer exist. It runs after the write, so it sees the new scene.
void EffectItemMaskSelectControl::syncLinkedItem(Edit::UpdateSection& edit, Effect::EffectItemMaskSelect& mask)
{
    if (!mask.fitItem)
        return;
    const uint8_t shown = mask.scene >= 0 ? 1 : 0;
    // The costly rebuild is requested only when the visibility flips. Going from scene -1 to 2
    // turns 0 into 1 and sets the flags; going from 2 to 3 leaves 1 as it is and returns here.
    if (mask.fitItem->shown == shown)
        return;
    mask.fitItem->shown = shown;
    edit.rebuildSetting = edit.refreshTimeSetting = edit.refreshColorSetting = edit.refreshTextSetting = true;
}

void EffectItemMaskSelectControl::chooseFigure(int32_t value)
{
    const int32_t chosen = chosenOption(item.figures, value);
    button->text = item.figures && item.figures->hasValue(chosen) ? item.figures->getLabel(chosen) : std::wstring();
    button->procPaint();
    // The change's end may rebuild the window and this row with it:
    // nothing of the row is used after it.
    setValue([value](Effect::EffectItemMaskSelect& target) {
        // The path and the scene are cleared along with the new figure, since displayName would
        // otherwise go on naming the scene.
        target.path.clear();
        target.scene = -1;
        target.figure = chosenOption(target.figures, value);
    }, [mask = &item](Edit::UpdateSection& edit) { syncLinkedItem(edit, *mask); });
}

void EffectItemMaskSelectControl::chooseScene(int32_t scene)
{
    setValueInOwnStep([scene](Effect::EffectItemMaskSelect& target) { target.selectScene(scene); }, false,
                      [mask = &item](Edit::UpdateSection& edit) { syncLinkedItem(edit, *mask); });
    updateValue();
}

void EffectItemMaskSelectControl::updateFile(const std::vector<std::wstring>& files)
{
    if (files.empty() || files.front().empty())
        return;
    const std::wstring path = System::FileName::makeExpandedPath(files.front());
    setValueInOwnStep([path](Effect::EffectItemMaskSelect& target) { target.setFilePath(path.c_str()); }, false,
                      [mask = &item](Edit::UpdateSection& edit) { syncLinkedItem(edit, *mask); });
    updateValue();
}

EffectItemMediaFileControl::EffectItemMediaFileControl(Control::LayoutControl& parent,
                                                       const std::shared_ptr<Effect::EffectBase>& owner,
                                                       Effect::EffectItemMediaFile& edited)
    : EffectItemControl(parent, owner, edited, settingRowHeight())
{
    label = addChildWidget<Control::TextIconButtonControl>(&children, marginWidth, 0, headerWidth, -2);
    label->text = itemLabel(item);
    label->setToolTipText(Window::translate(Translate::TranslateMap::Message, L"ファイル・シーンから選択"));
    label->setClickCallback([this](Control::ButtonControl*) {
        Window::PopupMenu menu;
        // Captures just the row and is copied into both entries, so it does not matter that the
        // local variable ends with this callback.
        auto pick = [this](bool video) {
            std::wstring path = item.path;
            if (Dialog::showOpenFileDialog(path, inputFilter(video).c_str()))
                updateFile({path});
        };
        menu.insertItem(L"画像ファイルから選択", [pick] { pick(false); });
        menu.insertItem(L"動画ファイルから選択", [pick] { pick(true); });
        menu.insertSeparator();
        appendSceneMenu(menu, item.scene, [this](int32_t id) { chooseScene(id); });
        menu.show();
    });
    field = addChildWidget<Control::TextClearButtonControl>(&children, headerWidth + 2 * marginWidth, 1, -marginWidth,
                                                           -3);
    followHeaderColumn(label, 0, true);
    followHeaderColumn(field, 1, false);
    // The clear button is offered while either source is set, because clearing goes through
    // updateFile and is meant for a scene as much as for a file.
    field->clearAllowed = [this](Control::TextClearButtonControl*) { return !item.path.empty() || item.scene >= 0; };
    field->clearCallback = [this](Control::TextClearButtonControl*) { updateFile({std::wstring()}); };
    field->hoverCallback = [this](Control::TextClearButtonControl*) { procHover(); };
    field->backgroundBrushFunction = [this]() { return &EffectSetting::plainRowBrush(*this, effect.get()); };
    procMove();
    showValue();
}

// Shows the file first, then the scene, then the text for no choice. The path wins if both are
// set, the reverse of the order in the mask row.
void EffectItemMediaFileControl::showValue()
{
    if (!item.path.empty())
        field->text = fileNamePart(item.path);
    else if (item.scene >= 0)
        field->text = editService_ ? editService_->getSceneName(item.scene) : std::wstring();
    else
        field->text = Window::translate(Translate::TranslateMap::Message, L"未選択");
}

void EffectItemMediaFileControl::updateFile(const std::vector<std::wstring>& files)
{
    // An empty list or an empty first path does not return early as in the combo and mask rows: it
    // becomes an empty path, which is how the clear button removes the choice. The empty text
    // skips the path expansion.
    const std::wstring path =
        files.empty() || files.front().empty() ? std::wstring() : System::FileName::makeExpandedPath(files.front());
    setValueInOwnStep([path](Effect::EffectItemMediaFile& target) { target.setFilePath(path.c_str()); }, true);
    updateValue();
    procPaint();
}

void EffectItemMediaFileControl::chooseScene(int32_t scene)
{
    setValueInOwnStep([scene](Effect::EffectItemMediaFile& target) { target.selectScene(scene); }, true);
    updateValue();
    procPaint();
}

// ---- file ----

EffectItemFileControl::EffectItemFileControl(Control::LayoutControl& parent,
                                             const std::shared_ptr<Effect::EffectBase>& owner, Effect::EffectItem& edited,
                                             const wchar_t* fileFilter, const wchar_t* emptyStateText)
    : EffectItemBaseControl(parent, owner, settingRowHeight()), item(edited),
      filter(Plugin::PluginValues::filterListOf(fileFilter))
{
    // The text is optional: while `emptyText` has no value, showValue falls back on the general
    // text for no choice.
    if (emptyStateText)
        emptyText = emptyStateText;
    label = addChildWidget<Control::TextIconButtonControl>(&children, marginWidth, 0, headerWidth, -2);
    label->text = itemLabel(item);
    label->setClickCallback([this](Control::ButtonControl*) { chooseFile(); });
    field = addChildWidget<Control::TextClearButtonControl>(&children, headerWidth + 2 * marginWidth, 1, -marginWidth,
                                                           -3);
    followHeaderColumn(label, 0, true);
    followHeaderColumn(field, 1, false);
    field->clearAllowed = [this](Control::TextClearButtonControl*) {
        // The item may return a null pointer as well as an empty text for no file, so both are
        // tested; neither leaves anything to clear.
        const wchar_t* path = item.getFilePath();
        return path && *path;
    };
    field->clearCallback = [this](Control::TextClearButtonControl*) { setFile(L""); };
    field->hoverCallback = [this](Control::TextClearButtonControl*) { procHover(); };
    field->backgroundBrushFunction = [this]() { return &EffectSetting::plainRowBrush(*this, effect.get()); };
    procMove();
    showValue();
}

void EffectItemFileControl::showValue()
{
    const wchar_t* path = item.getFilePath();
    std::wstring shown = path ? path : L"";
    const size_t slash = shown.find_last_of(L"/\\");
    if (shown.empty())
        field->text = Window::translate(Translate::TranslateMap::Message, emptyText ? emptyText->c_str() : L"未選択");
    else
        field->text = slash == std::wstring::npos ? shown : shown.substr(slash + 1);
}

// The common end of the dialog, a dropped file and the clear button. An empty path stays empty and
// is not expanded, so it clears the item.
void EffectItemFileControl::setFile(const std::wstring& path)
{
    const std::wstring expanded = path.empty() ? path : System::FileName::makeExpandedPath(path);
    // This row holds the item as a plain EffectItem, so it calls postChange itself instead of the
    // typed helpers, and writes through the item's setFilePath. The change makes an undo step for
    // this effect alone, tells the effect and leaves the other selected objects as they are.
    postChange(item, [expanded](Effect::EffectItem& target) { target.setFilePath(expanded.c_str()); }, Record::Edited,
               true, false);
    updateValue();
    procPaint();
}

void EffectItemFileControl::updateFile(const std::vector<std::wstring>& files)
{
    // Only the first of several dropped files is used, and an empty list changes nothing.
    if (!files.empty())
        setFile(files.front());
}

void EffectItemFileControl::chooseFile()
{
    const wchar_t* current = item.getFilePath();
    std::wstring path = current ? current : L"";
    // An empty filter list is passed as a null pointer, so the dialog gets no filter instead of an
    // empty one.
    if (Dialog::showOpenFileDialog(path, filter.empty() ? nullptr : filter.c_str()))
        setFile(path);
}

// ---- scene ----

EffectItemSceneControl::EffectItemSceneControl(Control::LayoutControl& parent,
                                               const std::shared_ptr<Effect::EffectBase>& owner,
                                               Effect::EffectItemInteger& edited)
    : EffectItemControl(parent, owner, edited, settingRowHeight())
{
    label = addChildWidget<Control::TextControl>(&children, marginWidth, 0, headerWidth, -2, itemLabel(item),
                                                 Control::TextControl::Ellipsis);
    button = addChildWidget<Control::TextButtonControl>(&children, headerWidth + 2 * marginWidth, 1, -marginWidth, -3,
                                                        Control::TextButtonControl::DropDown);
    followHeaderColumn(label, 0, true);
    followHeaderColumn(button, 1, false);
    button->setClickCallback([this](Control::ButtonControl*) {
        // The project's scenes in display order, without the root scene,
        // which no object can show, and the scene being edited.
        Window::PopupMenu menu;
        // Counts as true once one scene has been offered. If none was, an empty menu would look
        // like a click without effect, so a tip says that scenes have to be added first.
        bool any = false;
        for (const Edit::ScenePtr& scene : editService_->project.getSceneList()) {
            if (scene->id == rootSceneId || scene == editService_->currentScene())
                continue;
            menu.insertItem(scene->name, [this, sceneId = scene->id] { chooseScene(sceneId); })
                .setChecked(scene->id == item.value);
            any = true;
        }
        if (any)
            menu.show();
        else
            Window::ToolTips::showAtCursor(
                Window::translate(Translate::TranslateMap::Message, L"シーンを追加すると表示されます"),
                Window::ToolTips::invalidInputTimeout);
    });
    procMove();
    showValue();
}

void EffectItemSceneControl::showValue()
{
    // The names come from the edit service, so without one the button keeps its present text.
    if (!editService_)
        return;
    button->text = item.value == rootSceneId
                       ? Window::translate(Translate::TranslateMap::Message, L"未選択")
                       : editService_->getSceneName(item.value);
}

void EffectItemSceneControl::chooseScene(int32_t scene)
{
    setValueInOwnStep([scene](Effect::EffectItemInteger& target) {
        // The id is stored in an integer item and is held to that item's limits like any other
        // integer: an id above the maximum would be stored as the maximum.
        target.value = std::clamp(scene, target.minimum, target.maximum);
    }, true);
    updateValue();
    button->procPaint();
}

} // namespace Component
