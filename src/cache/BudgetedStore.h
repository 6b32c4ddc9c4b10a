#pragma once

#include "cache/CacheSettings.h"
#include "system/Config.h"
#include "worker/PreLoadCache.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Cache {

// A preloading store whose byte budget is one size setting of the "Cache"
// section: read when the store is made, written back when it goes. The
// image, audio and model caches each hold one, declared last so that its
// loader thread stops before the members its loaders use go.
template <typename Key, typename Value>
class BudgetedStore {
public:
    using Store = Worker::PreLoadCache<Key, Value>;
    using Pointer = std::shared_ptr<Value>;
    // Bytes an entry counts against the budget.
    using SizeOf = uint64_t (*)(const Value&);

    BudgetedStore(const char* sizeKey, int defaultMegabytes, int32_t queueBound, SizeOf sizeOf)
        : megabytes_(defaultMegabytes), parameter_(section_, sizeKey, &megabytes_, defaultMegabytes),
          sizeOf_(sizeOf), store_(queueBound, 0)
    {
        loadCacheSection(section_, binding_);
        store_.setLimit(megabytes_);
    }
    ~BudgetedStore()
    {
        store_.stop();
        binding_.reset();
    }
    BudgetedStore(const BudgetedStore&) = delete;
    BudgetedStore& operator=(const BudgetedStore&) = delete;

    Store& store() { return store_; }
    int megabytes() const { return megabytes_; }
    void setLimit(int megabytes)
    {
        megabytes_ = megabytes;
        store_.setLimit(megabytes);
    }
    // Stores a loaded entry at its size; an empty one is not stored.
    void put(const Key& key, const Pointer& value)
    {
        if (value)
            store_.store(key, value, sizeOf_(*value));
    }
    // As put, but an empty entry releases the key's waiters with nothing:
    // what a producer calls when it could not make the entry.
    void putOrAbandon(const Key& key, const Pointer& value)
    {
        if (value)
            store_.store(key, value, sizeOf_(*value));
        else
            store_.abandon(key);
    }

private:
    System::Config::Section section_{"Cache"};
    int megabytes_;
    System::Config::Int parameter_;
    std::optional<System::Config::SectionBinding> binding_;
    SizeOf sizeOf_;
    Store store_;
};

} // namespace Cache
