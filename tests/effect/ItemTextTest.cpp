// Value texts of the simple item kinds: what each kind writes, what it reads
// back, and that refused text leaves the value as it was.
#include "EffectTestSupport.h"

#include "effect/EffectItemData.h"
#include "effect/EffectItemYUV.h"

using namespace Effect;

namespace {

// One row of a table for runCases. In a refused row, saved must repeat the text that the rows
// before it left behind.
struct TextCase {
    const char* input;
    bool accepted;
    const char* saved; // the text written afterwards
};

// Feeds the rows to one item without resetting it, so their order matters: a refused row is
// checked against the value of the last accepted one. Reordering rows can therefore change the
// expected texts.
template <typename Item>
void runCases(Item& item, const std::vector<TextCase>& cases)
{
    for (const auto& c : cases) {
        // Adds the input to failure messages, as the checks below are the same for every row.
        SCOPED_TRACE(c.input);
        const std::string before = item.toString();
        if (c.accepted) {
            item.fromString(c.input);
        } else {
            // Throwing is not enough: the item must also keep its old value, which the next line
            // compares with the text taken before the call.
            EXPECT_ANY_THROW(item.fromString(c.input));
            EXPECT_EQ(item.toString(), before);
        }
        EXPECT_EQ(item.toString(), c.saved);
    }
}

} // namespace

// Reading skips leading blanks and stops at the first character that is no digit, so " -1x" gives
// -1 and is written as "1". Text without a leading number and numbers too large for the item are
// refused, which leaves the "0" of the third row.
TEST(ItemText, CheckReadsAnyIntegerAndWritesOneOrZero)
{
    EffectItemList items;
    EffectItemCheck check(items, L"check", false);
    runCases(check, {
                        {"2", true, "1"},
                        {" -1x", true, "1"},
                        {"0", true, "0"},
                        {"abc", false, "0"},
                        {"", false, "0"},
                        {"99999999999", false, "0"},
                    });
}

// The range given to the constructor ends at 1000, yet 5000 and -7 are stored unclamped. Code that
// uses the value can't assume that it lies within the range.
TEST(ItemText, IntegerKeepsValuesOutsideItsRange)
{
    EffectItemList items;
    EffectItemInteger integer(items, L"n", 0, 0, 1000);
    runCases(integer, {
                          {"5000", true, "5000"},
                          {"-7", true, "-7"},
                          {"12abc", true, "12"},
                          {"x", false, "12"},
                      });
    // Reading texts changes the value and leaves the default alone.
    EXPECT_EQ(integer.defaultValue, 0);
}

TEST(ItemText, TextEscapesBackslashesAndLineBreaks)
{
    EffectItemList items;
    EffectItemText text(items, L"t", L"");
    // Has a separate readBack because saving may lose detail: "\r\n" and a lone "\r" both return
    // as "\n", and text after a NUL is dropped.
    struct Case {
        std::wstring value;
        std::string saved;
        std::wstring readBack;
    };
    const std::vector<Case> cases = {
        {L"a\\b\nc", "a\\\\b\\nc", L"a\\b\nc"},
        {L"one\r\ntwo\rthree", "one\\ntwo\\nthree", L"one\ntwo\nthree"},
        {L"日本語", "日本語", L"日本語"},
        {std::wstring(L"cut\0here", 8), "cut", L"cut"},
    };
    for (const auto& c : cases) {
        text.text = c.value;
        EXPECT_EQ(text.toString(), c.saved);
        // Reads the expected text, which was just found equal to the written one, so this covers
        // the full round trip.
        text.fromString(c.saved);
        EXPECT_EQ(text.text, c.readBack);
    }
    // Unknown escapes and a trailing backslash stay as they are.
    text.fromString("\\x and \\");
    EXPECT_EQ(text.text, L"\\x and \\");
}

TEST(ItemText, TextFromLegacyHexDump)
{
    EffectItemList items;
    EffectItemText text(items, L"t", L"old");
    // Four hex digits make one UTF-16 unit, low byte first: "4100" is 0x0041 or A, "4200" is B,
    // and "0000" ends the text.
    text.fromLegacyString("410042000000", L"text", L"e", false);
    EXPECT_EQ(text.toString(), "AB");
    // "3dd8" is 0xD83D and "00de" is 0xDE00, which together stand for U+1F600.
    text.fromLegacyString("3dd800de", L"text", L"e", false); // a surrogate pair
    EXPECT_EQ(text.text, L"\U0001F600");
    // A bad pair after a good one must not leave half a result: the earlier text stays.
    EXPECT_ANY_THROW(text.fromLegacyString("41zz", L"text", L"e", false));
    EXPECT_EQ(text.text, L"\U0001F600");
    // Under a key other than "text" the value is no hex dump but escaped text, so the backslash
    // and n become a line break.
    text.fromLegacyString("plain\\n", L"other", L"e", false);
    EXPECT_EQ(text.text, L"plain\n");
}

