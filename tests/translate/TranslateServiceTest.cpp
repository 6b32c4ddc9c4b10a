/*
 * Checks the translation service from choosing a language file to looking up single texts. A test
 * first sets up the interface locale, the language files and the stored choice, then calls
 * start(), because the service reads them when its singleton is made. Lookups go through
 * translateText() with a table, or through the global translateString(). stop() ends the service,
 * after which some tests read the choice left in the global settings. The language folder and the
 * environment outlive a single test, so the fixture resets them.
 */
#include "event/LogCapture.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

using Translate::TranslateMap;
using Translate::TranslateService;

namespace fs = std::filesystem;

// Resolves the folder through the same placeholder path function of the program, so the files
// written here land where the service looks.
fs::path languageFolder()
{
    return fs::path(System::toUtf8(System::FileName::makeExpandedPath(L"%Language%")));
}

class TranslateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Files left by an earlier test would otherwise appear in the language list. With the
        // error code, a folder that does not exist gives an empty loop instead of an exception.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(languageFolder(), ignored))
            fs::remove(entry.path(), ignored);
        // Locale variables of the machine running the tests must not influence the automatic
        // choice; LC_ALL alone decides it here.
        unsetenv("LANGUAGE");
        unsetenv("LC_MESSAGES");
        setUserInterface("en_US.UTF-8");
    }
    void TearDown() override
    {
        // The service ends first, while the settings and the locale it works with are still in
        // place.
        service.reset();
        unsetenv("LC_ALL");
    }

    // Has to be called before start() to have an effect on the automatic choice. The 1 overwrites
    // the value given by SetUp().
    static void setUserInterface(const char* locale) { setenv("LC_ALL", locale, 1); }

    void writeLanguage(const std::string& fileName, const std::string& text)
    {
        ::Test::writeFile(languageFolder() / fileName, text);
    }

    // Stores the choice as if saved by an earlier run; it must come before start(), which reads
    // it.
    void setChoice(const std::string& language)
    {
        System::GlobalSetting::get().getOrCreateValue("Translate", "Language").text = language;
    }

    // The tests call it after stop(), so it shows what the service leaves behind in the settings.
    std::string savedChoice()
    {
        return System::GlobalSetting::get().getSection("Translate").findValue("Language").text;
    }

    // Calling it again without stop() would not restart the service: the new scope would join the
    // existing instance before the old scope closes.
    TranslateService& start()
    {
        service = std::make_unique<System::Singleton<TranslateService>>();
        return *System::Singleton<TranslateService>::instance();
    }

    void stop() { service.reset(); }

    // Declared before `service`, so it is built first and destroyed last and the service does not
    // outlive its settings.
    System::Singleton<System::GlobalSetting> settings;
    std::unique_ptr<System::Singleton<TranslateService>> service;
};

// "\\n" puts a backslash and an n into the file, which the service must turn into a line break.
// The key in [Other] repeats the one in [Menu], so text from an unknown section would show up as
// "ignored".
const char* const sampleFile =
    "[Effect]\n"
    "図形=Figure\n"
    "[Message]\n"
    "保存しますか？\\nはい=Save?\\nYes\n"
    "言語ファイルを設定しました=Language file set\n"
    "[Menu]\n"
    "ファイル=File\n"
    "[Dialog]\n"
    "開く=Open\n"
    "[Name]\n"
    "シーン=Scene\n"
    "[Other]\n"
    "ファイル=ignored\n";

TEST_F(TranslateTest, AutomaticChoiceOnAJapaneseInterfaceKeepsTheProgramsTexts)
{
    setUserInterface("ja_JP.UTF-8");
    writeLanguage("English.pll2", sampleFile);
    TranslateService& translate = start(); // "Language" defaults to "*"
    EXPECT_FALSE(Translate::isActive());
    EXPECT_EQ(translate.getLanguage(), L"");
    stop();
    // The outcome of the automatic choice is stored, an empty language, not the "*" that asked for
    // it.
    EXPECT_EQ(savedChoice(), "");
}

