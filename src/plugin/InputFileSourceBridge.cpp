/*
 * Answers the effect framework's questions about media files from the input service. Constructing
 * a bridge makes it the current source, and lookups then pass through the service, whose file
 * objects are copied into plain facts. The service is held by reference and must outlive the
 * bridge.
 */
#include "plugin/InputFileSourceBridge.h"

#include "plugin/InputFile.h"
#include "plugin/InputPlugin.h"
#include "plugin/InputService.h"
#include "system/FileName.h"

namespace Plugin {

InputFileSourceBridge::InputFileSourceBridge(InputService& service) : service_(service)
{
    Effect::InputFileSource::setCurrent(this);
}

InputFileSourceBridge::~InputFileSourceBridge()
{
    // Another bridge may have become current since; it must not be unregistered here.
    if (Effect::InputFileSource::current() == this)
        Effect::InputFileSource::setCurrent(nullptr);
}

bool InputFileSourceBridge::isMediaFileName(const std::wstring& path) const
{
    // Matches count from 1, so a result above 0 means that some video or audio filter entry covers
    // the name.
    return System::FileName::findFilterIndex(service_.videoFilter().c_str(), path) > 0 ||
           System::FileName::findFilterIndex(service_.audioFilter().c_str(), path) > 0;
}

bool InputFileSourceBridge::getInputFile(const std::wstring& path, int32_t mode, Effect::InputFileFacts& out)
{
    // Any mode other than ModeAudio is looked up as video.
    const int type = mode == ModeAudio ? InputService::TypeAudio : InputService::TypeVideo;
    std::shared_ptr<InputFile> file = service_.getInputFile(path, type);
    if (!file)
        return false;
    // Clears what the caller's object held before, since the flags are added with |= and the
    // plugin name is set only when there is a reader. On failure out stays untouched.
    out = {};
    if (file->hasVideo())
        out.flags |= Effect::InputFileFacts::FlagVideo;
    if (file->hasAudio())
        out.flags |= Effect::InputFileFacts::FlagAudio;
    if (file->flags & InputFile::FlagMultiTrack)
        out.flags |= Effect::InputFileFacts::FlagTrackInfo;
    out.frameCount = file->frameCount;
    out.videoFormat = file->imageFormat;
    out.width = file->width;
    out.height = file->height;
    out.videoRate = static_cast<int32_t>(file->rate);
    out.videoScale = static_cast<int32_t>(file->scale);
    out.videoTrackCount = file->videoTrackCount;
    out.audioSampleCount = file->audioSampleCount;
    out.audioFormatTag = file->sampleFormat;
    out.bitsPerSample = file->bitsPerSample;
    out.channelCount = file->channels;
    out.sampleRate = file->sampleRate;
    out.audioTrackCount = file->audioTrackCount;
    if (file->reader)
        out.pluginName = file->reader->name;
    return true;
}

void InputFileSourceBridge::advanceMediaGeneration()
{
    int32_t next = generation_.load() + 1;
    // 0 marks facts never read; skip it when the counter wraps.
    if (next <= 0)
        next = 1;
    generation_ = next;
}

} // namespace Plugin
