/*
 * Walks the RIFF structure of an AVI file and fills an AviFileInput with its stream formats,
 * rates, lengths and a table of where each frame and piece of sound lies. The stream headers come
 * first, because they set the chunk id prefixes and flags by which index entries are later told
 * apart. The index is then taken from one source: the OpenDML index chunks, else idx1, else a walk
 * over the movi list itself. Every source feeds the same two methods for adding entries, which
 * check each entry against the file size. At the end the declared lengths are lowered to what was
 * indexed, and a shortfall is described in partlyRead.
 */
#include "plugin/AviFileReader.h"

#include "media/ImageBuffer.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>

namespace Plugin {

namespace {

using Media::RiffFile;

constexpr uint32_t CodeAvi = RiffFile::makeCode("AVI ");
constexpr uint32_t CodeHdrl = RiffFile::makeCode("hdrl");
constexpr uint32_t CodeOdml = RiffFile::makeCode("odml");
constexpr uint32_t CodeStrl = RiffFile::makeCode("strl");
constexpr uint32_t CodeStrh = RiffFile::makeCode("strh");
constexpr uint32_t CodeStrf = RiffFile::makeCode("strf");
constexpr uint32_t CodeIndx = RiffFile::makeCode("indx");
constexpr uint32_t CodeMovi = RiffFile::makeCode("movi");
constexpr uint32_t CodeIdx1 = RiffFile::makeCode("idx1");
constexpr uint32_t CodeList = RiffFile::makeCode("LIST");
constexpr uint32_t CodeVids = RiffFile::makeCode("vids");
constexpr uint32_t CodeAuds = RiffFile::makeCode("auds");

// Exclusive bound: a strf chunk of 65535 bytes is read, one of 65536 is refused.
constexpr uint32_t MaxStreamFormat = 65536;

// Stream numbers are two decimal digits in the chunk ids ("00", "01", ...,
// "10"); the prefix keeps the first character in the low byte, as the ids
// lie in the file.
uint16_t streamPrefix(uint32_t number)
{
    // Stream 12 gives '1' (0x31) in the low byte and '2' (0x32) in the high one, 0x3231. Two
    // digits hold only up to 99, which readStreamHeader checks before calling.
    return uint16_t(uint8_t('0' + number / 10) | (uint16_t('0' + number % 10) << 8));
}

// Works on each byte by itself and changes only a to z, so the digits and spaces of chunk ids and
// codec codes pass through unchanged.
uint32_t upperCode(uint32_t code)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t c = uint8_t(code >> (i * 8));
        if (c >= 'a' && c <= 'z')
            c = uint8_t(c - 'a' + 'A');
        out |= uint32_t(c) << (i * 8);
    }
    return out;
}

// Joins a stream prefix and two type letters in file order: stream 0 with 'd' and 'c' gives
// 0x63643030, the bytes "00dc" read as a little-endian number.
uint32_t chunkCode(uint16_t prefix, char a, char b)
{
    return uint32_t(prefix) | (uint32_t(uint8_t(a)) << 16) | (uint32_t(uint8_t(b)) << 24);
}

// The sample frames of `blocks` stream blocks at rate / scale blocks per
// second. A damaged header can make the result larger than any count (a
// tiny rate against a large scale): it is clamped far above any real
// stream, with room left to multiply it by the bytes of a sample frame.
int64_t sampleFramesOfBlocks(uint64_t blocks, uint64_t rate, uint64_t scale, uint64_t sampleRate)
{
    // One block is one sample frame here, for example rate 44100, scale 1 at 44100 Hz. The count
    // is returned as it is, with no rounding through double.
    if (rate == scale * sampleRate)
        return int64_t(blocks);
    // The limit is applied while the value is still a double, since converting one too large for
    // int64_t is undefined. 1000 blocks at rate 1, scale 4294967295 and 48000 Hz come to about
    // 2.1e17 and are cut to 2^47, about 1.4e14.
    constexpr double largestSampleCount = double(int64_t(1) << 47);
    // The rate must not be zero; getAudioStreamHeader replaces a zero one before it gets here.
    // 1000 blocks at rate 44100, scale 1152 and 44100 Hz give 1152000 sample frames.
    const double converted = double(blocks) / double(rate) * double(scale) * double(sampleRate);
    return int64_t(std::min(converted, largestSampleCount));
}

} // namespace

