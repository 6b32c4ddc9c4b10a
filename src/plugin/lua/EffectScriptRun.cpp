// The run of a script effect's script, installed as the effects' script
// run link.
#include "effect/script/ScriptEffect.h"
#include "effect/script/ScriptMovement.h"
#include "effect/script/ScriptRunLink.h"
#include "media/ResourceBuffer.h"
#include "plugin/ScriptPlugin.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "system/Exception.h"

namespace Plugin {

namespace {

void runEffectScript(Effect::ScriptEffect& effect, Render::RenderObjectContext& context, Effect::ImagePointer& image,
                     const std::string& body)
{
    const std::shared_ptr<ScriptPlugin>& engine = effect.resource()->engine;
    if (!engine)
        throw System::Exception::message("Plugin::runEffectScript", "not found script plugin.");
    std::unique_ptr<LuaInstance> instance = LuaInstance::createEffectInstance(*engine, effect, context);
    instance->setObjectBuffer(std::move(image));
    try {
        instance->executeEffect(body);
    } catch (...) {
        image = instance->takeObjectBuffer();
        throw;
    }
    image = instance->takeObjectBuffer();
}

void runSceneChangeScript(Effect::ScriptEffect& effect, Render::RenderObjectContext& context,
                          Effect::ImagePointer& image, const std::string& body, float progress)
{
    const std::shared_ptr<ScriptPlugin>& engine = effect.resource()->engine;
    if (!engine)
        throw System::Exception::message("Plugin::runSceneChangeScript", "not found script plugin.");
    std::unique_ptr<LuaInstance> instance = LuaInstance::createEffectInstance(*engine, effect, context);
    instance->sceneChangeProgress = progress;
    instance->setObjectBuffer(std::move(image));
    try {
        instance->executeEffect(body);
    } catch (...) {
        image = instance->takeObjectBuffer();
        throw;
    }
    image = instance->takeObjectBuffer();
}

std::wstring runTextScript(Effect::ScriptEffect& effect, Render::RenderObjectContext& context,
                           const std::string& body)
{
    const std::shared_ptr<ScriptPlugin>& engine = effect.resource()->engine;
    if (!engine)
        throw System::Exception::message("Plugin::runTextScript", "not found script plugin.");
    std::unique_ptr<LuaInstance> instance = LuaInstance::createEffectInstance(*engine, effect, context);
    instance->executeEffect(body);
    return std::move(instance->message);
}

double runMovementScript(const Effect::ScriptMovement& movement, const Effect::EffectItemNumber& item,
                         const Render::ObjectSectionTime& section, const Render::RenderObjectContext& context)
{
    if (!movement.engine)
        throw System::Exception::message("Plugin::runMovementScript", "not found script plugin.");
    std::unique_ptr<LuaInstance> instance =
        LuaInstance::createMovementInstance(*movement.engine, movement, item, section, context);
    return instance->executeMovement(movement.body);
}

} // namespace

void ScriptApi::installEffectScriptRun()
{
    Effect::scriptRunLink().run = &runEffectScript;
    Effect::scriptRunLink().runMovement = &runMovementScript;
    Effect::scriptRunLink().runSceneChange = &runSceneChangeScript;
    Effect::scriptRunLink().runText = &runTextScript;
}

} // namespace Plugin
