/*
 * Edits the time curve of a numeric effect item as a cubic spline in a unit square: time runs
 * across, progress up. The control loads the item's stored values into anchors, and the mouse
 * handlers change the anchors, repaint and post a copy to the edit service, so the window can be
 * ahead of the model until the post runs. The panel around it picks the target from focus, scene
 * and menu events, keeps the title in step and reloads the anchors on request. Hover state feeds
 * the press, the press feeds the drag, and the release must close the gesture that the press
 * opened.
 */
#include "component/EffectTimeSettingComponent.h"

#include "component/EffectSettingHeader.h"
#include "component/ExactShapes.h"
#include "component/PanelSupport.h"
#include "component/StyleMetric.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MovementBase.h"
#include "event/EventService.h"
#include "resource/ResourceService.h"
#include "system/GlobalSetting.h"
#include "system/Interpolation.h"
#include "system/Singleton.h"
#include "window/Menu.h"
#include "window/MouseCursor.h"
#include "window/Shortcut.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/Translation.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <QMenu>

#include <algorithm>
#include <cmath>

namespace Component {

using Window::StyleBrush;

namespace {

// Smallest time gap kept between neighbouring points, and between an added point and the ends at 0
// and 1.
constexpr double edgeStep = 1e-7;
// Accuracy asked of the solver that finds the curve parameter for a given time while painting.
constexpr double solverTolerance = 1e-6;
// In pixels; hoverTest takes a point or handle only when it is nearer than this.
constexpr int32_t hoverReach = 12;
// In pixels, so snapping feels the same at each plot size. On a plot 400 wide it covers less than
// 8 / 400 = 0.02 of the time axis.
constexpr int32_t snapReach = 8;
constexpr int32_t tipMilliseconds = 3000;
constexpr float pointRadius = 4.0f;
constexpr float handleEndRadius = 3.5f;
constexpr float handleWidth = 2.0f;
// A handle's line stops this far before the circle at its end.
constexpr float handleGap = 4.0f;
// Larger than the hollow end circle, so the filled disc of a hovered handle covers it; the hovered
// point's radius exceeds pointRadius for the same reason.
constexpr float hoverHandleRadius = 4.5f;
constexpr float hoverPointRadius = 5.0f;
constexpr float crossingRadius = 3.0f;
// Compared with an effect's role when the default target is chosen and when a menu label is built.
constexpr uint8_t roleInput = 1;
constexpr uint8_t roleOutput = 2;

const Window::WindowClientPlacement& timePlacement = System::panelPlacement(System::PanelKind::TimeControlSettings);

// The dynamic_cast here is what entitles callers to static_cast an accepted item to
// EffectItemNumber. An item without a movement is refused, as the movement decides whether a time
// curve applies.
bool usesTimeCurve(const Effect::EffectItem& item)
{
    const auto* number = dynamic_cast<const Effect::EffectItemNumber*>(&item);
    return number && number->kind == Effect::EffectItem::KindNumber && number->movement
           && number->movement->usesTimeCurve;
}

// One coordinate of a cubic Bezier in Bernstein form, with t from 0 to 1. For 0, 0.25, 0.75, 1 at
// t = 0.5 it gives 0.09375 + 0.28125 + 0.125 = 0.5.
double cubic(double p0, double p1, double p2, double p3, double t)
{
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

bool shiftHeld()
{
    return (Window::ShortcutManager::currentModifierBits() & Window::KeyCode::shift) != 0;
}

} // namespace

// ---- curve editor ----

EffectTimeSettingControl::EffectTimeSettingControl(Window::WindowControlContainer* container,
                                                   EffectTimeSettingComponent& owner)
    : WindowControlRenderTarget(container, 0, 0, 0, 0), panel(owner)
{
    contextMenu = true;
}

// The plot is the control less a margin on both sides. A very small control makes these zero or
// negative, which is why the users of the two sizes test them or raise them to 1.
void EffectTimeSettingControl::procMove()
{
    plotWidth = controlRect.width - 2 * plotMargin;
    plotHeight = controlRect.height - 2 * plotMargin;
}

// Returns false for the target already shown and leaves its points alone, so a repeated focus
// event does not discard points that are still waiting to be written. A null item gives the
// default straight line.
bool EffectTimeSettingControl::setTarget(const Edit::ObjectPtr& object, const std::shared_ptr<Effect::EffectBase>& effect,
                                         Effect::EffectItemNumber* item)
{
    if (object == targetObject && effect == targetEffect && item == targetItem)
        return false;
    targetObject = object;
    targetEffect = effect;
    targetItem = item;
    setControlAnchors(item ? item->curve : std::vector<double>{});
    procPaint();
    return true;
}

// The hover is reset together with the anchors because its index points into them. The result
// tells the panel whether the title has to change.
bool EffectTimeSettingControl::clearTarget()
{
    if (!targetItem)
        return false;
    targetObject.reset();
    targetEffect.reset();
    targetItem = nullptr;
    hoverKind = KindNone;
    hoverIndex = -1;
    anchors.clear();
    procPaint();
    return true;
}

// Accepts three forms: exactly four values are the two handles of a curve from (0, 0) to (1, 1); a
// longer multiple of four is x, y, handleX, handleY for each anchor; anything else, the empty list
// included, becomes a straight line. Eight values therefore give two anchors with their own
// positions.
void EffectTimeSettingControl::setControlAnchors(const std::vector<double>& values)
{
    anchors.clear();
    if (values.size() < 4 || values.size() % 4 != 0) {
        anchors = {{0, 0, 0.25, 0.25}, {1, 1, 0.25, 0.25}};
    } else if (values.size() == 4) {
        anchors = {{0, 0, values[0], values[1]}, {1, 1, values[2], values[3]}};
    } else {
        for (size_t i = 0; i + 3 < values.size(); i += 4)
            anchors.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
    }
}

// The inverse of setControlAnchors, choosing the shortest form that holds the curve.
std::vector<double> EffectTimeSettingControl::getControlValues() const
{
    if (anchors.size() < 2)
        return {};
    // Only untouched end positions allow the short form. If the last point is dragged to y = 0.8,
    // all eight values have to be stored.
    if (anchors.size() == 2 && anchors[0].x == 0 && anchors[0].y == 0 && anchors[1].x == 1 && anchors[1].y == 1) {
        // Handles on the diagonal keep the curve on the line y = x, so it is stored as empty.
        // Their lengths are lost: handles of 0.4, 0.4 come back as 0.25, 0.25 on the next load.
        if (anchors[0].handleX == anchors[0].handleY && anchors[1].handleX == anchors[1].handleY)
            return {};
        return {anchors[0].handleX, anchors[0].handleY, anchors[1].handleX, anchors[1].handleY};
    }
    std::vector<double> values;
    for (const ControlAnchor& a : anchors)
        values.insert(values.end(), {a.x, a.y, a.handleX, a.handleY});
    return values;
}

// Pass ownStep true for a change complete in itself. A drag passes false, because its undo state
// was already pushed when the gesture opened.
void EffectTimeSettingControl::writeItem(bool ownStep)
{
    if (!editService_)
        return;
    // The curve goes into the model as the window shows it now, queued as
    // every change of a control is; the window keeps its points meanwhile.
    editService_->typedEdits.post(targetItem, [object = targetObject, effect = targetEffect, item = targetItem,
                                               values = getControlValues(), ownStep](Edit::UpdateSection& edit) {
        edit.refreshTimeSetting = edit.notifyObject = true;
        edit.object = object;
        // The undo state is pushed before the curve is replaced below, so that it records the
        // effect with its old curve.
        if (ownStep) {
            edit.beginUndo();
            if (Undo::UndoService* undo = edit.editService->undoService())
                undo->pushEffectUpdate(effect);
        }
        // Linked items share one curve: each member of the group gets the same values, not just
        // the item shown here.
        if (item->group && item->group->linked) {
            for (Effect::EffectItemNumber* member : item->group->members)
                member->curve = values;
        } else {
            item->curve = values;
        }
    });
}

// Used for pasting and takes the same forms as setControlAnchors. An empty list is valid input and
// resets the curve to the straight line.
void EffectTimeSettingControl::applyControlValues(const std::vector<double>& values)
{
    if (!targetItem)
        return;
    setControlAnchors(values);
    procPaint();
    writeItem(true);
}

// Takes plot fractions, u for time and v for progress, and clamps both. The time stays strictly
// between 0 and 1, so after sorting the end points are still first and last, as deletePoint and
// applyLimits expect.
void EffectTimeSettingControl::addPoint(double u, double v)
{
    if (!targetItem)
        return;
    const double start = std::clamp(u, edgeStep, 1 - edgeStep);
    v = std::clamp(v, 0.0, 1.0);
    double c = start;
    double step = edgeStep;
    auto taken = [&](double x) {
        return std::any_of(anchors.begin(), anchors.end(), [x](const ControlAnchor& a) { return a.x == x; });
    };
    // Looks for a time no other point has. It steps right by edgeStep, and on reaching 1 starts
    // again from the wanted time going left. With 0.5 taken, the new point lands at 0.5000001.
    while (taken(c)) {
        c += step;
        if (c <= 0 || c >= 1) {
            if (step > 0) {
                c = start;
                step = -edgeStep;
            } else {
                // No free time in either direction, so the point shares the wanted one.
                c = start;
                break;
            }
        }
    }
    const double n = static_cast<double>(anchors.size());
    // The new point starts with a level handle that gets shorter as points are added: with two
    // anchors present it is 1 / 5 = 0.2 long, with five it is 1 / 8 = 0.125.
    anchors.push_back({c, v, 1.0 / (n + 3), 0});
    // The anchors must stay ordered by time, since painting and applyLimits treat neighbours in
    // the list as neighbours on the curve. Being stable, the sort puts the new point behind one
    // with an equal time.
    std::stable_sort(anchors.begin(), anchors.end(), [](const ControlAnchor& a, const ControlAnchor& b) { return a.x < b.x; });
    procPaint();
    writeItem(true);
}

// The end points cannot be removed, so at least two anchors remain. An index of -1, meaning no
// hovered point, is ignored as well.
void EffectTimeSettingControl::deletePoint(int32_t index)
{
    if (!targetItem || index <= 0 || index >= static_cast<int32_t>(anchors.size()) - 1)
        return;
    anchors.erase(anchors.begin() + index);
    procPaint();
    writeItem(true);
}

// Finds the nearest handle or point within reach, in control pixels, and repaints only when the
// answer changes. The result decides what the next press will grab.
void EffectTimeSettingControl::hoverTest(int32_t mx, int32_t my)
{
    int32_t kind = KindNone, index = -1;
    if (targetItem && anchors.size() >= 2 && plotWidth >= 1 && plotHeight >= 1) {
        int32_t best = hoverReach;
        const size_t last = anchors.size() - 1;
        for (size_t i = 0; i < anchors.size(); ++i) {
            const ControlAnchor& a = anchors[i];
            const double px = plotWidth * a.x + plotMargin, py = (1 - a.y) * plotHeight + plotMargin;
            // One stored handle serves both sides: the forward end lies at the point plus this
            // offset, the backward end at the point minus it. The vertical part is negated because
            // screen y grows downwards.
            const double hx = plotWidth * a.handleX, hy = -plotHeight * a.handleY;
            auto distance = [&](double x, double y) { return static_cast<int32_t>(std::hypot(mx - x, my - y)); };
            // The last point has no forward handle and the first no backward one, as no curve
            // segment lies on that side.
            if (i != last) {
                const int32_t d = distance(px + hx, py + hy);
                if (d < best)
                    best = d, kind = KindForward, index = static_cast<int32_t>(i);
            }
            if (i != 0) {
                const int32_t d = distance(px - hx, py - hy);
                if (d < best)
                    best = d, kind = KindBackward, index = static_cast<int32_t>(i);
            }
            // The point is tested after its handles and must be strictly nearer. A handle of zero
            // length lying on its point therefore wins and can still be pulled out.
            const int32_t d = distance(px, py);
            if (d < best)
                best = d, index = static_cast<int32_t>(i), kind = (i != 0 && i != last) ? KindMiddle : KindEnd;
        }
    }
    if (kind != hoverKind || index != hoverIndex) {
        hoverKind = kind;
        hoverIndex = index;
        procPaint();
    }
}

// The hover is frozen during a drag, so passing over another point does not change what is
// highlighted. The sums turn the given position into one counted from the control's own corner.
void EffectTimeSettingControl::procMouseMove(int32_t x, int32_t y)
{
    if (dragKind == KindNone)
        hoverTest(x + visibleRect.x - controlRect.x, y + visibleRect.y - controlRect.y);
}

// Maps a control x to a frame of the target object and moves the edit cursor there. For an object
// from 100 to 200 on a plot 400 wide, 100 pixels past the margin gives 100 + 100 * 100 / 400 =
// 125. Positions outside the plot stop at the object's first or last frame.
void EffectTimeSettingControl::seek(int32_t x)
{
    if (!targetObject)
        return;
    const int32_t start = targetObject->start, end = targetObject->end;
    // The product is formed in 64 bits, since a long object times a wide offset could exceed 32
    // bits.
    const float frame =
        start + static_cast<float>(static_cast<int64_t>(x - plotMargin) * (end - start)) / std::max(plotWidth, 1);
    if (editService_)
        editService_->setCurrentFrame(std::clamp(static_cast<int32_t>(std::lround(frame)), start, end));
}

// A press on a hovered point or handle starts a drag of it; a press elsewhere, with a target set,
// moves the edit cursor instead and keeps following the mouse.
void EffectTimeSettingControl::procLButtonDown(int32_t x, int32_t y)
{
    const int32_t lx = x + visibleRect.x - controlRect.x, ly = y + visibleRect.y - controlRect.y;
    pressX_ = lx;
    pressY_ = ly;
    if (hoverKind != KindNone && dragKind == KindNone) {
        dragKind = hoverKind;
        dragIndex = hoverIndex;
        // The drag is computed from this copy plus the whole mouse offset, not from the last
        // position, so rounding and snapping do not add up.
        saved = anchors[size_t(dragIndex)];
        startDrag(x, y, &Window::MouseCursor::move);
        if (editService_)
            editService_->typedEdits.openGesture(targetItem, [effect = targetEffect](Edit::UpdateSection& edit) {
                if (Undo::UndoService* undo = edit.editService->undoService())
                    undo->pushEffectUpdate(effect);
            });
        return;
    }
    if (hoverKind == KindNone && targetItem) {
        seeking_ = true;
        startDrag(x, y, &Window::MouseCursor::arrow);
        seek(lx);
    }
}

// Pulls a time to the edit cursor or, when their display is on, to a section start. Section starts
// count from the object's start: 30 in an object 120 frames long gives 0.25.
double EffectTimeSettingControl::snapX(double x) const
{
    std::vector<double> candidates;
    if (currentFraction >= 0)
        candidates.push_back(currentFraction);
    if (panel.displaySectionTime && targetObject)
        for (int32_t m : targetObject->sectionStarts)
            candidates.push_back(static_cast<double>(m) / std::max(targetObject->end - targetObject->start, 1));
    // The huge starting distance means that without candidates the time comes back unchanged.
    double best = x, distance = 1e300;
    for (double c : candidates)
        if (std::fabs(c - x) < distance)
            distance = std::fabs(c - x), best = c;
    return plotWidth * distance < snapReach ? best : x;
}

// Pulls a position to the nearer edge, to the movement's point positions when these are displayed,
// or to the height of another anchor. The anchor being moved is left out, otherwise it would snap
// to where it already is.
double EffectTimeSettingControl::snapY(double y, size_t index) const
{
    std::vector<double> candidates{y < 0.5 ? 0.0 : 1.0};
    if (panel.displaySectionPosition && targetItem && targetItem->movement && targetObject) {
        std::vector<double> positions;
        targetItem->movement->getPointPositions(positions, *targetObject, *targetItem);
        candidates.insert(candidates.end(), positions.begin(), positions.end());
    }
    for (size_t i = 0; i < anchors.size(); ++i)
        if (i != index)
            candidates.push_back(anchors[i].y);
    double best = candidates.front(), distance = std::fabs(best - y);
    for (size_t i = 1; i < candidates.size(); ++i)
        if (std::fabs(candidates[i] - y) < distance)
            distance = std::fabs(candidates[i] - y), best = candidates[i];
    return plotHeight * distance < snapReach ? best : y;
}

// Brings a dragged anchor back into the allowed range before it is stored. It reads both
// neighbours of a middle point, so the anchors must be in time order and the index valid.
void EffectTimeSettingControl::applyLimits(ControlAnchor& a, size_t index) const
{
    const size_t last = anchors.size() - 1;
    if (index == 0) {
        a.x = 0;
    } else if (index == last) {
        a.x = 1;
    } else {
        // Between neighbours at 0.2 and 0.5 the point may go from 0.2000001 to 0.4999999, so it
        // cannot pass them.
        double lo = anchors[index - 1].x + edgeStep, hi = anchors[index + 1].x - edgeStep;
        // Neighbours closer than two steps leave no room. The middle between them is used, because
        // std::clamp requires its lower bound not to exceed the upper.
        if (lo > hi)
            lo = hi = (lo + hi) / 2;
        a.x = std::clamp(a.x, lo, hi);
    }
    a.y = std::clamp(a.y, 0.0, 1.0);
    // A handle never points back in time; at zero it stands upright.
    a.handleX = std::max(a.handleX, 0.0);
    if (index == 0) {
        a.handleX = std::clamp(a.handleX, 0.0, 1.0);
        // Limits where the handle ends, then turns that back into an offset. At y = 0.8 an offset
        // of 0.5 would end at 1.3, is stopped at 1 and becomes 0.2.
        a.handleY = std::clamp(a.y + a.handleY, 0.0, 1.0) - a.y;
    } else if (index == last) {
        a.handleX = std::clamp(a.handleX, 0.0, 1.0);
        // The last point shows only its backward handle, so the limit applies to y minus the
        // offset.
        a.handleY = a.y - std::clamp(a.y - a.handleY, 0.0, 1.0);
    } else {
        // A middle point's handle extends both ways, and the side with more room sets the limit.
        // At 0.9 with an offset of 0.3 the forward side allows 0.1 and the backward side 0.3, so
        // 0.3 stays and the forward end may lie outside the plot.
        auto larger = [](double v, double h) {
            const double forward = std::clamp(v + h, 0.0, 1.0) - v;
            const double backward = v - std::clamp(v - h, 0.0, 1.0);
            return std::fabs(backward) < std::fabs(forward) ? forward : backward;
        };
        a.handleX = larger(a.x, a.handleX);
        a.handleY = larger(a.y, a.handleY);
    }
}

// The offsets count from the press, so each call works the anchor out afresh from the saved copy.
// It then limits, stores, paints and posts it without an undo step of its own.
void EffectTimeSettingControl::procMouseDrag(int32_t dx, int32_t dy)
{
    if (seeking_) {
        seek(pressX_ + dx);
        return;
    }
    if (dragKind == KindNone || anchors.size() < 2 || plotWidth < 1 || plotHeight < 1)
        return;
    const size_t i = static_cast<size_t>(dragIndex);
    ControlAnchor a = anchors[i];
    const double w = plotWidth, h = plotHeight;
    switch (dragKind) {
    case KindEnd:
        a.y = saved.y - dy / h;
        // The time of an end point does not move whatever this gives, as applyLimits sets it back
        // to 0 or 1.
        a.x = snapX(a.x);
        a.y = snapY(a.y, i);
        break;
    case KindMiddle: {
        int32_t mx = dx, my = dy;
        // Shift keeps the larger part of the movement and drops the other; equal parts count as
        // horizontal.
        if (shiftHeld()) {
            if (std::abs(mx) < std::abs(my))
                mx = 0;
            else
                my = 0;
        }
        a.x = saved.x + mx / w;
        a.y = saved.y - my / h;
        a.x = snapX(a.x);
        a.y = snapY(a.y, i);
        break;
    }
    case KindBackward:
        // The backward end is the mirror image of the stored offset, so both signs are the reverse
        // of the forward case: pulling it left lengthens the handle.
        a.handleX = saved.handleX - dx / w;
        a.handleY = saved.handleY + dy / h;
        break;
    case KindForward:
        a.handleX = saved.handleX + dx / w;
        a.handleY = saved.handleY - dy / h;
        break;
    default:
        return;
    }
    // For a handle, Shift judges the resulting handle rather than the mouse movement, and in
    // pixels, so the choice matches what is seen on a plot that is not square.
    if ((dragKind == KindBackward || dragKind == KindForward) && shiftHeld()) {
        if (std::fabs(h * a.handleY) > std::fabs(w * a.handleX))
            a.handleX = 0;
        else
            a.handleY = 0;
    }
    applyLimits(a, i);
    anchors[i] = a;
    procPaint();
    writeItem(false);
}

// Ends either kind of press. Seeking opened no gesture and leaves at the first test; a drag must
// close its gesture, after which the default cursor returns.
void EffectTimeSettingControl::procPressEnd()
{
    seeking_ = false;
    if (dragKind == KindNone)
        return;
    dragKind = KindNone;
    dragIndex = -1;
    if (editService_ && targetItem)
        editService_->typedEdits.closeGesture(targetItem);
    if (mouseService) {
        mouseService->currentCursor = mouseService->defaultCursor;
        mouseService->updateWindowCursor();
    }
}

void EffectTimeSettingControl::procContextMenu(int32_t x, int32_t y)
{
    const int32_t mx = x + visibleRect.x - controlRect.x, my = y + visibleRect.y - controlRect.y;
    // Plot fractions of the click, with v turned over because screen y grows downwards. Raising
    // the divisor to 1 avoids a division by zero on an empty plot.
    const double u = (mx - plotMargin) / static_cast<double>(std::max(plotWidth, 1));
    const double v = 1 - (my - plotMargin) / static_cast<double>(std::max(plotHeight, 1));
    // Nothing to place on a plot without area.
    const bool placeable = targetItem && plotWidth >= 1 && plotHeight >= 1;
    // Taken before the menu opens and captured by value, so the command deletes the point that was
    // under the mouse at the click. End points and handles give -1, which disables the entry.
    const int32_t hovered = hoverKind == KindMiddle ? hoverIndex : -1;
    Window::PopupMenu menu;
    menu.insertItem(L"制御点を追加", [this, u, v] { addPoint(u, v); }).setEnabled(placeable);
    menu.insertItem(L"制御点を削除", [this, hovered] { deletePoint(hovered); }).setEnabled(targetItem && hovered > 0);
    menu.insertSeparator();
    menu.insertItem(L"コピー", [this] { copyBuffer = getControlValues(); }).setEnabled(targetItem != nullptr);
    menu.insertItem(L"貼り付け", [this] { applyControlValues(copyBuffer); }).setEnabled(targetItem != nullptr);
    menu.insertSeparator();
    panel.buildContextMenu(*menu.menu());
    menu.show();
}

// Stores the edit cursor as a fraction of the object's length, or -1 while the cursor is outside
// it. Frame 125 in an object from 100 to 200 gives 0.25.
void EffectTimeSettingControl::showCurrentFrame(int32_t frame)
{
    if (!targetObject)
        return;
    const int32_t start = targetObject->start, end = targetObject->end;
    if (start <= frame && frame <= end) {
        currentFraction = static_cast<float>(frame - start) / static_cast<float>(std::max(end - start, 1));
        procPaint();
    } else {
        // Outside the object a repaint is needed only once, to remove the line that was showing.
        const bool was = currentFraction >= 0;
        currentFraction = -1.0f;
        if (was)
            procPaint();
    }
}

// Paints from back to front: background, guides, edit cursor, curve, points, and the hovered point
// last so that others do not cover it.
void EffectTimeSettingControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    auto& brushes = *styleBrushes;
    fillRectangle(0, 0, static_cast<float>(controlRect.width), static_cast<float>(controlRect.height),
                  brushes[StyleBrush::Background]);
    const int32_t w = plotWidth, h = plotHeight;
    if (w <= 0 || h <= 0)
        return;
    const auto& guide = brushes[StyleBrush::BorderHalf];
    fillRectangle(plotMargin, plotMargin, static_cast<float>(w + plotMargin + 1), static_cast<float>(h + plotMargin + 1),
                  brushes[StyleBrush::Grouping]);
    drawRectangle(plotMargin, plotMargin, w + plotMargin + 1, h + plotMargin + 1, brushes[StyleBrush::Border]);
    const Platform::Draw2D::StrokeStyle* dashed =
        Resource::ResourceService::Get().strokeStyles.get(Resource::StrokeStyleList::Dot).get();
    const int32_t centreX = (w + 2 * plotMargin) / 2, centreY = (h + 2 * plotMargin) / 2;
    drawLine(plotMargin, centreY, w + plotMargin, centreY, guide, 1, dashed);
    drawLine(centreX, plotMargin, centreX, h + plotMargin, guide, 1, dashed);
    if (anchors.size() >= 2 && targetObject && targetItem) {
        const int32_t span = std::max(targetObject->end - targetObject->start, 1);
        std::vector<int32_t> timeLines, positionLines;
        if (panel.displaySectionTime)
            for (int32_t m : targetObject->sectionStarts) {
                // Section starts are relative to the object: a start of 30 in a span of 120 on a
                // plot 400 wide is drawn 100 pixels past the margin.
                const int32_t x = static_cast<int32_t>(std::lround(static_cast<double>(m) * w / span)) + plotMargin;
                drawLine(x, plotMargin, x, h + plotMargin, guide);
                timeLines.push_back(x);
            }
        if (panel.displaySectionPosition && targetItem->movement) {
            std::vector<double> positions;
            targetItem->movement->getPointPositions(positions, *targetObject, *targetItem);
            for (double p : positions) {
                const int32_t y = static_cast<int32_t>(std::lround((1 - p) * h)) + plotMargin;
                drawLine(plotMargin, y, w + plotMargin, y, guide);
                positionLines.push_back(y);
            }
        }
        // Where a point's time meets its position, on pixel centres as the
        // lines are.
        if (panel.displaySectionTime && panel.displaySectionPosition && timeLines.size() == positionLines.size())
            for (size_t j = 0; j < timeLines.size(); ++j)
                fillCircle(*this, static_cast<float>(timeLines[j]) + 0.5f, static_cast<float>(positionLines[j]) + 0.5f,
                           crossingRadius, guide);
    }
    if (currentFraction >= 0) {
        const int32_t x = static_cast<int32_t>(std::lround(w * currentFraction)) + plotMargin;
        drawLine(x, 0, x, controlRect.height, brushes[StyleBrush::FrameCursor]);
    }
    if (anchors.size() < 2)
        return;
    // About one straight piece for every three pixels, so 300 pixels give 100 pieces; the minimum
    // of 1 keeps the division by samples valid on a narrow plot.
    const int32_t samples = std::max(1, w / 3);
    float lastX = 0, lastY = 0;
    for (int32_t j = 0; j <= samples; ++j) {
        const double e = static_cast<double>(j) / samples;
        size_t i = 0;
        // Finds the segment that holds this time. The bound stops at the last segment, so there is
        // an anchor after i to read.
        while (i + 2 < anchors.size() && e > anchors[i + 1].x)
            ++i;
        const ControlAnchor& a = anchors[i];
        const ControlAnchor& b = anchors[i + 1];
        // The curve is parametric, so time does not give the height directly. First the parameter
        // t whose x equals this time is solved, then the y curve is evaluated at that t.
        const double t = System::Interpolation::solveBezierTime(a.x, a.x + a.handleX, b.x - b.handleX, b.x, e, solverTolerance);
        const double y = cubic(a.y, a.y + a.handleY, b.y - b.handleY, b.y, t);
        const auto px = static_cast<float>(w * e + plotMargin);
        const auto py = static_cast<float>((1 - y) * h + plotMargin);
        if (j > 0)
            drawExactLine(*this, lastX, lastY, px, py, brushes[StyleBrush::Anchor]);
        lastX = px;
        lastY = py;
    }
    const size_t last = anchors.size() - 1;
    // One point with its handles: the point, then each handle's line up to
    // a hollow circle at its end (backward "out", forward "in").
    auto drawPoint = [&](size_t i, const Platform::Draw2D::Brush& line) {
        const ControlAnchor& a = anchors[i];
        const auto px = static_cast<float>(w * a.x + plotMargin), py = static_cast<float>((1 - a.y) * h + plotMargin);
        const auto hx = static_cast<float>(w * a.handleX), hy = static_cast<float>(-h * a.handleY);
        fillCircle(*this, px, py, pointRadius, brushes[StyleBrush::Anchor]);
        auto handle = [&](float ex, float ey, const Platform::Draw2D::Brush& end) {
            const float length = std::hypot(ex - px, ey - py);
            // Shorter handles get no line, as the end circle already reaches the point. The test
            // also keeps the division below away from a zero length.
            if (length >= handleGap) {
                const float reach = (length - handleGap) / length;
                drawExactLine(*this, px, py, px + (ex - px) * reach, py + (ey - py) * reach, line, handleWidth);
            }
            drawCircle(*this, ex, ey, handleEndRadius, end, handleWidth);
        };
        if (i != 0)
            handle(px - hx, py - hy, brushes[StyleBrush::AnchorOut]);
        if (i != last)
            handle(px + hx, py + hy, brushes[StyleBrush::AnchorIn]);
    };
    for (size_t i = 0; i < anchors.size(); ++i)
        drawPoint(i, brushes[StyleBrush::Anchor]);
    if (hoverIndex < 0 || hoverIndex >= static_cast<int32_t>(anchors.size()))
        return;
    // Drawn a second time with the selection brush for the handle lines, then the hovered part
    // itself gets a larger disc.
    drawPoint(size_t(hoverIndex), brushes[StyleBrush::AnchorSelect]);
    const ControlAnchor& a = anchors[size_t(hoverIndex)];
    const auto px = static_cast<float>(w * a.x + plotMargin), py = static_cast<float>((1 - a.y) * h + plotMargin);
    const auto hx = static_cast<float>(w * a.handleX), hy = static_cast<float>(-h * a.handleY);
    if (hoverKind == KindForward)
        fillCircle(*this, px + hx, py + hy, hoverHandleRadius, brushes[StyleBrush::AnchorIn]);
    else if (hoverKind == KindBackward)
        fillCircle(*this, px - hx, py - hy, hoverHandleRadius, brushes[StyleBrush::AnchorOut]);
    else if (hoverKind == KindEnd || hoverKind == KindMiddle)
        fillCircle(*this, px, py, hoverPointRadius, brushes[StyleBrush::AnchorSelect]);
}

// ---- panel ----

EffectTimeSettingComponent::EffectTimeSettingComponent()
    : WindowClientRenderTarget(L"時間制御編集", "Window.setting.time", timePlacement, Window::KindSetting)
{
    contextMenu = true;
    section_.load(System::GlobalSetting::get());
    sectionBinding_.emplace(section_, System::GlobalSetting::get());
    root.owner = this;
    root.depth = depth;
    root.clip = &clientRect;
    root.source = &clientRect;
    const int32_t h = styleMetric("SettingItemHeight");
    title = std::make_unique<WindowTitleControl>(&root, h, std::wstring(L"時間制御"),
                                                 styleBitmaps ? &(*styleBitmaps)[Window::StyleBitmap::Clock] : nullptr);
    Control::IconButtonControl* presets = title->addIconButton(EffectSettingHeader::presetIcon());
    presets->setToolTipText(Window::translate(Translate::TranslateMap::Message, L"制御点のプリセットを読込"));
    presets->setClickCallback([this](Control::ButtonControl*) { showPresetMenu(); });
    title->addCloseButton(this);
    title->pressCallback = [this](WindowTitleControl*) { showTargetMenu(); };
    curve = std::make_unique<EffectTimeSettingControl>(&root, *this);
    curve->setLayout(0, h, 0, 0);
    if (editService_)
        windowLink_ = editService_->subscribeTimeSettingWindow(this);
    if (Event::EventService* events = eventService()) {
        events->addListener<Event::EventList::FocusObject>(this,
                                                           [this](const Edit::ObjectPtr& o) { selectDefaultTarget(o); });
        events->addListener<Event::EventList::CurrentFrame>(this, [this](int frame) { curve->showCurrentFrame(frame); });
        // The target is chosen before the cursor is shown, because showCurrentFrame does nothing
        // without a target object.
        events->addListener<Event::EventList::CurrentScene>(this, [this](int) {
            const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
            selectDefaultTarget(scene ? scene->focusObject : Edit::ObjectPtr{});
            if (scene)
                curve->showCurrentFrame(scene->cursorFrame);
        });
    }
    updateTitle();
    root.updateLayout();
}

// The link ends first because the edit service reaches target() and its neighbours through it, and
// these use the curve without a null test. The curve goes next, while the panel it refers to is
// still whole.
EffectTimeSettingComponent::~EffectTimeSettingComponent()
{
    windowLink_.end();
    curve.reset();
    title.reset();
    sectionBinding_.reset();
}

EffectTimeSettingComponent* EffectTimeSettingComponent::instance()
{
    return System::Singleton<EffectTimeSettingComponent>::instance();
}

void EffectTimeSettingComponent::recreateClient()
{
    recreatePanel<EffectTimeSettingComponent>();
}

// Finds the effect of the object that holds the item, makes it the target and shows the window. An
// item that belongs to none of the object's effects changes nothing.
void EffectTimeSettingComponent::openTarget(const Edit::ObjectPtr& object, Effect::EffectItemNumber* item)
{
    if (!object || !item)
        return;
    for (const auto& e : object->effects)
        if (std::find(e->items.begin(), e->items.end(), item) != e->items.end()) {
            curve->setTarget(object, e, item);
            updateTitle();
            if (auto* windows = Window::WindowService::instance())
                windows->showClient(this);
            return;
        }
}

// Follows the focus by taking the first item with a time curve from one effect. A hidden window,
// no object, or an effect without such an item clears the target instead.
void EffectTimeSettingComponent::selectDefaultTarget(const Edit::ObjectPtr& object)
{
    if (!isHidden() && object && !object->effects.empty()) {
        const auto& chain = object->effects;
        // An object that starts with an input effect is searched in its second effect; if the
        // input effect stands alone, it is searched itself.
        const auto& searched = chain.front()->role == roleInput && chain.size() >= 2 ? chain[1] : chain.front();
        for (Effect::EffectItem* item : searched->items)
            if (usesTimeCurve(*item)) {
                curve->setTarget(object, searched, static_cast<Effect::EffectItemNumber*>(item));
                updateTitle();
                return;
            }
    }
    if (curve->clearTarget())
        updateTitle();
}

// Builds the effect's name followed by the item names in brackets. An output effect is shown under
// the name of the object's first effect.
std::wstring EffectTimeSettingComponent::candidateLabel(const Edit::ObjectPtr& object, const Effect::EffectBase& effect,
                                                        const Effect::EffectItemNumber& item)
{
    const Effect::EffectBase* named = &effect;
    if (effect.role == roleOutput && object && !object->effects.empty())
        named = object->effects.front().get();
    std::wstring names = Window::translate(Translate::TranslateMap::Effect, item.name);
    if (item.group && item.group->linked && item.group->members.size() >= 2) {
        const auto& members = item.group->members;
        // A linked group lists all its members, starting with this item and wrapping round: for
        // members X, Y, Z and item Y the result is Y,Z,X. If the item were not found, start would
        // equal the size and the modulo would begin at the first member.
        const auto at = std::find(members.begin(), members.end(), &item);
        const size_t start = static_cast<size_t>(at - members.begin());
        names.clear();
        for (size_t k = 0; k < members.size(); ++k) {
            if (k)
                names += L",";
            names += Window::translate(Translate::TranslateMap::Effect, members[(start + k) % members.size()]->name);
        }
    }
    return Window::translate(Translate::TranslateMap::Effect, named->name) + L" [" + names + L"]";
}

// Has to run after each change of target, since the title keeps its own text. Without a target the
// text is empty.
void EffectTimeSettingComponent::updateTitle()
{
    std::wstring text;
    if (curve->targetItem) {
        text = candidateLabel(curve->targetObject, *curve->targetEffect, *curve->targetItem);
        if (curve->targetItem->movement)
            text += L" " + Window::translate(Translate::TranslateMap::Effect, curve->targetItem->movement->name);
    }
    title->showTarget(text);
}

// Offers the items of the focused object that have a time curve, with the current one marked.
// Without an object or a matching item a tooltip explains why no menu opens.
void EffectTimeSettingComponent::showTargetMenu()
{
    const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
    const Edit::ObjectPtr object = scene ? scene->focusObject : Edit::ObjectPtr{};
    if (!object) {
        Window::ToolTips::showAtCursor(
            Window::translate(Translate::TranslateMap::Message, L"設定対象のオブジェクトをフォーカスすると表示されます"),
            tipMilliseconds);
        return;
    }
    Window::PopupMenu menu;
    bool any = false;
    for (const auto& e : object->effects)
        for (Effect::EffectItem* item : e->items) {
            if (!usesTimeCurve(*item))
                continue;
            auto* number = static_cast<Effect::EffectItemNumber*>(item);
            // Linked items share a curve, so a group appears once, through its first member, whose
            // label names the others.
            if (number->group && number->group->linked && number->group->members.size() >= 2
                && number->group->members.front() != number)
                continue;
            any = true;
            // Object and effect are captured as shared pointers, which keeps them alive while the
            // menu is open.
            Window::MenuItem entry = menu.insertItem(candidateLabel(object, *e, *number), [this, object, e, number] {
                curve->setTarget(object, e, number);
                updateTitle();
            });
            entry.setRadioCheck();
            entry.setChecked(number == curve->targetItem);
        }
    if (!any) {
        Window::ToolTips::showAtCursor(
            Window::translate(Translate::TranslateMap::Message, L"時間制御の設定対象の項目がありません"), tipMilliseconds);
        return;
    }
    menu.show();
}

Edit::EffectItemTarget EffectTimeSettingComponent::target() const
{
    return {curve->targetObject, curve->targetEffect, curve->targetItem};
}

// A candidate without an item is refused before the test dereferences it.
bool EffectTimeSettingComponent::acceptsItem(const Edit::EffectItemTarget& candidate) const
{
    return candidate.item && usesTimeCurve(*candidate.item);
}

void EffectTimeSettingComponent::setControlAnchors()
{
    // A drag, or a change of the curve that waits for the edit lock, keeps
    // the window's points: they are ahead of the item.
    if (!curve->targetItem || curve->dragKind != EffectTimeSettingControl::KindNone
        || (editService_ && editService_->typedEdits.holds(curve->targetItem)))
        return;
    // Only the view is refreshed here and nothing is written back, so a reload cannot set off
    // another edit. The title is renewed too, as the movement's name may have changed.
    curve->setControlAnchors(curve->targetItem->curve);
    updateTitle();
    curve->procPaint();
}

void EffectTimeSettingComponent::releaseTarget()
{
    if (curve->clearTarget())
        updateTitle();
}

void EffectTimeSettingComponent::buildContextMenu(QMenu& menu)
{
    // Each entry flips an integer of the panel through a pointer, so the menu must not outlive the
    // panel. The repaint makes added or removed guide lines appear at once.
    auto toggle = [this](QMenu& into, const wchar_t* text, int32_t* value) {
        QAction* action = into.addAction(QString::fromStdWString(Window::translate(Translate::TranslateMap::Menu, text)));
        action->setCheckable(true);
        action->setChecked(*value != 0);
        QObject::connect(action, &QAction::triggered, [this, value] {
            *value = *value ? 0 : 1;
            curve->procPaint();
        });
    };
    toggle(menu, L"中間点の位置を表示", &displaySectionPosition);
    toggle(menu, L"中間点の時間を表示", &displaySectionTime);
    menu.addSeparator();
    QMenu* options = menu.addMenu(QString::fromStdWString(Window::translate(Translate::TranslateMap::Menu, L"オプション")));
    toggle(*options, L"時間制御の設定対象へ変更した時にウィンドウを表示", &showWindowTargetMovement);
    WindowClient::buildContextMenu(menu);
}

// The layout comes first because the curve derives its plot size from the rectangle that the
// layout sets.
void EffectTimeSettingComponent::procMove()
{
    root.updateLayout();
    curve->procMove();
}

void EffectTimeSettingComponent::procPaint()
{
    if (!canPaint())
        return;
    title->procPaint();
    curve->procPaint();
}

} // namespace Component
