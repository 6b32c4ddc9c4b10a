/*
 * Holds freed device memory in one list ordered by age and hands a block out again on an exact
 * match of type and size. Nothing here calls Vulkan, so blocks put into `freed` are left for the
 * caller to release.
 */
#include "platform/gpu/SpareMemory.h"

#include <algorithm>

namespace Platform::Gpu {

VkDeviceMemory SpareMemory::take(uint32_t type, VkDeviceSize size)
{
    if (size < MinimumBytes)
        return VK_NULL_HANDLE;
    // The newest first: its pages are the likeliest still in the caches.
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
        if (it->type == type && it->size == size) {
            VkDeviceMemory memory = it->memory;
            bytes_ -= it->size;
            // The base of a reverse iterator lies one element behind it, so the next iterator's
            // base is this block.
            blocks_.erase(std::next(it).base());
            return memory;
        }
    }
    return VK_NULL_HANDLE;
}

bool SpareMemory::keep(VkDeviceMemory memory, uint32_t type, VkDeviceSize size, uint64_t serial,
                       std::vector<VkDeviceMemory>& freed)
{
    if (size < MinimumBytes || size > CapacityBytes)
        return false;
    size_t drop = 0;
    // Stops before the list runs out, since bytes_ sums the kept sizes and `size` alone fits.
    while (bytes_ + size > CapacityBytes) {
        bytes_ -= blocks_[drop].size;
        freed.push_back(blocks_[drop].memory);
        ++drop;
    }
    blocks_.erase(blocks_.begin(), blocks_.begin() + ptrdiff_t(drop));
    blocks_.push_back({memory, type, size, serial});
    bytes_ += size;
    return true;
}

void SpareMemory::expire(uint64_t serial, std::vector<VkDeviceMemory>& freed)
{
    if (serial <= KeptSubmissions)
        return;
    // At serial 100, blocks kept before 36 go.
    uint64_t oldest = serial - KeptSubmissions;
    size_t drop = 0;
    while (drop < blocks_.size() && blocks_[drop].serial < oldest) {
        bytes_ -= blocks_[drop].size;
        freed.push_back(blocks_[drop].memory);
        ++drop;
    }
    blocks_.erase(blocks_.begin(), blocks_.begin() + ptrdiff_t(drop));
}

void SpareMemory::clear(std::vector<VkDeviceMemory>& freed)
{
    for (const Block& block : blocks_)
        freed.push_back(block.memory);
    blocks_.clear();
    bytes_ = 0;
}

} // namespace Platform::Gpu
