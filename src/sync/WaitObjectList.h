#pragma once

#include "platform/sync/Descriptor.h"

#include <functional>
#include <map>
#include <memory>

namespace Platform::Sync {
class DescriptorNotifier;
}

namespace Sync {

// The handles the main loop waits on besides its window events, each with
// the callback it runs on the main thread when the handle is signalled
// (timers of the player and the log view, export progress, script waits).
// Used on the main thread only; the window service owns the program's list.
class WaitObjectList {
public:
    WaitObjectList();
    ~WaitObjectList();
    WaitObjectList(const WaitObjectList&) = delete;
    WaitObjectList& operator=(const WaitObjectList&) = delete;

    // Registers the handle, replacing an earlier callback of the same handle.
    // The handle must stay alive until it is removed.
    void add(Platform::Sync::Descriptor& handle, std::function<void()> callback);
    // Unregisters the handle; unknown handles are ignored. A callback may
    // remove its own handle.
    void remove(const Platform::Sync::Descriptor& handle);
    bool contains(const Platform::Sync::Descriptor& handle) const;
    size_t size() const { return entries_.size(); }

private:
    std::map<int, std::unique_ptr<Platform::Sync::DescriptorNotifier>> entries_;
};

} // namespace Sync
