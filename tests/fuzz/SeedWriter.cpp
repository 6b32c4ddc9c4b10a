// Writes the first corpus of every harness into a folder per reader, with
// the program's own writers where it has one (settings, project, scene and
// alias files, PNG and JPEG images), the test writers of AVI and WAV
// files, and FFmpeg's encoders for the decoding layer; run by tools/fuzz.sh.
#include "fuzz/CodecHarness.h"
#include "fuzz/FileHarnesses.h"
#include "fuzz/Harnesses.h"
#include "platform/codec/TestEncoder.h"
#include "plugin/RiffWriter.h"

#include "edit/EditService.h"
#include "edit/LayerObjectManager.h"
#include "edit/ProjectEffects.h"
#include "edit/UpdateSection.h"
#include "effect/builtin/BuiltinCatalogue.h"
#include "platform/imaging/ImageEncoder.h"
#include "system/IniFile.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

namespace {

void write(const std::filesystem::path& folder, const char* name, const std::string& bytes)
{
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

std::string bmp(int width, int height)
{
    using namespace RiffTest;
    const uint32_t stride = uint32_t(width * 3 + 3) / 4 * 4;
    const uint32_t pixels = stride * uint32_t(std::abs(height));
    std::string out = "BM";
    put32(out, 54 + pixels);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, pixels);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (uint32_t i = 0; i < pixels; ++i)
        out.push_back(char(i * 37));
    return out;
}

std::string tga(int width, int height, bool rle)
{
    using namespace RiffTest;
    std::string out(2, '\0');
    out.push_back(char(rle ? 10 : 2));
    out.append(9, '\0');
    put16(out, uint32_t(width));
    put16(out, uint32_t(height));
    out.push_back(32);
    out.push_back(8);
    for (int i = 0; i < width * height; ++i) {
        if (rle)
            out.push_back(char(0));
        for (int c = 0; c < 4; ++c)
            out.push_back(char(i * 11 + c));
    }
    return out;
}

// A project of two scenes with objects of every item kind, a group and a
// filter, written as a project, a scene and an alias file.
void writeEditFiles(const std::filesystem::path& root)
{
    ProjectTest::Registry registry;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    Edit::EditService& service = *Edit::EditService::instance();
    Edit::ObjectPtr rich;
    {
        Edit::UpdateSection section(&service);
        section.updateLayer = true;
        rich = section.scene->createObjectWithEffect(ProjectTest::richInput, 0, 0, 29);
        section.scene->createObjectWithEffect(ProjectTest::movieInput, 1, 10, 59);
        section.scene->createObjectWithEffect(ProjectTest::groupControl, 2, 0, 99);
        section.scene->createObjectWithEffect(ProjectTest::blurFilter, 3, 5, 15);
    }
    std::filesystem::create_directories(root / "project");
    std::filesystem::create_directories(root / "scene");
    std::filesystem::create_directories(root / "alias");
    service.project.saveProjectFile((root / "project" / "objects.plp2").wstring());
    service.project.saveSceneFile((root / "scene" / "objects.scene").wstring(), service.currentScene());
    System::IniFile::Save writer((root / "alias" / "object.object").wstring());
    writer.writeSection("Object");
    Edit::LayerObjectManager::writeObjectFlags(writer, *rich);
    rich->saveEffectIniFile(writer, "Object");
}

// A project of the program's own effects: one object of every built-in
// effect that can stand first on an object, each on a layer of its own,
// with a section point; written after the test registry of writeEditFiles
// has gone, so that these effects are the registry.
void writeStartUpProject(const std::filesystem::path& root)
{
    Fuzz::makeStartUpWorld();
    Edit::EditService& service = *Edit::EditService::instance();
    int layer = 0;
    for (const Effect::CatalogueEntry& entry : Effect::builtinCatalogue()) {
        if (!entry.add)
            continue;
        try {
            Edit::UpdateSection section(&service);
            section.updateLayer = true;
            Edit::ObjectPtr object = section.scene->createObjectWithEffect(entry.name, layer, 0, 59);
            object->createSection(30, nullptr);
            ++layer;
        } catch (const std::exception&) {
            // Not an effect an object can begin with.
        }
    }
    std::filesystem::create_directories(root / "project_roundtrip");
    service.project.saveProjectFile((root / "project_roundtrip" / "builtin.plp2").wstring());
    // At exit the software driver may go before the pipelines it made.
    std::fflush(nullptr);
    std::_Exit(0);
}

void writeImages(const std::filesystem::path& root)
{
    constexpr uint32_t width = 6;
    constexpr uint32_t height = 4;
    std::vector<uint8_t> pixels(width * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 29);
    Platform::Imaging::EncodeRequest request;
    request.pixels = pixels.data();
    request.width = width;
    request.height = height;
    request.pitch = width * 4;
    std::string error;
    for (const auto& [reader, name, container] :
         {std::tuple{"png", "small.png", Platform::Imaging::Container::Png},
          std::tuple{"jpeg", "small.jpg", Platform::Imaging::Container::Jpeg}}) {
        std::filesystem::create_directories(root / reader);
        request.container = container;
        Platform::Imaging::encodeImage((root / reader / name).wstring(), request, error);
    }
}

// The plug-in table harness's input: little-endian values and texts of a
// length byte (top bit: a null pointer) and 16-bit characters.
struct TableBytes {
    std::string bytes;

