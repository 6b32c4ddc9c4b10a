#pragma once

#include "system/GrowBuffer.h"

namespace System {

// The grow-only block aligned to 32 bytes, for data that vector code and
// the codecs read in wide loads.
class AlignedBuffer : public GrowBuffer {
public:
    static constexpr size_t alignment = 32;

    AlignedBuffer() noexcept : GrowBuffer(alignment, "System::AlignedBuffer::allocMemory") {}
};

} // namespace System
