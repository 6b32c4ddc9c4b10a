// The end of a transaction against the real event service: what is
// refreshed and notified, in which order, and only after the lock is gone.
#include "edit/EditService.h"
#include "event/EventInstance.h"
#include "event/EventService.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Edit;
using Event::EventList;

namespace {

// One journal is shared by reference between the window links and the event listeners, so their
// calls land in a single sequence. The tests compare the whole list, which makes an extra, missing
// or swapped line a failure.
struct Journal {
    std::vector<std::string> lines;
    void add(std::string line) { lines.push_back(std::move(line)); }
};

struct RecordingSettings : SettingWindowLink {
    Journal& journal;
    bool target = true;
    explicit RecordingSettings(Journal& j) : journal(j) {}
    void resetSection() override { journal.add("resetSection"); }
    void clearEffectSettings() override { journal.add("clearEffectSettings"); }
    bool hasTargetObject() const override { return target; }
    void refreshEffectBlocks() override { journal.add("refreshEffectBlocks"); }
    void selectSectionAtFrame(const ObjectPtr&, int32_t) override { journal.add("selectSectionAtFrame"); }
};

struct RecordingColor : ColorSettingWindowLink {
    Journal& journal;
    explicit RecordingColor(Journal& j) : journal(j) {}
    void refreshColor() override { journal.add("refreshColor"); }
};

struct RecordingText : TextSettingWindowLink {
    Journal& journal;
    // What target() reports to the service. A test points it at an object it is about to remove,
    // and clearTarget() empties it again.
    EffectItemTarget current;
    explicit RecordingText(Journal& j) : journal(j) {}
    EffectItemTarget target() const override { return current; }
    void takeItemText() override { journal.add("takeItemText"); }
    void clearTarget() override
    {
        journal.add("clearTarget");
        current = {};
    }
};

struct NotifyFixture : testing::Test {
    // QCoreApplication takes argc by reference and keeps using argv, so these are members declared
    // before app and outlive it. Members are destroyed in reverse order, so the listener and the
    // edit service go while the undo and event services still exist.
    int argc = 1;
    char name[8] = "test";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    System::Singleton<Event::EventService> eventScope;
    System::Singleton<Undo::UndoService> undoScope;
    EditService service;
    Event::EventInstance listener;
    Journal journal;

    void SetUp() override
    {
        Event::EventService& events = *eventScope.instance();
        // Each listener also checks that the lock is no longer held.
        auto locked = [this] { return service.isLockedByThisThread() ? " locked" : ""; };
        // The lock check works through the text: a call under the lock would read "frame 7 locked"
        // and no longer match the expected "frame 7". The window links above record no such
        // suffix, so their lines say nothing about the lock.
        events.addListener<EventList::CurrentFrame>(&listener, [this, locked](int f) {
            journal.add("frame " + std::to_string(f) + locked());
        });
        events.addListener<EventList::FocusObject>(&listener, [this, locked](const ObjectPtr& o) {
            journal.add(std::string("focus ") + (o ? "object" : "none") + locked());
        });
        events.addListener<EventList::CurrentLayer>(&listener, [this, locked](int l) {
            journal.add("layer " + std::to_string(l) + locked());
        });
        events.addListener<EventList::CurrentScene>(&listener, [this, locked](int id) {
            journal.add("scene " + std::to_string(id) + locked());
        });
        events.addListener<EventList::ObjectChanged>(&listener, [this, locked](const ObjectPtr& o) {
            journal.add(std::string("object ") + (o ? "object" : "none") + locked());
        });
        events.addListener<EventList::LayerChanged>(&listener, [this, locked] { journal.add(std::string("objectList") + locked()); });
        events.addListener<EventList::SelectionChanged>(&listener, [this, locked] { journal.add(std::string("selection") + locked()); });
    }
};

} // namespace

