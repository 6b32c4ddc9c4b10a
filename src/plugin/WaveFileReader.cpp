#include "plugin/WaveFileReader.h"

#include "plugin/SharedFileBuffer.h"
#include "media/AudioBlockBuffer.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Plugin {

namespace {

using Media::RiffFile;

constexpr wchar_t Filter[] = L"WAVファイル (*.wav)\0*.wav\0";
constexpr uint32_t MaxChannels = InputFile::MaxChannels;
constexpr uint32_t MaxSampleRate = InputFile::MaxSampleRate;

} // namespace

WaveFileReader::WavFileInput::FileParse::FileParse(WavFileInput& input) : input_(input)
{
}

void WaveFileReader::WavFileInput::FileParse::open(const std::wstring& path)
{
    constexpr const char* place = "Plugin::WaveFileReader::WavFileInput::FileParse::open";
    file_.open(path, System::File::ModeRead);
    RiffFile riff(file_);
    RiffFile::Chunk riffChunk, chunk;
    if (!riff.getRiffChunk(RiffFile::makeCode("WAVE"), riffChunk))
        throw System::Exception::message(place, "WAVE chunk not found.");
    if (!riff.findChunk(RiffFile::makeCode("fmt "), chunk, riffChunk))
        throw System::Exception::message(place, "fmt chunk not found.");
    // WAVEFORMAT without cbSize has 16 bytes; a shorter one says nothing.
    if (chunk.size > 65535 || chunk.size < 16) {
        System::Log::info(place, "invalid wav fmt size.");
        return;
    }
    auto& format = input_.decompressor_.sourceFormat;
    format.allocMemory(uint32_t(chunk.size));
    file_.readBlock(format.data(), size_t(chunk.size));
    Media::WaveFormatEx& wave = input_.format_;
    std::memcpy(&wave, format.data(), std::min<size_t>(sizeof wave, format.size()));
    if (format.size() < sizeof wave)
        wave.cbSize = 0;

    riffChunk.rewind();
    if (!riff.findChunk(RiffFile::makeCode("data"), chunk, riffChunk))
        throw System::Exception::message(place, "data chunk not found.");
    // Recordings cut short (or written as a stream) claim more than the
    // file holds: the chunk reader cuts the size to the file, and what is
    // there plays.
    uint8_t declared[4];
    file_.seek(int64_t(chunk.start) - 4);
    file_.readBlock(declared, sizeof declared);
    if (RiffFile::le32(declared) > chunk.size)
        System::Log::info(place, "data chunk size exceeds the file. %u > %llu", RiffFile::le32(declared),
                          static_cast<unsigned long long>(chunk.size));
    input_.dataOffset_ = int64_t(chunk.start);
    input_.dataSize_ = int64_t(chunk.size);

    const uint32_t channels = wave.nChannels;
    const uint32_t bits = wave.wBitsPerSample;
    const uint32_t rate = wave.nSamplesPerSec;
    if (channels == 0 || channels > MaxChannels || rate == 0 || rate > MaxSampleRate) {
        System::Log::info(place, "invalid wav format. channels=%u rate=%u", channels, rate);
        return;
    }
    input_.bitsPerSample = int32_t(bits);
    input_.sampleRate = int32_t(rate);
    input_.channels = int32_t(channels);
    input_.blockAlign_ = wave.nBlockAlign != 0 ? wave.nBlockAlign : channels * bits / 8;
    input_.bytesPerSecond_ = wave.nAvgBytesPerSec != 0 ? wave.nAvgBytesPerSec : channels * bits / 8 * rate;
    if (input_.blockAlign_ == 0 || input_.bytesPerSecond_ == 0)
        return;
    const uint64_t dataSize = uint64_t(input_.dataSize_);
    if (uint64_t(input_.bytesPerSecond_) == uint64_t(input_.blockAlign_) * rate)
        input_.audioSampleCount = int64_t(dataSize / input_.blockAlign_);
    else if (wave.wFormatTag == Media::InterleavedAudio::FormatPcm || wave.wFormatTag == Media::InterleavedAudio::FormatFloat)
        input_.audioSampleCount =
            int64_t(double(uint64_t(rate) * (channels * bits / 8)) / double(input_.bytesPerSecond_) * double(dataSize));
    else
        // Compressed samples have no size of their own: the length is the
        // data's duration at the stated byte rate.
        input_.audioSampleCount = int64_t(double(dataSize) / double(input_.bytesPerSecond_) * double(rate));
    input_.flags |= FlagAudio;
}

WaveFileReader::WavFileInput::~WavFileInput() = default;

