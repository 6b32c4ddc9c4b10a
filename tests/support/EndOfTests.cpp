/*
 * Callbacks pile up in one function-local list, built on first use, which runEndOfTests drains.
 */
#include "support/EndOfTests.h"

#include <utility>
#include <vector>

namespace Test {

namespace {

std::vector<std::function<void()>>& endWork()
{
    static std::vector<std::function<void()>> work;
    return work;
}

} // namespace

void atEndOfTests(std::function<void()> work)
{
    endWork().push_back(std::move(work));
}

void runEndOfTests()
{
    auto& work = endWork();
    while (!work.empty()) {
        auto next = std::move(work.back());
        // Popped before the call, so work that next() adds runs too, straight after it.
        work.pop_back();
        next();
    }
}

} // namespace Test