TEST_F(NotifyFixture, TransactionWithoutFlagsNotifiesNothing)
{
    { UpdateSection edit(&service); }
    // The fixture listens to seven events, so an empty journal shows that merely opening and
    // closing a transaction raises none of them.
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(NotifyFixture, FlagsNotifyInTheFixedOrderAfterTheRefreshes)
{
    RecordingSettings settings(journal);
    RecordingColor color(journal);
    service.setSettingWindowLink(&settings);
    service.setColorSettingWindowLink(&color);
    ObjectPtr object;
    {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        object = edit.scene->createObject(1, 0, 49);
    }
    // Setting the focus notifies on its own, outside the transaction under test, so the journal is
    // emptied straight after it.
    service.setFocusObject(object);
    journal.lines.clear();
    {
        UpdateSection edit(&service);
        // The object and scene events carry these two fields. The focus, frame and layer events
        // report what the scene itself holds when the transaction ends, hence "frame 7" and "layer
        // 1" from the cursor values set below.
        edit.object = object;
        edit.sceneId = 0;
        // The flags are set in a different order from the expected one: the layer flag is among
        // the first here and its event comes last, while resetSettingSection is set last and acts
        // first. The end of the transaction decides the order, not the caller.
        edit.notifyCurrentLayer = edit.notifyCurrentFrame = edit.notifyFocusObject = true;
        edit.notifyScene = edit.notifyObjectList = edit.notifyObject = true;
        edit.refreshColorSetting = edit.refreshSetting = edit.resetSettingSection = true;
        edit.scene->cursorFrame = 7;
        edit.scene->cursorLayer = 1;
    }
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"resetSection", "refreshEffectBlocks", "refreshColor",
                                                        "object object", "objectList", "scene 0", "focus object",
                                                        "frame 7", "layer 1"}));
    journal.lines.clear();
    {
        UpdateSection edit(&service);
        // A rebuild takes the place of a refresh: with both flags set only clearEffectSettings
        // runs, and refreshEffectBlocks is not called as well.
        edit.rebuildSetting = edit.refreshSetting = true;
    }
    EXPECT_EQ(journal.lines, std::vector<std::string>{"clearEffectSettings"});
    // The links are locals that die before the fixture's service, so they are taken out of it
    // before the test returns.
    service.setSettingWindowLink(nullptr);
    service.setColorSettingWindowLink(nullptr);
}

TEST_F(NotifyFixture, DeletedFocusObjectIsDroppedAndAnnounced)
{
    ObjectPtr object;
    {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        object = edit.scene->createObject(0, 0, 9);
    }
    service.setFocusObject(object);
    RecordingText text(journal);
    // The text window now edits an item of the very object that the next transaction removes.
    text.current.object = object;
    service.setTextSettingWindowLink(&text);
    journal.lines.clear();
    {
        UpdateSection edit(&service);
        edit.updateLayer = edit.refreshTextSetting = true;
        edit.scene->removeObject(object);
    }
    // No focus flag was set, yet the removal of the focus object is announced by itself. For the
    // text window the removed target turns the requested refresh into clearTarget instead of
    // takeItemText, and this happens before the event.
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"clearTarget", "focus none"}));
    service.setTextSettingWindowLink(nullptr);
}

TEST_F(NotifyFixture, ListenersFiledUnderATransactionGoWithIt)
{
    Event::EventService& events = *eventScope.instance();
    // The fixture already listens to this event, so the counts are compared with the starting
    // number and not with zero.
    const size_t before = events.listeners<EventList::CurrentFrame>().size();
    {
        UpdateSection edit(&service);
        ASSERT_NE(edit.listenerOwner(), nullptr);
        events.addListener<EventList::CurrentFrame>(edit.listenerOwner(), [](int) {});
        EXPECT_EQ(events.listeners<EventList::CurrentFrame>().size(), before + 1);
    }
    EXPECT_EQ(events.listeners<EventList::CurrentFrame>().size(), before);
    {
        // A read section owns listeners in the same way: its end takes the listener away although
        // nothing was edited.
        ReadSection read = service.acquireReadSection();
        events.addListener<EventList::CurrentFrame>(read.listenerOwner(), [](int) {});
    }
    EXPECT_EQ(events.listeners<EventList::CurrentFrame>().size(), before);
}

TEST_F(NotifyFixture, StateOperationsNotifyWhatTheyStore)
{
    ObjectPtr object;
    {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        object = edit.scene->createObject(3, 0, 299);
        edit.scene->layers[3]->layer->lock = true;
    }
    journal.lines.clear();
    // Layer 50 is brought down to 3, the layer of the only object, and counts as a change. Asking
    // for 3 afterwards changes nothing, so it returns false and adds no line.
    EXPECT_TRUE(service.setCurrentLayer(50));
    EXPECT_FALSE(service.setCurrentLayer(3));
    // Frame 1000 is likewise brought back to 299, the object's last frame, and the event carries
    // the stored value rather than the requested one.
    service.setCurrentFrame(1000);
    service.setFocusObject(object);
    // Setting the same focus object again is silent, so the expected list holds "focus object"
    // once.
    service.setFocusObject(object);
    EXPECT_TRUE(service.addSelectObject(object, true)); // locked: counts, selects nothing
    service.clearSelectObject(true);                    // empty: silent
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"layer 3", "frame 299", "focus object", "selection"}));
}