TEST_F(TranslateTest, AutomaticChoiceElsewhereTakesTheFirstLanguageFileAndKeepsIt)
{
    // Written before the English file, so that taking English shows the choice follows the sorted
    // list and not the order of creation.
    writeLanguage("Korean.pll2", "[Menu]\nファイル=파일\n");
    writeLanguage("English.pll2", sampleFile);
    writeLanguage("notes.txt", "not a language");
    TranslateService& translate = start();
    // "Default" leads the list without having a file, and the .txt file is left out.
    EXPECT_EQ(translate.getLanguageList(), (std::vector<std::wstring>{L"Default", L"English", L"Korean"}));
    EXPECT_TRUE(Translate::isActive());
    EXPECT_EQ(translate.getLanguage(), L"English");
    EXPECT_STREQ(Translate::translateString(L"ファイル"), L"File");
    stop();
    EXPECT_EQ(savedChoice(), "English");
    // isActive() may still be called when the service is gone, and then says no.
    EXPECT_FALSE(Translate::isActive());
}

TEST_F(TranslateTest, EachSectionFillsItsTableAndLineBreaksAreRestored)
{
    writeLanguage("English.pll2", sampleFile);
    setChoice("English");
    TranslateService& translate = start();
    ASSERT_TRUE(Translate::isActive());
    // In the Message case both key and text carry real line breaks, so the escapes must have been
    // restored on both sides of the "=".
    struct Case {
        TranslateMap map;
        const wchar_t* source;
        const wchar_t* expected;
    } cases[] = {
        {TranslateMap::Effect, L"図形", L"Figure"},
        {TranslateMap::Message, L"保存しますか？\nはい", L"Save?\nYes"},
        {TranslateMap::Menu, L"ファイル", L"File"},
        {TranslateMap::Dialog, L"開く", L"Open"},
        {TranslateMap::Name, L"シーン", L"Scene"},
        {TranslateMap::Effect, L"ファイル", L"ファイル"}, // another table's key
    };
    for (const Case& c : cases)
        EXPECT_STREQ(translate.translateText(c.map, c.source), c.expected) << System::toUtf8(c.source);
}

TEST_F(TranslateTest, TextsWithoutEntryComeBackAsTheSamePointer)
{
    writeLanguage("English.pll2", sampleFile);
    setChoice("English");
    TranslateService& translate = start();
    const wchar_t* source = L"未翻訳";
    // Compares addresses, not characters: an untranslated text comes back as the caller's own
    // pointer, without a copy.
    EXPECT_EQ(translate.translateText(TranslateMap::Menu, source), source);
    EXPECT_EQ(translate.translateText(TranslateMap::Menu, nullptr), nullptr);
    // Kept in a variable because the result points into this string's own buffer and is valid only
    // as long as the string.
    const std::wstring menuText = L"編集";
    EXPECT_EQ(Translate::translateString(menuText), menuText.c_str());
}

TEST_F(TranslateTest, AMissingLanguageFileKeepsTheChoiceAndTranslatesNothing)
{
    setChoice("Klingon");
    TranslateService& translate = start();
    // Active means that a language is chosen, not that its file was found. The tables are merely
    // empty.
    EXPECT_TRUE(Translate::isActive());
    EXPECT_EQ(translate.getLanguage(), L"Klingon");
    const wchar_t* source = L"ファイル";
    EXPECT_EQ(translate.translateText(TranslateMap::Menu, source), source);
    stop();
    // The choice survives the missing file, so it applies again once the file is back.
    EXPECT_EQ(savedChoice(), "Klingon");
}

TEST_F(TranslateTest, AnEmptyChoiceTurnsTranslationOff)
{
    writeLanguage("English.pll2", sampleFile);
    setChoice("English");
    TranslateService& translate = start();
    ASSERT_TRUE(Translate::isActive());
    int rebuilt = 0;
    translate.targets().rebuildInterface = [&] { ++rebuilt; };
    // setLanguage() and applyLanguage() are called as a pair; after both, the interface has been
    // rebuilt once.
    translate.setLanguage(L"");
    translate.applyLanguage();
    EXPECT_FALSE(Translate::isActive());
    EXPECT_EQ(rebuilt, 1);
    const std::wstring menuText = L"ファイル";
    EXPECT_EQ(Translate::translateString(menuText), menuText.c_str());
}

