#include "plugin/OutputFile.h"

#include "plugin/FrameReadBackPipeline.h"

#include "edit/Scene.h"
#include "media/AudioBuffer.h"
#include "media/RenderBuffer.h"
#include "render/AudioSamples.h"
#include "render/RenderService.h"
#include "system/Log.h"
#include "system/Exception.h"
#include "system/Strings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Plugin {

namespace {

Render::RenderService& renderService(const char* place)
{
    auto* service = System::Singleton<Render::RenderService>::instance();
    if (!service)
        throw System::Exception::message(place, "render service not created.");
    return *service;
}

OutputFile::SceneFormat formatOf(const Edit::Scene& scene)
{
    OutputFile::SceneFormat format;
    format.width = scene.width;
    format.height = scene.height;
    format.videoRate = scene.videoRate;
    format.videoScale = scene.videoScale;
    format.audioRate = scene.audioRate;
    return format;
}

// Frames first..last are what the export takes next. They move to the front
// of the cache's use order (the last one first, so the next to be taken
// leads) before the loads ahead are posted: a frame loaded ahead then evicts
// frames the export has already taken, never one it is about to take, which
// would be rendered a second time. The budget holds at least these frames.
template <typename Cache, typename Load>
void preloadRange(Cache& cache, int first, int last, const Load& load)
{
    for (int i = last; i >= first; --i)
        cache.peek(i);
    for (int i = first; i <= last; ++i)
        cache.preload(i, [load, i] { load(i); });
}

} // namespace

OutputFile::OutputFile(std::wstring path, bool notify, VideoPrefetchCache& videoCache, AudioPrefetchCache& audioCache)
    : filePath(std::move(path)), sceneFormat(formatOf(*editService_->currentScene())),
      notify(notify), videoCache_(&videoCache), audioCache_(&audioCache),
      readBacks_(std::make_shared<FrameReadBackPipeline>(videoCache, stages))
{
    const Edit::Scene& scene = *editService_->currentScene();
    lastFrame = std::max(scene.lastFrame, 0);

    videoCache_->clear();
    audioCache_->clear();
    videoCache_->setLimit(videoPrefetch);
    audioCache_->setLimit(audioPrefetch);

    firstFrame = 0;
    frameCount = lastFrame + 1;
    if (scene.frameSelectionStart >= 0 && scene.frameSelectionEnd >= 0) {
        firstFrame = std::clamp<int>(scene.frameSelectionStart, 0, lastFrame);
        const int end = std::clamp<int>(scene.frameSelectionEnd, 0, lastFrame);
        // A selection whose ends came in reverse order still covers its frames.
        frameCount = std::max(end - firstFrame + 1, 1);
    }
    if (scene.videoRate > 0 && scene.videoScale > 0 && scene.audioRate > 0) {
        const double perFrame = double(scene.audioRate) * scene.videoScale / scene.videoRate;
        firstSample = static_cast<uint64_t>(std::llround(perFrame * firstFrame));
        sampleCount = static_cast<uint64_t>(std::llround(perFrame * frameCount));
    }
}

OutputFile::~OutputFile()
{
    // Frames asked for ahead (after an abort, say) are still queued on the
    // prefetch threads with this job as their target: they run out before
    // the job goes, and what they made goes with it.
    try {
        videoCache_->clear();
        audioCache_->clear();
    } catch (const std::exception& e) {
        System::Log::error("Plugin::OutputFile::~OutputFile", "%s", e.what());
    }
}

uint64_t OutputFile::nanoseconds()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<std::chrono::nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

int OutputFile::prefetchCount(int n)
{
    return n < 2 ? 1 : std::min(n, MaxPrefetch);
}

void OutputFile::setFailure(std::wstring reason)
{
    failed_ = true;
    failure_ = std::move(reason);
}

void OutputFile::setVideoPrefetch(int n)
{
    videoPrefetch = prefetchCount(n);
    videoCache_->setLimit(videoPrefetch);
}

void OutputFile::setAudioPrefetch(int n)
{
    audioPrefetch = prefetchCount(n);
    audioCache_->setLimit(audioPrefetch);
}

void OutputFile::requestVideo(int frame, uint32_t format, int variant)
{
    auto& render = renderService("Plugin::OutputFile::getVideoFrame").video;
    std::shared_ptr<FrameReadBackPipeline> readBacks = readBacks_;
    StageTimes* times = &stages;
    const uint64_t requested = nanoseconds();
    render.requestRenderingFrame(Render::RenderTaskType::OneShot, frame,
                                 [readBacks, times, requested, format, variant](int32_t rendered,
                                                                                Media::RenderBuffer& target,
                                                                                Anchor::AnchorList*) {
                                     times->render.fetch_add(nanoseconds() - requested, std::memory_order_relaxed);
                                     readBacks->frameRendered(rendered, target, format, variant != 0);
                                 },
                                 Render::RenderVideoWorker::Delivery::WholeOnly);
}

