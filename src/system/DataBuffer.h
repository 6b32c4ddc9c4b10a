#pragma once

#include "system/GrowBuffer.h"

namespace System {

// The grow-only block with the heap's own alignment.
class DataBuffer : public GrowBuffer {
public:
    DataBuffer() noexcept : GrowBuffer(__STDCPP_DEFAULT_NEW_ALIGNMENT__, "System::DataBuffer::allocMemory") {}
};

} // namespace System
