#include "plugin/lua/LuaInstance.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectNames.h"
#include "effect/script/ScriptEffect.h"
#include "effect/script/ScriptMovement.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "plugin/LuaBase.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaMemoryCap.h"
#include "plugin/LuaModule.h"
#include "plugin/LuaResumeChain.h"
#include "plugin/ScriptError.h"
#include "plugin/ScriptValueAccess.h"
#include "platform/sync/Thread.h"
#include "platform/sync/ThreadAlarm.h"
#include "plugin/ScriptService.h"
#include "plugin/lua/ScriptRunLimit.h"
#include "render/RenderObjectContext.h"
#include "system/Exception.h"
#include "system/Strings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Plugin {

namespace {

// The innermost live instance of this thread. Only the thread holding the
// global Lua lock runs scripts, so at most one thread has instances at a
// time, except while a script waits with the lock released.
thread_local LuaInstance* currentInstance = nullptr;

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The clock the run-time limit reads; tests put in their own.
std::atomic<LuaInstance::Clock> limitClock{&steadySeconds};

double secondsNow()
{
    return limitClock.load(std::memory_order_relaxed)();
}

// Lua instructions between two looks at the clock: rare enough to cost
// nothing measurable, often enough to stop within milliseconds.
constexpr int RunTimeCheckInterval = 1 << 16;
// The hook's events while a script runs.
constexpr int RunHookMask = Lua::maskCall | Lua::maskCount;
// Calls between two looks at the clock. A loop of few instructions around
// a library call that works through a large string or table (string.upper,
// unpack, table.insert: up to about a second per gigabyte each) would
// otherwise run thousands of such calls between two count events; so few
// calls that a run past its limit still ends within a few seconds of it.
constexpr unsigned CallsPerClockCheck = 8;
// Calls of this thread's running script since the clock was last looked at
// on a call; each run starts it again.
thread_local unsigned callsSinceClockCheck = 0;

std::atomic<double> runTimeLimitSeconds{LuaInstance::DefaultRunTimeLimit};

// The longest limit an alarm is set for (a limit beyond it never passes).
constexpr double LongestAlarmSeconds = 1e6;
// The earliest an alarm rings after its run started (DefaultAlarmFloor
// unless a test shortened it).
std::atomic<double> alarmFloorSeconds{LuaInstance::DefaultAlarmFloor};

// The registry key of the base library's `error`, kept before any script
// of the state ran, so that a script replacing its global `error` cannot
// turn the limit off.
constexpr const char* BuiltinErrorKey = "plomer2.error";

void keepBuiltinError(const LuaModule& lua, lua_State* L)
{
    const ScriptValueAccess access(lua, L);
    access.getField(Lua::registryIndex, BuiltinErrorKey);
    const bool kept = lua.lua_type(L, -1) == Lua::typeFunction;
    lua.lua_settop(L, -2);
    if (kept)
        return;
    access.getField(Lua::globalsIndex, "error");
    access.setField(Lua::registryIndex, BuiltinErrorKey);
}

// Calls the kept `error` with the message at `level`; runs inside the
// script's protected call (from the hook or an API function).
void raiseWithBuiltinError(lua_State* L, const LuaModule& lua, const char* message, int level)
{
    const ScriptValueAccess access(lua, L);
    access.getField(Lua::registryIndex, BuiltinErrorKey);
    lua.lua_pushstring(L, message);
    lua.lua_pushinteger(L, level);
    access.callInRun(2, 0, "Plugin::LuaInstance::raise");
}

void raiseFromHook(lua_State* L, const LuaModule& lua, const char* message)
{
    raiseWithBuiltinError(L, lua, message, 1);
}

// The hook of every script run, on each call and every RunTimeCheckInterval
// instructions. Each nesting of calls through a C function (string.gsub
// calling back, a coroutine resumed, a metamethod from a library function)
// enters a function, so a call never starts with less than the reserve of
// the thread's stack left: the script ends with a Lua error instead of
// overflowing the stack. On count events a script that runs past the time
// limit (a loop without end) ends with a Lua error naming its current line,
// so the rest of the frame renders; so does, on call events, one that goes
// on calling functions (every CallsPerClockCheck calls), and, at the next
// instruction, one whose alarm rang (see runChunk). `error` with level
// 1, called from the hook, names the line of the interrupted function on
// both run times. A
// compiled LuaJIT trace never calls hooks; script states run in LuaJIT's
// interpreter (LuaBase), which does. Once the run has passed its limit,
// every later call of the hook raises the error again at once (see
// raiseRunTimeExceeded): a script that catches it with pcall cannot go on.
void scriptHook(lua_State* L, lua_Debug* debug)
{
    LuaInstance* running = LuaInstance::current();
    if (!running)
        return;
    const int event = reinterpret_cast<const Lua::DebugHead*>(debug)->event;
    if (running->timedOut()) {
        LuaInstance::raiseRunTimeExceeded(L, 1);
        return;
    }
    if (Platform::Sync::stackRoomLeft() < LuaInstance::StackReserveBytes) {
        raiseFromHook(L, running->module(), LuaInstance::StackExceeded);
        return;
    }
    if (event == Lua::hookCount && LuaInstance::pastRunTimeLimit())
        LuaInstance::raiseRunTimeExceeded(L, 1);
    // A call event comes as the called function starts: its caller (level
    // 2) has the line to name.
    if (event == Lua::hookCall && ++callsSinceClockCheck >= CallsPerClockCheck) {
        callsSinceClockCheck = 0;
        if (LuaInstance::pastRunTimeLimit())
            LuaInstance::raiseRunTimeExceeded(L, 2);
    }
}

LuaBase& luaEngine(ScriptPlugin& engine, const char* place)
{
    auto* lua = dynamic_cast<LuaBase*>(&engine);
    if (!lua)
        throw System::Exception::message(place, "not implement.");
    return *lua;
}

} // namespace

