#pragma once

#include <memory>
#include <unordered_map>

namespace Edit {

class Group;

// The group numbering of one file read or write (and of one paste or scene
// copy). Writing: a group gets the next number, from 1, when its first
// member is written. Reading: the first object naming a number creates a
// new empty group for it. Number 0 means no group.
class GroupNumberMap {
public:
    // The group's number, assigned on first use; 0 for no group.
    int getNumber(const std::shared_ptr<Group>& group);
    // The group of a number, created on first use; none for 0.
    std::shared_ptr<Group> getGroup(int number);
    // The new group standing for a source group, created on first use.
    std::shared_ptr<Group> remap(const std::shared_ptr<Group>& source);

private:
    std::unordered_map<const Group*, int> numbers_;
    std::unordered_map<int, std::shared_ptr<Group>> groups_;
    int next_ = 1;
};

} // namespace Edit
