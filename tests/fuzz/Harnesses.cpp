/*
 * Maps reader names to functions that feed fuzz bytes to one reader each, and lets callers list
 * the entries or look one up by name. The harnesses defined here pass the bytes from memory for
 * settings and text tags, and otherwise write them to a named input file first and hand over its
 * path. The reader call itself runs inside guarded. Harnesses from the other fuzz headers join
 * only through the table.
 */
#include "fuzz/Harnesses.h"
#include "fuzz/CodecHarness.h"
#include "fuzz/FileHarnesses.h"
#include "fuzz/HarnessSupport.h"
#include "fuzz/PluginTableHarness.h"

#include "effect/script/ScriptFileParser.h"
#include "media/ModelBuffer.h"
#include "media/SvgDocument.h"
#include "media/TextTag.h"
#include "plugin/AviFileReader.h"
#include "plugin/ImageFileReader.h"
#include "plugin/InputFile.h"
#include "plugin/WaveFileReader.h"
#include "system/IniFile.h"
#include "system/Strings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace Fuzz {

namespace {

void runIni(const uint8_t* data, size_t size)
{
    guarded([&] {
        System::IniFile ini;
        // The view carries the length, so zero bytes inside the input do not cut it short.
        ini.loadMemory(std::string_view(reinterpret_cast<const char*>(data), size));
    });
}

void runTextTags(const uint8_t* data, size_t size)
{
    guarded([&] {
        const std::wstring text = System::fromUtf8(std::string(reinterpret_cast<const char*>(data), size));
        // The search resumes one character on, not after the matched tag, so in "<<s32>" both
        // positions 0 and 1 are tried. A final '<' leaves match an empty, still terminated string.
        for (size_t at = text.find(L'<'); at != std::wstring::npos; at = text.find(L'<', at + 1)) {
            if (auto tag = Media::TextTag::match(text.c_str() + at + 1))
                for (const auto& group : tag->groups)
                    if (group) {
                        Media::TextTag::toFloat(*group);
                        Media::TextTag::toDouble(*group);
                    }
        }
    });
}

void runAvi(const uint8_t* data, size_t size) { openAndRead<Plugin::AviFileReader>(data, size, "input.avi"); }
void runWav(const uint8_t* data, size_t size) { openAndRead<Plugin::WaveFileReader>(data, size, "input.wav"); }
void runBmp(const uint8_t* data, size_t size) { openAndRead<Plugin::ImageFileReader>(data, size, "input.bmp"); }
// Shares its reader with runBmp; only the file name differs.
void runTga(const uint8_t* data, size_t size) { openAndRead<Plugin::ImageFileReader>(data, size, "input.tga"); }

void runSvg(const uint8_t* data, size_t size)
{
    const std::wstring path = writeInput(data, size, "input.svg");
    // Constructing the document is the whole test; it is destroyed at once.
    guarded([&] { Media::SvgDocument document(path); });
}

void runObj(const uint8_t* data, size_t size)
{
    const std::wstring path = writeInput(data, size, "input.obj");
    guarded([&] { Media::ModelBuffer::loadFromFile(path, false); });
}

void runScriptHeader(const uint8_t* data, size_t size)
{
    const std::wstring path = writeInput(data, size, "input.anm2");
    guarded([&] { Effect::ScriptFileParser::loadScriptFile(path, false, true); });
}

// The seed writer names its corpus folders after these entries, so rename both together. Only
// project_roundtrip sets ownProcess.
constexpr Reader table[] = {
    {"ini", &runIni},   {"text_tag", &runTextTags}, {"avi", &runAvi}, {"wav", &runWav},
    {"bmp", &runBmp},   {"tga", &runTga},           {"svg", &runSvg}, {"obj", &runObj},
    {"script_header", &runScriptHeader},
    {"project", &runProject}, {"scene", &runScene}, {"alias", &runAlias}, {"legacy_object", &runLegacyObject},
    {"language", &runLanguage}, {"png", &runPng}, {"jpeg", &runJpeg}, {"script_values", &runScriptValues},
    {"plugin_values", &runPluginValues}, {"plugin_table", &runPluginTable}, {"codec", &runCodec},
    {"project_roundtrip", &runProjectRoundTrip, true},
};

} // namespace

std::span<const Reader> readers()
{
    return table;
}

// Compares whole names, case included, and returns a pointer into the static table, or null for an
// unknown name.
const Reader* findReader(std::string_view name)
{
    for (const Reader& reader : table)
        if (name == reader.name)
            return &reader;
    return nullptr;
}

} // namespace Fuzz
