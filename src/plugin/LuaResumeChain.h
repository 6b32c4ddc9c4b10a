#pragma once

#include "plugin/LuaTypes.h"

#include <atomic>

namespace Plugin {

class LuaModule;

// The Lua threads a script state is running at a moment: its main thread
// and the coroutines resumed one inside the other, innermost last. Lua 5.1
// keeps a hook for each thread, and a coroutine takes its creator's hook
// only when it is made, so a hook that has to reach whatever code runs now
// is set on every thread of the chain. LuaJIT keeps one hook for the whole
// state: there the chain holds the main thread alone, and setting the hook
// on it reaches every coroutine.
//
// Every script state has one chain, made with the state and kept in its
// registry, where no script reaches it. Under Lua 5.1 the state's
// coroutine.resume and coroutine.wrap keep the chain: the coroutine resumed
// takes the place after its resumer's, and the places after that go; when
// the resume returns the chain ends at the resumer again. A wrapped
// coroutine that ends in an error leaves its place to the next resume from
// the thread before it: the chain holds the threads running now and perhaps
// one that has ended, which has no functions on its stack and takes a hook
// to no harm. The chain keeps every thread it names referenced from
// the registry until the next run starts, so it never names a thread the
// collector freed.
//
// The state's resume and wrap are C functions that note the coroutine and
// then run the library's own C function in their own frame, as if the
// script had called it: its checks, messages, error positions and its
// count of nested C calls (which ends resumes nested about 200 deep with
// "C stack overflow") are the run time's own.
class LuaResumeChain {
public:
    // Resumes nest no deeper under Lua 5.1, whose count of nested C calls
    // stops them first; a deeper one would fail with StackExceeded.
    static constexpr int MaxNested = 200;
    static constexpr const char* StackExceeded = "C stack overflow";

    // Makes the chain of a new state (nothing when it has one) and, where
    // each thread keeps its own hook, puts the chain's resume and wrap into
    // its coroutine library, when it has that library. Throws with `place`
    // when the state cannot be prepared.
    static void install(const LuaModule& lua, lua_State* L, const char* place);
    // The chain of a state, or null when it has none.
    static LuaResumeChain* of(const LuaModule& lua, lua_State* L);

    // A run starts on the state's main thread: the chain holds that thread
    // alone (whatever a run cut short left before), and the coroutines it
    // held are no longer kept from the collector.
    void restart(lua_State* main);
    // Sets the hook on every thread of the chain. Safe inside a signal
    // handler that interrupts the thread running the state, at any point of
    // its work, as lua_sethook itself is.
    void setHook(Lua::Hook hook, int mask, int count) const;
    // The threads of the chain, innermost first, for as long as the caller
    // holds the state (on its thread).
    template <typename F>
    void forEachThread(F&& f) const
    {
        for (int place = top_.load(std::memory_order_acquire); place >= 0; --place)
            if (lua_State* thread = threads_[place].load(std::memory_order_acquire))
                f(thread);
    }

    LuaResumeChain(const LuaResumeChain&) = delete;
    LuaResumeChain& operator=(const LuaResumeChain&) = delete;

private:
    explicit LuaResumeChain(const LuaModule& lua);
    // Makes the chain in a new userdata, kept in the registry with the
    // table of the threads it names; run in a protected call, since the
    // userdata is the state's memory.
    static int make(lua_State* L);
    // coroutine.resume, coroutine.wrap and the functions wrap makes, each
    // with the chain as its last upvalue.
    static int resume(lua_State* L);
    static int wrap(lua_State* L);
    static int wrapped(lua_State* L);
    // The coroutine at `index` (a stack index or an upvalue) takes the
    // place after the calling thread's, which it gives: 0 when the value is
    // no coroutine, -1 when that place is past MaxNested.
    int join(lua_State* L, int index);
    // The resume that joined at `place` has returned: the chain ends at its
    // resumer again.
    void leave(int place);
    // The place of a thread in the chain (the last place when it has none).
    int placeOf(lua_State* thread) const;

    const LuaModule& lua_;
    // The library's own functions the chain's resume and wrap run.
    Lua::CFunction ownResume_ = nullptr;
    Lua::CFunction ownCreate_ = nullptr;
    Lua::CFunction ownWrapped_ = nullptr;
    // threads_[0 .. top_] are in the chain; each entry is referenced from
    // the registry, then written, then taken in by top_.
    std::atomic<int> top_{0};
    // The highest entry referenced from the registry since the run began.
    int referenced_ = 0;
    std::atomic<lua_State*> threads_[MaxNested + 1] = {};
};

} // namespace Plugin
