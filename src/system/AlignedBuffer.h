#pragma once

#include <cstddef>
#include <cstdint>

namespace System {

// A grow-only block aligned to 32 bytes, for data that vector code and the
// codecs read in wide loads. Grows like DataBuffer, never shrinks.
class AlignedBuffer {
public:
    static constexpr size_t alignment = 32;

    AlignedBuffer() = default;
    ~AlignedBuffer();
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;

    // Makes `size` bytes available; see DataBuffer::allocMemory.
    void allocMemory(uint32_t size);

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }

private:
    void release();

    uint8_t* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
};

} // namespace System
