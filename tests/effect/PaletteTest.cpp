// Colour palettes: the palette files, the default palette, preset colours
// and their uniqueness, sorting, renaming and the text drawing's lookup.
#include "PresetFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

#include "effect/PaletteManager.h"
#include "media/Color.h"
#include "media/TextDraw.h"

using namespace PresetTest;
using Effect::Palette;
using Effect::PaletteDefine;
using Effect::PaletteEntry;
using Effect::PaletteManager;

namespace {

// The key goes into the file name as it stands, dots included: "a.x" becomes a.x.palette in the
// %Default% folder.
std::filesystem::path palettePath(const std::wstring& key)
{
    return dataPath(L"%Default%/" + key + L".palette");
}

void writePalette(const std::wstring& key, const std::string& text)
{
    ::Test::writeFile(palettePath(key), text);
}

// Splits at CRLF only, so a lone LF would stay inside its line. A closing CRLF gives no empty last
// element: for "a\r\nb\r\n" the position goes 0, 3, 6, and 6 is the size, which leaves "a" and
// "b".
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> list;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        // On a last line without CRLF, end is npos; the length is then larger than what remains
        // and substr stops at the end of the text.
        list.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return list;
}

// Keeps the order of the manager's list, so callers can check the order as well as the names.
std::vector<std::wstring> presetColorNames(const PaletteManager& manager)
{
    std::vector<std::wstring> names;
    for (const Effect::PresetColorDefine* define : manager.getSortedPresetColorList())
        names.push_back(define->getName());
    return names;
}

// Alpha is checked too, since palette text carries only red, green and blue: a colour that was
// read, and an entry no line filled, must both come out opaque.
void expectColor(const Media::ColorRGBA& color, float r, float g, float b)
{
    EXPECT_FLOAT_EQ(color.r, r);
    EXPECT_FLOAT_EQ(color.g, g);
    EXPECT_FLOAT_EQ(color.b, b);
    EXPECT_FLOAT_EQ(color.a, 1.0f);
}

using Palettes = EditFixture;

} // namespace

// Pins the tolerance of the parser: a line it can't use is dropped without an error, the lines
// after it still count, and the result has 64 entries however many lines were good.
TEST(PaletteFile, LinesAreReadAsFarAsTheyMakeSense)
{
    const std::string text = "; a comment\r\n"
                             "\r\n"
                             "0=ff0000|赤\r\n"
                             "1=00ff00|緑\r\n"
                             "1=0000ff\r\n"             // later line wins, and clears the name
                             "2 = 102030 |名前|余り\r\n" // blanks and further pieces
                             "70=ff0000|外\r\n"         // index out of range
                             "-1=ff0000\r\n"
                             "x=ff0000\r\n"
                             "3=zzzzzz|悪\r\n"
                             "4=ff00|短\r\n"
                             "5=ff0000ff|長\r\n"
                             "6=ff0000=1\r\n"
                             "7ff0000\r\n"
                             "8=\xff\xfe|\xff\xfe\r\n"
                             "9=ABCDEF|\xff\xfe\n"      // bad UTF-8 name: as the converter reads it
                             "10=00000a|最後";          // no line end
    // Entry 10 coming out right also shows that the bare LF after entry 9 ends a line, although
    // saved files use CRLF.
    const std::vector<PaletteEntry> entries = PaletteDefine::parsePaletteText(text);
    ASSERT_EQ(entries.size(), 64u);
    expectColor(entries[0].color, 1, 0, 0);
    EXPECT_EQ(entries[0].name, L"赤");
    expectColor(entries[1].color, 0, 0, 1);
    EXPECT_EQ(entries[1].name, L"");
    expectColor(entries[2].color, 0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f);
    EXPECT_EQ(entries[2].name, L"名前");
    for (size_t i : {3, 4, 5, 6, 7, 8}) {
        expectColor(entries[i].color, 0, 0, 0);
        EXPECT_EQ(entries[i].name, L"") << i;
    }
    expectColor(entries[9].color, 0xab / 255.0f, 0xcd / 255.0f, 0xef / 255.0f);
    // The expected name comes from the same converter, so the test doesn't fix how bad bytes are
    // replaced, only that the entry survives them.
    EXPECT_EQ(entries[9].name, System::fromUtf8(std::string("\xff\xfe")));
    EXPECT_EQ(entries[10].name, L"最後");
    expectColor(entries[63].color, 0, 0, 0);
}

