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
    struct Progress {
        std::atomic<uint32_t> done{0};
        std::atomic<uint32_t> total{0};
        uint64_t startTime = 0;
    };

    // Main thread. Empties both caches (waiting for their queued loads)
    // and sets their limits to one entry.
    OutputFile(std::wstring path, bool notify, VideoPrefetchCache& videoCache, AudioPrefetchCache& audioCache);
    virtual ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    virtual bool save() = 0;

    // The rendered frame (clamped to the scene) read back in the DXGI
    // format; `variant` picks straight alpha for the 32-bit RGBA formats.
    // Empty when the frame could not be rendered.
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(int frame, uint32_t format, int variant);
    // The sound of one frame, 2 channels: 16-bit PCM for format 1, else
    // 32-bit float. Empty when it could not be rendered.
    std::shared_ptr<Media::RawAudioBuffer> getFrameAudio(int frame, int sampleFormat);

    void setVideoPrefetch(int n);
    void setAudioPrefetch(int n);

    const std::wstring filePath;
    int firstFrame = 0;
    int frameCount = 0;
    uint64_t firstSample = 0;
    uint64_t sampleCount = 0;
    std::atomic<bool> abort{false};
    const bool notify;
    Progress progress;
    int lastFrame = 0;
    int videoPrefetch = 1;
    int audioPrefetch = 1;

protected:
    VideoPrefetchCache* videoCache_;
    AudioPrefetchCache* audioCache_;

private:
    void loadVideo(int frame, uint32_t format, int variant);
    void loadAudio(int frame, int sampleFormat);
};

} // namespace Plugin
