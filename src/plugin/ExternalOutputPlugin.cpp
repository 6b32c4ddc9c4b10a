/*
 * Runs exports through an output plug-in's function table, taken from a loaded DLL or handed over
 * by a registrant. save() publishes its job in runningJob, describes the export in an OUTPUT_INFO
 * and calls func_output, which pulls data back through the call* callbacks. Those find the job
 * through runningJob and forward to getVideo() and getAudio(), which fill two process-wide buffers
 * and hand out pointers into them. Failures met while the plug-in runs are kept until func_output
 * has returned, and save() throws them afterwards.
 */
#include "plugin/ExternalOutputPlugin.h"

#include "edit/Scene.h"
#include "media/ImageBuffer.h"
#include "media/RawAudioBuffer.h"
#include "plugin/OutputService.h"
#include "plugin/PluginCall.h"
#include "plugin/PluginModule.h"
#include "plugin/PluginValues.h"
#include "platform/gpu/Types.h"
#include "system/AlignedBuffer.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace Plugin {

namespace {

constexpr const char* constructorPlace = "Plugin::ExternalOutputPlugin::ExternalOutputPlugin";
constexpr int32_t flagBoth = OUTPUT_PLUGIN_FLAG_VIDEO | OUTPUT_PLUGIN_FLAG_AUDIO;
// Used both for the channel count told to the plug-in and for the frame size in getAudio(), which
// copies the sounds of getFrameAudio() with that size. Those sounds must therefore be stereo as
// well.
constexpr int32_t stereo = 2;
// Set before func_output starts; the plug-in may replace it through func_set_prefetch.
constexpr int initialPrefetch = 4;
// Allocation steps of the shared buffers.
constexpr size_t audioAllocationStep = 64;

// The running external export: the callbacks carry no context.
std::atomic<ExternalOutputFile*> runningJob{nullptr};

// The frame handed to the plug-in, converted to its DIB form.
struct ConversionBuffer {
    // Held while a frame is converted, not while the plug-in reads it, so a returned pointer shows
    // its frame until the next getVideo() call overwrites or reallocates the memory.
    std::mutex mutex;
    Media::BitmapInfoHeader header{};
    System::AlignedBuffer buffer;
};

// The samples handed to the plug-in.
struct OutputAudioBuffer {
    std::mutex mutex;
    Media::RawAudioBuffer audio;
};

// A function-local static is built on first use and kept afterwards, so successive frames and
// exports share one allocation.
ConversionBuffer& conversionBuffer()
{
    static ConversionBuffer buffer;
    return buffer;
}

OutputAudioBuffer& outputAudioBuffer()
{
    static OutputAudioBuffer buffer;
    return buffer;
}

// The image format a func_get_video format code asks for; 0 when none.
uint32_t imageFormatOf(uint32_t code)
{
    if (code == OUTPUT_VIDEO_FORMAT_RGB24)
        return Platform::Gpu::Format::B8G8R8X8_UNORM;
    return PluginValues::imageFormatOfFourCC(code);
}

void* callGetVideo(int32_t frame, uint32_t format)
{
    ExternalOutputFile* job = runningJob.load();
    return job ? job->getVideo(frame, format) : nullptr;
}

// Without a job the count is zeroed too, so the plug-in does not read a stale number beside the
// null pointer. The read pointer is optional.
void* callGetAudio(int32_t start, int32_t length, int32_t* read, int32_t format)
{
    ExternalOutputFile* job = runningJob.load();
    if (!job) {
        if (read)
            *read = 0;
        return nullptr;
    }
    return job->getAudio(start, length, read, format);
}

bool callIsAbort()
{
    ExternalOutputFile* job = runningJob.load();
    // A frame that disagreed with the export's format, or that could not be
    // rendered, ends the plug-in's run as an abort would.
    return job && (job->abort.load(std::memory_order_relaxed) || job->sceneFormatChanged() || job->frameFailed());
}

void callSetProgress(int32_t done, int32_t total)
{
    if (ExternalOutputFile* job = runningJob.load()) {
        // Negative counts become 0 first, since -1 cast to unsigned would read as 4294967295. The
        // two relaxed stores are independent, so a reader may briefly pair a new done with an old
        // total.
        job->progress.done.store(uint32_t(std::max(done, 0)), std::memory_order_relaxed);
        job->progress.total.store(uint32_t(std::max(total, 0)), std::memory_order_relaxed);
    }
}

void callSetPrefetch(int32_t video, int32_t audio)
{
    if (ExternalOutputFile* job = runningJob.load()) {
        job->setVideoPrefetch(video);
        job->setAudioPrefetch(audio);
    }
}

} // namespace