// Saving must give text that reads back into the same entries, so names that collide with the line
// format are refused rather than altered.
TEST(PaletteFile, WrittenLinesRoundAndLimitEachChannel)
{
    ::Test::TempDir dir;
    const std::wstring path = System::fromUtf8((dir / "p.palette").string());
    std::vector<PaletteEntry> entries(64);
    // 0.5 * 255 is 127.5 and rounds up to 128, hex 80; 1.5 is cut to ff and -0.2 to 00.
    entries[0] = {{0.5f, 1.5f, -0.2f, 1}, L"名"};
    // NaN is written as 00. 0.999 * 255 is 254.7 and gives ff, where truncating would give fe;
    // 0.0019 * 255 is 0.48 and gives 00.
    entries[1] = {{NAN, 0.999f, 0.0019f, 1}, L""};
    entries[2] = {{1, 1, 1, 1}, L"white"};
    PaletteDefine::savePaletteFile(path, entries);
    const std::string text = ::Test::readFile(dir / "p.palette");
    const auto list = lines(text);
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(list[0], "0=80ff00|名");
    // Without a name the bar is left out too.
    EXPECT_EQ(list[1], "1=00ff00");
    EXPECT_EQ(list[2], "2=ffffff|white");
    EXPECT_EQ(list[63], "63=000000");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // What was written reads back.
    const auto back = PaletteDefine::readPaletteFile(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)[0].name, L"名");
    EXPECT_EQ((*back)[2].name, L"white");
    // A missing file gives an empty optional, which callers can tell apart from a palette that is
    // merely black.
    EXPECT_FALSE(PaletteDefine::readPaletteFile(path + L".none").has_value());

    // A name that would break its line is refused and the file kept.
    entries[3].name = L"a|b";
    EXPECT_THROW(PaletteDefine::savePaletteFile(path, entries), std::runtime_error);
    entries[3].name = L"a\r\n4=ffffff|偽";
    EXPECT_THROW(PaletteDefine::savePaletteFile(path, entries), std::runtime_error);
    // The same bytes as after the first save: the names have to be checked before the file is
    // opened for writing.
    EXPECT_EQ(::Test::readFile(dir / "p.palette"), text);
}

TEST(PaletteFile, DefaultColorsAndKeys)
{
    Palette palette;
    // Too short on purpose: the reset has to bring the palette to 64 entries itself.
    palette.entries.resize(3);
    PaletteDefine::resetDefaultColors(palette);
    ASSERT_EQ(palette.entries.size(), 64u);
    const wchar_t* names[] = {L"white", L"red", L"yellow", L"green", L"aqua", L"blue", L"magenta", L"black"};
    // The defaults are eight rows of eight shades; the first entry of each row has the full colour
    // and carries the name.
    for (size_t b = 0; b < 8; ++b)
        EXPECT_EQ(palette.entries[b * 8].name, names[b]);
    // Entry i takes the colour of row i / 8, scaled by 1 - (i % 8) / 8. Entry 9 is row 1, step 1:
    // red at 0.875. Entry 31 is row 3, step 7: green at 0.125. Entry 36 is row 4, step 4: aqua at
    // 0.5.
    expectColor(palette.entries[9].color, 0.875f, 0, 0);
    expectColor(palette.entries[31].color, 0, 0.125f, 0);
    expectColor(palette.entries[36].color, 0, 0.5f, 0.5f);
    expectColor(palette.entries[63].color, 0, 0, 0);
    // Names of the other entries are left as they were.
    palette.entries[9].name = L"暗い赤";
    palette.entries[8].name = L"別名";
    PaletteDefine::resetDefaultColors(palette);
    EXPECT_EQ(palette.entries[9].name, L"暗い赤");
    // The head of a row gets its default name back even when it had been renamed.
    EXPECT_EQ(palette.entries[8].name, L"red");

    // Each key stands with its expected name and label, in that order, although the key itself
    // puts the label first. Only a single dot with text on both sides splits; otherwise the whole
    // key is the name and the label is empty.
    const std::pair<std::wstring, std::pair<std::wstring, std::wstring>> keys[] = {
        {L"work.skin", {L"skin", L"work"}}, {L"plain", {L"plain", L""}}, {L"a.b.c", {L"a.b.c", L""}},
        {L".x", {L".x", L""}},               {L"x.", {L"x.", L""}},      {L"仕事.肌", {L"肌", L"仕事"}},
    };
    for (const auto& [key, expected] : keys)
        EXPECT_EQ(PaletteDefine::splitKey(key), expected) << System::toUtf8(key);
}

TEST_F(Palettes, FirstStartWritesTheDefaultPaletteAndOffersItsColours)
{
    // The registry of the fixture started with an empty folder.
    const std::string text = ::Test::readFile(palettePath(L"default"));
    const auto list = lines(text);
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(list[0], "0=ffffff|white");
    // The second shade of white: 0.875 * 255 is 223.1, hex df.
    EXPECT_EQ(list[1], "1=dfdfdf");
    EXPECT_EQ(list[8], "8=ff0000|red");
    PaletteManager& manager = registry.service.paletteManager;
    // The names come in the order of the entries, not of the alphabet; the 56 nameless shades are
    // not offered.
    EXPECT_EQ(presetColorNames(manager), (std::vector<std::wstring>{L"white", L"red", L"yellow", L"green", L"aqua",
                                                                    L"blue", L"magenta", L"black"}));

    // The text drawing finds them by name.
    Media::TextDraw draw;
    PaletteManager::attachTo(draw);
    Media::ColorRGBA color;
    ASSERT_TRUE(draw.presetColor(L"aqua", color));
    expectColor(color, 0, 1, 1);
    EXPECT_FALSE(draw.presetColor(L"sky", color));
}

