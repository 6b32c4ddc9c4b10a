/*
 * Builds complete AVI and WAV images in memory as byte strings; saving them is left to the caller.
 * The put functions append little-endian numbers, chunk() and list() wrap payloads with their
 * sizes, and makeAvi() and makeWav() nest those pieces from a layout struct whose defaults already
 * describe a usable file. Picture and sound bytes follow from frame and sample numbers, so a test
 * can recompute what a reader should return. AVI indexes need file offsets before the file exists,
 * so makeAvi() first measures the header list, then places the chunks, and finally builds the
 * header again with the real offsets.
 */
#pragma once

// Test helper: writes real AVI and WAV files byte by byte, so that the
// readers meet the layouts (and the damage) they must handle.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace RiffTest {

// Only the low 16 bits of v are written, low byte first: 0x1234 becomes 34 12. put32() and put64()
// build on this, so they share its byte order.
inline void put16(std::string& out, uint32_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}
inline void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline void put64(std::string& out, uint64_t v)
{
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}
// Overwrites four bytes in place, low byte first, without growing the string, so at + 4 must not
// exceed out.size().
inline void patch32(std::string& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The size field holds the payload length without the pad byte, yet the pad is part of the
// returned string. A 5-byte payload gives 4 + 4 + 5 + 1 = 14 bytes with size 5. Padding keeps the
// next chunk on an even offset, and an enclosing list counts it in its own size.
inline std::string chunk(const std::string& code, const std::string& payload)
{
    std::string out = code;
    put32(out, uint32_t(payload.size()));
    out += payload;
    if (payload.size() % 2)
        out.push_back('\0');
    return out;
}
// The four type characters are part of the payload, so the size is 4 larger than the contents, and
// the contents begin 12 bytes after the list's start.
inline std::string list(const std::string& code, const std::string& type, const std::string& payload)
{
    return chunk(code, type + payload);
}

// Frame f of an uncompressed picture: byte i is (f * 37 + i) & 0xFF.
inline std::string frameBytes(int frame, size_t size)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = char((frame * 37 + int(i)) & 0xFF);
    return out;
}

// Interleaved 16-bit sample s of channel c.
inline int16_t sampleValue(int64_t s, int c)
{
    // For s and c from 0 up, the result stays within -10000..9999, so the cast loses nothing.
    // Sample 10 of channel 1 is 70 + 1000 - 10000 = -8930.
    return int16_t((s * 7 + c * 1000) % 20000 - 10000);
}
// Values depend on the absolute sample number, so chunks made with consecutive ranges join into
// one unbroken signal. The result has count * channels * 2 bytes.
inline std::string pcm16(int64_t first, int64_t count, int channels)
{
    std::string out;
    for (int64_t s = first; s < first + count; ++s)
        for (int c = 0; c < channels; ++c)
            put16(out, uint16_t(sampleValue(s, c)));
    return out;
}

// Describes one AVI for makeAvi(). The fields are not checked against each other: frameData and
// keyFrames, when not empty, need at least `frames` entries, because they are indexed by frame
// number.
struct AviLayout {
    enum Index { None, Idx1Relative, Idx1Absolute, OpenDml };

    int width = 8;
    int height = 4; // negative: top-down
    uint16_t bits = 24;
    // Must stay four characters long, since it is pasted into the stream header and another length
    // would shift each field behind it.
    std::string handler = std::string(4, '\0');
    uint32_t compression = 0;
    int frames = 5;
    uint32_t rate = 25, scale = 1;
    int64_t videoLength = -1; // the header's length; -1: the frame count

    bool audio = true;
    uint32_t sampleRate = 8000;
    int channels = 2;
    // Goes into the sound stream's header as it stands, for PCM and compressed sound alike; it
    // does not follow `channels`, so 4 fits only 16-bit stereo.
    uint32_t sampleSize = 4;
    int64_t audioSamples = 8000 * 2 + 1000; // per channel
    // Must be above 0 while PCM is written, or the loop that writes the remaining sound would not
    // advance. With the defaults, five frames are each followed by 3000 samples and a last chunk
    // holds the other 2000.
    int64_t audioChunkSamples = 3000;

    Index index = Idx1Relative;
    bool secondRiff = false; // OpenDml: frames from 3 on in an "AVIX" part