// Letter case makes no difference, and the spellings of an uncompressed picture that normalizeCode
// maps to 0 count as equal to each other and to 0.
bool AviFileInput::sameCode(uint32_t a, uint32_t b)
{
    return normalizeCode(a) == normalizeCode(b);
}

// Gives 0 for uncompressed pictures, which setupVideo then reads without a decompressor. "DIB " is
// accepted in two forms: 0x20424944, and the same moved up one byte with its space lost,
// 0x42494400.
uint32_t AviFileInput::normalizeCode(uint32_t code)
{
    const uint32_t upper = upperCode(code);
    if (upper == RiffFile::makeCode("DIB ") || upper == (RiffFile::makeCode("DIB ") << 8))
        return 0;
    return upper;
}

// Keeps only a reference, so the input has to outlive the parse. openFile ends the parse before it
// sets up the streams.
AviFileInput::FileParse::FileParse(AviFileInput& input) : input_(input)
{
}

// The offset is checked before the subtraction, so the difference cannot go negative and nothing
// is added that could overflow. In a file of 1000 bytes, offset 990 takes a size of 10 but not 11;
// an empty range at offset 1000 still counts as inside.
bool AviFileInput::FileParse::dataInsideFile(int64_t offset, uint64_t size) const
{
    return offset >= 0 && offset <= fileSize_ && size <= uint64_t(fileSize_ - offset);
}

bool AviFileInput::FileParse::readChunkWhole(const RiffFile::Chunk& chunk, System::DataBuffer& out)
{
    // Chunks are already cut to the file; only formats below the limit are
    // read, so the size fits 32 bits here.
    out.allocMemory(uint32_t(chunk.size));
    // Seeks by itself, so it does not depend on where the last search left the file.
    file_.seek(int64_t(chunk.start));
    if (chunk.size > 0)
        file_.readBlock(out.data(), size_t(chunk.size));
    return true;
}

