/*
 * Common ground of the setting rows for effect items: it places label and value columns, paints
 * the row with its widgets, and turns changes into edits. On a move the row works out a header
 * width from its own width and its widgets' texts, shifts the registered widgets by it, and then
 * lays out its children. Changes go to the edit service's typedEdits as closures that write the
 * item and, on request, its counterparts in the other selected objects. A drag is bracketed by
 * beginGesture and endGesture, both keyed by the row's item.
 */
#include "component/EffectItemBaseControl.h"

#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "component/StyleMetric.h"
#include "control/ButtonControl.h"
#include "control/TextControl.h"
#include "edit/ObjectQueries.h"
#include "effect/EffectBase.h"
#include "effect/EffectEvent.h"
#include "system/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Component {

EffectItemBaseControl::EffectItemBaseControl(Control::LayoutControl& parent,
                                             const std::shared_ptr<Effect::EffectBase>& owner, int32_t height)
    : WindowControlRenderTarget(&parent, 0, 0, 0, height), effect(owner), setting(SettingComponent::instance()),
      headerWidth(styleMetric("SettingItemHeaderWidth")), marginWidth(styleMetric("SettingItemMarginWidth"))
{
    children.owner = container->owner;
    children.depth = depth;
    // Clip and source point at this row's own rectangles and follow them, while inner is a copy
    // that procMove has to refresh.
    children.clip = &visibleRect;
    children.source = &controlRect;
    children.inner = controlRect;
    inner = std::make_unique<Control::LayoutControl>(&children, marginWidth, 0, -marginWidth, -2);
    inner->shown = false; // paints nothing, takes no pointer input
    children.updateLayout();
}

EffectItemBaseControl::~EffectItemBaseControl()
{
    // Widgets go before the area they were placed in.
    while (!widgets.empty())
        widgets.pop_back();
    inner.reset();
}

void EffectItemBaseControl::procLButtonDown(int32_t, int32_t)
{
    if (clickAction)
        clickAction();
}

void EffectItemBaseControl::procMouseEnter()
{
    // Only a row with a click action has a background drawn in procPaint, so other rows skip the
    // repaint on enter and leave.
    if (clickAction)
        procPaint();
}

void EffectItemBaseControl::procMouseLeave()
{
    if (clickAction)
        procPaint();
}

void EffectItemBaseControl::procHover()
{
    if (hoverTipAction)
        hoverTipAction();
}

void EffectItemBaseControl::procPaint()
{
    if (!canPaint())
        return;
    {
        // The scope ends before the widgets paint; they are controls of their own and go on top of
        // the background.
        ControlScope scope(*this);
        if (clickAction)
            EffectSetting::drawRowBackground(*this, effect.get());
    }
    for (const auto& widget : widgets)
        widget->procPaint();
}

void EffectItemBaseControl::repaintRow()
{
    // procPaint draws the background of a clickable row itself. Any other row is filled with its
    // plain brush first, or the old text would show through under the new.
    if (clickAction) {
        procPaint();
        return;
    }
    if (!canPaint())
        return;
    {
        ControlScope scope(*this);
        fillRectangle(0, 0, static_cast<float>(controlRect.width), static_cast<float>(controlRect.height),
                      EffectSetting::plainRowBrush(*this, effect.get()));
    }
    for (const auto& widget : widgets)
        widget->procPaint();
}

void EffectItemBaseControl::procMove()
{
    // The columns come first, because updateLayout works from the layout values that placeColumns
    // sets.
    placeColumns();
    children.inner = controlRect;
    children.updateLayout();
}

void EffectItemBaseControl::followHeaderColumn(Window::WindowControl* widget, int32_t columnsBefore, bool headerWide)
{
    // Stores the widget's x and width as they are now, which must be those for a full-width
    // header. placeColumns starts from these stored values each time, so repeated moves don't add
    // up. The pointer isn't owned: the widget has to outlive its entry.
    columnPlaces.push_back({widget, widget->layoutX, widget->layoutW, columnsBefore, headerWide});
}

// With a margin of 4 and a header of 100 this gives 12 + 50 = 62.
int32_t EffectItemBaseControl::reservedWidth() const
{
    // Labels give way until the value is a half header wide.
    return 3 * marginWidth + headerWidth / 2;
}

namespace {

// The width that shows a row widget's text whole (with its icon or
// drop-down mark), 0 for a widget without a text of its own.
int32_t neededTextWidth(const Window::WindowControl& widget)
{
    // A hidden widget claims no room in its column.
    if (!widget.shown)
        return 0;
    if (const auto* text = dynamic_cast<const Control::TextControl*>(&widget))
        return text->neededWidth();
    if (const auto* button = dynamic_cast<const Control::TextIconButtonControl*>(&widget))
        return button->neededWidth();
    if (const auto* button = dynamic_cast<const Control::TextButtonControl*>(&widget))
        return button->neededWidth();
    return 0;
}

} // namespace

