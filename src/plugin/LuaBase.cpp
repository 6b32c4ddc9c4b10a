#include "plugin/LuaBase.h"

#include "platform/process/Memory.h"
#include "platform/sync/ThreadAlarm.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaResumeChain.h"
#include "plugin/ScriptService.h"
#include "plugin/ScriptValueAccess.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Plugin {

namespace {

// A state that a fault or an escaped error left half-way cannot be closed
// safely. It is kept here, never used again, for the life of the process,
// so its memory stays accounted for. Guarded by the script service's lock.
void keepAbandoned(lua_State* L, std::unique_ptr<LuaMemoryCap> cap)
{
    static auto* const kept = new std::vector<lua_State*>();
    static auto* const caps = new std::vector<std::unique_ptr<LuaMemoryCap>>();
    kept->push_back(L);
    if (cap)
        caps->push_back(std::move(cap));
}

ScriptService& service(const char* place)
{
    ScriptService* instance = ScriptService::instance();
    if (!instance)
        throw System::Exception::message(place, "script service not created.");
    return *instance;
}

// The base library's functions a restricted state goes without.
constexpr const char* RestrictedAway[] = {"dofile", "loadfile", "newproxy", "collectgarbage"};

// Run once in every pooled state, after the libraries are open. A script
// may use every library there, but none of it may end the program or take
// the run-time limit away: os.exit would end the editor with nothing saved,
// debug.sethook would remove the hook that stops a script past its time,
// debug.getregistry would reach the error function that hook raises with
// (a script replacing it there would turn the limit and the error handling
// off), and jit.on would let compiled loops run, which never call hooks.
constexpr const char* LimitGuardChunk = R"lua(
local error = error
if os then
  os.exit = function() error("os.exit is not available to scripts", 2) end
end
if debug then
  debug.sethook = function() error("debug.sethook is not available to scripts", 2) end
  debug.getregistry = function() error("debug.getregistry is not available to scripts", 2) end
end
if jit then
  jit.on = function() end
end
)lua";

// A free-standing expression (what is typed into a number field) has no
// time limit of its own but a budget of Lua instructions: a typed
// expression needs a few hundred, one that never ends stops after about
// 16 million (a fraction of a second) instead of freezing the window it
// was typed in. The hook counts the budget down every
// ExpressionHookInterval instructions.
constexpr int ExpressionHookInterval = 1 << 12;
constexpr int ExpressionHookBudget = 1 << 12;
constexpr const char* ExpressionTooLong = "expression runs too long";
// One instruction may work through a whole string (`..`, `<`), and a budget
// of instructions then lasts for hours: an expression also ends once it has
// run this long (a typed one takes microseconds), at its next instruction.
constexpr std::chrono::seconds ExpressionTimeLimit{2};

// The module, the budget left and the alarm of the expression this thread
// evaluates; set under the global Lua lock.
thread_local const LuaModule* expressionModule = nullptr;
thread_local int expressionHooksLeft = 0;
thread_local const Platform::Sync::ThreadAlarm* expressionAlarm = nullptr;

void expressionHook(lua_State* L, lua_Debug*)
{
    // The immediate state has no library: nothing can catch the error, so
    // it ends the expression.
    if (!expressionModule)
        return;
    const bool rang = expressionAlarm && expressionAlarm->rang();
    if (--expressionHooksLeft <= 0 || rang)
        expressionModule->luaL_error(L, "%s", ExpressionTooLong);
}

// What the alarm of an expression reaches: the hook comes at the next
// instruction. Runs inside the alarm's signal handler.
struct ExpressionRun {
    const LuaModule* module;
    lua_State* L;
};

void expressionAlarmRang(void* data)
{
    const auto* run = static_cast<const ExpressionRun*>(data);
    run->module->lua_sethook(run->L, &expressionHook, Lua::maskCount, 1);
}

} // namespace

LuaBase::LuaBase(std::wstring name, std::string key, std::wstring libraryFile)
    : ScriptPlugin(std::move(name), std::move(key), std::move(libraryFile))
{
}

LuaBase::~LuaBase()
{
    if (module_.isLoaded()) {
        for (lua_State* L : pool_)
            if (L)
                closeState(L);
        if (immediate_)
            closeState(immediate_);
        try {
            module_.freeModule();
        } catch (const std::exception&) {
            // Logged where it was built; shutdown goes on.
        }
    }
    pool_.clear();
    held_.clear();
    taken_.clear();
    immediate_ = nullptr;
    caps_.clear();
    retired_.clear();
}

lua_State* LuaBase::newState(const char* place)
{
    module_.loadModule(libraryFile());
    lua_State* L = module_.luaL_newstate();
    if (!L)
        throw System::Exception::message(place, "luaL_newstate() failed.");
    caps_[L] = LuaMemoryCap::install(module_, L);
    return L;
}