TEST_F(TranslateTest, RegisteringAFileCopiesItChoosesItAndSaysSo)
{
    ::Test::TempDir dropped;
    ::Test::writeFile(dropped / "English.1.2.pll2", sampleFile);
    // An empty choice keeps the service from picking a language by itself, so what follows comes
    // from the registration.
    setChoice("");
    TranslateService& translate = start();
    std::wstring shownText, shownCaption;
    int rebuilt = 0;
    translate.targets().rebuildInterface = [&] { ++rebuilt; };
    translate.targets().showInformation = [&](const std::wstring& text, const std::wstring& caption) {
        shownText = text;
        shownCaption = caption;
    };
    translate.registerLanguageFile(System::fromUtf8((dropped / "English.1.2.pll2").string()));
    EXPECT_EQ(::Test::readFile(languageFolder() / "English.1.2.pll2"), sampleFile);
    // Only the last extension is cut off; the other dots belong to the language's name.
    EXPECT_EQ(translate.getLanguage(), L"English.1.2");
    EXPECT_TRUE(Translate::isActive());
    EXPECT_EQ(rebuilt, 1);
    // The message is already in the new language, so the file has to be loaded before the message
    // is shown.
    EXPECT_EQ(shownText, L"Language file set");
    EXPECT_EQ(shownCaption, L"Plomer Gravon2");
    EXPECT_STREQ(Translate::translateString(L"ファイル"), L"File");

    // Registering again replaces the earlier copy.
    ::Test::writeFile(dropped / "English.1.2.pll2", "[Menu]\nファイル=FILE\n");
    translate.registerLanguageFile(System::fromUtf8((dropped / "English.1.2.pll2").string()));
    // The choice is the same as before, yet the tables must be read again from the replaced file.
    EXPECT_STREQ(Translate::translateString(L"ファイル"), L"FILE");
    EXPECT_EQ(shownText, L"言語ファイルを設定しました"); // the new file has no Message entry
    stop();
    EXPECT_EQ(savedChoice(), "English.1.2");
}

TEST_F(TranslateTest, RegisteringAMissingFileFailsWithTheCopyError)
{
    setChoice("");
    TranslateService& translate = start();
    ::Test::TempDir dropped;
    try {
        translate.registerLanguageFile(System::fromUtf8((dropped / "Missing.pll2").string()));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        // rfind() with position 0 tests whether the text starts with the message; the place of the
        // error follows further on.
        EXPECT_EQ(text.rfind("ファイルのコピーに失敗しました", 0), 0u) << text;
        EXPECT_NE(text.find("Translate::TranslateService::registerLanguageFile()"), std::string::npos) << text;
    }
    // The choice changes only after the copy has succeeded.
    EXPECT_EQ(translate.getLanguage(), L"");
    EXPECT_FALSE(fs::exists(languageFolder() / "Missing.pll2"));
    // A failed copy must leave nothing behind, neither under the final name nor under the
    // ".copying" name.
    EXPECT_FALSE(fs::exists(languageFolder() / "Missing.pll2.copying"));
}

TEST_F(TranslateTest, WithoutAWindowTheMessageGoesToTheLog)
{
    ::Test::TempDir dropped;
    ::Test::writeFile(dropped / "French.pll2", "[Menu]\nファイル=Fichier\n");
    setChoice("");
    TranslateService& translate = start();
    ::Test::LogCapture log;
    // No showInformation target is set in this test, so the message has no window to go to.
    translate.registerLanguageFile(System::fromUtf8((dropped / "French.pll2").string()));
    auto info = log.linesAt("INFO");
    ASSERT_FALSE(info.empty());
    // The text stays Japanese because the French file has no Message section.
    EXPECT_EQ(info.back().text, "言語ファイルを設定しました");
}

} // namespace
