/*
 * Implements the fixed-size byte block and its hexadecimal text. The constructor sets the size,
 * and fromString accepts just the text length that fits it, building the new content aside and
 * swapping it in at the end.
 */
#include "effect/EffectItemData.h"

#include <cstring>

#include "effect/ItemCast.h"
#include "system/Log.h"
#include "system/Strings.h"

namespace Effect {

namespace {

size_t checkedSize(size_t size)
{
    // Runs inside the member initializer, so an oversized request throws before the vector
    // allocates. Exactly 1024 bytes is still accepted.
    if (size > EffectItemData::MaxSize)
        throw System::Exception::message("Effect::EffectItemData::EffectItemData", "invalid data size");
    return size;
}

} // namespace

// Without initial data the block is all zeros; otherwise initial must point to at least size
// readable bytes.
EffectItemData::EffectItemData(EffectItemList& owner, ItemName name, size_t size, const void* initial)
    : EffectItem(owner, KindData, std::move(name)), bytes(checkedSize(size), 0)
{
    if (initial && size > 0)
        std::memcpy(bytes.data(), initial, size);
}

EffectItemData::EffectItemData(const EffectItemData& source, int) : EffectItem(source, 0), bytes(source.bytes) {}

void EffectItemData::copyValue(const EffectItem& other)
{
    // Takes over the other block's length along with its content.
    bytes = itemCast<EffectItemData>(other, "Effect::EffectItemData::copyValue").bytes;
}

bool EffectItemData::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemData>(other);
    return item && item->bytes == bytes;
}

std::unique_ptr<EffectItem> EffectItemData::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemData(*this, 0));
}

std::string EffectItemData::toString() const
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High half first: 0xa5 is written as "a5".
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

void EffectItemData::fromString(const std::string& text)
{
    // Text of another length, such as one saved when the block had a different size, is ignored
    // without a warning. A block of 4 bytes needs exactly 8 digits.
    if (text.size() != bytes.size() * 2)
        return;
    // Every pair is checked before any byte changes, so a damaged text keeps
    // the whole block as it was.
    std::vector<uint8_t> read(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = System::String::hexDigit(text[i * 2]);
        if (high < 0) {
            System::Log::warn("Effect::EffectItemData::fromString", "invalid hex format");
            return;
        }
        const int low = System::String::hexDigit(text[i * 2 + 1]);
        read[i] = static_cast<uint8_t>(low < 0 ? high : high << 4 | low);
    }
    // The new bytes have the same count as the old ones, so the block's size survives reading.
    bytes = std::move(read);
}

} // namespace Effect
