#include "platform/sync/Thread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform::Sync {

void setCurrentThreadName(const char* name)
{
    char shortName[16] = {};
    size_t length = std::min<size_t>(std::strlen(name), 15);
    // Do not leave half of a UTF-8 sequence at the end.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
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
