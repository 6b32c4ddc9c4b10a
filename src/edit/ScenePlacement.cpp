// Layer slots and object placement of a scene: the upkeep, growing,
// inserting, deleting and moving slots, and placing and sizing objects.
#include "edit/Scene.h"

#include "edit/EffectAccess.h"
#include "system/Exception.h"
#include "system/Strings.h"

#include <algorithm>
#include <cmath>

namespace Edit {

// Accepts 0 to layerMax - 1 and throws otherwise; place names the calling method in the exception.
void Scene::checkLayerIndex(int index, const char* place)
{
    if (index < 0 || index >= layerMax) {
        std::string note = System::String::formatNarrow("layer=%d (0 to %d)", index, layerMax - 1);
        throw System::Exception::message(place, "layer index out of range.", note.c_str());
    }
}

// Brings each slot up to date and derives highestLayer and lastFrame from the result. Both are 0
// for an empty scene, just as for a single one-frame object at frame 0 of layer 0.
void Scene::updateLayers()
{
    highestLayer = 0;
    lastFrame = 0;
    for (int i = 0; i < layerCount(); ++i) {
        LayerObjectList& slot = *layers[i];
        slot.update(i);
        if (!slot.objects.empty()) {
            // Looking at the last entry alone is enough only while the slot is in frame order
            // without overlaps, so slot.update must come first.
            lastFrame = std::max(lastFrame, slot.objects.back()->end);
            highestLayer = i;
        }
    }
}

// Creates the missing slots up to and including index. Slots are held by pointer, so a reference
// to a LayerObjectList stays valid when the vector grows.
void Scene::ensureLayer(int index)
{
    checkLayerIndex(index, "Edit::Scene::ensureLayer");
    layers.reserve(index + 1);
    while (layerCount() <= index)
        layers.push_back(std::make_unique<LayerObjectList>(layerCount()));
}

void Scene::clearLayers()
{
    // Objects are shared and may outlive their slot, so each is marked as standing on no layer.
    for (auto& slot : layers)
        for (const ObjectPtr& object : slot->objects)
            object->layer = -1;
    selection.clear();
    layers.clear();
    // A cleared scene still has slot 0.
    layers.push_back(std::make_unique<LayerObjectList>(0));
    updateLayers();
}

// Moves a slot by swapping it with its neighbour step by step, so the slots in between shift by
// one and keep their order: moving 1 to 3 turns A B C D into A C D B. Both slots must exist.
// highestLayer is not recomputed here.
bool Scene::moveLayer(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= layerCount() || to >= layerCount())
        return false;
    const int direction = from < to ? 1 : -1;
    for (int position = from; position != to; position += direction) {
        const int next = position + direction;
        // Entries still listed after leaving a slot (awaiting the purge) keep
        // the layer they moved to.
        for (const ObjectPtr& object : layers[position]->objects)
            if (object->layer == position)
                object->layer = next;
        for (const ObjectPtr& object : layers[next]->objects)
            if (object->layer == next)
                object->layer = position;
        std::swap(layers[position], layers[next]);
        // The layer settings travelled with their slots, so their indexes are swapped back to
        // match the positions.
        std::swap(layers[position]->layer->index, layers[next]->layer->index);
    }
    return true;
}

// Takes the first slot above the used range and moves it down to index. With highestLayer 4 and
// index 2, slot 5 becomes 2 and the old 2 to 4 become 3 to 5. If the used range already ends at
// the last allowed layer, ensureLayer throws before anything moves.
std::shared_ptr<Layer> Scene::insertLayer(int index, std::shared_ptr<Layer> settings)
{
    checkLayerIndex(index, "Edit::Scene::insertLayer");
    const int k = highestLayer + 1;
    ensureLayer(k);
    // The move fails when index is k itself or lies beyond the existing slots; the new layer then
    // stays at k.
    const int at = moveLayer(k, index) ? index : k;
    LayerObjectList& slot = *layers[at];
    if (settings) {
        settings->index = at;
        slot.layer = std::move(settings);
        return slot.layer;
    }
    return slot.resetLayer();
}