    // Compressed frames, in place of the pictures (sizes and key flags).
    std::vector<std::string> frameData;
    std::vector<bool> keyFrames;
    std::string videoFormatExtra;

    // Compressed sound, in place of the PCM: its format and its chunks, with
    // the stream header's rate, scale and length.
    std::string audioFormat;
    std::vector<std::string> audioChunks;
    // Used only when audioFormat is not empty; otherwise the stream header takes its values from
    // the PCM fields.
    uint32_t audioRate = 0, audioScale = 0, audioLength = 0;
    // The PCM stream's byte rate in its headers; 0: sample rate x frame size.
    uint32_t pcmByteRate = 0;
};

inline uint32_t frameSize(const AviLayout& s)
{
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, stored as 16.
    // The absolute height makes top-down pictures the same size as bottom-up ones.
    return uint32_t((s.width * s.bits / 8 + 3) / 4 * 4 * std::abs(s.height));
}

// Returns the 56-byte body of a "strh" chunk; type and handler must be four characters each. Rate
// divided by scale gives units per second: 25 / 1 for the default video, 32000 / 4 = 8000 for the
// default PCM.
inline std::string streamHeader(const char* type, const std::string& handler, uint32_t scale, uint32_t rate,
                                uint32_t length, uint32_t sampleSize)
{
    std::string h = type + handler;
    put32(h, 0);
    put32(h, 0);
    put32(h, 0);
    put32(h, scale);
    put32(h, rate);
    put32(h, 0);
    put32(h, length);
    put32(h, 0);
    put32(h, 0xFFFFFFFF);
    put32(h, sampleSize);
    put64(h, 0);
    return h;
}

// The top OpenDML index, which points at the "ix" chunks. Each entry takes 16 bytes, the four
// 32-bit words announced in the first field, so the length depends on the number of entries and
// not on their values. makeAvi() relies on that when it measures with zeros.
inline std::string superIndex(const std::string& id, const std::vector<std::pair<uint64_t, uint32_t>>& entries)
{
    std::string p;
    put16(p, 4);
    p.push_back(0);
    p.push_back(0);
    put32(p, uint32_t(entries.size()));
    p += id;
    put32(p, 0);
    put32(p, 0);
    put32(p, 0);
    for (auto [offset, size] : entries) {
        put64(p, offset);
        put32(p, size);
        put32(p, 0);
    }
    return chunk("indx", p);
}

struct Placed {
    uint64_t data; // file offset of the data
    uint32_t size;
    bool key;
};

// The OpenDML index of single chunks, two 32-bit words per entry. Offsets count from base to the
// data, past the 8-byte chunk header, so a first chunk placed at base gets offset 8. The top bit
// of the size marks a frame that is not a key frame. "00dc" yields a chunk named "ix00".
inline std::string standardIndex(const std::string& id, uint64_t base, const std::vector<Placed>& entries)
{
    std::string p;
    put16(p, 2);
    p.push_back(0);
    p.push_back(1);
    put32(p, uint32_t(entries.size()));
    p += id;
    put64(p, base);
    put32(p, 0);
    for (const Placed& e : entries) {
        put32(p, uint32_t(e.data - base));
        put32(p, e.size | (e.key ? 0 : 0x80000000u));
    }
    return chunk(std::string("ix") + id.substr(0, 2), p);
}

