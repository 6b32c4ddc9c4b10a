/*
 * Tests the typed listener lists of the event service. Callbacks are added under an owner,
 * notify() runs those of one list in the order they were added, and an owner that is destroyed or
 * removed takes its callbacks out of every list it joined. The tests write each call into a string
 * or vector and compare the whole sequence, so a wrong order shows as well as a missing or extra
 * call.
 */
#include "event/EventInstance.h"
#include "event/EventService.h"
#include "system/Singleton.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Event::EventList;

// A subscriber as panels are: it registers in its constructor and leaves
// with its EventInstance.
class Subscriber : public Event::EventInstance {
public:
    // The callbacks capture this, so they must be gone once the object is; the EventInstance base
    // sees to that. The vector is only referenced and has to outlive the subscriber.
    Subscriber(std::string name, std::vector<std::string>& calls) : name_(std::move(name)), calls_(calls)
    {
        eventService()->addListener<EventList::FocusObject>(this, [this](const Event::ObjectPointer&) { log("3"); });
        eventService()->addListener<EventList::CurrentScene>(this, [this](int id) { log("6:" + std::to_string(id)); });
        eventService()->addListener<EventList::SelectionChanged>(this, [this] { log("12"); });
    }

private:
    // Entries read as name/list, with the argument after a colon where it is recorded: "a/6:7" is
    // subscriber a called for CurrentScene with 7.
    void log(const std::string& what) { calls_.push_back(name_ + "/" + what); }

    std::string name_;
    std::vector<std::string>& calls_;
};

class EventServiceTest : public ::testing::Test {
protected:
    // Must come before the reference below, which is bound to the instance that scope creates.
    System::Singleton<Event::EventService> scope;
    Event::EventService& service = *System::Singleton<Event::EventService>::instance();
};

TEST_F(EventServiceTest, ListenersRunInInsertionOrderAndLeaveWithTheirOwner)
{
    std::vector<std::string> calls;
    auto a = std::make_unique<Subscriber>("a", calls);
    auto b = std::make_unique<Subscriber>("b", calls);
    auto c = std::make_unique<Subscriber>("c", calls);

    service.notify<EventList::CurrentScene>(7);
    service.notify<EventList::FocusObject>(Event::ObjectPointer{});
    service.notify<EventList::SelectionChanged>();
    // Calls are grouped by notification, and within each group they follow the order in which the
    // subscribers were made.
    EXPECT_EQ(calls, (std::vector<std::string>{"a/6:7", "b/6:7", "c/6:7", "a/3", "b/3", "c/3", "a/12", "b/12", "c/12"}));

    b.reset();
    // Destroying b has to clear it from all three lists, not just from the first one it joined.
    EXPECT_EQ(service.listeners<EventList::FocusObject>().size(), 2u);
    EXPECT_EQ(service.listeners<EventList::CurrentScene>().size(), 2u);
    EXPECT_EQ(service.listeners<EventList::SelectionChanged>().size(), 2u);

    calls.clear();
    service.notify<EventList::CurrentScene>(1);
    service.notify<EventList::FocusObject>(Event::ObjectPointer{});
    service.notify<EventList::SelectionChanged>();
    // Taking out the middle subscriber leaves a before c in each list.
    EXPECT_EQ(calls, (std::vector<std::string>{"a/6:1", "c/6:1", "a/3", "c/3", "a/12", "c/12"}));

    a.reset();
    c.reset();
    EXPECT_TRUE(service.listeners<EventList::CurrentScene>().empty());
}

