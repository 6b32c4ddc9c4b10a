/*
 * Connects a media file's sound to the timeline. Each read first refreshes the media facts, then
 * audioRead turns the object's play position into an offset, a speed and a track, and the audio
 * cache does the reading. Preloading and reading share that step, so they ask for the same range.
 * The item pointers come from the derived class and may be null, which is why they are tested
 * before use.
 */
#include "effect/builtin/MediaFileLoad.h"

#include "effect/SettingControlLink.h"
#include "media/AudioBuffer.h"
#include "media/WaveformBuffer.h"
#include "render/RenderObjectContext.h"
#include "system/FileName.h"

#include <algorithm>

namespace Effect {

MediaFileLoad::MediaFileLoad(const wchar_t* name, uint8_t media, int32_t mediaMode)
    : EffectBase(name, RoleInput, media, media), InputMultiTrackMovieEffect(mediaMode)
{
}

// The facts count only after updateMediaInfo has succeeded, so it is called first. The item's
// value is limited here and not changed: with 3 tracks, a value of 5 reads track 2.
int32_t MediaFileLoad::readTrack()
{
    if (!updateMediaInfo())
        return 0;
    const MediaFacts facts = getFacts();
    if (facts.trackCount <= 1 || !trackItem)
        return 0;
    return std::clamp(trackItem->value, 0, facts.trackCount - 1);
}

bool MediaFileLoad::audioRead(const Render::RenderObjectContext& context, AudioRead& read)
{
    if (!fileItem || fileItem->path.empty() || !updateMediaInfo() || !context.object)
        return false;
    const MediaFacts facts = getFacts();
    if (!facts.hasAudio)
        return false;
    const double position = getAudioPosition(context);
    // Written as a negated comparison so that a position that is not a number is refused as well
    // as one at or past the end.
    if (!(position < facts.mediaLength))
        return false;
    read.speed = getSectionSpeed(context);
    // Taking off what has been played since the object's start leaves the media time at that
    // start: position 12 with 4 elapsed gives 8. The cache gets the sample position separately.
    read.offset = position - getSpeedElapsed(context);
    read.track = readTrack();
    return true;
}

AudioPointer MediaFileLoad::inputAudio(Render::RenderObjectContext& context)
{
    AudioRead read;
    auto* cache = cacheService();
    if (!cache || !audioRead(context, read))
        return nullptr;
    // A negative rate would become a huge number in the unsigned conversion, so it is raised to 0
    // first.
    return cache->audioCache().readAudio(fileItem->path, read.track, context.samplePosition,
                                         uint32_t(std::max(context.audioRate, 0)), context.sampleCount, read.offset,
                                         read.speed);
}

void MediaFileLoad::preInputAudio(Render::RenderObjectContext& context)
{
    AudioRead read;
    auto* cache = cacheService();
    if (!cache || !audioRead(context, read))
        return;
    cache->audioCache().preloadRange(fileItem->path, read.track, context.samplePosition,
                                     uint32_t(std::max(context.audioRate, 0)), context.sampleCount, read.offset,
                                     read.speed);
}

std::wstring MediaFileLoad::getDisplayName() const
{
    if (!fileItem || fileItem->path.empty())
        return EffectBase::getDisplayName();
    const std::wstring& path = fileItem->path;
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::shared_ptr<Media::WaveformBuffer> MediaFileLoad::getWaveform()
{
    auto* cache = cacheService();
    if (!cache || !fileItem || fileItem->path.empty() || !updateMediaInfo() || !getFacts().hasAudio)
        return nullptr;
    return cache->waveformCache().getWaveform(fileItem->path, readTrack());
}

double MediaFileLoad::getWaveformPosition(Render::RenderObjectContext& context)
{
    return getAudioPosition(context) * double(Media::WaveformBuffer::ColumnsPerBlock);
}

bool MediaFileLoad::canAcceptFile(EffectItem*, const std::wstring& path)
{
    return fileItem && System::FileName::findFilterIndex(fileItem->fileFilter, path) > 0;
}

// The maximum is the last track's index: 3 tracks give 2, while a single track or missing facts
// give 0. The value itself is left as it is.
void MediaFileLoad::updateItems()
{
    if (!trackItem)
        return;
    const bool facts = updateMediaInfo();
    const int32_t count = facts ? getFacts().trackCount : 0;
    trackItem->maximum = count > 1 ? count - 1 : 0;
}

bool MediaFileLoad::onCommonEvent(const EffectEvent& event, bool& handled)
{
    // Whether the event was known is reported apart from the result: a created file without a path
    // returns false but still counts as handled. Only the default case takes this back.
    handled = true;
    switch (event.code) {
    case EffectEvent::FileCreated:
        if (const std::wstring* path = event.getPath())
            return setFile(event, *path);
        return false;
    case EffectEvent::FramesChanged:
    case EffectEvent::BeginDragged:
    case EffectEvent::EndDragged:
        return onSectionChanged(event);
    case EffectEvent::AudioSeparated:
        // The number from the event is stored as it comes; readTrack limits it to the existing
        // tracks at each read.
        updateMediaInfo();
        if (trackItem)
            trackItem->value = event.getInt(0);
        return false;
    case EffectEvent::FileAction:
        return getInformation();
    default:
        handled = false;
        return false;
    }
}

void MediaFileLoad::setupControl(Component::EffectSetting& setting)
{
    // Only video has a frame rate; the audio input keeps seconds.
    if (updateMediaInfo() && mediaFrameRate != 0)
        showPositionAsFrames(setting, positionItem, mediaFrameRate);
    bindFileAction(setting, fileItem);
}

} // namespace Effect
