#include "platform/encoding/Utf8Cut.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using Platform::Encoding::utf8Prefix;
using Platform::Encoding::withoutCutCharacter;

// あ (3 bytes), é (2 bytes), 😀 (4 bytes).
const std::string A = "\xE3\x81\x82";
const std::string E = "\xC3\xA9";
const std::string Smile = "\xF0\x9F\x98\x80";

} // namespace

TEST(Utf8Cut, PrefixEndsBetweenCharacters)
{
    struct Row {
        std::string text;
        size_t limit;
        size_t expected;
    };
    const Row rows[] = {
        {"abc", 10, 3},                  // shorter than the limit: whole
        {"abcdef", 4, 4},                // ASCII: cut at the limit
        {A + A, 3, 3},                   // on a boundary
        {A + A, 4, 3},                   // inside the second character
        {A + A, 5, 3},
        {A + A, 2, 0},                   // inside the first
        {"x" + Smile, 4, 1},             // inside a four-byte character
        {"x" + Smile, 5, 5},
        {E + E + E, 5, 4},
        {std::string(8, '\x80'), 5, 5},  // no UTF-8: cut where asked
    };
    for (const Row& row : rows)
        EXPECT_EQ(utf8Prefix(row.text.data(), row.text.size(), row.limit), row.expected) << row.limit;
}

TEST(Utf8Cut, TextCutByAFormatterLosesItsHalfCharacter)
{
    struct Row {
        std::string left; // what a formatter kept
        size_t expected;
    };
    const Row rows[] = {
        {"abc", 3},
        {A, 3},                          // whole character kept
        {"ab" + A.substr(0, 2), 2},      // two of three bytes kept
        {"ab" + A.substr(0, 1), 2},
        {"ab" + Smile.substr(0, 3), 2},
        {"ab" + E.substr(0, 1), 2},
        {"ab" + E, 4},
        {std::string(6, '\x80'), 6},     // no UTF-8: left as it is
    };
    for (const Row& row : rows)
        EXPECT_EQ(withoutCutCharacter(row.left.data(), row.left.size()), row.expected) << row.left.size();
}
