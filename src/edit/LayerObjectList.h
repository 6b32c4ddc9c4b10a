#pragma once

#include "edit/Layer.h"
#include "edit/Object.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Edit {

// One control object of a slot that acts on the layers below it.
struct LayerRange {
    int start;
    int end;
    int reach; // layers below that it reaches; 1000000 = all
};

// One layer slot: its settings and its objects. Changes append and mark;
// the scene's upkeep sorts, purges and re-indexes only marked slots, so the
// halving searches below are valid outside an edit transaction.
class LayerObjectList {
public:
    explicit LayerObjectList(int index);
    LayerObjectList(const LayerObjectList&) = delete;
    LayerObjectList& operator=(const LayerObjectList&) = delete;

    std::vector<ObjectPtr> objects;
    bool needSort = false;
    bool needPurge = false;
    bool needRangeIndex = false;
    std::shared_ptr<Layer> layer;
    std::vector<LayerRange> rangeIndex;

    // Position of the first object whose end is not before the frame.
    size_t lowerBoundByEnd(int frame) const;
    // Position of the first object whose start is after the frame.
    size_t upperBoundByStart(int frame) const;
    ObjectPtr getObjectAtFrame(int frame) const;
    // Among the objects overlapping [a, b], the one whose start or end lies
    // nearest the middle; the earlier one wins a tie.
    ObjectPtr findNearestObject(int a, int b) const;

    template <typename Predicate>
    void removeObjectsIf(Predicate predicate)
    {
        objects.erase(std::remove_if(objects.begin(), objects.end(), predicate), objects.end());
    }

    // Detaches the settings (their index becomes -1) and installs fresh
    // defaults with the same index; returns the fresh ones.
    std::shared_ptr<Layer> resetLayer();

    // Upkeep of this slot at position index (marks cleared).
    void update(int index);
};

} // namespace Edit