int32_t EffectItemBaseControl::neededColumnWidth(int32_t columnsBefore) const
{
    // The widest text in the column decides; a column without registered widgets needs 0.
    int32_t needed = 0;
    for (const ColumnPlace& place : columnPlaces)
        if (place.columnsBefore == columnsBefore)
            needed = std::max(needed, neededTextWidth(*place.widget));
    return needed;
}

int32_t EffectItemBaseControl::currentHeaderWidth() const
{
    // The width beyond the reserved part is shared among the header columns; the max keeps a count
    // of 0 from dividing by zero.
    int32_t width = labelColumnWidth((controlRect.width - reservedWidth()) / std::max(1, headerColumns));
    if (headerColumns > 1)
        return width;
    // Where the row has room for both, the label and the value show their
    // texts whole: the header gives way to the value (its text, or its
    // reserved width) down to what the label's own text needs, and the
    // label never goes below that. Without room for both the value keeps
    // its reserved width, as in any narrow window.
    const int32_t room = std::max(0, controlRect.width - 3 * marginWidth);
    // Capped at the style's header width, so a long label can't widen the header beyond it.
    const int32_t labelNeed = std::min(headerWidth, neededColumnWidth(0));
    const int32_t valueNeed = std::max(neededColumnWidth(1), reservedWidth() - 3 * marginWidth);
    if (labelNeed + valueNeed > room)
        return width;
    // Example: row 200, margin 4, header 100, label text 70, value text 110. Room is 188 and the
    // needs add up to 180, so the width is held between 70 and min(100, 188 - 110) = 78. With a
    // value text of 130 the needs exceed the room and the width from labelColumnWidth stands.
    return std::clamp(width, labelNeed, std::max(labelNeed, std::min(headerWidth, room - valueNeed)));
}

void EffectItemBaseControl::fillSpan(Window::WindowControl* widget)
{
    spanWidget = widget;
}

void EffectItemBaseControl::placeColumns()
{
    // A control that starts part way across the row gets no left margin.
    if (spanWidget)
        spanWidget->setLayout(leftFraction > 0.0f ? 0 : marginWidth, 0, -marginWidth, -2);
    if (columnPlaces.empty())
        return;
    const int32_t width = currentHeaderWidth();
    // What each header column gives up. With a header of 100 narrowed to 78 this is 22: a widget
    // with one column before it moves left by 22, one with two by 44, and a headerWide widget
    // becomes 78 wide.
    const int32_t given = headerWidth - width;
    for (const ColumnPlace& place : columnPlaces)
        place.widget->setLayout(place.x - place.columnsBefore * given, place.widget->layoutY,
                                place.headerWide ? width : place.width, place.widget->layoutH);
}

void EffectItemBaseControl::procLayout()
{
    // The anchored rectangle of the row, then this control's own span of it.
    WindowControl::procLayout();
    const int32_t left = controlRect.x;
    const int32_t width = std::max(0, controlRect.width);
    // Both edges are truncated the same way, so neighbours that share a fraction meet without gap
    // or overlap: a row of 201 split at 0.5 gives widths of 100 and 101.
    const int32_t from = left + static_cast<int32_t>(std::trunc(width * leftFraction));
    const int32_t to = left + static_cast<int32_t>(std::trunc(width * rightFraction));
    setBounds(from, controlRect.y, to, controlRect.y + controlRect.height);
}

void EffectItemBaseControl::updateFile(const std::vector<std::wstring>&)
{
    throw System::Exception::message("Component::EffectItemBaseControl::updateFile", "not implement.");
}

void EffectItemBaseControl::bindEffectCallback()
{
    // The closure holds this row, and the event carries just its code, without the edit, object or
    // item that tellEffect fills in.
    clickAction = [this] {
        Effect::EffectEvent event;
        event.code = Effect::EffectEvent::FileAction;
        effect->notifyEvent(event);
    };
}

Edit::ObjectPtr EffectItemBaseControl::targetObject() const
{
    return setting ? setting->object : Edit::ObjectPtr{};
}

// Finds the counterparts of an item by position: its index in this effect's list is looked up in
// the same effect of the other selected objects. A candidate counts only if kind, name and dynamic
// type all agree, so a write made for the edited item also fits the ones found.
std::vector<EffectItemBaseControl::SameItem> EffectItemBaseControl::findSameItems(
    const Effect::EffectItem& edited) const
{
    std::vector<SameItem> found;
    const Edit::ObjectPtr object = targetObject();
    const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
    if (!object || !scene || scene->selection.objects.size() < 2)
        return found;
    const auto& items = effect->items;
    // Compares addresses, not values: an item that isn't in this effect's own list has no
    // counterparts.
    const auto position = std::find(items.begin(), items.end(), &edited);
    if (position == items.end())
        return found;
    const size_t index = static_cast<size_t>(position - items.begin());
    for (auto& [other, otherEffect] : Edit::findSameEffectsInObjects(scene->selection.objects, *object, effect)) {
        // The other effect's list may be shorter.
        if (index >= otherEffect->items.size())
            continue;
        Effect::EffectItem* candidate = otherEffect->items[index];
        if (!candidate || candidate->kind != edited.kind || candidate->name != edited.name
            || typeid(*candidate) != typeid(edited))
            continue;
        found.push_back({other, otherEffect, candidate});
    }
    return found;
}

