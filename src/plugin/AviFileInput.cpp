#include "plugin/AviFileReader.h"

#include "plugin/SharedFileBuffer.h"
#include "media/AudioBlockBuffer.h"
#include "media/ImageBuffer.h"
#include "media/ImageBufferPool.h"
#include "platform/gpu/Types.h"
#include "system/Log.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Format = Platform::Gpu::Format;

namespace Plugin {

namespace {

constexpr uint32_t CodeYuy2 = Media::RiffFile::makeCode("YUY2");
constexpr uint32_t CodePa64 = Media::RiffFile::makeCode("PA64");
constexpr uint32_t CodeHf64 = Media::RiffFile::makeCode("HF64");

// Description and pattern, each ended by a NUL, and one more NUL.
constexpr wchar_t Filter[] = L"AVIファイル (*.avi)\0*.avi\0";

uint32_t dibStride(uint32_t width, uint32_t bits)
{
    return uint32_t((uint64_t(width) * bits / 8 + 3) / 4 * 4);
}

// Turns a top-down picture into the bottom-up order of a DIB.
void flipRows(uint8_t* data, uint32_t stride, uint32_t rows)
{
    std::vector<uint8_t> line(stride);
    for (uint32_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        std::memcpy(line.data(), data + size_t(top) * stride, stride);
        std::memcpy(data + size_t(top) * stride, data + size_t(bottom) * stride, stride);
        std::memcpy(data + size_t(bottom) * stride, line.data(), stride);
    }
}

// The pictures of every AVI file: the image cache drops about one picture
// for each it takes, and its memory comes back here instead of fresh pages.
// One pool for all files keeps what waits here bounded however many are open.
Media::ImageBufferPool& framePool()
{
    static const std::shared_ptr<Media::ImageBufferPool> pool = Media::ImageBufferPool::create();
    return *pool;
}

} // namespace

AviFileInput::~AviFileInput() = default;

bool AviFileInput::openFile(const std::wstring& path)
{
    {
        FileParse parse(*this);
        parse.open(path);
    }
    if (hasVideo() && !setupVideo()) {
        flags &= ~FlagVideo;
        frameCount = imageFormat = width = height = 0;
        rate = scale = 0;
        videoIndex_.clear();
        videoDecompressor_.close();
    }
    if (hasAudio() && !setupAudio()) {
        flags &= ~FlagAudio;
        audioSampleCount = 0;
        sampleFormat = bitsPerSample = channels = sampleRate = 0;
        audioIndex_.clear();
    }
    if (!hasVideo() && !hasAudio())
        return false;
    if (hasVideo())
        videoFile_.open(path, System::File::ModeRead);
    if (hasAudio())
        audioFile_.open(path, System::File::ModeRead);
    path_ = path;
    return true;
}

bool AviFileInput::setupVideo()
{
    if (frameCount == 0)
        return false;
    Media::BitmapInfoHeader source;
    std::memcpy(&source, videoDecompressor_.sourceFormat.data(), sizeof source);
    const uint32_t code = normalizeCode(codecCode_);
    if (code == 0 || code == CodeYuy2 || code == CodePa64 || code == CodeHf64) {
        const uint16_t bits = source.biBitCount;
        if (code == 0 && bits == 32)
            imageFormat = Format::B8G8R8A8_UNORM;
        else if (code == 0 && bits == 24)
            imageFormat = Format::B8G8R8X8_UNORM;
        else if (code == CodeYuy2 && bits == 16)
            imageFormat = Format::YUY2;
        else if (code == CodePa64 && bits == 64)
            imageFormat = Format::R16G16B16A16_UNORM;
        else if (code == CodeHf64 && bits == 64)
            imageFormat = Format::R16G16B16A16_FLOAT;
        else
            return false; // 8-bit palettes, RGB555 and mislabelled formats
        outputHeader_ = Media::BitmapInfoHeader();
        outputHeader_.biSize = sizeof(Media::BitmapInfoHeader);
        outputHeader_.biWidth = width;
        outputHeader_.biHeight = height;
        outputHeader_.biPlanes = 1;
        outputHeader_.biBitCount = bits;
        outputHeader_.biCompression = code;
        outputHeader_.biSizeImage = uint32_t(uint64_t(height) * dibStride(uint32_t(width), bits));
        return true;
    }
    videoTopDown_ = false; // the decompressor hands out bottom-up pictures
    if (!videoDecompressor_.open(codecCode_) && !videoDecompressor_.open(source.biCompression) &&
        !videoDecompressor_.locate())
        return false;
    if (videoDecompressor_.begin(Media::VideoDecompressor::CompressionYuy2, 16))
        imageFormat = Format::YUY2;
    else if (videoDecompressor_.begin(Media::VideoDecompressor::CompressionRgb, 32))
        imageFormat = Format::B8G8R8A8_UNORM;
    else if (videoDecompressor_.begin(Media::VideoDecompressor::CompressionRgb, 24))
        imageFormat = Format::B8G8R8X8_UNORM;
    else {
        videoDecompressor_.close();
        return false;
    }
    outputHeader_ = videoDecompressor_.outputHeader;
    videoDecompressorOpen_ = true;
    return true;
}

bool AviFileInput::setupAudio()
{
    if (audioSampleCount <= 0)
        return false;
    const uint16_t tag = audioFormat_.wFormatTag;
    uint32_t bits = audioFormat_.wBitsPerSample;
    if (tag == 1 || tag == 3) {
        // Read straight into the block: the output is the source format.
    } else {
        if (!audioDecompressor_.initialize())
            return false;
        audioDecompressorOpen_ = true;
        bits = audioDecompressor_.outputFormat.wBitsPerSample;
    }
    const uint16_t outputTag = audioDecompressorOpen_ ? audioDecompressor_.outputFormat.wFormatTag : tag;
    if (outputTag == 1 && (bits == 16 || bits == 24))
        sampleFormat = SampleFormatPcm;
    else if (outputTag == 3 && bits == 32)
        sampleFormat = SampleFormatFloat;
    else
        return false;
    bitsPerSample = int32_t(bits);
    return true;
}

int32_t AviFileInput::lastNonEmptyFrame(int32_t frame) const
{
    for (int32_t f = frame; f >= 0; --f)
        if (videoIndex_[size_t(f)].size != 0)
            return f;
    return -1;
}

void AviFileInput::readFrameData(const VideoEntry& entry, System::AlignedBuffer& buffer, uint32_t minimumSize)
{
    // A frame shorter than the picture leaves the rest black; a longer one
    // is read only as far as the picture goes when nothing decodes it.
    const uint32_t readSize = minimumSize != 0 ? std::min(entry.size, minimumSize) : entry.size;
    const uint32_t total = std::max(readSize, minimumSize);
    buffer.allocMemory(total);
    videoFile_.seek(entry.offset);
    if (readSize > 0)
        videoFile_.readBlock(buffer.data(), readSize);
    if (total > readSize)
        std::memset(buffer.data() + readSize, 0, total - readSize);
}

std::shared_ptr<Media::ImageBuffer> AviFileInput::readVideo(int32_t frame)
{
    if (!videoFile_.isOpen())
        return {};
    auto& shared = Plugin::sharedFileBuffer();
    std::lock_guard lock(shared.mutex);
    int32_t target = frame;
    if (target > frameCount - 1)
        target = frameCount - 1;
    if (target < 0)
        target = 0;
    try {
        const uint8_t* pixels = nullptr;
        if (!videoDecompressorOpen_) {
            // Every stored frame is whole: only the one shown is read; a
            // dropped frame shows the last picture before it.
            const uint32_t imageSize = outputHeader_.biSizeImage;
            const int32_t stored = lastNonEmptyFrame(target);
            if (stored < 0) {
                shared.buffer.allocMemory(imageSize);
                std::memset(shared.buffer.data(), 0, imageSize);
            } else {
                readFrameData(videoIndex_[size_t(stored)], shared.buffer, imageSize);
            }
            if (videoTopDown_ && imageFormat != int32_t(Format::YUY2))
                flipRows(shared.buffer.data(), dibStride(uint32_t(width), outputHeader_.biBitCount),
                         uint32_t(height));
            pixels = shared.buffer.data();
        } else {
            int32_t start = target;
            while (start > 0 && videoIndex_[size_t(start)].notKeyFrame && start != lastDecodedFrame_ + 1)
                --start;
            lastDecodedFrame_ = -256;
            for (int32_t f = start; f <= target; ++f) {
                const VideoEntry& entry = videoIndex_[size_t(f)];
                if (entry.size == 0)
                    continue;
                readFrameData(entry, shared.buffer, 0);
                videoDecompressor_.decode(shared.buffer.data(), entry.size, entry.notKeyFrame);
            }
            lastDecodedFrame_ = target;
            pixels = videoDecompressor_.outputFrame.data();
        }
        shared.header = outputHeader_;
        std::shared_ptr<Media::ImageBuffer> image = framePool().take(uint32_t(imageFormat));
        image->allocate(uint32_t(width), uint32_t(height), 0);
        image->convertFrom(outputHeader_, pixels);
        return image;
    } catch (...) {
        // Half-decoded: the next read starts again from a key frame.
        lastDecodedFrame_ = -256;
        throw;
    }
}

int64_t AviFileInput::audioStartByte(int32_t block) const
{
    // Blocks per second are rate / scale; compressed streams rarely make
    // that a whole number, so the division comes last (exactly, without
    // overflow) and a jump lands on the same second as playing on.
    if (audioScale_ == 0 || audioRate_ == 0)
        return int64_t(uint64_t(sampleRate) * sourceBlockAlign_ * uint64_t(block));
    const uint64_t blocks = uint64_t(audioRate_) * uint64_t(block);
    return int64_t(blocks / audioScale_ * sourceBlockAlign_ + blocks % audioScale_ * sourceBlockAlign_ / audioScale_);
}

void AviFileInput::fillAudioDirect(uint8_t* out, uint64_t need, int64_t startByte)
{
    if (audioIndex_.empty())
        return;
    // The last chunk that begins at or before the start (or the first).
    auto it = std::upper_bound(audioIndex_.begin(), audioIndex_.end(), startByte,
                               [](int64_t byte, const AudioEntry& entry) { return byte < entry.position; });
    size_t i = it == audioIndex_.begin() ? 0 : size_t(it - audioIndex_.begin()) - 1;
    const int64_t endByte = startByte + int64_t(need);
    for (; i < audioIndex_.size(); ++i) {
        const AudioEntry& entry = audioIndex_[i];
        if (entry.position >= endByte)
            break;
        const int64_t from = std::max(startByte, entry.position);
        const int64_t to = std::min(endByte, entry.position + int64_t(entry.size));
        if (to <= from)
            continue;
        audioFile_.seek(entry.offset + (from - entry.position));
        audioFile_.readBlock(out + (from - startByte), size_t(to - from));
    }
}

void AviFileInput::fillAudioDecoded(uint8_t* out, uint64_t need, int32_t block)
{
    auto& decoder = audioDecompressor_;
    uint64_t filled = 0;
    if (block == lastAudioBlock_ + 1 && lastAudioBlock_ >= 0) {
        filled = decoded_.takePending(decoder, out, need);
    } else {
        const int64_t startByte = audioStartByte(block);
        auto it = std::upper_bound(audioIndex_.begin(), audioIndex_.end(), startByte,
                                   [](int64_t byte, const AudioEntry& entry) { return byte < entry.position; });
        nextAudioChunk_ = it == audioIndex_.begin() ? 0 : uint32_t(it - audioIndex_.begin()) - 1;
        nextAudioChunkOffset_ = 0;
        decoded_.skip = 0;
        if (nextAudioChunk_ < audioIndex_.size()) {
            // Compressed data decodes from the start of a codec block only:
            // the read begins at the block holding the second's first byte,
            // and the sound decoded before that byte is dropped.
            const int64_t inside = startByte - audioIndex_[nextAudioChunk_].position;
            const uint64_t offset = inside > 0 ? uint64_t(std::min<int64_t>(inside, UINT32_MAX)) : 0;
            const uint64_t align = std::max<uint32_t>(sourceBlockAlign_, 1);
            nextAudioChunkOffset_ = uint32_t(offset / align * align);
            const double sourcePerSecond = double(startByte) / std::max(block, 1);
            if (block > 0 && sourcePerSecond > 0)
                decoded_.skip = uint64_t(double(offset - nextAudioChunkOffset_) / sourcePerSecond * sampleRate) *
                               decoder.outputFormat.nBlockAlign;
        }
        decoder.discardSourceData();
        decoded_.pendingOffset = 0;
    }
    lastAudioBlock_ = block;
    // Source bytes the decoder has not taken yet (its output was full) are
    // decoded even after the last chunk has been read.
    while (filled < need && (nextAudioChunk_ < audioIndex_.size() || decoder.header.sourceLength > 0)) {
        uint32_t piece = 0;
        if (nextAudioChunk_ < audioIndex_.size()) {
            const AudioEntry& entry = audioIndex_[nextAudioChunk_];
            if (nextAudioChunkOffset_ >= entry.size) {
                ++nextAudioChunk_;
                nextAudioChunkOffset_ = 0;
                continue;
            }
            // A chunk larger than the decoder's source room goes in parts,
            // each decoded before the next is read.
            piece = std::min(entry.size - nextAudioChunkOffset_, decoder.sourceSpaceSize());
            if (piece > 0) {
                audioFile_.seek(entry.offset + nextAudioChunkOffset_);
                audioFile_.readBlock(decoder.sourceSpace(), piece);
                decoder.addSourceData(piece);
                nextAudioChunkOffset_ += piece;
            }
        }
        decoder.decode();
        filled += decoded_.takeDecoded(decoder, out, filled, need);
        if (piece == 0 && decoder.decodedBytes == 0)
            break; // the decoder takes nothing more; the rest stays silent
    }
}

std::shared_ptr<Media::AudioBlockBuffer> AviFileInput::readAudio(int32_t block)
{
    if (!audioFile_.isOpen())
        return {};
    auto& shared = Plugin::sharedFileAudioBuffer();
    std::lock_guard lock(shared.mutex);
    shared.prepareSecond(uint32_t(sampleFormat), uint32_t(sampleRate), uint32_t(bitsPerSample), uint32_t(channels));
    uint8_t* out = shared.audio.bytes.data();
    const uint64_t need = shared.audio.bytes.size();
    try {
        if (audioDecompressorOpen_) {
            if (block >= 0)
                fillAudioDecoded(out, need, block);
            else
                lastAudioBlock_ = -256;
        } else if (block >= 0) {
            // Uncompressed samples are read as they lie: the block starts at
            // the sample frame that holds its second's first byte, never
            // inside one.
            const int64_t align = std::max<int64_t>(sourceBlockAlign_, 1);
            fillAudioDirect(out, need, audioStartByte(block) / align * align);
        }
    } catch (...) {
        lastAudioBlock_ = -256;
        throw;
    }
    return std::make_shared<Media::AudioBlockBuffer>(shared.audio);
}

AviFileReader::AviFileReader()
    : InputPlugin(L"AVI/AVI2 File Reader", std::wstring(std::begin(Filter), std::end(Filter) - 1),
                  InputPlugin::FlagVideo | InputPlugin::FlagAudio)
{
}

std::shared_ptr<InputFile> AviFileReader::open(const std::wstring& path, uint32_t track)
{
    return openAs<AviFileInput>(path);
}

} // namespace Plugin
