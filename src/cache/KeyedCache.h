#pragma once

#include "cache/BudgetedStore.h"

#include <utility>

namespace Cache {

// The entry and budget operations the keyed caches share, over Derived's
// BudgetedStore member `store_`. The store stays a member of Derived,
// declared last, so that its loader thread stops before the members its
// loaders use go; Derived befriends this class.
template <typename Derived, typename Key, typename Value>
class KeyedCache {
public:
    using Store = Worker::PreLoadCache<Key, Value>;

    template <typename Predicate>
    void removeIf(Predicate predicate)
    {
        budgeted().store().removeIf(std::move(predicate));
    }
    void clear() { budgeted().store().clear(); }
    void setLimit(int megabytes) { budgeted().setLimit(megabytes); }
    int sizeMegabytes() const { return static_cast<const Derived&>(*this).store_.megabytes(); }

    // For callers with keys of their own.
    Store& cache() { return budgeted().store(); }

private:
    BudgetedStore<Key, Value>& budgeted() { return static_cast<Derived&>(*this).store_; }
};

} // namespace Cache
