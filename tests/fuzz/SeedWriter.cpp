// Writes the first corpus of every harness into a folder per reader, with
// the program's own writers where it has one (settings files) and the
// test writers of AVI and WAV files; run by tools/fuzz.sh.
#include "fuzz/Harnesses.h"
#include "plugin/RiffWriter.h"

#include "system/IniFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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
    return 0;
}
