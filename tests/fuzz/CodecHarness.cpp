/*
 * Turns one byte string into a video decode or an audio conversion and checks the bounds of what
 * comes out. The first byte picks the path; runVideo and runAudio then take a fixed header, open a
 * decoder, and loop over length-prefixed chunks until the input or the packet limit runs out. The
 * writeCodecInput overloads lay out the same fields in the same order and widths, so a change to
 * one side needs the same change on the other.
 */
#include "fuzz/CodecHarness.h"
#include "fuzz/HarnessSupport.h"

#include "platform/codec/AudioDriver.h"
#include "platform/codec/AudioStream.h"
#include "platform/codec/VideoCodec.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace Fuzz {

namespace {

using namespace Platform::Codec;

enum class Kind : uint8_t { Video = 0, Audio = 1 };

// Pictures stay small so that a run decodes many inputs; odd sides and
// both row orders still come from the input.
constexpr int MaxSide = 256;
// Caps audio pieces as well as video packets.
constexpr size_t MaxPackets = 16;
// Calls per audio piece: enough to take waiting and held output and
// more source; a stream far above its source's rate could go on for long.
constexpr int MaxCallsPerPiece = 6;
// Bytes checked after every output buffer.
constexpr size_t GuardBytes = 64;
// Output the audio stream may hold at once, whatever the rates: a few
// pieces of the largest room (65,535 bytes) or of 4096 samples of 8
// channels.
constexpr size_t MaxHeldOutput = 16u << 20;

// Packet flags.
constexpr uint8_t PacketNotKey = 1;
constexpr uint8_t PacketShortBuffer = 2; // offers one byte less than the picture
// Audio piece flags.
constexpr uint8_t PieceReset = 1;

uint8_t guardByte(size_t i)
{
    // The pattern changes with position, and since 37 is odd the 64 values all differ: i = 0 gives
    // 11, i = 7 gives 270 - 256 = 14. An overrun that writes one repeated value can therefore
    // match at one position at most.
    return uint8_t(i * 37 + 11);
}

// A buffer of `size` bytes followed by the guard band.
std::vector<uint8_t> guardedBuffer(size_t size)
{
    std::vector<uint8_t> buffer(size + GuardBytes);
    for (size_t i = 0; i < GuardBytes; ++i)
        buffer[size + i] = guardByte(i);
    return buffer;
}

// `size` must be the one given to guardedBuffer, as the band is looked for right after it.
void requireGuard(const std::vector<uint8_t>& buffer, size_t size, const char* what)
{
    for (size_t i = 0; i < GuardBytes; ++i)
        require(buffer[size + i] == guardByte(i), what);
}

template <typename T>
void put(std::string& out, T value)
{
    // The argument's type sets how many bytes go out, which is why callers cast sizes and flags:
    // an uncast `? 0 : PacketNotKey` is an int and would write four bytes where one is read.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void runVideo(ByteSource& in)
{
    const uint32_t fourcc = in.take<uint32_t>();
    const int width = std::clamp<int>(in.take<uint16_t>(), 1, MaxSide);
    const int16_t rawHeight = in.take<int16_t>();
    // The sign carries the row order and survives the clamp: -300 becomes -256, and 0 becomes 1.
    const int height = (rawHeight < 0 ? -1 : 1) * std::clamp<int>(std::abs(int(rawHeight)), 1, MaxSide);
    const uint16_t bitCount = in.take<uint16_t>();
    const uint8_t output = in.take<uint8_t>() % 3;
    // A view into the input, not a copy; it is shorter than the stated length when the input ends
    // early.
    const std::string_view extra = in.bytes(in.take<uint16_t>());

    std::unique_ptr<VideoCodec> codec = VideoCodec::open(fourcc);
    if (!codec)
        return;
    VideoFormat source;
    source.width = width;
    source.height = height;
    source.bitCount = bitCount;
    source.compression = fourcc;
    source.extra = extra.empty() ? nullptr : reinterpret_cast<const uint8_t*>(extra.data());
    source.extraSize = uint32_t(extra.size());
    VideoFormat target;
    target.width = width;
    target.height = height;
    target.bitCount = output == 0 ? 16 : output == 1 ? 32 : 24;
    target.compression = output == 0 ? CompressionYuy2 : CompressionRgb;
    // A refused format ends the run here, so end() is reached only after begin() succeeded.
    if (failed(codec->query(source, &target)) || failed(codec->begin(source, target)))
        return;

    // The height's sign is dropped because it gives only the row order, not the size.
    const size_t pictureSize = size_t(dibRowBytes(width, target.bitCount)) * size_t(std::abs(height));
    for (size_t packet = 0; packet < MaxPackets && !in.empty(); ++packet) {
        const std::string_view data = in.bytes(in.take<uint16_t>());
        const uint8_t flags = in.take<uint8_t>();
        // The guard band starts at the offered size, so with the short flag even a write of the
        // full picture's last byte is caught.
        const size_t offered = (flags & PacketShortBuffer) ? pictureSize - 1 : pictureSize;
        std::vector<uint8_t> frame = guardedBuffer(offered);
        // The result is not looked at: a packet may be refused, but the guard must hold either
        // way, and the next packet goes to the same decoder.
        codec->decompress(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()),
                          (flags & PacketNotKey) != 0, frame.data(), uint32_t(offered));
        requireGuard(frame, offered, "a decoded picture stays inside its buffer");
    }
    codec->end();
}

void runAudio(ByteSource& in)
{
    AudioFormat format;
    format.formatTag = in.take<uint16_t>();
    format.channels = in.take<uint16_t>();
    format.samplesPerSec = in.take<uint32_t>();
    format.avgBytesPerSec = in.take<uint32_t>();
    format.blockAlign = in.take<uint16_t>();
    format.bitsPerSample = in.take<uint16_t>();
    const uint16_t outputChannels = in.take<uint16_t>();
    const uint32_t outputRate = in.take<uint32_t>();
    const std::string_view extra = in.bytes(in.take<uint16_t>());
    format.extra = extra.empty() ? nullptr : reinterpret_cast<const uint8_t*>(extra.data());
    format.extraSize = uint32_t(extra.size());

    const auto drivers = findAudioDrivers(format);
    if (drivers.empty())
        return;
    std::unique_ptr<AudioStream> stream;
    if (failed(AudioStream::open(drivers.begin()->second, format, outputChannels, outputRate, stream)))
        return;

    for (size_t piece = 0; piece < MaxPackets && !in.empty(); ++piece) {
        const std::string_view source = in.bytes(in.take<uint16_t>());
        // May be 0, which leaves a destination made of the guard band alone.
        const uint16_t room = in.take<uint16_t>();
        if (in.take<uint8_t>() & PieceReset)
            stream->reset();
        size_t position = 0;
        // Each call gets the source left by the one before: if 400 of 1000 bytes were used, the
        // next is offered 600 from offset 400. Once the source is used up, calls go on with length
        // 0 to draw held output. Source still left after the last call is dropped.
        for (int call = 0; call < MaxCallsPerPiece; ++call) {
            std::vector<uint8_t> destination = guardedBuffer(room);
            uint32_t used = 0;
            uint32_t produced = 0;
            const uint32_t length = uint32_t(source.size() - position);
            const Result result =
                stream->convert(reinterpret_cast<const uint8_t*>(source.data()) + position, length, used,
                                destination.data(), room, produced);
            requireGuard(destination, room, "converted sound stays inside its buffer");
            // Has to come before `position += used`; a larger value would make the next
            // `source.size() - position` wrap around. These checks also apply to a call that
            // failed.
            require(used <= length, "the source taken is inside the source given");
            require(produced <= room, "the sound reported written fits its buffer");
            require(stream->largestOutputHeld() <= MaxHeldOutput, "the sound held at once stays bounded");
            position += used;
            // A call that neither takes nor gives anything ends the piece early.
            if (failed(result) || (used == 0 && produced == 0))
                break;
        }
    }
}

} // namespace