// Throws when the AVI form or the hdrl list is missing, and when there is no movi list and no
// OpenDML index to do without it. Streams that cannot be used are no error here: they leave their
// flag unset, and openFile refuses the file when neither flag is left.
void AviFileInput::FileParse::open(const std::wstring& path)
{
    constexpr const char* place = "Plugin::AviFileInput::FileParse::open";
    file_.open(path, System::File::ModeRead);
    fileSize_ = file_.getSize();
    riff_ = std::make_unique<RiffFile>(file_);
    if (!riff_->getRiffChunk(CodeAvi, riffChunk_))
        throw System::Exception::message(place, "AVI chunk not found.");
    if (!riff_->findChunk(CodeHdrl, hdrlChunk_, riffChunk_))
        throw System::Exception::message(place, "hdrl chunk not found.");
    // Has to be known before the stream headers are read, because they look for a super index only
    // when this is set.
    if (riff_->findChunk(CodeOdml, chunk_, hdrlChunk_))
        openDml_ = true;
    // A search goes on from where the last one in the same list stopped. Without the rewind, the
    // stream lists passed over while looking for odml would be missed.
    hdrlChunk_.rewind();
    // The number counts every strl list, also those that readStreamHeader passes over, because the
    // chunk ids name a stream by its place in the header.
    for (uint32_t stream = 0; riff_->findChunk(CodeStrl, strlChunk_, hdrlChunk_); ++stream)
        readStreamHeader(stream);

    // Also empty when an odml list exists but no accepted stream had super index entries; such a
    // file falls back to idx1 or the scan.
    if (indexOffsets_.empty()) {
        riffChunk_.rewind();
        // Found before idx1 is looked for, because readIdx1 needs its start to interpret offsets
        // and scanMovi needs its range.
        if (!riff_->findChunk(CodeMovi, moviChunk_, riffChunk_))
            throw System::Exception::message(place, "movi chunk not found.");
        riffChunk_.rewind();
        if (riff_->findChunk(CodeIdx1, chunk_, riffChunk_))
            readIdx1();
        else
            scanMovi();
    } else {
        readStandardIndexes();
    }

    // A RIFF form that claims more bytes than the file holds, or fewer
    // frames than the header declares, was cut short (a copy or a recording
    // that stopped): the file serves what is there, and says so.
    const int32_t declaredFrames = input_.frameCount;
    bool cutShort = riffChunk_.end() > uint64_t(fileSize_);
    // readVideo uses any frame number below frameCount as a position in videoIndex_, so the count
    // must not exceed the table. A header declaring 300 frames with 280 indexed gives 280; surplus
    // entries leave the declared count alone.
    if (input_.hasVideo() && input_.videoIndex_.size() < uint64_t(input_.frameCount)) {
        System::Log::info(place, "invalid video frame num info.");
        input_.frameCount = int32_t(input_.videoIndex_.size());
        cutShort = true;
    }
    // The length is worked out again from the blocks the index really covers, with the same rate
    // and scale as in the header. This shortfall alone does not mark the file as partly read.
    if (input_.hasAudio() && input_.indexedBlockCount_ < input_.audioLength_) {
        System::Log::info(place, "invalid audio sample num info.");
        const uint64_t blocks = input_.indexedBlockCount_;
        const uint64_t rate = input_.audioRate_;
        const uint64_t scale = input_.audioScale_;
        const uint64_t sampleRate = uint64_t(input_.sampleRate);
        input_.audioSampleCount = sampleFramesOfBlocks(blocks, rate, scale, sampleRate);
    }
    // An index that points past the end of the file (a file cut short
    // whose index was written first, or damage) leaves frames without
    // pictures and sound without samples: as partly read as a cut file.
    const int32_t readableFrames = input_.frameCount - int32_t(std::min<uint64_t>(videoOutside_, uint64_t(input_.frameCount)));
    // Compares bytes, not entries, so a single chunk that runs past the end of the file is enough.
    const bool soundOutside = audioBytesHeld_ < audioBytesIndexed_;
    if (videoOutside_ > 0 || soundOutside) {
        System::Log::info(place, "index entries outside the file. frames=%llu sound bytes=%llu",
                          static_cast<unsigned long long>(videoOutside_),
                          static_cast<unsigned long long>(audioBytesIndexed_ - audioBytesHeld_));
        cutShort = true;
    }
    if (cutShort) {
        // Read, then declared; the formats go through the message table.
        const auto format = [](const wchar_t* text) {
            return Translate::translateTableText(Translate::TranslateMap::Message, text);
        };
        // Missing frames are reported first, then missing sound, and only then the file size
        // against the end the RIFF form claims. With 300 frames declared, 280 indexed and 5 of
        // those outside the file, the text shows 275 / 300.
        if (input_.hasVideo() && readableFrames < declaredFrames)
            input_.partlyRead = System::String::format(format(L"%d / %dフレーム").c_str(), int(readableFrames),
                                                       int(declaredFrames));
        else if (soundOutside)
            input_.partlyRead = System::String::format(format(L"音声 %llu / %lluバイト").c_str(),
                                                       static_cast<unsigned long long>(audioBytesHeld_),
                                                       static_cast<unsigned long long>(audioBytesIndexed_));
        else
            input_.partlyRead = System::String::format(format(L"%lld / %lldバイト").c_str(),
                                                       static_cast<long long>(fileSize_),
                                                       static_cast<long long>(riffChunk_.end()));
    }
    // setupVideo runs after this and clears the flag again for streams that go through a
    // decompressor.
    input_.videoTopDown_ = videoTopDown_;
}

void AviFileInput::FileParse::readStreamHeader(uint32_t streamNumber)
{
    // Each reader of the strl list rewinds it first, so the order in which strh, strf and indx lie
    // in it does not matter.
    strlChunk_.rewind();
    if (!riff_->findChunk(CodeStrh, chunk_, strlChunk_) || chunk_.size < 56)
        return;
    uint8_t header[56];
    // Reads without a seek: findChunk leaves the file at the first byte of the chunk's data.
    // readSuperIndex and readIdx1 rely on the same.
    file_.readBlock(header, sizeof header);
    // Chunk ids carry two digits; streams past 99 cannot be named.
    if (streamNumber > 99)
        return;
    const uint32_t type = RiffFile::le32(header);
    if (type == CodeVids)
        getVideoStreamHeader(header, streamPrefix(streamNumber));
    else if (type == CodeAuds)
        getAudioStreamHeader(header, streamPrefix(streamNumber));
}

// On false the caller returns before changing anything, so a stream accepted earlier stays. The
// search overwrites chunk_, which is why the strh bytes were copied out beforehand.
bool AviFileInput::FileParse::readStreamFormat(const char* place, System::DataBuffer& format)
{
    strlChunk_.rewind();
    if (!riff_->findChunk(CodeStrf, chunk_, strlChunk_))
        return false;
    if (chunk_.size >= MaxStreamFormat) {
        System::Log::info(place, "invalid stream format size.");
        return false;
    }
    readChunkWhole(chunk_, format);
    return true;
}

