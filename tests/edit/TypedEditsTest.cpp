// The queue of the controls' changes against a reader that holds the edit
// lock on another thread, as a render frame does: nothing waits, the changes
// go in once the reader lets go, in their order, each change or gesture its
// own undo step, exactly as they would have without the reader.
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "event/EventInstance.h"
#include "event/EventService.h"
#include "system/Singleton.h"
#include "undo/UndoItemTemplate.h"
#include "undo/UndoService.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Edit;

namespace {

// A value a control edits, with its undo record.
struct Value {
    int number = 0;
};

struct ValueRecord {
    int number = 0;
    void capture(const Value& target) { number = target.number; }
    static bool commit(ValueRecord& before, ValueRecord& after) { return before.number != after.number; }
    void restore(const std::shared_ptr<Value>& target, UpdateSection& edit) const
    {
        target->number = number;
        edit.notifyObject = true;
    }
};

void pushRecord(UpdateSection& edit, const std::shared_ptr<Value>& value)
{
    ValueRecord before;
    before.capture(*value);
    edit.editService->undoService()->push(
        std::make_unique<Undo::UndoItemTemplate<Value, ValueRecord>>(value, before, ValueRecord{}));
}

// What a control does, in the order the user did it.
enum class Act { Change, Begin, Motion, End };

struct Case {
    const char* name;
    std::vector<Act> acts;
    size_t steps;
};

// A reader of the project on its own thread, as a render frame is, until it
// is let go.
class Reader {
public:
    explicit Reader(EditService& service)
    {
        std::promise<void> entered;
        std::future<void> inside = entered.get_future();
        thread_ = std::thread([&service, &entered, release = release_.get_future()]() mutable {
            ReadSection read = service.acquireReadSection();
            entered.set_value();
            release.wait();
        });
        inside.wait();
    }
    ~Reader() { letGo(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void letGo()
    {
        if (!thread_.joinable())
            return;
        release_.set_value();
        thread_.join();
    }

private:
    std::promise<void> release_;
    std::thread thread_;
};

struct RecordingSettings : SettingWindowLink {
    int refreshes = 0;
    void resetSection() override {}
    void clearEffectSettings() override {}
    bool hasTargetObject() const override { return true; }
    void refreshEffectBlocks() override { ++refreshes; }
    void selectSectionAtFrame(const ObjectPtr&, int32_t) override {}
};

struct QueueFixture : testing::Test {
    int argc = 1;
    char name[8] = "test";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    System::Singleton<Event::EventService> eventScope;
    System::Singleton<Undo::UndoService> undoScope;
    // The program's service: undo walks reach it.
    System::Singleton<EditService> editScope;
    EditService& service = *editScope.instance();
    Event::EventInstance listener;
    std::vector<ObjectPtr> notified;
    ObjectPtr first, second;

    void SetUp() override
    {
        eventScope.instance()->addListener<Event::EventList::ObjectChanged>(
            &listener, [this](const ObjectPtr& object) { notified.push_back(object); });
        UpdateSection edit(&service);
        edit.updateLayer = true;
        first = edit.scene->createObject(0, 0, 49);
        second = edit.scene->createObject(1, 0, 49);
    }

    Undo::UndoService& undo() { return *undoScope.instance(); }
    size_t steps() { return service.currentScene()->undoSteps.steps.size(); }

    // Makes the acts on `value` as the controls post them: a change in an
    // undo step of its own, or a gesture's beginning, motions and end.
    void make(const std::vector<Act>& acts, const std::shared_ptr<Value>& value, const ObjectPtr& object)
    {
        TypedEdits& queue = service.typedEdits;
        for (Act act : acts) {
            switch (act) {
            case Act::Change:
                queue.post(value.get(), [value, object](UpdateSection& edit) {
                    edit.notifyObject = true;
                    edit.object = object;
                    edit.beginUndo();
                    pushRecord(edit, value);
                    value->number += 10;
                });
                break;
            case Act::Begin:
                queue.openGesture(value.get(), [value](UpdateSection& edit) { pushRecord(edit, value); });
                break;
            case Act::Motion:
                queue.post(value.get(), [value, object](UpdateSection& edit) {
                    edit.notifyObject = true;
                    edit.object = object;
                    value->number += 1;
                });
                break;
            case Act::End:
                queue.closeGesture(value.get());
                break;
            }
        }
    }

    // Undoes `count` steps, with the value's number after each.
    std::vector<int> walkBack(size_t count, const std::shared_ptr<Value>& value)
    {
        std::vector<int> numbers;
        for (size_t i = 0; i < count; ++i) {
            undo().undo();
            numbers.push_back(value->number);
        }
        return numbers;
    }
};

const Case cases[] = {
    {"three changes", {Act::Change, Act::Change, Act::Change}, 3},
    {"one gesture of many motions", {Act::Begin, Act::Motion, Act::Motion, Act::Motion, Act::End}, 1},
    {"a gesture between changes",
     {Act::Change, Act::Begin, Act::Motion, Act::Motion, Act::End, Act::Change},
     3},
    {"two gestures", {Act::Begin, Act::Motion, Act::End, Act::Begin, Act::Motion, Act::Motion, Act::End}, 2},
    {"a gesture without a motion", {Act::Begin, Act::End}, 0},
};

} // namespace

// Each row made without a reader and while one holds the lock: with the
// reader nothing goes in and the source is held; once it lets go the value,
// the undo steps and the undo walk are exactly those without it.
TEST_F(QueueFixture, ChangesMadeWhileAReaderHoldsGoInAsTheyWouldHaveWithoutIt)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Undo::UndoHistory& history = service.currentScene()->undoSteps;
        history.steps.clear();
        history.cursor = 0;
        auto plain = std::make_shared<Value>();
        make(c.acts, plain, first);
        EXPECT_TRUE(service.typedEdits.empty());
        EXPECT_EQ(steps(), c.steps);

