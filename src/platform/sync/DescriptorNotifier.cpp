#include "platform/sync/DescriptorNotifier.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

namespace Platform::Sync {

struct DescriptorNotifier::Impl {
    Descriptor* descriptor;
    std::function<void()> callback;
    // Owned by the application as well: a notifier left for the loop to
    // delete when no loop runs again (the last one of a run) goes with the
    // application instead of being lost.
    QPointer<QSocketNotifier> notifier;

    Impl(Descriptor& d, std::function<void()> c)
        : descriptor(&d), callback(std::move(c)),
          notifier(new QSocketNotifier(d.fd(), QSocketNotifier::Read, applicationInThisThread()))
    {
    }

    static QObject* applicationInThisThread()
    {
        QCoreApplication* application = QCoreApplication::instance();
        return application && application->thread() == QThread::currentThread() ? application : nullptr;
    }
};

DescriptorNotifier::DescriptorNotifier(Descriptor& descriptor, std::function<void()> callback)
    : impl_(std::make_unique<Impl>(descriptor, std::move(callback)))
{
    Impl* impl = impl_.get();
    QObject::connect(impl->notifier.data(), &QSocketNotifier::activated, [impl] {
        // Someone else may have taken the signal since the loop looked.
        if (!impl->descriptor->tryTake())
            return;
        // The callback may unregister (and so destroy) this notifier; keep
        // the callable alive until it returns.
        std::function<void()> callback = impl->callback;
        callback();
    });
}

DescriptorNotifier::~DescriptorNotifier()
{
    // A callback may unregister its own handle while Qt is still inside the
    // notifier's signal: silence it now and let the loop delete it later.
    if (!impl_->notifier)
        return;
    impl_->notifier->setEnabled(false);
    impl_->notifier->disconnect();
    impl_->notifier->deleteLater();
}

} // namespace Platform::Sync