LuaInstance::LuaInstance(LuaBase& engine, const Render::RenderObjectContext& evaluation)
    : engine_(engine), evaluation_(&evaluation)
{
}

void LuaInstance::acquireState(bool restricted)
{
    ScriptService* scripts = ScriptService::instance();
    if (!scripts)
        throw System::Exception::message("Plugin::LuaInstance::acquireState", "script service not created.");
    lock_ = std::unique_lock(scripts->luaLock());
    restricted_ = restricted;
    L_ = restricted ? engine_.createLuaStateRestricted() : engine_.createLuaState();
    stateTaken_ = true;
    previous_ = currentInstance;
    currentInstance = this;
}

std::unique_ptr<LuaInstance> LuaInstance::createEffectInstance(ScriptPlugin& engine, Effect::ScriptEffect& effect,
                                                               Render::RenderObjectContext& context, TextSource source)
{
    LuaBase& lua = luaEngine(engine, "Plugin::ScriptPlugin::createEffectInstance");
    std::unique_ptr<LuaInstance> instance(new LuaInstance(lua, context));
    instance->renderContext_ = &context;
    instance->effect_ = &effect;
    const auto& resource = *effect.resource();
    instance->scriptName_ = resource.name;
    instance->scriptFolder_ = resource.folder;
    instance->legacy_ = resource.legacy;
    const ScriptService* scripts = ScriptService::instance();
    // The script control effect's script always runs in a fresh restricted
    // state of its own, made and closed for this run whatever the project's
    // trust: nothing it sets outlives the run, and it is never part of what
    // the user allows. The project's other text (the inline scripts of its
    // texts) runs as the project's trust allows.
    const bool scriptControl = std::wstring_view(effect.name) == Effect::EffectName::ScriptControl;
    const bool untrustedProjectText = source == TextSource::Project && !(scripts && scripts->projectScriptsTrusted());
    instance->acquireState(scriptControl || untrustedProjectText);
    return instance;
}

