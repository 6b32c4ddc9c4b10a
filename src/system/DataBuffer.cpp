/*
 * Keeps a byte block on the ordinary heap that only gets larger until release or a move empties
 * it.
 */
#include "system/DataBuffer.h"

#include "system/Exception.h"

#include <cerrno>
#include <new>
#include <utility>

namespace System {

DataBuffer::~DataBuffer()
{
    release();
}

DataBuffer::DataBuffer(DataBuffer&& other) noexcept
    : size_(std::exchange(other.size_, 0)), capacity_(std::exchange(other.capacity_, 0)),
      data_(std::exchange(other.data_, nullptr))
{
}

DataBuffer& DataBuffer::operator=(DataBuffer&& other) noexcept
{
    // Without this test a move onto itself would free the block it is about to take.
    if (this != &other) {
        release();
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

void DataBuffer::release()
{
    delete[] data_;
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

void DataBuffer::allocMemory(uint32_t size)
{
    // Bytes are not carried over to a larger block. Freeing before allocating means both never
    // exist at once. Asking an empty buffer for 0 bytes allocates nothing and leaves data_ null.
    if (capacity_ < size) {
        release();
        data_ = new (std::nothrow) uint8_t[size];
        if (!data_)
            throw Exception::systemError("System::DataBuffer::allocMemory", ENOMEM);
        capacity_ = size;
    }
    size_ = size;
}

} // namespace System
