/*
 * Checks that installed fonts can be found by family name, grouped and matched to a requested
 * weight and style, and that locale names are turned into language tags. The font tests go through
 * one shared system collection: a name gives an index, the index gives a family, and the family
 * gives its records or the best matching font. They compare with exact family names, so they
 * depend on which fonts the machine has. The locale tests use no fonts, but one of them changes
 * the environment of the whole process and has to put it back.
 */
#include "platform/text/FontCollection.h"
#include "platform/text/FontFace.h"
#include "platform/text/Locale.h"
#include "platform/text/WindowsLanguages.h"
#include "platform/text/WriteFactory.h"

#include <gtest/gtest.h>

#include <set>

using namespace Platform::Text;

namespace {

// The installed fonts, scanned once for the whole test program.
std::shared_ptr<FontCollection> systemFonts()
{
    static WriteFactory factory;
    return factory.systemFontCollection();
}

// Returns null when no family has the name, so callers assert the result before using it; the
// index counts only after a successful lookup.
std::shared_ptr<FontFamily> family(const std::wstring& name)
{
    auto fonts = systemFonts();
    size_t index = 0;
    if (!fonts->findFamilyName(name, index))
        return nullptr;
    return fonts->family(index);
}

// A negative index means there is no en-US string. The empty result then fails the caller's
// comparison instead of becoming a huge unsigned index.
std::wstring english(const LocalizedStrings& names)
{
    const int index = names.find(L"en-US");
    return index >= 0 ? names.string(static_cast<size_t>(index)) : std::wstring();
}

TEST(FontCollection, FindsTheInstalledFamiliesIgnoringCase)
{
    auto fonts = systemFonts();
    ASSERT_GT(fonts->familyCount(), 3u);
    size_t index = 0;
    EXPECT_TRUE(fonts->findFamilyName(L"DejaVu Sans", index));
    EXPECT_TRUE(fonts->findFamilyName(L"dejavu sans", index));
    EXPECT_TRUE(fonts->findFamilyName(L"Noto Sans CJK JP", index));
    // Holds only where this family is not installed; the lookup must fail rather than offer a
    // similar family.
    EXPECT_FALSE(fonts->findFamilyName(L"Yu Gothic UI", index));
    EXPECT_FALSE(fonts->findFamilyName(L"", index));
}

TEST(FontCollection, FamiliesGroupWeightsAndWidthsWithRegularFirst)
{
    auto dejavu = family(L"DejaVu Sans");
    ASSERT_TRUE(dejavu);
    // Light and Condensed carry Win32 family names of their own, yet must all turn up as records
    // of this one family.
    std::set<std::wstring> win32Names;
    for (size_t i = 0; i < dejavu->fontCount(); ++i)
        win32Names.insert(english(dejavu->record(i).win32FamilyNames));
    EXPECT_TRUE(win32Names.count(L"DejaVu Sans"));
    EXPECT_TRUE(win32Names.count(L"DejaVu Sans Light"));
    EXPECT_TRUE(win32Names.count(L"DejaVu Sans Condensed"));
    const FontRecord& first = dejavu->record(0);
    EXPECT_EQ(first.weight, 400);
    EXPECT_EQ(first.stretch, 5);
    EXPECT_EQ(first.style, FontStyle::Normal);
    EXPECT_EQ(english(first.win32FamilyNames), L"DejaVu Sans");
}

TEST(FontCollection, MatchingPrefersRealFacesAndSimulatesMissingOnes)
{
    struct Case {
        const wchar_t* family;
        int weight;
        FontStyle style;
        int expectedWeight;
        FontStyle expectedStyle;
        uint32_t simulations;
    };
    // The weight expected is that of the face found, not the one requested: 600 in Noto Sans CJK
    // JP gives the real 700 with nothing simulated, while 700 in DejaVu Math TeX Gyre gives 400
    // plus SimulationBold. An italic request reports Oblique whether the slant is real or
    // simulated.
    const Case cases[] = {
        {L"DejaVu Sans", 400, FontStyle::Normal, 400, FontStyle::Normal, SimulationNone},
        {L"DejaVu Sans", 700, FontStyle::Normal, 700, FontStyle::Normal, SimulationNone},
        {L"DejaVu Sans", 400, FontStyle::Italic, 400, FontStyle::Oblique, SimulationNone},
        {L"DejaVu Sans", 200, FontStyle::Normal, 200, FontStyle::Normal, SimulationNone},
        // Heavier than any face: the heaviest, already bold, is not thickened.
        {L"DejaVu Sans", 999, FontStyle::Normal, 700, FontStyle::Normal, SimulationNone},
        {L"Noto Sans CJK JP", 600, FontStyle::Normal, 700, FontStyle::Normal, SimulationNone},
        {L"Noto Sans CJK JP", 400, FontStyle::Italic, 400, FontStyle::Oblique, SimulationOblique},
        {L"DejaVu Math TeX Gyre", 700, FontStyle::Normal, 400, FontStyle::Normal, SimulationBold},
        {L"DejaVu Math TeX Gyre", 700, FontStyle::Italic, 400, FontStyle::Oblique,
         SimulationBold | SimulationOblique},
    };
    for (const Case& c : cases) {
        auto f = family(c.family);
        ASSERT_TRUE(f) << c.weight;
        auto font = f->firstMatchingFont(c.weight, 5, c.style);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->weight(), c.expectedWeight) << c.weight;
        EXPECT_EQ(font->style(), c.expectedStyle) << c.weight;
        EXPECT_EQ(font->simulations(), c.simulations) << c.weight;
    }
}

