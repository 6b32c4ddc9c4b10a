/*
 * Turns the raw pointers and codes that plug-ins hand over into the host's own strings and image
 * format numbers, keeping no state between calls.
 */
#include "plugin/PluginValues.h"

#include "platform/gpu/Types.h"
#include "plomer2/common.h"

#include <cwchar>

namespace Plugin::PluginValues {

std::wstring textOf(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

std::wstring filterListOf(const wchar_t* filter)
{
    std::wstring list;
    if (!filter)
        return list;
    const wchar_t* p = filter;
    while (*p) {
        const size_t length = std::wcslen(p);
        // length + 1 takes each text's NUL along: "A\0*.a\0\0" gives "A\0*.a\0", and the
        // terminator behind c_str() serves as the closing empty string.
        list.append(p, length + 1);
        p += length + 1;
    }
    return list;
}

uint32_t imageFormatOfFourCC(uint32_t code)
{
    namespace Format = Platform::Gpu::Format;
    switch (code) {
    case PLOMER2_FOURCC('Y', 'U', 'Y', '2'):
        return Format::YUY2;
    case PLOMER2_FOURCC('P', 'A', '6', '4'):
        return Format::R16G16B16A16_UNORM;
    case PLOMER2_FOURCC('H', 'F', '6', '4'):
        return Format::R16G16B16A16_FLOAT;
    case PLOMER2_FOURCC('Y', 'C', '4', '8'):
        return Format::R16G16B16A16_SNORM;
    default:
        return 0;
    }
}

} // namespace Plugin::PluginValues
