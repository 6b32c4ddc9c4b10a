#pragma once

#include "plugin/LuaTypes.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace Platform::Sync {
class ThreadAlarm;
} // namespace Platform::Sync

namespace Plugin {

class LuaModule;

// The memory cap of one Lua state. It sits between the state and the run
// time's own memory function and counts the bytes the state holds; while a
// protected call runs in the state, a request that would take the state
// past the limit fails, and Lua ends the run with its memory error "not
// enough memory". Outside protected calls requests always pass: the
// program's own pushes there are small, and Lua has no handler for a
// failure outside a protected call but to end the process.
//
// While a run's deadline is set (Deadline), the cap also keeps single
// instructions and library calls to the run-time limit: most of the time
// one of them spends on hundreds of megabytes (a `..` of many large
// operands, string.rep, table.concat) is the system providing the pages of
// the new memory, and a copy into memory already provided takes a fraction
// of that. So every large block the cap hands out has all its pages
// provided first (Platform::Process::makeResident), the run's alarm looked
// at before each page, and a block the alarm interrupts is not handed out;
// once the alarm has rung, no request for more memory passes. The run time
// raises its memory error, and the run ends with the limit's (see
// LuaInstance). A run that ends before its alarm gets exactly the memory it
// would get without a deadline. Inside an API function (luaFunction) none
// of this applies: an error there would jump over its C++ frames.
//
// Used only by the thread that holds the global Lua lock.
class LuaMemoryCap {
public:
    static constexpr int DefaultMegabytes = 1024;
    static constexpr size_t BytesPerMegabyte = size_t{1} << 20;

    // The limit of every state, in bytes; takes effect at once, on any
    // thread. Zero keeps the default.
    static void setLimit(size_t bytes);
    static size_t limit();

    // Puts a cap on a state just made. The cap must outlive the state, or
    // be removed before the state closes.
    static std::unique_ptr<LuaMemoryCap> install(const LuaModule& module, lua_State* L);
    // Gives the state its run time's own memory function back; done just
    // before lua_close. LuaJIT releases its memory arena (every block the
    // state ever took) only when it closes a state with its own memory
    // function: through the cap it frees the blocks one by one into that
    // arena and leaves the arena, up to a whole cap, with the process.
    void remove(const LuaModule& module, lua_State* L) const;
    // The cap of a state, or null when it has none.
    static LuaMemoryCap* of(const LuaModule& module, lua_State* L);

    // Makes the next request for more memory fail, as one past the limit
    // does (and no other after it), when the limit holds now (a protected
    // call runs); false otherwise, when nothing changes. The run times
    // raise a failed request as their memory error, for which they call no
    // message handler: the run-time limit ends a run so (see
    // LuaInstance::raiseRunTimeExceeded).
    bool refuseNextGrowth();
    // Raises the run time's memory error in the running code of the state
    // (a protected call runs), as a refused request does: through
    // refuseNextGrowth and a request. Returns only when the state has no
    // cap or no protected call runs.
    static void raiseMemoryError(const LuaModule& module, lua_State* L);

    // Bytes the state holds.
    size_t used() const { return used_; }
    // Whether the cap ever refused a request of the state.
    bool reached() const { return reached_; }

    // Blocks of this size or more are provided before they are handed out
    // while a deadline is set; smaller ones cost at most a few
    // milliseconds to provide.
    static constexpr size_t ProvidedBlockBytes = size_t{1} << 20;

    // A run's deadline on the cap while it lives: the run's alarm and what
    // to call (on the thread running the state, inside the allocation,
    // before the run time raises its memory error) when the cap refuses a
    // request because the alarm rang. Deadlines nest; the innermost holds.
    class Deadline {
    public:
        using Refused = void (*)(void* data);
        Deadline(LuaMemoryCap* cap, const Platform::Sync::ThreadAlarm* alarm, Refused refused, void* data);
        ~Deadline();
        Deadline(const Deadline&) = delete;
        Deadline& operator=(const Deadline&) = delete;

    private:
        LuaMemoryCap* cap_;
        const Platform::Sync::ThreadAlarm* alarm_;
        Refused refused_;
        void* data_;
    };

    // The limit holds while one of these lives (protected calls nest).
    class Enforcing {
    public:
        explicit Enforcing(LuaMemoryCap* cap);
        ~Enforcing();
        Enforcing(const Enforcing&) = delete;
        Enforcing& operator=(const Enforcing&) = delete;

    private:
        LuaMemoryCap* cap_;
    };

    LuaMemoryCap(const LuaMemoryCap&) = delete;
    LuaMemoryCap& operator=(const LuaMemoryCap&) = delete;

private:
    LuaMemoryCap(Lua::Alloc original, void* originalData, size_t used);
    static void* allocate(void* data, void* block, size_t oldSize, size_t newSize);
    // A block of newSize bytes in place of `block` (null for a new one),
    // every page provided, or null when the alarm rang first (`block` is
    // then as it was).
    void* allocateProvided(void* block, size_t oldSize, size_t newSize);
    // Whether the deadline's alarm has rung; calls the deadline's action
    // the first time it answers true.
    bool pastDeadline();
    static bool alarmRang(const void* cap);

    static std::atomic<size_t> limit_;

    Lua::Alloc original_;
    void* originalData_;
    size_t used_;
    int enforcing_ = 0;
    bool reached_ = false;
    bool refuseNext_ = false;
    // The deadline set, and whether its action was called.
    const Platform::Sync::ThreadAlarm* alarm_ = nullptr;
    Deadline::Refused refused_ = nullptr;
    void* refusedData_ = nullptr;
    bool refusedForDeadline_ = false;
};

} // namespace Plugin
