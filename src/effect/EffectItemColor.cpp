/*
 * Implements the colour item, held as three bytes and an unset flag. Its readers accept
 * hexadecimal text, decimal numbers from scripts and the older luma and chroma form, and store the
 * result through setRGB or directly in the bytes, clearing the flag. For rendering, getColor turns
 * the bytes into floats, unless a lookup registered through setExpandedColor supplies another
 * colour for the context.
 */
#include "effect/EffectItemColor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "effect/ItemCast.h"
#include "render/RenderObjectContext.h"
#include "system/Strings.h"

namespace Effect {

namespace {

// Six hexadecimal digits, spaces around them ignored. Nothing is changed
// unless the whole text reads.
uint32_t parseHexColor(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        throw std::invalid_argument("RGB argument is invalid.");
    const size_t last = text.find_last_not_of(' ');
    // The length is counted between the outer spaces, so " ff8000 " passes and "fff" is refused.
    if (last - first + 1 != 6)
        throw std::invalid_argument("RGB argument is invalid.");
    uint32_t rgb = 0;
    for (size_t i = 0; i < 3; ++i) {
        const int byte = std::stoi(text.substr(first + i * 2, 2), nullptr, 16);
        // Shifts the earlier bytes up: "ff8000" goes through 0xff and 0xff80 to 0xff8000.
        rgb = rgb << 8 | (static_cast<uint32_t>(byte) & 0xFF);
    }
    return rgb;
}

// A signed 16-bit number of four hex digits, low byte first.
bool readShortLowFirst(const std::string& text, size_t at, int32_t& out)
{
    int d[4];
    for (int i = 0; i < 4; ++i) {
        d[i] = System::String::hexDigit(text[at + i]);
        if (d[i] < 0)
            return false;
    }
    // The second digit pair is the high byte: "0010" gives 0x1000, which is 4096.
    const auto value = static_cast<uint16_t>((d[2] << 4 | d[3]) << 8 | (d[0] << 4 | d[1]));
    // Going through int16_t brings in the sign: "00f0" gives 0xf000, which becomes -4096.
    out = static_cast<int16_t>(value);
    return true;
}

uint8_t toByte(float value)
{
    const float rounded = std::round(value); // halves away from zero
    // Clamped before the cast, because converting a float outside the byte's range is undefined.
    // Strong chroma does push channels below 0 or above 255.
    return static_cast<uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
}

} // namespace

EffectItemColor::EffectItemColor(EffectItemList& owner, ItemName name, uint32_t rgb, uint8_t kind)
    : EffectItem(owner, kind, std::move(name))
{
    setRGB(rgb);
}

EffectItemColor::EffectItemColor(const EffectItemColor& source, int)
    : EffectItem(source, 0), red(source.red), green(source.green), blue(source.blue), unset(source.unset)
{
}

void EffectItemColor::setRGB(uint32_t rgb)
{
    red = static_cast<uint8_t>(rgb >> 16);
    green = static_cast<uint8_t>(rgb >> 8);
    blue = static_cast<uint8_t>(rgb);
    unset = 0;
}

void EffectItemColor::setUnset()
{
    // The bytes are cleared too, so two unset colours compare equal in isEqual whatever they held
    // before.
    red = green = blue = 0;
    unset = 1;
}

void EffectItemColor::copyValue(const EffectItem& other)
{
    const auto& item = itemCast<EffectItemColor>(other, "Effect::EffectItemColor::copyValue");
    red = item.red;
    green = item.green;
    blue = item.blue;
    unset = item.unset;
}

bool EffectItemColor::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemColor>(other);
    return item && item->red == red && item->green == green && item->blue == blue && item->unset == unset;
}

std::unique_ptr<EffectItem> EffectItemColor::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemColor(*this, 0));
}

std::string EffectItemColor::toString() const
{
    if (unset)
        return {};
    return System::String::formatNarrow("%02x%02x%02x", red, green, blue);
}

void EffectItemColor::fromString(const std::string& text)
{
    if (text.empty()) {
        setUnset();
        return;
    }
    // The text is parsed before setRGB runs, so a throw leaves the old colour in place.
    setRGB(parseHexColor(text));
}

void EffectItemColor::fromScriptNumber(const std::string& text)
{
    int32_t rgb;
    try {
        // Decimal is tried first: "16711680" is 0xff0000, pure red. Text that stoi cannot start
        // on, such as "ff0000", goes to fromString as hexadecimal.
        rgb = std::stoi(text);
    } catch (const std::exception&) {
        fromString(text);
        return;
    }
    setRGB(static_cast<uint32_t>(rgb) & 0xFFFFFF);
}

void EffectItemColor::fromLegacyString(const std::string& text, const std::wstring& key, const std::wstring&,
                                       bool isNumber)
{
    // Such a key carries a flag, not a colour. A positive number unsets the item, and 0 leaves
    // whatever colour it already has.
    if (key.rfind(L"no_", 0) == 0) {
        if (std::stoi(text) > 0)
            setUnset();
        return;
    }
    if (key.rfind(L"color_yc", 0) == 0) {
        int32_t y, cb, cr;
        // The three numbers are read into locals first, so text of the wrong length or with a bad
        // digit changes nothing.
        if (text.size() != 12 || !readShortLowFirst(text, 0, y) || !readShortLowFirst(text, 4, cb) ||
            !readShortLowFirst(text, 8, cr))
            return;
        const float fy = static_cast<float>(y), fcb = static_cast<float>(cb), fcr = static_cast<float>(cr);
        // Full scale is 4096. With y 2048, cb 0 and cr 1024, red is (2048 + 1435.6) * 255 / 4096 =
        // 216.9, stored as 217; green comes to 82, and blue, at exactly 127.5, rounds to 128.
        red = toByte((fy + 1.402f * fcr) * 255.0f / 4096.0f);
        green = toByte((fy - 0.344f * fcb - 0.714f * fcr) * 255.0f / 4096.0f);
        blue = toByte((fy + 1.772f * fcb) * 255.0f / 4096.0f);
        unset = 0;
        return;
    }
    // A number that stoi refuses falls through to the hexadecimal reader below, which throws if it
    // cannot read the text either.
    if (isNumber) {
        try {
            setRGB(static_cast<uint32_t>(std::stoi(text)) & 0xFFFFFF);
            return;
        } catch (const std::exception&) {
        }
    }
    setRGB(parseHexColor(text));
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemColor::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeControl(ItemControlKind::Color, parent, effect);
}

namespace {

// Written once at registration, read by every render thread.
std::atomic<EffectItemColor::ExpandedColor> expandedColor{nullptr};

} // namespace

void EffectItemColor::setExpandedColor(ExpandedColor lookup)
{
    // The release store pairs with the acquire load in getColor, so a render thread that sees the
    // pointer also sees what was written before it was registered.
    expandedColor.store(lookup, std::memory_order_release);
}

std::array<float, 4> EffectItemColor::getColor(const Render::RenderObjectContext* context) const
{
    if (context && context->extendedColor) {
        std::array<uint8_t, 3> rgb{};
        // With no lookup registered, or one that returns false, the item's own colour below is
        // used.
        if (const ExpandedColor lookup = expandedColor.load(std::memory_order_acquire);
            lookup && lookup(*context, *this, rgb))
            return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f};
    }
    return {red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f};
}

} // namespace Effect
