// The `obj` functions that read values: getvalue, getinfo, data, filter.
#include "edit/Layer.h"
#include "edit/LayerObjectList.h"
#include "edit/Object.h"
#include "edit/ObjectQueries.h"
#include "edit/Scene.h"
#include "effect/EffectItemData.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectNames.h"
#include "effect/script/ScriptEffect.h"
#include "media/ResourceBuffer.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/OutputService.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "render/ObjectSectionTime.h"
#include "render/RenderObjectContext.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Plugin {

namespace {

// Taken from the resource buffer, so the image_max a script reads follows the buffer's own limit.
constexpr Lua::Integer ImageMaxSide = Media::ResourceBuffer::MaxSide;
constexpr Lua::Integer ApiVersion = 2002401;
constexpr double MillisecondsPerSecond = 1000.0;

// The texts of the Lua errors these functions raise; luaL_error is called
// with "%s" and one of them, and no object with a destructor is alive
// at that point (Lua may leave the function by longjmp).
constexpr const char* InvalidInfoName = "invalid get info name";
constexpr const char* InvalidValueTarget = "invalid get value target";
constexpr const char* InvalidDataName = "invalid data name";
constexpr const char* Unsupported = "unsupported";

LuaInstance& instance(const char* place)
{
    return LuaInstance::running(place);
}

bool firstEffectIsFilterObject(const Render::RenderObjectContext& context)
{
    return context.object && !context.object->effects.empty() &&
           std::wstring_view(context.object->effects.front()->name) == Effect::EffectName::FilterObject;
}

// The steady clock does not follow changes of the wall clock, but its zero point is arbitrary, so
// only differences mean anything. startTime() has to come from the same clock for script_time to
// be right.
double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Pushes the results of one getinfo name; false for an unknown name.
int pushInfo(const LuaModule& lua, lua_State* L, const LuaInstance& self, const char* name)
{
    const Render::RenderObjectContext& context = self.evaluationContext();
    if (std::strcmp(name, "filter") == 0) {
        lua.lua_pushboolean(L, firstEffectIsFilterObject(context) ? 1 : 0);
        return 1;
    }
    if (std::strcmp(name, "clock") == 0) {
        lua.lua_pushnumber(L, secondsNow());
        return 1;
    }
    if (std::strcmp(name, "script_time") == 0) {
        lua.lua_pushnumber(L, (secondsNow() - self.startTime()) * MillisecondsPerSecond);
        return 1;
    }
    if (std::strcmp(name, "script_path") == 0) {
        lua.lua_pushstring(L, (System::toUtf8(self.scriptFolder()) + "/").c_str());
        return 1;
    }
    if (std::strcmp(name, "saving") == 0) {
        OutputService* outputs = OutputService::instance();
        lua.lua_pushboolean(L, outputs && outputs->isExporting() ? 1 : 0);
        return 1;
    }
    if (std::strcmp(name, "bpm") == 0) {
        const Edit::Scene* scene = context.scene;
        // Three values are pushed with or without a scene, so a script that takes all three gets
        // zeros and not nil.
        lua.lua_pushnumber(L, scene ? scene->tempoBpm : 0.0);
        lua.lua_pushinteger(L, scene ? scene->tempoBeat : 0);
        lua.lua_pushnumber(L, scene ? scene->tempoOffset : 0.0);
        return 3;
    }
    if (std::strcmp(name, "image_max") == 0) {
        lua.lua_pushinteger(L, ImageMaxSide);
        lua.lua_pushinteger(L, ImageMaxSide);
        return 2;
    }
    if (std::strcmp(name, "version") == 0) {
        lua.lua_pushinteger(L, ApiVersion);
        return 1;
    }
    // Nothing was pushed. The branches above return their number of results, so a negative number
    // marks the unknown name, and luaGetInfo raises the error for it.
    return -1;
}

int luaGetInfo(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const char* name = lua.luaL_checklstring(L, 1, nullptr);
    const int results = pushInfo(lua, L, instance("Plugin::getinfo"), name);
    if (results < 0)
        return lua.luaL_error(L, "%s", InvalidInfoName);
    return results;
}

// Hands a script the address of a data item's bytes; data("a") looks up the key data.a. The
// pointer goes out bare, without length or ownership, so it holds only as long as the item lives
// and its byte vector is not reallocated. A missing key, an item of another kind and an empty item
// all end in the same Lua error.
int luaData(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const char* name = lua.luaL_checklstring(L, 1, nullptr);
    Effect::ScriptEffect& effect = instance("Plugin::data").getEffect();
    void* block = nullptr;
    if (Effect::EffectItem* item = effect.findKey(std::string("data.") + name);
        item && item->kind == Effect::EffectItem::KindData) {
        auto* data = dynamic_cast<Effect::EffectItemData*>(item);
        if (!data)
            throw std::runtime_error("invalid effect item type.");
        if (!data->bytes.empty())
            block = data->bytes.data();
    }
    if (!block)
        return lua.luaL_error(L, "%s", InvalidDataName);
    lua.lua_pushlightuserdata(L, block);
    return 1;
}

// The name stays defined, so a script that calls filter gets the text "unsupported" and not an
// error about calling nil.
int luaFilter(lua_State* L)
{
    return LuaInstance::currentModule().luaL_error(L, "%s", Unsupported);
}

// Makes a context look at another object. The section time belongs to one object, so it is worked
// out anew from the frame and time already in the context; for a null object the old section time
// stays.
void rebind(Render::RenderObjectContext& context, const std::shared_ptr<Edit::Object>& object)
{
    context.object = object;
    if (object)
        Render::getObjectSectionTime(context.sectionTime, *object, context.frame, context.time);
}

// A layer's object that shows an image at the frame, or null.
std::shared_ptr<Edit::Object> imageObjectOnLayer(const Edit::Scene& scene, int layer, int frame)
{
    const Edit::LayerObjectList& list = *scene.layers[static_cast<size_t>(layer)];
    if (list.layer && list.layer->hide)
        return nullptr;
    std::shared_ptr<Edit::Object> object = list.getObjectAtFrame(frame);
    if (!object || object->effects.empty())
        return nullptr;
    const Effect::EffectBase& first = *object->effects.front();
    if (first.media != Effect::MediaVideo && first.media != Effect::MediaVideoAudio)
        return nullptr;
    const bool active = first.role == Effect::RoleFilter
                            ? std::any_of(object->effects.begin(), object->effects.end(),
                                          [](const auto& effect) { return !effect->disabled; })
                            : !first.disabled;
    // The object must begin with an enabled input effect and its output must carry video;
    // otherwise the layer counts as empty for getvalue.
    if (!active || first.role != Effect::RoleInput || !Edit::outputCarries(*object, Effect::MediaVideo))
        return nullptr;
    return object;
}

// Pushed stands for one result and Nothing for none, which is what a script gets for a layer
// target that cannot be read. Only InvalidTarget becomes a Lua error.
enum class ValueResult { Pushed, Nothing, InvalidTarget };

// The arguments of getvalue, read before anything with a destructor lives
// (an argument error leaves by longjmp under Lua 5.1).
struct ValueArguments {
    const char* target = nullptr;
    bool numeric = false;
    int count = 0;
    // In seconds from the object's start, or from the start of a section when section is above
    // zero.
    double time = 0.0;
    Lua::Integer section = 0;
};

ValueResult pushValue(const LuaModule& lua, lua_State* L, LuaInstance& self, const ValueArguments& arguments)
{
    // A copy: the object, frame and time changed below must not reach the context of the running
    // script.
    Render::RenderObjectContext local = self.getRenderVideoTarget();
    const int count = arguments.count;
    std::string target = arguments.target;
    if (target == "scenechange") {
        lua.lua_pushnumber(L, self.sceneChangeProgress);
        return ValueResult::Pushed;
    }
    Effect::EffectItemNumber* item = nullptr;
    // A number names one of the script's own items and is tried first. When it is found, the
    // rebinding below is skipped and the item is read on the script's object.
    if (arguments.numeric)
        item = findScriptNumberItem(self.getEffect(), target);
    if (!item && target.rfind("layer", 0) == 0) {
        // "layer 3.x" is split into the zero-based layer 2 and the target x. The number ends at
        // the point, at a control character or with the text; what std::stoi cannot read is logged
        // and gives no result.
        size_t position = 5;
        while (position < target.size() && target[position] == ' ')
            ++position;
        size_t end = position;
        while (end < target.size() && target[end] != '.' && static_cast<unsigned char>(target[end]) >= 0x20)
            ++end;
        int layer = 0;
        try {
            layer = std::stoi(target.substr(position, end - position)) - 1;
        } catch (const std::exception&) {
            System::Log::script(self.scriptName().c_str(), "invalid layer parameter");
            return ValueResult::Nothing;
        }
        const std::string rest = end < target.size() && target[end] == '.' ? target.substr(end + 1) : std::string();
        const Edit::Scene* scene = local.scene;
        std::shared_ptr<Edit::Object> object;
        if (scene && layer >= 0 && layer < scene->layerCount())
            object = imageObjectOnLayer(*scene, layer, local.frame);
        // Without an image object "layer3" alone is a plain false, the answer to whether the layer
        // shows one, while "layer3.x" gives no value.
        if (!object) {
            if (!rest.empty())
                return ValueResult::Nothing;
            lua.lua_pushboolean(L, 0);
            return ValueResult::Pushed;
        }
        if (rest.empty()) {
            lua.lua_pushboolean(L, 1);
            return ValueResult::Pushed;
        }
        // From here on the rest is handled like an ordinary target, but read from the layer's
        // object.
        rebind(local, object);
        target = rest;
    } else if (!item && local.object && !local.object->effects.empty() &&
               local.object->effects.front()->role != Effect::RoleInput && local.chain && !local.chain->empty()) {
        // When the script's object does not begin with an input effect, values are taken from the
        // first object of the chain.
        rebind(local, local.chain->front());
    }
    const Edit::Scene* scene = local.scene;
    const double rate = scene && scene->videoRate > 0 ? scene->videoRate : 1.0;
    const double scale = scene && scene->videoScale > 0 ? scene->videoScale : 1.0;
    const Edit::Object* object = local.object.get();
    if (count > 1 && object) {
        // Turns seconds into a frame position: 0.5 at rate 30 and scale 1 with start 100 is 115.
        // Section 1 adds the first section start, say 20, and gives 135; a negative section, or
        // one past the last, counts from the object's end.
        double position = arguments.time * rate / scale + object->start;
        if (count > 2) {
            const Lua::Integer section = arguments.section;
            if (section < 0)
                position += object->end - object->start;
            else if (section > 0)
                position += static_cast<size_t>(section) - 1 < object->sectionStarts.size()
                                ? object->sectionStarts[static_cast<size_t>(section) - 1]
                                : object->end - object->start;
        }
        // The frame is cut to a whole number while time keeps the fraction, and the section time
        // has to follow both before anything is evaluated.
        local.frame = static_cast<int32_t>(position);
        local.time = position;
        Render::getObjectSectionTime(local.sectionTime, *object, local.frame, local.time);
    }
    if (item) {
        // Rounded to single precision, so 0.1 reaches the script as about 0.1000000015.
        lua.lua_pushnumber(L, static_cast<float>(item->getValue(local)));
        return ValueResult::Pushed;
    }
    if (target == "time") {
        // Undoes the conversion above: with an object, getvalue("time", 2) gives 2 again.
        lua.lua_pushnumber(L, object ? (local.time - object->start) * scale / rate : 0.0);
        return ValueResult::Pushed;
    }
    if (target == "frame_s" || target == "frame_e") {
        lua.lua_pushinteger(L, object ? (target == "frame_s" ? object->start : object->end) : 0);
        return ValueResult::Pushed;
    }
    // The defaults stand unless an input effect is followed by another one; that second effect
    // then supplies the view at the local time.
    local.view = Effect::OutputView();
    Effect::OutputView view = local.view;
    if (object && object->effects.size() > 1 && object->effects.front()->role == Effect::RoleInput)
        view = object->effects[1]->getOutputView(local);
    const float largest = std::max({view.scaleX, view.scaleY, view.scaleZ});
    double aspect = 0.0;
    // Aspect is positive when the Y scale is larger and negative when the X scale is: 0.5 by 1
    // gives 0.5, and 1 by 0.5 gives -0.5. The larger scale is the divisor, and the test makes sure
    // it is above zero.
    if (!(view.scaleX <= 0 && view.scaleY <= 0))
        aspect = view.scaleX < view.scaleY ? 1.0 - view.scaleX / view.scaleY : view.scaleY / view.scaleX - 1.0;
    const struct {
        const char* name;
        double value;
    } targets[] = {
        {"x", view.positionX},   {"y", view.positionY},   {"z", view.positionZ},  {"rx", view.rotationX},
        {"ry", view.rotationY},  {"rz", view.rotationZ},  {"sx", view.scaleX},    {"sy", view.scaleY},
        {"sz", view.scaleZ},     {"alpha", view.alpha},   {"zoom", largest * 100.0}, {"aspect", aspect},
        {"cx", view.centerX},    {"cy", view.centerY},    {"cz", view.centerZ},
    };
    for (const auto& entry : targets)
        if (target == entry.name) {
            lua.lua_pushnumber(L, entry.value);
            return ValueResult::Pushed;
        }
    return ValueResult::InvalidTarget;
}

int luaGetValue(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    ValueArguments arguments;
    arguments.count = lua.lua_gettop(L);
    // This call turns a number argument into its text in place, and lua_isnumber accepts such
    // text, so getvalue(0) and getvalue("0") both look for track0.
    arguments.target = lua.luaL_checklstring(L, 1, nullptr);
    arguments.numeric = lua.lua_isnumber(L, 1) != 0;
    if (arguments.count > 1)
        arguments.time = lua.luaL_checknumber(L, 2);
    if (arguments.count > 2)
        arguments.section = lua.luaL_checkinteger(L, 3);
    const ValueResult result = pushValue(lua, L, instance("Plugin::getvalue"), arguments);
    if (result == ValueResult::InvalidTarget)
        return lua.luaL_error(L, "%s", InvalidValueTarget);
    return result == ValueResult::Pushed ? 1 : 0;
}

} // namespace

// A text that begins with a digit is a numbered track, so "0" finds track0; other texts are looked
// up behind the "@local " prefix. The result is null for a missing key or an item of another kind.
Effect::EffectItemNumber* findScriptNumberItem(const Effect::ScriptEffect& effect, const std::string& text)
{
    const bool digit = !text.empty() && text[0] >= '0' && text[0] <= '9';
    Effect::EffectItem* item = effect.findKey((digit ? "track" : "@local ") + text);
    if (!item || item->kind != Effect::EffectItem::KindNumber)
        return nullptr;
    return dynamic_cast<Effect::EffectItemNumber*>(item);
}

void ScriptApi::registerObjectInformation(LuaFunctions& functions)
{
    functions.define("getinfo", luaFunction<luaGetInfo>);
    functions.define("data", luaFunction<luaData>);
    functions.define("filter", luaFunction<luaFilter>);
    functions.define("getvalue", luaFunction<luaGetValue>);
}

} // namespace Plugin
