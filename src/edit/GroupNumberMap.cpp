/*
 * Links groups and numbers through two separate tables, one per direction; remap chains them, so
 * members sharing a source group end up sharing one new group.
 */
#include "edit/GroupNumberMap.h"

#include "edit/Group.h"

namespace Edit {

int GroupNumberMap::getNumber(const std::shared_ptr<Group>& group)
{
    if (!group)
        return 0;
    // An existing number is kept, so next_ advances only for a new group.
    auto [it, added] = numbers_.try_emplace(group.get(), next_);
    if (added)
        ++next_;
    return it->second;
}

std::shared_ptr<Group> GroupNumberMap::getGroup(int number)
{
    if (number == 0)
        return {};
    std::shared_ptr<Group>& group = groups_[number];
    if (!group)
        group = Group::create();
    return group;
}

std::shared_ptr<Group> GroupNumberMap::remap(const std::shared_ptr<Group>& source)
{
    return getGroup(getNumber(source));
}

} // namespace Edit