std::unique_ptr<LuaInstance> LuaInstance::createMovementInstance(ScriptPlugin& engine,
                                                                 const Effect::ScriptMovement& movement,
                                                                 const Effect::EffectItemNumber& item,
                                                                 const Render::ObjectSectionTime& section,
                                                                 const Render::RenderObjectContext& context)
{
    LuaBase& lua = luaEngine(engine, "Plugin::ScriptPlugin::createMovementInstance");
    std::unique_ptr<LuaInstance> instance(new LuaInstance(lua, context));
    instance->movement_ = &movement;
    instance->item_ = &item;
    instance->section_ = &section;
    instance->scriptName_ = movement.scriptName();
    instance->scriptFolder_ = movement.folder;
    instance->acquireState(false);
    return instance;
}

LuaInstance::~LuaInstance()
{
    if (stateTaken_) {
        if (restricted_)
            engine_.closeLuaStateRestricted(L_);
        else
            engine_.releaseLuaState();
        currentInstance = previous_;
    }
}

LuaInstance* LuaInstance::current() { return currentInstance; }

LuaInstance& LuaInstance::running(const char* place)
{
    if (!currentInstance)
        throw std::runtime_error(std::string(place) + ": no script is running.");
    return *currentInstance;
}

void LuaInstance::waitWithoutLuaLock(const std::function<void()>& wait)
{
    std::vector<LuaInstance*> held;
    for (LuaInstance* instance = currentInstance; instance; instance = instance->previous_)
        if (instance->lock_.owns_lock()) {
            instance->lock_.unlock();
            held.push_back(instance);
        }
    const auto retake = [&]() {
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            (*it)->lock_.lock();
    };
    try {
        wait();
    } catch (...) {
        retake();
        throw;
    }
    retake();
}

std::wstring resolveScriptPath(const std::string& path)
{
    std::wstring wide = System::fromUtf8(path);
    if (!wide.empty() && wide.front() == L'/')
        return wide;
    LuaInstance* running = LuaInstance::current();
    return (running ? running->scriptFolder() : std::wstring()) + L"/" + wide;
}

void LuaInstance::setRunTimeClock(Clock clock)
{
    limitClock.store(clock ? clock : &steadySeconds, std::memory_order_relaxed);
}

bool LuaInstance::pastRunTimeLimit()
{
    if (!currentInstance)
        return false;
    if (currentInstance->alarm_ && currentInstance->alarm_->rang())
        return true;
    return secondsNow() - currentInstance->startTime() > runTimeLimitSeconds.load(std::memory_order_relaxed);
}

double LuaInstance::runTimeLeft()
{
    if (!currentInstance)
        return std::numeric_limits<double>::infinity();
    if (currentInstance->alarm_ && currentInstance->alarm_->rang())
        return 0.0;
    const double left =
        runTimeLimitSeconds.load(std::memory_order_relaxed) - (secondsNow() - currentInstance->startTime());
    return std::max(0.0, left);
}

int LuaInstance::raiseRunTimeExceeded(lua_State* L, int level)
{
    LuaInstance& run = *currentInstance;
    const LuaModule& lua = run.module();
    // From now on the hook comes at every instruction (of the coroutine
    // that ran into the limit and of every thread of the run) and raises at
    // once, so that a caught error is raised again in its catcher; the
    // alarm has nothing left to do. Every raise gives the message of the
    // first, which names the line where the run was when it passed the
    // limit (a later one may come in a caller that took the error).
    if (!run.timedOut_)
        run.passLimit(L, level);
    // The run times call a message handler (xpcall's) for an error raised
    // inside a hook with their hooks off, where nothing would stop a loop
    // in it; for a failed request for memory they call none. So the error
    // is raised as that: a catcher in the script sees "not enough memory",
    // the next instruction raises it again, and the run ends with the
    // limit's message (runChunk). Nothing of C++ is left to unwind here:
    // Lua 5.1 raises by longjmp.
    LuaMemoryCap::raiseMemoryError(lua, L);
    raiseWithBuiltinError(L, lua, run.limitError_.c_str(), 0);
    return 0;
}

