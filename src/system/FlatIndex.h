#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace System {

// An open-addressing index from a text key to items stored elsewhere (the
// items own their keys and never move). One hash per look-up and no
// allocation per item keep large ini files quick to read.
template <typename Item, typename KeyOf>
class FlatIndex {
public:
    static size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

    Item* find(std::string_view key, size_t hash) const
    {
        if (slots_.empty())
            return nullptr;
        const Slot& slot = slots_[probe(key, hash)];
        return slot.item;
    }

    // Adds an item whose key is absent.
    void insert(Item* item, size_t hash)
    {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        slots_[probe(KeyOf{}(*item), hash)] = {hash, item};
        ++count_;
    }

    void clear()
    {
        slots_.clear();
        count_ = 0;
    }

    size_t size() const { return count_; }

private:
    struct Slot {
        size_t hash = 0;
        Item* item = nullptr;
    };

    // The slot holding the key, or the empty slot where it belongs.
    size_t probe(std::string_view key, size_t hash) const
    {
        size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (!slot.item || (slot.hash == hash && KeyOf{}(*slot.item) == key))
                return i;
        }
    }

    void grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (!slot.item)
                continue;
            size_t i = slot.hash & mask;
            while (slots_[i].item)
                i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

} // namespace System
