/*
 * Wraps a curve as a menu entry and writes curves as preset files. Saving builds the complete line
 * in memory, with each number shortened by the formatter, before it opens the file and writes the
 * line in one call.
 */
#include "effect/MovementParamsDefine.h"

#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <cstdio>

namespace Effect {

namespace {

constexpr const char* SectionName = "Params";
constexpr const char* SavedEntryName = "params";
constexpr const char* LineEnd = "\r\n";

} // namespace

MovementParamsDefine::MovementParamsDefine(const std::wstring& name, std::vector<double> curve, int32_t order)
    : MenuDefineBase(SectionName, name, order, L"", true), key(name), values(std::move(curve))
{
}

std::string MovementParamsDefine::formatValue(double value)
{
    // Room for the longest "%f" text: the largest double has 309 digits before the point, then six
    // decimals and a sign.
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    std::string out = text;
    // Zeros are cut only behind a point, so "10.000000" becomes "10." and then "10", while
    // "0.500000" becomes "0.5". Texts such as "inf" pass unchanged.
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (!out.empty() && out.back() == '.')
            out.pop_back();
    }
    return out;
}

void MovementParamsDefine::saveMovementParamsFile(const std::wstring& path, const std::vector<double>& values)
{
    System::Log::info("Effect::MovementParamsDefine::saveMovementParamsFile", L"save movement params file : %ls",
                      path.c_str());
    std::string line = std::string(SavedEntryName) + "=";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += ',';
        line += formatValue(values[i]);
    }
    // An empty list leaves "params=", which parseValues in the manager reads back as no numbers.
    line += LineEnd;
    System::File file;
    file.open(System::FileName::makeExpandedPath(path), 1);
    file.write(line.data(), line.size());
    file.close();
}

} // namespace Effect