// All checks come before the first write to input_, so a refused stream cannot leave a mixture of
// two streams behind. Keep that order when adding a check.
void AviFileInput::FileParse::getVideoStreamHeader(const uint8_t* header, uint16_t prefix)
{
    constexpr const char* place = "Plugin::AviFileInput::FileParse::getVideoStreamHeader";
    System::DataBuffer format;
    if (!readStreamFormat(place, format))
        return;
    // A stream is taken only when its format describes a picture we can
    // hold; a later usable stream of the same type replaces an earlier one,
    // prefix and facts together.
    if (format.size() < sizeof(Media::BitmapInfoHeader)) {
        System::Log::info(place, "invalid stream format size.");
        return;
    }
    Media::BitmapInfoHeader bitmap;
    std::memcpy(&bitmap, format.data(), sizeof bitmap);
    // Widened before the sign is dropped, because the lowest 32-bit value has no positive
    // counterpart in 32 bits. The sign itself means top-down rows and is kept in videoTopDown_.
    const int64_t height = std::llabs(int64_t(bitmap.biHeight));
    if (bitmap.biWidth <= 0 || bitmap.biWidth > int32_t(Media::ImageBuffer::MaxSide) || height == 0 ||
        height > Media::ImageBuffer::MaxSide) {
        System::Log::info(place, "invalid video size. %d x %d", int(bitmap.biWidth), int(bitmap.biHeight));
        return;
    }
    const uint32_t handler = RiffFile::le32(header + 4);
    const uint32_t scale = RiffFile::le32(header + 20);
    const uint32_t rate = RiffFile::le32(header + 24);
    const uint32_t length = RiffFile::le32(header + 32);
    // Rate / scale is frames per second, as in 30000 / 1001 for about 29.97. Unlike sound, a
    // picture stream has no other field to take a rate from, so it is refused.
    if (rate == 0 || scale == 0) {
        System::Log::info(place, "invalid video frame rate. %u / %u", rate, scale);
        return;
    }

    videoPrefix_ = prefix;
    input_.width = bitmap.biWidth;
    input_.height = int32_t(height);
    videoTopDown_ = bitmap.biHeight < 0;
    input_.rate = rate;
    input_.scale = scale;
    // A length above INT32_MAX would turn negative in the cast. The cut value is lowered again in
    // open when the index holds fewer frames.
    input_.frameCount = int32_t(std::min<uint32_t>(length, INT32_MAX));
    // The handler decides, unless it only says uncompressed; then the format's own code does. A
    // handler of "DIB " with a biCompression of YUY2 gives YUY2, and 0 remains when both say
    // uncompressed.
    if (AviFileInput::normalizeCode(handler) != 0)
        input_.codecCode_ = handler;
    else if (AviFileInput::normalizeCode(bitmap.biCompression) != 0)
        input_.codecCode_ = bitmap.biCompression;
    else
        input_.codecCode_ = 0;
    // The whole format is kept, not just the fixed header, since codecs may store their own data
    // behind it. setupVideo reads the header back from this copy.
    auto& source = input_.videoDecompressor_.sourceFormat;
    source.allocMemory(format.size());
    std::memcpy(source.data(), format.data(), format.size());
    input_.flags |= InputFile::FlagVideo;
    if (openDml_)
        readSuperIndex(true);
}

