#include "edit/EditService.h"
#include "edit/Group.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"
#include "TestEffects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

using namespace Edit;

namespace {

// Counts every stop but changes the scene only while it plays. Unless the frame is to be kept, the
// cursor goes back to where playback began. The scene is borrowed and may be null.
struct RecordingPlayback : PlaybackLink {
    Scene* scene = nullptr;
    int stops = 0;
    void stop(bool keepFrame) override
    {
        ++stops;
        if (scene && scene->playing) {
            scene->playing = false;
            if (!keepFrame)
                scene->cursorFrame = scene->playStartFrame;
        }
    }
};

// The tests set the key states by hand. A code of 0 means that no watcher is set, so writing 0 to
// it plays the part of a key release.
struct FakeKeys : KeyWatchLink {
    bool ctrl = false;
    bool capture = false;
    Window::WindowMouse* watcher = nullptr;
    int code = 0;
    bool hasKeyReleaseWatcher() const override { return code != 0; }
    int keyReleaseWatcherCode() const override { return code; }
    void setKeyReleaseWatcher(Window::WindowMouse* control, int keyCode) override
    {
        watcher = control;
        code = keyCode;
    }
    bool hasKeyboardCapture() const override { return capture; }
    bool isControlKeyDown() const override { return ctrl; }
};

struct EditServiceFixture : testing::Test {
    // Declared before the service, so the undo singleton exists when the service is built and
    // outlives it.
    System::Singleton<Undo::UndoService> undoScope;
    EditService service;
    Scene& scene() { return *service.currentScene(); }
};

} // namespace

TEST_F(EditServiceFixture, StartsWithRootSceneCurrent)
{
    EXPECT_EQ(service.project.currentSceneId, 0);
    EXPECT_EQ(scene().name, L"Root");
    EXPECT_EQ(service.getSceneName(0), L"Root");
    EXPECT_EQ(service.getSceneName(4), L"");
    EXPECT_EQ(undoScope.instance()->history(), &scene().undoSteps);
    // A fresh service already counts one transaction; the counts in the next test build on this.
    EXPECT_EQ(service.transactionCount(), 1u);
}

TEST_F(EditServiceFixture, TransactionHoldsTheLockAndCountsItself)
{
    {
        UpdateSection edit(&service);
        EXPECT_TRUE(service.isLockedByThisThread());
        EXPECT_EQ(edit.scene, service.currentScene());
        // The lock is not re-entrant: a nested transaction or a read section
        // on the same thread is refused instead of waiting for itself.
        EXPECT_THROW(UpdateSection nested(&service), std::runtime_error);
        EXPECT_THROW(service.acquireReadSection(), std::runtime_error);
    }
    EXPECT_FALSE(service.isLockedByThisThread());
    // One from the start and one for the outer section; the refused nested one is not counted.
    EXPECT_EQ(service.transactionCount(), 2u);
    ReadSection read = service.acquireReadSection();
    EXPECT_EQ(read.scene, service.currentScene());
}

TEST_F(EditServiceFixture, CommandThatThrowsStillReleasesAndCommits)
{
    ObjectPtr control = scene().createObject(0, 0, 9);
    EditTest::addRangeControl(*control, 1);
    auto undo = undoScope.instance();
    // The section is destroyed while the exception unwinds, before any check below runs. Its lock,
    // its open undo step and the layer upkeep must all be settled by then.
    EXPECT_THROW(
        {
            UpdateSection edit(&service);
            edit.updateLayer = true;
            edit.beginUndo();
            EXPECT_TRUE(undo->isStepOpen());
            undo->pushObjectLayerRange(control);
            EditTest::IntItem& item = static_cast<EditTest::RangeControl&>(*control->effects[0]).layers;
            item.value = 4;
            throw std::runtime_error("command failed");
        },
        std::runtime_error);
    EXPECT_FALSE(service.isLockedByThisThread());
    EXPECT_FALSE(undo->isStepOpen());
    EXPECT_TRUE(undo->isModified());
    EXPECT_EQ(scene().undoSteps.steps.size(), 1u);
    // The index entry shows that the requested upkeep ran in spite of the throw.
    EXPECT_EQ(scene().getLayer(0).rangeIndex.size(), 1u);
    // Taking the lock once more would be refused if this thread still held it.
    ReadSection read = service.acquireReadSection();
}

