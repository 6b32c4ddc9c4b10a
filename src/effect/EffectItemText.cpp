/*
 * Holds two kinds of text item. EffectItemText escapes line breaks and backslashes when saved,
 * reads an older hex form, and can act as a difference snapshot: reduceToDifference cuts two full
 * texts down to the parts that differ and notes the lengths of the shared ends, and copyValue
 * later splices such a part back into a full text. EffectItemString keeps its text as it is and
 * always copies it whole.
 */
#include "effect/EffectItemText.h"

#include <stdexcept>

#include "effect/ItemCast.h"
#include "system/Strings.h"

namespace Effect {

namespace {

// The text up to its first zero character.
std::wstring upToZero(const std::wstring& text)
{
    return text.substr(0, text.find(L'\0'));
}

// Wide text from UTF-16 code units, pairing surrogates; an unpaired
// surrogate is kept as it stands.
std::wstring fromUtf16Units(const std::vector<char16_t>& units)
{
    std::wstring out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, stored as one
            // element, so wchar_t has to be wide enough for it.
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(static_cast<wchar_t>(u));
    }
    return out;
}

} // namespace

EffectItemText::EffectItemText(EffectItemList& owner, ItemName name, std::wstring text)
    : EffectItem(owner, KindText, std::move(name)), text(std::move(text))
{
}

EffectItemText::EffectItemText(const EffectItemText& source, int)
    : EffectItem(source, 0), text(source.text), prefixLength(source.prefixLength), suffixLength(source.suffixLength)
{
}

void EffectItemText::copyValue(const EffectItem& other)
{
    const auto& item = itemCast<EffectItemText>(other, "Effect::EffectItemText::copyValue");
    // Both lengths at zero mean the item holds a full text, which also covers a difference whose
    // texts share neither end.
    if (item.prefixLength == 0 && item.suffixLength == 0) {
        text = item.text;
        return;
    }
    // A difference snapshot: splice its middle part into the current text.
    const size_t current = text.size();
    // With "abcd" here, prefix 2, suffix 1 and middle "X", the result is "abXd". Negative lengths
    // count as 0, and the cap at the current size keeps current - suffix from wrapping around.
    const size_t prefix = std::min<size_t>(static_cast<size_t>(std::max(item.prefixLength, 0)), current);
    const size_t suffix = std::min<size_t>(static_cast<size_t>(std::max(item.suffixLength, 0)), current);
    std::wstring rebuilt = text.substr(0, prefix);
    rebuilt += item.text;
    rebuilt += text.substr(current - suffix);
    text = std::move(rebuilt);
}

bool EffectItemText::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemText>(other);
    // The lengths count too, since the same middle part at another place is a different edit.
    return item && item->text == text && item->prefixLength == prefixLength && item->suffixLength == suffixLength;
}

std::unique_ptr<EffectItem> EffectItemText::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemText(*this, 0));
}

std::string EffectItemText::toString() const
{
    // Anything from the first zero character on is not saved.
    const std::wstring source = upToZero(text);
    std::wstring escaped;
    escaped.reserve(source.size() + 8);
    for (size_t i = 0; i < source.size(); ++i) {
        const wchar_t c = source[i];
        if (c == L'\\') {
            escaped += L"\\\\";
        } else if (c == L'\r') {
            escaped += L"\\n";
            // A carriage return and line feed pair is one line break, so the second half is
            // skipped. After loading, every kind of break has become a plain line feed.
            if (i + 1 < source.size() && source[i + 1] == L'\n')
                ++i;
        } else if (c == L'\n') {
            escaped += L"\\n";
        } else {
            escaped.push_back(c);
        }
    }
    return System::toUtf8(escaped);
}

