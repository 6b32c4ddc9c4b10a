/*
 * Turns a 16-bit language id into a lower-case tag by binary search in a fixed table. The way back
 * is not unique, as 0x040a and 0x0c0a both give "es-es".
 */
#include "platform/text/WindowsLanguages.h"

#include <algorithm>
#include <iterator>

namespace Platform::Text {
namespace {

struct Entry {
    uint16_t id;
    const wchar_t* tag;
};

// Sorted by id.
constexpr Entry languages[] = {
    {0x0401, L"ar-sa"}, {0x0402, L"bg-bg"}, {0x0403, L"ca-es"}, {0x0404, L"zh-tw"}, {0x0405, L"cs-cz"},
    {0x0406, L"da-dk"}, {0x0407, L"de-de"}, {0x0408, L"el-gr"}, {0x0409, L"en-us"}, {0x040a, L"es-es"},
    {0x040b, L"fi-fi"}, {0x040c, L"fr-fr"}, {0x040d, L"he-il"}, {0x040e, L"hu-hu"}, {0x040f, L"is-is"},
    {0x0410, L"it-it"}, {0x0411, L"ja-jp"}, {0x0412, L"ko-kr"}, {0x0413, L"nl-nl"}, {0x0414, L"nb-no"},
    {0x0415, L"pl-pl"}, {0x0416, L"pt-br"}, {0x0418, L"ro-ro"}, {0x0419, L"ru-ru"}, {0x041a, L"hr-hr"},
    {0x041b, L"sk-sk"}, {0x041d, L"sv-se"}, {0x041e, L"th-th"}, {0x041f, L"tr-tr"}, {0x0421, L"id-id"},
    {0x0422, L"uk-ua"}, {0x0424, L"sl-si"}, {0x0425, L"et-ee"}, {0x0426, L"lv-lv"}, {0x0427, L"lt-lt"},
    {0x042a, L"vi-vn"}, {0x0439, L"hi-in"}, {0x0804, L"zh-cn"}, {0x0807, L"de-ch"}, {0x0809, L"en-gb"},
    {0x080a, L"es-mx"}, {0x080c, L"fr-be"}, {0x0816, L"pt-pt"}, {0x0c04, L"zh-hk"}, {0x0c07, L"de-at"},
    {0x0c09, L"en-au"}, {0x0c0a, L"es-es"}, {0x0c0c, L"fr-ca"}, {0x1004, L"zh-sg"}, {0x1009, L"en-ca"},
    {0x1404, L"zh-mo"},
};

} // namespace

std::wstring localeFromWindowsLanguage(uint16_t languageId)
{
    // The search needs the table in rising id order, so a new row must go in at its sorted place.
    const auto* found = std::lower_bound(std::begin(languages), std::end(languages), languageId,
                                         [](const Entry& entry, uint16_t id) { return entry.id < id; });
    // For an id that is absent the search stops at the next larger one: 0x0417 lands on 0x0418 and
    // has to be turned down. Ids above 0x1404 reach the end, which must be tested before reading.
    if (found != std::end(languages) && found->id == languageId)
        return found->tag;
    return {};
}

} // namespace Platform::Text