void LuaBase::closeState(lua_State* L)
{
    const auto cap = caps_.find(L);
    const bool capReached = cap != caps_.end() && cap->second && cap->second->reached();
    if (cap != caps_.end() && cap->second)
        cap->second->remove(module_, L);
    module_.lua_close(L);
    caps_.erase(L);
    retired_.erase(L);
    // A state that filled its cap freed up to the cap's size just now; Lua
    // 5.1 frees through the C heap, which would keep those blocks for the
    // process.
    if (capReached)
        Platform::Process::returnFreeMemory();
}

void LuaBase::switchCompilerOff(lua_State* L, const char* place)
{
    // LuaJIT's compiled loops never call hooks, so a script's loop without
    // end could not be stopped by the run-time limit; and every call of a
    // C function aborts trace recording, which made API-heavy scripts
    // several times slower than in the interpreter. Script states therefore
    // run in LuaJIT's interpreter. (Lua 5.1 has no `jit` table.)
    static constexpr const char* CompilerOff = "if jit then jit.off() jit.flush() end";
    if (module_.loadProgramChunk(L, CompilerOff) != 0 || protectedCall(module_, L, 0, 0, 0, "lua.pcall", place) != 0)
        module_.lua_settop(L, 0);
}

void LuaBase::guardLimits(lua_State* L, const char* place)
{
    if (module_.loadProgramChunk(L, LimitGuardChunk) != 0 || module_.lua_pcall(L, 0, 0, 0) != 0) {
        closeState(L);
        throw System::Exception::message(place, "failed to prepare the script state.");
    }
}

lua_State* LuaBase::createLuaState()
{
    constexpr const char* place = "Plugin::LuaBase::createLuaState";
    ScriptService& scripts = service(place);
    std::lock_guard lock(scripts.luaLock());
    std::vector<size_t>& mine = taken_[std::this_thread::get_id()];
    if (static_cast<int>(mine.size()) >= maxDepth)
        throw System::Exception::message(place, "lua recursive call limit exceeded.");
    const size_t slot = freeSlot(mine.size());
    if (slot == pool_.size() || !pool_[slot]) {
        lua_State* L = newState(place);
        module_.luaL_openlibs(L);
        LuaResumeChain::install(module_, L, place);
        scripts.luaFunctions().registerIn(module_, L);
        switchCompilerOff(L, place);
        guardLimits(L, place);
        if (slot == pool_.size()) {
            pool_.push_back(L);
            held_.push_back(false);
        } else {
            pool_[slot] = L;
        }
    }
    held_[slot] = true;
    mine.push_back(slot);
    return pool_[slot];
}

void LuaBase::releaseLuaState()
{
    std::lock_guard lock(service("Plugin::LuaBase::releaseLuaState").luaLock());
    const auto found = taken_.find(std::this_thread::get_id());
    if (found == taken_.end() || found->second.empty())
        return;
    const size_t slot = found->second.back();
    held_[slot] = false;
    found->second.pop_back();
    if (pool_[slot] && retired_.count(pool_[slot])) {
        closeState(pool_[slot]);
        pool_[slot] = nullptr;
    }
    if (found->second.empty())
        taken_.erase(found);
}

size_t LuaBase::freeSlot(size_t depth) const
{
    // On one thread the state of a depth is the slot of that number, so
    // that a depth's globals persist from run to run.
    if (depth < pool_.size() && !held_[depth])
        return depth;
    for (size_t slot = 0; slot < pool_.size(); ++slot)
        if (!held_[slot] && pool_[slot])
            return slot;
    // No free state: the first abandoned slot, else a new one.
    for (size_t slot = 0; slot < pool_.size(); ++slot)
        if (!held_[slot])
            return slot;
    return pool_.size();
}

// Without the script service (tests of its absence) nothing runs that could
// change the tables.
std::unique_lock<LuaLock> LuaBase::lockIfRunning() const
{
    ScriptService* instance = ScriptService::instance();
    return instance ? std::unique_lock(instance->luaLock()) : std::unique_lock<LuaLock>();
}

int LuaBase::depth() const
{
    const auto lock = lockIfRunning();
    const auto found = taken_.find(std::this_thread::get_id());
    return found == taken_.end() ? 0 : static_cast<int>(found->second.size());
}

size_t LuaBase::poolSize() const
{
    const auto lock = lockIfRunning();
    return pool_.size();
}

