/*
 * Supplies a video file's picture for an object's play position and answers queries about its
 * sound. inputVideo turns a cached frame into an image, and preInputVideo requests the same frame
 * from the cache beforehand. notifyEvent follows changes of file, track and speed and keeps the
 * stored audio flag current, which queryMedia later hands out. The picture, audio and settings
 * paths all call updateMediaInfo first and go on only when it succeeds.
 */
#include "effect/builtin/MovieLoad.h"

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/SettingControlLink.h"
#include "effect/InputFileSource.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "plugin/InputService.h"
#include "render/RenderObjectContext.h"

namespace Effect {

namespace {

const wchar_t* videoFileFilter()
{
    auto* input = Plugin::InputService::instance();
    return input ? input->videoFilter().c_str() : L"";
}

const std::vector<std::wstring>& yuvColorSpaces()
{
    // Static, because the function returns a reference that must stay valid when there is no
    // Direct3D service.
    static const std::vector<std::wstring> none;
    auto* direct3d = Media::Direct3DService::Get();
    return direct3d ? direct3d->yuvFormat.yuvToRgb.names : none;
}

} // namespace

MovieLoad::MovieLoad()
    : EffectOf(Name, MediaVideoAudio, ModeVideo), file(items, L"ファイル", L"", videoFileFilter()),
      yuv(items, L"YUV", yuvColorSpaces())
{
    speed.notify = file.notify = track.notify = 1;
    positionItem = &position;
    speedItem = &speed;
    fileItem = &file;
    loopItem = &loop;
    trackItem = &track;
    setupPlayPosition();
}

void MovieLoad::setupControl(Component::EffectSetting& setting)
{
    MediaFileLoad::setupControl(setting);
    SettingControlLink* link = getSettingControlLink();
    // The order of the tests matters: hasVideo and the two format flags are read only once
    // updateMediaInfo has returned true.
    if (!link || !updateMediaInfo() || !hasVideo || !(isYuy2 || isYc48) || !currentObjectReadsVideo())
        return;
    // YC48 pictures carry their own range.
    link->addYuvButton(setting, file, yuv, isYc48 != 0);
}

// Looks at the first two effects only. A video input in front is enough; a video and audio input
// needs a second effect whose media includes video, so on its own it gives false.
bool MovieLoad::currentObjectReadsVideo()
{
    Edit::EditService* service = Edit::EditService::instance();
    const Edit::ScenePtr scene = service ? service->currentScene() : Edit::ScenePtr{};
    const Edit::ObjectPtr object = scene ? scene->focusObject : Edit::ObjectPtr{};
    if (!object || object->effects.empty() || !object->effects[0] || object->effects[0]->role != RoleInput)
        return false;
    const uint8_t first = object->effects[0]->media;
    if (first == MediaVideo)
        return true;
    if (first != MediaVideoAudio || object->effects.size() < 2 || !object->effects[1])
        return false;
    const uint8_t second = object->effects[1]->media;
    return second == MediaVideo || second == MediaVideoAudio;
}

ImagePointer MovieLoad::inputVideo(Render::RenderObjectContext& context)
{
    auto* cache = cacheService();
    if (!cache || file.path.empty() || !updateMediaInfo() || !context.object)
        return nullptr;
    auto frame = cache->imageCache().getVideoFrame(file.path, readTrack(), getVideoPosition(context));
    if (!frame || frame->width == 0 || frame->height == 0)
        return nullptr;
    // The colour space and range are applied after the cache lookup, so changing them needs no
    // different cached frame.
    return Media::ResourceBuffer::ResourceBufferFromImage(*frame, Media::ColorSpaceChoice{yuv.colorSpace, yuv.colorRange});
}

// Path, track and position must stay the same as in inputVideo, or the preloaded frame is not the
// one asked for later.
void MovieLoad::preInputVideo(Render::RenderObjectContext& context)
{
    auto* cache = cacheService();
    if (!cache || file.path.empty() || !updateMediaInfo() || !context.object)
        return;
    cache->imageCache().preloadVideoFrame(file.path, readTrack(), getVideoPosition(context));
}

// Query 0 returns the stored audio flag, query 1 the number of audio tracks read from the file
// source; other queries, an empty path or a failed lookup give 0.
int32_t MovieLoad::queryMedia(int32_t query)
{
    if (query == 0)
        return file.path.empty() ? 0 : withAudio.value;
    if (query == 1) {
        InputFileFacts facts;
        auto* files = InputFileSource::current();
        if (file.path.empty() || !files || !files->getInputFile(file.path, InputFileSource::ModeAudio, facts))
            return 0;
        return facts.audioTrackCount;
    }
    return 0;
}

void MovieLoad::updateWithAudio()
{
    // The whole && chain is the condition, so an empty path yields 0 without touching the media
    // info.
    withAudio.value = !file.path.empty() && updateMediaInfo() && getFacts().hasAudio ? 1 : 0;
}

// Common events are tried first; of what they leave over, only item changes are processed here.
bool MovieLoad::notifyEvent(const EffectEvent& event)
{
    bool handled = false;
    bool result = onCommonEvent(event, handled);
    if (handled) {
        if (event.code == EffectEvent::FileCreated)
            updateWithAudio();
        return result;
    }
    if (event.code != EffectEvent::ItemChanged)
        return false;
    EffectItem* item = event.getItem();
    if (item == &speed)
        return setObjectLengthToMedia(event);
    if (item == &track) {
        {
            // The generation is reset under the lock, and the inner scope releases the lock before
            // updateMediaInfo is called.
            std::lock_guard lock(factsLock_);
            infoGeneration = 0;
        }
        if (!file.path.empty())
            updateMediaInfo();
        updateWithAudio();
        return true;
    }
    // Changed items other than speed and track end up here and are treated as a change of file.
    if (event.edit) {
        event.edit->updateLayer = true;
        event.edit->refreshSetting = true;
        event.edit->notifyObject = true;
    }
    result = reloadFile(event);
    // Runs after the reload so that the flag describes the newly chosen file.
    updateWithAudio();
    return result;
}

} // namespace Effect
