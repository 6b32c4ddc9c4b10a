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

// An effect instance of the effect's engine; `place` names the caller in
// the error when the effect has no engine.
std::unique_ptr<LuaInstance> createInstance(Effect::ScriptEffect& effect, Render::RenderObjectContext& context,
                                            const char* place,
                                            LuaInstance::TextSource source = LuaInstance::TextSource::ScriptFile)
{
    const std::shared_ptr<ScriptPlugin>& engine = effect.resource()->engine;
    if (!engine)
        throw System::Exception::message(place, "not found script plugin.");
    return LuaInstance::createEffectInstance(*engine, effect, context, source);
}

// Runs the body on the image, which comes back to the caller whether the
// run ends or fails.
void runOnImage(LuaInstance& instance, Effect::ImagePointer& image, const std::string& body)
{
    // The caller's pointer is empty while the script runs, because the instance owns the image
    // until it is taken back.
    instance.setObjectBuffer(std::move(image));
    try {
        instance.executeEffect(body);
    } catch (...) {
        // Taken back before the rethrow, since the instance would otherwise destroy the image as
        // the exception unwinds.
        image = instance.takeObjectBuffer();
        throw;
    }
    // This can be null after a good run: executeEffect drops the image when the script has drawn
    // and the object does not begin with a filter object effect.
    image = instance.takeObjectBuffer();
}

void runEffectScript(Effect::ScriptEffect& effect, Render::RenderObjectContext& context, Effect::ImagePointer& image,
                     const std::string& body)
{
    // The temporary instance lives to the end of this statement, so the Lua lock and state are
    // held until the image is back.
    runOnImage(*createInstance(effect, context, "Plugin::runEffectScript"), image, body);
}

void runSceneChangeScript(Effect::ScriptEffect& effect, Render::RenderObjectContext& context,
                          Effect::ImagePointer& image, const std::string& body, float progress)
{
    std::unique_ptr<LuaInstance> instance = createInstance(effect, context, "Plugin::runSceneChangeScript");
    // Has to be set before runOnImage, which both starts and finishes the script.
    instance->sceneChangeProgress = progress;
    runOnImage(*instance, image, body);
}

// Marked as project text, so the script gets a restricted state unless the project's scripts are
// trusted. The result is what its mes calls gathered, and it is empty when executeEffect skips a
// run that timed out before with the same key.
std::wstring runTextScript(Effect::ScriptEffect& effect, Render::RenderObjectContext& context,
                           const std::string& body)
{
    std::unique_ptr<LuaInstance> instance =
        createInstance(effect, context, "Plugin::runTextScript", LuaInstance::TextSource::Project);
    instance->executeEffect(body);
    return std::move(instance->message);
}

double runMovementScript(const Effect::ScriptMovement& movement, const Effect::EffectItemNumber& item,
                         const Render::ObjectSectionTime& section, const Render::RenderObjectContext& context)
{
    if (!movement.engine)
        throw System::Exception::message("Plugin::runMovementScript", "not found script plugin.");
    // The instance keeps pointers to these arguments and copies none of them, so all four must
    // outlive it.
    std::unique_ptr<LuaInstance> instance =
        LuaInstance::createMovementInstance(*movement.engine, movement, item, section, context);
    // The value is the chunk's single result; one that Lua cannot convert to a number counts as 0.
    return instance->executeMovement(movement.body);
}

} // namespace

void ScriptApi::installEffectScriptRun()
{
    // Plain function pointers are stored, so calling this again changes nothing.
    Effect::scriptRunLink().run = &runEffectScript;
    Effect::scriptRunLink().runMovement = &runMovementScript;
    Effect::scriptRunLink().runSceneChange = &runSceneChangeScript;
    Effect::scriptRunLink().runText = &runTextScript;
}

} // namespace Plugin
