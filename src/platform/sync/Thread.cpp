#include "platform/sync/Thread.h"

#include "platform/encoding/Utf8Cut.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>

namespace Platform::Sync {

void setCurrentThreadName(const char* name)
{
    char shortName[16] = {};
    const size_t length = Platform::Encoding::utf8Prefix(name, std::strlen(name), sizeof shortName - 1);
    std::memcpy(shortName, name, length);
    pthread_setname_np(pthread_self(), shortName);
}

const char* currentThreadName()
{
    thread_local char name[16];
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        name[0] = '\0';
    return name;
}

int setCurrentThreadPriority(int priority)
{
    // Thread priorities count from the process's own priority, so a program
    // started under `nice` keeps its offset. The process's nice value is
    // read once, from the main thread (the thread group leader), before any
    // setting changed it; errno tells a nice of -1 from a failure.
    static const int processNice = [] {
        errno = 0;
        const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
        return errno == 0 ? value : 0;
    }();
    // Windows spreads its useful range over -2..2 with two outliers (-15,
    // 15); five nice steps per level keeps the order and stays in -20..19.
    const int nice = std::clamp(processNice - priority * 5, -20, 19);
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    if (::setpriority(PRIO_PROCESS, tid, nice) != 0)
        return errno;
    return 0;
}

} // namespace Platform::Sync

namespace Platform::Sync {

namespace {

void* runBody(void* pointer)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(pointer));
    (*body)();
    return nullptr;
}

// The lowest address of the calling thread's stack, looked up once per
// thread; null when the system does not tell.
const char* stackLowest()
{
    thread_local const char* lowest = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0)
            return static_cast<const char*>(nullptr);
        void* address = nullptr;
        size_t size = 0;
        const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0;
        size_t guard = 0;
        pthread_attr_getguardsize(&attributes, &guard);
        pthread_attr_destroy(&attributes);
        // The guard pages at the bottom are reported as part of the stack
        // on some systems; they are never usable.
        return known ? static_cast<const char*>(address) + guard : static_cast<const char*>(nullptr);
    }();
    return lowest;
}

} // namespace

SizedThread::~SizedThread()
{
    // Like std::thread: a thread neither joined nor detached is a fault of
    // the owner; it is detached rather than ending the process.
    if (started_)
        pthread_detach(handle_);
}

void SizedThread::start(std::function<void()> body, size_t stackBytes)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    size_t current = 0;
    pthread_attr_getstacksize(&attributes, &current);
    if (stackBytes > current)
        pthread_attr_setstacksize(&attributes, stackBytes);
    auto* owned = new std::function<void()>(std::move(body));
    const int error = pthread_create(&handle_, &attributes, &runBody, owned);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete owned;
        throw std::system_error(error, std::generic_category(), "pthread_create");
    }
    started_ = true;
    made_ = true;
}

void SizedThread::join()
{
    if (!started_)
        return;
    started_ = false;
    pthread_join(handle_, nullptr);
}

void SizedThread::detach()
{
    if (!started_)
        return;
    started_ = false;
    pthread_detach(handle_);
}

bool SizedThread::isCurrent() const { return made_ && pthread_equal(handle_, pthread_self()); }

size_t stackRoomLeft()
{
    const char* lowest = stackLowest();
    char here = 0;
    const char* current = &here;
    if (!lowest)
        return SIZE_MAX;
    return current > lowest ? static_cast<size_t>(current - lowest) : 0;
}

} // namespace Platform::Sync
