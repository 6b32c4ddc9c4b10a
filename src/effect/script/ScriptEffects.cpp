/*
 * Connects the script-driven effects to the render passes. The pass methods hand their script text
 * and an image to `runScriptEffect`, which calls the engine through the function held in the one
 * shared `ScriptRunLink`; the scene change calls a second function of that link itself, because it
 * also passes a progress value. That link must be filled before a script can run; until then each
 * attempt ends as a logged warning. The scene change works in two steps, since `preInputVideo`
 * stores the earlier picture in the context and `controlVideo` later reads it from there.
 */
#include "effect/script/ScriptEffects.h"

#include "effect/script/ScriptRunLink.h"
#include "edit/Object.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "render/RenderService.h"
#include "render/RenderVideoWorker.h"
#include "plugin/ScriptService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>

namespace Effect {

namespace {

constexpr const wchar_t* InputCategory = L"\u30ab\u30b9\u30bf\u30e0\u30aa\u30d6\u30b8\u30a7\u30af\u30c8";

} // namespace

// The link is created on the first call and lives until the program ends. A reference is returned,
// so what an engine stores in it is seen by the later runs here.
ScriptRunLink& scriptRunLink()
{
    static ScriptRunLink link;
    return link;
}

ImagePointer runScriptEffect(ScriptEffect& effect, Render::RenderObjectContext& context, ImagePointer image,
                             const std::string& body, const char* place)
{
    try {
        // A missing engine is thrown as an exception so that it takes the same route as a failing
        // script: one warning, and the image goes back to the caller.
        const ScriptRunLink::Run run = scriptRunLink().run;
        if (!run)
            throw System::Exception::message(place, "script engine not installed.");
        run(effect, context, image, body);
    } catch (const std::exception& e) {
        System::Log::warn(place, "script exception: %s", e.what());
    }
    return image;
}

ScriptInput::ScriptInput(std::shared_ptr<CommonResource> resource)
    : ScriptEffectDropFile(std::move(resource), RoleInput, MediaVideo)
{
    category = InputCategory;
}

std::shared_ptr<EffectBase> ScriptInput::createInstance() const { return std::make_shared<ScriptInput>(resource()); }

ImagePointer ScriptInput::inputVideo(Render::RenderObjectContext& context)
{
    return runScriptEffect(*this, context, nullptr, resource()->body, "Effect::ScriptInput::inputVideo");
}

ScriptFilter::ScriptFilter(std::shared_ptr<CommonResource> resource)
    : ScriptEffectDropFile(std::move(resource), RoleFilter, MediaVideo)
{
    category = ScriptEdit::Category;
}

std::shared_ptr<EffectBase> ScriptFilter::createInstance() const
{
    return std::make_shared<ScriptFilter>(resource());
}

ImagePointer ScriptFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    return runScriptEffect(*this, context, std::move(image), resource()->body, "Effect::ScriptFilter::filterVideo");
}

namespace {

// A resource passed in, as `createInstance` does, is reused, so copies share it. Without one, a
// new resource gets the engine found for a null name; when no script service exists, `engine`
// keeps its initial value.
std::shared_ptr<ScriptEffect::CommonResource> scriptEditResource(std::shared_ptr<ScriptEffect::CommonResource> given)
{
    if (given)
        return given;
    auto made = std::make_shared<ScriptEffect::CommonResource>(ScriptEdit::Name);
    if (Plugin::ScriptService* scripts = Plugin::ScriptService::instance())
        made->engine = scripts->findScriptPlugin(nullptr);
    return made;
}

} // namespace

CameraScript::CameraScript(std::shared_ptr<CommonResource> resource)
    : ScriptEffectDropFile(std::move(resource), RoleFilter, MediaCamera)
{
    category = Category;
}

std::shared_ptr<EffectBase> CameraScript::createInstance() const
{
    return std::make_shared<CameraScript>(resource());
}

void CameraScript::preInputVideo(Render::RenderObjectContext& context)
{
    runScriptEffect(*this, context, nullptr, resource()->body, "Effect::CameraScript::preInputVideo");
}

SceneChangeScript::SceneChangeScript(std::shared_ptr<CommonResource> resource)
    : ScriptEffectDropFile(std::move(resource), RoleControl, MediaVideo)
{
    // Replaces the MediaVideo given to the base constructor above, so this must stay in the body,
    // after the base is built.
    type = MediaSceneChange;
    category = Category;
    filterObject = 1;
}

std::shared_ptr<EffectBase> SceneChangeScript::createInstance() const
{
    return std::make_shared<SceneChangeScript>(resource());
}

void SceneChangeScript::preInputVideo(Render::RenderObjectContext& context)
{
    auto* render = System::Singleton<Render::RenderService>::instance();
    // Returning here leaves `preInputBuffer` untouched; if it is null, `controlVideo` logs that
    // and draws nothing.
    if (!render || !context.scene || !context.object)
        return;
    context.preInputBuffer = render->video.renderSceneFrame(*context.scene, context.object->start - 1, context.time,
                                                            context.layer - 1);
}

OutputView SceneChangeScript::getOutputView(Render::RenderObjectContext& context) { return context.view; }

// With start 100, end 150 and time 125 this gives 25 / 50 = 0.5. The lower bound of 1 on the
// length prevents a division by zero when start and end are the same frame.
float SceneChangeScript::progress(const Render::RenderObjectContext& context)
{
    if (!context.object)
        return 0.0f;
    const double start = context.object->start;
    const double length = std::max<double>(context.object->end - context.object->start, 1.0);
    return std::clamp(static_cast<float>(context.time - start) / static_cast<float>(length), 0.0f, 1.0f);
}

void SceneChangeScript::controlVideo(Render::RenderObjectContext& context)
{
    constexpr const char* place = "Effect::SceneChangeScript::controlVideo";
    if (!context.preInputBuffer) {
        System::Log::warn(place, "no before frame buffer");
        return;
    }
    // The context holds the buffer under a more general type; its `buffer` member can be reached
    // only through the worker's own type.
    auto* before = dynamic_cast<Render::RenderVideoWorker::RenderingBuffer*>(context.preInputBuffer.get());
    if (!before) {
        System::Log::warn(place, "invalid before frame buffer");
        return;
    }
    try {
        const ScriptRunLink::RunSceneChange run = scriptRunLink().runSceneChange;
        if (!run)
            throw System::Exception::message(place, "script engine not installed.");
        // Made inside the try block so that a failure to create the image is logged like a script
        // failure.
        ImagePointer image = before->buffer.createResourceBuffer(true);
        run(*this, context, image, resource()->body, progress(context));
    } catch (const std::exception& e) {
        System::Log::warn(place, "script exception: %s", e.what());
    }
}

ScriptEdit::ScriptEdit(std::shared_ptr<CommonResource> resource)
    : ScriptEffect(scriptEditResource(std::move(resource)), RoleFilter, MediaVideo)
{
    category = Category;
}

std::shared_ptr<EffectBase> ScriptEdit::createInstance() const { return std::make_shared<ScriptEdit>(resource()); }

void ScriptEdit::shareResource(const EffectBase&) {}

ImagePointer ScriptEdit::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    // The script comes from the text item, not from the shared resource's body. Empty text returns
    // before the link is looked at, so it logs nothing even without an engine.
    const std::string body = System::toUtf8(script.text);
    if (body.empty())
        return image;
    return runScriptEffect(*this, context, std::move(image), body, "Effect::ScriptEdit::filterVideo");
}

} // namespace Effect
