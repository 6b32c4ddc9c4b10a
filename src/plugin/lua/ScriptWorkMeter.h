#pragma once

#include <cstdint>

struct lua_State;

namespace Plugin {

// The work one call of a library function does over its input, for the
// run-time limit: a hook never runs inside one call of a C function, so a
// function whose work grows with what it was given counts that work here
// as it goes, and the meter looks at the clock once every
// UnitsPerClockCheck units. A unit is about the work of one byte compared,
// scanned or copied; a larger piece of work (a table read, a comparison of
// two values, a step of the pattern matcher) counts as the units named
// with it, so that the clock is read about as often, in time, whatever the
// work is. Counting never changes what the work gives: only a run that has
// passed its limit by the clock is stopped.
//
// Plain data: errors are raised by the run time (longjmp under Lua 5.1)
// over the frames that hold a meter.
class ScriptWorkMeter {
public:
    static constexpr uint64_t UnitsPerClockCheck = uint64_t{1} << 16;

    // Counts `units` of work done or about to be done; false once the
    // running script has passed its run-time limit (and from then on).
    bool count(uint64_t units)
    {
        if (units < left_) {
            left_ -= units;
            return true;
        }
        return countPastBudget();
    }

    // Counts as count() does and ends the script with the limit's error,
    // naming the line of its caller, once the limit has passed (for a
    // function the script called itself).
    void countOrRaise(lua_State* L, uint64_t units)
    {
        if (!count(units))
            raise(L);
    }

    bool expired() const { return expired_; }

    // Ends the running script with the limit's error naming the line of
    // the library function's caller. Never returns.
    [[noreturn]] static void raise(lua_State* L);

private:
    bool countPastBudget();

    uint64_t left_ = UnitsPerClockCheck;
    bool expired_ = false;
};

} // namespace Plugin
