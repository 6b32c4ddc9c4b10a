/*
 * Writes an uncompressed AVI in one forward pass, then goes back to fill in what was unknown at
 * the start. AviFileSave keeps the chosen formats and makes an AviFileSaveFile, whose save()
 * resolves the formats, reserves room in the headers, writes a video and an audio chunk per frame
 * and closes the last RIFF part. New bytes go through write(), which moves position_, the end of
 * the file; rewrite() patches earlier bytes and returns there. writeChunk() logs into chunks_,
 * from which closeRiff() builds the part's indexes. changeRiffChunk() runs between frames and
 * resets the per-part counters only after that close.
 */
#include "plugin/AviFileSave.h"

#include "media/ImageBuffer.h"
#include "media/RawAudioBuffer.h"
#include "plugin/OutputService.h"
#include "system/Exception.h"
#include "system/GlobalSetting.h"
#include "system/NameTables.h"
#include "translate/TranslateService.h"

#include <algorithm>
#include <cstring>

namespace Plugin {

namespace {

// The first letter lands in the lowest byte, and put32 writes the lowest byte first, so the
// letters appear in the file in reading order: "RIFF" is 0x46464952 and is stored as 52 49 46 46.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

constexpr uint32_t CodeRiff = fourCC("RIFF");
constexpr uint32_t CodeList = fourCC("LIST");
constexpr uint32_t CodeJunk = fourCC("JUNK");
constexpr uint32_t CodeAvi = fourCC("AVI ");
constexpr uint32_t CodeAvix = fourCC("AVIX");
constexpr uint32_t CodeHdrl = fourCC("hdrl");
constexpr uint32_t CodeAvih = fourCC("avih");
constexpr uint32_t CodeStrl = fourCC("strl");
constexpr uint32_t CodeStrh = fourCC("strh");
constexpr uint32_t CodeStrf = fourCC("strf");
constexpr uint32_t CodeVids = fourCC("vids");
constexpr uint32_t CodeAuds = fourCC("auds");
constexpr uint32_t CodeMovi = fourCC("movi");
constexpr uint32_t CodeIdx1 = fourCC("idx1");
constexpr uint32_t CodeIndx = fourCC("indx");
constexpr uint32_t CodeOdml = fourCC("odml");
constexpr uint32_t CodeDmlh = fourCC("dmlh");
constexpr uint32_t CodeIx00 = fourCC("ix00");
constexpr uint32_t CodeIx01 = fourCC("ix01");
constexpr uint32_t CodeVideoChunk = fourCC("00db");
constexpr uint32_t CodeAudioChunk = fourCC("01wb");
constexpr uint32_t CodePa64 = fourCC("PA64");
constexpr uint32_t CodeHf64 = fourCC("HF64");
constexpr uint32_t CodeYuy2 = fourCC("YUY2");

constexpr uint32_t AviHasIndex = 0x10;
constexpr uint32_t AviTrustChunkType = 0x800;
// The two index kinds mark key frames in opposite ways: 'idx1' sets a flag on a key frame, while a
// standard index sets the top bit of the size on a frame that is not one.
constexpr uint32_t IndexKeyFrame = 0x10;
constexpr uint32_t NotKeyFrameBit = 0x80000000u;

constexpr uint32_t MainHeaderSize = 56;
constexpr uint32_t StreamHeaderSize = 64;
constexpr uint32_t WaveFormatSize = 18;
constexpr uint32_t SuperIndexHeaderSize = 24;
constexpr uint32_t SuperIndexEntrySize = 16;
// 24 + 16 * 100 = 1624 bytes, reserved in full for each stream because the headers cannot grow
// once frames follow them.
constexpr uint32_t SuperIndexSize = SuperIndexHeaderSize + SuperIndexEntrySize * AviFileSaveFile::MaxRiffCount;
// 'odml' (4), 'dmlh' (4), its size field (4) and 248 bytes of data. Change it together with
// DmlhSize and the odml_ array.
constexpr uint32_t OdmlSize = 260;
constexpr uint32_t DmlhSize = 248;
constexpr uint32_t StandardIndexHeaderSize = 24;
constexpr uint32_t StandardIndexEntrySize = 8;
// The first chunk of every 'movi' starts at a multiple of this.
constexpr uint64_t MoviAlignment = 2048;
// From the alignment 'JUNK' code to the data after 'LIST' size 'movi'.
constexpr uint64_t JunkToMoviData = 20;

// The formats the codec dialog offers, in its order; the two 64-bit ones
// are read from a settings file only.
const wchar_t* const VideoRgb24 = System::NameTable::aviVideoFormats[0];
// Picked by place in the name table, so reordering the table would change which pixel format a
// name selects in aviVideoFormat().
const wchar_t* const VideoRgba32 = System::NameTable::aviVideoFormats[1];
const wchar_t* const VideoYuy2 = System::NameTable::aviVideoFormats[2];
const wchar_t* const VideoPa64 = L"RGBA64bit(PA64)";
const wchar_t* const VideoHf64 = L"RGBA64bit(HF64)";
const wchar_t* const AudioPcm16 = System::NameTable::aviAudioFormats[0];
const wchar_t* const AudioFloat32 = System::NameTable::aviAudioFormats[1];

// The put functions store byte by byte, lowest first, so the file is little-endian whatever the
// host's byte order and the target needs no alignment.
void put16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

void put64(uint8_t* at, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// Offsets inside the 64-byte stream header.
namespace StreamField {
// Frame is a rectangle of four 32-bit values, left, top, right and bottom, which fills bytes 48 to
// 63. Width and height therefore go to Frame + 8 and Frame + 12.
constexpr size_t Type = 0, Handler = 4, Scale = 20, Rate = 24, Length = 32, SuggestedBuffer = 36, SampleSize = 44,
                 Frame = 48;
}

// Called from a destructor, where an escaping exception would end the program, so whatever the
// release throws stops here.
void releaseBinding(std::unique_ptr<System::Config::SectionBinding>& binding)
{
    try {
        binding.reset();
    } catch (...) {
        // No settings file left to save to.
    }
}

} // namespace

// --- formats ---

AviVideoFormat aviVideoFormat(const std::wstring& type)
{
    if (type == VideoRgba32)
        return {87, 32, 0};
    if (type == VideoYuy2)
        return {107, 16, CodeYuy2};
    if (type == VideoPa64)
        return {11, 64, CodePa64};
    if (type == VideoHf64)
        return {10, 64, CodeHf64};
    return {88, 24, 0};
}

uint32_t aviAudioFormatTag(const std::wstring& type)
{
    return type == AudioFloat32 ? Media::RawAudioBuffer::FormatFloat : Media::RawAudioBuffer::FormatPcm;
}

// --- the plug-in ---

const std::vector<std::wstring>& AviFileSave::videoTypes()
{
    static const std::vector<std::wstring> types(System::NameTable::aviVideoFormats.begin(),
                                                 System::NameTable::aviVideoFormats.end());
    return types;
}

const std::vector<std::wstring>& AviFileSave::audioTypes()
{
    static const std::vector<std::wstring> types(System::NameTable::aviAudioFormats.begin(),
                                                 System::NameTable::aviAudioFormats.end());
    return types;
}

AviFileSave::AviFileSave()
{
    name = L"AVIファイル出力";
    fileFilter = L"AVIファイル (*.avi)";
    flags = FlagVideo | FlagAudio | FlagSetting;
}

AviFileSave::~AviFileSave()
{
    releaseBinding(binding_);
}

void AviFileSave::bindSettings(const std::string& sectionName)
{
    // The parameters get the addresses of videoType and audioType and must exist before load(),
    // which reads the section's values. The binding comes last, once the loaded values are in
    // place.
    section_ = std::make_unique<System::Config::Section>(sectionName.c_str());
    videoParameter_ = std::make_unique<System::Config::String>(*section_, "VideoType", &videoType, VideoRgb24);
    audioParameter_ = std::make_unique<System::Config::String>(*section_, "AudioType", &audioType, AudioPcm16);
    auto& file = System::GlobalSetting::get();
    section_->load(file);
    binding_ = std::make_unique<System::Config::SectionBinding>(*section_, file);
}

void AviFileSave::showSetting(OutputService& service)
{
    if (OutputWindowLink* window = service.windowLink()) {
        // The dialog edits copies, so the settings stay untouched unless it returns true.
        std::wstring video = videoType, audio = audioType;
        // A list left without a choice keeps its setting (a type reached by
        // editing the settings file is not offered).
        if (window->aviSaveSetting(name, videoTypes(), video, audioTypes(), audio)) {
            if (!video.empty())
                videoType = video;
            if (!audio.empty())
                audioType = audio;
        }
    }
}

std::wstring AviFileSave::getSettingText() const
{
    // Only the labels are translated; the types appear exactly as stored, as in "映像:RGB24bit /
    // 音声:PCM16bit" with untranslated labels.
    const auto label = [](const wchar_t* text) {
        return Translate::translateTableText(Translate::TranslateMap::Dialog, text);
    };
    return label(VideoLabel) + L":" + videoType + L" / " + label(AudioLabel) + L":" + audioType;
}

std::shared_ptr<OutputFile> AviFileSave::createOutputFile(OutputService& service)
{
    std::wstring path;
    if (!askSaveFileName(service, path, true))
        return {};
    // The job keeps a reference to this plug-in, which must outlive it. The types are read through
    // it when save() starts, while riffLimit is copied here.
    return std::make_shared<AviFileSaveFile>(std::move(path), service, *this);
}

// --- the job ---

AviFileSaveFile::AviFileSaveFile(std::wstring path, OutputService& service, const AviFileSave& plugin)
    : OutputFile(std::move(path), true, service.videoCache(), service.audioCache()), plugin_(plugin),
      riffLimit_(plugin.riffLimit)
{
    setVideoPrefetch(VideoPrefetch);
    setAudioPrefetch(AudioPrefetch);
}

AviFileSaveFile::~AviFileSaveFile() = default;

void AviFileSaveFile::resolveFormats()
{
    video_ = aviVideoFormat(plugin_.videoType);
    audioTag_ = aviAudioFormatTag(plugin_.audioType);
    bitsPerSample_ = audioTag_ == Media::RawAudioBuffer::FormatFloat ? 32 : 16;
    channels_ = 2;
    // Bytes of one sample across both channels: 16 / 8 * 2 = 4 for PCM, 32 / 8 * 2 = 8 for float.
    blockAlign_ = uint16_t(bitsPerSample_ / 8 * channels_);
}

bool AviFileSaveFile::save()
{
    resolveFormats();
    file_.open(filePath, System::File::ModeWrite);
    try {
        writeHeaders();
        for (int i = 0; i < frameCount; ++i) {
            // An abort only ends the loop. The part is still closed below, so the indexes and
            // lengths match the frames written, and save() returns true.
            if (abort.load(std::memory_order_relaxed))
                break;
            progress.done.store(uint32_t(i), std::memory_order_relaxed);
            progress.total.store(uint32_t(frameCount), std::memory_order_relaxed);
            writeFrame(firstFrame + i);
            changeRiffChunk();
        }
        closeRiff();
        file_.close();
    } catch (...) {
        // The earlier file stays as it was.
        file_.discard();
        throw;
    }
    return true;
}

void AviFileSaveFile::writeFrame(int frame)
{
    // Video: the frame as DIB rows, or zeros in its place.
    auto image = getVideoFrame(frame, video_.imageFormat, 1);
    const uint64_t converting = nanoseconds();
    // The size used when no image comes. A rendered frame replaces it with the size computed from
    // its own dimensions.
    uint32_t size = frameBytes_;
    if (image) {
        Media::BitmapInfoHeader header;
        Media::ImageBuffer::getBitmapInfoHeader(header, image->format, image->width, image->height);
        size = header.biSizeImage;
        conversion_.allocMemory(size);
        image->convertTo(header, conversion_.data());
    } else {
        conversion_.allocMemory(size);
        std::memset(conversion_.data(), 0, size);
    }
    // The pixels are in conversion_ by now, so this reference to the frame is dropped before the
    // slower file write.
    image.reset();
    const uint64_t writing = nanoseconds();
    writeChunk(CodeVideoChunk, conversion_.data(), size, 0);
    // The convert and write times cover the video only; waiting for the frame in getVideoFrame()
    // comes before the first time stamp, and the sound comes after the last.
    stages.convert.fetch_add(writing - converting, std::memory_order_relaxed);
    stages.write.fetch_add(nanoseconds() - writing, std::memory_order_relaxed);
    ++videoFrames_;

    // Sound: the frame's samples, or silence of the frame's length.
    uint32_t samples = 0;
    if (auto sound = getFrameAudio(frame, int(audioTag_))) {
        samples = sound->frames;
        writeChunk(CodeAudioChunk, sound->bytes.data(), sound->bytes.size(), 1);
    } else {
        samples = frameSampleCount(frame);
        // For example 1600 samples of 16-bit stereo give 6400 zero bytes. Zero is silence in both
        // the signed 16-bit and the float format.
        silence_.assign(size_t(samples) * blockAlign_, 0);
        writeChunk(CodeAudioChunk, silence_.data(), uint32_t(silence_.size()), 1);
    }
    audioSamples_ += samples;
}

// Logs the chunk before its header is written, so the entry holds the header's position. Both
// kinds of index derive their offsets from it.
void AviFileSaveFile::writeChunk(uint32_t code, const void* data, uint32_t size, uint16_t stream)
{
    chunks_.push_back({position_, size, stream, 0});
    uint32_t& largest = stream == 0 ? largestVideoChunk_ : largestAudioChunk_;
    largest = std::max(largest, size);
    uint8_t header[8];
    put32(header, code);
    put32(header + 4, size);
    write(header, sizeof header);
    write(data, size);
    // RIFF chunks start on even offsets. The pad byte moves position_ but is not counted in the
    // chunk's size field or its index entry.
    if (size & 1) {
        const uint8_t pad = 0;
        write(&pad, 1);
    }
}

void AviFileSaveFile::write(const void* data, size_t size)
{
    // Happens with a frame of zero samples or an index without entries, where an empty vector's
    // data() may be null.
    if (size == 0)
        return;
    file_.write(data, size);
    position_ += size;
}

void AviFileSaveFile::writeCode(uint32_t code)
{
    write32(code);
}

void AviFileSaveFile::write32(uint32_t value)
{
    uint8_t bytes[4];
    put32(bytes, value);
    write(bytes, 4);
}

// The size field's position is taken before the type code is written, so patchSize() counts those
// four bytes as part of the list, as RIFF requires.
uint64_t AviFileSaveFile::beginList(uint32_t listCode, uint32_t type)
{
    writeCode(listCode);
    const uint64_t sizeField = position_;
    write32(0);
    writeCode(type);
    return sizeField;
}

uint64_t AviFileSaveFile::beginChunk(uint32_t code)
{
    writeCode(code);
    const uint64_t sizeField = position_;
    write32(0);
    return sizeField;
}

// Counts from just after the size field to the end of the file, so call it when the list or chunk
// is complete and before anything else is appended. With the field at 4 and the end at 1000, the
// size is 992.
void AviFileSaveFile::patchSize(uint64_t sizeField)
{
    uint8_t bytes[4];
    put32(bytes, uint32_t(position_ - (sizeField + 4)));
    rewrite(sizeField, bytes, 4);
}

// Leaves position_ alone and seeks back to it, since write() appends wherever the file stands. The
// bytes must lie within what is already written.
void AviFileSaveFile::rewrite(uint64_t position, const void* data, size_t size)
{
    file_.seek(int64_t(position));
    file_.write(data, size);
    file_.seek(int64_t(position_));
}

void AviFileSaveFile::writeAlignmentJunk()
{
    const uint64_t rest = (position_ + JunkToMoviData) % MoviAlignment;
    // Between 1 and 2048, never 0: an already aligned position gets a whole block. At position
    // 2000, rest is 2020 and size 28, so the 'movi' data starts at 2000 + 20 + 28 = 2048.
    const uint32_t size = uint32_t(MoviAlignment - rest);
    writeCode(CodeJunk);
    write32(size);
    silence_.assign(size, 0);
    write(silence_.data(), size);
}

void AviFileSaveFile::writeHeaders()
{
    // The scene as it was when the export started: every frame written
    // must be of this size and rate (getVideoFrame and getFrameAudio refuse
    // others).
    const SceneFormat& scene = sceneFormat;
    // The lower bound of 1 keeps the division by rate below from dividing by zero.
    const uint32_t width = uint32_t(std::max(scene.width, 1));
    const uint32_t height = uint32_t(std::max(scene.height, 1));
    const uint32_t rate = uint32_t(std::max(scene.videoRate, 1));
    const uint32_t scale = uint32_t(std::max(scene.videoScale, 1));
    const uint32_t audioRate = uint32_t(std::max(scene.audioRate, 0));

    Media::BitmapInfoHeader bitmap;
    Media::ImageBuffer::getBitmapInfoHeader(bitmap, video_.imageFormat, width, height);
    // The format's own code replaces the one from the image header, so it agrees with the handler
    // in the stream header.
    bitmap.biCompression = video_.compression;
    frameBytes_ = bitmap.biSizeImage;
    chunks_.reserve(size_t(frameCount) * 2);

    riffStart_ = 0;
    riffSize_ = beginList(CodeRiff, CodeAvi);
    const uint64_t hdrlSize = beginList(CodeList, CodeHdrl);

    // Main header; the total frames are patched when the first RIFF closes.
    mainHeader_.fill(0);
    // Microseconds per frame, rounded down: 30000/1001 gives 33366. The 64-bit product keeps a
    // large scale from overflowing.
    put32(&mainHeader_[0], uint32_t(uint64_t(scale) * 1000000 / rate));
    put32(&mainHeader_[12], AviHasIndex | AviTrustChunkType);
    put32(&mainHeader_[24], 2);
    put32(&mainHeader_[32], width);
    put32(&mainHeader_[36], height);
    writeCode(CodeAvih);
    write32(MainHeaderSize);
    mainHeaderPosition_ = position_;
    write(mainHeader_.data(), MainHeaderSize);

    const std::vector<uint8_t> placeholder(SuperIndexSize, 0);
    // Reserves the room as 'JUNK', which readers skip, and prepares the real contents in memory. A
    // file that stays within one part keeps the junk; otherwise closeRiff() changes the code to
    // 'indx'.
    auto superIndex = [&](int stream, uint32_t chunkId) {
        superIndexPosition_[size_t(stream)] = position_;
        writeCode(CodeJunk);
        write32(SuperIndexSize);
        write(placeholder.data(), SuperIndexSize);
        auto& index = superIndex_[size_t(stream)];
        index.assign(SuperIndexSize, 0);
        // Entry size in 32-bit units: 4 * 4 = 16 bytes, matching SuperIndexEntrySize.
        put16(&index[0], 4);
        index[2] = 0; // sub-type
        index[3] = 0; // index of indexes
        put32(&index[8], chunkId);
    };

    // Video stream.
    {
        const uint64_t strlSize = beginList(CodeList, CodeStrl);
        auto& header = streamHeader_[0];
        header.fill(0);
        put32(&header[StreamField::Type], CodeVids);
        put32(&header[StreamField::Handler], video_.compression);
        put32(&header[StreamField::Scale], scale);
        put32(&header[StreamField::Rate], rate);
        put32(&header[StreamField::Frame + 8], width);
        put32(&header[StreamField::Frame + 12], height);
        writeCode(CodeStrh);
        write32(StreamHeaderSize);
        streamHeaderPosition_[0] = position_;
        write(header.data(), StreamHeaderSize);
        writeCode(CodeStrf);
        write32(sizeof bitmap);
        uint8_t info[sizeof bitmap];
        // Written field by field so the layout in the file does not depend on the struct's padding
        // or the host's byte order.
        put32(info + 0, bitmap.biSize);
        put32(info + 4, uint32_t(bitmap.biWidth));
        put32(info + 8, uint32_t(bitmap.biHeight));
        put16(info + 12, bitmap.biPlanes);
        put16(info + 14, bitmap.biBitCount);
        put32(info + 16, bitmap.biCompression);
        put32(info + 20, bitmap.biSizeImage);
        put32(info + 24, 0);
        put32(info + 28, 0);
        put32(info + 32, 0);
        put32(info + 36, 0);
        write(info, sizeof info);
        superIndex(0, CodeVideoChunk);
        patchSize(strlSize);
    }

    // Audio stream.
    {
        const uint64_t strlSize = beginList(CodeList, CodeStrl);
        auto& header = streamHeader_[1];
        header.fill(0);
        put32(&header[StreamField::Type], CodeAuds);
        put32(&header[StreamField::Handler], audioTag_);
        // Rate divided by scale must give samples per second, as the stream's length is counted in
        // samples: 16-bit stereo at 48000 Hz has 192000 / 4.
        put32(&header[StreamField::Scale], blockAlign_);
        put32(&header[StreamField::Rate], blockAlign_ * audioRate);
        put32(&header[StreamField::SampleSize], blockAlign_);
        writeCode(CodeStrh);
        write32(StreamHeaderSize);
        streamHeaderPosition_[1] = position_;
        write(header.data(), StreamHeaderSize);
        writeCode(CodeStrf);
        write32(WaveFormatSize);
        uint8_t format[WaveFormatSize + 2] = {};
        put16(format + 0, uint16_t(audioTag_));
        put16(format + 2, channels_);
        put32(format + 4, audioRate);
        put32(format + 8, blockAlign_ * audioRate);
        put16(format + 12, blockAlign_);
        put16(format + 14, bitsPerSample_);
        put16(format + 16, 0);
        write(format, WaveFormatSize);
        superIndex(1, CodeAudioChunk);
        patchSize(strlSize);
    }

    // The OpenDML header's place; it becomes 'LIST' 'odml' once needed.
    odmlPosition_ = position_;
    writeCode(CodeJunk);
    write32(OdmlSize);
    {
        const std::vector<uint8_t> zeros(OdmlSize, 0);
        write(zeros.data(), OdmlSize);
    }
    odml_.fill(0);
    put32(&odml_[0], CodeOdml);
    put32(&odml_[4], CodeDmlh);
    put32(&odml_[8], DmlhSize);
    // Closes 'hdrl' before the alignment junk, which belongs to the RIFF part and not to the
    // header list.
    patchSize(hdrlSize);

    writeAlignmentJunk();
    moviSize_ = beginList(CodeList, CodeMovi);
    // The 'movi' code was the last thing written, so it starts four bytes back.
    moviPosition_ = position_ - 4;
}

void AviFileSaveFile::changeRiffChunk()
{
    // Checked after a whole frame, so a frame's video and sound stay in the same part. The part
    // ends past the limit by what that frame added, plus its indexes.
    if (position_ - riffStart_ <= riffLimit_)
        return;
    // Set before closeRiff(), which otherwise would close the first part without standard indexes.
    openDml_ = true;
    closeRiff();
    ++riffIndex_;
    riffStart_ = position_;
    framesBeforeRiff_ = videoFrames_;
    samplesBeforeRiff_ = audioSamples_;
    chunks_.clear();
    // The super indexes have no room for a 101st part. The exception makes save() discard the
    // file.
    if (riffIndex_ >= MaxRiffCount)
        throw System::Exception::message("Plugin::AviFileSaveFile::changeRiffChunk", "exceeded super index entry max.");
    riffSize_ = beginList(CodeRiff, CodeAvix);
    writeAlignmentJunk();
    moviSize_ = beginList(CodeList, CodeMovi);
    moviPosition_ = position_ - 4;
}

void AviFileSaveFile::writeStandardIndex(uint16_t stream, uint32_t duration, uint32_t entryCount)
{
    auto& super = superIndex_[stream];
    uint8_t* entries = super.data();
    // The entry count is kept only in the super index bytes themselves, at offset 4, and is read
    // back from there.
    const uint32_t used = entries[4] | uint32_t(entries[5]) << 8 | uint32_t(entries[6]) << 16 |
                          uint32_t(entries[7]) << 24;
    // Guards the buffer: an entry numbered 100 would be written past its end.
    if (used >= MaxRiffCount)
        throw System::Exception::message("Plugin::AviFileSaveFile::changeRiffChunk", "exceeded super index entry max.");
    uint8_t* entry = entries + SuperIndexHeaderSize + size_t(used) * SuperIndexEntrySize;
    // Must come before beginChunk() below, while position_ is still where the index chunk will
    // start.
    put64(entry, position_);
    put32(entry + 8, StandardIndexHeaderSize + StandardIndexEntrySize * entryCount);
    put32(entry + 12, duration);
    put32(entries + 4, used + 1);
    // Skips the placeholder's code and size, and replaces the full 1624 bytes, so the file's copy
    // is current after each part.
    rewrite(superIndexPosition_[stream] + 8, super.data(), super.size());

    const uint32_t chunkId = stream == 0 ? CodeVideoChunk : CodeAudioChunk;
    const uint64_t base = moviPosition_ + 4;
    const uint64_t sizeField = beginChunk(stream == 0 ? CodeIx00 : CodeIx01);
    std::vector<uint8_t> bytes(StandardIndexHeaderSize + size_t(StandardIndexEntrySize) * entryCount, 0);
    // Two 32-bit values per entry: the offset and the size.
    put16(&bytes[0], 2);
    bytes[2] = 0; // sub-type
    bytes[3] = 1; // index of chunks
    put32(&bytes[4], entryCount);
    put32(&bytes[8], chunkId);
    put64(&bytes[12], base);
    size_t at = StandardIndexHeaderSize;
    for (const ChunkEntry& chunk : chunks_) {
        // chunks_ mixes both streams, so the other one's entries are passed over. The size test
        // keeps the writes inside the buffer if entryCount is smaller than the number of matches.
        if (chunk.stream != stream || at >= bytes.size())
            continue;
        // Points at the chunk's data, past its 8-byte header, counted from just after the 'movi'
        // code: the part's first chunk gives 8. The part's size limit keeps this within 32 bits.
        put32(&bytes[at], uint32_t(chunk.position + 8 - base));
        put32(&bytes[at + 4], chunk.size | (chunk.notKeyFrame ? NotKeyFrameBit : 0));
        at += StandardIndexEntrySize;
    }
    write(bytes.data(), bytes.size());
    patchSize(sizeField);
}

// Finishes the current part from the inside out: the standard indexes lie inside 'movi', 'idx1'
// follows it inside the RIFF, and each size is patched once its contents are complete. The headers
// at the front of the file are refreshed last.
void AviFileSaveFile::closeRiff()
{
    const bool first = riffIndex_ == 0;
    const uint32_t riffFrames = videoFrames_ - framesBeforeRiff_;
    if (openDml_) {
        // The super index places were written as junk in the first part, so their codes change
        // just once, when that part closes.
        if (first) {
            uint8_t code[4];
            put32(code, CodeIndx);
            rewrite(superIndexPosition_[0], code, 4);
            rewrite(superIndexPosition_[1], code, 4);
        }
        writeStandardIndex(0, riffFrames, riffFrames);
        // Each chunk that is not video is sound, so the difference is the number of sound chunks.
        // The duration is in samples here, and in frames for video.
        writeStandardIndex(1, audioSamples_ - samplesBeforeRiff_, uint32_t(chunks_.size()) - riffFrames);
    }
    patchSize(moviSize_);

    if (first) {
        const uint64_t idx1Size = beginChunk(CodeIdx1);
        std::vector<uint8_t> bytes(chunks_.size() * 16);
        uint8_t* at = bytes.data();
        for (const ChunkEntry& chunk : chunks_) {
            put32(at, chunk.stream == 1 ? CodeAudioChunk : CodeVideoChunk);
            // Each frame is stored uncompressed and complete, so each entry counts as a key frame.
            put32(at + 4, IndexKeyFrame);
            // Unlike the standard index, this points at the chunk header and counts from the
            // 'movi' code itself: the first chunk gives 4.
            put32(at + 8, uint32_t(chunk.position - moviPosition_));
            put32(at + 12, chunk.size);
            at += 16;
        }
        write(bytes.data(), bytes.size());
        patchSize(idx1Size);
    }
    patchSize(riffSize_);

    if (first) {
        // Written only when the first part closes, so it holds that part's frames. The total over
        // all parts goes to the OpenDML header.
        put32(&mainHeader_[16], videoFrames_);
        rewrite(mainHeaderPosition_, mainHeader_.data(), MainHeaderSize);
    }
    if (openDml_) {
        if (first) {
            uint8_t code[4];
            put32(code, CodeList);
            // Junk and list share the same layout and size, so changing the four code bytes is
            // enough.
            rewrite(odmlPosition_, code, 4);
        }
        // The first value of the 'dmlh' data, after two codes and a size field.
        put32(&odml_[12], videoFrames_);
        rewrite(odmlPosition_ + 8, odml_.data(), OdmlSize);
    }
    // These are running totals for the whole file and are rewritten at each close, so the last
    // close leaves the final lengths and largest chunk sizes.
    put32(&streamHeader_[0][StreamField::Length], videoFrames_);
    put32(&streamHeader_[0][StreamField::SuggestedBuffer], largestVideoChunk_);
    rewrite(streamHeaderPosition_[0], streamHeader_[0].data(), StreamHeaderSize);
    put32(&streamHeader_[1][StreamField::Length], audioSamples_);
    put32(&streamHeader_[1][StreamField::SuggestedBuffer], largestAudioChunk_);
    rewrite(streamHeaderPosition_[1], streamHeader_[1].data(), StreamHeaderSize);
}

} // namespace Plugin
