/*
 * Tests how commands travel from worker threads to the main thread. A posted command is queued and
 * the worker goes on, while a sent one holds the sender until it has run; on the main thread both
 * sending and direct processing take effect at once. The threaded tests install listeners or
 * targets first, start a worker, then run the main loop until done() or an exception ends it.
 * Tests that install targets usually clear them at the end, because the callbacks capture locals
 * of the test body while the service lives on in the fixture.
 */
#include "event/EventInstance.h"
#include "event/EventService.h"
#include "event/LogCapture.h"
#include "sync/MainLoop.h"
#include "system/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Event::EventCommand;
using Event::EventCommandType;
using Event::EventList;

// Counts its living copies, to show that queued payloads are freed.
class TrackedError : public std::runtime_error {
public:
    explicit TrackedError(const std::string& text) : std::runtime_error(text) { ++alive; }
    // Copies must be counted as well, since storing the error in an exception_ptr copies it and
    // the temporary is destroyed afterwards. Without this constructor the count would drop below
    // the number of living objects.
    TrackedError(const TrackedError& other) : std::runtime_error(other) { ++alive; }
    ~TrackedError() override { --alive; }
    static inline std::atomic<int> alive{0};
};

class EventCommandTest : public ::testing::Test {
protected:
    void SetUp() override { ::Test::application(); }

    // The order of the members matters: scope creates the service that the next line looks up.
    // Being declared later, owner is destroyed first, while the service still exists.
    System::Singleton<Event::EventService> scope;
    Event::EventService& service = *System::Singleton<Event::EventService>::instance();
    Event::EventInstance owner;
    // Taken while the fixture is built, on the thread that also runs the test body and the loop.
    const std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(EventCommandTest, PostedCommandsRunOnTheMainThreadInPostingOrder)
{
    ::Test::MainLoop loop;
    std::vector<std::string> seen;
    bool allOnMain = true;
    // The list has no lock, as all callbacks are expected on the main thread; allOnMain turns
    // false for good if one is not.
    auto record = [&](const std::string& what) {
        allOnMain &= std::this_thread::get_id() == mainThread;
        seen.push_back(what);
    };
    service.addListener<EventList::RenderedFrame>(&owner, [&](Render::RenderTaskType type, int frame) {
        record("frame " + std::to_string(static_cast<int>(type)) + "@" + std::to_string(frame));
    });
    service.addListener<EventList::RenderedAudio>(&owner, [&](Render::RenderTaskType type, int frame) {
        record("audio " + std::to_string(static_cast<int>(type)) + "@" + std::to_string(frame));
    });
    service.addListener<EventList::WaveformChanged>(&owner, [&] { record("waveform"); });
    service.targets().updateLayout = [&] { record("layout"); };
    service.targets().outputFileEnd = [&] {
        record("output end");
        loop.done();
    };

    std::vector<std::string> expected;
    // For i = 0, 10, 20, 30 and 40 two more commands follow the usual pair, which makes 100 + 10 +
    // 1 = 111 entries. The last one ends the loop, so by then the others must have run.
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            service.postCommand(EventCommandType::RenderedFrame, i);
            service.postCommand(EventCommandType::RenderedAudio, i);
            if (i % 10 == 0) {
                service.postCommand(EventCommandType::WaveformChanged);
                service.postCommand(EventCommandType::UpdateLayout);
            }
        }
        service.postCommand(EventCommandType::OutputFileEnd);
    });
    for (int i = 0; i < 50; ++i) {
        // The command carries only the frame number. The 1 is the render task type that the
        // listeners receive with it.
        expected.push_back("frame 1@" + std::to_string(i));
        expected.push_back("audio 1@" + std::to_string(i));
        if (i % 10 == 0) {
            expected.push_back("waveform");
            expected.push_back("layout");
        }
    }
    expected.push_back("output end");

    ASSERT_TRUE(loop.run());
    worker.join();
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(allOnMain);
    // The targets refer to loop and seen, which end with this function, before the service does.
    service.targets() = {};
}

