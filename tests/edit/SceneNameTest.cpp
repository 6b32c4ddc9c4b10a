/*
 * Checks that default scene names follow the active language and fall back to the built-in words
 * without one. The test writes a language file, selects it in the global settings and only then
 * builds the translate service. Afterwards it removes the file and clears the setting before
 * checking the fallback.
 */
#include "edit/Scene.h"
#include "edit/SceneDefaults.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// The words of the default scene names go through the Name table of the
// active language; the number stays behind the translated word.
TEST(SceneNames, DefaultNamesAreTranslatedWhileALanguageIsActive)
{
    System::Singleton<System::GlobalSetting> settings;
    const fs::path file = fs::path(System::toUtf8(System::FileName::makeExpandedPath(L"%Language%"))) / "Names.pll2";
    ::Test::writeFile(file, "[Name]\nRoot=Base\nScene=Clip\n");
    System::GlobalSetting::get().getOrCreateValue("Translate", "Language").text = "Names";
    {
        // The inner scope ends the service before its language file is removed.
        System::Singleton<Translate::TranslateService> translate;
        ASSERT_TRUE(Translate::isActive());
        // Id 0 gets the translated word alone; other ids are appended to the scene word, so 12
        // gives Clip12.
        EXPECT_EQ(Edit::defaultSceneName(0), L"Base");
        EXPECT_EQ(Edit::defaultSceneName(12), L"Clip12");
        EXPECT_EQ(Edit::Scene(3, 3).name, L"Clip3");
    }
    fs::remove(file);
    System::GlobalSetting::get().getOrCreateValue("Translate", "Language").text = "";
    EXPECT_FALSE(Translate::isActive());
    EXPECT_EQ(Edit::defaultSceneName(0), L"Root");
    EXPECT_EQ(Edit::defaultSceneName(12), L"Scene12");
}

} // namespace
