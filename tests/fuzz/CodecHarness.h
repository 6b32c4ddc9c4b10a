#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The decoding layer over FFmpeg (Platform::Codec) as the AVI and WAV
// readers drive it: a video decoder opened for a FourCC and a picture
// format, fed packets, or an audio conversion opened for a WAVE format and
// an output channel count and rate, fed source in pieces with destinations
// of varying room. Every output buffer has a guard band after it that must
// stay untouched, and what a call reports it wrote must fit its buffer.
// Listed in Harnesses.cpp.
namespace Fuzz {

void runCodec(const uint8_t* data, size_t size);

// The harness's input, written by the seed writer from frames and sound
// that FFmpeg's encoders made.
struct CodecVideoInput {
    uint32_t fourcc = 0;
    uint16_t width = 0;
    int16_t height = 0; // negative: top row first
    uint16_t bitCount = 0;
    uint8_t output = 0; // 0 "YUY2", 1 32-bit BGRA, 2 24-bit BGR
    std::string extra;
    struct Packet {
        std::string data;
        bool keyFrame = true;
    };
    std::vector<Packet> packets;
};

struct CodecAudioInput {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t outputChannels = 0;
    uint32_t outputRate = 0;
    std::string extra;
    struct Piece {
        std::string source;
        uint16_t room = 0; // bytes of destination offered
        bool resetFirst = false;
    };
    std::vector<Piece> pieces;
};

std::string writeCodecInput(const CodecVideoInput& input);
std::string writeCodecInput(const CodecAudioInput& input);

} // namespace Fuzz
