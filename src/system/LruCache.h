#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

namespace System {

// A map of expensive objects (open media files, temporary images) bounded by
// the sum of their sizes: whenever the total exceeds the limit, the least
// recently stored entries go. The owner decides what a size means (1 per
// entry makes the limit a count) and serialises every call with its own
// mutex; the map has no lock.
template <typename Key, typename Value = std::shared_ptr<void>>
class LruCache {
public:
    struct Entry {
        int64_t size;
        Value value;
        Key key;
    };
    using EntryList = std::list<Entry>;

    explicit LruCache(int64_t limit) : index_(8), limit_(limit)
    {
        index_.max_load_factor(1.0f);
        trim();
    }

    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    // Stores the value at the front, replacing (and releasing) an entry of
    // the same key. An entry larger than the limit is accepted and evicted by
    // the trim that follows, with every older entry.
    void put(const Key& key, Value value, int64_t size)
    {
        if (auto found = index_.find(key); found != index_.end()) {
            total_ -= found->second->size;
            list_.erase(found->second);
            index_.erase(found);
        }
        list_.push_front(Entry{size, std::move(value), key});
        index_.emplace(key, list_.begin());
        total_ += size;
        trim();
    }

    // Evicts from the back while the total is greater than the limit; a
    // total equal to the limit is allowed.
    void trim()
    {
        while (total_ > limit_ && !list_.empty()) {
            Entry& last = list_.back();
            total_ -= last.size;
            index_.erase(last.key);
            list_.pop_back();
        }
    }

    // Look-up without changing the order; null when absent.
    Entry* find(const Key& key)
    {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &*found->second;
    }

    // Look-up that counts as a fresh store: the entry moves to the front.
    Entry* touch(const Key& key)
    {
        auto found = index_.find(key);
        if (found == index_.end())
            return nullptr;
        list_.splice(list_.begin(), list_, found->second);
        return &*found->second;
    }

    // Removes one entry; false when there was none.
    bool erase(const Key& key)
    {
        auto found = index_.find(key);
        if (found == index_.end())
            return false;
        total_ -= found->second->size;
        list_.erase(found->second);
        index_.erase(found);
        return true;
    }

    void clear()
    {
        index_.clear();
        list_.clear();
        total_ = 0;
    }

    // The owner trims after changing the limit.
    void setLimit(int64_t limit) { limit_ = limit; }
    int64_t limit() const { return limit_; }
    int64_t total() const { return total_; }
    size_t count() const { return list_.size(); }
    bool empty() const { return list_.empty(); }

    // Entries from the most to the least recently stored.
    const EntryList& entries() const { return list_; }

private:
    EntryList list_;
    std::unordered_map<Key, typename EntryList::iterator> index_;
    int64_t limit_;
    int64_t total_ = 0;
};

} // namespace System
