// Files are written alike under every locale: a project, its scene file and
// a settings section with fractional values come out byte for byte the same
// when the process runs under a decimal-comma locale.
#include "CommandFixture.h"

#include "system/Config.h"
#include "system/IniFile.h"

#include <clocale>
#include <string>

using namespace Edit;

namespace {

constexpr const char* DecimalComma = "de_DE.UTF-8";

struct SettingsSection {
    System::Config::Section section{"Test"};
    float gain = 1.25f;
    int count = -3;
    std::wstring name = L"名前";
    System::Config::Float gainParameter{section, "Gain", &gain, 0.5f};
    System::Config::Int countParameter{section, "Count", &count, 0};
    System::Config::String nameParameter{section, "Name", &name, L""};
};

struct LocaleSafety : CommandTest::CommandFixture {
    // The project, scene and settings texts as written now, and the
    // settings value read back.
    std::string written()
    {
        const std::string project = saveText("project.plp2");
        service.project.saveSceneFile(path("scene.pls2"), service.currentScene());
        SettingsSection settings;
        System::IniFile ini;
        settings.section.save(ini);
        ini.saveFile(path("settings.ini"));
        SettingsSection reread;
        reread.gain = 0.0f;
        System::IniFile loaded;
        loaded.loadFile(path("settings.ini"));
        reread.section.load(loaded);
        return project + "\n--scene--\n" + ::Test::readFile(dir / "scene.pls2") + "\n--settings--\n" +
               ::Test::readFile(dir / "settings.ini") + "\n--read--\n" + std::to_string(int(reread.gain * 100));
    }
};

} // namespace

TEST_F(LocaleSafety, FilesAreTheSameUnderADecimalCommaLocale)
{
    ObjectPtr object = addObject(1, 10, 99);
    setMoving(object, {12.5, -3.25, 0.1});
    {
        UpdateSection edit(&service);
        scene().background = {0.25f, 0.5f, 0.75f, 1.0f};
        scene().cursorFrame = 42;
    }
    const std::string classic = written();

    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, DecimalComma))
        GTEST_SKIP() << DecimalComma << " is not installed (tools/install-deps.sh makes it)";
    const std::string comma = written();
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(comma, classic);
}
