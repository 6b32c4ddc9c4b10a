// The program's close waits for what other threads hold only until its
// deadline: a lock held for good ends the close through its handler, named;
// a lock that is free, shared, taken again by its holder or let go within
// the limit is taken exactly as without the deadline; other threads, and
// the closing thread once the close is over, are not bound.
#include "platform/sync/ShutdownDeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <ostream>
#include <string>
#include <thread>

namespace {

using Platform::Sync::ShutdownBoundedMutex;
using Platform::Sync::ShutdownDeadline;
using namespace std::chrono_literals;

// Far past any wait that ends within it: a lock let go "within the limit"
// is let go long before.
constexpr std::chrono::milliseconds generous = 60s;
// Short: a lock held for good reaches it soon.
constexpr std::chrono::milliseconds shortLimit = 50ms;

// What the handler throws in these tests instead of ending the process.
struct Expired {
    std::string what;
};

// Runs `body` as the closing thread with the limit, on a thread of its own;
// gives what the handler was called for (none: nothing ran out).
std::optional<std::string> runClosing(std::chrono::milliseconds limit, const std::function<void()>& body)
{
    std::optional<std::string> expired;
    std::thread closing([&] {
        ShutdownDeadline::begin(limit, [](const char* what) { throw Expired{what}; });
        try {
            body();
        } catch (const Expired& e) {
            expired = e.what;
        }
        ShutdownDeadline::end();
    });
    closing.join();
    return expired;
}

using Recursive = ShutdownBoundedMutex<std::recursive_timed_mutex>;
using Shared = ShutdownBoundedMutex<std::shared_timed_mutex>;

// Holds a lock on a thread of its own from hold() until release().
class Holder {
public:
    explicit Holder(std::function<void()> take, std::function<void()> give)
        : take_(std::move(take)), give_(std::move(give))
    {
    }
    ~Holder() { release(); }
    void hold()
    {
        thread_ = std::thread([this] {
            take_();
            held_.set_value();
            released_.get_future().wait();
            give_();
        });
        held_.get_future().wait();
    }
    void release()
    {
        if (!thread_.joinable())
            return;
        released_.set_value();
        thread_.join();
    }

private:
    std::function<void()> take_, give_;
    std::promise<void> held_, released_;
    std::thread thread_;
};

struct Case {
    const char* name;
    // The lock's holder on another thread (none: nobody holds it).
    enum class Held { Nobody, Exclusive, Shared } held;
    // How the closing thread takes it.
    enum class Take { Exclusive, Shared } take;
    // The holder lets go once the closing thread is about to wait.
    bool letGo;
    // Whether the close runs out, naming the lock.
    bool runsOut;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class SharedLockAtClose : public ::testing::TestWithParam<Case> {};

TEST_P(SharedLockAtClose, IsTakenUnlessHeldPastTheDeadline)
{
    const Case& c = GetParam();
    Shared lock("the test lock");
    Holder holder(
        [&] {
            if (c.held == Case::Held::Shared)
                lock.lock_shared();
            else
                lock.lock();
        },
        [&] {
            if (c.held == Case::Held::Shared)
                lock.unlock_shared();
            else
                lock.unlock();
        });
    if (c.held != Case::Held::Nobody)
        holder.hold();
    bool taken = false;
    const std::optional<std::string> expired = runClosing(c.letGo ? generous : shortLimit, [&] {
        if (c.letGo)
            holder.release();
        if (c.take == Case::Take::Shared) {
            std::shared_lock guard(lock);
            taken = true;
        } else {
            std::lock_guard guard(lock);
            taken = true;
        }
    });
    holder.release();
    EXPECT_EQ(expired.has_value(), c.runsOut);
    if (expired) {
        EXPECT_EQ(*expired, "the test lock");
    }
    EXPECT_EQ(taken, !c.runsOut);
}

using Held = Case::Held;
using Take = Case::Take;
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedLockAtClose,
    ::testing::Values(Case{"FreeExclusive", Held::Nobody, Take::Exclusive, false, false},
                      Case{"FreeShared", Held::Nobody, Take::Shared, false, false},
                      Case{"ReadersShare", Held::Shared, Take::Shared, false, false},
                      Case{"LetGoWithinTheLimit", Held::Exclusive, Take::Exclusive, true, false},
                      Case{"ReaderLetGoWithinTheLimit", Held::Shared, Take::Exclusive, true, false},
                      Case{"WriterHeldForGood", Held::Exclusive, Take::Exclusive, false, true},
                      Case{"ReaderHeldForGoodAgainstAWriter", Held::Shared, Take::Exclusive, false, true},
                      Case{"WriterHeldForGoodAgainstAReader", Held::Exclusive, Take::Shared, false, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A recursive lock (the device's, the Lua lock, the 2D drawing lock): its
// holder takes it again at once, the close included; held elsewhere for good
// it ends the close.
TEST(RecursiveLockAtClose, IsTakenAgainByItsHolderAndEndsTheCloseWhenHeldElsewhere)
{
    Recursive lock("the device lock");
    bool nested = false;
    EXPECT_FALSE(runClosing(shortLimit, [&] {
        std::lock_guard outer(lock);
        std::lock_guard inner(lock);
        nested = true;
    }));
    EXPECT_TRUE(nested);

    Holder holder([&] { lock.lock(); }, [&] { lock.unlock(); });
    holder.hold();
    EXPECT_EQ(runClosing(shortLimit, [&] { std::lock_guard guard(lock); }), std::optional<std::string>("the device lock"));
    holder.release();
    // Let go, it is there again for the close.
    EXPECT_FALSE(runClosing(shortLimit, [&] { std::lock_guard guard(lock); }));
}

// Only the closing thread is bound, and only while the close runs.
TEST(ShutdownDeadline, BindsTheClosingThreadOnlyWhileItCloses)
{
    EXPECT_FALSE(ShutdownDeadline::forCurrentThread());
    EXPECT_EQ(ShutdownDeadline::boundForCurrentThread(10s), 10s);
    std::optional<bool> otherBound;
    std::chrono::milliseconds closingBound{};
    runClosing(generous, [&] {
        ASSERT_TRUE(ShutdownDeadline::forCurrentThread());
        // The shorter of a wait's own limit and what is left.
        closingBound = ShutdownDeadline::boundForCurrentThread(1ms);
        std::thread([&] { otherBound = ShutdownDeadline::forCurrentThread().has_value(); }).join();
    });
    EXPECT_EQ(closingBound, 1ms);
    EXPECT_EQ(otherBound, std::optional<bool>(false));
    // A second close starts unbound again until it begins.
    std::thread([] { EXPECT_FALSE(ShutdownDeadline::forCurrentThread()); }).join();
}

} // namespace
