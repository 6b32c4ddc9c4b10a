#pragma once

#include "platform/gpu/Objects.h"

#include <cstdint>
#include <memory>

namespace Media {

// A staging texture the GPU copies into and the CPU reads.
class CpuAccessBuffer {
public:
    CpuAccessBuffer(uint32_t width, uint32_t height, uint32_t format);

    // Maps the texture for reading for the scope's life (waits for the GPU).
    class MapScope {
    public:
        explicit MapScope(CpuAccessBuffer& buffer);
        ~MapScope();
        MapScope(const MapScope&) = delete;
        MapScope& operator=(const MapScope&) = delete;

        const uint8_t* data() const { return static_cast<const uint8_t*>(mapped.data); }
        uint32_t rowPitch() const { return mapped.rowPitch; }

        CpuAccessBuffer* buffer;
        Platform::Gpu::MappedSubresource mapped;
    };

    std::shared_ptr<Platform::Gpu::Texture> texture;
};

} // namespace Media
