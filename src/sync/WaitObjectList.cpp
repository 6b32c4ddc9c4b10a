#include "sync/WaitObjectList.h"

#include "platform/sync/DescriptorNotifier.h"

namespace Sync {

WaitObjectList::WaitObjectList() = default;
WaitObjectList::~WaitObjectList() = default;

void WaitObjectList::add(Platform::Sync::Descriptor& handle, std::function<void()> callback)
{
    // The old notifier goes first: two notifiers on one descriptor would
    // both fire.
    entries_.erase(handle.fd());
    entries_.emplace(handle.fd(), std::make_unique<Platform::Sync::DescriptorNotifier>(handle, std::move(callback)));
}

void WaitObjectList::remove(const Platform::Sync::Descriptor& handle)
{
    entries_.erase(handle.fd());
}

bool WaitObjectList::contains(const Platform::Sync::Descriptor& handle) const
{
    return entries_.count(handle.fd()) != 0;
}

} // namespace Sync
