#include "platform/sync/DescriptorNotifier.h"

#include <QObject>
#include <QSocketNotifier>

namespace Platform::Sync {

struct DescriptorNotifier::Impl {
    Descriptor* descriptor;
    std::function<void()> callback;
    QSocketNotifier* notifier;

    Impl(Descriptor& d, std::function<void()> c)
        : descriptor(&d), callback(std::move(c)), notifier(new QSocketNotifier(d.fd(), QSocketNotifier::Read))
    {
    }
};

DescriptorNotifier::DescriptorNotifier(Descriptor& descriptor, std::function<void()> callback)
    : impl_(std::make_unique<Impl>(descriptor, std::move(callback)))
{
    Impl* impl = impl_.get();
    QObject::connect(impl->notifier, &QSocketNotifier::activated, [impl] {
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
    impl_->notifier->setEnabled(false);
    impl_->notifier->disconnect();
    impl_->notifier->deleteLater();
}

} // namespace Platform::Sync