void EffectItemText::fromString(const std::string& value)
{
    const std::wstring source = System::fromUtf8(value);
    std::wstring out;
    out.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        // Only a doubled backslash and backslash-n are escapes. A backslash before any other
        // character, or at the very end, falls through and is kept.
        if (source[i] == L'\\' && i + 1 < source.size()) {
            if (source[i + 1] == L'\\') {
                out.push_back(L'\\');
                ++i;
                continue;
            }
            if (source[i + 1] == L'n') {
                out.push_back(L'\n');
                ++i;
                continue;
            }
        }
        out.push_back(source[i]);
    }
    text = std::move(out);
}

void EffectItemText::fromLegacyString(const std::string& value, const std::wstring& key, const std::wstring&, bool)
{
    if (key != L"text") {
        fromString(value);
        return;
    }
    // A hex dump of UTF-16 units, four digits each with the low byte first.
    std::vector<char16_t> units;
    units.reserve(value.size() / 4);
    // "4100" gives low 0x41 and high 0x00, hence the unit 0x0041, "A". One to three leftover
    // characters at the end are ignored.
    for (size_t i = 0; i + 4 <= value.size(); i += 4) {
        int digits[4];
        for (int j = 0; j < 4; ++j) {
            digits[j] = System::String::hexDigit(value[i + j]);
            // Throws before text is assigned, so the item keeps its old text.
            if (digits[j] < 0)
                throw std::invalid_argument("invalid hex text");
        }
        const unsigned low = static_cast<unsigned>(digits[0] << 4 | digits[1]);
        const unsigned high = static_cast<unsigned>(digits[2] << 4 | digits[3]);
        units.push_back(static_cast<char16_t>(high << 8 | low));
    }
    text = fromUtf16Units(units);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemText::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeControl(ItemControlKind::Text, parent, effect);
}

// Turns two full texts into a pair of snapshots for copyValue. "abcd" and "abXd" share 2
// characters in front and 1 at the back, leaving "c" and "X". Applying before to the newer text
// restores the older one, and applying after does the reverse.
void EffectItemText::reduceToDifference(EffectItemText& before, EffectItemText& after)
{
    const std::wstring& a = before.text;
    const std::wstring& b = after.text;
    size_t p = 0;
    while (p < a.size() && p < b.size() && a[p] == b[p] && a[p] != L'\0')
        ++p;
    // Equal texts stay whole, with their lengths untouched.
    if (p == a.size() && p == b.size())
        return;
    size_t s = 0;
    // Counts only what lies beyond the prefix, so the two ends never overlap: for "aa" and "aaa"
    // the prefix is 2 and the suffix 0, which leaves an empty text and "a".
    while (s < a.size() - p && s < b.size() - p && a[a.size() - 1 - s] == b[b.size() - 1 - s])
        ++s;
    // a and b refer to the very texts being replaced, so each is read for the last time in the
    // statement that overwrites it.
    before.text = a.substr(p, a.size() - p - s);
    after.text = b.substr(p, b.size() - p - s);
    before.prefixLength = after.prefixLength = static_cast<int32_t>(p);
    before.suffixLength = after.suffixLength = static_cast<int32_t>(s);
}

EffectItemString::EffectItemString(EffectItemList& owner, ItemName name, std::wstring text, uint8_t kind)
    : EffectItem(owner, kind, std::move(name)), text(std::move(text))
{
}

EffectItemString::EffectItemString(const EffectItemString& source, int) : EffectItem(source, 0), text(source.text) {}

void EffectItemString::copyValue(const EffectItem& other)
{
    text = itemCast<EffectItemString>(other, "Effect::EffectItemString::copyValue").text;
}

bool EffectItemString::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemString>(other);
    return item && item->text == text;
}

std::unique_ptr<EffectItem> EffectItemString::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemString(*this, 0));
}

std::string EffectItemString::toString() const
{
    // No escaping here, unlike EffectItemText: line breaks and backslashes go out unchanged.
    return System::toUtf8(text);
}

void EffectItemString::fromString(const std::string& value)
{
    text = System::fromUtf8(value);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemString::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeControl(ItemControlKind::String, parent, effect);
}

} // namespace Effect