bool LuaInstance::scriptPosition(lua_State* L, int level, std::string& position) const
{
    // Never a position in the program's own code or in a C function (the
    // limit may pass while either runs for the script): the first of the
    // script's functions from `level` outwards.
    const LuaModule& lua = module();
    Lua::DebugRecord record{};
    auto* debug = reinterpret_cast<lua_Debug*>(&record);
    for (int at = level; lua.lua_getstack(L, at, debug) && lua.lua_getinfo(L, "Sl", debug); ++at) {
        if (record.currentline <= 0 || LuaModule::isProgramSource(record.source))
            continue;
        record.short_src[Lua::idSize - 1] = '\0';
        position = std::string(record.short_src) + ":" + std::to_string(record.currentline) + ": ";
        return true;
    }
    return false;
}

void LuaInstance::passLimit(lua_State* L, int level)
{
    timedOut_ = true;
    // The position `error` gives for `level`, counted from error's own
    // frame, which is not on the stack here; without one (or without `L`),
    // that of the innermost of the other threads the run is executing that
    // has one (a coroutine's function that has just started has its caller
    // on the resumer's stack).
    std::string position;
    if (!L || !scriptPosition(L, level - 1, position)) {
        if (chain_)
            chain_->forEachThread([&](lua_State* thread) {
                if (position.empty() && thread != L)
                    scriptPosition(thread, 0, position);
            });
        else if (L_ != L)
            scriptPosition(L_, 0, position);
    }
    limitError_ = position + RunTimeExceeded;
    hookEveryInstruction(L);
    if (alarm_)
        alarm_->answer();
}

void LuaInstance::deadlineRefused(void* instance)
{
    auto* run = static_cast<LuaInstance*>(instance);
    if (!run->timedOut_)
        run->passLimit(nullptr, 0);
}

void LuaInstance::hookEveryInstruction(lua_State* L) const
{
    const LuaModule& lua = module();
    if (L)
        lua.lua_sethook(L, &scriptHook, RunHookMask, 1);
    if (chain_)
        chain_->setHook(&scriptHook, RunHookMask, 1);
    else
        lua.lua_sethook(L_, &scriptHook, RunHookMask, 1);
}

void LuaInstance::alarmRang(void* instance)
{
    static_cast<const LuaInstance*>(instance)->hookEveryInstruction(nullptr);
}

void LuaInstance::setRunTimeLimit(double seconds) { runTimeLimitSeconds.store(seconds); }

void LuaInstance::setAlarmFloor(double seconds) { alarmFloorSeconds.store(seconds); }

double LuaInstance::runTimeLimit() { return runTimeLimitSeconds.load(); }

const LuaModule& LuaInstance::currentModule()
{
    if (!currentInstance)
        throw System::Exception::message("Plugin::LuaInstance::currentModule", "no script is running.");
    return currentInstance->module();
}

const LuaModule& LuaInstance::module() const { return engine_.module(); }

void LuaInstance::setObjectBuffer(std::unique_ptr<Media::ResourceBuffer> image)
{
    objectImage_ = std::move(image);
    dropPixelReadback();
}

std::unique_ptr<Media::ResourceBuffer> LuaInstance::takeObjectBuffer() { return std::move(objectImage_); }

Effect::ScriptEffect& LuaInstance::getEffect() const
{
    if (!effect_)
        throw System::Exception::message("Plugin::ScriptPluginInstance::getEffect", "not effect script.");
    return *effect_;
}

Render::RenderObjectContext& LuaInstance::getRenderVideoTarget() const
{
    if (!renderContext_)
        throw System::Exception::message("Plugin::ScriptPluginInstance::getRenderVideoTarget", "not effect script.");
    return *renderContext_;
}

const Effect::ScriptMovement& LuaInstance::getMovement() const
{
    if (!movement_)
        throw System::Exception::message("Plugin::ScriptPluginInstance::getMovement", "not movement script.");
    return *movement_;
}

const Effect::EffectItemNumber& LuaInstance::getEffectItem() const
{
    if (!item_)
        throw System::Exception::message("Plugin::ScriptPluginInstance::getEffectItem", "not movement script.");
    return *item_;
}

const Render::ObjectSectionTime& LuaInstance::getTargetSection() const
{
    if (!section_)
        throw System::Exception::message("Plugin::ScriptPluginInstance::getTargetSection", "not movement script.");
    return *section_;
}