inline std::string makeAvi(const AviLayout& s)
{
    const bool odml = s.index == AviLayout::OpenDml;
    auto videoPayload = [&](int f) {
        return s.frameData.empty() ? frameBytes(f, frameSize(s)) : s.frameData[size_t(f)];
    };
    auto isKey = [&](int f) { return s.keyFrames.empty() ? true : bool(s.keyFrames[size_t(f)]); };
    const char* videoCode = s.compression == 0 && s.frameData.empty() ? "00db" : "00dc";

    // Runs twice, with placeholder and then with real index entries. Both runs must give the same
    // length, so nothing here may vary in size with the entries' values.
    auto makeHdrl = [&](const std::vector<std::pair<uint64_t, uint32_t>>& videoSuper,
                        const std::vector<std::pair<uint64_t, uint32_t>>& audioSuper) {
        std::string bih;
        put32(bih, 40);
        put32(bih, uint32_t(s.width));
        put32(bih, uint32_t(s.height));
        put16(bih, 1);
        put16(bih, s.bits);
        put32(bih, s.compression);
        put32(bih, frameSize(s));
        put32(bih, 0);
        put32(bih, 0);
        put32(bih, 0);
        put32(bih, 0);
        bih += s.videoFormatExtra;
        const uint32_t length = uint32_t(s.videoLength >= 0 ? s.videoLength : s.frames);
        std::string strl = chunk("strh", streamHeader("vids", s.handler, s.scale, s.rate, length, 0)) +
                           chunk("strf", bih);
        if (odml)
            strl += superIndex("00dc", videoSuper);
        // The main header is all zeros, so picture size, frame rate and length stand only in the
        // stream headers and formats.
        std::string hdrl = chunk("avih", std::string(56, '\0')) + list("LIST", "strl", strl);
        if (s.audio) {
            std::string wave;
            const uint32_t align = uint32_t(s.channels * 2);
            put16(wave, 1);
            put16(wave, uint32_t(s.channels));
            put32(wave, s.sampleRate);
            const uint32_t byteRate = s.pcmByteRate ? s.pcmByteRate : s.sampleRate * align;
            put32(wave, byteRate);
            put16(wave, align);
            put16(wave, 16);
            const bool packed = !s.audioFormat.empty();
            std::string strlA =
                chunk("strh", streamHeader("auds", std::string(4, '\0'), packed ? s.audioScale : align,
                                           packed ? s.audioRate : byteRate,
                                           packed ? s.audioLength : uint32_t(s.audioSamples), s.sampleSize)) +
                chunk("strf", packed ? s.audioFormat : wave);
            if (odml)
                strlA += superIndex("01wb", audioSuper);
            hdrl += list("LIST", "strl", strlA);
        }
        if (odml)
            hdrl += list("LIST", "odml", chunk("dmlh", std::string(4, '\0')));
        return list("LIST", "hdrl", hdrl);
    };

    // With the default five frames and a second part, frames 0 to 2 go here and 3 to 4 into
    // "AVIX". The sound stays entirely in the first part.
    const int firstPartFrames = odml && s.secondRiff ? std::min(3, s.frames) : s.frames;
    std::vector<std::pair<uint64_t, uint32_t>> videoSuper(odml ? (s.secondRiff ? 2 : 1) : 0, {0, 0});
    std::vector<std::pair<uint64_t, uint32_t>> audioSuper(odml && s.audio ? 1 : 0, {0, 0});
    // The vectors already have their final number of entries, so this length also holds for the
    // finished header and the offsets below can be built on it.
    const size_t hdrlSize = makeHdrl(videoSuper, audioSuper).size();

    // The first part: frames interleaved with sound chunks.
    const uint64_t moviData = 12 + hdrlSize + 12;
    std::string movi;
    std::vector<Placed> video, sound;
    int64_t sample = 0;
    for (const std::string& packet : s.audioChunks) {
        sound.push_back({moviData + movi.size() + 8, uint32_t(packet.size()), true});
        movi += chunk("01wb", packet);
    }
    // Ready-made packets replace the PCM, so marking all samples as written keeps both sound loops
    // below from adding any.
    if (!s.audioChunks.empty())
        sample = s.audioSamples;
    for (int f = 0; f < firstPartFrames; ++f) {
        std::string payload = videoPayload(f);
        // The position is taken before the chunk is appended; the 8 skips its code and size.
        video.push_back({moviData + movi.size() + 8, uint32_t(payload.size()), isKey(f)});
        movi += chunk(videoCode, payload);
        if (s.audio && sample < s.audioSamples) {
            const int64_t count = std::min(s.audioChunkSamples, s.audioSamples - sample);
            std::string pcm = pcm16(sample, count, s.channels);
            sound.push_back({moviData + movi.size() + 8, uint32_t(pcm.size()), true});
            movi += chunk("01wb", pcm);
            sample += count;
        }
    }
    while (s.audio && sample < s.audioSamples) {
        const int64_t count = std::min(s.audioChunkSamples, s.audioSamples - sample);
        std::string pcm = pcm16(sample, count, s.channels);
        sound.push_back({moviData + movi.size() + 8, uint32_t(pcm.size()), true});
        movi += chunk("01wb", pcm);
        sample += count;
    }
    if (odml) {
        std::string ix = standardIndex("00dc", moviData, video);
        // Here the offset is that of the "ix" chunk's header and the size includes that header,
        // unlike the entries for frames. It must be read before the chunk is appended.
        videoSuper[0] = {moviData + movi.size(), uint32_t(ix.size())};
        movi += ix;
        if (s.audio) {
            std::string ixA = standardIndex("01wb", moviData, sound);
            audioSuper[0] = {moviData + movi.size(), uint32_t(ixA.size())};
            movi += ixA;
        }
    }
    std::string body = list("LIST", "movi", movi);
    if (s.index == AviLayout::Idx1Relative || s.index == AviLayout::Idx1Absolute) {
        std::string idx;
        // Relative offsets count from the "movi" type, absolute ones from the start of the file.
        // Both point at the chunk header, hence the 8 taken off below: the default first frame
        // gets 4 or 324.
        const uint64_t base = s.index == AviLayout::Idx1Relative ? moviData - 4 : 0;
        // In file order, as writers make it: the first entry decides how
        // offsets count.
        std::vector<std::pair<Placed, const char*>> all;
        for (const Placed& p : video)
            all.push_back({p, videoCode});
        for (const Placed& p : sound)
            all.push_back({p, "01wb"});
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first.data < b.first.data; });
        for (const auto& [p, code] : all) {
            idx += code;
            put32(idx, p.key ? 0x10 : 0);
            put32(idx, uint32_t(p.data - 8 - base));
            put32(idx, p.size);
        }
        body += chunk("idx1", idx);
    }
    std::string second;
    if (odml && s.secondRiff) {
        // The first RIFF's whole length: its 12-byte header, the header list and the body. The
        // second part's data follows two more 12-byte headers.
        const uint64_t secondStart = 12 + hdrlSize + body.size();
        const uint64_t secondData = secondStart + 12 + 12;
        std::string movi2;
        std::vector<Placed> video2;
        for (int f = firstPartFrames; f < s.frames; ++f) {
            std::string payload = videoPayload(f);
            video2.push_back({secondData + movi2.size() + 8, uint32_t(payload.size()), isKey(f)});
            movi2 += chunk(videoCode, payload);
        }
        std::string ix = standardIndex("00dc", secondData, video2);
        videoSuper[1] = {secondData + movi2.size(), uint32_t(ix.size())};
        movi2 += ix;
        second = list("RIFF", "AVIX", list("LIST", "movi", movi2));
    }
    // Must come after both index vectors are filled. The first RIFF size leaves out the second
    // part, which follows as a RIFF of its own.
    std::string file = list("RIFF", "AVI ", makeHdrl(videoSuper, audioSuper) + body);
    return file + second;
}