    template <typename T>
    TableBytes& put(T value)
    {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    TableBytes& text(const std::u16string& value)
    {
        put(uint8_t(value.size()));
        for (char16_t c : value)
            put(uint16_t(c));
        return *this;
    }
    TableBytes& null() { return put(uint8_t(0x80)); }
};

// A filter plug-in of both media with one item of every kind.
std::string filterTable()
{
    TableBytes t;
    t.put(uint8_t(0)).put(int32_t(3)).text(u"Blur").null().text(u"Blur by plug-in").put(uint8_t(8));
    t.put(uint8_t(0)).text(u"Size").put(10.0).put(0.0).put(100.0).put(0.5);
    t.put(uint8_t(1)).text(u"Mirror").put(uint8_t(1));
    t.put(uint8_t(2)).text(u"Colour").put(int32_t(0xff8000));
    t.put(uint8_t(3)).text(u"Mode").put(int32_t(2)).put(uint8_t(2)).text(u"Fast").put(int32_t(1)).text(u"Fine").put(
        int32_t(2));
    t.put(uint8_t(4)).text(u"Mask").text(u"mask.png").put(uint8_t(1)).text(u"Image").text(u"*.png;*.bmp");
    t.put(uint8_t(5)).text(u"State").put(int32_t(16)).put(uint8_t(0x55));
    t.put(uint8_t(6)).text(u"More").put(uint8_t(0));
    t.put(uint8_t(7)).text(u"dial").text(u"Unknown").put(uint8_t(0));
    return t.bytes;
}

// An input plug-in that opens a file of 24-bit frames and 16-bit stereo
// sound, or (`fourCC`) of 16-bit-per-channel frames in several tracks.
std::string inputTable(bool fourCC)
{
    TableBytes t;
    t.put(uint8_t(1)).put(int32_t(fourCC ? 0x23 : 0x03)).text(u"Reader").put(uint8_t(1)).text(u"Clips").text(
        u"*.clp").text(u"Clip reader");
    t.put(uint8_t(3));
    for (int32_t answer : {2, 1, 1, 0})
        t.put(answer);
    t.put(int32_t(0x13)).put(int32_t(30000)).put(int32_t(1001)).put(int32_t(12)).put(int32_t(48000));
    t.put(int32_t(8)).put(int32_t(4)).put(uint16_t(fourCC ? 64 : 24)).put(uint8_t(fourCC ? 2 : 0)).put(uint32_t(0));
    t.put(uint16_t(1)).put(uint16_t(2)).put(uint32_t(48000)).put(uint16_t(16));
    t.put(int32_t(45)).put(uint8_t(0x5a)).put(uint8_t(1));
    return t.bytes;
}

// --- the decoding layer: real frames and sound of every codec the AVI and
// WAV readers find through FFmpeg's RIFF tables, made by whatever encoders
// this FFmpeg has ---

// The harness's input is read with a length limit (tools/fuzz.sh).
constexpr size_t MaxSeedBytes = 65536;

bool usableEncoder(const AVCodec* encoder)
{
    return encoder && !(encoder->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE));
}

std::string bytesAfter(const std::vector<uint8_t>& format, size_t header)
{
    return format.size() > header ? std::string(format.begin() + ptrdiff_t(header), format.end()) : std::string();
}

uint32_t read32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

uint16_t read16(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

struct RiffCodec {
    AVCodecID id;
    unsigned int tag;
};

// Every codec with an encoder here that the RIFF table maps, with the tag
// the table gives it; each once.
std::vector<RiffCodec> riffCodecs(const AVCodecTag* table)
{
    const AVCodecTag* const tables[] = {table, nullptr};
    std::set<int> seen;
    std::vector<RiffCodec> codecs;
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator)) {
        unsigned int tag = 0;
        if (av_codec_is_encoder(codec) && seen.insert(codec->id).second && av_codec_get_tag2(tables, codec->id, &tag))
            codecs.push_back({codec->id, tag});
    }
    return codecs;
}

