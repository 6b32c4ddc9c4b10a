/*
 * Edits an effect number that may hold several values along an object's time line, using one or
 * two sliders for the values at the current section. The constructor wires the parts: slider
 * changes reach applyAt() inside a gesture that beginChange() opens and endGesture() closes, while
 * the label's button and icon lead to the movement menu and the movement's settings. valueCount
 * and currentIndex decide which values the sliders stand for, so both must be set before
 * procMove() and showValue() run. Movement and flag changes share runMovementCommand(), whose
 * transaction ends in a rebuild that destroys this row.
 */
#include "component/EffectItemNumberControl.h"

#include "component/EffectPopupMenus.h"
#include "component/EffectTimeSettingComponent.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "component/StyleMetric.h"
#include "edit/EditCommand.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MovementBase.h"
#include "effect/MovementDefine.h"
#include "system/Log.h"
#include "window/Menu.h"
#include "window/StyleBrushList.h"
#include "window/Translation.h"

#include <algorithm>
#include <cmath>

namespace Component {

namespace {

std::wstring menuText(const wchar_t* text)
{
    return Window::translate(Translate::TranslateMap::Menu, text);
}

// Steps per unit of an item; a scale below 1 (a broken header) counts as 1.
int32_t usableScale(const Effect::EffectItemNumber& item)
{
    if (item.scale >= 1)
        return item.scale;
    System::Log::warn("Component::EffectItemNumberControl::EffectItemNumberControl",
                      L"item [%ls] has scale %d; 1 is used", item.name.c_str(), item.scale);
    return 1;
}

// The space between the start and the end slider.
constexpr int32_t sliderGap = 2;

} // namespace

EffectItemNumberControl::EffectItemNumberControl(Control::LayoutControl& parent,
                                                 const std::shared_ptr<Effect::EffectBase>& owner,
                                                 Effect::EffectItemNumber& edited)
    : EffectItemControl(parent, owner, edited, settingRowHeight())
{
    std::wstring text = Window::translate(Translate::TranslateMap::Effect, item.name);
    Effect::MovementBase* movement = item.movement;
    // The first movement parameter joins the label only if the movement declares defaults and the
    // item has parameters; front() needs a list that is not empty.
    if (movement && !movement->defaultParams.empty() && !item.getMovementParams().empty())
        text += L" : " + formatDecimal(item.getMovementParams().front());
    label = addChildWidget<Control::TextIconButtonControl>(&children, marginWidth, 0, headerWidth, -2);
    label->text = text;
    // A movement with both a time curve and default parameters gets the clock, not the gear.
    // editMovement() tests in the same order, so the icon and what it opens must be changed
    // together.
    if (movement && movement->usesTimeCurve) {
        label->iconControl.toolTipText = Window::translate(Translate::TranslateMap::Message, L"時間制御を編集");
        if (styleBitmaps)
            label->iconBitmap = &(*styleBitmaps)[Window::StyleBitmap::Clock];
    } else if (movement && !movement->defaultParams.empty()) {
        label->iconControl.toolTipText = Window::translate(Translate::TranslateMap::Message, L"設定値を変更");
        if (styleBitmaps)
            label->iconBitmap = &(*styleBitmaps)[Window::StyleBitmap::Gear];
    }
    label->iconControl.pressCallback = [this] { editMovement(); };
    label->setClickCallback([this](Control::ButtonControl*) { showMovementMenu(); });
    valueArea = addChildWidget<Control::LayoutControl>(&children, headerWidth + 2 * marginWidth, 0, -marginWidth, -2);
    valueArea->shown = false;
    followHeaderColumn(label, 0, true);
    followHeaderColumn(valueArea, 1, false);
    const SettingOptions fallback;
    const SettingOptions& options = setting ? setting->options : fallback;
    const int32_t scale = usableScale(item);
    // Looping over the addresses of the two members gives both sliders the same setup; only their
    // valueChangedCallback differs, and it is set after the loop.
    for (Control::SliderInputControl** slot : {&startSlider, &endSlider}) {
        auto* slider = addChildWidget<Control::SliderInputControl>(valueArea, 0, 0, 0);
        slider->expressionsAllowed = true;
        slider->editor.setInputFilter(expressionInputFilter);
        slider->positionBar = options.sliderCursorHidden == 0;
        slider->hidePointerWhileDragging = options.slideMouseHidden != 0;
        slider->noArrowButtons = options.sliderButtonHidden != 0;
        // The item stores whole steps and the slider works in units. With scale 100, a stored
        // minimum of -500 becomes -5.0 and the step becomes 0.01.
        slider->setRange(static_cast<double>(item.defaultValue) / scale, static_cast<double>(item.minimum) / scale,
                         static_cast<double>(item.maximum) / scale, 1.0 / scale);
        if (item.zeroText) {
            slider->zeroText = item.zeroText;
            slider->emptyZero = true;
        }
        slider->editor.setGroup(EffectSetting::getFocusGroup());
        slider->changeBeganCallback = [this](Control::SliderInputControl*) { beginChange(); };
        slider->changeEndedCallback = [this](Control::SliderInputControl*) { endGesture(); };
        *slot = slider;
    }
    // currentIndex is read when the callback runs, not when it is made, so the sliders follow a
    // change of section without new callbacks. The end slider writes the value after the start
    // slider's.
    startSlider->valueChangedCallback = [this](Control::SliderInputControl* s) {
        applyAt(s->getValue(), clampIndex(currentIndex));
    };
    endSlider->valueChangedCallback = [this](Control::SliderInputControl* s) {
        applyAt(s->getValue(), clampIndex(currentIndex + 1));
    };
    // The order matters: computeIndex() and twoSliders() read valueCount, and procMove() and
    // showValue() depend on them. The count is taken once; the commands that adjust the number of
    // values ask for a rebuild, which replaces the row.
    valueCount = static_cast<int32_t>(item.values.size());
    currentIndex = computeIndex();
    procMove();
    showValue();
}

// Range view shows a pair as soon as there are two values, while two-point view does so only for
// exactly two. With 4 values, range view gives two sliders and two-point view gives one. Without a
// setting panel, range view applies.
bool EffectItemNumberControl::twoSliders() const
{
    const int32_t mode = setting ? setting->options.sectionViewMode : SectionViewRange;
    return (mode == SectionViewRange && valueCount >= 2) || (mode == SectionViewTwoPoints && valueCount == 2);
}

// The highest start index leaves room for the end slider's value. With 4 values, two sliders stop
// at index 2 and show values 2 and 3, while one slider may go to index 3. A section beyond the
// limit is cut to it, and a negative one becomes 0.
int32_t EffectItemNumberControl::computeIndex() const
{
    const int32_t n = valueCount;
    int32_t m = 0;
    if (twoSliders() && n >= 3)
        m = n - 2;
    else if (!twoSliders() && n >= 2)
        m = n - 1;
    const int32_t section = setting ? setting->currentSection : 0;
    return std::max(0, std::min(section, m));
}

// With no values the upper bound would be -1, below the lower one, which std::clamp does not
// allow; the inner max keeps it at 0.
int32_t EffectItemNumberControl::clampIndex(int32_t index) const
{
    return std::clamp(index, 0, std::max(0, valueCount - 1));
}

void EffectItemNumberControl::procMove()
{
    if (valueArea && startSlider && endSlider) {
        if (twoSliders()) {
            // The three margins are those left of the label, between label and values, and right
            // of the values. For w = 200, h is 100 and each slider is 99 wide, so 2 remain between
            // them, the same as sliderGap. The width never drops below 1, even when the window is
            // too narrow.
            const int32_t w = controlRect.width - (3 * marginWidth + currentHeaderWidth());
            const int32_t h = w / 2;
            const int32_t f = h < 3 ? 1 : h - 1;
            startSlider->setLayout(0, 0, f, 0);
            endSlider->setLayout(-f, 0, f, 0);
            endSlider->setShown(true);
        } else {
            startSlider->setLayout(0, 0, 0, 0);
            endSlider->setShown(false);
        }
    }
    EffectItemBaseControl::procMove();
}

int32_t EffectItemNumberControl::reservedWidth() const
{
    // Each shown slider keeps room for its widest number.
    if (!startSlider)
        return EffectItemControl::reservedWidth();
    const int32_t sliders = twoSliders() ? 2 : 1;
    // Two sliders with a numberWidth of 60 need 3 * marginWidth + 122: twice 60 and one gap of 2.
    // A single slider adds no gap.
    return 3 * marginWidth + sliders * startSlider->numberWidth + (sliders - 1) * sliderGap;
}

// Turns stored steps back into units and sets the marks for the first and last value. With 4
// values and currentIndex 2, only the end slider gets highMark, since 2 + 2 equals 4. An item with
// one value has both marks on the start slider. The end slider is left untouched while it is not
// in use.
void EffectItemNumberControl::showValue()
{
    const int32_t scale = usableScale(item);
    startSlider->setValue(static_cast<double>(item.values[size_t(item.clampValueIndex(currentIndex))]) / scale);
    startSlider->lowMark = currentIndex == 0;
    startSlider->highMark = currentIndex + 1 == valueCount;
    if (twoSliders()) {
        endSlider->setValue(static_cast<double>(item.values[size_t(item.clampValueIndex(currentIndex + 1))]) / scale);
        endSlider->lowMark = false;
        endSlider->highMark = currentIndex + 2 == valueCount;
    }
}

// Several sections can map to the same index, for example all those past the last one, so nothing
// is refreshed unless the index moves. currentIndex must change before updateValue() so that the
// new section is used.
void EffectItemNumberControl::updateCurrentSection()
{
    const int32_t next = computeIndex();
    if (next == currentIndex)
        return;
    currentIndex = next;
    updateValue();
    startSlider->procPaint();
    endSlider->procPaint();
}

void EffectItemNumberControl::setValueConverter(std::function<double(double, bool)> toDisplay,
                                                std::function<double(double, bool)> fromDisplay, double step)
{
    const int32_t scale = usableScale(item);
    for (Control::SliderInputControl* slider : {startSlider, endSlider}) {
        slider->hasConversion = true;
        slider->toInternal = toDisplay;
        slider->toOwner = fromDisplay;
        slider->conversionStep = step;
        slider->setRange(static_cast<double>(item.defaultValue) / scale, static_cast<double>(item.minimum) / scale,
                         static_cast<double>(item.maximum) / scale, 1.0 / scale);
    }
    // The range put the sliders at their default.
    showValue();
}

// The gesture must know each effect it may change before the first value is written, so the
// matching items' effects are collected along with this row's own.
void EffectItemNumberControl::beginChange()
{
    std::vector<std::shared_ptr<Effect::EffectBase>> recorded{effect};
    for (SameItem& same : findSameItems(item))
        recorded.push_back(same.effect);
    beginGesture(recorded);
}

void EffectItemNumberControl::applyAt(double x, int32_t index)
{
    // A matching item of another object takes the value only while it
    // moves as the edited one does, with as many section values.
    setValueInGesture([x, index, edited = &item](Effect::EffectItemNumber& target) {
        if (&target != edited && (target.movement != edited->movement || target.values.size() != edited->values.size()))
            return;
        target.setValueAt(x, index);
    }, true, true);
}

// Runs change once for each matching item that has an owner, within one undo step. A linked group
// passes all its members so that they change together; otherwise the list holds just the item. The
// movement is read before the loop because change may replace the edited item's movement while
// later items still need the old one for comparison.
template <typename Change>
void EffectItemNumberControl::runMovementCommand(Change change)
{
    const Edit::ObjectPtr object = targetObject();
    Edit::UpdateSection edit(editService_);
    edit.rebuildSetting = edit.refreshTimeSetting = edit.refreshColorSetting = edit.refreshTextSetting = true;
    edit.notifyObject = true;
    edit.object = object;
    edit.beginUndo();
    Effect::MovementBase* movement = item.movement;
    forEachSameItem([&](const Edit::ObjectPtr& owner, Effect::EffectItemNumber& pair) {
        if (!owner)
            return;
        std::vector<Effect::EffectItemNumber*> members{&pair};
        if (pair.group && pair.group->linked)
            members = pair.group->members;
        change(owner, pair, members, movement);
    });
}

void EffectItemNumberControl::updateMovementFlag(uint32_t bit)
{
    const Edit::ObjectPtr object = targetObject();
    if (!object)
        return;
    System::Log::info("Component::EffectItemNumberControl::updateMovementFlag",
                      "toggle move flag [%d] layer=%d frame=%d", static_cast<int>(bit), object->layer, object->start);
    // The new state is taken from the edited item once and imposed on the others, rather than
    // flipping each of them. If the edited flag is clear, on is true: a member that already has
    // the flag is skipped, and one without it gains it through the XOR.
    const bool on = (item.flags & bit) == 0;
    runMovementCommand([&](const Edit::ObjectPtr& owner, Effect::EffectItemNumber& pair,
                           const std::vector<Effect::EffectItemNumber*>& members, Effect::MovementBase* movement) {
        if (pair.movement != movement)
            return;
        if (undoService_)
            undoService_->pushObjectSection(owner);
        // The two ends of the object are added to its sectionStarts, so an object with 2 entries
        // there has 4 points.
        const int32_t points = static_cast<int32_t>(owner->sectionStarts.size()) + 2;
        for (Effect::EffectItemNumber* member : members) {
            if (((member->flags & bit) != 0) == on)
                continue;
            member->flags ^= bit;
            member->adjustValueCount(points);
        }
    });
}

void EffectItemNumberControl::updateMovement(Effect::MovementDefine& define)
{
    const Edit::ObjectPtr object = targetObject();
    if (!object)
        return;
    System::Log::info("Component::EffectItemNumberControl::updateMovement", L"set move type [%ls] layer=%d frame=%d",
                      define.getName().c_str(), object->layer, object->start);
    Effect::MovementBase* chosen = define.movement.get();
    // The transaction's end rebuilds the window and destroys this row: what
    // follows it uses only these copies.
    Effect::EffectItemNumber& edited = item;
    runMovementCommand([&](const Edit::ObjectPtr& owner, Effect::EffectItemNumber& pair,
                           const std::vector<Effect::EffectItemNumber*>& members, Effect::MovementBase*) {
        // Items that already use the chosen movement drop out before anything is recorded. For the
        // rest, the object is pushed to the undo service before its members change, so that the
        // old state is what gets recorded.
        if (pair.movement == chosen)
            return;
        if (undoService_)
            undoService_->pushObjectSection(owner);
        const int32_t points = static_cast<int32_t>(owner->sectionStarts.size()) + 2;
        for (Effect::EffectItemNumber* member : members) {
            // The movement is assigned first so that the value count and the flags are adjusted
            // with the new one in place.
            member->movement = chosen;
            member->adjustValueCount(points);
            member->updateMovementFlags(*owner);
        }
    });
    // The time-control window takes the item when its option says so; the
    // transaction above has ended, so the window reads the new movement.
    if (chosen && chosen->usesTimeCurve)
        if (auto* window = EffectTimeSettingComponent::instance(); window && window->showWindowTargetMovement)
            window->openTarget(object, &edited);
}

void EffectItemNumberControl::editMovement()
{
    const Edit::ObjectPtr object = targetObject();
    Effect::MovementBase* movement = item.movement;
    if (!object || !movement)
        return;
    if (movement->usesTimeCurve) {
        if (auto* window = EffectTimeSettingComponent::instance())
            window->openTarget(object, &item);
    } else if (!movement->defaultParams.empty()) {
        Edit::EditCommand(*editService_).inputMovementSetting(object, item);
    }
}

void EffectItemNumberControl::showMovementMenu()
{
    const Edit::ObjectPtr object = targetObject();
    if (!object)
        return;
    Window::PopupMenu menu;
    // The commands rebuild the window and this row with it: they run once
    // the menu's handler has returned.
    SettingComponent* panel = setting;
    auto post = [panel](std::function<void()> action) {
        if (panel)
            panel->postAction(std::move(action));
        else
            action();
    };
    // The posted action keeps a reference to the definition itself, not to a local of the
    // callback, so the reference still holds once the callback has returned.
    createMovementMenu(menu, item, [this, post](Effect::MovementDefine& define) {
        post([this, &define] { updateMovement(define); });
    });
    Effect::MovementBase* movement = item.movement;
    bool separated = false;
    // Puts one separator before the first flag entry that applies, and none if all three are left
    // out.
    auto separate = [&] {
        if (!separated)
            menu.insertSeparator();
        separated = true;
    };
    // A negative option leaves the entry out of the menu. Otherwise it is offered, with its check
    // showing the flag's present state.
    if (movement && movement->accelerateOption >= 0) {
        separate();
        menu.insertItem(L"加速", [this, post] { post([this] { updateMovementFlag(Effect::EffectItemNumber::FlagAccelerate); }); })
            .setChecked(item.flags & Effect::EffectItemNumber::FlagAccelerate);
    }
    if (movement && movement->decelerateOption >= 0) {
        separate();
        menu.insertItem(L"減速", [this, post] { post([this] { updateMovementFlag(Effect::EffectItemNumber::FlagDecelerate); }); })
            .setChecked(item.flags & Effect::EffectItemNumber::FlagDecelerate);
    }
    // Here only options 0 and 1 offer the entry, and only while the movement's pointCount is
    // negative.
    if (movement && (movement->ignoreMidOption == 0 || movement->ignoreMidOption == 1) && movement->pointCount < 0) {
        separate();
        menu.insertItem(L"中間点無視",
                        [this, post] { post([this] { updateMovementFlag(Effect::EffectItemNumber::FlagIgnoreMidPoints); }); })
            .setChecked(item.flags & Effect::EffectItemNumber::FlagIgnoreMidPoints);
    }
    if (movement && !movement->defaultParams.empty()) {
        menu.insertSeparator();
        const std::wstring text = menuText(L"設定") + L" : " + formatDecimal(item.getMovementParams().front());
        menu.insertItem(text, [this, object, post] {
            post([this, object] { Edit::EditCommand(*editService_).inputMovementSetting(object, item); });
        });
    }
    if (item.group) {
        menu.insertSeparator();
        const std::wstring text = menuText(L"グループ化") + L" " + item.group->getMemberNames();
        menu.insertItem(text, [this, object, post] {
            post([this, object] { Edit::EditCommand(*editService_).toggleMovementGroup(object, *item.group, item); });
        }).setChecked(item.group->linked != 0);
    }
    menu.show();
}

} // namespace Component