// The module is kept in module_ because the copied table still holds function pointers into the
// DLL. The path labels the errors here, as the plug-in's own texts have not been read yet.
ExternalOutputPlugin::ExternalOutputPlugin(const std::wstring& path)
{
    module_ = std::make_unique<PluginModule>(path, constructorPlace);
    module_->setUnloadPlace("Plugin::ExternalOutputPlugin::~ExternalOutputPlugin");
    auto* proc = reinterpret_cast<OUTPUT_PLUGIN_TABLE* (*)()>(
        module_->requireProc("GetOutputPluginTable", constructorPlace));
    OUTPUT_PLUGIN_TABLE* table =
        callPluginFunction([&] { return proc(); }, "(OUTPUT_PLUGIN_TABLE * (*)())proc", constructorPlace, path);
    if (!table)
        throw System::Exception::messageFormat(constructorPlace, "output plugin table not found.", L"Plugin: %ls",
                                               path.c_str());
    initializeExternalOutputPlugin(table, path);
}

// module_ stays empty here, so showSetting() passes a null module handle. The table is copied, but
// its functions remain the registrant's and must stay callable as long as this object is used.
ExternalOutputPlugin::ExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* table)
{
    if (!table)
        throw System::Exception::message(constructorPlace, "output plugin table not found.");
    initializeExternalOutputPlugin(table, L"");
}

// Defined here because the header only forward-declares PluginModule, and unique_ptr needs the
// complete type to delete it.
ExternalOutputPlugin::~ExternalOutputPlugin() = default;

void ExternalOutputPlugin::initializeExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* table, const std::wstring& label)
{
    constexpr const char* place = "Plugin::ExternalOutputPlugin::initializeExternalOutputPlugin";
    // The texts are read inside the guarded call as well, because the table holds just pointers to
    // them and a bad one would fault on reading, not on the memcpy.
    callPluginFunction(
        [&] {
            std::memcpy(&table_, table, sizeof table_);
            name = PluginValues::textOf(table_.name);
            fileFilter = PluginValues::textOf(table_.filter);
            information = PluginValues::textOf(table_.information);
        },
        "memcpy", place, label);
    flags = 0;
    if (table_.flag & OUTPUT_PLUGIN_FLAG_VIDEO)
        flags |= FlagVideo;
    if (table_.flag & OUTPUT_PLUGIN_FLAG_AUDIO)
        flags |= FlagAudio;
    if (table_.func_config)
        flags |= FlagSetting;
}

std::shared_ptr<OutputFile> ExternalOutputPlugin::createOutputFile(OutputService& service)
{
    // The same dialog as the built-in writers' (the panel when the plug-in
    // has settings), refusing the project's own files.
    std::wstring path;
    if (!askSaveFileName(service, path, true))
        return {};
    return std::make_shared<ExternalOutputFile>(std::move(path), service, *this);
}

void ExternalOutputPlugin::showSetting(OutputService& service)
{
    if (!table_.func_config)
        return;
    void* handle = module_ ? module_->handle() : nullptr;
    callPluginFunction([&] { table_.func_config(panelWindow, handle); }, "table.func_config",
                       "Plugin::ExternalOutputPlugin::showSetting", information);
}

std::wstring ExternalOutputPlugin::getSettingText() const
{
    if (!table_.func_get_config_text)
        return {};
    // The text is copied into a wstring inside the guarded call, as the returned pointer refers to
    // the plug-in's memory.
    return callPluginFunction([&] { return PluginValues::textOf(table_.func_get_config_text()); }, "table.func_get_config_text",
                              "Plugin::ExternalOutputPlugin::getSettingText", information);
}

// Keeps a reference to the plug-in, which must outlive the job.
ExternalOutputFile::ExternalOutputFile(std::wstring path, OutputService& service, const ExternalOutputPlugin& plugin)
    : OutputFile(std::move(path), true, service.videoCache(), service.audioCache()), plugin_(plugin)
{
}

