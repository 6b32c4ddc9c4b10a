/*
 * Owns one heap block that grows on demand and passes from object to object by move; data_,
 * capacity_ and size_ change together, so a null block always goes with zero sizes.
 */
#include "system/AlignedBuffer.h"

#include "system/Exception.h"

#include <cerrno>
#include <new>
#include <utility>

namespace System {

AlignedBuffer::~AlignedBuffer()
{
    release();
}

AlignedBuffer::AlignedBuffer(AlignedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0))
{
}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void AlignedBuffer::release()
{
    // The aligned delete has to match the aligned new in allocMemory, with the same alignment
    // value.
    if (data_)
        ::operator delete[](data_, std::align_val_t(alignment));
    data_ = nullptr;
    capacity_ = 0;
    size_ = 0;
}

void AlignedBuffer::allocMemory(uint32_t size)
{
    // The old block goes first, so growing loses its bytes and a failed allocation leaves an empty
    // buffer. A smaller request keeps the block: 100, then 60, gives capacity_ 100 and size_ 60.
    if (capacity_ < size) {
        release();
        data_ = static_cast<uint8_t*>(::operator new[](size, std::align_val_t(alignment), std::nothrow));
        if (!data_)
            throw Exception::systemError("System::AlignedBuffer::allocMemory", ENOMEM);
        capacity_ = size;
    }
    size_ = size;
}

} // namespace System
