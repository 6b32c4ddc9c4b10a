#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Small constant tables that several parts of the program read: the named
// colours of the default palette, the timeline zoom levels, the presets of
// the waveform image and the built-in scene changes.
namespace System::ProgramTable {

struct NamedColor {
    const wchar_t* name;
    float r, g, b, a;
};

// The colours that seed the default palette, in palette order.
inline constexpr std::array<NamedColor, 8> namedColors{{
    {L"white", 1, 1, 1, 1},
    {L"red", 1, 0, 0, 1},
    {L"yellow", 1, 1, 0, 1},
    {L"green", 0, 1, 0, 1},
    {L"aqua", 0, 1, 1, 1},
    {L"blue", 0, 0, 1, 1},
    {L"magenta", 1, 0, 1, 1},
    {L"black", 0, 0, 0, 1},
}};

// The timeline's zoom levels in ten-thousandths of a pixel per frame,
// ascending.
inline constexpr std::array<int32_t, 27> frameZoomLevels{20,    30,    40,    50,    75,    100,   150,
                                                        200,   300,   400,   500,   750,   1000,  1500,
                                                        2000,  3000,  4000,  5000,  7500,  10000, 15000,
                                                        20000, 30000, 40000, 50000, 75000, 100000};

// What a preset of the waveform image writes into the effect's items, in
// the effect's item order.
struct WaveformPreset {
    const wchar_t* name;
    std::array<int32_t, 4> values;
    std::array<bool, 2> flags;
};

inline constexpr std::array<WaveformPreset, 5> waveformPresets{{
    {L"Type1", {0, 0, 0, 0}, {false, false}},
    {L"Type2", {200, 100, 50, 50}, {false, false}},
    {L"Type3", {32, 40, 25, 25}, {true, false}},
    {L"Type4", {0, 0, 0, 0}, {true, false}},
    {L"Type5", {40, 40, 80, 0}, {true, true}},
}};

// A built-in scene change: its name and which controls of the scene-change
// effect apply (bits 1 to 3 its numeric items, bits 0, 4 and 5 its other
// options). The drawing belongs to the effect.
struct SceneChange {
    const wchar_t* name;
    uint32_t flags;
};

inline constexpr std::array<SceneChange, 13> sceneChanges{{
    {L"クロスフェード", 0},
    {L"暗転", 0},
    {L"ホワイトアウト", 0},
    {L"スライス", 37},
    {L"ランダムライン", 36},
    {L"スライド", 3},
    {L"押し出し", 33},
    {L"スワップ", 33},
    {L"縮小回転", 1},
    {L"回転", 33},
    {L"キューブ回転", 33},
    {L"放射ブラー", 0},
    {L"ぼかし", 0},
}};

// The flag word of a scene change; an index outside the list reads 17.
constexpr uint32_t sceneChangeFlags(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= sceneChanges.size())
        return 17;
    return sceneChanges[static_cast<size_t>(index)].flags;
}

} // namespace System::ProgramTable
