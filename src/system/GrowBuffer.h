#pragma once

#include <cstddef>
#include <cstdint>

namespace System {

// A grow-only heap block reused from frame to frame and from block to
// block: it grows to the largest request and never shrinks, so that steady
// playback and export allocate nothing. DataBuffer and AlignedBuffer are
// its kinds; each fixes the alignment of the block and the place named in
// its out-of-memory error.
class GrowBuffer {
public:
    GrowBuffer(const GrowBuffer&) = delete;
    GrowBuffer& operator=(const GrowBuffer&) = delete;

    // Makes `size` bytes available. A larger request replaces the block
    // (contents not kept); a smaller one only sets the size. Throws the
    // out-of-memory error, leaving the buffer empty.
    void allocMemory(uint32_t size);

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }

protected:
    GrowBuffer(size_t alignment, const char* place) noexcept : alignment_(alignment), place_(place) {}
    ~GrowBuffer();
    // Only a kind moves into its own kind, so the alignment always matches.
    GrowBuffer(GrowBuffer&& other) noexcept;
    GrowBuffer& operator=(GrowBuffer&& other) noexcept;

private:
    void release();

    size_t alignment_;
    const char* place_;
    uint8_t* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
};

} // namespace System