// Empties the slot, then moves it to the end of the used range so the layers above close the gap.
// Returns null when the slot does not exist.
std::shared_ptr<Layer> Scene::deleteLayer(int index)
{
    LayerObjectList* slot = findLayer(index);
    if (!slot)
        return {};
    for (const ObjectPtr& object : slot->objects) {
        if (object->layer != index)
            continue; // already moved to another slot
        object->layer = -1;
        if (object->selected) {
            // A deleted object cannot stay selected.
            auto& list = selection.objects;
            list.erase(std::remove(list.begin(), list.end(), object), list.end());
            object->selected = false;
        }
    }
    slot->objects.clear();
    slot->rangeIndex.clear();
    slot->needSort = slot->needPurge = slot->needRangeIndex = false;
    // Above the used range there is nothing to close up: moving the empty
    // slot up to highestLayer would push the used layers down instead.
    if (index < highestLayer)
        moveLayer(index, highestLayer);
    // Finds where the emptied slot ended up: with highestLayer 5, deleting 2 leaves it at 5, while
    // deleting 7 leaves it at 7.
    return layers[std::max(index, std::min(highestLayer, layerCount() - 1))]->resetLayer();
}

ObjectPtr Scene::createObject(int layer, int start, int end)
{
    ensureLayer(layer);
    LayerObjectList& slot = *layers[layer];
    auto object = std::make_shared<Object>(layer, start, end);
    slot.objects.push_back(object);
    slot.needSort = true;
    // Set without asking hasLayerRange, because callers such as copyFrom add the effects only
    // after this returns.
    slot.needRangeIndex = true;
    return object;
}

// Moves an object without erasing its old entry; the old slot is only flagged for the purge. Until
// then, code walking a slot must compare each object's layer with the slot's own.
void Scene::setObjectLayer(const ObjectPtr& object, int layer)
{
    ensureLayer(layer);
    LayerObjectList& slot = *layers[layer];
    // The object may still be listed on the target slot: it already stands
    // there, or it left it in this transaction and the purge has not run.
    // Appending it again would list it twice once the purge keeps it.
    const bool listed = (object->layer == layer || slot.needPurge)
        && std::find(slot.objects.begin(), slot.objects.end(), object) != slot.objects.end();
    // Has to run before object->layer is overwritten, which is the only record of the old slot
    // here.
    if (object->layer != layer)
        if (LayerObjectList* old = findLayer(object->layer)) {
            old->needPurge = true;
            if (object->hasLayerRange)
                old->needRangeIndex = true;
        }
    object->layer = layer;
    slot.needSort = true;
    if (object->hasLayerRange)
        slot.needRangeIndex = true;
    if (!listed)
        slot.objects.push_back(object);
}

// The entry stays listed until the purge; layer -1 is what tells walkers to pass over it.
void Scene::removeObject(const ObjectPtr& object)
{
    if (LayerObjectList* slot = findLayer(object->layer)) {
        slot->needPurge = true;
        if (object->hasLayerRange)
            slot->needRangeIndex = true;
    }
    object->layer = -1;
}

// Returns the nearest object that starts later on the same layer, or null. A slot with no pending
// sort or purge is searched by index, otherwise all entries are scanned.
const Object* Scene::nextObjectOnLayer(const Object& object) const
{
    const LayerObjectList& slot = getLayer(object.layer);
    const Object* next = nullptr;
    if (!slot.needSort && !slot.needPurge) {
        size_t i = slot.upperBoundByStart(object.start);
        return i < slot.objects.size() ? slot.objects[i].get() : nullptr;
    }
    // Mid-transaction the slot may be unsorted or list objects that left it.
    for (const ObjectPtr& other : slot.objects)
        if (other.get() != &object && other->layer == object.layer && other->start > object.start
            && (!next || other->start < next->start))
            next = other.get();
    return next;
}

const Object* Scene::previousObjectOnLayer(const Object& object) const
{
    const LayerObjectList& slot = getLayer(object.layer);
    const Object* previous = nullptr;
    if (!slot.needSort && !slot.needPurge) {
        // Entries before this index end ahead of object.start, so the one just below it is the
        // nearest neighbour on the left.
        size_t i = slot.lowerBoundByEnd(object.start);
        return i > 0 ? slot.objects[i - 1].get() : nullptr;
    }
    for (const ObjectPtr& other : slot.objects)
        if (other.get() != &object && other->layer == object.layer && other->start < object.start
            && (!previous || other->start > previous->start))
            previous = other.get();
    return previous;
}

// To be called after changing start or end directly, since the slot cannot notice that its order
// or range index is out of date.
void Scene::markMoved(const Object& object)
{
    if (LayerObjectList* slot = findLayer(object.layer)) {
        slot->needSort = true;
        if (object.hasLayerRange)
            slot->needRangeIndex = true;
    }
}