TEST_F(EventServiceTest, ListsCarryTheirArguments)
{
    Event::EventInstance owner;
    std::vector<std::string> seen;
    service.addListener<EventList::CurrentFrame>(&owner, [&](int f) { seen.push_back("frame " + std::to_string(f)); });
    // The listener's parameters follow the list's type: two integers here, a task type and a frame
    // for RenderedFrame, a bool for PlaybackChanged.
    service.addListener<EventList::VisibleRange>(
        &owner, [&](int first, int count) { seen.push_back("range " + std::to_string(first) + "+" + std::to_string(count)); });
    service.addListener<EventList::FrameSelection>(
        &owner, [&](int s, int e) { seen.push_back("selection " + std::to_string(s) + ".." + std::to_string(e)); });
    service.addListener<EventList::RenderedFrame>(&owner, [&](Render::RenderTaskType type, int frame) {
        seen.push_back("rendered " + std::to_string(static_cast<int>(type)) + "@" + std::to_string(frame));
    });
    service.addListener<EventList::PlaybackChanged>(&owner, [&](bool playing) { seen.push_back(playing ? "play" : "stop"); });

    service.notify<EventList::CurrentFrame>(42);
    service.notify<EventList::VisibleRange>(10, 300);
    // Negative values pass through unchanged and are not treated as a missing selection.
    service.notify<EventList::FrameSelection>(-1, -1);
    service.notify<EventList::RenderedFrame>(static_cast<Render::RenderTaskType>(2), 99);
    service.notify<EventList::PlaybackChanged>(true);
    EXPECT_EQ(seen, (std::vector<std::string>{"frame 42", "range 10+300", "selection -1..-1", "rendered 2@99", "play"}));
}

TEST_F(EventServiceTest, EmptyListsDoNothingAndEmptyCallbacksThrow)
{
    // Each list takes different arguments, so the calls are wrapped in functions of one common
    // type to share the loop.
    for (auto notifyEmpty : std::vector<std::function<void()>>{
             [&] { service.notify<EventList::LayerChanged>(); },
             [&] { service.notify<EventList::CurrentLayer>(3); },
             [&] { service.notify<EventList::ObjectChanged>(Event::ObjectPointer{}); }})
        EXPECT_NO_THROW(notifyEmpty());

    Event::EventInstance owner;
    // Adding an empty callback is accepted; the error appears only when the list is notified.
    service.addListener<EventList::ProjectSaved>(&owner, std::function<void()>{});
    EXPECT_THROW(service.notify<EventList::ProjectSaved>(), std::bad_function_call);
}

TEST_F(EventServiceTest, RemovingKeepsOtherOwnersInOrderAndNullOwnersStay)
{
    Event::EventInstance first;
    Event::EventInstance second;
    std::string order;
    // The reference stays valid through the removals below and sees their effect, as they work on
    // the same list.
    auto& list = service.listeners<EventList::AfterMainLoop>();
    list.add(&first, [&] { order += "1"; });
    list.add(&second, [&] { order += "2"; });
    // A null owner ties the callback to no object, so removing the other owners leaves it in
    // place.
    list.add(nullptr, [&] { order += "N"; });
    list.add(&first, [&] { order += "3"; });
    list.add(&second, [&] { order += "4"; });
    service.removeListener(&first);
    service.removeListener(&first); // twice is harmless
    list.notify();
    // From 1, 2, N, 3, 4 both entries of first disappear, and the rest keep their relative order.
    EXPECT_EQ(order, "2N4");
    service.removeListener(&second);
    order.clear();
    list.notify();
    EXPECT_EQ(order, "N");
}

TEST_F(EventServiceTest, ACallbackThatDestroysALaterSubscriberNeverReachesIt)
{
    std::vector<std::string> calls;
    std::unique_ptr<Subscriber> victim;
    Event::EventInstance killer;
    // Added before the victim exists, so it runs first in the list and destroys a subscriber whose
    // turn is still to come in the same notification.
    service.listeners<EventList::CurrentScene>().add(&killer, [&](int) {
        calls.push_back("killer");
        victim.reset();
    });
    victim = std::make_unique<Subscriber>("victim", calls);
    service.notify<EventList::CurrentScene>(5);
    EXPECT_EQ(victim, nullptr);
    // The list has to notice the removal while it is being walked; otherwise it would call into
    // the destroyed subscriber and "victim/6:5" would follow.
    EXPECT_EQ(calls, std::vector<std::string>{"killer"});
}

// Uses no fixture, so no service exists here. The owner must still be constructible, and
// destructible, with a null service.
TEST(EventInstance, WithoutServiceHoldsNull)
{
    // Stops the test if a service is still alive, since the check below would then say nothing
    // about the case without one.
    ASSERT_EQ(System::Singleton<Event::EventService>::instance(), nullptr);
    Event::EventInstance orphan;
    EXPECT_EQ(orphan.eventService(), nullptr);
}

} // namespace
