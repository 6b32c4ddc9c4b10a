#include "system/ScriptKeywords.h"

namespace System::ScriptKeyword {

const std::unordered_map<std::string, int32_t>& blend()
{
    static const std::unordered_map<std::string, int32_t> table{
        {"none", 0},        {"add", 1},         {"sub", 2},         {"mul", 3},          {"screen", 4},
        {"overlay", 5},     {"light", 6},       {"dark", 7},        {"brightness", 8},   {"chroma", 9},
        {"shadow", 10},     {"light_dark", 11}, {"diff", 12},       {"alpha_add", 20},   {"alpha_add2", 21},
        {"alpha_max", 22},  {"alpha_sub", 23},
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