ExternalOutputFile::~ExternalOutputFile()
{
    // compare_exchange_strong needs a modifiable expected value, and writes the current pointer
    // into it on a mismatch. The exchange clears runningJob just when it still names this job, so
    // destroying an old job leaves another's registration alone.
    ExternalOutputFile* self = this;
    runningJob.compare_exchange_strong(self, nullptr);
}

bool ExternalOutputFile::save()
{
    // Must precede func_output, whose callbacks would otherwise find no job and deliver nothing.
    // There is one slot, so two exports through plug-ins cannot run side by side.
    runningJob.store(this);
    setVideoPrefetch(initialPrefetch);
    setAudioPrefetch(initialPrefetch);
    OUTPUT_INFO info{};
    info.flag = flagBoth;
    info.width = sceneFormat.width;
    info.height = sceneFormat.height;
    info.rate = sceneFormat.videoRate;
    info.scale = sceneFormat.videoScale;
    info.frame_count = frameCount;
    info.audio_rate = sceneFormat.audioRate;
    info.audio_channels = stereo;
    info.audio_sample_count = static_cast<int32_t>(static_cast<uint32_t>(sampleCount));
    // Points into filePath, and info itself is a local, so the plug-in may use both during
    // func_output but must not keep them.
    info.save_file = filePath.c_str();
    info.func_get_video = &callGetVideo;
    info.func_get_audio = &callGetAudio;
    info.func_is_abort = &callIsAbort;
    info.func_set_progress = &callSetProgress;
    info.func_set_prefetch = &callSetPrefetch;
    const OUTPUT_PLUGIN_TABLE& table = plugin_.table();
    bool result = false;
    try {
        result = callPluginFunction([&] { return table.func_output(&info); }, "table.func_output",
                                    "Plugin::ExternalOutputFile::save", plugin_.information);
    } catch (...) {
        // The job is withdrawn on the failure path too, so that a late callback gets the no-job
        // answer.
        runningJob.store(nullptr);
        throw;
    }
    runningJob.store(nullptr);
    // These checks come after the plug-in has returned, since callIsAbort() could merely ask it to
    // stop. They outrank its result: even a reported success throws here when the format changed
    // or a frame failed.
    if (sceneFormatChanged())
        throw System::Exception::message("Plugin::ExternalOutputFile::save",
                                         "the scene's size or rate changed during the export.");
    if (frameFailed())
        throw std::runtime_error(frameFailure());
    return result;
}

// The frame number counts from the start of the export: with firstFrame 100, frame 5 is scene
// frame 105. An unsupported format yields null, while a frame that fails with a standard exception
// yields a zeroed image of the right size.
void* ExternalOutputFile::getVideo(int32_t frame, uint32_t format)
{
    constexpr const char* place = "Plugin::ExternalOutputFile::getVideo";
    ConversionBuffer& shared = conversionBuffer();
    std::lock_guard lock(shared.mutex);
    const uint32_t imageFormat = imageFormatOf(format);
    if (imageFormat == 0) {
        // The plug-in expects data: it gets none, and the log says why.
        System::Log::error(place, "%s", "image format not supported.");
        return nullptr;
    }
    // The header comes first because its biSizeImage sizes the buffer, and convertTo() then writes
    // in the layout it describes.
    Media::ImageBuffer::getBitmapInfoHeader(shared.header, imageFormat, uint32_t(sceneFormat.width),
                                            uint32_t(sceneFormat.height));
    shared.buffer.allocMemory(shared.header.biSizeImage);
    try {
        auto image = getVideoFrame(firstFrame + frame, imageFormat, 1);
        if (!image)
            throw System::Exception::message(place, "getVideo() failed.");
        image->convertTo(shared.header, shared.buffer.data());
    } catch (const std::exception&) {
        System::Log::error(place, "%s", "getVideo() failed.");
        std::memset(shared.buffer.data(), 0, shared.header.biSizeImage);
    }
    return shared.buffer.data();
}

