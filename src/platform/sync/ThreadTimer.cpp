#include "platform/sync/ThreadTimer.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace Platform::Sync {

namespace {

std::mutex registryMutex;
std::unordered_map<uintptr_t, QTimer*> registry;
uintptr_t lastId = 0;
// The timer whose tick runs on this thread now (0: none).
thread_local uintptr_t tickingId = 0;

} // namespace

uintptr_t setThreadTimer(uintptr_t id, uint32_t milliseconds, TimerProcedure procedure)
{
    if (!QCoreApplication::instance()) {
        errno = ENOTSUP;
        return 0;
    }
    std::lock_guard lock(registryMutex);
    QTimer* timer = nullptr;
    if (id != 0) {
        auto found = registry.find(id);
        if (found == registry.end() || found->second->thread() != QThread::currentThread()) {
            errno = EINVAL;
            return 0;
        }
        timer = found->second;
        timer->disconnect();
    } else {
        // Ids are never reused, so a tick queued for a killed timer finds
        // nothing rather than a newer timer.
        id = ++lastId;
        timer = new QTimer();
        timer->setTimerType(Qt::PreciseTimer);
        registry.emplace(id, timer);
    }
    QObject::connect(timer, &QTimer::timeout, [procedure, id] {
        const uintptr_t outer = tickingId;
        tickingId = id;
        procedure(id);
        tickingId = outer;
    });
    // As the system timers do, intervals below 10 ms run at 10 ms: a zero
    // interval would otherwise fire on every pass of the loop.
    timer->start(static_cast<int>(std::clamp<uint32_t>(milliseconds, 10, INT32_MAX)));
    return id;
}

bool killThreadTimer(uintptr_t id)
{
    QTimer* timer = nullptr;
    {
        std::lock_guard lock(registryMutex);
        auto found = registry.find(id);
        if (found == registry.end()) {
            errno = EINVAL;
            return false;
        }
        timer = found->second;
        registry.erase(found);
    }
    // Killed on its own thread outside its tick, it goes at once: a deferred
    // delete posted after the loop has ended (backups stopped at exit) would
    // never run. From inside its own tick, or from another thread, it is
    // stopped and left to its thread's loop to delete.
    if (timer->thread() == QThread::currentThread()) {
        timer->stop();
        if (tickingId != id) {
            delete timer;
            return true;
        }
    }
    timer->disconnect();
    timer->deleteLater();
    return true;
}

} // namespace Platform::Sync
