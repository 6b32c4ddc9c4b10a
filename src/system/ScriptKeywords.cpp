/*
 * Maps the words a script writes to the values the program works with, one table for blending and
 * one for load targets. Each table is a function-local static, so the language builds it once even
 * when two threads ask first together, and callers share a reference rather than a copy. Lookup is
 * exact and case-sensitive: "Add" is not "add", and a word that is not listed has no entry, so
 * test the result of find().
 */
#include "system/ScriptKeywords.h"

#include "system/BlendMode.h"

namespace System::ScriptKeyword {

const std::unordered_map<std::string, int32_t>& blend()
{
    using enum BlendMode;
    // The numbers are cast from BlendMode, so they follow the enum when it is renumbered.
    static const std::unordered_map<std::string, int32_t> table{
        {"none", int32_t(Normal)},        {"add", int32_t(Add)},          {"sub", int32_t(Subtract)},
        {"mul", int32_t(Multiply)},       {"screen", int32_t(Screen)},    {"overlay", int32_t(Overlay)},
        {"light", int32_t(Lighten)},      {"dark", int32_t(Darken)},      {"brightness", int32_t(Luminosity)},
        {"chroma", int32_t(Chroma)},      {"shadow", int32_t(Shadow)},    {"light_dark", int32_t(LightDark)},
        {"diff", int32_t(Difference)},    {"alpha_add", int32_t(AlphaAdd)}, {"alpha_add2", int32_t(AlphaAdd2)},
        {"alpha_max", int32_t(AlphaMax)}, {"alpha_sub", int32_t(AlphaSubtract)},
    };
    return table;
}

const std::unordered_map<std::string, LoadTarget>& loadTarget()
{
    static const std::unordered_map<std::string, LoadTarget> table{
        {"movie", LoadTarget::Movie},           {"image", LoadTarget::Image},
        {"text", LoadTarget::Text},             {"figure", LoadTarget::Figure},
        {"plane", LoadTarget::Plane},           {"framebuffer", LoadTarget::FrameBuffer},
        {"tempbuffer", LoadTarget::TempBuffer}, {"layer", LoadTarget::Layer},
        {"before", LoadTarget::Before},
    };
    return table;
}

} // namespace System::ScriptKeyword
