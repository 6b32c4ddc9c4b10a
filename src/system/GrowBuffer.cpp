/*
 * Holds one aligned heap block and replaces it only when a request exceeds its capacity: 100, then
 * 40, then 200 bytes allocates, keeps the block, allocates anew. A move leaves the source empty
 * but with its alignment and place, so it can allocate again.
 */
#include "system/GrowBuffer.h"

#include "system/Exception.h"

#include <cerrno>
#include <new>
#include <utility>

namespace System {

GrowBuffer::~GrowBuffer()
{
    release();
}

GrowBuffer::GrowBuffer(GrowBuffer&& other) noexcept
    : alignment_(other.alignment_), place_(other.place_), data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)), size_(std::exchange(other.size_, 0))
{
}

GrowBuffer& GrowBuffer::operator=(GrowBuffer&& other) noexcept
{
    // A self-move would otherwise release the block it is to keep.
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void GrowBuffer::release()
{
    if (data_)
        ::operator delete[](data_, std::align_val_t(alignment_));
    data_ = nullptr;
    capacity_ = 0;
    size_ = 0;
}

void GrowBuffer::allocMemory(uint32_t size)
{
    if (capacity_ < size) {
        // Released before the new request, so that a failure leaves an empty buffer and two blocks
        // are not held at once.
        release();
        data_ = static_cast<uint8_t*>(::operator new[](size, std::align_val_t(alignment_), std::nothrow));
        if (!data_)
            throw Exception::systemError(place_, ENOMEM);
        capacity_ = size;
    }
    size_ = size;
}

} // namespace System