// Builds one run of samples from the sounds of successive video frames. The start counts from
// firstSample, and the number delivered, which may be below the length asked for, goes to read.
void* ExternalOutputFile::getAudio(int32_t start, int32_t length, int32_t* read, int32_t format)
{
    constexpr const char* place = "Plugin::ExternalOutputFile::getAudio";
    OutputAudioBuffer& shared = outputAudioBuffer();
    std::lock_guard lock(shared.mutex);
    Media::RawAudioBuffer& out = shared.audio;
    int64_t delivered = 0;
    if (format != OUTPUT_AUDIO_FORMAT_PCM16 && format != OUTPUT_AUDIO_FORMAT_FLOAT) {
        System::Log::error(place, "%s", "audio format not supported.");
        out.frames = 0;
        if (read)
            *read = 0;
        return out.bytes.data();
    }
    out.formatTag = uint32_t(format);
    out.channels = stereo;
    out.bitsPerSample = format == OUTPUT_AUDIO_FORMAT_PCM16 ? 16 : 32;
    // Gives 4 bytes for PCM16 (2 * 16 / 8) and 8 for float.
    out.bytesPerFrame = out.channels * out.bitsPerSample / 8;
    // Lengths are signed and never reach past the export range.
    int64_t wanted = std::max<int64_t>(length, 0);
    // The sign is tested before the unsigned cast. With 1000 samples in the export, start 900 and
    // length 200 leave 100, and start 1000 leaves 0.
    if (start < 0 || uint64_t(start) >= sampleCount)
        wanted = 0;
    else
        wanted = std::min<int64_t>(wanted, int64_t(sampleCount) - start);
    const uint64_t bytes = uint64_t(wanted) * out.bytesPerFrame;
    // Rounds up to a multiple of 64: 100 PCM16 samples need 400 bytes and get 448.
    out.bytes.allocMemory(uint32_t((bytes + audioAllocationStep - 1) / audioAllocationStep * audioAllocationStep));
    const int64_t first = int64_t(firstSample) + start;
    const SceneFormat& f = sceneFormat;
    // The first sample of a video frame, rounded to the nearest. At 48000 Hz and 30000/1001 frames
    // per second, frame 1 starts at 1601.6, so 1602, and frame 2 at 3203.2, so 3203; frame lengths
    // thus vary by a sample.
    auto frameStart = [&f](int64_t frame) {
        return std::llround(double(f.audioRate) * double(frame) * double(f.videoScale) / double(f.videoRate));
    };
    if (wanted > 0 && f.videoRate > 0 && f.videoScale > 0 && f.audioRate > 0) {
        // Finds the frame to begin with, rounding down. In the same example sample 3203 gives
        // 96090000 / 48048000, so frame 1, although frame 2 already starts there.
        int64_t i = int64_t(f.videoRate) * first / (int64_t(f.videoScale) * f.audioRate);
        while (delivered < wanted && i <= lastFrame) {
            std::shared_ptr<Media::RawAudioBuffer> sound;
            try {
                sound = getFrameAudio(int(i), format);
            } catch (const std::exception& e) {
                // Nothing may be thrown into the plug-in: a sound that
                // disagrees with the export's rates is silence here, and
                // the job stops the export once the plug-in returns.
                System::Log::error(place, "%s", e.what());
            }
            // Position of the next wanted sample within this frame's sound. For sample 3203 and
            // frame 1 it is 1601; if that sound holds 1601 samples nothing is copied, and the loop
            // goes on to frame 2 at offset 0.
            const int64_t offset = delivered + first - frameStart(i);
            if (sound && offset >= 0 && offset < int64_t(sound->frames)) {
                const int64_t count = std::min<int64_t>(wanted - delivered, int64_t(sound->frames) - offset);
                std::memcpy(out.bytes.data() + delivered * out.bytesPerFrame,
                            sound->bytes.data() + offset * out.bytesPerFrame, size_t(count * out.bytesPerFrame));
                delivered += count;
            } else if (!sound) {
                // A frame whose sound could not be made is silence of its
                // length, so that the run stays continuous.
                const int64_t count =
                    std::clamp<int64_t>(frameStart(i + 1) - (first + delivered), 0, wanted - delivered);
                std::memset(out.bytes.data() + delivered * out.bytesPerFrame, 0, size_t(count * out.bytesPerFrame));
                delivered += count;
            }
            // Advances even when nothing was copied, so the loop ends at lastFrame at the latest.
            ++i;
        }
    }
    out.frames = uint32_t(delivered);
    if (read)
        *read = int32_t(delivered);
    return out.bytes.data();
}

} // namespace Plugin
