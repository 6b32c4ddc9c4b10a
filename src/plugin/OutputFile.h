#pragma once

#include "worker/PreLoadCache.h"
#include "edit/EditService.h"
#include "media/ImageBuffer.h"
#include "media/RawAudioBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Plugin {

class FrameReadBackPipeline;

// The frame-keyed stores through which a job receives its frames and the
// sound of single frames. Each entry counts one unit against the limit.
using VideoPrefetchCache = Worker::PreLoadCache<int, Media::ImageBuffer>;
using AudioPrefetchCache = Worker::PreLoadCache<int, Media::RawAudioBuffer>;

// One export: the frame and sample range of the current scene fixed when
// it is made, the progress and the abort and notify flags the output
// service reads, and the frames and frame sounds rendered for the
// subclass's save() on the "OutputFileWorker" thread.
class OutputFile : public Edit::EditInstance {
public:
    // Written by the job's thread (or a plug-in's callback), read by the
    // main thread for the status line: relaxed atomics, a stale value only
    // delays the display by one tick.
    struct Progress {
        std::atomic<uint32_t> done{0};
        std::atomic<uint32_t> total{0};
        uint64_t startTime = 0;
    };

    // Nanoseconds spent per stage, summed over the export's frames, for
    // statistics: waiting for the render of a frame (from its request to
    // its completion, which for a frame asked for ahead includes the frame
    // before it), reading it back (issuing the conversion and copy, then
    // finishing: the wait for the device to finish the frame and the copy
    // of its rows), converting it for the file and writing it. Added to by
    // the render callbacks and the writer.
    struct StageTimes {
        std::atomic<uint64_t> render{0};
        std::atomic<uint64_t> readBack{0};
        std::atomic<uint64_t> audio{0};
        std::atomic<uint64_t> convert{0};
        std::atomic<uint64_t> write{0};
    };
    static uint64_t nanoseconds();

    // The most frames or frame sounds a job keeps rendered ahead: each
    // holds a whole frame in memory.
    static constexpr int MaxPrefetch = 16;
    // Each cached frame or frame sound weighs one unit: the caches' limits,
    // in their megabytes, are then counts of entries.
    static constexpr uint64_t CacheEntryWeight = uint64_t(1) << 20;

    // Main thread. Empties both caches (waiting for their queued loads)
    // and sets their limits to one entry.
    OutputFile(std::wstring path, bool notify, VideoPrefetchCache& videoCache, AudioPrefetchCache& audioCache);
    virtual ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The scene's picture and sound format when the export started. The
    // file's header is written from it, and every frame and frame sound the
    // job receives must match it: one rendered after the scene's size or
    // rates changed stops the export (getVideoFrame and getFrameAudio
    // throw) instead of going into a file whose header says otherwise.
    struct SceneFormat {
        int width = 0;
        int height = 0;
        int videoRate = 0;
        int videoScale = 0;
        int audioRate = 0;
    };

    virtual bool save() = 0;

    // The rendered frame (clamped to the scene) read back in the DXGI
    // format; `variant` picks straight alpha for the 32-bit RGBA formats.
    // Throws, with the reason, when the frame could not be rendered (empty
    // only once the export is aborted), and when it was rendered at another
    // size than the export's.
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(int frame, uint32_t format, int variant);
    // The sound of one frame, 2 channels: 16-bit PCM for the wave format
    // tag of PCM, else 32-bit float. Empty when it could not be rendered.
    // Throws when it was rendered at other rates than the export's.
    std::shared_ptr<Media::RawAudioBuffer> getFrameAudio(int frame, int sampleFormat);

    // Counts below 2 (negative ones included) give 1, counts above
    // MaxPrefetch give MaxPrefetch; the cache's limit follows at once.
    void setVideoPrefetch(int n);
    void setAudioPrefetch(int n);
    static int prefetchCount(int n);

    // Marks the export as failed with the reason shown to the user. Called
    // by the export task on the job's thread before it posts the end of the
    // export; read on the main thread after that thread went idle.
    void setFailure(std::wstring reason);
    // The samples of a frame at the export's rates (the renderer's
    // rounding); 0 without a usable rate.
    uint32_t frameSampleCount(int frame) const;
    // Whether a frame or frame sound disagreed with the export's format;
    // any thread.
    bool sceneFormatChanged() const { return formatChanged_.load(std::memory_order_acquire); }
    // Whether a frame could not be rendered (getVideoFrame threw), and why;
    // any thread once it is set.
    bool frameFailed() const { return frameFailed_.load(std::memory_order_acquire); }
    const std::string& frameFailure() const { return frameFailure_; }
    bool failed() const { return failed_; }
    const std::wstring& failureReason() const { return failure_; }

    const std::wstring filePath;
    // Taken on the main thread at construction; read-only afterwards.
    const SceneFormat sceneFormat;
    int firstFrame = 0;
    int frameCount = 0;
    uint64_t firstSample = 0;
    uint64_t sampleCount = 0;
    // Set by the main thread, polled by the job's thread (relaxed).
    std::atomic<bool> abort{false};
    const bool notify;
    Progress progress;
    StageTimes stages;
    int lastFrame = 0;
    int videoPrefetch = 1;
    int audioPrefetch = 1;

protected:
    VideoPrefetchCache* videoCache_;
    AudioPrefetchCache* audioCache_;

private:
    std::atomic<bool> formatChanged_{false};
    // Written before frameFailed_ is set.
    std::string frameFailure_;
    std::atomic<bool> frameFailed_{false};
    bool failed_ = false;
    std::wstring failure_;
    // The read-backs of this job's frames, overlapped with the render of
    // the next frame; shared with the render callbacks.
    std::shared_ptr<FrameReadBackPipeline> readBacks_;
    // The frame whose render the previous video load asked for ahead, or
    // none (-1). The video cache's loader thread only.
    int requestedAhead_ = -1;
    // Whether a video load has run yet (the same thread only).
    bool videoLoaded_ = false;

    void loadVideo(int frame, uint32_t format, int variant);
    void requestVideo(int frame, uint32_t format, int variant);
    void loadAudio(int frame, int sampleFormat);
    // Throws the export's "settings changed" error with the note.
    [[noreturn]] void refuseFrame(const char* place, const std::wstring& note);
};

} // namespace Plugin