void OutputFile::loadVideo(int frame, uint32_t format, int variant)
{
    auto& render = renderService("Plugin::OutputFile::getVideoFrame").video;
    if (requestedAhead_ != frame)
        requestVideo(frame, format, variant);
    requestedAhead_ = -1;
    // With a look-ahead, the next frame of the range is rendered now too:
    // its callback issues its own read-back before it finishes this frame's,
    // so the device runs each frame while the next one is recorded. Not
    // beside the first frame: it makes the images that later frames reuse
    // (decoded stills, uploads, effect buffers), and a frame recorded while
    // it runs would make a second set of them.
    const int next = frame + 1;
    const int rangeEnd = std::min(firstFrame + frameCount - 1, lastFrame);
    const bool first = !videoLoaded_;
    videoLoaded_ = true;
    if (videoPrefetch > 1 && !first && next <= rangeEnd && !videoCache_->isCached(next)) {
        requestVideo(next, format, variant);
        requestedAhead_ = next;
    }
    render.sectionThread().waitAllTasks();
    // Without a next frame (the end of the range, no look-ahead, or a next
    // frame that failed) this frame is still pending: finished here.
    if (readBacks_->pendingFrame() == frame)
        render.objectThread().addTask(0, [readBacks = readBacks_] { readBacks->finishPending(); });
    // The frame reaches the cache on the object thread, after its section.
    render.objectThread().waitAllTasks();
}

std::shared_ptr<Media::ImageBuffer> OutputFile::getVideoFrame(int frame, uint32_t format, int variant)
{
    const int f = std::clamp(frame, 0, lastFrame);
    const int last = std::clamp(f + videoPrefetch / 2, 0, lastFrame);
    preloadRange(*videoCache_, f, last, [this, format, variant](int i) { loadVideo(i, format, variant); });
    std::shared_ptr<Media::ImageBuffer> image =
        videoCache_->load(f, [this, f, format, variant] { loadVideo(f, format, variant); });
    // A frame that could not be rendered stops the export with the reason:
    // written black, it would pass for a finished file.
    if (!image && !abort.load(std::memory_order_relaxed)) {
        const std::string reason = renderService("Plugin::OutputFile::getVideoFrame").video.frameFailure(f);
        const std::runtime_error error = System::Exception::messageFormat(
            "Plugin::OutputFile::getVideoFrame", "a frame could not be rendered.", L"frame %d\n%ls", f,
            System::fromUtf8(reason.empty() ? "the render delivered no image." : reason).c_str());
        frameFailure_ = error.what();
        frameFailed_.store(true, std::memory_order_release);
        throw error;
    }
    if (image && (int64_t(image->width) != sceneFormat.width || int64_t(image->height) != sceneFormat.height))
        refuseFrame("Plugin::OutputFile::getVideoFrame",
                    System::String::format(L"frame %d: %ux%u, the export: %dx%d", f, image->width, image->height,
                                           sceneFormat.width, sceneFormat.height));
    return image;
}

void OutputFile::loadAudio(int frame, int sampleFormat)
{
    auto& render = renderService("Plugin::OutputFile::getFrameAudio").audio;
    AudioPrefetchCache* cache = audioCache_;
    StageTimes* times = &stages;
    const uint64_t requested = nanoseconds();
    render.requestRenderingAudio(Render::RenderTaskType::OneShot, frame,
                                 [cache, times, requested, sampleFormat](int32_t rendered, Media::AudioBuffer& buffer) {
                                     times->audio.fetch_add(nanoseconds() - requested, std::memory_order_relaxed);
                                     auto raw = std::make_shared<Media::RawAudioBuffer>();
                                     raw->channels = 2;
                                     if (uint32_t(sampleFormat) == Media::RawAudioBuffer::FormatPcm) {
                                         raw->formatTag = Media::RawAudioBuffer::FormatPcm;
                                         raw->bitsPerSample = 16;
                                         raw->bytesPerFrame = 4;
                                     } else {
                                         raw->formatTag = Media::RawAudioBuffer::FormatFloat;
                                         raw->bitsPerSample = 32;
                                         raw->bytesPerFrame = 8;
                                     }
                                     buffer.convertTo(*raw);
                                     cache->store(rendered, std::move(raw), CacheEntryWeight);
                                 });
    render.sectionThread().waitAllTasks();
}

std::shared_ptr<Media::RawAudioBuffer> OutputFile::getFrameAudio(int frame, int sampleFormat)
{
    const int f = std::clamp(frame, 0, lastFrame);
    const int last = std::clamp(f + audioPrefetch / 2, 0, lastFrame);
    preloadRange(*audioCache_, f, last, [this, sampleFormat](int i) { loadAudio(i, sampleFormat); });
    std::shared_ptr<Media::RawAudioBuffer> sound =
        audioCache_->load(f, [this, f, sampleFormat] { loadAudio(f, sampleFormat); });
    if (sound && sound->frames != frameSampleCount(f))
        refuseFrame("Plugin::OutputFile::getFrameAudio",
                    System::String::format(L"frame %d: %u samples, the export: %u", f, sound->frames,
                                           frameSampleCount(f)));
    return sound;
}

uint32_t OutputFile::frameSampleCount(int frame) const
{
    const OutputFile::SceneFormat& f = sceneFormat;
    return uint32_t(Render::frameSamples(f.audioRate, f.videoRate, f.videoScale, frame).count);
}

void OutputFile::refuseFrame(const char* place, const std::wstring& note)
{
    formatChanged_.store(true, std::memory_order_release);
    throw System::Exception::messageFormat(place, "the scene's size or rate changed during the export.", L"%ls",
                                           note.c_str());
}

} // namespace Plugin