lua_State* LuaBase::createLuaStateRestricted()
{
    constexpr const char* place = "Plugin::LuaBase::createLuaStateRestricted";
    ScriptService& scripts = service(place);
    std::lock_guard lock(scripts.luaLock());
    lua_State* L = newState(place);
    const struct {
        Lua::CFunction open;
        const char* name;
    } libraries[] = {
        {module_.luaopen_base, ""},
        {module_.luaopen_table, "table"},
        {module_.luaopen_string, "string"},
        {module_.luaopen_math, "math"},
    };
    for (const auto& library : libraries) {
        module_.lua_pushcclosure(L, library.open, 0);
        module_.lua_pushstring(L, library.name);
        if (module_.lua_pcall(L, 1, 0, 0) != 0) {
            closeState(L);
            throw System::Exception::message(place, "failed to restrict the script state.");
        }
    }
    // The base library can still read Lua files from disk; a restricted
    // script loads nothing from files, so dofile and loadfile go. Nor does
    // it get finalisers: the run times call `__gc` with their hooks off, so
    // the run-time limit could not stop one that never ends; newproxy (the
    // only way to give a value a finaliser with these libraries) and
    // collectgarbage (which runs finalisers on demand) go too. No script of
    // the program needs either.
    for (const char* name : RestrictedAway) {
        module_.lua_pushnil(L);
        ScriptValueAccess(module_, L).setField(Lua::globalsIndex, name);
    }
    const LuaFunctions& functions = scripts.luaFunctions();
    functions.registerIn(module_, L);
    // Precompiled chunks bypass the parser's checks and can break the
    // virtual machine: string.dump goes, and load and loadstring take
    // source text only, which the replacements check; where there is no
    // replacement (the script functions not given yet) there is no loader.
    const ScriptValueAccess access(module_, L);
    access.getField(Lua::globalsIndex, "string");
    module_.lua_pushnil(L);
    access.setField(-2, "dump");
    module_.lua_settop(L, 0);
    for (const char* loader : LuaFunctions::baseNames)
        if (!functions.definesBase(loader)) {
            module_.lua_pushnil(L);
            access.setField(Lua::globalsIndex, loader);
        }
    LuaFunctions::refusePrecompiledChunks(module_, L);
    LuaResumeChain::install(module_, L, place);
    module_.lua_settop(L, 0);
    return L;
}

void LuaBase::closeLuaStateRestricted(lua_State* L)
{
    if (!L)
        return;
    std::lock_guard lock(service("Plugin::LuaBase::closeLuaStateRestricted").luaLock());
    closeState(L);
}

void LuaBase::abandonLuaState(lua_State* L)
{
    std::lock_guard lock(service("Plugin::LuaBase::abandonLuaState").luaLock());
    std::replace(pool_.begin(), pool_.end(), L, static_cast<lua_State*>(nullptr));
    if (immediate_ == L)
        immediate_ = nullptr;
    if (!L)
        return;
    retired_.erase(L);
    const auto cap = caps_.find(L);
    std::unique_ptr<LuaMemoryCap> kept;
    if (cap != caps_.end()) {
        kept = std::move(cap->second);
        caps_.erase(cap);
    }
    keepAbandoned(L, std::move(kept));
}

void LuaBase::retireLuaState(lua_State* L)
{
    std::lock_guard lock(service("Plugin::LuaBase::retireLuaState").luaLock());
    if (!L)
        return;
    if (L == immediate_) {
        immediate_ = nullptr;
        closeState(L);
        return;
    }
    if (std::find(pool_.begin(), pool_.end(), L) != pool_.end())
        retired_.insert(L);
}

lua_State* LuaBase::getImmediateLuaState()
{
    if (!immediate_)
        immediate_ = newState("Plugin::LuaBase::getImmediateLuaState");
    return immediate_;
}

double LuaBase::executeScript(const std::string& text)
{
    constexpr const char* place = "Plugin::LuaBase::executeScript";
    std::lock_guard lock(service(place).luaLock());
    lua_State* L = getImmediateLuaState();
    module_.lua_settop(L, 0);
    if (module_.luaL_loadstring(L, text.c_str()) != 0) {
        module_.lua_settop(L, -2);
        throw std::runtime_error("loadstring failed");
    }
    bool damaged = false;
    int result = 0;
    expressionModule = &module_;
    expressionHooksLeft = ExpressionHookBudget;
    module_.lua_sethook(L, &expressionHook, Lua::maskCount, ExpressionHookInterval);
    // After the hook, which would take back what the alarm sets.
    ExpressionRun run{&module_, L};
    std::optional<Platform::Sync::ThreadAlarm> alarm;
    std::exception_ptr failure;
    try {
        alarm.emplace(Platform::Sync::ThreadAlarm::Clock::now() + ExpressionTimeLimit, &expressionAlarmRang, &run);
        expressionAlarm = &*alarm;
        const LuaMemoryCap::Deadline memoryDeadline(LuaMemoryCap::of(module_, L), expressionAlarm, nullptr, nullptr);
        result = protectedCall(module_, L, 0, 1, 0, "pcall", place, &damaged);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool rang = alarm && alarm->rang();
    expressionAlarm = nullptr;
    alarm.reset();
    expressionModule = nullptr;
    if (failure) {
        // Kept like a pooled state left half-way, never closed or used again.
        if (damaged)
            abandonLuaState(L);
        else
            module_.lua_sethook(L, nullptr, 0, 0);
        std::rethrow_exception(failure);
    }
    module_.lua_sethook(L, nullptr, 0, 0);
    if (result != 0) {
        module_.lua_settop(L, -2);
        // A state whose expression ran out of memory, past its budget or
        // past its time is not used again.
        if (result == Lua::errorMemory || expressionHooksLeft <= 0 || rang)
            retireLuaState(L);
        throw std::runtime_error("pcall failed");
    }
    return module_.lua_tonumber(L, 1);
}

} // namespace Plugin