TEST_F(EditServiceFixture, UpkeepDropsADeletedFocusObject)
{
    ObjectPtr object;
    {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        object = edit.scene->createObject(2, 10, 40);
    }
    service.setFocusObject(object);
    EXPECT_EQ(scene().highestLayer, 2);
    // The last frame is the end of the furthest object, here 40; with no objects left it falls
    // back to 0.
    EXPECT_EQ(scene().lastFrame, 40);
    {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        edit.scene->removeObject(object);
    }
    // Nothing in the test clears the focus: the end of the section that removed the object has to.
    EXPECT_FALSE(scene().focusObject);
    EXPECT_TRUE(scene().getLayer(2).objects.empty());
    EXPECT_EQ(scene().lastFrame, 0);
}

TEST_F(EditServiceFixture, BeginningAnEditStopsPlaybackAndRewinds)
{
    RecordingPlayback player;
    player.scene = &scene();
    service.setPlaybackLink(&player);
    scene().playing = true;
    scene().playStartFrame = 12;
    // Cursor and start frame differ, so the check for 12 tells a rewind from a plain stop that
    // would leave 80.
    scene().cursorFrame = 80;
    { UpdateSection edit(&service); }
    EXPECT_EQ(player.stops, 1);
    EXPECT_FALSE(scene().playing);
    EXPECT_EQ(scene().cursorFrame, 12);
    // The player is a local and goes before the service does, so the link is taken back first.
    service.setPlaybackLink(nullptr);
}

TEST_F(EditServiceFixture, CurrentLayerIsClampedToTheSlots)
{
    {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        // One object on layer 4 gives the slots 0 to 4, so 99 is clamped to 4. The result tells
        // whether the cursor layer changed, not whether the request was in range.
        edit.scene->createObject(4, 0, 9);
    }
    EXPECT_FALSE(service.setCurrentLayer(-5)); // clamps to 0, already there
    EXPECT_TRUE(service.setCurrentLayer(99));
    EXPECT_EQ(scene().cursorLayer, 4);
    EXPECT_FALSE(service.setCurrentLayer(4));
    EXPECT_TRUE(service.setCurrentLayer(-5));
    EXPECT_EQ(scene().cursorLayer, 0);
}

TEST_F(EditServiceFixture, CurrentFrameStopsAtTheLastFrameAndCanPullTheFocus)
{
    ObjectPtr first, second;
    {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        first = edit.scene->createObject(1, 0, 99);
        // Ends at 299, which becomes the limit for the cursor.
        second = edit.scene->createObject(1, 100, 299);
    }
    service.setCurrentFrame(1000);
    EXPECT_EQ(scene().cursorFrame, 299);
    service.setCurrentFrame(-3);
    EXPECT_EQ(scene().cursorFrame, 0);

    service.setFocusObject(first);
    // Frame 150 lies in the second object, yet the focus stays on the first while the follow
    // setting is off.
    service.setCurrentFrame(150);
    EXPECT_EQ(scene().focusObject, first);
    service.settings.moveFrameFollowFocusObject = 1;
    service.setCurrentFrame(160);
    EXPECT_EQ(scene().focusObject, second);
}

