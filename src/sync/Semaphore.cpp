/*
 * Wraps a descriptor as an optional counting semaphore: until setMax has created it, acquire and
 * release return at once.
 */
#include "sync/Semaphore.h"

#include "system/Exception.h"

#include <cerrno>

namespace Sync {

void Semaphore::setMax(int32_t n)
{
    // This test comes first, so once the semaphore exists even a negative n is ignored.
    if (handle_.valid() || n == 0)
        return;
    if (n < 0) {
        errno = EINVAL;
        throw System::Exception::win32Error("CreateSemaphore", "Sync::Semaphore::setMax");
    }
    // Creating into a local leaves the handle and maximum unchanged on failure, so setMax can be
    // called again.
    Platform::Sync::Descriptor created = Platform::Sync::Descriptor::createSemaphore(static_cast<uint32_t>(n));
    if (!created.valid())
        throw System::Exception::win32Error("CreateSemaphore", "Sync::Semaphore::setMax");
    handle_ = std::move(created);
    maximum_ = n;
}

void Semaphore::acquire()
{
    if (!handle_.valid())
        return;
    if (handle_.wait(-1) != 1)
        throw System::Exception::win32Error("WaitForSingleObject", "Sync::Semaphore::acquire");
}

void Semaphore::release(int32_t count)
{
    if (!handle_.valid() || count <= 0)
        return;
    if (!handle_.signal(static_cast<uint64_t>(count)))
        throw System::Exception::win32Error("ReleaseSemaphore", "Sync::Semaphore::release");
}

} // namespace Sync
