/*
 * Keeps names in the order they were added and finds them by a linear scan, in which "ja_JP" and
 * "ja-jp" are one locale.
 */
#include "platform/text/LocalizedStrings.h"

#include "platform/text/Locale.h"

namespace Platform::Text {

void LocalizedStrings::add(const std::wstring& locale, const std::wstring& text)
{
    if (find(locale) < 0)
        entries_.emplace_back(locale, text);
}

int LocalizedStrings::find(const std::wstring& locale) const
{
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (sameLocale(entries_[i].first, locale))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace Platform::Text
