// The `obj` functions `getoption` and `setoption`: questions about the
// running object and its surroundings, and how the object is drawn.
#include "edit/Object.h"
#include "effect/EffectItemNumber.h"
#include "effect/MovementBase.h"
#include "effect/ViewControlSource.h"
#include "effect/script/ScriptEffect.h"
#include "media/ResourceBuffer.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "plugin/lua/ScriptArguments.h"
#include "plugin/lua/ScriptBufferNames.h"
#include "render/RenderObjectContext.h"
#include "render/ResourceCache.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/BlendMode.h"
#include "system/Log.h"
#include "system/ScriptKeywords.h"
#include "system/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Plugin {

namespace {

// Each call is split in two: an entry function reads the Lua arguments into a plain struct, and a
// worker acts on the running instance, its effect or its render context and hands back a result
// code. The entry function turns that code into return values or a Lua error only after the worker
// has returned, so the worker's std::string locals are destroyed before an error unwinds the call.
// Setting "camera_param" is the exception, because its table has to be read straight from the Lua
// stack. Reading and writing the camera share one list of field names and one sign rule, so the
// two directions stay in step.
constexpr const wchar_t* NoMovement = L"\u79fb\u52d5\u7121\u3057";
constexpr const char* TempName = ScriptBufferName::Temp;

struct NamedValue {
    const char* name;
    int32_t value;
};

// Entries of the shared sampler-state list.
constexpr NamedValue SamplerNames[] = {
    {"clip", 0}, {"clamp", 1}, {"loop", 2}, {"mirror", 3}, {"dot", 5},
};

template <size_t N>
const NamedValue* findNamed(const NamedValue (&table)[N], const char* name)
{
    for (const NamedValue& entry : table)
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

LuaInstance& instance()
{
    return LuaInstance::running("Plugin::getoption");
}

// --- getoption ---

enum class Answer { Pushed, Nil, InvalidTrack, NoCamera, InvalidName };

// Answers with two kinds of value: the integer 0 when the item has no movement or its movement
// bears the NoMovement name, otherwise the movement's name as UTF-8 text. A name that matches no
// number item is reported to the caller and becomes an error there.
Answer trackMode(const LuaModule& lua, lua_State* L, const std::string& parameter)
{
    Effect::EffectItemNumber* item = findScriptNumberItem(instance().getEffect(), parameter);
    if (!item)
        return Answer::InvalidTrack;
    const Effect::MovementBase* movement = item->movement;
    if (!movement || std::wstring_view(movement->name) == NoMovement)
        lua.lua_pushinteger(L, 0);
    else
        lua.lua_pushstring(L, System::toUtf8(movement->name).c_str());
    return Answer::Pushed;
}

// Walks from the running effect through the object's effect list, `offset` places forward or, when
// negative, backward. Offset 0 never enters the loop and so reaches the running effect itself.
// Leaving the list at either end gives nil.
Answer scriptName(const LuaModule& lua, lua_State* L, Lua::Integer offset, bool skipDisabled)
{
    LuaInstance& self = instance();
    const Effect::ScriptEffect& running = self.getEffect();
    const Render::RenderObjectContext& context = self.getRenderVideoTarget();
    if (!context.object)
        return Answer::Nil;
    const auto& effects = context.object->effects;
    // The running effect is found by address, not by name, so several effects of one name on the
    // same object are told apart.
    const auto found = std::find_if(effects.begin(), effects.end(),
                                    [&](const auto& effect) { return effect.get() == &running; });
    if (found == effects.end())
        return Answer::Nil;
    int64_t position = found - effects.begin();
    const int64_t step = offset < 0 ? -1 : 1;
    for (Lua::Integer remaining = offset < 0 ? -offset : offset; remaining > 0;) {
        position += step;
        if (position < 0 || position >= static_cast<int64_t>(effects.size()))
            return Answer::Nil;
        // A disabled effect is stepped over without using up the offset when skipDisabled is set.
        // With the effects A, B (disabled) and C (running) and offset -1, the walk passes B with
        // one step still remaining and ends on A; without skipDisabled it ends on B.
        if (!(skipDisabled && effects[static_cast<size_t>(position)]->disabled))
            --remaining;
    }
    const Effect::EffectBase& reached = *effects[static_cast<size_t>(position)];
    // The walk counts effects of every kind, so the place it reaches may hold something other than
    // a script. Only a script effect in the filter role gives its name.
    if (reached.role != Effect::RoleFilter || !dynamic_cast<const Effect::ScriptEffect*>(&reached))
        return Answer::Nil;
    lua.lua_pushstring(L, System::toUtf8(reached.name).c_str());
    return Answer::Pushed;
}

// The camera fields of "camera_param": eye, target and up, then the roll
// and the focal distance. A script sees the up vector with its sign
// reversed, so the default up reads (0, -1, 0).
using ScriptCamera = Effect::CameraViewSource::ScriptCamera;
constexpr const char* CameraVectorNames[9] = {"x", "y", "z", "tx", "ty", "tz", "ux", "uy", "uz"};
// Index of "ux" in CameraVectorNames; the fields from here on are the ones with reversed sign. It
// has to move along if the order of the names changes.
constexpr int FirstUpField = 6;

// Maps a field index to its float, three to a row, in the order of CameraVectorNames. Field 7,
// "uy", is row 7 / 3 = 2 and element 7 % 3 = 1, which is up[1].
float& cameraVector(ScriptCamera& camera, int field)
{
    float* rows[3] = {camera.eye, camera.target, camera.up};
    return rows[field / 3][field % 3];
}

// Serves both directions, since reversing a sign twice restores it: an up[1] of 1 is read as uy =
// -1, and uy = -1 written back is stored as 1.
float scriptSign(int field) { return field >= FirstUpField ? -1.0f : 1.0f; }

Effect::CameraViewSource* scriptCamera()
{
    return Effect::findScriptCameraSource(instance().getRenderVideoTarget().view.cameraObject);
}

// The pointers refer to strings held by Lua, so they are good only while the arguments stay on the
// stack. Being plain data, the struct may be live when an argument check raises an error.
struct OptionArguments {
    const char* name = nullptr;
    const char* parameter = nullptr;
    Lua::Integer offset = 0;
    bool skipDisabled = false;
};

Answer pushCamera(const LuaModule& lua, lua_State* L)
{
    Effect::CameraViewSource* source = scriptCamera();
    ScriptCamera camera{};
    if (!source || !source->getScriptCamera(camera))
        return Answer::NoCamera;
    const ScriptValueAccess access(lua, L);
    // Room for the 11 named fields: nine vector components, "rz" and "d".
    lua.lua_createtable(L, 0, 11);
    for (int field = 0; field < 9; ++field) {
        lua.lua_pushnumber(L, Lua::Number(scriptSign(field) * cameraVector(camera, field)));
        access.setField(-2, CameraVectorNames[field]);
    }
    lua.lua_pushnumber(L, Lua::Number(camera.tilt));
    access.setField(-2, "rz");
    lua.lua_pushnumber(L, Lua::Number(camera.focal));
    access.setField(-2, "d");
    return Answer::Pushed;
}

// Dispatches on the option name. The first three options fetch what they need themselves; the
// others read the render context directly.
Answer answer(const LuaModule& lua, lua_State* L, const OptionArguments& arguments)
{
    const std::string name = arguments.name;
    if (name == "track_mode")
        return trackMode(lua, L, arguments.parameter ? arguments.parameter : "");
    if (name == "script_name")
        return scriptName(lua, L, arguments.offset, arguments.skipDisabled);
    if (name == "camera_param")
        return pushCamera(lua, L);
    const Render::RenderObjectContext& context = instance().getRenderVideoTarget();
    if (name == "section_num") {
        // Counts one section more than there are entries in sectionStarts: two entries give 3,
        // none gives 1. Without an object the answer is 1 as well.
        lua.lua_pushinteger(L, context.object ? static_cast<Lua::Integer>(context.object->sectionStarts.size()) + 1 : 1);
        return Answer::Pushed;
    }
    if (name == "multi_object") {
        // Every count except 1 answers true, 0 included.
        lua.lua_pushboolean(L, context.count != 1 ? 1 : 0);
        return Answer::Pushed;
    }
    if (name == "camera_mode") {
        lua.lua_pushboolean(L, context.view.cameraObject ? 1 : 0);
        return Answer::Pushed;
    }
    if (name == "gui") {
        lua.lua_pushboolean(L, context.anchors ? 1 : 0);
        return Answer::Pushed;
    }
    return Answer::InvalidName;
}

// Reads just the arguments the named option uses, so surplus arguments to other options are never
// type-checked. A missing track name raises here, before any worker runs.
int luaGetOption(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    OptionArguments arguments;
    arguments.name = lua.luaL_checklstring(L, 1, nullptr);
    const int count = lua.lua_gettop(L);
    if (std::strcmp(arguments.name, "track_mode") == 0)
        arguments.parameter = lua.luaL_checklstring(L, 2, nullptr);
    if (std::strcmp(arguments.name, "script_name") == 0) {
        // Without a second argument the offset stays 0, which asks for the running script's own
        // name. An explicit nil counts as an argument and fails the integer check.
        if (count >= 2)
            arguments.offset = lua.luaL_checkinteger(L, 2);
        arguments.skipDisabled = count >= 3 && lua.lua_toboolean(L, 3) != 0;
    }
    switch (answer(lua, L, arguments)) {
    case Answer::Pushed: return 1;
    case Answer::Nil: lua.lua_pushnil(L); return 1;
    case Answer::InvalidTrack: return lua.luaL_error(L, "%s", "invalid track name");
    case Answer::NoCamera: return lua.luaL_error(L, "%s", "no camera control");
    case Answer::InvalidName: break;
    }
    return lua.luaL_error(L, "%s", "invalid get option name");
}

// --- setoption ---

enum class SetResult { Done, InvalidDrawTarget, InvalidSampler, InvalidBlend, NoCamera };

// Which fields are filled depends on the option; the rest keep these defaults. `count` includes
// the option name, and `text` stays null when the value is neither a string nor a number.
struct SetArguments {
    const char* name = nullptr;
    int count = 0;
    const char* text = nullptr;
    bool isNumber = false;
    Lua::Integer integer = 0;
    Lua::Integer width = 0;
    Lua::Integer height = 0;
    bool truth = false;
};

SetResult setDrawTarget(const SetArguments& arguments)
{
    const std::string target = arguments.text ? arguments.text : "";
    LuaInstance& self = instance();
    if (target == "framebuffer" || target == "frm") {
        self.drawTarget.reset();
        return SetResult::Done;
    }
    if (target != TempName && target != "tmp")
        return SetResult::InvalidDrawTarget;
    Render::RenderObjectContext& context = self.getRenderVideoTarget();
    // With no cache to hold a temporary buffer, drawing falls back to the same state as
    // "framebuffer" instead of failing.
    if (!context.resourceCache) {
        self.drawTarget.reset();
        return SetResult::Done;
    }
    // Four arguments mean name, target, width and height. With fewer, the cached buffer is
    // selected as it is, neither created nor cleared.
    if (arguments.count < 4) {
        self.drawTarget = context.resourceCache->find(TempName);
        return SetResult::Done;
    }
    const auto side = [](Lua::Integer value) {
        // Clamped while still a Lua::Integer, so a negative or huge side cannot wrap in the
        // narrowing: -5 becomes 1.
        return static_cast<uint32_t>(std::clamp<Lua::Integer>(value, 1, Media::ResourceBuffer::MaxSide));
    };
    const uint32_t width = side(arguments.width);
    const uint32_t height = side(arguments.height);
    std::shared_ptr<Media::ResourceBuffer> entry = context.resourceCache->find(TempName);
    // A cached buffer is reused only when both sides match; otherwise a new one takes the name in
    // the cache. Either way it is cleared below, so giving a size always starts from transparent
    // content.
    if (!entry || entry->width != width || entry->height != height) {
        entry = std::make_shared<Media::ResourceBuffer>(width, height);
        context.resourceCache->add(TempName, entry, int64_t(width) * height);
    }
    const float transparent[4] = {0, 0, 0, 0};
    entry->clear(transparent);
    self.drawTarget = entry;
    return SetResult::Done;
}

SetResult setOption(const SetArguments& arguments)
{
    const std::string name = arguments.name;
    if (name == "draw_state") {
        instance().drawn = arguments.truth;
        return SetResult::Done;
    }
    // Accepted without effect, so scripts that set them run on with no error and no log entry.
    if (name == "antialias" || name == "shadow")
        return SetResult::Done;
    if (name == "drawtarget" || name == "dst")
        return setDrawTarget(arguments);
    // A new option handled below must be listed here too, or it ends in the log as an invalid
    // name.
    const bool known = name == "focus_mode" || name == "sampler" || name == "blend" || name == "culling" ||
                       name == "billboard";
    if (!known) {
        // An unknown name is only logged and the script goes on, whereas getoption raises an error
        // for one.
        System::Log::script(instance().scriptName().c_str(), "invalid set option name=%s", name.c_str());
        return SetResult::Done;
    }
    Render::RenderObjectContext& context = instance().getRenderVideoTarget();
    if (name == "focus_mode") {
        if (arguments.text && std::strcmp(arguments.text, "fixed_size") == 0)
            context.drawn = 1;
    } else if (name == "sampler") {
        if (!arguments.text || !*arguments.text) {
            context.view.sampler = nullptr;
        } else {
            const std::optional<size_t> sampler = Shader::SamplerStateList::indexOfName(arguments.text);
            Shader::SamplerStateList* samplers = Resource::ShaderStateResource().samplerStateList;
            if (!sampler || !samplers)
                return SetResult::InvalidSampler;
            // The view keeps a pointer into the shared list, not a copy, so the list has to
            // outlive its use.
            context.view.sampler = &(*samplers)[*sampler];
        }
    } else if (name == "blend") {
        if (arguments.isNumber) {
            context.view.blendMode = static_cast<int32_t>(std::clamp<Lua::Integer>(
                arguments.integer, int32_t(System::BlendMode::Normal), int32_t(System::LargestBlendMode)));
        } else {
            const auto& names = System::ScriptKeyword::blend();
            const auto blend = arguments.text ? names.find(arguments.text) : names.end();
            if (blend == names.end())
                return SetResult::InvalidBlend;
            context.view.blendMode = blend->second;
        }
    } else if (name == "culling") {
        context.view.hideBackFaces = arguments.integer != 0 ? 1 : 0;
    } else if (name == "billboard") {
        context.view.orientation = static_cast<int32_t>(arguments.integer);
    }
    return SetResult::Done;
}

// Fields the table leaves out keep their values.
int setCamera(const LuaModule& lua, lua_State* L, int valueType)
{
    Effect::CameraViewSource* source = scriptCamera();
    ScriptCamera camera{};
    if (!source || !source->getScriptCamera(camera))
        return lua.luaL_error(L, "%s", "no camera control");
    if (valueType != Lua::typeTable)
        return 0;
    // The fields as the script sees them; the camera changes only once
    // every field was read.
    auto read = [&](const char* field, float& value, float sign) {
        pushArgumentField(L, lua, 2, field);
        // Only true numbers count: a numeral in a string, NaN or an infinity leaves the field as
        // it was.
        if (lua.lua_type(L, -1) == Lua::typeNumber) {
            const double number = lua.lua_tonumber(L, -1);
            if (std::isfinite(number))
                value = sign * float(number);
        }
        lua.lua_settop(L, -2);
    };
    for (int field = 0; field < 9; ++field)
        read(CameraVectorNames[field], cameraVector(camera, field), scriptSign(field));
    read("rz", camera.tilt, 1);
    read("d", camera.focal, 1);
    source->setScriptCamera(camera);
    return 0;
}

int luaSetOption(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    SetArguments arguments;
    arguments.name = lua.luaL_checklstring(L, 1, nullptr);
    arguments.count = lua.lua_gettop(L);
    const std::string_view name = arguments.name;
    // Taken before any conversion, because reading a number as text turns the stack slot itself
    // into a string.
    const int valueType = lua.lua_type(L, 2);
    if (name == "camera_param")
        return setCamera(lua, L, valueType);
    if (name == "culling" || name == "billboard") {
        arguments.integer = lua.luaL_checkinteger(L, 2);
    } else if (name == "blend") {
        // Decided by type, not by content: the number 3 is clamped into the range of blend modes,
        // while the string "3" is looked up as a name.
        arguments.isNumber = valueType == Lua::typeNumber;
        if (arguments.isNumber)
            arguments.integer = lua.luaL_checkinteger(L, 2);
        else
            arguments.text = lua.luaL_checklstring(L, 2, nullptr);
    } else if (name == "draw_state") {
        arguments.truth = lua.lua_toboolean(L, 2) != 0;
    } else if (name == "drawtarget" || name == "dst") {
        arguments.text = lua.luaL_checklstring(L, 2, nullptr);
        if (arguments.count >= 4) {
            arguments.width = lua.luaL_checkinteger(L, 3);
            arguments.height = lua.luaL_checkinteger(L, 4);
        }
    } else if (valueType == Lua::typeString || valueType == Lua::typeNumber) {
        arguments.text = lua.lua_tolstring(L, 2, nullptr);
    }
    switch (setOption(arguments)) {
    case SetResult::Done: return 0;
    case SetResult::InvalidDrawTarget: return lua.luaL_error(L, "%s", "invalid drawtarget type");
    case SetResult::InvalidSampler: return lua.luaL_error(L, "%s", "invalid shader sampler type");
    case SetResult::InvalidBlend: return lua.luaL_error(L, "%s", "invalid blend type");
    case SetResult::NoCamera: break;
    }
    return lua.luaL_error(L, "%s", "no camera control");
}

} // namespace

void ScriptApi::registerOptions(LuaFunctions& functions)
{
    functions.define("getoption", luaFunction<luaGetOption>);
    functions.define("setoption", luaFunction<luaSetOption>);
}

} // namespace Plugin
