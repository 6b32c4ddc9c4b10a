#pragma once

#include <array>
#include <cstdint>
#include <map>

// The display names of the choices that effect items offer: each maps the
// value the item stores (and the effect interprets) to its text, in value
// order. Built on first use, never changed, read from any thread.
namespace System::NameTable {

using Table = std::map<int32_t, const wchar_t*>;

const Table& textDecoration();
const Table& textAlignment();
// Values 0 to 12 are also the script API's blend numbers.
const Table& blendMode();
const Table& imageComposite();
const Table& flash();
const Table& glow();
const Table& luminanceKey();
const Table& displacement();
const Table& noiseApply();
const Table& noiseType();
const Table& colorShift();
const Table& gradationShape();
const Table& deinterlace();
// Two entries with the values 0 and 3.
const Table& cameraFacing();

// The formats of the built-in AVI writer's dialog; the index is the choice.
inline constexpr std::array<const wchar_t*, 3> aviVideoFormats{L"RGB24bit", L"RGBA32bit", L"YUY2"};
inline constexpr std::array<const wchar_t*, 2> aviAudioFormats{L"PCM16bit", L"PCM(float)32bit"};

} // namespace System::NameTable
