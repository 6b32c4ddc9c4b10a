// The main thread's transaction while a reader (a render frame) holds the
// project: the transaction waits through the window side's event loop, and
// a timer on the main thread keeps beating meanwhile. The figure is the
// longest stretch between two beats while the reader held the lock: the
// longest stop of the event loop, which must stay far below the frame.
#include "edit/EditService.h"
#include "edit/TypedEdits.h"
#include "edit/UpdateSection.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"
#include "window/EventLoopLockWaiter.h"

#include <QCoreApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// What the main thread does while the frame holds the project.
enum class Step { Transaction, TypedValueThenTransaction };

void run(benchmark::State& state, Step step)
{
    application();
    System::Singleton<Undo::UndoService> undo;
    Edit::EditService service;
    Window::EventLoopLockWaiter waiter(nullptr);
    Edit::EditService::setLockWaiter(&waiter);
    const std::chrono::milliseconds frame(state.range(0));

    QTimer heartbeat;
    heartbeat.setInterval(0);
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    bool held = false;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        if (held)
            longest = std::max(longest, now - last);
        last = now;
    });
    heartbeat.start();
    int field = 0;
    for (auto _ : state) {
        std::promise<void> reading;
        std::thread reader([&] {
            Edit::ReadSection section = service.acquireReadSection();
            reading.set_value();
            std::this_thread::sleep_for(frame);
        });
        reading.get_future().wait();
        held = true;
        last = Clock::now();
        if (step == Step::TypedValueThenTransaction)
            service.typedEdits.post(&field, [&field](Edit::UpdateSection&) { ++field; });
        {
            Edit::UpdateSection edit(&service);
            edit.scene->displayLayer = edit.scene->displayLayer + 1;
        }
        held = false;
        reader.join();
    }
    heartbeat.stop();
    Edit::EditService::setLockWaiter(nullptr);
    state.counters["longest_stop_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    state.counters["waits"] = static_cast<double>(service.mainThreadWaits());
    state.counters["blocks"] = static_cast<double>(service.mainThreadBlocks());
}

void BM_TransactionDuringFrame(benchmark::State& state)
{
    run(state, Step::Transaction);
}
BENCHMARK(BM_TransactionDuringFrame)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TypedValueAndTransactionDuringFrame(benchmark::State& state)
{
    run(state, Step::TypedValueThenTransaction);
}
BENCHMARK(BM_TypedValueAndTransactionDuringFrame)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
