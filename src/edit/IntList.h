#pragma once

#include <string>
#include <vector>

namespace Edit {

// "16,-16" -> {16, -16}; the first piece that is not a decimal integer ends
// the list, keeping the pieces before it.
std::vector<int> parseIntList(const std::wstring& text);
std::vector<int> parseIntList(const std::string& text);
// {16, -16} -> "16,-16"; an empty list gives the empty text.
std::wstring formatIntList(const std::vector<int>& list);

} // namespace Edit
