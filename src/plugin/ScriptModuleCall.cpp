#include "plugin/ScriptModuleCall.h"

#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptModuleService.h"
#include "plugin/ScriptValueAccess.h"
#include "system/Strings.h"

#include <string>
#include <utility>

namespace Plugin {

namespace {

// The call in progress. One record for the program: module functions run
// only inside a script run, which holds the script engine's lock.
struct CallState {
    lua_State* L = nullptr;
    const LuaModule* lua = nullptr;
    int argumentCount = 0;
    int resultCount = 0;
    std::string errorText;
    // The stack slot above the arguments (below every result) that holds,
    // once a text field was read, a table of those texts: a metamethod may
    // have made a text no table holds, and it must stay valid until the
    // call ends. Its entries so far.
    int anchorSlot = 0;
    int anchoredTexts = 0;
};

// The record of the module call running now. A metamethod that a field
// read runs may call module functions itself: each read keeps the record
// of its own call aside meanwhile (readField).
CallState state;

bool hasArgument(int32_t index) { return index >= 0 && index < state.argumentCount; }
// The Lua stack slot of argument `index`.
int slot(int32_t index) { return index + 1; }

int32_t getArgCount() { return state.argumentCount; }

int32_t getArgInteger(int32_t index)
{
    return hasArgument(index) ? int32_t(state.lua->lua_tointeger(state.L, slot(index))) : 0;
}

double getArgNumber(int32_t index) { return hasArgument(index) ? state.lua->lua_tonumber(state.L, slot(index)) : 0.0; }

const char* getArgText(int32_t index)
{
    if (!hasArgument(index))
        return nullptr;
    // A table is not text: lua_tolstring gives null for it.
    return state.lua->lua_tolstring(state.L, slot(index), nullptr);
}

void* getArgPointer(int32_t index) { return hasArgument(index) ? state.lua->lua_touserdata(state.L, slot(index)) : nullptr; }

// A field of a table argument as the script sees it (its metamethods run
// under the run's limit); an error they raise reads as `none` and is the
// script's error once the module function returns.
template <typename T, typename Read>
T readField(int32_t index, const char* key, T none, Read readValue)
{
    if (!hasArgument(index) || !key)
        return none;
    bool read = false;
    {
        // No Lua error leaves the read, which runs the script code in a
        // protected call of its own.
        CallState outer = state;
        read = ScriptValueAccess(*outer.lua, outer.L).getArgumentField(slot(index), key);
        state = std::move(outer);
    }
    T value = read ? readValue(-1) : none;
    state.lua->lua_settop(state.L, -2);
    return value;
}

// Keeps the text value on top (left there) alive for the rest of the call.
void anchorText()
{
    if (state.anchoredTexts == 0) {
        state.lua->lua_createtable(state.L, 0, 0);
        state.lua->lua_replace(state.L, state.anchorSlot);
    }
    state.lua->lua_pushvalue(state.L, -1);
    ScriptValueAccess(*state.lua, state.L).setElement(state.anchorSlot, ++state.anchoredTexts);
}

int32_t getArgFieldInteger(int32_t index, const char* key)
{
    return readField<int32_t>(index, key, 0, [](int at) { return int32_t(state.lua->lua_tointeger(state.L, at)); });
}

double getArgFieldNumber(int32_t index, const char* key)
{
    return readField<double>(index, key, 0.0, [](int at) { return state.lua->lua_tonumber(state.L, at); });
}

// The text stays valid until the call ends, also one a metamethod made.
const char* getArgFieldText(int32_t index, const char* key)
{
    return readField<const char*>(index, key, nullptr, [](int at) {
        const char* text = state.lua->lua_tolstring(state.L, at, nullptr);
        if (text)
            anchorText();
        return text;
    });
}

bool getArgFieldBoolean(int32_t index, const char* key)
{
    return readField<bool>(index, key, false, [](int at) { return state.lua->lua_toboolean(state.L, at) != 0; });
}

int32_t getArgLength(int32_t index)
{
    return hasArgument(index) ? int32_t(state.lua->lua_objlen(state.L, slot(index))) : 0;
}

template <typename T, typename Read>
T readElement(int32_t index, int32_t element, T none, Read read)
{
    if (!hasArgument(index))
        return none;
    ScriptValueAccess(*state.lua, state.L).getElement(slot(index), element + 1);
    T value = read(-1);
    state.lua->lua_settop(state.L, -2);
    return value;
}

int32_t getArgElementInteger(int32_t index, int32_t element)
{
    return readElement<int32_t>(index, element, 0,
                                [](int at) { return int32_t(state.lua->lua_tointeger(state.L, at)); });
}

double getArgElementNumber(int32_t index, int32_t element)
{
    return readElement<double>(index, element, 0.0, [](int at) { return state.lua->lua_tonumber(state.L, at); });
}

const char* getArgElementText(int32_t index, int32_t element)
{
    return readElement<const char*>(index, element, nullptr,
                                    [](int at) { return state.lua->lua_tolstring(state.L, at, nullptr); });
}

bool getArgBoolean(int32_t index) { return hasArgument(index) && state.lua->lua_toboolean(state.L, slot(index)) != 0; }

void pushInteger(int32_t value)
{
    state.lua->lua_pushinteger(state.L, value);
    ++state.resultCount;
}

void pushNumber(double value)
{
    state.lua->lua_pushnumber(state.L, value);
    ++state.resultCount;
}

void pushText(const char* value)
{
    state.lua->lua_pushstring(state.L, value);
    ++state.resultCount;
}

void pushPointer(void* value)
{
    state.lua->lua_pushlightuserdata(state.L, value);
    ++state.resultCount;
}

void pushBoolean(bool value)
{
    // Only the low byte counts, whatever the plug-in left above it.
    state.lua->lua_pushboolean(state.L, static_cast<uint8_t>(value) != 0 ? 1 : 0);
    ++state.resultCount;
}

template <typename T, typename Push>
void pushFields(const char** keys, const T* values, int32_t count, Push push)
{
    state.lua->lua_createtable(state.L, 0, 0);
    for (int32_t i = 0; i < count; ++i) {
        push(values[i]);
        ScriptValueAccess(*state.lua, state.L).setField(-2, keys[i]);
    }
    ++state.resultCount;
}

template <typename T, typename Push>
void pushArray(const T* values, int32_t count, Push push)
{
    state.lua->lua_createtable(state.L, 0, 0);
    for (int32_t i = 0; i < count; ++i) {
        push(values[i]);
        ScriptValueAccess(*state.lua, state.L).setElement(-2, i + 1);
    }
    ++state.resultCount;
}

void pushIntegerValue(int32_t value) { state.lua->lua_pushinteger(state.L, value); }
void pushNumberValue(double value) { state.lua->lua_pushnumber(state.L, value); }
void pushTextValue(const char* value) { state.lua->lua_pushstring(state.L, value); }

void pushIntegerFields(const char** keys, const int32_t* values, int32_t count) { pushFields(keys, values, count, pushIntegerValue); }
void pushNumberFields(const char** keys, const double* values, int32_t count) { pushFields(keys, values, count, pushNumberValue); }
void pushTextFields(const char** keys, const char** values, int32_t count) { pushFields(keys, values, count, pushTextValue); }
void pushIntegerArray(const int32_t* values, int32_t count) { pushArray(values, count, pushIntegerValue); }
void pushNumberArray(const double* values, int32_t count) { pushArray(values, count, pushNumberValue); }
void pushTextArray(const char** values, int32_t count) { pushArray(values, count, pushTextValue); }

void setErrorText(const char* text) { state.errorText = text ? text : ""; }

const LuaModule* currentLua()
{
    Detail::LuaCallFrame* frame = Detail::currentLuaCallFrame();
    return frame ? frame->module : nullptr;
}

} // namespace

SCRIPT_MODULE_CALL_TABLE ScriptModuleCallTable = {
    getArgCount,         getArgInteger,       getArgNumber,        getArgText,         getArgPointer,
    getArgFieldInteger,  getArgFieldNumber,   getArgFieldText,     getArgLength,       getArgElementInteger,
    getArgElementNumber, getArgElementText,   pushInteger,         pushNumber,         pushText,
    pushPointer,         pushIntegerFields,   pushNumberFields,    pushTextFields,     pushIntegerArray,
    pushNumberArray,     pushTextArray,       setErrorText,        getArgBoolean,      pushBoolean,
    getArgFieldBoolean,
};

int luaModule(lua_State* L)
{
    const LuaModule* lua = currentLua();
    if (!lua)
        return 0;
    const ScriptModule* module = nullptr;
    {
        const char* name = lua->luaL_checklstring(L, 1, nullptr);
        const ScriptModuleService* service = ScriptModuleService::instance();
        if (service)
            module = service->find(System::fromUtf8(name));
    }
    // Raised with no C++ object alive in this frame.
    if (!module)
        return lua->luaL_error(L, "module not found");
    lua->lua_createtable(L, 0, 0);
    for (const ScriptModule::Function& function : module->functions) {
        lua->lua_pushlightuserdata(L, const_cast<ScriptModule::Function*>(&function));
        lua->lua_pushcclosure(L, &callModuleFunction, 1);
        ScriptValueAccess(*lua, L).setField(-2, function.utf8Name.c_str());
    }
    return 1;
}

int callModuleFunction(lua_State* L)
{
    const LuaModule* lua = currentLua();
    if (!lua)
        return 0;
    auto* function = static_cast<const ScriptModule::Function*>(lua->lua_touserdata(L, Lua::upvalueIndex(1)));
    if (!function || !function->func)
        return lua->luaL_error(L, "undefine function");
    Detail::LuaCallFrame* frame = Detail::currentLuaCallFrame();
    // One kept by a function that then ended with a Lua error of its own
    // went with that error.
    if (frame)
        frame->argumentErrorKept = false;
    state.L = L;
    state.lua = lua;
    state.argumentCount = lua->lua_gettop(L);
    state.resultCount = 0;
    state.errorText.clear();
    lua->lua_pushnil(L);
    state.anchorSlot = lua->lua_gettop(L);
    state.anchoredTexts = 0;
    function->func(&ScriptModuleCallTable);
    // The script's own error, raised by its code that a field read ran,
    // comes first: the module read nothing from there.
    if (frame && frame->argumentErrorKept) {
        state.errorText.clear();
        return ScriptValueAccess(*lua, L).raiseKeptError();
    }
    if (!state.errorText.empty()) {
        // The text moves onto the Lua stack, where it outlives the jump of
        // the error; pushed results go with the error.
        lua->lua_pushstring(L, state.errorText.c_str());
        state.errorText.clear();
        return lua->luaL_error(L, "%s", lua->lua_tolstring(L, -1, nullptr));
    }
    return state.resultCount;
}

void registerModuleFunction(LuaFunctions& functions) { functions.define("module", &luaFunction<&luaModule>); }

} // namespace Plugin
