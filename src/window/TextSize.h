#pragma once

#include "platform/text/TextFormat.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Window {

// The width and height of an interface text in a format, rounded up to
// whole pixels.
struct TextSize {
    int32_t width = 0;
    int32_t height = 0;
};

TextSize measureText(const std::shared_ptr<Platform::Text::TextFormat>& format, const std::wstring& text);

} // namespace Window
