#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Platform::Gpu {
class Buffer;
}

namespace Media {

// A vertex buffer with its own copy of the vertices.
class VertexBufferCommon {
public:
    VertexBufferCommon() = default;
    VertexBufferCommon(uint32_t count, uint32_t stride, uint32_t topology);

    // Makes the GPU buffer of count x stride bytes from `vertices` (or
    // empty); the owned array keeps a copy.
    void create(const void* vertices, uint32_t count, uint32_t stride);
    // Sends the owned array to the GPU buffer, making it when missing.
    void update();

    std::shared_ptr<Platform::Gpu::Buffer> buffer;
    uint32_t count = 0;
    uint32_t stride = 0;
    uint32_t topology = 5; // 4 triangle list, 5 triangle strip
    std::vector<uint8_t> vertices;
};

} // namespace Media
