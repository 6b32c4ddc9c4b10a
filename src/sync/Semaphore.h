#pragma once

#include "platform/sync/Descriptor.h"

#include <cstdint>

namespace Sync {

// A counting semaphore that bounds a queue: absent (unbounded) until
// setMax creates it with n free units. Acquiring takes a unit, blocking
// while none is free; releasing gives units back.
class Semaphore {
public:
    Semaphore() = default;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Creates the semaphore once with n free units of at most n; later calls
    // and n = 0 change nothing. Failure (also a negative n) throws the error
    // exception for "CreateSemaphore" in "Sync::Semaphore::setMax".
    void setMax(int32_t n);
    bool exists() const { return handle_.valid(); }
    int32_t max() const { return maximum_; }

    // Without a semaphore both do nothing. A failed wait throws the error
    // exception for "WaitForSingleObject" in "Sync::Semaphore::acquire".
    void acquire();
    void release(int32_t count = 1);

    Platform::Sync::Descriptor& handle() { return handle_; }

private:
    Platform::Sync::Descriptor handle_;
    int32_t maximum_ = 0;
};

} // namespace Sync
