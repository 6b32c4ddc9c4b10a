/*
 * Converts between comma-separated text and integers; wide text is turned into UTF-8 so that both
 * overloads share one parser.
 */
#include "edit/IntList.h"

#include "system/Strings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Edit {

std::vector<int> parseIntList(const std::string& text)
{
    std::vector<int> list;
    for (const std::string& piece : System::String::split(text, ',')) {
        const char* begin = piece.c_str();
        char* stop = nullptr;
        // strtol sets errno on overflow but never clears it, so an old ERANGE would end the list
        // early.
        errno = 0;
        long value = std::strtol(begin, &stop, 10);
        // No digits leave stop at begin: "5,x,7" gives {5}. The int limits matter where long is 64
        // bits wide.
        if (stop == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX)
            break;
        list.push_back(static_cast<int>(value));
    }
    return list;
}

std::vector<int> parseIntList(const std::wstring& text)
{
    return parseIntList(System::toUtf8(text));
}

std::wstring formatIntList(const std::vector<int>& list)
{
    std::wstring text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i)
            text += L',';
        text += std::to_wstring(list[i]);
    }
    return text;
}

} // namespace Edit
