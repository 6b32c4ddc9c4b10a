#pragma once

#include <cstdint>
#include <memory>

namespace Platform::Gpu {
class Buffer;
}

namespace Media {

// The maker of constant buffers; the buffers belong to whoever asked.
struct ConstantBufferCommon {
    // Releases what `buffer` held and makes a constant buffer of `size`
    // bytes (a multiple of 16), filled from `data` when given.
    static void create(std::shared_ptr<Platform::Gpu::Buffer>& buffer, const void* data, uint32_t size);
};

} // namespace Media