double LuaInstance::getFieldNumber(const char* name) const
{
    return ScriptValueAccess(module(), L_).fieldNumber(-1, name);
}

void LuaInstance::setFieldNumber(const char* name, double value) const
{
    module().lua_pushnumber(L_, value);
    ScriptValueAccess(module(), L_).setField(-2, name);
}

void LuaInstance::setFieldBoolean(const char* name, bool value) const
{
    module().lua_pushboolean(L_, value ? 1 : 0);
    ScriptValueAccess(module(), L_).setField(-2, name);
}

LuaInstance::VariableAccessSection::VariableAccessSection(const LuaInstance& instance) : instance_(instance)
{
    const LuaModule& lua = instance.module();
    ScriptValueAccess(lua, instance.L_).getField(Lua::globalsIndex, "obj");
    if (lua.lua_type(instance.L_, -1) != Lua::typeTable) {
        lua.lua_settop(instance.L_, -2);
        throw System::Exception::message("Plugin::LuaInstance::VariableAccessSection::VariableAccessSection",
                                         "obj table not defined");
    }
}

LuaInstance::VariableAccessSection::~VariableAccessSection() { instance_.module().lua_settop(instance_.L_, -2); }

void LuaInstance::setSearchPaths()
{
    if (restricted_)
        return;
    // Modules of a script come from its own folder only.
    const std::string folder = System::toUtf8(scriptFolder_);
    const LuaModule& lua = module();
    const ScriptValueAccess access(lua, L_);
    access.getField(Lua::globalsIndex, "package");
    lua.lua_pushstring(L_, (folder + "/?.lua").c_str());
    access.setField(-2, "path");
    lua.lua_pushstring(L_, (folder + "/?.so").c_str());
    access.setField(-2, "cpath");
    lua.lua_settop(L_, -2);
}