void AviFileInput::FileParse::getAudioStreamHeader(const uint8_t* header, uint16_t prefix)
{
    constexpr const char* place = "Plugin::AviFileInput::FileParse::getAudioStreamHeader";
    System::DataBuffer format;
    if (!readStreamFormat(place, format))
        return;
    // In an AVI a sample size of zero marks sound whose chunks vary in size. Times are turned into
    // byte positions through a fixed block size here, so such a stream is left out.
    const uint32_t sampleSize = RiffFile::le32(header + 44);
    if (sampleSize == 0)
        return;
    // WAVEFORMAT without cbSize has 16 bytes; anything shorter is no format.
    if (format.size() < 16) {
        System::Log::info(place, "invalid stream format size.");
        return;
    }
    // Starts zeroed, so a 16-byte format leaves cbSize at 0; the smaller of the two sizes keeps
    // the copy inside both buffers.
    Media::WaveFormatEx wave{};
    std::memcpy(&wave, format.data(), std::min<size_t>(sizeof wave, format.size()));
    if (wave.nChannels == 0 || wave.nChannels > MaxChannels || wave.nSamplesPerSec == 0 ||
        wave.nSamplesPerSec > MaxSampleRate) {
        System::Log::info(place, "invalid audio format. channels=%u rate=%u", unsigned(wave.nChannels),
                          unsigned(wave.nSamplesPerSec));
        return;
    }
    uint32_t scale = RiffFile::le32(header + 20);
    uint32_t rate = RiffFile::le32(header + 24);
    const uint32_t length = RiffFile::le32(header + 32);
    // Without a rate the header cannot be read in time; one block per
    // sample is what sound streams write anyway.
    if (rate == 0 || scale == 0) {
        System::Log::info(place, "invalid audio stream rate. %u / %u", rate, scale);
        rate = wave.nSamplesPerSec;
        scale = 1;
    }

    audioPrefix_ = prefix;
    // The source's value for now; setupAudio replaces it with the decoder's when the sound is
    // compressed.
    input_.bitsPerSample = wave.wBitsPerSample;
    input_.sampleRate = int32_t(wave.nSamplesPerSec);
    input_.channels = wave.nChannels;
    const uint64_t sampleRate = wave.nSamplesPerSec;
    input_.audioSampleCount = sampleFramesOfBlocks(length, rate, scale, sampleRate);
    input_.audioRate_ = rate;
    input_.audioScale_ = scale;
    input_.audioLength_ = length;
    input_.audioFormat_ = wave;
    // Without a block size in the format, one sample of each channel makes a block: 2 channels of
    // 16 bits give 4 bytes. Below 8 bits the result is 0, which finishAudioIndex checks before
    // dividing.
    input_.sourceBlockAlign_ =
        wave.nBlockAlign != 0 ? wave.nBlockAlign : uint32_t(wave.nChannels) * (wave.wBitsPerSample / 8);
    auto& source = input_.audioDecompressor_.sourceFormat;
    source.allocMemory(format.size());
    std::memcpy(source.data(), format.data(), format.size());
    input_.flags |= InputFile::FlagAudio;
    if (openDml_)
        readSuperIndex(false);
}

// Collects the file offsets of the index chunks that the stream's indx chunk lists. Both kinds of
// stream share one list; readStandardIndexes tells them apart again by the prefix in each index
// chunk.
void AviFileInput::FileParse::readSuperIndex(bool video)
{
    strlChunk_.rewind();
    if (!riff_->findChunk(CodeIndx, chunk_, strlChunk_) || chunk_.size < 24)
        return;
    uint8_t header[24];
    file_.readBlock(header, sizeof header);
    // The declared count is held to the 16-byte entries that fit behind the 24-byte header, so a
    // damaged count cannot ask for a huge buffer. A chunk of 4120 bytes holds at most 256.
    const uint64_t count = std::min<uint64_t>(RiffFile::le32(header + 4), (chunk_.size - 24) / 16);
    std::vector<uint8_t> entries(size_t(count) * 16);
    if (!entries.empty())
        file_.readBlock(entries.data(), entries.size());
    indexOffsets_.reserve(indexOffsets_.size() + size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries.data() + i * 16;
        indexOffsets_.push_back(RiffFile::le64(entry));
        const uint32_t size = RiffFile::le32(entry + 8);
        // Estimates entries from the index chunk's size: 8 bytes each, less three for its 24-byte
        // header, so 8024 bytes give 1000. Sizes below 24 give 0 instead of wrapping. Only memory
        // is reserved by it.
        const uint64_t expected = size / 8 >= 3 ? size / 8 - 3 : 0;
        (video ? videoIndexExpected_ : audioIndexExpected_) += expected;
    }
}

void AviFileInput::FileParse::addVideoEntry(int64_t offset, uint32_t size, bool notKeyFrame)
{
    // A frame whose data lies outside the file is kept as a dropped frame,
    // so that the frames after it stay in time.
    if (!dataInsideFile(offset, size)) {
        // An entry of size zero is a frame dropped on purpose, so it does not count as lost data.
        if (size != 0)
            ++videoOutside_;
        size = 0;
    }
    input_.videoIndex_.push_back({offset, size, notKeyFrame});
}