// Sets the length in frames, keeping the end fixed when fromLeft is set and the start otherwise.
// Growth stops at the neighbour. Returns false for an object with section points or when the
// length is already right.
bool Scene::setObjectLength(Object& object, int length, bool fromLeft)
{
    if (!object.sectionStarts.empty())
        return false;
    // end is inclusive, so 5 frames put it at start + 4; lengths below 2 give a single frame.
    const int m = length >= 2 ? length - 1 : 0;
    if (object.start + m == object.end)
        return false;
    // Shrinking cannot run into a neighbour, so only the growing branches look for one.
    if (m < object.end - object.start) {
        if (fromLeft)
            object.start = object.end - m;
        else
            object.end = object.start + m;
    } else if (fromLeft) {
        int start = object.end - m;
        if (const Object* previous = previousObjectOnLayer(object))
            start = std::max(start, previous->end + 1);
        object.start = start;
    } else {
        int end = object.start + m;
        if (const Object* next = nextObjectOnLayer(object))
            end = std::min(end, next->start - 1);
        object.end = end;
    }
    // Changed ends inside the slot's order change the range index too.
    if (object.hasLayerRange)
        if (LayerObjectList* slot = findLayer(object.layer))
            slot->needRangeIndex = true;
    return true;
}

// Sets the length from the left edge and scales the section points, which are offsets from start,
// along with it. Going from frames 0-100 to length 51 halves the scale, so points 40 and 80 become
// 20 and 40.
void Scene::resizeObject(Object& object, int length)
{
    int e = object.start + length - 1;
    if (const Object* next = nextObjectOnLayer(object); next && next->start <= e)
        e = next->start - 1;
    if (e == object.end)
        return;
    const int span = object.end - object.start;
    // A span below 2 counts as 1, which avoids dividing by zero for a one-frame object.
    const float scale = static_cast<float>(e - object.start) / static_cast<float>(span < 2 ? 1 : span);
    int previous = 0;
    for (int& s : object.sectionStarts) {
        // Rounding down could merge points or put one on the start; points 1 and 2 at half scale
        // stay 1 and 2 instead of becoming 0 and 1.
        s = std::max(previous + 1, static_cast<int>(std::trunc(static_cast<float>(s) * scale)));
        previous = s;
    }
    // The end stays at least one frame past the last point, or at start when there are no points,
    // even for length 0.
    object.end = object.sectionStarts.empty() ? std::max(e, object.start)
                                              : std::max(e, object.start + object.sectionStarts.back() + 1);
    markMoved(object);
}

// Gives section k a length of n frames and moves everything after it. The points divide the
// object, so with two points k may be 0, 1 or 2.
void Scene::setSectionLength(Object& object, int k, int n)
{
    const int starts = static_cast<int>(object.sectionStarts.size());
    if (k < 0 || k > starts)
        return;
    // A section keeps at least one frame, so no two points share a frame.
    n = std::max(n, 1);
    const int f0 = k == 0 ? object.start : object.start + object.sectionStarts[k - 1];
    const int f1 = k < starts ? object.start + object.sectionStarts[k] : object.end;
    // With start 0, points 10 and 20 and end 30, setting section 1 to 15 gives 30 + 15 - 10 = 35,
    // and point 20 moves to 25.
    int e = object.end + n - (f1 - f0);
    if (const Object* next = nextObjectOnLayer(object); next && next->start <= e)
        e = next->start - 1;
    // Taken from the limited end, so if the next object is in the way section k gets less than n
    // and the later sections keep their lengths.
    const int shift = e - object.end;
    for (int i = k; i < starts; ++i)
        object.sectionStarts[i] += shift;
    object.end = e;
    markMoved(object);
}

// Reports the ranges from lower-numbered layers that overlap first to last and reach at least to
// this layer. The flag is true when this layer is the last one reached: a range on layer 2 with
// reach 3 gives true for layer 5, false for 4 and nothing for 6.
void Scene::forEachControlRange(int layer, int first, int last,
                                const std::function<void(int, int, bool)>& callback) const
{
    for (int i = 0; i < layer && i < layerCount(); ++i) {
        const auto& index = layers[i]->rangeIndex;
        // The search needs the entries in ascending order of end, and the loop's stop at last
        // needs ascending starts.
        auto it = std::partition_point(index.begin(), index.end(), [first](const LayerRange& r) { return r.end < first; });
        for (; it != index.end() && it->start <= last; ++it) {
            // Widened before adding, so a very large reach does not overflow the sum.
            const long long reached = static_cast<long long>(i) + it->reach;
            if (reached < layer)
                continue;
            callback(it->start, it->end, reached == layer);
        }
    }
}

} // namespace Edit
