/*
 * Lets a test wait on Qt's main event loop until a result, an exception or a time limit ends the
 * wait. An exception leaving an event handler is parked in the application object and quits the
 * innermost loop, so run() returns false unless done() was handled first. The test then fetches it
 * with takeLoopException().
 */
#include "sync/MainLoop.h"

#include <QMetaObject>
#include <QTimer>

namespace Test {

namespace {

QEventLoop* running = nullptr;

class GuardedCoreApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (...) {
            if (!pending)
                pending = std::current_exception();
            // exit() would also end every later loop of this test process.
            if (running)
                running->quit();
            return false;
        }
    }

    std::exception_ptr pending;
};

GuardedCoreApplication* guarded = nullptr;

} // namespace

QCoreApplication& application()
{
    // Qt keeps references to these for the application's whole life, hence static.
    static int argc = 1;
    static char name[] = "plomer2-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        guarded = new GuardedCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

std::exception_ptr takeLoopException()
{
    if (!guarded)
        return nullptr;
    std::exception_ptr e = guarded->pending;
    guarded->pending = nullptr;
    return e;
}

void MainLoop::done()
{
    // Queued, so done_ changes only on the loop's own thread and needs no lock; a call made before
    // run() takes effect once the loop turns.
    QMetaObject::invokeMethod(
        &loop_,
        [this] {
            done_ = true;
            loop_.quit();
        },
        Qt::QueuedConnection);
}

bool MainLoop::run(int boundMilliseconds)
{
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop_, &QEventLoop::quit);
    bound.start(boundMilliseconds);
    if (!done_) {
        QEventLoop* outer = running;
        running = &loop_;
        loop_.exec();
        running = outer;
    }
    return done_;
}

} // namespace Test
