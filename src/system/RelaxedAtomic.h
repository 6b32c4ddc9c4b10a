#pragma once

#include <atomic>

namespace System {

// A value that one thread writes and others may read at any time without a
// lock, where only the value itself matters (view state such as the
// timeline's scroll position, read by plug-ins on their own threads): every
// access is a relaxed atomic load or store. Copies copy the value.
template <typename T>
class RelaxedAtomic {
public:
    RelaxedAtomic(T value = T{}) : value_(value) {}
    RelaxedAtomic(const RelaxedAtomic& other) : value_(other.load()) {}
    RelaxedAtomic& operator=(const RelaxedAtomic& other)
    {
        store(other.load());
        return *this;
    }
    RelaxedAtomic& operator=(T value)
    {
        store(value);
        return *this;
    }

    operator T() const { return load(); }
    T load() const { return value_.load(std::memory_order_relaxed); }
    void store(T value) { value_.store(value, std::memory_order_relaxed); }

private:
    std::atomic<T> value_;
};

} // namespace System
