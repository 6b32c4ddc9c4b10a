/*
 * Turns an input plug-in, given as a table of C functions, into a reader the host can open media
 * files with. The plug-in object copies the table once; each opened file then gets a handle from
 * it, picks its tracks and takes over the video and audio descriptions only after checking them.
 * Reads let the plug-in fill a buffer shared between files, and the result is turned into an image
 * or sound block of its own before that buffer is released. Calls into the plug-in run through
 * callPluginFunction, and those on the table's functions also hold the lock from lockCall.
 */
#include "plugin/ExternalInputPlugin.h"

#include "plugin/SharedFileBuffer.h"
#include "media/AudioBlockBuffer.h"
#include "media/ImageBuffer.h"
#include "plugin/PluginCall.h"
#include "plugin/PluginModule.h"
#include "plugin/PluginValues.h"
#include "platform/gpu/Types.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <cstring>

namespace Plugin {

namespace {

constexpr const char* constructorPlace = "Plugin::ExternalInputPlugin::ExternalInputPlugin";
constexpr const char* openPlace = "Plugin::ExternalInputPlugin::ExternalInputFile::open";

// The largest side of an image a plug-in may describe.
constexpr int32_t maxImageSide = 16384;

// This is the Windows BI_RGB value: with it the bit count picks the format, while any other value
// is looked up as a FourCC.
constexpr uint32_t compressionRgb = 0;
constexpr uint16_t formatTagPcm = 1;
constexpr uint16_t formatTagFloat = 3;
constexpr int32_t trackKindVideo = 0;
constexpr int32_t trackKindAudio = 1;
constexpr int32_t trackCountQuery = -1;

// The image format a plug-in's frame description stands for; 0 when the
// host cannot read it.
uint32_t imageFormatOf(const BITMAPINFOHEADER& header)
{
    if (header.biCompression == compressionRgb) {
        if (header.biBitCount == 24)
            return Platform::Gpu::Format::B8G8R8X8_UNORM;
        if (header.biBitCount == 32)
            return Platform::Gpu::Format::B8G8R8A8_UNORM;
        return 0;
    }
    return PluginValues::imageFormatOfFourCC(header.biCompression);
}

} // namespace

ExternalInputPlugin::ExternalInputPlugin() : InputPlugin({}, {}, 0) {}

// module_ is filled before anything is called, because table_ will hold function pointers into
// this DLL and they work only while it stays loaded. The path labels the guarded calls, as the
// plug-in's own name is not known yet.
ExternalInputPlugin::ExternalInputPlugin(const std::wstring& path) : ExternalInputPlugin()
{
    module_ = std::make_unique<PluginModule>(path, constructorPlace);
    module_->setUnloadPlace("Plugin::ExternalInputPlugin::~ExternalInputPlugin");
    auto* proc = reinterpret_cast<INPUT_PLUGIN_TABLE* (*)()>(
        module_->requireProc("GetInputPluginTable", constructorPlace));
    INPUT_PLUGIN_TABLE* table =
        callPluginFunction([&] { return proc(); }, "(INPUT_PLUGIN_TABLE*(*)())proc", constructorPlace, path);
    if (!table)
        throw System::Exception::messageFormat(constructorPlace, "input plugin table not found.", L"Plugin: %ls",
                                               path.c_str());
    initializeExternalInputPlugin(table, path);
}

// Takes a table without loading a DLL, so module_ stays null. Whoever supplies the table must keep
// the code behind its functions loaded as long as this object and its files are in use.
ExternalInputPlugin::ExternalInputPlugin(const INPUT_PLUGIN_TABLE* table) : ExternalInputPlugin()
{
    if (!table)
        throw System::Exception::message(constructorPlace, "input plugin table not found.");
    initializeExternalInputPlugin(table, L"");
}

ExternalInputPlugin::~ExternalInputPlugin() = default;

void ExternalInputPlugin::initializeExternalInputPlugin(const INPUT_PLUGIN_TABLE* table, const std::wstring& label)
{
    constexpr const char* place = "Plugin::ExternalInputPlugin::initializeExternalInputPlugin";
    // The table is the plug-in's memory, so even the copy runs under the guard. Changes the
    // plug-in makes to its table afterwards are not seen here.
    callPluginFunction([&] { std::memcpy(&table_, table, sizeof table_); }, "memcpy", place, label);
    callPluginFunction(
        [&] {
            name = PluginValues::textOf(table_.name);
            information = PluginValues::textOf(table_.information);
            filter = PluginValues::filterListOf(table_.filter);
        },
        "memcpy", place, label);
    flags = 0;
    // Video and audio follow what the plug-in declares, but the settings flag follows from whether
    // it supplied func_config.
    if (table_.flag & INPUT_PLUGIN_FLAG_VIDEO)
        flags |= FlagVideo;
    if (table_.flag & INPUT_PLUGIN_FLAG_AUDIO)
        flags |= FlagAudio;
    if (table_.func_config)
        flags |= FlagConfig;
    System::Log::verbose(place, L"[%ls] INPUT_PLUGIN_TABLE.flag=%d video=%d audio=%d", name.c_str(), table_.flag,
                         table_.flag & INPUT_PLUGIN_FLAG_VIDEO ? 1 : 0, table_.flag & INPUT_PLUGIN_FLAG_AUDIO ? 1 : 0);
}

// Returns an empty lock for a plug-in that declares itself concurrent, so callers can hold the
// result the same way in both cases. The mutex is not recursive: code already holding this lock
// must not call another method that takes it.
std::unique_lock<std::mutex> ExternalInputPlugin::lockCall()
{
    if (table_.flag & INPUT_PLUGIN_FLAG_CONCURRENT)
        return {};
    return std::unique_lock(mutex_);
}

// When the file's own open fails, dropping the object here runs its destructor, which closes a
// handle the plug-in may already have given. The lock taken inside that open is released by then,
// so the destructor can take it again.
std::shared_ptr<InputFile> ExternalInputPlugin::open(const std::wstring& path, uint32_t track)
{
    auto file = std::make_shared<ExternalInputFile>(*this);
    if (!file->open(System::FileName::makeExpandedPath(path), track))
        return {};
    return file;
}

void ExternalInputPlugin::showSetting(uintptr_t ownerWindow)
{
    if (!table_.func_config)
        return;
    // Held until func_config returns, so other calls into a plug-in that is not concurrent wait
    // for as long as its settings stay open.
    auto lock = lockCall();
    void* handle = module_ ? module_->handle() : nullptr;
    callPluginFunction([&] { table_.func_config(ownerWindow, handle); }, "table.func_config",
                       "Plugin::ExternalInputPlugin::showSetting", information);
}

// The file keeps a reference to its plug-in for the lock and the labels, so the plug-in must
// outlive it.
ExternalInputPlugin::ExternalInputFile::ExternalInputFile(ExternalInputPlugin& plugin)
    : plugin_(plugin), table_(plugin.table_)
{
    reader = &plugin;
}

ExternalInputPlugin::ExternalInputFile::~ExternalInputFile()
{
    if (!handle_)
        return;
    try {
        auto lock = plugin_.lockCall();
        callPluginFunction([&] { table_.func_close(handle_); }, "table.func_close",
                           "Plugin::ExternalInputPlugin::ExternalInputFile::~ExternalInputFile", plugin_.information);
    } catch (const std::exception&) {
        // Reported by the guard; a destructor goes on.
    }
}

// Holds one lock over the whole sequence; the setTrack helper and the two take methods therefore
// call the plug-in without locking. Once func_open has succeeded, a later false return leaves
// handle_ set for the destructor to close.
bool ExternalInputPlugin::ExternalInputFile::open(const std::wstring& path, uint32_t track)
{
    if (!table_.func_open || !table_.func_info_get)
        return false;
    auto lock = plugin_.lockCall();
    const std::wstring& label = plugin_.information;
    handle_ = callPluginFunction([&] { return table_.func_open(path.c_str()); }, "table.func_open", openPlace, label);
    if (!handle_)
        return false;
    if ((table_.flag & INPUT_PLUGIN_FLAG_MULTI_TRACK) && table_.func_set_track) {
        flags |= FlagMultiTrack;
        auto setTrack = [&](int32_t kind, int32_t index) {
            return callPluginFunction([&] { return table_.func_set_track(handle_, kind, index); },
                                      "table.func_set_track", openPlace, label);
        };
        // Passing -1 as the index asks for the number of tracks instead of choosing one.
        videoTrackCount = setTrack(trackKindVideo, trackCountQuery);
        audioTrackCount = setTrack(trackKindAudio, trackCountQuery);
        for (auto [kind, count] : {std::pair{trackKindVideo, videoTrackCount}, std::pair{trackKindAudio, audioTrackCount}}) {
            if (count <= 0)
                continue;
            // A track past the end falls back to the last one: with 3 tracks, a request for 5
            // chooses index 2. Video and audio are clamped separately, and the plug-in must answer
            // with the very index asked for or the open fails.
            const auto chosen = static_cast<int32_t>(std::min<uint32_t>(uint32_t(count) - 1, track));
            if (setTrack(kind, chosen) != chosen)
                return false;
        }
    }
    // Asked for after the tracks are chosen, so that it can describe them. It starts zeroed, so
    // whatever the plug-in leaves alone reads as no flag, no count and no format.
    INPUT_INFO info{};
    if (!callPluginFunction([&] { return table_.func_info_get(handle_, &info); }, "table.func_info_get", openPlace,
                            label))
        return false;
    // One refused description fails the whole open, even if the other would do. A file that
    // declares neither video nor sound still opens.
    if ((info.flag & INPUT_INFO_FLAG_VIDEO) && !takeVideoFormat(info))
        return false;
    if ((info.flag & INPUT_INFO_FLAG_AUDIO) && !takeAudioFormat(info))
        return false;
    if (info.flag & INPUT_INFO_FLAG_TIME_TO_FRAME)
        flags |= FlagTimeToFrame;
    const bool multi = (flags & FlagMultiTrack) != 0;
    System::Log::verbose(openPlace, L"[%ls] INPUT_INFO.flag=%d video=%d audio=%d multitrack=%d time2frame=%d",
                         plugin_.name.c_str(), info.flag, hasVideo() ? (multi ? videoTrackCount : 1) : 0,
                         hasAudio() ? (multi ? audioTrackCount : 1) : 0, multi ? 1 : 0,
                         (flags & FlagTimeToFrame) ? 1 : 0);
    return true;
}

bool ExternalInputPlugin::ExternalInputFile::takeVideoFormat(const INPUT_INFO& info)
{
    // The description is the plug-in's memory: read it under the guard,
    // and refuse what the host cannot size safely.
    BITMAPINFOHEADER header{};
    if (!info.video_format)
        return false;
    callPluginFunction([&] { std::memcpy(&header, info.video_format, sizeof header); }, "memcpy", openPlace,
                       plugin_.information);
    const uint32_t format = imageFormatOf(header);
    if (format == 0)
        return false;
    // In Windows bitmaps a negative height means rows stored from the top down; such frames are
    // refused as well.
    if (header.biWidth < 1 || header.biWidth > maxImageSide || header.biHeight < 1 || header.biHeight > maxImageSide)
        return false;
    // Both become unsigned below, where a negative value would turn into a huge one.
    if (info.rate <= 0 || info.scale <= 0)
        return false;
    // The plug-in writes its frames at the bit count it declares, the host
    // sizes the buffer by the format: a count the format does not have
    // would write past it (0 leaves it to the format).
    Media::BitmapInfoHeader expected{};
    Media::ImageBuffer::getBitmapInfoHeader(expected, format, uint32_t(header.biWidth), uint32_t(header.biHeight));
    // A count of 0 gets this far only with a FourCC, since imageFormatOf accepts plain RGB at 24
    // or 32 bits alone.
    if (header.biBitCount != 0 && header.biBitCount != expected.biBitCount) {
        System::Log::info(openPlace, "invalid video format. bits=%u fourcc=%08x", unsigned(header.biBitCount),
                          unsigned(header.biCompression));
        return false;
    }
    flags |= FlagVideo;
    // A negative count from a plug-in is a file without frames.
    frameCount = std::max(info.frame_count, 0);
    rate = uint32_t(info.rate);
    scale = uint32_t(info.scale);
    width = header.biWidth;
    height = header.biHeight;
    imageFormat = int32_t(format);
    return true;
}

bool ExternalInputPlugin::ExternalInputFile::takeAudioFormat(const INPUT_INFO& info)
{
    WAVEFORMATEX format{};
    if (!info.audio_format)
        return false;
    callPluginFunction([&] { std::memcpy(&format, info.audio_format, sizeof format); }, "memcpy", openPlace,
                       plugin_.information);
    // The extensible wave tag is refused too, even when the samples inside it are PCM or float.
    if (format.wFormatTag != formatTagPcm && format.wFormatTag != formatTagFloat)
        return false;
    // One second of the sound is made whole for each read, and the plug-in
    // fills it in its own format: refuse what no reader takes, and samples
    // that are not whole bytes (the host could not size their buffer).
    if (format.nChannels == 0 || format.nChannels > MaxChannels || format.nSamplesPerSec == 0 ||
        format.nSamplesPerSec > MaxSampleRate || format.wBitsPerSample == 0 ||
        format.wBitsPerSample > MaxBitsPerSample || format.wBitsPerSample % 8 != 0) {
        System::Log::info(openPlace, "invalid audio format. channels=%u rate=%u bits=%u", unsigned(format.nChannels),
                          unsigned(format.nSamplesPerSec), unsigned(format.wBitsPerSample));
        return false;
    }
    flags |= FlagAudio;
    audioSampleCount = std::max(info.audio_sample_count, 0);
    sampleFormat = format.wFormatTag;
    sampleRate = int32_t(format.nSamplesPerSec);
    bitsPerSample = format.wBitsPerSample;
    channels = format.nChannels;
    return true;
}

// Takes the shared buffer's mutex first and the plug-in's lock second, as readAudio does with its
// own buffer. Taking them the other way round elsewhere could deadlock.
std::shared_ptr<Media::ImageBuffer> ExternalInputPlugin::ExternalInputFile::readVideo(int32_t frame)
{
    if (!handle_ || !hasVideo() || !table_.func_read_video)
        return {};
    auto& shared = sharedFileBuffer();
    std::lock_guard bufferLock(shared.mutex);
    Media::ImageBuffer::getBitmapInfoHeader(shared.header, uint32_t(imageFormat), uint32_t(width), uint32_t(height));
    shared.buffer.allocMemory(size_t(shared.header.biSizeImage));
    void* buffer = shared.buffer.data();
    {
        auto lock = plugin_.lockCall();
        callPluginFunction([&] { table_.func_read_video(handle_, frame, buffer); }, "table.func_read_video",
                           "Plugin::ExternalInputPlugin::ExternalInputFile::readVideo", plugin_.information);
    }
    // The plug-in's lock is already released, but the buffer's mutex must last through the
    // conversion, or another file's read could overwrite the frame.
    auto image = Media::ImageBuffer::createShared(uint32_t(imageFormat), uint32_t(width), uint32_t(height));
    image->convertFrom(shared.header, buffer);
    return image;
}

std::shared_ptr<Media::AudioBlockBuffer> ExternalInputPlugin::ExternalInputFile::readAudio(int32_t block)
{
    if (!handle_ || !hasAudio() || !table_.func_read_audio)
        return {};
    auto& shared = sharedFileAudioBuffer();
    std::lock_guard bufferLock(shared.mutex);
    shared.prepareSecond(uint32_t(sampleFormat), uint32_t(sampleRate), uint32_t(bitsPerSample), uint32_t(channels));
    void* buffer = shared.audio.bytes.data();
    // A block is one second long: block 3 at 48000 samples per second starts at sample 144000 and
    // asks for 48000 samples.
    const auto start = static_cast<int32_t>(int64_t(block) * sampleRate);
    {
        auto lock = plugin_.lockCall();
        callPluginFunction([&] { table_.func_read_audio(handle_, start, sampleRate, buffer); },
                           "table.func_read_audio", "Plugin::ExternalInputPlugin::ExternalInputFile::readAudio",
                           plugin_.information);
    }
    // The returned block is built from the shared one before bufferLock is released at the end of
    // the method.
    return std::make_shared<Media::AudioBlockBuffer>(shared.audio);
}

// Uses the host's own conversion unless the plug-in both flagged this file and supplied the
// function. The flag is set only in open, after func_open gave a handle, so handle_ is not checked
// again.
int32_t ExternalInputPlugin::ExternalInputFile::timeToFrame(double seconds)
{
    if (!(flags & FlagTimeToFrame) || !table_.func_time_to_frame)
        return InputFile::timeToFrame(seconds);
    auto lock = plugin_.lockCall();
    return callPluginFunction([&] { return table_.func_time_to_frame(handle_, seconds); }, "table.func_time_to_frame",
                              "Plugin::ExternalInputPlugin::ExternalInputFile::timeToFrame", plugin_.information);
}

} // namespace Plugin
