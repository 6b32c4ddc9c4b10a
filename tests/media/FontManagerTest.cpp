/*
 * Registers the installed system fonts under a chosen user locale and checks naming, hiding, face
 * selection, fallback and list order. Each fixture test first calls registerWith, which fills the
 * manager and captures its log lines; the checks then compare the font table with those lines. The
 * expected names and weights need the DejaVu and Noto Sans CJK fonts to be installed. A final test
 * covers the lifetime of the drawing service that owns a font manager.
 */
#include "media/FontManager.h"

#include "platform/text/WriteFactory.h"
#include "resource/DrawingTestServices.h"
#include "setting/StyleValue.h"
#include "media/Direct2DInstance.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

using Platform::Text::FontStyle;

// Registers the system fonts with the given user locale and keeps the log.
class FontManagerTest : public ::testing::Test {
protected:
    // Call this once per test: a second call would save the locale set by the first as the one to
    // restore. TearDown relies on the saved values, and without this call it would remove LC_ALL.
    void registerWith(const char* locale)
    {
        const char* saved = std::getenv("LC_ALL");
        // Copied at once, because setenv may invalidate the pointer returned by getenv.
        savedLocale_ = saved ? saved : "";
        hadLocale_ = saved != nullptr;
        setenv("LC_ALL", locale, 1);
        System::Log::setSink([this](const System::Log::Type& type, const char* place, const char* text) {
            // The lock lets messages arrive from several threads. Only lines from registerFont are
            // kept, so other log output cannot satisfy a check.
            std::lock_guard lock(mutex_);
            if (std::string(place) == "Media::FontManager::registerFont")
                lines_.push_back(std::string(type.name) + " " + text);
        });
        manager.registerFont(std::make_shared<Platform::Text::WriteFactory>());
        // The sink captures this fixture, so it must be gone before the fixture is destroyed.
        System::Log::resetSink();
    }
    void TearDown() override
    {
        if (hadLocale_)
            setenv("LC_ALL", savedLocale_.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    // Matches any part of a line, so the character after the closing bracket in the searched text
    // matters: a star and a space tell two outcomes apart.
    bool logged(const std::string& line)
    {
        for (const auto& l : lines_)
            if (l.find(line) != std::string::npos)
                return true;
        return false;
    }

    // Declared before the manager so that it is built earlier and destroyed later.
    System::Singleton<System::GlobalSetting> globalSetting;
    Media::FontManager manager;
    std::vector<std::string> lines_;
    std::mutex mutex_;
    std::string savedLocale_;
    bool hadLocale_ = false;
};

TEST_F(FontManagerTest, UprightFontsRegisterUnderTheirLegacyFamilyNames)
{
    registerWith("en_US.UTF-8");
    for (const wchar_t* name : {L"DejaVu Sans", L"DejaVu Sans Light", L"DejaVu Sans Condensed", L"DejaVu Sans Mono",
                                L"Noto Sans CJK JP"})
        EXPECT_EQ(manager.fonts.count(name), 1u) << System::toUtf8(name);
    const auto& sans = manager.fonts.at(L"DejaVu Sans");
    EXPECT_EQ(sans->font->style(), FontStyle::Normal);
    EXPECT_EQ(sans->font->weight(), 400);
    EXPECT_EQ(sans->getName(), L"DejaVu Sans");
    EXPECT_EQ(sans->getConfigSectionName(), "Font.DejaVu Sans");
    EXPECT_EQ(manager.fonts.at(L"DejaVu Sans Light")->font->weight(), 200);
    // Every font offered takes a number, also the ones whose name was taken.
    EXPECT_GT(manager.registrationCounter, static_cast<int32_t>(manager.fonts.size()));
    // The star goes with a family that has a name in the user's locale; such a font is not hidden.
    EXPECT_TRUE(logged("INFO register font [DejaVu Sans]*"));
    EXPECT_EQ(sans->hide, 0);
}

TEST_F(FontManagerTest, FamiliesWithoutANameInTheUsersLocaleAreHidden)
{
    registerWith("ja_JP.UTF-8");
    // DejaVu is named in English only; the Japanese font also has its name
    // in Japanese.
    EXPECT_TRUE(logged("INFO register font [DejaVu Sans] "));
    // The same font that is visible under en_US is hidden here, so hide depends on the locale at
    // registration.
    EXPECT_EQ(manager.fonts.at(L"DejaVu Sans")->hide, 1);
    EXPECT_TRUE(logged("INFO register font [Noto Sans CJK JP]*"));
    EXPECT_EQ(manager.fonts.at(L"Noto Sans CJK JP")->hide, 0);
}

TEST_F(FontManagerTest, BoldAndItalicFindFacesOfTheSameFamily)
{
    registerWith("en_US.UTF-8");
    struct Case {
        const wchar_t* name;
        bool bold, italic;
        int weight;
        FontStyle style;
    };
    // Bold adds to the weight of the named face instead of asking for a fixed one. DejaVu Sans has
    // slanted faces of the oblique kind, which is what an italic request finds.
    const Case cases[] = {
        {L"DejaVu Sans", false, false, 400, FontStyle::Normal},
        {L"DejaVu Sans", true, false, 700, FontStyle::Normal},
        {L"DejaVu Sans", false, true, 400, FontStyle::Oblique},
        {L"DejaVu Sans", true, true, 700, FontStyle::Oblique},
        // The light face made bolder: 200 + 200 asks for the regular weight.
        {L"DejaVu Sans Light", true, false, 400, FontStyle::Normal},
        {L"Noto Sans CJK JP", true, false, 700, FontStyle::Normal},
    };
    for (const Case& c : cases) {
        auto font = manager.getFont(c.name, c.bold, c.italic);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->weight(), c.weight) << System::toUtf8(c.name) << c.bold << c.italic;
        EXPECT_EQ(font->style(), c.style) << System::toUtf8(c.name) << c.bold << c.italic;
    }
}

TEST_F(FontManagerTest, UnknownNamesFallBackToTheDefaultFamilyThenToTheFirst)
{
    registerWith("en_US.UTF-8");
    const std::wstring saved = Setting::Style::defaultFontFamily;
    // Set after registration, which works because the default family is looked up when getFont is
    // called.
    Setting::Style::defaultFontFamily = L"DejaVu Serif";
    auto font = manager.getFont(L"No Such Font", false, false);
    EXPECT_EQ(font->fontFamily()->familyNames().string(0), L"DejaVu Serif");
    // Bold also applies to the fallback family, so the face found must be clearly heavier than
    // regular.
    auto bold = manager.getFont(L"No Such Font", true, false);
    EXPECT_GE(bold->weight(), 600);

    // This step needs a default family that is not installed; only then does the search go on to
    // the first family.
    Setting::Style::defaultFontFamily = L"Yu Gothic UI";
    auto first = manager.getFont(L"No Such Font", false, false);
    ASSERT_TRUE(first);
    // A separate factory reads the same system collection, giving the expected first family
    // without going through the manager.
    Platform::Text::WriteFactory factory;
    EXPECT_EQ(first->fontFamily()->familyNames().string(0),
              factory.systemFontCollection()->family(0)->familyNames().string(0));
    Setting::Style::defaultFontFamily = saved;
}

TEST_F(FontManagerTest, ListsFollowNaturalNameOrderAndMenuOrder)
{
    registerWith("en_US.UTF-8");
    const auto list = manager.getFontList();
    ASSERT_EQ(list.size(), manager.fonts.size());
    // Equal names are allowed next to each other here, whereas the menu check below demands
    // strictly rising order numbers, so no two menu entries may share one.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_LE(System::compareNaturalString(list[i - 1]->name, list[i]->name), 0);
    const auto menu = manager.getFontMenuList();
    for (size_t i = 1; i < menu.size(); ++i)
        EXPECT_LT(menu[i - 1]->order, menu[i]->order);
}

TEST(Direct2DService, IsReachableOnlyInsideItsScope)
{
    EXPECT_THROW(Media::Direct2DService::Get(), std::runtime_error);
    {
        ::Test::DrawingServices services({}, false);
        // The service exists only while the DrawingServices object in this block lives, and it
        // comes with its factories made and its fonts registered.
        Media::Direct2DService& service = Media::Direct2DService::Get();
        EXPECT_TRUE(service.factory);
        EXPECT_TRUE(service.writeFactory);
        EXPECT_FALSE(service.fontManager.fonts.empty());
        // The holder picks up the current service by itself, without being handed one.
        Media::Direct2DInstance holder;
        EXPECT_EQ(holder.direct2D, &service);
    }
    // Leaving the block ends the service, so access must fail again instead of returning a stale
    // reference.
    EXPECT_THROW(Media::Direct2DService::Get(), std::runtime_error);
}

} // namespace
