#pragma once

#include <cstdint>
#include <string>

// Reading the values a plug-in hands back in its tables.
namespace Plugin::PluginValues {

// A plug-in's text; empty for a null pointer.
std::wstring textOf(const wchar_t* text);

// The double-NUL list at `filter`, with its final empty string; empty for
// a null pointer.
std::wstring filterListOf(const wchar_t* filter);

// The image format a four-character code of a plug-in's frames stands for
// (YUY2 and the 16-bit four-channel codes); 0 when the host has none.
uint32_t imageFormatOfFourCC(uint32_t code);

} // namespace Plugin::PluginValues
