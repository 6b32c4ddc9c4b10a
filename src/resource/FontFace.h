#pragma once

#include "media/ComResource.h"

#include "platform/text/FontFace.h"

#include <string>

namespace Resource {

// The face and pixel metrics of the font that text drawing uses at the
// moment; set again whenever the font, size or style changes.
class FontFace {
public:
    // Selects the registered font (or its fallback) and computes the
    // metrics for `size` pixels.
    void setFont(const std::wstring& name, float size, bool bold, bool italic, bool strike, bool vertical);

    Media::ComResource<Platform::Text::FontFace> face;
    float size = 0;
    bool vertical = false;
    float lineHeight = 0;
    float baseline = 0;
    float strikeThickness = 0;
    float strikePosition = 0;
    float scale = 0; // pixels per design unit
};

} // namespace Resource
