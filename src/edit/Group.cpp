#include "edit/Group.h"

#include "edit/LayerObjectList.h"
#include "edit/Object.h"
#include "edit/Scene.h"

#include <algorithm>

namespace Edit {

std::shared_ptr<Group> Group::create()
{
    return std::make_shared<Group>();
}

std::vector<std::shared_ptr<Object>> Group::getObjectList(const Group* group, const Scene& scene)
{
    std::vector<std::shared_ptr<Object>> list;
    if (!group)
        return list;
    for (Object* member : group->members_) {
        if (member->layer < 0)
            continue;
        const LayerObjectList& slot = scene.getLayer(member->layer);
        std::shared_ptr<Object> found = slot.findNearestObject(member->start, member->start);
        // Mid-transaction the slot may not be sorted yet: fall back to a scan
        // so a member is never confused with its neighbour.
        if (found.get() != member) {
            found.reset();
            for (const auto& object : slot.objects)
                if (object.get() == member) {
                    found = object;
                    break;
                }
        }
        if (found)
            list.push_back(std::move(found));
    }
    // The member set has no order of its own; give callers a stable one.
    std::sort(list.begin(), list.end(), [](const ObjectPtr& a, const ObjectPtr& b) {
        return a->layer != b->layer ? a->layer < b->layer : a->start < b->start;
    });
    return list;
}

} // namespace Edit
