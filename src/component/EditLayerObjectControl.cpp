/*
 * Maps pointer positions in the object area to layers, frames, objects and the grab zones of an
 * object, and keeps the hover and focus state that the rows are drawn from. A mouse move finds the
 * object, then its zone, and redraws a row when either changes. Snapping gathers object
 * boundaries, the tempo grid and the cursor and picks the nearest; dropped files use it for both
 * the guide line and the final position. Positions depend on the scene's first visible layer and
 * frame and its zoom, so they hold just until the view changes.
 */
#include "component/EditLayerObjectControl.h"

#include "component/DroppedFiles.h"
#include "component/EditComponent.h"
#include "component/EditLayerHeaderControl.h"
#include "edit/EditCommand.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectEvent.h"
#include "effect/EffectNames.h"
#include "event/EventService.h"
#include "system/Strings.h"
#include "window/DropRecord.h"
#include "window/WindowCanvas.h"
#include "window/Menu.h"
#include "window/MouseCursor.h"
#include "window/ToolTips.h"
#include "window/Translation.h"
#include "window/VirtualKey.h"
#include "window/WindowMouseService.h"

#include <QCursor>

#include <algorithm>
#include <cmath>

namespace Component {

namespace {

bool controlHeld()
{
    return Window::VirtualKey::isKeyDown(Window::VirtualKey::Control);
}

} // namespace

std::wstring formatClock(double seconds)
{
    wchar_t buffer[16];
    System::String::formatTimeFraction(buffer, seconds);
    return buffer;
}

// Formats minutes, seconds and hundredths, cut off rather than rounded. -75.5 gives -01:15.50;
// minutes are not carried into hours, so 3725 seconds gives 62:05.00.
std::wstring formatLength(double seconds)
{
    const double a = std::fabs(seconds);
    const long long whole = static_cast<long long>(a);
    return System::String::format(L"%ls%02lld:%02lld.%02lld", seconds < 0 ? L"-" : L"", whole / 60, whole % 60,
                                  static_cast<long long>(a * 100) % 100);
}

// Collects the frame span of the selection per layer and the bounds of the whole. Objects at 10 to
// 19 and 30 to 39 on one layer give that layer 10 to 39, gap included. Removed objects, with a
// negative layer, do not count. With nothing to count, the values are those clear leaves.
void RangeSelection::calc(const Edit::Selection& selection)
{
    clear();
    bool first = true;
    for (const Edit::ObjectPtr& object : selection.objects) {
        if (object->layer < 0)
            continue;
        auto [entry, inserted] = perLayer.try_emplace(object->layer, Range{object->start, object->end});
        if (!inserted) {
            entry->second.start = std::min(entry->second.start, object->start);
            entry->second.end = std::max(entry->second.end, object->end);
        }
        // The first object sets the overall bounds directly, so they are not mixed with the values
        // left by clear.
        if (first) {
            minLayer = maxLayer = object->layer;
            minStart = object->start;
            maxEnd = object->end;
            first = false;
        } else {
            minLayer = std::min(minLayer, object->layer);
            maxLayer = std::max(maxLayer, object->layer);
            minStart = std::min(minStart, object->start);
            maxEnd = std::max(maxEnd, object->end);
        }
    }
}

EditLayerObjectControl::EditLayerObjectControl(Window::WindowControlContainer* container, EditComponent& owner,
                                               int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(container, x, y, w, h), panel(owner)
{
    contextMenu = true;
    rightButton = true;
    wheel = true;
    drop = true;
    textFormat = textFormats->formats[Resource::TextFormatList::LayerObject].format.createResource();
    hoverChanged = [this](int32_t layer) { drawLayer(layer); };
    focusTracker.changed = [this](int32_t layer) { drawLayer(layer); };
    if (Event::EventService* events = eventService()) {
        using Event::EventList;
        events->addListener<EventList::FocusObject>(this,
                                                    [this](const Event::ObjectPointer& o) { setFocusTracker(o); });
        events->addListener<EventList::CurrentScene>(this, [this](int) {
            // The old object belongs to the scene being left, so it is dropped without the redraw
            // callback, which would draw its layer number in the new scene.
            focusTracker.object.reset();
            setFocusTracker(editService_->currentScene()->focusObject);
        });
        events->addListener<EventList::WaveformChanged>(this, [this] { procPaint(); });
        events->addListener<EventList::SelectionChanged>(this, [this] { procPaint(); });
    }
}

// The listeners capture this control and must not outlive it.
EditLayerObjectControl::~EditLayerObjectControl()
{
    if (Event::EventService* events = eventService())
        events->removeListener(this);
}

int32_t EditLayerObjectControl::layerAt(int32_t y) const
{
    // Rounds down for positions above the area too, where plain division would give row 0. With
    // rows of 20 pixels, y -1 and -20 are row -1 and y -21 is row -2. The result can be a negative
    // layer, which callers must handle.
    const int32_t row = y >= 0 ? y / std::max(rowHeight, 1) : -1 - (-y - 1) / std::max(rowHeight, 1);
    return row + editService_->currentScene()->displayLayer;
}

// With displayFrame 200 and zoom 5000, half a pixel per frame, x 50 is frame 200 + 50 * 10000 /
// 5000 = 300; pixelOf takes 300 back to 50.
int32_t EditLayerObjectControl::frameAt(int32_t x) const
{
    const Edit::Scene& scene = *editService_->currentScene();
    return pixelFrame(x, scene.displayFrame, std::max<int>(scene.zoom.value, 1));
}

int32_t EditLayerObjectControl::pixelOf(int64_t frame) const
{
    const Edit::Scene& scene = *editService_->currentScene();
    return framePixel(frame, scene.displayFrame, std::max<int>(scene.zoom.value, 1));
}

// Searches a few pixels to both sides of x, so that very short objects can still be hit. A
// negative y is tested separately because the division would turn y -5 into row 0. The result may
// be a removed object still waiting in the list.
Edit::ObjectPtr EditLayerObjectControl::objectAt(int32_t x, int32_t y) const
{
    const Edit::Scene& scene = *editService_->currentScene();
    const int32_t layer = y / std::max(rowHeight, 1) + scene.displayLayer;
    if (y < 0 || layer < 0 || layer >= scene.layerCount())
        return {};
    return scene.getLayer(layer).findNearestObject(frameAt(x - reachPixels), frameAt(x + reachPixels));
}

// Finds the section point nearest to x and returns its one-based number, or -1 if it lies outside
// the reach. sectionStarts holds ascending offsets from the object's start, as the binary search
// needs.
int32_t EditLayerObjectControl::sectionAt(const Edit::Object& object, int32_t x) const
{
    const std::vector<int>& points = object.sectionStarts;
    const int32_t n = static_cast<int32_t>(points.size());
    if (n == 0)
        return -1;
    const int64_t l = frameAt(x);
    const int64_t relative = l - object.start;
    // k counts the points at or before the pointer. For an object starting at 100 with points 30
    // and 60, a pointer at frame 155 has offset 55 and k 1; point 2 at frame 160 is 5 away and
    // point 1 at 130 is 25 away, so 2 is chosen.
    const int32_t k = static_cast<int32_t>(std::upper_bound(points.begin(), points.end(), relative) - points.begin());
    auto frameOf = [&](int32_t point) { return static_cast<int64_t>(object.start) + points[static_cast<size_t>(point - 1)]; };
    int32_t candidate = k;
    if (k == 0)
        candidate = 1;
    else if (k < n && std::llabs(frameOf(k + 1) - l) < std::llabs(frameOf(k) - l))
        candidate = k + 1;
    const int64_t f = frameOf(candidate);
    if (f >= frameAt(x - reachPixels) && f <= frameAt(x + reachPixels))
        return candidate;
    return -1;
}

// Decides what a press at x would grab. A locked layer reports the body everywhere, so no edge or
// section is offered on it.
std::pair<int32_t, int32_t> EditLayerObjectControl::zoneAt(const Edit::Object& object, int32_t x) const
{
    const Edit::Scene& scene = *editService_->currentScene();
    if (object.layer >= 0 && scene.getLayer(object.layer).layer->lock)
        return {ZoneBody, -1};
    const int32_t g = x - pixelOf(object.start);
    // The end frame belongs to the object, so its right edge is the left pixel of the frame after
    // it.
    const int32_t h = pixelOf(static_cast<int64_t>(object.end) + 1) - x;
    const int32_t p = sectionAt(object, x);
    if (g < reachPixels + 1 || h < reachPixels + 1) {
        if (p < 0)
            return {g < h ? ZoneLeftEdge : ZoneRightEdge, -1};
        // Where an edge and a section point are both in reach, the strictly nearer edge wins and a
        // tie goes to the point. With the left edge 3 pixels away and a point 1 pixel away, the
        // point is taken.
        const int32_t e = std::abs(pixelOf(static_cast<int64_t>(object.start) + object.sectionStarts[static_cast<size_t>(p - 1)]) - x);
        if (g < h)
            return g < e ? std::pair{int32_t{ZoneLeftEdge}, int32_t{-1}} : std::pair{int32_t{ZoneSection}, p};
        return h < e ? std::pair{int32_t{ZoneRightEdge}, int32_t{-1}} : std::pair{int32_t{ZoneSection}, p};
    }
    if (p < 0)
        return {ZoneBody, -1};
    return {ZoneSection, p};
}

void EditLayerObjectControl::clearHover()
{
    if (!hover.object)
        return;
    const int32_t layer = hover.object->layer;
    // Emptied before the callback so that the row is drawn without the highlight; the layer number
    // had to be saved for that reason.
    hover = Hover{};
    if (layer >= 0 && hoverChanged)
        hoverChanged(layer);
}

void EditLayerObjectControl::setFocusTracker(const Edit::ObjectPtr& object)
{
    if (object == focusTracker.object)
        return;
    if (!object) {
        const Edit::ObjectPtr old = focusTracker.object;
        focusTracker.object.reset();
        if (old && old->layer >= 0 && focusTracker.changed)
            focusTracker.changed(old->layer);
        return;
    }
    // When focus goes to another layer, the old row is redrawn with the tracker already empty.
    // Within the same layer the single redraw at the end covers both objects.
    if (focusTracker.object && focusTracker.object->layer >= 0 && focusTracker.object->layer != object->layer) {
        const int32_t old = focusTracker.object->layer;
        focusTracker.object.reset();
        if (focusTracker.changed)
            focusTracker.changed(old);
    }
    focusTracker.object = object;
    if (focusTracker.changed && object->layer >= 0)
        focusTracker.changed(object->layer);
}

void EditLayerObjectControl::procMouseMove(int32_t x, int32_t y)
{
    Edit::ObjectPtr object = objectAt(x, y);
    // A deleted object may wait in its layer's list until the list is
    // tidied: it is no longer there to hover.
    if (!object || object->layer < 0) {
        clearHover();
        return;
    }
    const auto [zone, section] = zoneAt(*object, x);
    if (object != hover.object || zone != hover.zone || section != hover.section) {
        // The callback below redraws just the new object's row, so a hover coming from another row
        // has to be cleared there first.
        if (hover.object && hover.object->layer != object->layer)
            clearHover();
        hover.object = object;
        hover.zone = zone;
        hover.section = section;
        if (hoverChanged)
            hoverChanged(object->layer);
        trackMouse();
    }
    // Set on every move, not just when the hover changes. With Ctrl held the resize cursor is left
    // out.
    if (zone != ZoneBody && !controlHeld() && mouseService)
        mouseService->currentCursor = &Window::MouseCursor::sizeWestEast;
}

void EditLayerObjectControl::procMouseLeave()
{
    clearHover();
}

void EditLayerObjectControl::procMouseWheel(int32_t x, int32_t, int32_t delta)
{
    Edit::Scene& scene = *editService_->currentScene();
    if (controlHeld()) {
        // Zooms around the frame under the pointer.
        panel.setFrameZoom(Edit::FrameZoom::step(scene.zoom, delta < 1 ? -1 : 1), frameAt(x), false);
        return;
    }
    if (panel.layerWheelMode) {
        const int32_t step = delta < 1 ? 1 : -1;
        panel.setScrollPosition(std::clamp(scene.displayLayer + step, 0, panel.maxFirstLayer()), scene.displayFrame);
        return;
    }
    // The number of frames that fill 100 pixels, so a wheel step covers about the same distance at
    // any zoom: zoom 5000 gives 200 frames.
    const int32_t frames = static_cast<int32_t>(1000000 / std::max<int>(scene.zoom.value, 1));
    const int32_t first = scene.displayFrame + (delta < 1 ? frames : -frames);
    panel.setScrollPosition(scene.displayLayer, std::clamp(first, 0, panel.maxFirstFrame()));
}

// Needs a hovered object. An object without effects yields an empty text, which procHover takes as
// no tip. The label is the object's own name or, failing that, an effect's display name; a filter
// object uses its second effect when it has one.
std::wstring EditLayerObjectControl::hoverTipText() const
{
    const Edit::Object& object = *hover.object;
    const Edit::Scene& scene = *editService_->currentScene();
    if (object.effects.empty())
        return {};
    const Effect::EffectBase& first = *object.effects.front();
    const std::wstring head = Window::translate(Translate::TranslateMap::Effect, first.name ? first.name : L"");
    std::wstring label = object.name;
    if (label.empty()) {
        const bool filterObject = first.isNamed(Effect::EffectName::FilterObject) && object.effects.size() >= 2;
        label = (filterObject ? *object.effects[1] : first).getDisplayName();
    }
    const double perFrame = static_cast<double>(scene.videoScale) / std::max(scene.videoRate, 1);
    const std::wstring start = formatClock(object.start * perFrame);
    // The end frame is included, hence the + 1: frames 0 to 29 at 30 frames per second last one
    // second.
    const std::wstring length = formatLength((static_cast<double>(object.end) - object.start + 1) * perFrame);
    // Names are arguments, never part of the format.
    return head + System::String::format(L" : %ls\n%ls ( %ls )", label.c_str(), start.c_str(), length.c_str());
}

void EditLayerObjectControl::procHover()
{
    // A tip shown over an open menu would close it.
    if (!hover.object || hover.object->layer < 0 || dragMode != DragNone || Window::isPopupMenuActive())
        return;
    const std::wstring text = hoverTipText();
    if (text.empty())
        return;
    Window::ToolTips::showAtCursor(text, -1);
    // Kept so that dropRemovedHover can tell this tip from one shown by something else.
    shownHoverTip = Window::ToolTips::text();
}

// Forgets a hovered object that has since been removed. No row is redrawn, as its layer number is
// already negative. The tip is hidden only if it still shows the text stored by procHover.
void EditLayerObjectControl::dropRemovedHover()
{
    if (!hover.object || hover.object->layer >= 0)
        return;
    hover = Hover{};
    if (!shownHoverTip.empty() && Window::ToolTips::isShown() && Window::ToolTips::text() == shownHoverTip)
        Window::ToolTips::hide();
    shownHoverTip.clear();
}

void EditLayerObjectControl::showDragTimeTip()
{
    if (!panel.showMoveObjectTime || !hover.object || hover.zone == ZoneBody)
        return;
    const Edit::Object& object = *hover.object;
    const Edit::Scene& scene = *editService_->currentScene();
    // The boundary being dragged, as a frame: the start unless the zone says otherwise. A section
    // number past the last point stands for the object's end, and zero for its start.
    int64_t boundary = object.start;
    if (hover.zone == ZoneRightEdge) {
        boundary = static_cast<int64_t>(object.end) + 1;
    } else if (hover.zone == ZoneSection) {
        const int32_t i = hover.section;
        if (i > static_cast<int32_t>(object.sectionStarts.size()))
            boundary = static_cast<int64_t>(object.end) + 1;
        else if (i > 0)
            boundary = static_cast<int64_t>(object.start) + object.sectionStarts[static_cast<size_t>(i - 1)];
    }
    const double perFrame = static_cast<double>(scene.videoScale) / std::max(scene.videoRate, 1);
    const std::wstring text = System::String::format(L"%ls ( %ls )", formatClock(boundary * perFrame).c_str(),
                                                     formatLength((boundary - object.start) * perFrame).c_str());
    // Just under the object's row: for layer 4 with displayLayer 2 and rows of 20 pixels, (4 - 2 +
    // 1) * 20 + 3 = 63 pixels below the top of the control.
    QPoint at(pixelOf(boundary) + controlRect.x,
              controlRect.y + (object.layer - scene.displayLayer + 1) * rowHeight + 3);
    if (hostWindow)
        at = hostWindow->mapToGlobal(at);
    Window::ToolTips::show(at, text, -1);
}

// The snap distance in frames, which shrinks as the zoom grows. The + 1 keeps it from falling to
// zero.
int32_t EditLayerObjectControl::snapRadius() const
{
    return static_cast<int32_t>(snapReach / std::max<int>(editService_->currentScene()->zoom.value, 1) + 1);
}

int32_t EditLayerObjectControl::snapFrame(int32_t frame) const
{
    const int32_t radius = snapRadius();
    const int32_t offset = findSnap(frame, radius);
    if (offset != noSnap && std::abs(offset) < radius)
        return frame + offset;
    return frame;
}

// Returns the grid frame nearest to the given one, not an offset, or noSnap without a usable tempo
// or when the grid is too dense.
int32_t EditLayerObjectControl::gridSnap(int32_t frame) const
{
    const Edit::Scene& scene = *editService_->currentScene();
    if (scene.tempoBpm <= 0 || scene.videoScale <= 0)
        return noSnap;
    // Frames per beat: 30 frames per second at 120 beats per minute gives 15. With the origin at
    // frame 60, frame 100 is 2.67 beats on, rounds to 3 and snaps to 105.
    const double beat = scene.videoRate * 60.0 / (scene.videoScale * static_cast<double>(scene.tempoBpm));
    const double origin = scene.videoRate * static_cast<double>(scene.tempoOffset) / scene.videoScale;
    // Single beats are tried first, then groups of tempoBeat beats; the first whose lines are more
    // than 5 pixels apart is used. At zoom 2000, 15 frames take 3 pixels and are skipped, while
    // four beats take 12.
    for (const double period : {beat, beat * scene.tempoBeat}) {
        if (period <= 0)
            continue;
        const int32_t spacing = pixelOf(static_cast<int64_t>(period + origin)) - pixelOf(static_cast<int64_t>(origin));
        if (spacing > 5)
            return static_cast<int32_t>(std::round((frame - origin) / period) * period + origin);
    }
    return noSnap;
}

// Returns the signed distance to the nearest snap target strictly within the radius, or noSnap.
// reach shrinks with each hit, so a later target must be closer and a tie keeps the earlier one.
// For frame 100 and radius 10, an object start at 93 cuts reach to 7, then a cursor at 104 wins
// with a result of 4.
int32_t EditLayerObjectControl::findSnap(int32_t frame, int32_t radius) const
{
    const Edit::Scene& scene = *editService_->currentScene();
    int64_t best = 0;
    bool found = false;
    int64_t reach = std::llabs(static_cast<int64_t>(radius));
    const int64_t a = frame;
    const int32_t top = std::min(scene.highestLayer, scene.layerCount() - 1);
    for (int32_t layer = 0; layer <= top; ++layer) {
        const Edit::LayerObjectList& slot = scene.getLayer(layer);
        // Skips objects that end before the window. The subtraction is done in 64 bits and held at
        // INT32_MIN so that the cast cannot wrap.
        for (size_t i = slot.lowerBoundByEnd(static_cast<int32_t>(std::max<int64_t>(a - reach, INT32_MIN)));
             i < slot.objects.size(); ++i) {
            const Edit::Object& object = *slot.objects[i];
            // Relies on the list being in frame order: once one object starts beyond reach, the
            // rest do too.
            if (object.start > a + reach)
                break;
            // Selected objects are no targets, so a moving selection does not snap to its own
            // edges. Removed objects still in the list are left out as well.
            if (object.selected || object.layer != layer)
                continue;
            auto consider = [&](int64_t boundary) {
                if (std::llabs(boundary - a) < reach) {
                    best = boundary;
                    found = true;
                    reach = std::llabs(boundary - a);
                }
            };
            consider(object.start);
            for (int point : object.sectionStarts)
                consider(static_cast<int64_t>(object.start) + point);
            consider(static_cast<int64_t>(object.end) + 1);
        }
    }
    if (panel.tempoGrid) {
        const int32_t grid = gridSnap(frame);
        if (grid != noSnap && std::llabs(grid - a) < reach) {
            best = grid;
            found = true;
            reach = std::llabs(grid - a);
        }
    }
    if (reach > 0 && std::llabs(scene.cursorFrame - a) < reach) {
        best = scene.cursorFrame;
        found = true;
    }
    return found ? static_cast<int32_t>(best - a) : noSnap;
}

// Only the first file decides whether the drop is accepted. The guide line uses the same snapping
// as procDrop, so it marks where the object will go.
bool EditLayerObjectControl::procDragOver(int32_t x, int32_t y, Window::DropRecord* record)
{
    if (!record || record->files.empty())
        return false;
    if (!isObjectSourceFile(record->files.front()))
        return false;
    drawGuideLine(snapFrame(frameAt(x)));
    Window::ToolTips::showAtCursor(Window::translate(Translate::TranslateMap::Message, L"レイヤーに追加"), -1);
    return true;
}

void EditLayerObjectControl::procDragLeave()
{
    restoreSavedImage();
}

bool EditLayerObjectControl::procDrop(int32_t x, int32_t y, Window::DropRecord* record)
{
    restoreSavedImage();
    Window::ToolTips::hide();
    if (!record || record->files.empty())
        return false;
    // Done before the frame is worked out, because frameAt and snapFrame read the scene's zoom and
    // rates.
    adjustSceneToDroppedFile(*editService_, record->files);
    const int32_t frame = snapFrame(frameAt(x));
    // A drop above the first layer gives a negative number and goes to layer 0.
    return placeDroppedFiles(*editService_, record->files, std::max(layerAt(y), 0), frame);
}

} // namespace Component
