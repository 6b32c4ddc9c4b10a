#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "effect/EffectItem.h"

namespace Render {
class RenderObjectContext;
}

namespace Effect {

// A colour (kind 7), or one that may stay unset (kind 14). Its text is
// "rrggbb", or empty while unset.
class EffectItemColor : public EffectItem {
public:
    EffectItemColor(EffectItemList& owner, ItemName name, uint32_t rgb, uint8_t kind = KindColor);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES
    void fromScriptNumber(const std::string& text) override;
    void fromLegacyString(const std::string& text, const std::wstring& key, const std::wstring& effectName,
                          bool isNumber) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;

    // Red, green and blue over 255 and alpha 1. While the context takes
    // extended colours, an "拡張色設定" after the item's effect may give
    // them instead. The unset flag is the caller's to test.
    std::array<float, 4> getColor(const Render::RenderObjectContext* context = nullptr) const;

    // The colour an object's extended-colour effects give an item: red,
    // green and blue, or false for the item's own. The built-in effects
    // install it when they are registered; none until then.
    using ExpandedColor = bool (*)(const Render::RenderObjectContext& context, const EffectItemColor& item,
                                   std::array<uint8_t, 3>& rgb);
    static void setExpandedColor(ExpandedColor lookup);

    void setRGB(uint32_t rgb);
    uint32_t getRGB() const { return static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue; }
    void setUnset();

    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t unset = 0;

private:
    EffectItemColor(const EffectItemColor& source, int);
};

} // namespace Effect
