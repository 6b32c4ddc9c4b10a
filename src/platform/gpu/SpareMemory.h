#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace Platform::Gpu {

// Device memory of images and large uploads that have gone, kept a while
// for the next of the same size. An export or a playback makes the same
// images and uploads every frame, and on a software device fresh memory is
// ordinary process memory that costs a page fault per page on first touch
// and a shootdown of every thread's mappings when it is returned. A reused
// block holds what its last user left; fresh memory is just as undefined to
// the device, so passes write every pixel they later read.
// Not thread-safe: the device core guards it with its mutex.
class SpareMemory {
public:
    // Smaller blocks come from the allocator's heap without page faults.
    static constexpr VkDeviceSize MinimumBytes = VkDeviceSize(1) << 20;
    // At most this much is kept: about two 1080p frames' images.
    static constexpr VkDeviceSize CapacityBytes = VkDeviceSize(192) << 20;
    // A block not taken within this many submissions after it was kept goes.
    static constexpr uint64_t KeptSubmissions = 64;

    // A block of exactly `size` bytes of memory type `type`, or null.
    VkDeviceMemory take(uint32_t type, VkDeviceSize size);
    // Keeps a block freed at submission `serial`; false when it is too
    // small to keep. Blocks that no longer fit go into `freed`, oldest first.
    bool keep(VkDeviceMemory memory, uint32_t type, VkDeviceSize size, uint64_t serial,
              std::vector<VkDeviceMemory>& freed);
    // Moves the blocks kept before `serial - KeptSubmissions` into `freed`.
    void expire(uint64_t serial, std::vector<VkDeviceMemory>& freed);
    // Moves every block into `freed`.
    void clear(std::vector<VkDeviceMemory>& freed);

    VkDeviceSize bytes() const { return bytes_; }

private:
    struct Block {
        VkDeviceMemory memory;
        uint32_t type;
        VkDeviceSize size;
        uint64_t serial;
    };
    // Oldest first.
    std::vector<Block> blocks_;
    VkDeviceSize bytes_ = 0;
};

} // namespace Platform::Gpu
