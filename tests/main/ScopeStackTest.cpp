/*
 * Checks that a start-up which throws part way is undone in reverse order. The probe services log
 * their making and freeing to one shared list, so a single comparison covers both the order and
 * the completeness of the unwinding.
 */
#include "main/ScopeStack.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> order;

template <int N>
struct Service {
    Service() { order.push_back("make " + std::to_string(N)); }
    ~Service() { order.push_back("free " + std::to_string(N)); }
};

struct Failing {
    Failing() { throw std::runtime_error("device lost"); }
};

} // namespace

TEST(ScopeStack, FailedStartUpReleasesWhatExistsInReverse)
{
    order.clear();
    Main::ScopeStack scopes;
    try {
        scopes.open<Service<1>>();
        scopes.open<Service<2>>();
        // A pushed callable takes its turn in the same unwinding: after service 3, before service
        // 2.
        scopes.push([] { order.push_back("panel"); });
        scopes.open<Service<3>>();
        scopes.open<Failing>();
        FAIL() << "start-up should have failed";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "device lost");
        scopes.closeAll();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"make 1", "make 2", "make 3", "free 3", "panel", "free 2", "free 1"}));
    EXPECT_EQ(System::Singleton<Service<1>>::instance(), nullptr);
    EXPECT_EQ(System::Singleton<Failing>::instance(), nullptr);
    EXPECT_EQ(System::Singleton<Failing>::count(), 0);
}
