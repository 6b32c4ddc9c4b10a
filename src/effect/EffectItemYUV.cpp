/*
 * Holds a colour space choice and a range as two integers and converts them to and from the item's
 * text. The text names the colour space while the member holds its 1-based place in the shared
 * list, so a saved choice survives a reordered list. Copying and comparing look at the two
 * integers and leave the list out.
 */
#include "effect/EffectItemYUV.h"

#include <algorithm>

#include "effect/ItemCast.h"
#include "system/Strings.h"

namespace Effect {

EffectItemYUV::EffectItemYUV(EffectItemList& owner, ItemName name, const std::vector<std::wstring>& colorSpaces)
    : EffectItem(owner, KindYUV, std::move(name)), colorSpaces(colorSpaces)
{
}

// The int parameter only tells this constructor from the copy constructor; the new item refers to
// the same list as its source.
EffectItemYUV::EffectItemYUV(const EffectItemYUV& source, int)
    : EffectItem(source, 0), colorSpaces(source.colorSpaces), colorSpace(source.colorSpace),
      colorRange(source.colorRange)
{
}

void EffectItemYUV::copyValue(const EffectItem& other)
{
    const auto& item = itemCast<EffectItemYUV>(other, "Effect::EffectItemYUV::copyValue");
    colorSpace = item.colorSpace;
    colorRange = item.colorRange;
}

bool EffectItemYUV::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemYUV>(other);
    return item && item->colorSpace == colorSpace && item->colorRange == colorRange;
}

std::unique_ptr<EffectItem> EffectItemYUV::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemYUV(*this, 0));
}

std::string EffectItemYUV::toString() const
{
    if (colorSpace == 0 && colorRange == 0)
        return {};
    // With the list {A, B}, space 2 and range 1 give "B,1", and space 0 with range 1 gives ",1".
    std::string text;
    if (colorSpace != 0) {
        // A number outside the list, such as 5 with two names, falls back to the automatic name
        // instead of indexing past the end.
        const auto index = static_cast<size_t>(colorSpace - 1);
        text = colorSpace > 0 && index < colorSpaces.size() ? System::toUtf8(colorSpaces[index]) : "自動";
    }
    if (colorRange != 0)
        text += "," + std::to_string(colorRange);
    return text;
}

void EffectItemYUV::fromString(const std::string& text)
{
    // Both are reset first, so a part the text lacks ends up 0 and no old value shows through.
    colorSpace = 0;
    colorRange = 0;
    if (text.empty())
        return;
    // A part that does not read leaves what was set before it.
    try {
        const std::vector<std::string> parts = System::String::split(text, ',');
        const std::wstring name = System::fromUtf8(parts[0]);
        const auto found = std::find(colorSpaces.begin(), colorSpaces.end(), name);
        // The second name is at offset 1 and is stored as 2; a name not in the list gives 0.
        colorSpace = found == colorSpaces.end() ? 0 : static_cast<int32_t>(found - colorSpaces.begin()) + 1;
        if (parts.size() > 1)
            colorRange = std::stoi(parts[1]);
    } catch (const std::exception&) {
    }
}

} // namespace Effect
