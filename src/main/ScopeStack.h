#pragma once

#include "system/Singleton.h"

#include <functional>
#include <memory>
#include <vector>

namespace Main {

// The singleton scopes that start-up has opened, closed in exactly the
// reverse order: by shutdown, or from wherever start-up failed.
class ScopeStack {
public:
    ScopeStack() = default;
    ~ScopeStack() { closeAll(); }
    ScopeStack(const ScopeStack&) = delete;
    ScopeStack& operator=(const ScopeStack&) = delete;

    template <typename T>
    T* open()
    {
        auto scope = std::make_shared<System::Singleton<T>>();
        closers_.push_back([scope]() mutable { scope.reset(); });
        return System::Singleton<T>::instance();
    }

    // Any other owned thing released in order with the scopes (explorer
    // panels, the menu set).
    void push(std::function<void()> closer) { closers_.push_back(std::move(closer)); }

    void closeAll()
    {
        while (!closers_.empty()) {
            auto closer = std::move(closers_.back());
            closers_.pop_back();
            closer();
        }
    }

    size_t size() const { return closers_.size(); }

private:
    std::vector<std::function<void()>> closers_;
};

} // namespace Main
