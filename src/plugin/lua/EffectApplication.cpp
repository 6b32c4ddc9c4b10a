// The `obj` function `effect`: runs the object's following filters, or any
// registered video filter with parameters from the script, over the
// script's object image.
#include "edit/Object.h"
#include "effect/EffectItem.h"
#include "effect/EffectNames.h"
#include "effect/EffectService.h"
#include "effect/script/ScriptEffect.h"
#include "media/ResourceBuffer.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "render/RenderObjectContext.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace Plugin {

namespace {

LuaInstance& instance()
{
    return LuaInstance::running("Plugin::effect");
}

bool hasImage(const LuaInstance& self)
{
    const Media::ResourceBuffer* image = self.objectBuffer();
    return image && image->width > 0 && image->height > 0;
}

// One parameter pair of the call: the name, the value text and how the
// value was given.
struct ParameterValue {
    std::string name;
    std::string text;
    bool isNumberType = false;
    bool isNumeric = false;
};

// Looks for the name among the effect's current items first, then among its old script names. A
// name found in neither is logged and skipped, so the call goes on with its other parameters.
void applyParameter(Effect::EffectBase& effect, const ParameterValue& value, const LuaInstance& self)
{
    const std::wstring name = System::fromUtf8(value.name);
    for (Effect::EffectItem* item : effect.items)
        if (item->name == name) {
            if (value.isNumberType)
                item->fromScriptNumber(value.text);
            else
                item->fromString(value.text);
            return;
        }
    if (Effect::EffectItem* legacy = effect.findOldScriptItem(name)) {
        legacy->fromLegacyString(value.text, name, effect.name, value.isNumeric);
        return;
    }
    System::Log::script(self.scriptName().c_str(), "invalid filter effect param. effect=%s param=%s",
                        System::toUtf8(effect.name).c_str(), value.name.c_str());
}

// Runs `filter` over the object image with the script's current object
// values, and publishes the values the filter left.
template <typename Filter>
void filterObjectImage(LuaInstance& self, Filter&& filter)
{
    // The order matters: the script's values are fetched before the filter runs, the image is
    // moved out and replaced by what the filter returns, and only then are the values published.
    self.getObjectVariables();
    Effect::ImagePointer image = self.takeObjectBuffer();
    self.setObjectBuffer(filter(std::move(image)));
    self.setObjectVariables();
}

void applyNamedEffect(LuaInstance& self, const std::string& effectName, const std::vector<ParameterValue>& values)
{
    Render::RenderObjectContext& context = self.getRenderVideoTarget();
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    std::shared_ptr<Effect::EffectBase> effect =
        registry ? registry->createEffect(System::fromUtf8(effectName)) : nullptr;
    // A missing service and an unknown name both arrive here as a null effect and are refused
    // together with effects that are no filter or do not handle video. The object image has not
    // been taken yet, so it stays as it was.
    if (!effect || effect->role != Effect::RoleFilter ||
        (effect->media != Effect::MediaVideo && effect->media != Effect::MediaVideoAudio)) {
        System::Log::script(self.scriptName().c_str(), "invalid filter effect. effect=%s", effectName.c_str());
        return;
    }
    // Parameters are applied in the order of the call and before the filter runs; a name given
    // twice is set twice, the later value last.
    for (const ParameterValue& value : values)
        applyParameter(*effect, value, self);
    filterObjectImage(self, [&](Effect::ImagePointer image) { return effect->filterVideo(context, std::move(image)); });
}

void applyFollowingFilters(LuaInstance& self)
{
    Render::RenderObjectContext& context = self.getRenderVideoTarget();
    // When the object's first effect is the filter object, the call does nothing and the image
    // stays in place.
    const bool insideFilterObject = context.object && !context.object->effects.empty() &&
                                    std::wstring_view(context.object->effects.front()->name) ==
                                        Effect::EffectName::FilterObject;
    if (insideFilterObject)
        return;
    // Tells `applyFilterEffects` which effect the call comes from.
    const Effect::EffectBase* scriptEffect = &self.getEffect();
    filterObjectImage(self, [&](Effect::ImagePointer image) {
        return context.applyFilterEffects(std::move(image), scriptEffect, nullptr);
    });
}

// Without arguments the object's following filters run; otherwise the first argument names the
// effect and the rest are name and value pairs. The script gets no return values, because the
// result is the changed object image.
int luaEffect(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int count = lua.lua_gettop(L);
    // Every argument is checked before anything with a destructor lives
    // (an argument error leaves by longjmp under Lua 5.1).
    if (count > 0)
        lua.luaL_checklstring(L, 1, nullptr);
    // `i` stands on the value and `i - 1` on its name, so the pairs are (2, 3), (4, 5) and so on.
    // A last name without a value is neither checked nor used: with 4 arguments only (2, 3)
    // counts.
    for (int i = 3; i <= count; i += 2) {
        lua.luaL_checklstring(L, i - 1, nullptr);
        lua.luaL_checklstring(L, i, nullptr);
    }
    LuaInstance& self = instance();
    self.getRenderVideoTarget();
    // Without an image the call ends before the effect is looked up, so a wrong effect name is not
    // logged in that case.
    if (!hasImage(self))
        return 0;
    if (count == 0) {
        applyFollowingFilters(self);
        return 0;
    }
    std::vector<ParameterValue> values;
    for (int i = 3; i <= count; i += 2) {
        ParameterValue value;
        // The loop above has already refused arguments that are not text or numbers, so the
        // pointer is not null when the string is built from it.
        value.name = lua.lua_tolstring(L, i - 1, nullptr);
        value.text = lua.lua_tolstring(L, i, nullptr);
        value.isNumberType = lua.lua_type(L, i) == Lua::typeNumber;
        // `lua_isnumber` also accepts text that converts to a number: "12" counts as numeric,
        // "red" does not. Only the old script names use this.
        value.isNumeric = lua.lua_isnumber(L, i) != 0;
        values.push_back(std::move(value));
    }
    applyNamedEffect(self, lua.lua_tolstring(L, 1, nullptr), values);
    return 0;
}

} // namespace

void ScriptApi::registerEffectApplication(LuaFunctions& functions)
{
    functions.define("effect", luaFunction<luaEffect>);
}

} // namespace Plugin
