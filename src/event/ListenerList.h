#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace Event {

class EventInstance;

// One list of subscribers to one kind of change: {owner, callback} entries
// called in the order they were added. Used on the main thread only.
template <typename... Args>
class ListenerList {
public:
    using Callback = std::function<void(Args...)>;

    struct Entry {
        const EventInstance* owner;
        Callback callback;
    };

    // The owner is the subscriber's EventInstance; its destruction removes
    // the entry. A null owner keeps the entry for the rest of the run.
    void add(const EventInstance* owner, Callback callback)
    {
        entries_.push_back(Entry{owner, std::move(callback)});
    }

    // Calls every callback in insertion order; an empty callback raises
    // std::bad_function_call. A callback that changes this very list gets no
    // fixed order, but never a dangling entry: the list is walked by index
    // and each callback is called from its own copy.
    void notify(Args... args) const
    {
        for (size_t i = 0; i < entries_.size(); ++i) {
            Callback callback = entries_[i].callback;
            callback(args...);
        }
    }

    // Removes every entry of the owner; the others keep their order.
    void remove(const EventInstance* owner)
    {
        std::erase_if(entries_, [owner](const Entry& entry) { return entry.owner == owner; });
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

} // namespace Event