void writeVideoSeeds(const std::filesystem::path& folder)
{
    struct Size {
        uint16_t width;
        uint16_t height;
    };
    // Odd sides first where the encoder's pixels take them (no chroma
    // subsampling: some encoders fail, and leak, on odd sides otherwise);
    // the last for encoders of fixed picture sizes.
    constexpr Size oddFirst[] = {{15, 9}, {16, 12}, {176, 144}};
    constexpr Size evenFirst[] = {{16, 12}, {15, 9}, {176, 144}};
    int written = 0;
    for (const RiffCodec& tag : riffCodecs(avformat_get_riff_video_tags())) {
        const AVCodec* encoder = avcodec_find_encoder(tag.id);
        if (!usableEncoder(encoder) || !encoder->pix_fmts)
            continue;
        const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(encoder->pix_fmts[0]);
        const bool subsampled = !pixels || pixels->log2_chroma_w != 0 || pixels->log2_chroma_h != 0;
        for (const Size size : subsampled ? evenFirst : oddFirst) {
            try {
                std::vector<std::vector<uint8_t>> pictures;
                for (int i = 0; i < 3; ++i)
                    pictures.push_back(CodecTest::picture(size.width, size.height, i * 3, i, i == 2));
                const CodecTest::EncodedVideo encoded =
                    CodecTest::encodeVideo(encoder->name, tag.tag, size.width, size.height, pictures, 2);
                if (encoded.frames.empty())
                    continue;
                Fuzz::CodecVideoInput input;
                input.fourcc = tag.tag;
                input.width = size.width;
                input.height = int16_t(written % 2 ? -size.height : size.height);
                input.bitCount = 24;
                input.output = uint8_t(written % 3);
                input.extra = bytesAfter(encoded.format, 40);
                for (size_t i = 0; i < encoded.frames.size(); ++i)
                    input.packets.push_back({std::string(encoded.frames[i].begin(), encoded.frames[i].end()),
                                             encoded.keyFrames[i]});
                const std::string bytes = Fuzz::writeCodecInput(input);
                if (bytes.size() > MaxSeedBytes)
                    continue;
                write(folder, (std::string("video-") + encoder->name + ".bin").c_str(), bytes);
                ++written;
                break;
            } catch (const std::exception&) {
                // This encoder takes no picture of this size.
            }
        }
    }
    std::printf("codec seeds: %d video codecs\n", written);
}

