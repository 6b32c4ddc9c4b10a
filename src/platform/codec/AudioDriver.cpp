/*
 * Finds the FFmpeg decoders for a WAVE format. The format is first reduced to a codec ID, from its
 * tag or from the sub-format of an extensible header; an ID of none ends the search with an empty
 * map. Otherwise a process-wide table, filled on first request and guarded by a mutex, supplies
 * the decoders keyed by priority.
 */
#include "platform/codec/AudioDriver.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace Platform::Codec {

namespace {

// KSDATAFORMAT_SUBTYPE_* GUIDs share these 14 bytes after the 2-byte tag.
constexpr uint8_t ExtensibleGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Integer and float samples inside WAVE_FORMAT_EXTENSIBLE decode through
// FFmpeg's PCM decoders, chosen by the container sample size.
AVCodecID pcmCodec(uint16_t subTag, uint16_t bits)
{
    if (subTag == FormatPcm) {
        switch (bits) {
        case 8: return AV_CODEC_ID_PCM_U8;
        case 16: return AV_CODEC_ID_PCM_S16LE;
        case 24: return AV_CODEC_ID_PCM_S24LE;
        case 32: return AV_CODEC_ID_PCM_S32LE;
        default: return AV_CODEC_ID_NONE;
        }
    }
    if (subTag == FormatFloat) {
        switch (bits) {
        case 32: return AV_CODEC_ID_PCM_F32LE;
        case 64: return AV_CODEC_ID_PCM_F64LE;
        default: return AV_CODEC_ID_NONE;
        }
    }
    return AV_CODEC_ID_NONE;
}

AVCodecID codecFromTag(uint16_t tag)
{
    // FFmpeg expects a list of tables ended by a null pointer; a tag missing from the table gives
    // AV_CODEC_ID_NONE.
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    return av_codec_get_id(tables, tag);
}

AVCodecID codecOf(const AudioFormat& format)
{
    if (format.formatTag == FormatPcm || format.formatTag == FormatFloat)
        return AV_CODEC_ID_NONE;
    if (format.formatTag == FormatExtensible) {
        // cbSize 22: valid bits (2), channel mask (4), sub-format GUID (16).
        if (!format.extra || format.extraSize < 22)
            return AV_CODEC_ID_NONE;
        // Skips the valid bits and the channel mask (2 + 4 bytes); the 16-byte GUID then ends
        // exactly at byte 22.
        const uint8_t* guid = format.extra + 6;
        if (std::memcmp(guid + 2, ExtensibleGuidTail, sizeof ExtensibleGuidTail) != 0)
            return AV_CODEC_ID_NONE;
        // The tag is the GUID's first two bytes, low byte first: 0x55, 0x00 gives 0x0055.
        uint16_t subTag = uint16_t(guid[0] | (guid[1] << 8));
        if (subTag == FormatPcm || subTag == FormatFloat)
            return pcmCodec(subTag, format.bitsPerSample);
        // An extensible format nested in itself names no codec.
        if (subTag == FormatExtensible)
            return AV_CODEC_ID_NONE;
        return codecFromTag(subTag);
    }
    return codecFromTag(format.formatTag);
}

class DriverTable {
public:
    std::map<uint32_t, AudioDriver> find(AVCodecID id)
    {
        // Held while the table is filled as well, so two threads asking for the same codec do not
        // both walk the decoder list.
        std::lock_guard lock(mutex_);
        auto found = table_.find(id);
        if (found != table_.end())
            return found->second;
        // FFmpeg lists its own decoders before the ones wrapping outside
        // libraries; that order is the priority.
        std::map<uint32_t, AudioDriver> drivers;
        // Priorities start at 1 and rise in listing order, so the first entry of the map is the
        // preferred decoder.
        uint32_t priority = 1;
        void* iterator = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&iterator)) {
            if (codec->id == id && av_codec_is_decoder(codec) && codec->type == AVMEDIA_TYPE_AUDIO)
                drivers[priority++] = AudioDriver{codec};
        }
        // An empty result is stored too, so a codec without a decoder is not searched for again.
        // Callers get a copy and cannot alter the table.
        table_.emplace(id, drivers);
        return drivers;
    }

private:
    std::mutex mutex_;
    std::unordered_map<int, std::map<uint32_t, AudioDriver>> table_;
};

DriverTable& driverTable()
{
    // Built on first use; the language makes this initialisation thread-safe.
    static DriverTable table;
    return table;
}

} // namespace

std::map<uint32_t, AudioDriver> findAudioDrivers(const AudioFormat& format)
{
    AVCodecID id = codecOf(format);
    if (id == AV_CODEC_ID_NONE)
        return {};
    return driverTable().find(id);
}

const char* audioDriverName(const AudioDriver& driver)
{
    return driver ? static_cast<const AVCodec*>(driver.codec)->name : "none";
}

} // namespace Platform::Codec
