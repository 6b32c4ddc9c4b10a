/*
 * Checks how UndoService::commit() turns pending items into a step of the UndoHistory: items that
 * report no change are dropped, and a step left empty is not stored. The history's cursor counts
 * the undone steps, so the tests set it by hand to imitate an undo. The items restore nothing;
 * they only answer commit().
 */
#include "undo/UndoService.h"

#include <gtest/gtest.h>

using namespace Undo;

namespace {
// An item whose change is decided by the test.
struct FlagItem : UndoItem {
    bool changed;
    explicit FlagItem(bool changed) : changed(changed) {}
    bool commit() override { return changed; }
    void captureBefore() override {}
    void captureAfter() override {}
    void restoreBefore(Edit::UpdateSection&) override {}
    void restoreAfter(Edit::UpdateSection&) override {}
};

// Records one complete step; each value tells whether its item claims a change.
void record(UndoService& service, std::initializer_list<bool> changes)
{
    service.openStep();
    for (bool c : changes)
        service.push(std::make_unique<FlagItem>(c));
    service.commit();
}
} // namespace

TEST(UndoCommit, StepWithoutChangesIsNotStored)
{
    UndoService service;
    UndoHistory history;
    service.setHistory(&history);
    record(service, {true});
    history.cursor = 1; // the step was undone: it can be redone
    record(service, {false, false});
    EXPECT_FALSE(service.isStepOpen());
    EXPECT_EQ(history.steps.size(), 1u);
    EXPECT_EQ(history.cursor, 1);
    EXPECT_TRUE(service.canRedo());
}

TEST(UndoCommit, NewStepDropsRedoableStepsAndKeepsOnlyChangedItems)
{
    UndoService service;
    UndoHistory history;
    service.setHistory(&history);
    record(service, {true});
    record(service, {true});
    history.cursor = 2;
    // Clears the mark left by the first two steps, so the check below speaks for the third alone.
    service.setModified(false);
    record(service, {false, true, true});
    ASSERT_EQ(history.steps.size(), 1u);
    // Both redoable steps are gone, and two of the three items remain in the new one.
    EXPECT_EQ(history.steps.front().size(), 2u);
    EXPECT_EQ(history.cursor, 0);
    EXPECT_TRUE(service.isModified());
    EXPECT_TRUE(service.canUndo());
    EXPECT_FALSE(service.canRedo());
}

TEST(UndoCommit, HistoryKeepsAtMostUndoMaxSteps)
{
    UndoService service;
    UndoHistory history;
    service.setHistory(&history);
    service.setUndoMax(2);
    for (int i = 0; i < 5; ++i)
        record(service, {true});
    EXPECT_EQ(history.steps.size(), 2u);
    // A negative limit keeps no step at all, but the change still marks the project as modified.
    service.setUndoMax(-3);
    service.setModified(false);
    record(service, {true});
    EXPECT_TRUE(history.steps.empty());
    EXPECT_TRUE(service.isModified());
}

TEST(UndoCommit, OpeningAStepDropsStalePendingItems)
{
    UndoService service;
    UndoHistory history;
    service.setHistory(&history);
    // Pushed without an open step. openStep() must discard it, or it would end up in a step it
    // does not belong to.
    service.push(std::make_unique<FlagItem>(true));
    service.openStep();
    EXPECT_TRUE(service.isStepOpen());
    EXPECT_EQ(service.pendingCount(), 0u);
    service.commit();
    EXPECT_TRUE(history.steps.empty());
}
