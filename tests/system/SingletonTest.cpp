/*
 * Checks a singleton that is counted by scopes: nested scopes share one instance,
 * recreateInstance() replaces it, and closing the last scope leaves none. The probe class writes
 * its construction, destruction and show calls to a global list, whose final order is compared at
 * the end. The list and the id counter are global and are reset before use.
 */
#include "system/Log.h"
#include "system/Singleton.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace Probe {

std::vector<std::string> events;
bool failNext = false;

struct Panel {
    Panel()
    {
        // Throws before the id and the event are written, so a failed construction leaves no trace
        // in `made` or `events`.
        if (failNext)
            throw std::runtime_error("construct failed");
        id = ++made;
        events.push_back("make " + std::to_string(id));
    }
    ~Panel() { events.push_back("free " + std::to_string(id)); }
    void show(bool visible) { events.push_back("show " + std::to_string(id)); }
    static inline int made = 0;
    int id = 0;
};

} // namespace Probe

TEST(Singleton, CountsScopesAndRecreates)
{
    System::Log::setSink([](const System::Log::Type&, const char*, const char*) {});
    using S = System::Singleton<Probe::Panel>;
    Probe::events.clear();
    Probe::Panel::made = 0;
    EXPECT_EQ(S::instance(), nullptr);
    try {
        S::recreateInstance();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "singleton instance not created.\n\n[Place]\n"
                               "System::Singleton<class Probe::Panel>::recreateInstance()");
    }
    {
        S outer;
        Probe::Panel* first = S::instance();
        {
            S inner;
            EXPECT_EQ(S::instance(), first);
            EXPECT_EQ(S::count(), 2);
        }
        EXPECT_EQ(S::instance(), first);

        // The old panel goes before the new one is made: what its
        // destructor writes, the new constructor reads.
        S::recreateInstance();
        ASSERT_NE(S::instance(), nullptr);
        EXPECT_EQ(S::instance()->id, 2);
        // Recreating swaps the instance but leaves the scope count alone.
        EXPECT_EQ(S::count(), 1);

        // A throwing constructor leaves no instance, never a freed one, and
        // the scope still closes cleanly.
        Probe::failNext = true;
        EXPECT_THROW(S::recreateInstance(), std::runtime_error);
        Probe::failNext = false;
        EXPECT_EQ(S::instance(), nullptr);
        EXPECT_EQ(S::count(), 1);
    }
    EXPECT_EQ(S::instance(), nullptr);
    EXPECT_EQ(S::count(), 0);
    // "show 2" comes from recreateInstance(), as the test itself does not call show(). "free 2"
    // appears once: the failed recreation freed that panel, and closing the outer scope must not
    // free it again.
    EXPECT_EQ(Probe::events, (std::vector<std::string>{"make 1", "free 1", "make 2", "show 2", "free 2"}));
    System::Log::resetSink();
}