        auto held = std::make_shared<Value>();
        {
            Reader reader(service);
            make(c.acts, held, first);
            EXPECT_EQ(held->number, 0) << "the model changed while the reader held it";
            EXPECT_TRUE(service.typedEdits.holds(held.get()));
            EXPECT_FALSE(service.typedEdits.holds(plain.get()));
            EXPECT_EQ(steps(), c.steps);
            reader.letGo();
            // The reader's end asks the main thread to try again.
            ASSERT_TRUE(::Test::waitUntil([&] { return service.typedEdits.empty(); }));
        }
        EXPECT_FALSE(service.typedEdits.holds(held.get()));
        EXPECT_EQ(held->number, plain->number);
        EXPECT_EQ(steps(), 2 * c.steps);
        EXPECT_FALSE(undo().isStepOpen());
        // The newest steps are the held run's: undo walks them back as it
        // walks back the plain run's.
        const std::vector<int> heldWalk = walkBack(c.steps, held);
        EXPECT_EQ(heldWalk, walkBack(c.steps, plain));
        EXPECT_EQ(held->number, 0);
        EXPECT_EQ(plain->number, 0);
    }
}

// While changes wait, an undo step counts as open when the last gesture
// waiting began and was not ended; without one waiting, as it is now.
TEST_F(QueueFixture, AStepIsOpenAfterTheQueueAsTheLastWaitingGestureLeavesIt)
{
    const struct {
        const char* name;
        std::vector<Act> acts;
        bool openNow;
        bool open;
    } rows[] = {
        {"nothing waits, no step open", {}, false, false},
        {"nothing waits, a step open", {}, true, true},
        {"a change waits", {Act::Change}, false, false},
        {"a change waits inside an open step", {Act::Change}, true, true},
        {"a gesture begun", {Act::Begin, Act::Motion}, false, true},
        {"a gesture begun and ended", {Act::Begin, Act::Motion, Act::End}, false, false},
        {"the end of a gesture whose beginning went in", {Act::Motion, Act::End}, true, false},
        {"a second gesture begun", {Act::Begin, Act::End, Act::Begin}, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto value = std::make_shared<Value>();
        Reader reader(service);
        make(row.acts, value, first);
        EXPECT_EQ(service.typedEdits.stepOpenAfter(row.openNow), row.open);
        reader.letGo();
        ASSERT_TRUE(::Test::waitUntil([&] { return service.typedEdits.empty(); }));
        if (undo().isStepOpen())
            undo().commit();
    }
}

// The changes that waited go in under one transaction: it tells of the one
// object they all changed, or of every object, and the rows that kept their
// own values read the model again; a change that went in at once does not
// make them read.
TEST_F(QueueFixture, ChangesThatWaitedTellOfTheirObjectAndRefreshTheRows)
{
    RecordingSettings settings;
    service.setSettingWindowLink(&settings);
    const ObjectPtr none;
    const struct {
        const char* name;
        std::vector<ObjectPtr> objects;
        ObjectPtr told;
    } rows[] = {
        {"one object", {first, first, first}, first},
        {"two objects", {first, second}, none},
        {"an object, then a change of no object", {first, none}, none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        notified.clear();
        settings.refreshes = 0;
        {
            Reader reader(service);
            for (const ObjectPtr& object : row.objects)
                make({Act::Change}, std::make_shared<Value>(), object);
            reader.letGo();
            ASSERT_TRUE(::Test::waitUntil([&] { return service.typedEdits.empty(); }));
        }
        EXPECT_EQ(notified, std::vector<ObjectPtr>{row.told});
        EXPECT_EQ(settings.refreshes, 1);
    }
    notified.clear();
    settings.refreshes = 0;
    make({Act::Change}, std::make_shared<Value>(), first);
    EXPECT_EQ(notified, std::vector<ObjectPtr>{first});
    EXPECT_EQ(settings.refreshes, 0);
    service.setSettingWindowLink(nullptr);
}

// Two controls whose gestures overlap (a press begins while the value typed
// just before has not ended, or its end still waits): each gesture is one
// undo step of its own, undone on its own, the first one's end closes
// nothing of the second, and a step counts as open until the second ends.
// With a reader holding the lock over the whole of it and without.
TEST_F(QueueFixture, OverlappingGesturesOfTwoControlsAreTwoSteps)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a reader holds the lock" : "no reader");
        Undo::UndoHistory& history = service.currentScene()->undoSteps;
        history.steps.clear();
        history.cursor = 0;
        auto typed = std::make_shared<Value>();
        auto pressed = std::make_shared<Value>();
        make({Act::Begin, Act::Motion}, typed, first);
        std::optional<Reader> reader;
        if (held)
            reader.emplace(service);
        make({Act::Motion}, typed, first);
        make({Act::Begin, Act::Motion}, pressed, second);
        make({Act::End}, typed, first);
        EXPECT_TRUE(service.typedEdits.stepOpenAfter(undo().isStepOpen())) << "the press's step counts as closed";
        make({Act::Motion}, pressed, second);
        make({Act::End}, pressed, second);
        EXPECT_FALSE(service.typedEdits.stepOpenAfter(undo().isStepOpen()));
        if (reader) {
            reader->letGo();
            ASSERT_TRUE(::Test::waitUntil([&] { return service.typedEdits.empty(); }));
        }
        EXPECT_FALSE(undo().isStepOpen());
        EXPECT_EQ(typed->number, 2);
        EXPECT_EQ(pressed->number, 2);
        ASSERT_EQ(steps(), 2u) << "not one step per gesture";
        EXPECT_EQ(walkBack(1, pressed), std::vector<int>{0});
        EXPECT_EQ(typed->number, 2) << "the press's step took back the typed value";
        EXPECT_EQ(walkBack(1, typed), std::vector<int>{0});
    }
}