// A colour name belongs to one entry across all palettes. Saving it in A therefore also changes B,
// in memory and on disk.
TEST_F(Palettes, NamingAColourTakesTheNameFromEveryOtherPalette)
{
    clearPresetFolders(); // without the default palette of the start
    writePalette(L"A", "0=ffffff\r\n10=87ceeb\r\n");
    writePalette(L"B", "2=0000ff|sky\r\n3=ff0000|sun\r\n");
    PaletteManager& manager = registry.service.paletteManager;
    manager.reloadPalette();
    // With other palettes in the folder the reload doesn't bring the default one back.
    EXPECT_FALSE(std::filesystem::exists(palettePath(L"default")));
    auto a = manager.findPalette(L"A");
    auto b = manager.findPalette(L"B");
    ASSERT_TRUE(a && b);

    manager.savePalette(a, 10, std::wstring(L"sky"));
    EXPECT_EQ(a->entries[10].name, L"sky");
    EXPECT_EQ(b->entries[2].name, L"");
    // A saved file lists all 64 entries, so the line number equals the entry index, even though B
    // was written with two lines.
    EXPECT_EQ(lines(::Test::readFile(palettePath(L"B")))[2], "2=0000ff");
    EXPECT_EQ(lines(::Test::readFile(palettePath(L"A")))[10], "10=87ceeb|sky");
    const auto colours = manager.getSortedPresetColorList();
    size_t skies = 0;
    for (const auto* define : colours)
        if (define->getName() == L"sky") {
            ++skies;
            // The colour of A's entry 10, not the blue that carried the name in B.
            expectColor(define->color, 0x87 / 255.0f, 0xce / 255.0f, 0xeb / 255.0f);
        }
    EXPECT_EQ(skies, 1u);

    // Removing a name.
    manager.savePalette(a, 10, std::nullopt);
    EXPECT_EQ(lines(::Test::readFile(palettePath(L"A")))[10], "10=87ceeb");
    Media::ColorRGBA color;
    // B doesn't get the name back when A gives it up; its other name, "sun", was never touched.
    EXPECT_FALSE(manager.findPresetColor(L"sky", color));
    EXPECT_TRUE(manager.findPresetColor(L"sun", color));

    // A name that would break the file is refused.
    manager.savePalette(a, 11, std::wstring(L"a\r\nb"));
    EXPECT_EQ(dialog.errors, std::vector<std::wstring>{L"パレットの保存に失敗しました"});
    // The refused name must not stay in memory either, or the palette would differ from its file.
    EXPECT_EQ(a->entries[11].name, L"");
    // One past the last index: no entry may take the name.
    manager.savePalette(a, 64, std::wstring(L"外"));
    EXPECT_FALSE(manager.findPresetColor(L"外", color));
}

TEST_F(Palettes, SavingAfterTheDataFolderWasDeletedMakesItAgain)
{
    PaletteManager& manager = registry.service.paletteManager;
    auto palette = manager.findPalette(L"default");
    ASSERT_TRUE(palette);
    // Deleted by the user while the program runs.
    std::filesystem::remove_all(dataPath(L"%Default%"));

    manager.savePalette(palette, 1, std::wstring(L"灰"));
    EXPECT_TRUE(dialog.errors.empty());
    // The colour survives because the file is written from the palette in memory, not patched on
    // disk.
    EXPECT_EQ(lines(::Test::readFile(palettePath(L"default")))[1], "1=dfdfdf|灰");
}

TEST_F(Palettes, PalettesSortByKeyAndShowTheirLabels)
{
    clearPresetFolders(); // without the default palette of the start
    writePalette(L"b", "");
    writePalette(L"a.y", "");
    writePalette(L"a.x", "");
    writePalette(L"a.b.c", "");
    PaletteManager& manager = registry.service.paletteManager;
    manager.reloadPalette();
    const auto sorted = manager.getSortedPaletteList();
    ASSERT_EQ(sorted.size(), 4u);
    // Sorting goes by the whole key, not by the name shown: "a.b.c" comes before "a.x" because b
    // sorts before x. With two dots it has no label.
    EXPECT_EQ(sorted[0].palette->key, L"a.b.c");
    EXPECT_EQ(sorted[0].name, L"a.b.c");
    EXPECT_EQ(sorted[0].label, L"");
    EXPECT_EQ(sorted[1].name, L"x");
    EXPECT_EQ(sorted[1].label, L"a");
    EXPECT_EQ(sorted[2].name, L"y");
    EXPECT_EQ(sorted[3].name, L"b");
    // What comes back here are the labels: "a" once for its two palettes, and nothing for those
    // without one.
    EXPECT_EQ(manager.getPaletteNameList(), std::vector<std::wstring>{L"a"});
    // Empty files are palettes of black without names: no preset colours.
    EXPECT_TRUE(manager.getSortedPresetColorList().empty());
}