// The sound as the harness's input: the format, then the data in three
// pieces offered rooms of different sizes.
Fuzz::CodecAudioInput audioInput(const CodecTest::EncodedAudio& encoded, size_t dataBytes)
{
    const std::vector<uint8_t>& f = encoded.format;
    Fuzz::CodecAudioInput input;
    input.formatTag = read16(f, 0);
    input.channels = read16(f, 2);
    input.rate = read32(f, 4);
    input.avgBytesPerSec = read32(f, 8);
    input.blockAlign = read16(f, 12);
    input.bitsPerSample = read16(f, 14);
    input.outputChannels = input.channels;
    input.outputRate = input.rate;
    input.extra = bytesAfter(f, 18);
    const size_t total = std::min(encoded.data.size(), dataBytes);
    const size_t third = total / 3;
    constexpr uint16_t rooms[] = {4096, 333, 65535};
    for (int i = 0; i < 3; ++i) {
        const size_t from = third * size_t(i);
        const size_t to = i == 2 ? total : from + third;
        input.pieces.push_back({std::string(encoded.data.begin() + ptrdiff_t(from), encoded.data.begin() + ptrdiff_t(to)),
                                rooms[i], i == 2});
    }
    return input;
}

void writeAudioSeeds(const std::filesystem::path& folder)
{
    struct Shape {
        int rate;
        int channels;
    };
    constexpr Shape shapes[] = {{44100, 2}, {22050, 1}, {48000, 2}, {8000, 1}, {32000, 2}, {11025, 1}};
    constexpr size_t DataBytes = 40000;
    int written = 0;
    for (const RiffCodec& tag : riffCodecs(avformat_get_riff_audio_tags())) {
        if (tag.tag == 1 || tag.tag == 3 || tag.tag == 0xFFFE)
            continue;
        const AVCodec* encoder = avcodec_find_encoder(tag.id);
        if (!usableEncoder(encoder))
            continue;
        for (const Shape shape : shapes) {
            try {
                const auto pcm = CodecTest::sine(shape.rate, shape.channels, shape.rate / 5);
                const CodecTest::EncodedAudio encoded =
                    CodecTest::encodeAudio(encoder->name, uint16_t(tag.tag), shape.rate, shape.channels, pcm);
                if (encoded.data.empty())
                    continue;
                const std::string name = std::string("audio-") + encoder->name;
                Fuzz::CodecAudioInput input = audioInput(encoded, DataBytes);
                write(folder, (name + ".bin").c_str(), Fuzz::writeCodecInput(input));
                // The same sound asked for at odd channel counts and rates,
                // and declared at rates far from its own.
                input.outputChannels = 7;
                input.outputRate = 12345;
                write(folder, (name + "-odd-output.bin").c_str(), Fuzz::writeCodecInput(input));
                input.rate = 1;
                input.outputChannels = 1;
                input.outputRate = 96000;
                write(folder, (name + "-odd-rates.bin").c_str(), Fuzz::writeCodecInput(input));
                ++written;
                break;
            } catch (const std::exception&) {
                // This encoder takes no sound of this shape.
            }
        }
    }
    std::printf("codec seeds: %d audio codecs\n", written);
}

// FLAC keeps its rate in every frame: frames that say 1 Hz inside a stream
// declared at 48 kHz.
void writeInBandRateSeed(const std::filesystem::path& folder)
{
    if (!CodecTest::hasEncoder("flac"))
        return;
    std::mt19937 random(5);
    std::vector<int16_t> pcm(192 * 24 * 2);
    for (int16_t& sample : pcm)
        sample = int16_t(random() % 2000);
    const CodecTest::EncodedAudio encoded = CodecTest::encodeAudio("flac", 0xF1AC, 1, 2, pcm, 0, 192);
    Fuzz::CodecAudioInput input = audioInput(encoded, MaxSeedBytes - 1024);
    input.rate = 48000;
    input.outputRate = 48000;
    write(folder, "flac-1hz-inside-48khz.bin", Fuzz::writeCodecInput(input));
}

