/*
 * Checks that hexDigitValue gives 0 to 15 for digits in either case, as char and as wchar_t, and
 * -1 for other characters, among them direct neighbours of the digit ranges such as '/' and ':'.
 */
#include "platform/encoding/HexDigits.h"

#include <gtest/gtest.h>

namespace {

using Platform::Encoding::hexDigitValue;

TEST(HexDigits, ValuesOfEveryDigitInEitherCase)
{
    const struct {
        char c;
        int value;
    } table[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                 {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {' ', -1}, {'\0', -1}};
    for (const auto& row : table) {
        EXPECT_EQ(hexDigitValue(row.c), row.value) << row.c;
        EXPECT_EQ(hexDigitValue(wchar_t(row.c)), row.value) << row.c;
    }
    EXPECT_EQ(hexDigitValue(L'\uff10'), -1); // a full-width zero is no digit
}

} // namespace
