#include "effect/script/ScriptEffects.h"

#include "effect/script/ScriptRunLink.h"
#include "media/ResourceBuffer.h"
#include "plugin/ScriptService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

namespace Effect {

namespace {

constexpr const wchar_t* InputCategory = L"\u30ab\u30b9\u30bf\u30e0\u30aa\u30d6\u30b8\u30a7\u30af\u30c8";

} // namespace

ScriptRunLink& scriptRunLink()
{
    static ScriptRunLink link;
    return link;
}

ImagePointer runScriptEffect(ScriptEffect& effect, Render::RenderObjectContext& context, ImagePointer image,
                             const std::string& body, const char* place)
{
    try {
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
    : ScriptEffect(std::move(resource), RoleInput, MediaVideo)
{
    category = InputCategory;
}

std::shared_ptr<EffectBase> ScriptInput::createInstance() const { return std::make_shared<ScriptInput>(resource()); }

ImagePointer ScriptInput::inputVideo(Render::RenderObjectContext& context)
{
    return runScriptEffect(*this, context, nullptr, resource()->body, "Effect::ScriptInput::inputVideo");
}

ScriptFilter::ScriptFilter(std::shared_ptr<CommonResource> resource)
    : ScriptEffect(std::move(resource), RoleFilter, MediaVideo)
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

ScriptEdit::ScriptEdit(std::shared_ptr<CommonResource> resource)
    : ScriptEffect(scriptEditResource(std::move(resource)), RoleFilter, MediaVideo)
{
    category = Category;
}

std::shared_ptr<EffectBase> ScriptEdit::createInstance() const { return std::make_shared<ScriptEdit>(resource()); }

void ScriptEdit::shareResource(const EffectBase&) {}

ImagePointer ScriptEdit::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    const std::string body = System::toUtf8(script.text);
    if (body.empty())
        return image;
    return runScriptEffect(*this, context, std::move(image), body, "Effect::ScriptEdit::filterVideo");
}

} // namespace Effect
