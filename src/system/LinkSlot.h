#pragma once

#include <memory>
#include <utility>

namespace System {

// The one pointer through which a service reaches a window that comes and
// goes (a panel that is rebuilt in place). The window subscribes and keeps
// the subscription as a member; when the subscription ends it empties the
// slot only while the slot still holds that window's link. So a panel that
// goes after its successor has subscribed leaves the successor linked, and
// a subscription that outlives the service touches nothing. Main thread
// only, as the windows are.
template <typename T>
class LinkSlot {
public:
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription() { end(); }
        Subscription(Subscription&& other) noexcept
            : slot_(std::move(other.slot_)), link_(std::exchange(other.link_, nullptr))
        {
        }
        Subscription& operator=(Subscription&& other) noexcept
        {
            if (this != &other) {
                end();
                slot_ = std::move(other.slot_);
                link_ = std::exchange(other.link_, nullptr);
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

        // Empties the slot when it still holds this subscription's link.
        void end()
        {
            if (auto held = slot_.lock(); held && *held == link_)
                *held = nullptr;
            slot_.reset();
            link_ = nullptr;
        }

    private:
        friend class LinkSlot;
        Subscription(const std::shared_ptr<T*>& slot, T* link) : slot_(slot), link_(link) {}

        std::weak_ptr<T*> slot_;
        T* link_ = nullptr;
    };

    // Links `link` in place of whatever was linked until the returned
    // subscription ends.
    [[nodiscard]] Subscription subscribe(T* link)
    {
        *link_ = link;
        return Subscription(link_, link);
    }
    // Links without a subscription (null unlinks), for owners whose
    // lifetime the caller bounds itself.
    void set(T* link) { *link_ = link; }

    T* get() const { return *link_; }
    T* operator->() const { return *link_; }
    T& operator*() const { return **link_; }
    explicit operator bool() const { return *link_ != nullptr; }

private:
    std::shared_ptr<T*> link_ = std::make_shared<T*>(nullptr);
};

} // namespace System
