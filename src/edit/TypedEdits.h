#pragma once

#include <atomic>
#include <deque>
#include <functional>

namespace Edit {

class EditService;
class UpdateSection;

// Every change a control of the settings windows makes to the model, on its
// way in: typed text and numbers, slider and curve drags, arrows and wheel
// turns, check boxes, choices, colours.
//
// A key, a click or a motion changes its control at once; the model takes
// the change inside an edit transaction, which needs the edit lock
// exclusively, while a render frame holds the lock shared for the whole
// frame (a slow script, a large scene). So that no control waits for a
// frame, each change is queued here as one step and applied as soon as the
// lock is free: at once when nobody reads, else when the last reader lets
// go (the end of a read section asks the main thread to try again). The
// steps queued meanwhile go in together, in the order they were made, under
// one hold of the lock: a step that opens an undo step of its own is its
// own undo step, and a gesture (a drag from press to release, a number
// typed up to Enter) is one undo step however many of its values waited.
//
// Every press and drag of the main thread that holds an undo step open
// (the timeline, the layer header, the preview's handles, the controls)
// opens and closes it here, never on the undo service directly: a step
// opened beside the queue would land before the values still waiting in
// it, take their records or drop them as stale. A gesture that begins
// while the step of another is still open (its end not yet come) closes
// that one first as its own step; a gesture's end closes its own step only.
//
// Whatever else reads or changes the model on the main thread applies them
// first, waiting for the lock like any transaction: every transaction (the
// commands, undo), saving, the save question on close, and the window side
// before a menu command or a shortcut runs. A control whose change waits is
// ahead of the model and keeps what it shows (`holds`).
//
// Threads: the queue, its steps and `settle`/`trySettle` belong to the main
// thread. `readerLeft` runs on whichever thread ends a read section; it only
// reads `waiting_` and sets `wakePosted_`, which the main thread clears.
class TypedEdits {
public:
    // One change, applied inside the transaction it is given, with the flags
    // and the undo records it needs; a step that opens an undo step
    // (`beginUndo`) has it closed after it.
    using Step = std::function<void(UpdateSection& edit)>;

    explicit TypedEdits(EditService& service) : service_(service) {}
    TypedEdits(const TypedEdits&) = delete;
    TypedEdits& operator=(const TypedEdits&) = delete;

    // Queues the change a control made to `source` (the item or layer it
    // edits) and applies what waits when the lock is free now.
    void post(const void* source, Step step);
    // Queues a step that keeps the model's own housekeeping (the timeline's
    // layer slots) and changes nothing the project file keeps: it is no
    // change the close must ask about.
    void postHousekeeping(const void* source, Step step);
    // A gesture on `source` begins: a step still open goes into the history
    // as it is, the gesture's undo step opens and `record` pushes the
    // records of the state before it. The values of the gesture are posted
    // as steps that record nothing.
    void openGesture(const void* source, Step record);
    // The gesture on `source` ends: its undo step is committed. The end of
    // a gesture whose step another one already closed closes nothing.
    void closeGesture(const void* source);
    // Whether an undo step is open once what waits is applied, from the
    // step as it is now (`stepOpenNow`) through each gesture begun or ended
    // that waits.
    bool stepOpenAfter(bool stepOpenNow) const;
    // Whether a change of `source` waits: its control is ahead of the model
    // and must not take the model's value back.
    bool holds(const void* source) const;
    bool empty() const { return steps_.empty(); }
    // Whether a change the user made still waits (housekeeping aside).
    bool changesWait() const;
    // Applies what waits, waiting for the lock. Nothing happens inside a
    // transaction of this thread, which applied them when it began.
    void settle() { apply(true, true); }
    // `settle` on the edit service's queue, for the window side and the
    // undo walks: nothing without a service, off the main thread or inside
    // a transaction.
    static void settleCurrent();
    // Applies what waits when the lock is free now; true when nothing
    // waits any more.
    bool trySettle();
    // `trySettle` on the edit service's queue, for the window side where
    // nothing must wait for a frame (a field left); the same conditions as
    // `settleCurrent`.
    static void trySettleCurrent();
    // A read section ended, on any thread: while steps wait, the main thread
    // is asked (once until it tried) to apply them.
    void readerLeft();

private:
    // Gestures begin and end with steps of their own kind.
    enum class Kind { Change, Housekeeping, GestureBegin, GestureEnd };
    // Whether the end of `source`'s gesture closes the step open now, of
    // the gesture `owner` (null: a step no gesture opened).
    static bool endCloses(const void* owner, const void* source) { return !owner || owner == source; }
    struct Entry {
        const void* source;
        Step step;
        Kind kind;
    };
    void push(Entry entry);
    // `waited`: some of the steps waited for the lock, and the controls
    // that kept their own values meanwhile read the model again afterwards.
    bool apply(bool wait, bool waited);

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
