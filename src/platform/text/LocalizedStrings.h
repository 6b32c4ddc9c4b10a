#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Platform::Text {

// Names of one thing in several locales ("en-us" → "Meiryo", "ja-jp" → …).
class LocalizedStrings {
public:
    // Keeps the first name given for a locale.
    void add(const std::wstring& locale, const std::wstring& text);

    size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The index of the locale (compared case-insensitively), or -1.
    int find(const std::wstring& locale) const;
    const std::wstring& localeName(size_t index) const { return entries_[index].first; }
    const std::wstring& string(size_t index) const { return entries_[index].second; }

private:
    std::vector<std::pair<std::wstring, std::wstring>> entries_;
};

} // namespace Platform::Text
