#pragma once

#include "media/ComResource.h"

#include "platform/text/TextFormat.h"

#include <array>
#include <memory>
#include <string>

namespace Resource {

// A named interface text format, made on first use, with its line height
// and ellipsis sign kept once asked for.
class TextFormat {
public:
    // A format of the family and size: normal weight, style and stretch,
    // no wrapping.
    static std::shared_ptr<Platform::Text::TextFormat> create(const std::wstring& family, float size);

    float getLineHeight();
    std::wstring getName();
    const std::shared_ptr<Platform::Text::TrimmingSign>& getTrimmingSign();

    Media::ComResource<Platform::Text::TextFormat> format;
    float lineHeight = 0;
    std::shared_ptr<Platform::Text::TrimmingSign> trimmingSign;
};

// The ten text formats of the interface, from the [Font] section of the
// style settings.
class TextFormatList {
public:
    enum Index {
        Control = 0,
        ControlSmall = 1, // the family of Control at 0.8 of its size
        EditControl = 2,
        LayerObject = 3,
        PreviewTime = 4,
        TimeGauge = 5,
        LevelMeter = 6,
        Footer = 7,
        TextEdit = 8,
        Log = 9,
    };

    TextFormatList();

    TextFormat& operator[](Index index) { return formats[index]; }

    std::array<TextFormat, 10> formats;
};

} // namespace Resource