TEST(FontCollection, FontsOfFilesFormTheirOwnCollection)
{
    auto library = std::make_shared<FaceLibrary>();
    // The path that does not exist must be passed over without spoiling the collection, which
    // leaves one family.
    auto fonts = FontCollection::createFromFiles(
        library, {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/nonexistent/font.ttf"});
    ASSERT_EQ(fonts->familyCount(), 1u);
    EXPECT_EQ(english(fonts->family(0)->familyNames()), L"DejaVu Sans");
    auto face = fonts->family(0)->font(0)->createFontFace();
    ASSERT_TRUE(face);
    EXPECT_NE(face->glyphIndex(U'A'), 0);
}

TEST(Locale, PosixLocalesBecomeLanguageTags)
{
    EXPECT_EQ(localeTagFromPosix("ja_JP.UTF-8"), L"ja-JP");
    EXPECT_EQ(localeTagFromPosix("en_US@euro"), L"en-US");
    EXPECT_EQ(localeTagFromPosix("C.UTF-8"), L"");
    EXPECT_EQ(localeTagFromPosix("POSIX"), L"");
    // Case and the choice of underscore or hyphen do not matter, but a language alone does not
    // equal the same language with a region.
    EXPECT_TRUE(sameLocale(L"ja-JP", L"ja-jp"));
    EXPECT_TRUE(sameLocale(L"en_US", L"en-us"));
    EXPECT_FALSE(sameLocale(L"en", L"en-us"));
    EXPECT_EQ(localeFromWindowsLanguage(0x0411), L"ja-jp");
    EXPECT_EQ(localeFromWindowsLanguage(0x0409), L"en-us");
    EXPECT_EQ(localeFromWindowsLanguage(0x7fff), L"");
}

TEST(Locale, UserLocaleComesFromTheEnvironment)
{
    const char* saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer from getenv; afterwards the pointer serves
    // only to tell whether the variable was set.
    std::string keep = saved ? saved : "";
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(userLocaleName(), L"ja-JP");
    // "C" names no language, so the en-US default takes its place.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(userLocaleName(), L"en-US");
    // A variable that was unset is removed again, since an empty value is not the same as none.
    // The checks above are EXPECT, so this runs even after one fails.
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

} // namespace
