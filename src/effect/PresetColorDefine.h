#pragma once

#include <cstdint>
#include <string>

#include "media/Color.h"
#include "menu/MenuDefineBase.h"

namespace Effect {

// A named palette colour as a menu entry of the colour menus (settings
// section "Color.<name>").
class PresetColorDefine : public Menu::MenuDefineBase {
public:
    PresetColorDefine(const std::wstring& name, const Media::ColorRGBA& color, int32_t order);

    std::wstring getName() const override { return colorName; }

    const Media::ColorRGBA color;
    const std::wstring colorName;
};

} // namespace Effect