// byteSum is the running position in the stream and grows by the declared size. In a file of 1000
// bytes, an entry at 900 of size 300 holds 100 bytes, yet the next begins 300 further on.
// Positions therefore never decrease, as the binary searches in the audio readers need.
void AviFileInput::FileParse::addAudioEntry(int64_t offset, uint32_t size, uint64_t& byteSum)
{
    // The stream position counts what the index declares; only what the
    // file holds is read, the rest stays silent in its place.
    uint32_t held = size;
    if (offset < 0 || offset > fileSize_)
        held = 0;
    else if (uint64_t(size) > uint64_t(fileSize_ - offset))
        held = uint32_t(fileSize_ - offset);
    input_.audioIndex_.push_back({int64_t(byteSum), offset, held});
    byteSum += size;
    audioBytesIndexed_ += size;
    audioBytesHeld_ += held;
}

// The division drops an incomplete last block: 4410 bytes in blocks of 4 give 1102. Without bytes
// or a block size, the count stays as it was.
void AviFileInput::FileParse::finishAudioIndex(uint64_t byteSum)
{
    if (byteSum != 0 && input_.sourceBlockAlign_ != 0)
        input_.indexedBlockCount_ = byteSum / input_.sourceBlockAlign_;
}

void AviFileInput::FileParse::readStandardIndexes()
{
    // An index entry takes 8 bytes, so the file cannot hold more of them than this; it bounds what
    // a damaged estimate can reserve.
    const uint64_t limit = uint64_t(fileSize_) / 8;
    input_.videoIndex_.reserve(size_t(std::min(videoIndexExpected_, limit)));
    input_.audioIndex_.reserve(size_t(std::min(audioIndexExpected_, limit)));
    uint64_t byteSum = 0;
    std::vector<uint8_t> entries;
    // Entries are appended in list order, and a frame's number is its place in videoIndex_, so
    // this order must be kept.
    for (uint64_t offset : indexOffsets_) {
        // The 32 bytes are the chunk's own 8-byte header and the 24-byte index header. An offset
        // past the end is caught first, as the unsigned subtraction would wrap. One bad index
        // chunk is skipped and the others still count.
        if (offset > uint64_t(fileSize_) || uint64_t(fileSize_) - offset < 32) {
            System::Log::info("Plugin::AviFileInput::FileParse::readStandardIndexes",
                              "index chunk outside the file. offset=%llu", static_cast<unsigned long long>(offset));
            continue;
        }
        uint8_t header[32];
        file_.seek(int64_t(offset));
        file_.readBlock(header, sizeof header);
        const uint32_t chunkSize = RiffFile::le32(header + 4);
        const uint8_t* indexHeader = header + 8;
        const uint16_t prefix = RiffFile::le16(indexHeader + 8);
        // Index chunks of a stream that a later one replaced no longer match the prefix and drop
        // out here.
        const bool video = prefix == videoPrefix_ && input_.hasVideo();
        const bool audio = prefix == audioPrefix_ && input_.hasAudio();
        if (!video && !audio)
            continue;
        const uint64_t base = RiffFile::le64(indexHeader + 12);
        uint64_t count = RiffFile::le32(indexHeader + 4);
        // Limited by the chunk's size here and by the rest of the file next, since the chunk size
        // comes from the file too. A chunk size of 824 allows 100 entries.
        count = std::min<uint64_t>(count, chunkSize >= 24 ? (chunkSize - 24) / 8 : 0);
        count = std::min<uint64_t>(count, (uint64_t(fileSize_) - offset - 32) / 8);
        entries.resize(size_t(count) * 8);
        if (!entries.empty())
            file_.readBlock(entries.data(), entries.size());
        for (uint64_t i = 0; i < count; ++i) {
            const uint32_t entryOffset = RiffFile::le32(entries.data() + i * 8);
            const uint32_t entrySize = RiffFile::le32(entries.data() + i * 8 + 4);
            const uint64_t position = base + entryOffset;
            // An offset too large for a signed value becomes -1, which both add methods treat as
            // outside the file.
            const int64_t dataOffset = position > uint64_t(INT64_MAX) ? -1 : int64_t(position);
            // The top bit marks a frame that is not a key frame and the other 31 are the size:
            // 0x80001000 is 4096 bytes, not a key frame.
            if (video)
                addVideoEntry(dataOffset, entrySize & 0x7FFFFFFF, (entrySize & 0x80000000) != 0);
            else
                addAudioEntry(dataOffset, entrySize & 0x7FFFFFFF, byteSum);
        }
    }
    finishAudioIndex(byteSum);
}