TEST(ItemText, TextDifferenceSnapshotsRestoreIntoTheCurrentText)
{
    EffectItemList items;
    EffectItemText live(items, L"t", L"hello brave world");
    auto before = live.clone();
    live.text = L"hello new world";
    auto after = live.clone();
    auto& b = static_cast<EffectItemText&>(*before);
    auto& a = static_cast<EffectItemText&>(*after);
    // Cuts both snapshots down to what differs. The shared start "hello " and the shared end "
    // world" have 6 characters each, leaving "brave" and "new" with the two lengths.
    EffectItemText::reduceToDifference(b, a);
    EXPECT_EQ(b.text, L"brave");
    EXPECT_EQ(a.text, L"new");
    EXPECT_EQ(b.prefixLength, 6);
    EXPECT_EQ(b.suffixLength, 6);
    // The snapshot holds only "brave" and the lengths 6 and 6, so the rest is taken from the live
    // text. This works only while the live text still has the same start and end as when the
    // snapshots were made.
    live.copyValue(b); // undo
    EXPECT_EQ(live.text, L"hello brave world");
    live.copyValue(a); // redo
    EXPECT_EQ(live.text, L"hello new world");
}

TEST(ItemText, ColorHexAndUnset)
{
    EffectItemList items;
    // This kind has an unset state, which is written as the empty text.
    EffectItemColor color(items, L"c", 0x000000, EffectItem::KindColorUnset);
    // Blanks around six digits are ignored, but blanks alone are refused, unlike the empty text,
    // which unsets the color. Refused rows after that one therefore expect "" until "123456" sets
    // a color again.
    runCases(color, {
                        {"FF8000", true, "ff8000"},
                        {"  0a0b0c ", true, "0a0b0c"},
                        {"", true, ""},
                        {"FF800", false, ""},
                        {"   ", false, ""},
                        {"zz0000", false, ""},
                        {"123456", true, "123456"},
                        {"1234567", false, "123456"},
                    });
    // The color was 123456 before, so the zero sum shows that unsetting also clears the three
    // channels.
    color.fromString("");
    EXPECT_EQ(color.unset, 1);
    EXPECT_EQ(color.red + color.green + color.blue, 0);
    color.fromString("FF8000");
    EXPECT_EQ(color.unset, 0);
    EXPECT_EQ(color.red, 255);
    EXPECT_EQ(color.green, 128);
    EXPECT_EQ(color.blue, 0);
}

TEST(ItemText, ColorFromScriptsAndLegacyKeys)
{
    EffectItemList items;
    EffectItemColor color(items, L"c", 0x112233);
    // 16711680 is 255 * 65536, so only red is set.
    color.fromScriptNumber("16711680");
    EXPECT_EQ(color.toString(), "ff0000");
    color.fromScriptNumber("abcdef"); // no decimal number: read as hex digits
    EXPECT_EQ(color.toString(), "abcdef");

    // Y = 2048, Cb = Cr = 0: 2048 * 255 / 4096 = 127.5 rounds away from zero.
    color.fromLegacyString("000800000000", L"color_yc", L"e", false);
    // "0008" is low byte first, 0x0800 = 2048. Without chroma all three channels get 128, which is
    // 80 in hex.
    EXPECT_EQ(color.toString(), "808080");
    color.fromLegacyString("0008", L"color_yc2", L"e", false); // wrong length: unchanged
    EXPECT_EQ(color.toString(), "808080");
    color.fromLegacyString("0", L"no_color", L"e", false);
    EXPECT_EQ(color.unset, 0);
    color.fromLegacyString("1", L"no_color", L"e", false);
    EXPECT_EQ(color.unset, 1);
    EXPECT_ANY_THROW(color.fromLegacyString("x", L"no_color", L"e", false));
    // The last argument selects how the digits are read: with true "255" is decimal and gives
    // 0000ff, with false the text is taken as hex.
    color.fromLegacyString("255", L"color", L"e", true);
    EXPECT_EQ(color.toString(), "0000ff");
    color.fromLegacyString("ff0000", L"color", L"e", false);
    EXPECT_EQ(color.toString(), "ff0000");
}

