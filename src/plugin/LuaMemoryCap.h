#pragma once

#include "plugin/LuaTypes.h"

#include <atomic>
#include <cstddef>
#include <memory>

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

    static std::atomic<size_t> limit_;

    Lua::Alloc original_;
    void* originalData_;
    size_t used_;
    int enforcing_ = 0;
    bool reached_ = false;
    bool refuseNext_ = false;
};

} // namespace Plugin