TEST_F(EventCommandTest, ASentCommandReturnsAfterItRanOnTheMainThread)
{
    ::Test::MainLoop loop;
    int image = 0; // stands for the read-back frame, on the sender's stack
    std::thread::id ranOn;
    service.targets().setClipboardImage = [&](intptr_t argument) {
        ranOn = std::this_thread::get_id();
        *reinterpret_cast<int*>(argument) = 1234;
    };
    int seenBySender = 0;
    std::thread worker([&] {
        // If the send returned before the command had run, this would still be 0 when it is copied
        // to seenBySender.
        int local = 0;
        service.sendCommand(EventCommandType::SetClipboardImage, reinterpret_cast<intptr_t>(&local));
        seenBySender = local; // the main thread wrote into the sender's memory
        loop.done();
    });
    ASSERT_TRUE(loop.run());
    // Joining first makes it valid to read seenBySender, which the worker writes.
    worker.join();
    EXPECT_EQ(seenBySender, 1234);
    EXPECT_EQ(ranOn, mainThread);

    // On the main thread it runs at once, without the loop.
    service.sendCommand(EventCommandType::SetClipboardImage, reinterpret_cast<intptr_t>(&image));
    EXPECT_EQ(image, 1234);
    service.targets() = {};
}

TEST_F(EventCommandTest, EditSectionCommandsReachTheirTargetsWithTheArgument)
{
    std::vector<intptr_t> calls;
    service.targets().callEditSection = [&](intptr_t callback) { calls.push_back(callback); };
    // The sign tells the two targets apart in one list: 17 must come from the first and -23 from
    // the second.
    service.targets().callEditSectionParam = [&](intptr_t record) { calls.push_back(-record); };
    service.sendCommand(EventCommandType::EditSection, 17);
    service.sendCommand(EventCommandType::EditSectionParam, 23);
    EXPECT_EQ(calls, (std::vector<intptr_t>{17, -23}));
    service.targets() = {};
    // With nothing registered they do nothing.
    EXPECT_NO_THROW(service.sendCommand(EventCommandType::EditSection, 17));
    // With the targets cleared, the argument 0 is not used as an address.
    EXPECT_NO_THROW(service.sendCommand(EventCommandType::SetClipboardImage, 0));
}

TEST_F(EventCommandTest, AnExceptionPostedByAWorkerIsRethrownOnTheMainThread)
{
    ::Test::MainLoop loop;
    std::thread worker([&] {
        try {
            throw std::runtime_error("disk full");
        } catch (...) {
            // The exception_ptr keeps the exception alive after this handler and the worker have
            // ended, until the main thread throws it again.
            service.postCommand(EventCommand{EventCommandType::RethrowException, 0, std::current_exception(), {}});
        }
    });
    // The worker is finished before the loop starts, so the command is already waiting in the
    // queue when run() begins.
    worker.join();
    EXPECT_FALSE(loop.run()); // ended by the exception, not by done()
    std::exception_ptr caught = ::Test::takeLoopException();
    ASSERT_TRUE(caught);
    try {
        std::rethrow_exception(caught);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
}

TEST_F(EventCommandTest, ShowExceptionShowsEachPostedExceptionInOrder)
{
    ::Test::MainLoop loop;
    std::vector<std::string> shown;
    service.targets().showException = [&](const std::exception& e) { shown.push_back(e.what()); };
    // This command is posted after the three exceptions, so the loop cannot end before they are
    // shown.
    service.targets().outputFileEnd = [&] { loop.done(); };
    std::thread worker([&] {
        for (const char* text : {"first", "second", "third"})
            service.postCommand(EventCommand{EventCommandType::ShowException, 0,
                                             std::make_exception_ptr(std::runtime_error(text)), {}});
        service.postCommand(EventCommandType::OutputFileEnd);
    });
    ASSERT_TRUE(loop.run());
    worker.join();
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "second", "third"}));
    service.targets() = {};
}

