/*
 * Plays another scene by reading its frames and sound from the image and audio caches under a name
 * made from the scene number. The media calls first pass isUsable, which makes later use of
 * cacheService() valid, then take position, speed and media length from InputMovieEffect. The
 * preload methods compute the same arguments as the matching input methods, so both address the
 * same cache entries. A change of items resets the media information and fits the object's length
 * again.
 */
#include "effect/builtin/SceneLoad.h"

#include "effect/SceneLookup.h"
#include "effect/SettingControlLink.h"
#include "media/AudioBuffer.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"

#include <algorithm>

namespace Effect {

SceneLoad::SceneLoad() : EffectOf(Name, RoleInput, MediaVideoAudio, MediaVideoAudio), InputMovieEffect(ModeVideo)
{
    speed.notify = scene.notify = 1;
    // InputMovieEffect reaches the items through these pointers to this instance's own members, so
    // they are set before setupPlayPosition is called.
    positionItem = &position;
    speedItem = &speed;
    sceneItem = &scene;
    loopItem = &loop;
    setupPlayPosition();
}

std::wstring SceneLoad::cacheName() const { return Cache::makeSceneCacheName(scene.value); }

bool SceneLoad::isUsable(const Render::RenderObjectContext& context)
{
    return scene.value != 0 && context.object && cacheService() && updateMediaInfo();
}

ImagePointer SceneLoad::inputVideo(Render::RenderObjectContext& context)
{
    if (!isUsable(context))
        return nullptr;
    auto frame = cacheService()->imageCache().getVideoFrame(cacheName(), 0, getVideoPosition(context));
    if (!frame || frame->width == 0 || frame->height == 0)
        return nullptr;
    return Media::ResourceBuffer::ResourceBufferFromImage(*frame);
}

void SceneLoad::preInputVideo(Render::RenderObjectContext& context)
{
    if (isUsable(context))
        cacheService()->imageCache().preloadVideoFrame(cacheName(), 0, getVideoPosition(context));
}

AudioPointer SceneLoad::inputAudio(Render::RenderObjectContext& context)
{
    if (!isUsable(context))
        return nullptr;
    const double at = getAudioPosition(context);
    // The negated comparison also rejects a NaN position, which a plain at >= mediaLength would
    // let through.
    if (!(at < getFacts().mediaLength))
        return nullptr;
    // A negative audioRate becomes 0 before the cast; -1 would otherwise turn into 4294967295. The
    // position passed has the elapsed speed part taken off again, and the section speed goes along
    // separately.
    return cacheService()->audioCache().readAudio(cacheName(), 0, context.samplePosition,
                                                  uint32_t(std::max(context.audioRate, 0)), context.sampleCount,
                                                  at - getSpeedElapsed(context), getSectionSpeed(context));
}

void SceneLoad::preInputAudio(Render::RenderObjectContext& context)
{
    if (!isUsable(context))
        return;
    const double at = getAudioPosition(context);
    if (!(at < getFacts().mediaLength))
        return;
    cacheService()->audioCache().preloadRange(cacheName(), 0, context.samplePosition,
                                              uint32_t(std::max(context.audioRate, 0)), context.sampleCount,
                                              at - getSpeedElapsed(context), getSectionSpeed(context));
}

std::wstring SceneLoad::getDisplayName() const
{
    if (scene.value != 0) {
        std::wstring name = getSceneName(scene.value);
        if (!name.empty())
            return name;
    }
    return EffectBase::getDisplayName();
}

int32_t SceneLoad::queryMedia(int32_t query) { return query == 0 ? 1 : 0; }

bool SceneLoad::notifyEvent(const EffectEvent& event)
{
    switch (event.code) {
    case EffectEvent::ItemChanged:
        if (event.getItem() == &speed)
            return setObjectLengthToMedia(event);
        {
            // The lock covers just the reset and is released before updateMediaInfo runs. A speed
            // change returned earlier, as it leaves the chosen scene and its information as they
            // were.
            std::lock_guard lock(factsLock_);
            infoGeneration = 0;
        }
        if (updateMediaInfo()) {
            fitObjectLength(event, true);
            return true;
        }
        return false;
    case EffectEvent::FramesChanged:
    case EffectEvent::BeginDragged:
    case EffectEvent::EndDragged:
        return onSectionChanged(event);
    case EffectEvent::FileAction:
        return getInformation();
    default:
        return false;
    }
}

void SceneLoad::setupControl(Component::EffectSetting& setting) { bindFileAction(setting, &scene); }

} // namespace Effect
