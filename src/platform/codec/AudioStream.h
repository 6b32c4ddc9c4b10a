#pragma once

#include "platform/codec/AudioDriver.h"
#include "platform/codec/AudioFormat.h"
#include "platform/codec/Result.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Platform::Codec {

// An open conversion from a compressed format to interleaved 16-bit PCM of
// a given channel count and rate: what a conversion stream of the audio
// compression manager is.
//
// convert takes whole packets only (codec frames found by FFmpeg's parser,
// or whole blocks of the format's block alignment) and leaves the rest of
// the source for the next call. It never writes past the destination: PCM
// that does not fit waits inside the stream and comes first next time, and
// while PCM waits no more source is taken. A damaged packet is skipped, as
// a player would, so one bad frame costs its own sound only. The output of
// one call is made in pieces no larger than the destination (or a few
// thousand samples), so a frame at a far lower rate than the output never
// comes out whole at once.
class AudioStream {
public:
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // Opens `driver` for `source`; the output has `channels` (1 to 8) and
    // `rate` (1 to 768000).
    static Result open(const AudioDriver& driver, const AudioFormat& source, uint16_t channels, uint32_t rate,
                       std::unique_ptr<AudioStream>& stream);

    Result convert(const uint8_t* source, uint32_t sourceLength, uint32_t& sourceUsed, uint8_t* destination,
                   uint32_t destinationLength, uint32_t& destinationUsed);

    // The most bytes of output PCM the stream has held at once since it was
    // opened: a little more than the largest destination it was given,
    // whatever the rates.
    size_t largestOutputHeld() const;

    // Forgets everything between calls (waiting PCM, partial frames), for a
    // jump to another place of the stream.
    void reset();

private:
    struct State;
    explicit AudioStream(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

} // namespace Platform::Codec