bool WaveFileReader::WavFileInput::openFile(const std::wstring& path)
{
    {
        FileParse parse(*this);
        parse.open(path);
    }
    if (audioSampleCount <= 0)
        flags &= ~FlagAudio;
    if (hasAudio()) {
        uint32_t outputTag = format_.wFormatTag;
        uint32_t bits = format_.wBitsPerSample;
        if (outputTag != 1 && outputTag != 3) {
            if (decompressor_.initialize()) {
                decompressorOpen_ = true;
                outputTag = decompressor_.outputFormat.wFormatTag;
                bits = decompressor_.outputFormat.wBitsPerSample;
            } else {
                flags &= ~FlagAudio;
            }
        }
        if (outputTag == 1 && (bits == 16 || bits == 24))
            sampleFormat = SampleFormatPcm;
        else if (outputTag == 3 && bits == 32)
            sampleFormat = SampleFormatFloat;
        else
            flags &= ~FlagAudio;
        bitsPerSample = int32_t(bits);
    }
    if (!hasAudio())
        return false;
    audioFile_.open(path, System::File::ModeRead);
    return true;
}

void WaveFileReader::WavFileInput::fillDecoded(uint8_t* out, uint64_t need, int32_t block)
{
    auto& decoder = decompressor_;
    uint64_t filled = 0;
    if (block == lastBlock_ + 1 && lastBlock_ >= 0) {
        sourcePosition_ = resumePosition_;
        filled = decoded_.takePending(decoder, out, need);
    } else {
        // Compressed data decodes from the start of a codec block only: the
        // read begins at the block holding the second's first byte, and the
        // sound decoded before that byte is dropped.
        const int64_t start = int64_t(bytesPerSecond_) * block;
        sourcePosition_ = start / blockAlign_ * blockAlign_;
        decoded_.skip = uint64_t(double(start - sourcePosition_) / bytesPerSecond_ * sampleRate) *
                       decoder.outputFormat.nBlockAlign;
        decoder.discardSourceData();
        decoded_.pendingOffset = 0;
    }
    lastBlock_ = block;
    while (filled < need) {
        // Never more than the decoder's source room: a large byte rate in
        // the header goes in several rounds. Bytes the decoder has not taken
        // yet (its output was full) are decoded after the data's end too.
        const int64_t pieceEnd = std::min(dataSize_, sourcePosition_ + int64_t(bytesPerSecond_));
        if (pieceEnd <= sourcePosition_ && decoder.header.sourceLength == 0)
            break;
        const uint32_t piece =
            uint32_t(std::clamp<int64_t>(pieceEnd - sourcePosition_, 0, decoder.sourceSpaceSize()));
        if (piece > 0) {
            audioFile_.seek(dataOffset_ + sourcePosition_);
            audioFile_.readBlock(decoder.sourceSpace(), piece);
            decoder.addSourceData(piece);
            sourcePosition_ += piece;
            resumePosition_ = sourcePosition_;
        }
        decoder.decode();
        filled += decoded_.takeDecoded(decoder, out, filled, need);
        if (piece == 0 && decoder.decodedBytes == 0)
            break; // the decoder takes nothing more; the rest stays silent
    }
}

std::shared_ptr<Media::AudioBlockBuffer> WaveFileReader::WavFileInput::readAudio(int32_t block)
{
    if (!audioFile_.isOpen())
        return {};
    auto& shared = Plugin::sharedFileAudioBuffer();
    std::lock_guard lock(shared.mutex);
    shared.prepareSecond(uint32_t(sampleFormat), uint32_t(sampleRate), uint32_t(bitsPerSample), uint32_t(channels));
    uint8_t* out = shared.audio.bytes.data();
    const uint64_t need = shared.audio.bytes.size();
    try {
        if (block < 0) {
            lastBlock_ = -256; // before the sound: silence
        } else if (decompressorOpen_) {
            fillDecoded(out, need, block);
        } else {
            // A header whose byte rate is no whole number of sample frames
            // would start later seconds inside a frame, every sample then
            // read from the wrong bytes: each block starts at the frame that
            // holds its second's first byte.
            const int64_t align = std::max<int64_t>(blockAlign_, 1);
            const int64_t start = int64_t(bytesPerSecond_) * block / align * align;
            const int64_t end = std::min(dataSize_, start + int64_t(need));
            if (end > start) {
                audioFile_.seek(dataOffset_ + start);
                audioFile_.readBlock(out, size_t(end - start));
            }
        }
    } catch (...) {
        lastBlock_ = -256;
        throw;
    }
    return std::make_shared<Media::AudioBlockBuffer>(shared.audio);
}

WaveFileReader::WaveFileReader()
    : InputPlugin(L"Wave File Reader", std::wstring(std::begin(Filter), std::end(Filter) - 1), InputPlugin::FlagAudio)
{
}

std::shared_ptr<InputFile> WaveFileReader::open(const std::wstring& path, uint32_t track)
{
    return openAs<WavFileInput>(path);
}

} // namespace Plugin