void AviFileInput::FileParse::readIdx1()
{
    const uint64_t count = chunk_.size / 16;
    std::vector<uint8_t> entries(size_t(count) * 16);
    if (!entries.empty())
        file_.readBlock(entries.data(), entries.size());
    const uint64_t frames = uint64_t(input_.frameCount);
    // Only a guess at the split: the declared frames go to video and the remaining entries to
    // sound. Neither limits what is added.
    input_.videoIndex_.reserve(size_t(std::min(frames, count)));
    if (count > frames)
        input_.audioIndex_.reserve(size_t(count - frames));

    // The first entry tells whether offsets count from the "movi" list type
    // or from the start of the file.
    const uint64_t moviType = moviChunk_.start - 4;
    // With movi data starting at 2052, the first chunk's header lies there too. A relative table
    // gives it as 4, so its data is at 2048 + 4 + 8 = 2060; an absolute one gives 2052, which is
    // not below the start, and 2052 + 8 is the same byte.
    const bool relative = count > 0 && RiffFile::le32(entries.data() + 8) < moviChunk_.start;
    uint64_t byteSum = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries.data() + i * 16;
        const uint16_t prefix = RiffFile::le16(entry);
        const uint32_t flags = RiffFile::le32(entry + 4);
        const uint64_t offset = RiffFile::le32(entry + 8);
        const uint32_t size = RiffFile::le32(entry + 12);
        const int64_t data = int64_t(relative ? moviType + offset + 8 : offset + 8);
        // Bit 0x10 is the key frame flag of idx1, the reverse sense of the top bit in the OpenDML
        // indexes.
        if (prefix == videoPrefix_ && input_.hasVideo())
            addVideoEntry(data, size, (flags & 0x10) == 0);
        else if (prefix == audioPrefix_ && input_.hasAudio())
            addAudioEntry(data, size, byteSum);
    }
    finishAudioIndex(byteSum);
}

// Rebuilds the index from the chunk headers in the movi list, in file order. These hold no key
// frame flag, so the id stands in for it: "db" chunks are entered as key frames and "dc" chunks as
// frames that readVideo has to step back from.
void AviFileInput::FileParse::scanMovi()
{
    const uint64_t limit = uint64_t(fileSize_) / 8;
    input_.videoIndex_.reserve(size_t(std::min<uint64_t>(uint64_t(input_.frameCount), limit)));
    input_.audioIndex_.reserve(size_t(std::min<uint64_t>(uint64_t(input_.frameCount), limit)));
    const uint32_t keyCode = upperCode(chunkCode(videoPrefix_, 'd', 'b'));
    const uint32_t frameCode = upperCode(chunkCode(videoPrefix_, 'd', 'c'));
    const uint32_t soundCode = upperCode(chunkCode(audioPrefix_, 'w', 'b'));
    const uint64_t end = std::min<uint64_t>(moviChunk_.end(), uint64_t(fileSize_));
    uint64_t byteSum = 0;
    uint64_t position = moviChunk_.start;
    // Goes on only while a whole 8-byte chunk header fits before the end.
    while (position + 8 <= end) {
        uint8_t header[8];
        file_.seek(int64_t(position));
        file_.readBlock(header, sizeof header);
        const uint32_t code = RiffFile::le32(header);
        const uint32_t size = RiffFile::le32(header + 4);
        const int64_t data = int64_t(position + 8);
        if (code != CodeList) {
            const uint32_t upper = upperCode(code);
            if (input_.hasVideo() && upper == keyCode)
                addVideoEntry(data, size, false);
            else if (input_.hasVideo() && upper == frameCode)
                addVideoEntry(data, size, true);
            else if (input_.hasAudio() && upper == soundCode)
                addAudioEntry(data, size, byteSum);
        }
        // Chunks start at even positions: from 100, sizes 5 and 6 both lead to 114. The sum is 64
        // bits wide and grows by at least 8, so even a size of zero or a huge one moves the walk
        // forward.
        position = (position + 8 + uint64_t(size) + 1) & ~uint64_t(1);
    }
    finishAudioIndex(byteSum);
}

} // namespace Plugin