// Describes one WAV for makeWav(). The all-ones defaults of blockAlign and bytesPerSecond ask for
// derived values, so a test can still store 0 or another wrong number.
struct WavLayout {
    uint16_t tag = 1;
    int channels = 2;
    uint32_t sampleRate = 8000;
    uint16_t bits = 16;
    uint16_t blockAlign = 0xFFFF;   // 0xFFFF: channels * bits / 8
    uint32_t bytesPerSecond = 0xFFFFFFFF;
    std::string extra;              // appended after the 16-byte format
    std::string data;
    bool dataFirst = false;
    std::string otherChunk = "LIST"; // one chunk to skip before the format
};

inline std::string makeWav(const WavLayout& s)
{
    std::string fmt;
    // Stereo at 16 bits gives 2 * 16 / 8 = 4 bytes, and at 8000 samples per second 32000 bytes per
    // second.
    const uint16_t align = s.blockAlign != 0xFFFF ? s.blockAlign : uint16_t(s.channels * s.bits / 8);
    put16(fmt, s.tag);
    put16(fmt, uint32_t(s.channels));
    put32(fmt, s.sampleRate);
    put32(fmt, s.bytesPerSecond != 0xFFFFFFFF ? s.bytesPerSecond : s.sampleRate * s.channels * s.bits / 8);
    put16(fmt, align);
    put16(fmt, s.bits);
    // Appended without a length field of its own, so a format that needs one must carry it in
    // `extra`.
    fmt += s.extra;
    std::string body = s.otherChunk.empty() ? std::string() : list(s.otherChunk, "INFO", chunk("ISFT", "test"));
    if (s.dataFirst)
        body += chunk("data", s.data) + chunk("fmt ", fmt);
    else
        body += chunk("fmt ", fmt) + chunk("data", s.data);
    return list("RIFF", "WAVE", body);
}

} // namespace RiffTest