void LuaInstance::runChunk(const std::string& text, int results, const char* place)
{
    const LuaModule& lua = module();
    auto fail = [&]() {
        if (timedOut_ && effect_)
            effect_->timedOutRun = runKey(text);
        // A run past its limit ends with the limit's error, whatever error
        // object the script's last catcher left.
        const char* raw = lua.lua_tolstring(L_, -1, nullptr);
        const std::string message = timedOut_ ? limitError_ : raw ? raw : "(error object is not a string)";
        formatScriptError(scriptName_, message, text);
        lua.lua_settop(L_, -2);
        throw std::runtime_error(message);
    };
    if (lua.luaL_loadstring(L_, text.c_str()) != 0)
        fail();
    startTime_ = secondsNow();
    timedOut_ = false;
    callsSinceClockCheck = 0;
    bool damaged = false;
    int result = 0;
    keepBuiltinError(lua, L_);
    prepareRunLimit(lua, L_);
    chain_ = LuaResumeChain::of(lua, L_);
    if (chain_)
        chain_->restart(L_);
    const Platform::Sync::ThreadAlarm::Clock::time_point deadline = runDeadline();
    lua.lua_sethook(L_, &scriptHook, RunHookMask, RunTimeCheckInterval);
    std::exception_ptr failure;
    // The alarm lives for the protected calls of the run only: its action
    // sets the hook, which goes as the run ends. It is made after the
    // hook, which would otherwise take back what it set.
    std::optional<Platform::Sync::ThreadAlarm> alarm;
    try {
        alarm.emplace(deadline, &LuaInstance::alarmRang, this);
        alarm_ = &*alarm;
        const LuaMemoryCap::Deadline memoryDeadline(LuaMemoryCap::of(lua, L_), alarm_, &LuaInstance::deadlineRefused,
                                                    this);
        result = protectedCall(lua, L_, 0, results, 0, "lua.pcall", place, &damaged);
        // The finalisers the collector set aside during the run run now,
        // under the same limit; their error fails a run that went well.
        if (!timedOut_ && !alarm->rang()) {
            const int finalised = runPendingFinalisers(lua, L_, place, &damaged);
            if (finalised != 0 && result == 0)
                result = finalised;
            else if (finalised != 0)
                lua.lua_settop(L_, -2);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // An alarm that rang as the run ended, before the limit's error, has
    // set the hooks of the run's coroutines to come at every instruction;
    // they keep them (a coroutine keeps its hook across runs in Lua 5.1).
    const bool alarmRang = alarm && alarm->rang();
    alarm_ = nullptr;
    alarm.reset();
    if (failure) {
        if (damaged && !restricted_)
            engine_.abandonLuaState(L_);
        else
            lua.lua_sethook(L_, nullptr, 0, 0);
        std::rethrow_exception(failure);
    }
    lua.lua_sethook(L_, nullptr, 0, 0);
    // A state whose run passed the time limit may have been left anywhere
    // by the script (its own error handling cut short): it is not used
    // again, like one that ran out of memory; nor is one whose alarm rang.
    if ((result == Lua::errorMemory || timedOut_ || alarmRang) && !restricted_)
        engine_.retireLuaState(L_);
    if (result != 0)
        fail();
}

Platform::Sync::ThreadAlarm::Clock::time_point LuaInstance::runDeadline() const
{
    using Clock = Platform::Sync::ThreadAlarm::Clock;
    double limit = runTimeLimitSeconds.load(std::memory_order_relaxed);
    if (!(limit >= 0.0))
        limit = 0.0;
    limit = std::clamp(limit, alarmFloorSeconds.load(std::memory_order_relaxed), LongestAlarmSeconds);
    Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    // A run nested inside another ends with it at the latest.
    for (const LuaInstance* outer = previous_; outer; outer = outer->previous_)
        if (outer->alarm_) {
            deadline = std::min(deadline, outer->alarm_->deadline());
            break;
        }
    return deadline;
}

std::string LuaInstance::runKey(const std::string& text) const
{
    // The frame and the time (subframes of motion blur differ in time
    // only) besides the values and the text: a script whose cost grows
    // with time may pass the limit at one frame and not at the next.
    char moment[64];
    std::snprintf(moment, sizeof moment, "%d %.17g", static_cast<int>(evaluation_->frame), evaluation_->time);
    return fieldValues_ + '\0' + moment + '\0' + text;
}

LuaInstance::FontState& LuaInstance::fontState()
{
    static FontState state;
    return state;
}

void LuaInstance::executeEffect(const std::string& body)
{
    fontState() = FontState();
    const LuaModule& lua = module();
    lua.lua_settop(L_, 0);
    setSearchPaths();
    const std::string preamble = setScriptVariables();
    setObjectVariables();
    loadedText_ = preamble.empty() ? body : preamble + body;
    if (effect_ && !effect_->timedOutRun.empty() && effect_->timedOutRun == runKey(loadedText_)) {
        ScriptErrorTally::note(evaluation_->frame, RunTimeExceeded);
        return;
    }
    try {
        runChunk(loadedText_, 0, "Plugin::LuaInstance::executeEffect");
    } catch (const std::exception& e) {
        ScriptErrorTally::note(evaluation_->frame, e.what());
        throw;
    }
    getObjectVariables();
    Render::RenderObjectContext& context = getRenderVideoTarget();
    const bool insideFilterObject = context.object && !context.object->effects.empty() &&
                                    std::wstring_view(context.object->effects.front()->name) == Effect::EffectName::FilterObject;
    if (!insideFilterObject && drawn && objectImage_) {
        context.outputAnchor(static_cast<int32_t>(objectImage_->width), static_cast<int32_t>(objectImage_->height));
        objectImage_.reset();
    }
}

double LuaInstance::executeMovement(const std::string& body)
{
    const LuaModule& lua = module();
    lua.lua_settop(L_, 0);
    setSearchPaths();
    try {
        runChunk(body, 1, "Plugin::LuaInstance::executeMovement");
    } catch (const std::exception& e) {
        ScriptErrorTally::note(evaluation_->frame, e.what());
        throw;
    }
    return lua.lua_tonumber(L_, 1);
}

} // namespace Plugin