TEST_F(EventCommandTest, WithoutDialogsExceptionsAndErrorsGoToTheLog)
{
    ::Test::LogCapture log;
    EventCommand exception{EventCommandType::ShowException, 0, std::make_exception_ptr(std::runtime_error("boom")), {}};
    // Processed directly on this thread, so neither a worker nor a running loop is needed.
    service.processEventCommandMessage(exception);
    EventCommand error{EventCommandType::ShowError, 0, nullptr, L"ファイルが見つかりません"};
    service.processEventCommandMessage(error);
    auto errors = log.linesAt("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].place, "Dialog::showException");
    EXPECT_EQ(errors[0].text, "show exception dialog.\nboom");
    EXPECT_EQ(errors[1].place, "Dialog::showError");
    EXPECT_EQ(errors[1].text, "show error dialog.\nファイルが見つかりません");

    std::wstring shownText;
    service.targets().showError = [&](const std::wstring& text) { shownText = text; };
    // The same command object is used a second time, so its text must have survived the first
    // pass.
    service.processEventCommandMessage(error);
    EXPECT_EQ(shownText, L"ファイルが見つかりません");
    // Still two: an installed target takes the place of the log entry instead of adding to it.
    EXPECT_EQ(log.linesAt("ERROR").size(), 2u);
    service.targets() = {};
}

TEST_F(EventCommandTest, UnknownTypesOnlyWarn)
{
    ::Test::LogCapture log;
    int listened = 0;
    service.addListener<EventList::WaveformChanged>(&owner, [&] { ++listened; });
    // Values without a handler, including a negative one. Each gives exactly one warning and
    // neither throws nor reaches a listener.
    for (int type : {13, 14, 255, -1}) {
        EventCommand command{static_cast<EventCommandType>(type), 77, nullptr, L"kept"};
        service.processEventCommandMessage(command);
        EXPECT_EQ(command.text, L"kept"); // the argument is left alone
    }
    auto warnings = log.linesAt("WARN");
    ASSERT_EQ(warnings.size(), 4u);
    for (const auto& line : warnings) {
        EXPECT_EQ(line.place, "Event::EventService::processEventCommandMessage");
        EXPECT_EQ(line.text, "unknown EventCommandType.");
    }
    EXPECT_EQ(listened, 0);
}

TEST(EventCommandLifetime, QueuedCommandsAreFreedAndSendersReleasedWhenTheServiceGoes)
{
    ::Test::application();
    std::atomic<bool> scopeLeft{false};
    // Declared outside the block on purpose. The destructor of a future from std::async waits for
    // its task, so inside the block it would wait for a sender that only the end of the service
    // releases.
    std::future<bool> sender;
    {
        System::Singleton<Event::EventService> scope;
        auto& service = *System::Singleton<Event::EventService>::instance();
        service.postCommand(EventCommand{EventCommandType::RethrowException, 0,
                                         std::make_exception_ptr(TrackedError("never thrown")), {}});
        // Only the copy held by the queued command is left; the temporary is already gone.
        EXPECT_EQ(TrackedError::alive, 1);
        sender = std::async(std::launch::async, [&service, &scopeLeft] {
            service.sendCommand(EventCommandType::OutputFileEnd);
            return scopeLeft.load();
        });
        // The service (and its receiver with the queue) goes before the loop
        // ever runs; leaving the scope must release the sender once its
        // command is queued, and nothing else may.
        while (service.queuedCommands() < 2)
            std::this_thread::yield();
        // Set before the service is destroyed, so a sender that returns true was held until the
        // scope was being left. One released too early could read false.
        scopeLeft = true;
    }
    ASSERT_EQ(sender.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(sender.get());
    // The command never ran, yet its exception was freed together with the queue.
    EXPECT_EQ(TrackedError::alive, 0);
}

} // namespace
