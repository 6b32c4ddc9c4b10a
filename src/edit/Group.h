#pragma once

#include <memory>
#include <unordered_set>
#include <vector>

namespace Edit {

class Object;
class Scene;

// A set of objects moved and selected together. Members are held by raw
// pointer; each member holds the group by shared pointer, so the group lives
// while any member refers to it. Objects join and leave only through
// Object::joinGroup / Object::leaveGroup, and an object leaves when it is
// destroyed, so the set never holds a freed object.
class Group {
public:
    static std::shared_ptr<Group> create();

    const std::unordered_set<Object*>& members() const { return members_; }
    bool empty() const { return members_.empty(); }
    size_t size() const { return members_.size(); }

    // The members that stand on a layer, each as the shared pointer held by
    // its layer slot; empty when the group is empty.
    static std::vector<std::shared_ptr<Object>> getObjectList(const Group* group, const Scene& scene);

private:
    friend class Object;
    std::unordered_set<Object*> members_;
};

} // namespace Edit
