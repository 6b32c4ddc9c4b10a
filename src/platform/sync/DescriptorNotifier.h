#pragma once

#include "platform/sync/Descriptor.h"

#include <functional>
#include <memory>

namespace Platform::Sync {

// Runs a callback on the thread that made it (the main thread) each time a
// descriptor is signalled, through that thread's Qt event loop, as a message
// loop that also waits on handles would. What a wait takes (a timer's
// expiry, a semaphore unit) is taken before the callback runs; a set
// manual-reset event keeps calling until it is reset.
class DescriptorNotifier {
public:
    DescriptorNotifier(Descriptor& descriptor, std::function<void()> callback);
    ~DescriptorNotifier();
    DescriptorNotifier(const DescriptorNotifier&) = delete;
    DescriptorNotifier& operator=(const DescriptorNotifier&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform::Sync