TEST(ItemText, DataBytesAsHexPairs)
{
    EffectTest::LogCapture log;
    EffectItemList items;
    const uint8_t initial[4] = {1, 2, 3, 4};
    EffectItemData data(items, L"d", 4, initial);
    EXPECT_EQ(data.toString(), "01020304");
    data.fromString("abc"); // wrong length: ignored
    EXPECT_EQ(data.toString(), "01020304");
    data.fromString("0a0B0c0d");
    EXPECT_EQ(data.bytes, (std::vector<uint8_t>{10, 11, 12, 13}));
    // Unlike most refused texts in these tests, a bad pair is logged and does not throw, so the
    // log count is the sign that it was noticed.
    data.fromString("zz000000");
    EXPECT_EQ(data.toString(), "0a0b0c0d");
    EXPECT_EQ(log.count("invalid hex format"), 1u);
    data.fromString("0102zz04"); // a damaged pair further on: nothing changes either
    EXPECT_EQ(data.toString(), "0a0b0c0d");
    EXPECT_EQ(log.count("invalid hex format"), 2u);
    data.fromString("1f2g3z4f"); // second digits that are no hex give the first digit
    // "2g" gives 2 and not 0x20: the first digit stands alone as the value. A pair is refused when
    // its first digit is bad, as in "zz".
    EXPECT_EQ(data.bytes, (std::vector<uint8_t>{0x1f, 2, 3, 0x4f}));
    // The size is checked on construction, so an item with 1025 bytes never comes into being.
    EXPECT_ANY_THROW(EffectItemData(items, L"big", 1025));
}

TEST(ItemText, CloneKeepsKindFlagsAndValue)
{
    EffectItemList items;
    EffectItemCheckButton button(items, L"b", true, 0.4f, 0.8f);
    button.notify = 1;
    button.hidden = 1;
    auto copy = button.clone();
    // The clone is a plain EffectItemCheck although its kind still says check button. Code that
    // handles clones must tell them apart by kind, not by class.
    EXPECT_EQ(typeid(*copy), typeid(EffectItemCheck));
    EXPECT_EQ(copy->kind, EffectItem::KindCheckButton);
    EXPECT_EQ(copy->name, L"b");
    EXPECT_EQ(copy->notify, 1);
    EXPECT_EQ(copy->hidden, 1);
    EXPECT_TRUE(copy->isEqual(button));
    EXPECT_EQ(items.size(), 1u); // a clone belongs to no effect
    // Changing the original must not reach the clone, which is then used to restore it.
    button.value = 0;
    EXPECT_FALSE(copy->isEqual(button));
    button.copyValue(*copy);
    EXPECT_EQ(button.value, 1);
}

// Comparing with another class is an ordinary "not equal", while copying from one is an error and
// throws.
TEST(ItemText, ItemsOfAnotherClassAreRefused)
{
    EffectItemList items;
    EffectItemCheck check(items, L"a", true);
    EffectItemString string(items, L"b", L"x");
    EXPECT_FALSE(check.isEqual(string));
    EXPECT_ANY_THROW(check.copyValue(string));
}

TEST(ItemText, GroupLabelAndButtonHaveNoValue)
{
    EffectItemList items;
    EffectItemGroupLabel label(items, L"見出し");
    EffectItemButton button(items, L"押す", 0.0f, 0.333f);
    EXPECT_EQ(label.notPersisted, 1);
    EXPECT_EQ(label.toString(), "");
    EXPECT_EQ(button.toString(), "");
    // Text for an item without a value is ignored, so reading one does not fail.
    EXPECT_NO_THROW(button.fromString("anything"));
    EXPECT_TRUE(label.isEqual(label));
    // Asking for a file path gives null on an item that has none; setting one throws.
    EXPECT_EQ(button.getFilePath(), nullptr);
    EXPECT_ANY_THROW(button.setFilePath(L"/x"));
}

TEST(ItemText, YuvColorSpaceByName)
{
    // BT.601 is listed twice on purpose of the lookup: the name must give the first position, 1,
    // and not 3.
    const std::vector<std::wstring> spaces = {L"BT.601", L"BT.709", L"BT.601"};
    EffectItemList items;
    EffectItemYUV yuv(items, L"YUV", spaces);
    struct Case {
        const char* input;
        // space counts from 1 in the list, with 0 for no named space, so BT.709 is 2.
        int32_t space, range;
        const char* saved;
    };
    const Case cases[] = {
        {"", 0, 0, ""},
        {",1", 0, 1, ",1"},
        {"BT.709", 2, 0, "BT.709"},
        {"BT.601,1", 1, 1, "BT.601,1"},
        {"unknown,1", 0, 1, ",1"},
        {"BT.709,x", 2, 0, "BT.709"},
    };
    // One item reads all rows, and each text sets both fields. The last row shows it: the
    // unreadable "x" gives range 0 although the row before left 1.
    for (const auto& c : cases) {
        yuv.fromString(c.input);
        EXPECT_EQ(yuv.colorSpace, c.space) << c.input;
        EXPECT_EQ(yuv.colorRange, c.range) << c.input;
        EXPECT_EQ(yuv.toString(), c.saved) << c.input;
    }
    yuv.colorSpace = 9; // no longer in the list
    yuv.colorRange = 0;
    // Position 9 lies beyond the three names and is written as this word, whereas position 0 is
    // written as empty text.
    EXPECT_EQ(yuv.toString(), "自動");
}
