// What the registry keeps in and reads from the program's settings files:
// menu settings per entry, default preset exclusions and legacy names.
#include "EffectTestSupport.h"

#include <filesystem>

#include "setting/SettingService.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"

using namespace Effect;

// Runs two registries one after the other over the same settings. What is changed in the first
// one's definition must be in the settings once that registry is gone, and the second must take it
// over when the effect is registered again.
TEST(EffectSettings, MenuSettingsSurviveTheRegistry)
{
    // Declared outside both blocks, so the settings outlive each registry and carry the values
    // from one to the other.
    System::Singleton<System::GlobalSetting> settings;
    {
        EffectService service;
        service.registerEffect<EffectTest::SampleEffect>();
        EffectDefine& define = service.findEffect(EffectTest::SampleEffect::Name);
        EXPECT_EQ(define.label, L"テスト分類");
        EXPECT_EQ(define.order, 9);
        EXPECT_EQ(define.hide, 0);
        // The definition is a reference into the registry, so these assignments change the
        // registered entry itself. The negative order and the backslash in the label test values
        // that a text file could easily mangle.
        define.hide = 1;
        define.order = -5;
        define.label = L"私の\\分類";
    }
    const auto section = System::GlobalSetting::get().getSection("Effect.テスト入力");
    EXPECT_EQ(section.findValue("label").text, "私の\\分類");
    EXPECT_EQ(section.findValue("order").text, "-5");
    EXPECT_EQ(section.findValue("hide").text, "1");
    EXPECT_EQ(section.findValue("PresetExclude").text, "");
    // Movements are stored as well, under a section prefix of their own, even though the test
    // changed none of them.
    EXPECT_EQ(System::GlobalSetting::get().getSection("Movement.直線移動").findValue("order").text, "2");
    {
        // A fresh registry would start from the effect's own order 9 and hide 0, so the -5 and 1
        // read below can only come from the settings.
        EffectService service;
        service.registerEffect<EffectTest::SampleEffect>();
        EffectDefine& define = service.findEffect(EffectTest::SampleEffect::Name);
        EXPECT_EQ(define.hide, 1);
        EXPECT_EQ(define.order, -5);
        EXPECT_EQ(define.label, L"私の\\分類");
        // The list still holds it: the menus themselves leave hidden entries out.
        const auto list = service.getEffectMenuList(0, 0, 0);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front()->hide, 1);
    }
}

TEST(EffectSettings, ConfigurationFilesMapLegacyNamesAndExclusions)
{
    const auto appData = std::filesystem::path(System::toUtf8(System::FileName::makeExpandedPath(L"%AppData%")));
    const auto systemConf = appData / "system.conf";
    const auto effectConf = appData / "effect.conf";
    ::Test::writeFile(systemConf, "[PresetExclude]\r\nテスト入力=X|Y\r\n別の効果=強さ\r\n");
    ::Test::writeFile(effectConf, "[OldScript]\r\n旧名=テスト入力\r\n[OldScript.テスト入力]\r\nold=整数\r\nlost=無い項目\r\n");
    {
        System::Singleton<Setting::SettingService> settingService;
        // Set before the effect is registered, since registration must find the user's value and
        // keep it over the 強さ that system.conf gives for the same effect.
        System::GlobalSetting::get().getOrCreateValue("Effect.別の効果", "PresetExclude").text = "保存";
        EffectService service;
        service.registerEffect<EffectTest::SampleEffect>();
        service.registerEffect<EffectTest::OtherEffect>();
        EXPECT_EQ(service.findEffect(L"テスト入力").presetExclude, L"X|Y");
        EXPECT_EQ(service.findEffect(L"別の効果").presetExclude, L"保存"); // the user's own setting wins

        // The old name is looked up through the OldScript section and leads to the current
        // definition.
        EffectDefine& define = service.findGvoEffect(L"旧名");
        EXPECT_EQ(define.getName(), L"テスト入力");
        auto effect = std::dynamic_pointer_cast<EffectTest::SampleEffect>(define.createEffect());
        System::IniFile ini;
        // The section carries the old names throughout: old=5 must arrive in the item 整数, while
        // lost points to an item the effect does not have and has to be skipped without harm.
        ini.loadMemory("[o]\n_name=旧名\nold=5\nlost=6\n");
        effect->loadGvoSectionParameter(ini.getSection("o"));
        EXPECT_EQ(effect->integer.value, 5);
        EXPECT_EQ(effect->findOldScriptItem(L"old"), &effect->integer);
        // A name mapped to a missing item and a name with no mapping give the same null result, so
        // callers must check for null in both cases.
        EXPECT_EQ(effect->findOldScriptItem(L"lost"), nullptr);
        EXPECT_EQ(effect->findOldScriptItem(L"none"), nullptr);
        // Hold the settings file open past the registry.
        (void)settingService;
    }
    // Deleted only after the block, when the registry and the settings service are gone, so later
    // tests do not pick up these names and exclusions.
    std::filesystem::remove(systemConf);
    std::filesystem::remove(effectConf);
    std::filesystem::remove(appData / "plomer2.ini");
}