void runCodec(const uint8_t* data, size_t size)
{
    ByteSource in(data, size);
    // Only the lowest bit counts, so every first byte is valid: 2 means video, 3 audio.
    if (Kind(in.take<uint8_t>() & 1) == Kind::Video)
        runVideo(in);
    else
        runAudio(in);
}

std::string writeCodecInput(const CodecVideoInput& input)
{
    std::string out;
    put(out, uint8_t(Kind::Video));
    put(out, input.fourcc);
    put(out, input.width);
    put(out, input.height);
    put(out, input.bitCount);
    put(out, input.output);
    // The length prefix has 16 bits, so `extra` and each packet's data must stay within 65,535
    // bytes for the reader to find the next field.
    put(out, uint16_t(input.extra.size()));
    out += input.extra;
    for (const auto& packet : input.packets) {
        put(out, uint16_t(packet.data.size()));
        out += packet.data;
        // PacketShortBuffer is never set here, so written inputs offer room for the full picture.
        put(out, uint8_t(packet.keyFrame ? 0 : PacketNotKey));
    }
    return out;
}

std::string writeCodecInput(const CodecAudioInput& input)
{
    std::string out;
    put(out, uint8_t(Kind::Audio));
    put(out, input.formatTag);
    put(out, input.channels);
    put(out, input.rate);
    put(out, input.avgBytesPerSec);
    put(out, input.blockAlign);
    put(out, input.bitsPerSample);
    put(out, input.outputChannels);
    put(out, input.outputRate);
    put(out, uint16_t(input.extra.size()));
    out += input.extra;
    for (const auto& piece : input.pieces) {
        put(out, uint16_t(piece.source.size()));
        out += piece.source;
        put(out, piece.room);
        // Follows the source and the room, though the reader acts on it before converting the
        // piece.
        put(out, uint8_t(piece.resetFirst ? PieceReset : 0));
    }
    return out;
}

} // namespace Fuzz
