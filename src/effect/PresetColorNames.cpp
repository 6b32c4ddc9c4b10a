/*
 * Swaps the seed colours' file names for Japanese labels through a constant table that is checked
 * against the program's seed colours at compile time.
 */
#include "effect/PresetColorNames.h"

#include "system/ProgramTables.h"

#include <array>
#include <string_view>

namespace Effect {

namespace {

struct ShownName {
    std::wstring_view name;
    const wchar_t* shown;
};

// One for each seed colour of the default palette, in the same order.
constexpr std::array<ShownName, System::ProgramTable::namedColors.size()> seedNames{{
    {L"white", L"白"},
    {L"red", L"赤"},
    {L"yellow", L"黄"},
    {L"green", L"緑"},
    {L"aqua", L"水色"},
    {L"blue", L"青"},
    {L"magenta", L"マゼンタ"},
    {L"black", L"黒"},
}};

// Compares position by position, so renaming, adding or reordering a seed colour stops the build
// until the table follows.
constexpr bool matchesSeeds()
{
    for (size_t i = 0; i < seedNames.size(); ++i)
        if (seedNames[i].name != std::wstring_view(System::ProgramTable::namedColors[i].name))
            return false;
    return true;
}
static_assert(matchesSeeds(), "every seed colour has its shown name");

} // namespace

std::wstring shownPresetColorName(const std::wstring& name)
{
    // The match is exact, case included: "red" gives 赤, while "Red" comes back unchanged.
    for (const ShownName& seed : seedNames)
        if (name == seed.name)
            return seed.shown;
    return name;
}

} // namespace Effect
