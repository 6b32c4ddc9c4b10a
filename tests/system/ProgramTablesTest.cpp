/*
 * Pins the contents of the program's constant tables, such as display names by id, script
 * keywords, file filters, text patterns, scene changes and key names. The tests read a table
 * directly or through its lookup function and compare chosen entries, sizes and end values with
 * literals. Some also hold two tables against each other, so that changing one without the other
 * fails. They share no state and can run in any order.
 */
#include "edit/FrameZoom.h"
#include "system/FileFilters.h"
#include "system/FileName.h"
#include "system/KeyNames.h"
#include "system/NameTables.h"
#include "system/PanelPlacements.h"
#include "system/ProgramTables.h"
#include "system/ScriptKeywords.h"
#include "system/TextPatterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Collects the keys in the table's own iteration order, so comparing the result with a literal
// checks the order as well as the ids.
std::vector<int32_t> ids(const System::NameTable::Table& table)
{
    std::vector<int32_t> result;
    for (const auto& [id, text] : table)
        result.push_back(id);
    return result;
}

TEST(ProgramTables, NameTablesRunInIdOrder)
{
    using namespace System::NameTable;
    std::vector<std::wstring> blend;
    for (const auto& [id, text] : blendMode())
        blend.push_back(text);
    EXPECT_EQ(blend, (std::vector<std::wstring>{L"通常", L"加算", L"減算", L"乗算", L"スクリーン", L"オーバーレイ",
                                                L"比較(明)", L"比較(暗)", L"輝度", L"色差", L"陰影", L"明暗",
                                                L"差分"}));
    // Together with the thirteen texts above, a last id of 12 fits numbering from 0 without a gap;
    // a skipped number would push the last id higher.
    EXPECT_EQ(ids(blendMode()).back(), 12);
    // The ids here do have a gap, so a position in a list cannot stand in for the id.
    EXPECT_EQ(ids(cameraFacing()), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(std::wstring(cameraFacing().at(3)), L"カメラの方を向く");

    // `count` serves twice: as the expected size and, less one, as the expected last id. The 18
    // text alignments must therefore end in id 17.
    struct Size {
        const Table& table;
        size_t count;
        const wchar_t* last;
    };
    const Size sizes[] = {
        {textDecoration(), 7, L"縁取り文字(角)"},     {textAlignment(), 18, L"縦書 下寄[左]"},
        {imageComposite(), 5, L"輝度をアルファ値として乗算"}, {flash(), 3, L"光成分のみ"},
        {glow(), 7, L"ライン"},                       {luminanceKey(), 6, L"基準部分を透過(補間無し)"},
        {displacement(), 3, L"回転変形"},             {noiseApply(), 2, L"明るさと乗算"},
        {noiseType(), 6, L"Type6"},                   {colorShift(), 6, L"緑青B"},
        {gradationShape(), 4, L"凸形"},               {deinterlace(), 3, L"二重化"},
    };
    for (const Size& size : sizes) {
        // Fatal on purpose: with an empty table, back() and rbegin() below would read an element
        // that does not exist.
        ASSERT_EQ(size.table.size(), size.count) << size.count;
        EXPECT_EQ(ids(size.table).back(), int32_t(size.count) - 1);
        EXPECT_EQ(std::wstring(size.table.rbegin()->second), size.last);
    }
    // Size and last text alone would not notice entries swapped in the middle of the table.
    EXPECT_EQ(std::wstring(textAlignment().at(9)), L"縦書 上寄[右]");
    EXPECT_EQ(std::wstring(aviAudioFormats[1]), L"PCM(float)32bit");
}

TEST(ProgramTables, ScriptKeywordsLeaveAGapBetweenBlendModesAndAlphaOperations)
{
    const auto& blend = System::ScriptKeyword::blend();
    // Seventeen keywords are the thirteen modes 0 to 12 plus four alpha operations from 20 on.
    EXPECT_EQ(blend.size(), 17u);
    EXPECT_EQ(blend.at("alpha_add"), 20);
    EXPECT_EQ(blend.at("light_dark"), 11);
    EXPECT_EQ(blend.at("alpha_sub"), 23);
    // Ids 13 to 19 stay unused, so the id alone tells a blend mode from an alpha operation.
    for (const auto& [keyword, id] : blend)
        EXPECT_TRUE(id <= 12 || id >= 20) << keyword;
    // The display table and the keywords number the modes alike.
    std::vector<int32_t> modes;
    for (const auto& [keyword, id] : blend)
        if (id <= 12)
            modes.push_back(id);
    // The loop collects the ids in the order of the keywords, not of the numbers, so they are
    // sorted before the comparison. A second keyword for the same mode would show up as a
    // duplicate id and fail.
    std::sort(modes.begin(), modes.end());
    EXPECT_EQ(modes, ids(System::NameTable::blendMode()));

    const auto& targets = System::ScriptKeyword::loadTarget();
    EXPECT_EQ(targets.size(), 9u);
    EXPECT_EQ(targets.at("tempbuffer"), System::ScriptKeyword::LoadTarget::TempBuffer);
    EXPECT_EQ(targets.count("movie2"), 0u);
}

TEST(ProgramTables, FiltersListTheirExtensions)
{
    using System::FileName::getFilterExtensionList;
    EXPECT_EQ(getFilterExtensionList(System::FileFilter::Project), (std::vector<std::wstring>{L"plp2"}));
    // The upper-case extension is still found, so the lookup does not depend on case.
    EXPECT_EQ(System::FileName::findFilterIndex(System::FileFilter::Scene, L"a.SCENE"), 1);
    EXPECT_EQ(System::FileName::findFilterIndex(System::FileFilter::Figure, L"b.svg"), 1);
    EXPECT_EQ(System::FileName::getFilterExtension(System::FileFilter::Model, 0), L"obj");
    // Index 1 gives an empty string here, not an exception; callers have to expect an empty
    // extension.
    EXPECT_EQ(System::FileName::getFilterExtension(System::FileFilter::Model, 1), L"");
    // The wildcard comes back as it stands, so a caller must not append it to a file name as an
    // extension.
    EXPECT_EQ(System::FileName::getFilterExtension(System::FileFilter::All, 0), L"*");
}

TEST(ProgramTables, PatternsMatchWhatTheirReadersTakeApart)
{
    using namespace System::TextPattern;
    std::wsmatch match;
    // A wsmatch keeps iterators into the searched string. The texts are therefore named variables
    // that outlive the reads of `match`, not temporaries.
    const std::wstring footer = L"frame {frame} of {last}";
    ASSERT_TRUE(std::regex_search(footer, match, braces()));
    EXPECT_EQ(match[1].str(), L"frame");

    const std::wstring text = L"a<?x = 1\ny = 2?>b<?z?>";
    ASSERT_TRUE(std::regex_search(text, match, embeddedScript()));
    // The group runs across the line break but ends at the first "?>". A greedy pattern would run
    // on to the last one and take "b<?z" along.
    EXPECT_EQ(match[1].str(), L"x = 1\ny = 2");

    const std::wstring typed = L"png, JPG;*.tif";
    std::wstring kept;
    // The pattern judges one character at a time. Letters and the comma stay, while the space,
    // semicolon, star and dot go, which is why "JPG" and "tif" run together in the result.
    for (wchar_t c : typed)
        if (std::regex_match(std::wstring(1, c), extensionCharacter()))
            kept.push_back(c);
    EXPECT_EQ(kept, L"png,JPGtif");

    const std::wstring numbered = L"shot_0012.v2.png";
    ASSERT_TRUE(std::regex_match(numbered, match, numberedFileName()));
    // The number is the digit run directly before the extension. The earlier "0012" belongs to the
    // head, together with the dot and the "v".
    EXPECT_EQ(match[1].str(), L"shot_0012.v");
    EXPECT_EQ(match[2].str(), L"2");
    EXPECT_EQ(match[3].str(), L".png");
    const std::wstring plain = L"image0007.bmp";
    ASSERT_TRUE(std::regex_match(plain, match, numberedFileName()));
    EXPECT_EQ(match[1].str(), L"image");
    // The number keeps its leading zeros, and the head must not swallow any of its digits.
    EXPECT_EQ(match[2].str(), L"0007");
    EXPECT_FALSE(std::regex_match(std::wstring(L"image.bmp"), numberedFileName()));
}

TEST(ProgramTables, SceneChangesReadSeventeenOutsideTheList)
{
    using namespace System::ProgramTable;
    EXPECT_EQ(std::wstring(sceneChanges[0].name), L"クロスフェード");
    EXPECT_EQ(sceneChangeFlags(3), 37u);
    // Ids 12 and 13 lie on either side of the list's end: 12 still reads its own 0, while 13 and
    // negative ids fall back to 17.
    EXPECT_EQ(sceneChangeFlags(12), 0u);
    EXPECT_EQ(sceneChangeFlags(13), 17u);
    EXPECT_EQ(sceneChangeFlags(-1), 17u);
    // Also proves that the function can run at compile time, where reading past the end of an
    // array would not compile.
    static_assert(sceneChangeFlags(99) == 17);
}

TEST(ProgramTables, TheTimelineReadsTheZoomLevelsTableAndColoursSeedThePalette)
{
    using namespace System::ProgramTable;
    // Compares addresses: the timeline must refer to this very table, not to a copy that could
    // drift away from it.
    static_assert(&Edit::FrameZoom::levels == &frameZoomLevels);
    static_assert(Edit::FrameZoom::minimum == 20 && Edit::FrameZoom::maximum == 100000);
    EXPECT_TRUE(std::is_sorted(frameZoomLevels.begin(), frameZoomLevels.end()));
    EXPECT_EQ(std::wstring(namedColors[4].name), L"aqua");
    EXPECT_EQ(namedColors[4].r, 0.0f);
    EXPECT_EQ(namedColors[4].b, 1.0f);
    EXPECT_EQ(waveformPresets[4].values[2], 80);
    EXPECT_TRUE(waveformPresets[4].flags[1]);
}

TEST(ProgramTables, PanelsDefaultToTheirAreas)
{
    const auto& preview = System::panelPlacement(System::PanelKind::Preview);
    EXPECT_EQ(preview.area, 2);
    EXPECT_TRUE(preview.visible);
    EXPECT_FLOAT_EQ(preview.right, 0.8f);
    EXPECT_FALSE(System::panelPlacement(System::PanelKind::FurtherExplorer).visible);
    EXPECT_EQ(System::panelPlacement(System::PanelKind::PluginWindow).area, 4);
    for (const auto& placement : System::panelPlacements) {
        // Strict comparisons, so a panel of zero width or height fails as well as a reversed one.
        EXPECT_LT(placement.left, placement.right);
        EXPECT_LT(placement.top, placement.bottom);
    }
}

TEST(ProgramTables, KeyNamesCoverTheShortcutKeys)
{
    const auto& names = System::keyNames();
    // The keys agree with the Windows virtual-key codes: 65 is A, 96 the 0 of the numeric pad, 37
    // the left arrow. Key 0 has an entry with an empty name, which counts towards the 78.
    EXPECT_EQ(names.size(), 78u);
    EXPECT_EQ(names.at(0), L"");
    EXPECT_EQ(names.at(65), L"A");
    EXPECT_EQ(names.at(57), L"9");
    EXPECT_EQ(names.at(96), L"0 (NumPad)");
    EXPECT_EQ(names.at(110), L". (NumPad)");
    EXPECT_EQ(names.at(123), L"F12");
    EXPECT_EQ(names.at(37), L"←");
    // The function keys end with F12 at 123. count() is used because at() would throw for a key
    // without an entry.
    EXPECT_EQ(names.count(124), 0u);
    EXPECT_EQ(names.count(16), 0u);
}

} // namespace
