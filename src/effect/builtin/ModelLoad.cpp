/*
 * Draws a cached model directly through the object's output instead of returning an image. The
 * model calls back into ModelOutput, which fetches textures and sends each entry out with its own
 * vertices, scale and alpha. Enabled filters are run beforehand on a placeholder, because what
 * they change in the context's view has to be there when drawing starts.
 */
#include "effect/builtin/ModelLoad.h"

#include "edit/Object.h"
#include "effect/SettingControlLink.h"
#include "media/ModelBuffer.h"
#include "media/ModelLoaderObj.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"

namespace Effect {

namespace {

// The model's drawing through a copy of the object's context: textures
// from the GPU image cache, each entry drawn by the object's output with
// the entry's vertex list, scale and alpha.
class ModelOutput : public Media::ModelDrawContext {
public:
    // Holds a reference to the context, not a copy, so it must not outlive the call that made it.
    ModelOutput(const Render::RenderObjectContext& context, Cache::CacheService* cache)
        : context_(context), cache_(cache)
    {
    }

    std::shared_ptr<Media::ResourceBuffer> getImageResource(const std::wstring& path) override
    {
        return cache_ ? cache_->vramCache().getImageResource(path) : nullptr;
    }

    // Each entry works on a fresh copy of the context, so its factors multiply the object's own
    // and do not build up: an object scale of 2 and an entry scale of 0.5 give 1 for this entry
    // alone. An entry without a texture is still output, with a null image.
    void outputVideo(Media::ResourceBuffer* image) override
    {
        Render::RenderObjectContext copy = context_;
        copy.vertexList = vertexList;
        copy.view.scaleX *= scaleX;
        copy.view.scaleY *= scaleY;
        copy.view.scaleZ *= scaleZ;
        copy.view.alpha *= alpha;
        copy.outputVideo(image ? image->clone() : nullptr);
    }

private:
    const Render::RenderObjectContext& context_;
    Cache::CacheService* cache_;
};

bool hasEnabledFilter(const Render::RenderObjectContext& context)
{
    if (!context.chain)
        return false;
    for (const auto& object : *context.chain)
        for (const auto& effect : object->effects)
            if (effect && !effect->disabled && effect->role == RoleFilter)
                return true;
    return false;
}

} // namespace

ModelLoad::ModelLoad() : EffectOf(Name, RoleInput, MediaVideo, MediaVideo) {}

// Preloading and loading must both go through this key, or the preloaded model would not be the
// one asked for. With the check set, a.obj becomes *a.obj, so the two coordinate systems are
// separate keys.
std::wstring ModelLoad::modelKey() const { return adjust.value ? L"*" + file.path : file.path; }

void ModelLoad::preInputVideo(Render::RenderObjectContext&)
{
    if (auto* cache = cacheService(); cache && !file.path.empty())
        cache->modelCache().preloadModel(modelKey());
}

ImagePointer ModelLoad::inputVideo(Render::RenderObjectContext& context)
{
    auto* cache = cacheService();
    if (!cache || file.path.empty())
        return nullptr;
    auto model = cache->modelCache().loadModel(modelKey());
    if (!model)
        return nullptr;
    if (hasEnabledFilter(context)) {
        // The filters leave their effect on the context's view; the image
        // they work on is thrown away.
        Anchor::AnchorList* anchors = context.anchors;
        // The filters run without the anchor list, so the placeholder pass cannot add to it. The
        // context belongs to the caller, hence the list is put back on the exception path too.
        context.anchors = nullptr;
        try {
            context.filterVideo(std::make_unique<Media::ResourceBuffer>(1, 1));
        } catch (...) {
            context.anchors = anchors;
            throw;
        }
        context.anchors = anchors;
    }
    // Made after the filter pass: every entry copies the context when it is drawn and so picks up
    // the filtered view.
    ModelOutput output(context, cache);
    model->draw(output);
    context.pointAnchor = 1;
    context.outputAnchor(0, 0);
    return nullptr;
}

std::wstring ModelLoad::getDisplayName() const
{
    if (file.path.empty())
        return EffectBase::getDisplayName();
    const size_t slash = file.path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? file.path : file.path.substr(slash + 1);
}

bool ModelLoad::canAcceptFile(EffectItem*, const std::wstring& path) { return Media::ModelLoaderObj::isObjFile(path); }

bool ModelLoad::notifyEvent(const EffectEvent& event)
{
    switch (event.code) {
    case EffectEvent::FileCreated:
        // An event without a path leaves the file unchanged but is still reported as handled.
        if (const std::wstring* path = event.getPath())
            file.setFilePath(path->c_str());
        return true;
    case EffectEvent::FileAction:
        if (!file.path.empty())
            showFileActionTip(file.path);
        return true;
    default:
        return false;
    }
}

void ModelLoad::setupControl(Component::EffectSetting& setting) { bindFileAction(setting, &file); }

} // namespace Effect
