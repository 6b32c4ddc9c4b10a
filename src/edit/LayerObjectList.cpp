/*
 * Answers which object of a layer stands at or near a frame, and brings the layer's list back in
 * order after changes. The lookups are binary searches, so they need objects sorted by start and
 * not overlapping, which makes the ends ascend as well. Changes only raise flags; update does the
 * pending work.
 */
#include "edit/LayerObjectList.h"

#include "edit/EffectAccess.h"

#include <cstdlib>

namespace Edit {

LayerObjectList::LayerObjectList(int index) : layer(std::make_shared<Layer>(index)) {}

size_t LayerObjectList::lowerBoundByEnd(int frame) const
{
    return std::partition_point(objects.begin(), objects.end(), [frame](const ObjectPtr& o) { return o->end < frame; })
        - objects.begin();
}

size_t LayerObjectList::upperBoundByStart(int frame) const
{
    return std::partition_point(objects.begin(), objects.end(), [frame](const ObjectPtr& o) { return o->start <= frame; })
        - objects.begin();
}

ObjectPtr LayerObjectList::getObjectAtFrame(int frame) const
{
    size_t i = lowerBoundByEnd(frame);
    if (i < objects.size() && objects[i]->start <= frame)
        return objects[i];
    return {};
}

// Among objects touching a to b, picks the one with an edge closest to the middle; a tie keeps the
// earlier. For 10 to 20 the middle is 15, so 5-12 (distance 3) wins over 19-30 (distance 4).
ObjectPtr LayerObjectList::findNearestObject(int a, int b) const
{
    const int middle = (a + b) / 2;
    ObjectPtr best;
    long long bestDistance = 0;
    for (size_t i = lowerBoundByEnd(a); i < objects.size() && objects[i]->start <= b; ++i) {
        const Object& o = *objects[i];
        long long distance = std::min(std::llabs(static_cast<long long>(o.start) - middle),
                                      std::llabs(static_cast<long long>(o.end) - middle));
        if (!best || distance < bestDistance) {
            best = objects[i];
            bestDistance = distance;
        }
    }
    return best;
}

std::shared_ptr<Layer> LayerObjectList::resetLayer()
{
    const int index = layer->index;
    // Marks the old record as detached for whoever still holds it; the slot's position passes to
    // the new one.
    layer->index = -1;
    layer = std::make_shared<Layer>(index);
    return layer;
}

void LayerObjectList::update(int index)
{
    // Purging comes first so that objects now on another layer are neither sorted nor indexed;
    // sorting precedes indexing so that a rebuilt rangeIndex follows start order.
    if (needPurge) {
        removeObjectsIf([index](const ObjectPtr& o) { return o->layer != index; });
        needPurge = false;
    }
    if (needSort) {
        std::stable_sort(objects.begin(), objects.end(),
                         [](const ObjectPtr& a, const ObjectPtr& b) { return a->start < b->start; });
        needSort = false;
    }
    if (needRangeIndex) {
        rangeIndex.clear();
        for (const ObjectPtr& o : objects) {
            if (!o->hasLayerRange)
                continue;
            int reach = layerRangeValue(*o);
            rangeIndex.push_back({o->start, o->end, reach == 0 ? 1000000 : reach});
        }
        needRangeIndex = false;
    }
}

} // namespace Edit