void EffectItemBaseControl::updateValue()
{
    // While typedEdits holds a change for this item, the row keeps what it shows instead of being
    // reset to the stored value.
    if (!holdsChange())
        showValue();
}

bool EffectItemBaseControl::holdsChange()
{
    const Effect::EffectItem* item = getItem();
    return item && editService_ && editService_->typedEdits.holds(item);
}

void EffectItemBaseControl::tellEffect(Edit::UpdateSection& edit, const Edit::ObjectPtr& object,
                                       const std::shared_ptr<Effect::EffectBase>& effect, Effect::EffectItem& item)
{
    if (!item.notify)
        return;
    // The event points at the caller's edit section and item, so a handler must not keep those
    // pointers beyond the call.
    Effect::EffectEvent event;
    event.code = Effect::EffectEvent::ItemChanged;
    event.edit = &edit;
    event.object = object.get();
    event.effect = effect;
    event.argument = &item;
    effect->notifyEvent(event);
}

void EffectItemBaseControl::postChange(Effect::EffectItem& edited, std::function<void(Effect::EffectItem&)> write,
                                       Record record, bool tell, bool copy, Flags flags)
{
    // The counterparts are collected now, so the selection at the time of the call decides, not
    // the one when the closure runs.
    std::vector<SameItem> same;
    if (copy)
        same = findSameItems(edited);
    // The closure captures no pointer to this row and so doesn't depend on it staying alive. The
    // shared owner keeps the edited item's effect alive for as long as the closure exists.
    editService_->typedEdits.post(
        &edited, [object = targetObject(), owner = effect, item = &edited, same = std::move(same),
                  write = std::move(write), record, tell, flags = std::move(flags)](Edit::UpdateSection& edit) {
            edit.refreshTimeSetting = true;
            edit.notifyObject = true;
            edit.object = object;
            // Stays null when nothing is to be recorded or there is no undo service; the pushes
            // are then skipped and the writes still happen.
            Undo::UndoService* undo = nullptr;
            if (record != Record::Nothing) {
                edit.beginUndo();
                undo = edit.editService->undoService();
                if (undo)
                    undo->pushEffectUpdate(owner);
            }
            // Comes after the push, so the record has the old value, and before tellEffect, so the
            // effect sees the new one.
            write(*item);
            if (tell)
                tellEffect(edit, object, owner, *item);
            for (const SameItem& other : same) {
                // Counterparts are written in any case but recorded only in this mode. Their
                // effects aren't notified; tellEffect runs for the edited item alone.
                if (undo && record == Record::EditedAndSame)
                    undo->pushEffectUpdate(other.effect);
                write(*other.item);
            }
            // Runs last, so the caller can add to or override the flags set above.
            if (flags)
                flags(edit);
        });
}

void EffectItemBaseControl::beginGesture(const std::vector<std::shared_ptr<Effect::EffectBase>>& recorded)
{
    beginGestureWith([recorded](Undo::UndoService& undo) {
        for (const auto& e : recorded)
            undo.pushEffectUpdate(e);
    });
}

void EffectItemBaseControl::beginGestureWith(std::function<void(Undo::UndoService&)> record)
{
    if (!editService_)
        return;
    // The gesture is opened under getItem(), and endGesture closes it under the same call, so the
    // row must return the same item throughout the drag. Without an undo service the record
    // function isn't called.
    editService_->typedEdits.openGesture(getItem(), [record = std::move(record)](Edit::UpdateSection& edit) {
        if (Undo::UndoService* undo = edit.editService->undoService())
            record(*undo);
    });
}

void EffectItemBaseControl::endGesture()
{
    if (editService_)
        editService_->typedEdits.closeGesture(getItem());
}

// Prints up to six decimals without trailing zeros: 1.5 goes from "1.500000" to "1.5", and 100
// from "100.000000" to "100".
std::wstring formatDecimal(double x)
{
    // Large enough for the longest double in this format, which has over 300 digits before the
    // point.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", x);
    std::string text = buffer;
    // Zeros are stripped only when there is a point, which also stops the loop before it reaches
    // the zeros of a whole number.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    // A tiny negative such as -0.0000001 prints as "-0.000000" and is stripped to "-0".
    if (text == "-0")
        text = "0";
    return std::wstring(text.begin(), text.end());
}

} // namespace Component
