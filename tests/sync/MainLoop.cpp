#include "sync/MainLoop.h"

#include <QMetaObject>
#include <QTimer>

namespace Test {

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "plomer2-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                 : new QCoreApplication(argc, argv);
    return *app;
}

void MainLoop::done()
{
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
    if (!done_)
        loop_.exec();
    // A done() queued before the bound still counts.
    QCoreApplication::sendPostedEvents(&loop_);
    return done_;
}

} // namespace Test
