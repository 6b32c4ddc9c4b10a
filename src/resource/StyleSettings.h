#pragma once

#include "media/Color.h"

#include <string>
#include <string_view>
#include <vector>

namespace Setting {
class SettingService;
}

// Reading the drawing values of "style.conf": fonts of [Font] and colours
// of [Color].
namespace Resource::StyleSettings {

// The settings service; throws "settings service not created." outside its scope.
Setting::SettingService& service();

struct FontSpec {
    std::wstring family;
    float size = 0;
};

// A [Font] value: a size, or a size, "," and a family (the default family
// when absent). A malformed size throws the conversion error.
FontSpec font(std::string_view key);

// A [Color] value as one colour, or as its list of colours.
Media::ColorRGBA color(std::string_view key);
std::vector<Media::ColorRGBA> colorList(std::string_view key);

} // namespace Resource::StyleSettings