TEST_F(Palettes, FirstPaletteToNameAColourWinsAndDuplicatesAreReported)
{
    clearPresetFolders(); // without the default palette of the start
    writePalette(L"one", "0=ff0000|same\r\n1=00ff00|same\r\n");
    PaletteManager& manager = registry.service.paletteManager;
    manager.reloadPalette();
    Media::ColorRGBA color;
    ASSERT_TRUE(manager.findPresetColor(L"same", color));
    // Inside one file the earlier entry wins, so entry 0 gives red and entry 1 is passed over.
    expectColor(color, 1, 0, 0);

    // The key "one" is already registered by the reload, so this second registration has to fail.
    manager.registerPalette(L"%Default%/one.palette");
    ASSERT_EQ(dialog.errors.size(), 1u);
    // rfind with position 0 matches only at the start, which leaves the detail after the blank
    // line open.
    EXPECT_EQ(dialog.errors[0].rfind(L"パレットの登録に失敗しました[one]\n\n", 0), 0u);
    // Unreadable files register nothing and report nothing.
    manager.registerPalette(L"%Default%/none.palette");
    EXPECT_EQ(dialog.errors.size(), 1u);
    EXPECT_EQ(manager.getSortedPaletteList().size(), 1u);
}

TEST_F(Palettes, RenamingMovesTheFileAndReloadsEvenWhenItFails)
{
    clearPresetFolders(); // without the default palette of the start
    writePalette(L"old", "0=ff0000|古\r\n");
    PaletteManager& manager = registry.service.paletteManager;
    manager.reloadPalette();
    manager.renamePalette(L"old", L"work.new");
    EXPECT_TRUE(dialog.errors.empty());
    EXPECT_FALSE(std::filesystem::exists(palettePath(L"old")));
    EXPECT_TRUE(std::filesystem::exists(palettePath(L"work.new")));
    ASSERT_TRUE(manager.findPalette(L"work.new"));
    EXPECT_FALSE(manager.findPalette(L"old"));

    // A missing file and a key that would leave the folder: the error, then
    // the reload all the same.
    writePalette(L"later", "0=00ff00|後\r\n");
    manager.renamePalette(L"missing", L"other");
    ASSERT_EQ(dialog.errors.size(), 1u);
    EXPECT_EQ(dialog.errors[0].rfind(L"名前の変更に失敗しました", 0), 0u);
    EXPECT_TRUE(manager.findPalette(L"later"));
    manager.renamePalette(L"later", L"../escaped");
    EXPECT_EQ(dialog.errors.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(palettePath(L"later")));
    EXPECT_FALSE(std::filesystem::exists(dataPath(L"%AppData%/escaped.palette")));

    // Writing under such a key fails with the save error.
    Palette bad;
    bad.key = L"a/b";
    PaletteDefine::resetDefaultColors(bad);
    // Here the failure comes back as false plus a dialog, not as the exception that
    // savePaletteFile throws.
    EXPECT_FALSE(manager.writePalette(bad));
    EXPECT_EQ(dialog.errors.back(), L"パレットの保存に失敗しました");
}

// Meant to run under a thread checker as well: the main thread rebuilds the colour table while
// another one reads it.
TEST_F(Palettes, LookupsFromAnotherThreadWhileColoursAreRebuilt)
{
    PaletteManager& manager = registry.service.paletteManager;
    const auto lookup = PaletteManager::makeColorLookup();
    std::atomic<bool> stop{false};
    // Not asserted, since the reader may not get to run before stop is set.
    std::atomic<int> found{0};
    std::thread reader([&] {
        // The reader has a colour of its own; sharing the one below would be a race in the test
        // itself.
        Media::ColorRGBA color;
        while (!stop.load())
            if (lookup(L"red", color))
                found.fetch_add(1);
    });
    for (int i = 0; i < 200; ++i)
        manager.reloadPresetColor();
    // Has to come before the join, or the reader would loop forever. No ASSERT may stand between
    // starting and joining the thread: its early return would destroy a joinable thread and end
    // the process.
    stop = true;
    reader.join();
    Media::ColorRGBA color;
    ASSERT_TRUE(lookup(L"red", color));
    expectColor(color, 1, 0, 0);
}