void writeCodecSeeds(const std::filesystem::path& root)
{
    av_log_set_level(AV_LOG_QUIET);
    const std::filesystem::path folder = root / "codec";
    writeVideoSeeds(folder);
    writeAudioSeeds(folder);
    writeInBandRateSeed(folder);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];

    {
        const std::filesystem::path folder = root / "ini";
        std::filesystem::create_directories(folder);
        System::IniFile::Save save((folder / "settings.ini").wstring());
        save.writeSection("Setting");
        save.writeText("Name", "value");
        save.writeValue("Wide", L"幅 100");
        save.writeSection("Object.0");
        save.writeText("frame", "0,99");
    }
    write(root / "text_tag", "tags.txt", "<#ff0000>red<#><s32,Meiryo,B>big<s><p+10,-5>at<r5>slow<w3>wide<@name>");

    RiffTest::AviLayout avi;
    avi.width = 4;
    avi.height = 2;
    avi.frames = 3;
    avi.audioSamples = 300;
    avi.audioChunkSamples = 100;
    write(root / "avi", "idx1.avi", RiffTest::makeAvi(avi));
    avi.index = RiffTest::AviLayout::OpenDml;
    avi.secondRiff = true;
    write(root / "avi", "opendml.avi", RiffTest::makeAvi(avi));
    RiffTest::WavLayout wav;
    wav.data = RiffTest::pcm16(0, 800, 2);
    write(root / "wav", "pcm16.wav", RiffTest::makeWav(wav));

    write(root / "bmp", "small.bmp", bmp(5, 3));
    write(root / "bmp", "topdown.bmp", bmp(4, -2));
    write(root / "tga", "raw.tga", tga(3, 2, false));
    write(root / "tga", "rle.tga", tga(2, 2, true));
    write(root / "svg", "figure.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
          "<rect x=\"1\" y=\"1\" width=\"8\" height=\"8\" fill=\"#ff0000\"/>"
          "<path d=\"M0 0 L10 10 Q5 0 0 10 Z\" fill=\"blue\" opacity=\"0.5\"/></svg>");
    write(root / "obj", "quad.obj",
          "mtllib none.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\n"
          "g quad\nusemtl red\nf 1/1/1 2/2/1 3/2/1 4/1/1\nf -1 -2 -3\n");
    write(root / "script_header", "effects.anm2",
          "@first\n--track0:size,0,100,50,1\n--check0:on,1\n--color:0xff0000\n--dialog:text,t=\"a\";\n"
          "obj.draw()\n@second\n--track1:angle,-360,360,0,0.01\nobj.effect()\n");
    writeEditFiles(root);
    writeImages(root);
    write(root / "legacy_object", "objects.gvo",
          "[gravon]\r\nwidth=1280\r\nheight=720\r\nrate=30000\r\nscale=1001\r\n"
          "[0]\r\nlayer=1\r\nstart=1\r\nend=30\r\ngroup=3\r\ncamera=0\r\n"
          "[0.0]\r\n_name=テスト素材\r\nX=0.0,100.0,1,5\r\nsize=250\r\n"
          "[0.1]\r\n_name=標準描画\r\nX=12.5\r\n_disable=1\r\n"
          "[1]\r\nlayer=2\r\nstart=11\r\nend=20\r\nchain=1\r\n[1.0]\r\n_name=テストぼかし\r\n");
    write(root / "language", "english.pll2",
          "[Effect]\n図形=Figure\n[Message]\n保存しますか？\\nはい=Save?\\nYes\n[Menu]\nファイル=File\n"
          "[Dialog]\n開く=Open\n[Name]\nシーン=Scene\n");
    write(root / "script_values", "table.txt", "{a = 1, [2] = 'x\\n'; true, {nil, -2.5e3}}");
    write(root / "script_values", "numbers.txt", "1, 2.5, -0x10, 1e308,x,4");
    const std::wstring filter = std::wstring(L"Video (*.avi)") + L'\0' + L"*.avi;*.mp4" + L'\0' + L'\0';
    write(root / "plugin_values", "filter.bin",
          std::string(reinterpret_cast<const char*>(filter.data()), filter.size() * sizeof(wchar_t)));
    write(root / "plugin_table", "filter.bin", filterTable());
    write(root / "plugin_table", "input-rgb.bin", inputTable(false));
    write(root / "plugin_table", "input-tracks.bin", inputTable(true));
    writeCodecSeeds(root);
    // Last: it ends the process.
    writeStartUpProject(root);
    return 0;
}
