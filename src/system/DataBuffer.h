#pragma once

#include <cstdint>

namespace System {

// A grow-only heap block reused from frame to frame and from block to
// block: it grows to the largest request and never shrinks, so that steady
// playback and export allocate nothing.
class DataBuffer {
public:
    DataBuffer() = default;
    ~DataBuffer();
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;
    DataBuffer(DataBuffer&& other) noexcept;
    DataBuffer& operator=(DataBuffer&& other) noexcept;

    // Makes `size` bytes available. A larger request replaces the block
    // (contents not kept); a smaller one only sets the size. Throws the
    // out-of-memory error, leaving the buffer empty.
    void allocMemory(uint32_t size);

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }

private:
    void release();

    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    uint8_t* data_ = nullptr;
};

} // namespace System
