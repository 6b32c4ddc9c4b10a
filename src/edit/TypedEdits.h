#pragma once

#include <atomic>
#include <deque>
#include <functional>

namespace Edit {

class EditService;
class UpdateSection;

// Text typed into the settings fields on its way into the model.
//
// A key changes its field at once; the model takes the change inside an edit
// transaction, which needs the edit lock exclusively, while a render frame
// holds the lock shared for the whole frame (a slow script, a large scene).
// So that no key waits for a frame, each change is queued here as one step
// and applied as soon as the lock is free: at once when nobody reads, else
// when the last reader lets go (the end of a read section asks the main
// thread to try again). The steps queued meanwhile go in together, under one
// hold of the lock, each still its own undo step, as they would have at
// their keys.
//
// Whatever else reads or changes the model on the main thread applies them
// first, waiting for the lock like any transaction: every transaction (the
// commands, undo), saving, the save question on close, and the window side
// before a menu command or a shortcut runs and when a field loses the
// keyboard.
//
// Threads: the queue, its steps and `settle`/`trySettle` belong to the main
// thread. `readerLeft` runs on whichever thread ends a read section; it only
// reads `waiting_` and sets `wakePosted_`, which the main thread clears.
class TypedEdits {
public:
    // One typed change, applied inside the transaction it is given, with the
    // flags and the undo records it needs; the step is opened by the step
    // itself (`beginUndo`) and closed after it.
    using Step = std::function<void(UpdateSection& edit)>;

    explicit TypedEdits(EditService& service) : service_(service) {}
    TypedEdits(const TypedEdits&) = delete;
    TypedEdits& operator=(const TypedEdits&) = delete;

    // Queues the change a field made to `source` (the item it edits) and
    // applies what waits when the lock is free now.
    void post(const void* source, Step step);
    // Whether a change of `source` waits: its field is ahead of the model
    // and must not take the model's text back.
    bool holds(const void* source) const;
    bool empty() const { return steps_.empty(); }
    // Applies what waits, waiting for the lock. Nothing happens inside a
    // transaction of this thread, which applied them when it began.
    void settle() { apply(true); }
    // `settle` on the edit service's queue, for the window side and the
    // undo walks: nothing without a service, off the main thread or inside
    // a transaction.
    static void settleCurrent();
    // Applies what waits when the lock is free now; true when nothing
    // waits any more.
    bool trySettle();
    // A read section ended, on any thread: while steps wait, the main thread
    // is asked (once until it tried) to apply them.
    void readerLeft();

private:
    struct Entry {
        const void* source;
        Step step;
    };
    bool apply(bool wait);

    EditService& service_;
    std::deque<Entry> steps_;
    // A transaction applying the queue is open (its end's listeners may
    // begin transactions of their own, which do not apply it again).
    bool applying_ = false;
    // Steps wait for a reader to let the lock go: set before each try, so
    // that a reader holding the lock at the try sees it when it leaves.
    std::atomic<bool> waiting_{false};
    std::atomic<bool> wakePosted_{false};
};

} // namespace Edit
