#pragma once

// The rule that one thread issues GPU work through a context at a time, and
// its check at every call of the context. The bound state and the barrier
// tracking have no lock of their own, and a draw or dispatch uses whatever
// was bound before it; so two faults break them: a call made while another
// thread is inside one (overlap), and a draw or dispatch whose bindings
// were last changed by another thread (interleaving: another thread bound
// state between this thread's bindings and its draw). Either stops the
// program with a report, in every build: the check is a few atomic
// operations per call. A sequence that another thread abandoned (bindings
// without a draw, after an error) is no fault: the next thread binds its
// own state before it draws. Internal to the GPU layer.
#include <atomic>
#include <thread>

namespace Platform::Gpu {

class IssueCheck {
public:
    // What a call does to the sequence of bindings that a draw or dispatch
    // consumes.
    enum class Call {
        Bind,     // binds state for a later draw or dispatch
        Use,      // a draw or dispatch, which uses the bound state
        Reset,    // unbinds everything
        Separate, // needs no bound state (copies, clears, uploads, submits)
    };

    // The check of one call, for its duration. A call made inside a call of
    // the same thread (a clear through clearView) passes.
    class Turn {
    public:
        Turn(IssueCheck& check, Call call);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        IssueCheck& check_;
        Call call_;
        bool nested_ = false;
    };

private:
    [[noreturn]] static void fail(const char* text);

    // The thread inside a call, none between calls.
    std::atomic<std::thread::id> issuer_{};
    // The thread that last changed the bindings, none after a reset. Read
    // and written only by the thread inside a call.
    std::atomic<std::thread::id> binder_{};
};

} // namespace Platform::Gpu