TEST_F(EditServiceFixture, CustomFrameSteps)
{
    {
        // The long object keeps the limit at the last frame out of the way of the largest case,
        // which lands on 1000.
        UpdateSection edit(&service);
        edit.updateLayer = true;
        edit.scene->createObject(0, 0, 10000);
    }
    // Each case starts at frame 100. With an f the number counts frames, so "5f" gives 95 or 105.
    // A plain number counts 30 frames per unit: "1.5" moves 45 to 145, and "0.5" backwards moves
    // 15 to 85. Text in neither form, such as ".5" or "5ff", leaves the cursor at 100.
    struct Case {
        const wchar_t* text;
        int direction;
        int expected;
    } cases[] = {
        {L"5f", -1, 95}, {L"5f", 1, 105}, {L"1.5", 1, 145}, {L"1", 1, 130}, {L"0.5", -1, 85},
        {L"30", 1, 1000}, {L".5", 1, 100}, {L"abc", 1, 100}, {L"5ff", 1, 100}, {L"", 1, 100},
    };
    for (const Case& c : cases) {
        service.setCurrentFrame(100);
        service.moveCustomFrame(c.text, c.direction);
        EXPECT_EQ(scene().cursorFrame, c.expected) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST_F(EditServiceFixture, SelectingOnALockedLayerCountsButSelectsNothing)
{
    ObjectPtr free, locked;
    {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        free = edit.scene->createObject(0, 0, 9);
        locked = edit.scene->createObject(1, 0, 9);
        edit.scene->layers[1]->layer->lock = true;
    }
    // The result is true although nothing was selected, so callers can't take it as proof of a
    // selection.
    EXPECT_TRUE(service.addSelectObject(locked, true));
    EXPECT_TRUE(scene().selection.empty());
    EXPECT_TRUE(service.addSelectObject(free, true));
    EXPECT_FALSE(service.addSelectObject(free, true));
    EXPECT_EQ(scene().selection.objects.size(), 1u);
    service.clearSelectObject(true);
    EXPECT_FALSE(free->selected);
}

TEST_F(EditServiceFixture, ClickOnEmptySpaceKeepsTheSelectionWhileCtrlIsHeld)
{
    FakeKeys keys;
    service.setKeyWatchLink(&keys);
    ObjectPtr object;
    {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        object = edit.scene->createObject(0, 0, 9);
    }
    // Serves only as a distinct non-null address. FakeKeys stores it without using it, and nothing
    // may call through it.
    auto* control = reinterpret_cast<Window::WindowMouse*>(&keys);
    service.selectObject(control, object, false);
    EXPECT_EQ(keys.code, KeyWatchLink::keyControl);
    // Clears the watcher that the selection set, so the next check sees a new one.
    keys.code = 0;

    keys.ctrl = true;
    service.clearSelectObjectByClick(control);
    EXPECT_EQ(keys.code, KeyWatchLink::keyControl);
    EXPECT_TRUE(object->selected);
    // The second click finds the Ctrl watcher already set and must still keep the selection.
    service.clearSelectObjectByClick(control);
    EXPECT_TRUE(object->selected);

    keys.ctrl = false;
    keys.code = 0;
    keys.capture = true;
    service.clearSelectObjectByClick(control);
    EXPECT_EQ(keys.code, KeyWatchLink::keyCapture);
    EXPECT_TRUE(object->selected);

    // The capture watcher is still set at this point; without Ctrl or capture that alone does not
    // hold the selection.
    keys.capture = false;
    service.clearSelectObjectByClick(control);
    EXPECT_FALSE(object->selected);
    service.setKeyWatchLink(nullptr);
}

TEST_F(EditServiceFixture, AdjustTargetLayerRangeReachesTheLowestSelectedLayer)
{
    ObjectPtr top, middle, bottom;
    {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        top = edit.scene->createObject(0, 0, 9);
        middle = edit.scene->createObject(2, 0, 9);
        bottom = edit.scene->createObject(5, 0, 9);
        // Only the upper two objects get a range control; the bottom one just marks how far down
        // the ranges must reach.
        EditTest::addRangeControl(*top, 1);
        EditTest::addRangeControl(*middle, 1);
    }
    for (const ObjectPtr& o : {top, middle, bottom})
        service.addSelectObject(o, false);
    service.adjustTargetLayerRange();
    // The cast needs a RangeControl as first effect, so this must not be used on bottom.
    auto range = [](const ObjectPtr& o) { return static_cast<EditTest::RangeControl&>(*o->effects[0]).layers.value; };
    // The range is the distance to the lowest selected layer: 5 - 0 = 5 for top and 5 - 2 = 3 for
    // middle.
    EXPECT_EQ(range(top), 5);
    EXPECT_EQ(range(middle), 3);
    EXPECT_EQ(scene().getLayer(0).rangeIndex[0].reach, 5);
    EXPECT_EQ(scene().undoSteps.steps.size(), 1u);
    // Both changes belong to one step, so a single undo takes them back together.
    EXPECT_EQ(scene().undoSteps.steps.front().size(), 2u);

    // Undo restores the values through the item's before record.
    {
        UpdateSection edit(&service);
        // Items are restored last to first, the reverse of how they were recorded.
        for (auto it = scene().undoSteps.steps.front().rbegin(); it != scene().undoSteps.steps.front().rend(); ++it)
            (*it)->restoreBefore(edit);
        // The restored items must ask for both updates themselves; the end of the section then
        // brings the reach back to 1.
        EXPECT_TRUE(edit.updateLayer && edit.rebuildSetting);
    }
    EXPECT_EQ(range(top), 1);
    EXPECT_EQ(scene().getLayer(0).rangeIndex[0].reach, 1);
}

// A reader on another thread takes the lock shared and must never see the
// model between a change and the upkeep that ends it.
TEST_F(EditServiceFixture, ReaderNeverSeesAHalfDoneChange)
{
    ObjectPtr object;
    {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        object = edit.scene->createObject(0, 0, 9);
        // Creates all slots up to 7 beforehand, matching the layers i % 8 used by the loop.
        edit.scene->ensureLayer(7);
    }
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> violations{0};
    std::promise<void> firstRead;
    auto reader = std::async(std::launch::async, [&] {
        bool signalled = false;
        while (!done.load()) {
            // A new section for each pass, so the lock is let go between passes and the writer
            // gets its turn.
            ReadSection read = service.acquireReadSection();
            int listed = 0;
            for (int i = 0; i < read.scene->layerCount(); ++i)
                for (const ObjectPtr& o : read.scene->getLayer(i).objects) {
                    ++listed;
                    // A layer still waiting for its purge or sort would mean that the reader got
                    // in before the upkeep.
                    if (o->layer != i || read.scene->getLayer(i).needPurge || read.scene->getLayer(i).needSort)
                        ++violations;
                }
            // The object's length is kept at 10 frames by every transaction.
            if (listed != 1 || object->end - object->start != 9)
                ++violations;
            ++reads;
            // A promise can be set only once; a second set_value would throw.
            if (!signalled) {
                signalled = true;
                firstRead.set_value();
            }
        }
    });
    // Without this wait all 300 edits could be over before the reader thread starts, and nothing
    // would be tested.
    firstRead.get_future().wait();
    for (int i = 1; i <= 300; ++i) {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        edit.scene->setObjectLayer(object, i % 8);
        // Between the two writes the length is wrong: at i = 1 the object briefly runs from 1 to
        // 9, a difference of 8. A reader let in here would count a violation.
        object->start = i;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        object->end = i + 9;
    }
    done = true;
    // Waits for the thread and passes on an exception thrown in it.
    reader.get();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(violations.load(), 0);
}

TEST_F(EditServiceFixture, WriterWaitsForAnOpenReader)
{
    ObjectPtr object;
    {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        object = edit.scene->createObject(0, 0, 9);
    }
    std::promise<void> holding;
    std::promise<void> release;
    // Starts at a value that is neither the old end 9 nor the new end 50.
    std::atomic<int> seenEnd{-1};
    auto reader = std::async(std::launch::async, [&] {
        ReadSection read = service.acquireReadSection();
        holding.set_value();
        release.get_future().wait();
        // Read while the section is still open, so it must be the old end even though the writer
        // is already asking for the lock.
        seenEnd = object->end;
    });
    holding.get_future().wait();
    // The flag is set only once the writer is about to take the lock, so
    // that a lock that did not wait would let it see the flag unset.
    std::atomic<bool> released{false};
    std::promise<void> locking;
    auto writer = std::async(std::launch::async, [&] {
        // Transactions are main-thread work; here a second thread stands in
        // for it only to show that the exclusive lock waits for the reader.
        locking.set_value();
        UpdateSection edit(&service);
        object->end = 50;
        return released.load();
    });
    locking.get_future().wait();
    // Must come before the release: the writer may get the lock right after it and would otherwise
    // still read false.
    released = true;
    release.set_value();
    reader.get();
    // The writer got the lock only once the reader was let go.
    EXPECT_TRUE(writer.get());
    EXPECT_EQ(seenEnd.load(), 9);
    EXPECT_EQ(object->end, 50);
}

TEST(EditSettings, LoadFromAndSaveToTheGlobalSettingsFile)
{
    System::Singleton<System::GlobalSetting> global;
    System::IniFile& file = System::GlobalSetting::get();
    file.getOrCreateValue("Edit", "CustomMoveFrameA").text = "12f";
    // Text that is no number makes the service fall back to 5, and that value is written back over
    // it.
    file.getOrCreateValue("Edit", "AutoBackupInterval").text = "not a number";
    {
        // The settings are loaded when the service is built and saved when it is destroyed, so the
        // file is checked only after the inner block.
        EditService service;
        EXPECT_EQ(service.settings.customMoveFrameA, L"12f");
        EXPECT_EQ(service.settings.autoBackupInterval, 5);
        EXPECT_EQ(service.settings.customMoveFrameD, L"60");
        service.settings.moveFrameFollowFocusObject = 1;
    }
    EXPECT_EQ(file.getOrCreateValue("Edit", "MoveFrameFollowFocusObject").text, "1");
    EXPECT_EQ(file.getOrCreateValue("Edit", "AutoBackupInterval").text, "5");
    EXPECT_EQ(file.getOrCreateValue("Edit", "CustomMoveFrameA").text, "12f");
}
