// obj.getpoint: what a movement script reads of the number item it
// computes a value for.
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MovementBase.h"
#include "effect/script/ScriptMovement.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "render/ObjectSectionTime.h"
#include "render/RenderObjectContext.h"
#include "system/Exception.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Plugin {

namespace {

constexpr const char* InvalidTarget = "invalid get point target";
constexpr const char* InvalidOption = "invalid get point timecontrol option";
constexpr const char* NoParam = "no set param";
// Point values a script may ask for at once.
constexpr Lua::Integer MaxGroupValues = 64;

// Stored values are divided by the item's scale on the way out, so 250 at a scale of 100 reads as
// 2.5. With three values an index of 7 is clamped to 2 and -1 to 0. An item with no values answers
// its default for index 0 and below and throws above that.
double pointValue(const Effect::EffectItemNumber& item, Lua::Integer index)
{
    if (item.values.empty()) {
        if (index > 0)
            throw System::Exception::message("Effect::EffectItemNumber::clampValueIndex",
                                             "item value index out of range.");
        return item.getDefault();
    }
    const auto last = static_cast<Lua::Integer>(item.values.size()) - 1;
    return static_cast<double>(item.values[static_cast<size_t>(std::clamp<Lua::Integer>(index, 0, last))]) /
           item.scale;
}

struct SceneRate {
    double rate = 1.0;
    double scale = 1.0;
};

// Both numbers come from the scene only when both are positive, otherwise the pair stays 1 and 1,
// so the divisions by them in pushPoint do not meet a zero. Seconds are frames * scale / rate: at
// 30000 and 1001, 30 frames are 1.001 seconds.
SceneRate sceneRate(const Render::RenderObjectContext& context)
{
    SceneRate result;
    if (context.scene && context.scene->videoRate > 0 && context.scene->videoScale > 0) {
        result.rate = context.scene->videoRate;
        result.scale = context.scene->videoScale;
    }
    return result;
}

// The frame point k of the item stands at.
double pointFrame(const Edit::Object& object, Lua::Integer k, size_t count)
{
    // The first and last points sit on the object's own ends, and so do indexes beyond them; those
    // between take the section starts, which count from the object's start. With start 100,
    // section starts 20 and 50 and four values, points 0 to 2 are at frames 100, 120 and 150, and
    // point 3 is at the end.
    if (k <= 0)
        return object.start;
    if (k >= static_cast<Lua::Integer>(count) - 1)
        return object.end;
    // Point 1 belongs to the first section start. An item with more values than the object has
    // sections gets a frame just past the end.
    const auto relative = static_cast<size_t>(k - 1);
    return relative < object.sectionStarts.size() ? object.start + object.sectionStarts[relative] : object.end + 1;
}

enum class PointResult { Pushed, InvalidTarget, InvalidOption, NoParam };

// What luaGetPoint reads from the Lua stack before pushPoint runs, plus results, which pushPoint
// sets to the number of values it pushed. index serves both the numeric form and "time".
struct PointArguments {
    int count = 0;
    bool numeric = false;
    Lua::Integer index = 0;
    Lua::Integer groupOffset = 0;
    Lua::Integer groupCount = 1;
    const char* target = nullptr;
    const char* option = nullptr;
    bool hasIndex = false;
    double seconds = 0.0;
    int results = 0;
};

PointResult pushPoint(const LuaModule& lua, lua_State* L, const LuaInstance& self, PointArguments& arguments)
{
    self.getMovement();
    const Effect::EffectItemNumber& item = self.getEffectItem();
    const Render::RenderObjectContext& context = self.evaluationContext();
    if (arguments.numeric) {
        // A single number reads the script's own item; a second argument turns the call to members
        // of the item's group, from groupOffset on, with the same point index for each.
        if (arguments.count < 2) {
            lua.lua_pushnumber(L, pointValue(item, arguments.index));
            arguments.results = 1;
            return PointResult::Pushed;
        }
        const Lua::Integer count = std::min(arguments.groupCount, MaxGroupValues);
        for (Lua::Integer j = 0; j < count; ++j)
            lua.lua_pushnumber(L, pointValue(item.getGroupMember(static_cast<int32_t>(arguments.groupOffset + j)),
                                             arguments.index));
        arguments.results = static_cast<int>(std::max<Lua::Integer>(count, 0));
        return PointResult::Pushed;
    }
    const char* target = arguments.target;
    arguments.results = 1;
    const SceneRate rate = sceneRate(context);
    const Edit::Object* object = context.object.get();
    if (std::strcmp(target, "index") == 0) {
        lua.lua_pushnumber(L, object ? item.getPointPosition(context, context.time) : 0.0);
    } else if (std::strcmp(target, "num") == 0) {
        lua.lua_pushinteger(L, static_cast<Lua::Integer>(item.values.size()));
    } else if (std::strcmp(target, "param") == 0) {
        // The item's own parameters count only if their number matches the movement's defaults;
        // otherwise the defaults stand in. The script gets just the first one.
        const std::vector<double>& params =
            item.movement && item.params.size() != item.movement->defaultParams.size() ? item.movement->defaultParams
                                                                                       : item.params;
        if (params.empty())
            return PointResult::NoParam;
        lua.lua_pushnumber(L, params.front());
    } else if (std::strcmp(target, "accelerate") == 0) {
        lua.lua_pushboolean(L, (item.flags & Effect::EffectItemNumber::FlagAccelerate) ? 1 : 0);
    } else if (std::strcmp(target, "decelerate") == 0) {
        lua.lua_pushboolean(L, (item.flags & Effect::EffectItemNumber::FlagDecelerate) ? 1 : 0);
    } else if (std::strcmp(target, "time") == 0) {
        double frames = 0.0;
        if (object)
            frames = arguments.hasIndex ? pointFrame(*object, arguments.index, item.values.size()) - object->start
                                        : context.time - object->start;
        lua.lua_pushnumber(L, frames * rate.scale / rate.rate);
    } else if (std::strcmp(target, "timecontrol") == 0) {
        const Render::ObjectSectionTime& section = self.getTargetSection();
        const double length = object ? (object->end - object->start) * rate.scale / rate.rate : 0.0;
        // Progress comes from the current section unless the script names a time in seconds, which
        // is taken as a share of the whole object: 0.5 in an object of 2 seconds gives 0.25, and 3
        // is held at 1. A length of zero gives 0 instead of dividing.
        double p = section.progress;
        if (arguments.count >= 3)
            p = length > 0 ? std::clamp(arguments.seconds / length, 0.0, 1.0) : 0.0;
        // The curve turns progress p into q, and the option only chooses how q is given back: as a
        // point position, in seconds or as the bare share.
        const double q = item.applyTimeCurve(p);
        const char* option = arguments.option ? arguments.option : "";
        if (std::strcmp(option, "index") == 0) {
            const double frame = object ? (object->end - object->start) * q + object->start : 0.0;
            lua.lua_pushnumber(L, object ? item.getPointPosition(context, frame) : 0.0);
        } else if (std::strcmp(option, "time") == 0) {
            lua.lua_pushnumber(L, q * length);
        } else if (std::strcmp(option, "value") == 0) {
            lua.lua_pushnumber(L, q);
        } else {
            return PointResult::InvalidOption;
        }
    } else if (std::strcmp(target, "framerate") == 0) {
        lua.lua_pushnumber(L, rate.rate / rate.scale);
    } else if (std::strcmp(target, "link") == 0) {
        const Effect::EffectItemNumberGroup* group = item.group;
        // An item that is not linked answers as a group of one, position 0 of size 1. This target
        // pushes two values, so results is raised from 1 to 2.
        Lua::Integer position = 0;
        Lua::Integer size = 1;
        if (group && group->linked && !group->members.empty()) {
            const auto found = std::find(group->members.begin(), group->members.end(), &item);
            size = static_cast<Lua::Integer>(group->members.size());
            position = found == group->members.end() ? 0 : (found - group->members.begin()) % size;
        }
        lua.lua_pushinteger(L, position);
        lua.lua_pushinteger(L, size);
        arguments.results = 2;
    } else {
        return PointResult::InvalidTarget;
    }
    return PointResult::Pushed;
}

// The arguments are read before the running instance is looked up, since a luaL_check call leaves
// the function at once on a wrong type. An exception thrown in pushPoint is not caught here and
// passes on to the luaFunction wrapper.
int luaGetPoint(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    PointArguments arguments;
    arguments.count = lua.lua_gettop(L);
    // Also true for a string that holds a number, so getpoint("2") is the numeric form.
    arguments.numeric = lua.lua_isnumber(L, 1) != 0;
    if (arguments.numeric) {
        arguments.index = lua.luaL_checkinteger(L, 1);
        if (arguments.count >= 2)
            arguments.groupOffset = lua.luaL_checkinteger(L, 2);
        if (arguments.count >= 3)
            arguments.groupCount = lua.luaL_checkinteger(L, 3);
        // A group request for no values returns nothing to Lua and is no error.
        if (arguments.count >= 2 && arguments.groupCount < 1)
            return 0;
    } else {
        arguments.target = lua.luaL_checklstring(L, 1, nullptr);
        if (std::strcmp(arguments.target, "time") == 0 && arguments.count >= 2) {
            arguments.hasIndex = true;
            arguments.index = lua.luaL_checkinteger(L, 2);
        } else if (std::strcmp(arguments.target, "timecontrol") == 0) {
            arguments.option = lua.luaL_checklstring(L, 2, nullptr);
            if (arguments.count >= 3)
                arguments.seconds = lua.luaL_checknumber(L, 3);
        }
    }
    LuaInstance* self = &LuaInstance::running("Plugin::getpoint");
    const PointResult result = pushPoint(lua, L, *self, arguments);
    switch (result) {
    case PointResult::Pushed:
        return arguments.results;
    case PointResult::InvalidTarget:
        return lua.luaL_error(L, "%s", InvalidTarget);
    case PointResult::InvalidOption:
        return lua.luaL_error(L, "%s", InvalidOption);
    case PointResult::NoParam:
        return lua.luaL_error(L, "%s", NoParam);
    }
    return 0;
}

} // namespace

void ScriptApi::registerMovementPoints(LuaFunctions& functions) { functions.define("getpoint", luaFunction<luaGetPoint>); }

} // namespace Plugin
