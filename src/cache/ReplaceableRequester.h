#pragma once

#include <mutex>
#include <utility>

namespace Cache {

// The producer of nested scenes' entries for a cache: the render worker of
// the running program unless another was put in (tests, tools). Set on the
// main thread, read on the loader and render threads, hence the lock.
template <typename Requester>
class ReplaceableRequester {
public:
    // An empty function goes back to the fallback.
    void set(Requester requester)
    {
        std::lock_guard lock(mutex_);
        requester_ = std::move(requester);
    }
    // The one put in, else what the fallback makes (empty when it has none).
    template <typename Fallback>
    Requester get(Fallback fallback) const
    {
        {
            std::lock_guard lock(mutex_);
            if (requester_)
                return requester_;
        }
        return fallback();
    }

private:
    mutable std::mutex mutex_;
    Requester requester_;
};

} // namespace Cache
