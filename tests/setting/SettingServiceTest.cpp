/*
 * Starts the settings service in a temporary program folder and checks what it reads, derives and
 * writes back. The fixture copies the shipped files there and points the file-name variables at
 * that folder. A test that wants user overrides or a global file must write them under data before
 * it makes the Service object, because construction does the loading. Service::instance() then
 * gives access to the parsed files and bound fields, and leaving the scope writes plomer2.ini,
 * which is read back with a plain IniFile. The scaling test at the end needs neither folder nor
 * service and works on ini text in memory.
 */
#include "setting/SettingReader.h"
#include "setting/SettingService.h"
#include "setting/StyleScaling.h"
#include "setting/StyleValue.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"

#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using Setting::SettingService;
using Service = System::Singleton<SettingService>;

namespace {

using ::Test::errorText;

// A program folder of the test's own: the shipped settings files (found
// beside the test program) and a "data" folder, so that the user's files of
// one test never reach another.
class SettingServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Expand this before the variables are pointed at the temporary folder below, since it has
        // to name the folder of the real shipped files.
        fs::path shipped = System::FileName::makeExpandedPath(L"%AppInstall%");
        for (const char* name : {"system.conf", "style.conf", "effect.conf"})
            fs::copy_file(shipped / name, program / name);
        // User files and plomer2.ini are looked up here, so the folder must exist before a test
        // writes into it.
        fs::create_directory(program / "data");
        System::FileName::initializeVariableList(program.path().wstring());
    }
    // Puts the default variables back, which the next SetUp relies on to find the shipped files
    // again.
    void TearDown() override { System::FileName::initializeVariableList(); }

    fs::path data(const char* name) const { return program.path() / "data" / name; }

    ::Test::TempDir program;
};

} // namespace

TEST_F(SettingServiceTest, ShippedFilesSupplyEveryRequiredKey)
{
    // The service exists exactly as long as this object, so the reference taken from instance()
    // must not be used after the scope ends.
    Service scope;
    SettingService& s = *Service::instance();

    EXPECT_GT(s.config.value("ShadowBufferSize").toInt(), 0);
    EXPECT_GT(s.config.value("TemporaryImageCacheSize").toInt(), 0);
    EXPECT_EQ(s.config.value("PixelFormat").toInt(10), 10);
    EXPECT_EQ(s.config.value("MaskFormat").toInt(65), 65);
    for (const char* section : {"YUV2RGB", "RGB2YUV"}) {
        // Entry 0 has to split at its commas into exactly 11 fields.
        const auto& first = s.systemFile.getSection(section).getValue("0");
        EXPECT_EQ(first.split(",").size(), 11u) << section;
    }
    // A frame rate is stored as a fraction under its display name: 30000/1001 is about 29.97003,
    // which the short decimal alone could not give.
    EXPECT_EQ(s.frameRate.section().getValue("29.97").text, "30000/1001");
    EXPECT_EQ(s.keyCode.section().getValue("13").toString(), L"Enter");

    for (const char* key : {"SettingItemHeight", "SettingItemMarginWidth", "SettingItemHeaderWidth",
                            "SettingHeaderHeight", "ExplorerHeaderHeight", "ListItemHeight", "TimeGaugeHeight",
                            "LayerHeaderWidth", "LayerHeight", "PlayerControlHeight", "LevelMeterWidth"})
        EXPECT_GT(s.layout.value(key).toInt(), 0) << key;
    // A font value is a comma-separated list that begins with the size, so only the first field
    // has to be a positive number.
    for (const char* key : {"Log", "TextEdit", "Footer", "LevelMeter", "TimeGauge", "PreviewTime", "LayerObject",
                            "EditControl", "Control"})
        EXPECT_GT(s.font.value(key).split(",")[0].toInt(), 0) << key;
    // Each of these keys holds a single colour, and toRGBA() throws on text that it cannot parse.
    for (const char* key :
         {"Background", "WindowBorder", "WindowSeparator", "Grouping", "GroupingHover", "GroupingSelect", "Border",
          "BorderFocus", "BorderSelect", "Footer", "TitleHeader", "Text", "TextDisable", "TextSelect", "ButtonBody",
          "ButtonBodyHover", "ButtonBodyPress", "ButtonBodyDisable", "ButtonBodySelect", "SliderCursor",
          "TrackBarRange", "ZoomGauge", "ZoomGaugeHover", "ZoomGaugeOff", "ZoomGaugeOffHover", "Layer",
          "LayerHeader", "LayerHover", "LayerDisable", "LayerSelect", "LayerRange", "LayerRangeFrame",
          "ObjectVideoSelect", "ObjectVideoFilterSelect", "ObjectVideoEffectSelect", "ObjectAudioSelect",
          "ObjectAudioFilterSelect", "ObjectAudioEffectSelect", "ObjectControlSelect", "ObjectHover",
          "ObjectSection", "ClippingObjectMask", "FrameRangeSelect", "FrameRangeOutside", "FrameCursor",
          "FrameCursorWide", "PlayerCursor", "GuideLine", "GridLine", "Anchor", "AnchorLine", "AnchorIn",
          "AnchorOut", "AnchorSelect", "AnchorHover", "AnchorEdge", "HandleX", "HandleY", "HandleZ",
          "HandleXHover", "HandleYHover", "HandleZHover", "OutsideDisplay", "CenterGroup"})
        EXPECT_NO_THROW(s.color.value(key).toRGBA()) << key;
    // These keys may list several colours, so the value is split first and each part has to parse
    // by itself.
    for (const char* key : {"LevelMeterGreen", "LevelMeterYellow", "LevelMeterRed", "ObjectWaveform",
                            "FooterProgress", "ObjectVideo", "ObjectVideoFilter", "ObjectVideoEffect", "ObjectAudio",
                            "ObjectAudioFilter", "ObjectAudioEffect", "ObjectControl", "ClippingObject"}) {
        auto colours = s.color.value(key).split(",");
        EXPECT_GE(colours.size(), 1u) << key;
        for (auto& c : colours)
            EXPECT_NO_THROW(c.toRGBA()) << key;
    }
    EXPECT_EQ(s.effectFile.getSection("OldScript.trackmode").getValue("SingleSection").toInt(), -1);
}

TEST_F(SettingServiceTest, DefaultsMetricsAndStyleValues)
{
    Service scope;
    SettingService& s = *Service::instance();
    // The data folder holds no plomer2.ini in this test, so the values up to enableEnterSubmit are
    // the built-in defaults.
    EXPECT_EQ(s.projectWidth, 1920);
    EXPECT_EQ(s.projectHeight, 1080);
    EXPECT_EQ(s.projectVideoRate, 30);
    EXPECT_EQ(s.projectVideoScale, 1);
    EXPECT_EQ(s.projectAudioRate, 44100);
    EXPECT_EQ(s.tempoBeatPerMinute, 120.0f);
    EXPECT_EQ(s.tempoBeatTime, 4);
    EXPECT_EQ(s.gridWidth, 200);
    EXPECT_EQ(s.gridX, L"16,-16");
    EXPECT_EQ(s.gridRange, 10000.0f);
    EXPECT_EQ(s.enableEnterSubmit, 0);

    // The counter, memory, drag and screen figures depend on the machine, so they get a lower
    // bound instead of an exact value.
    EXPECT_GT(s.counterFrequency, 0);
    EXPECT_GE(s.physicalMemory, 1);
    EXPECT_EQ(s.videoMemoryBound, 65536);
    EXPECT_GE(s.dragWidth, 1);
    EXPECT_GE(s.screenWidth, 1);
    EXPECT_EQ(s.uiScale, 1.0f);

    EXPECT_EQ(Setting::Style::footerHeight, 24);
    EXPECT_EQ(Setting::Style::windowSeparatorSize, 5);
    EXPECT_EQ(Setting::Style::settingItemHeight, s.layout.value("SettingItemHeight").toInt());
    // The row height has no key of its own here: it follows the item height plus 2, so a change of
    // SettingItemHeight moves both.
    EXPECT_EQ(Setting::Style::settingRowHeight, Setting::Style::settingItemHeight + 2);
    EXPECT_EQ(Setting::Style::listItemHeight, s.layout.value("ListItemHeight").toInt());
    EXPECT_EQ(Setting::Style::defaultFontFamily, L"Noto Sans CJK JP");

    // The delays fit 250 * (setting + 1), so setting 3 gives 1000 ms. The intervals shrink as the
    // setting grows, but not evenly: 400 ms over the first 8 steps and only 70 ms over the next
    // 23.
    struct Case {
        int setting, milliseconds;
    } delays[] = {{0, 250}, {1, 500}, {3, 1000}}, speeds[] = {{0, 500}, {8, 100}, {31, 30}};
    for (auto c : delays)
        EXPECT_EQ(SettingService::keyRepeatDelayOf(c.setting), c.milliseconds);
    for (auto c : speeds)
        EXPECT_EQ(SettingService::keyRepeatIntervalOf(c.setting), c.milliseconds);
}

TEST_F(SettingServiceTest, UserFilesWinKeyByKey)
{
    ::Test::writeFile(data("style.conf"), "[Layout]\nFooterHeight=30\n[Font]\nDefaultFamily=Sans\n");
    ::Test::writeFile(data("system.conf"), "[Config]\nShadowBufferSize=512\n[FrameRate]\n7.5=15/2\n");
    // Made after both user files are written, because they are merged with the shipped ones during
    // construction.
    Service scope;
    SettingService& s = *Service::instance();
    EXPECT_EQ(Setting::Style::footerHeight, 30);
    // The user's Layout section lacks this key. The shipped value must still show through, so a
    // user section does not replace the shipped one as a whole.
    EXPECT_EQ(Setting::Style::scrollBarSize, s.layout.value("ScrollBarSize").toInt());
    EXPECT_GT(Setting::Style::scrollBarSize, 0);
    EXPECT_EQ(Setting::Style::defaultFontFamily, L"Sans");
    EXPECT_EQ(s.config.value("ShadowBufferSize").toInt(), 512);
    // The argument 0 differs from the expected 10, so the 10 has to come from the shipped file
    // even though the user file has a Config section too.
    EXPECT_EQ(s.config.value("PixelFormat").toInt(0), 10);
    // User entries come first, then the shipped ones.
    auto& rates = s.frameRate.section().keys();
    // Sorted as text, 7.5 would come after 60. Finding it first shows that the keys keep the order
    // in which they were merged.
    EXPECT_EQ(rates.begin()->first, "7.5");
    EXPECT_TRUE(rates.contains("60"));
}

TEST_F(SettingServiceTest, GlobalFileLoadedAndWrittenAtExit)
{
    ::Test::writeFile(data("plomer2.ini"), "[Edit]\nProjectWidth=1280\nGridX=8,-8\n[Window]\nkeep=1\n");
    {
        // The inner block ends the service before the file is read back, since the final write
        // happens at that point.
        Service scope;
        SettingService& s = *Service::instance();
        EXPECT_EQ(s.projectWidth, 1280);
        EXPECT_EQ(s.gridX, L"8,-8");
        s.gridWidth = 300;
        // Another owner saves its section while the service lives.
        struct Owner {
            // The parameter and the binding take the section in their constructors, so it has to
            // be declared first. Destruction runs the other way round, and the binding goes while
            // section and parameter still exist.
            System::Config::Section section{"Logger"};
            int level = 0;
            System::Config::Int parameter{section, "ViewLogLevel", &level, 2};
            System::Config::SectionBinding binding{section, System::GlobalSetting::get()};
        };
        Owner owner;
        // The file has no Logger section yet, so loading replaces the 0 in level with the
        // parameter's default of 2.
        owner.section.load(System::GlobalSetting::get());
        EXPECT_EQ(owner.level, 2);
    }
    // The owner went before the service, being declared later. With the service gone there is no
    // global setting left, and get() throws.
    EXPECT_THROW(System::GlobalSetting::get(), std::runtime_error);

    System::IniFile written;
    written.loadFile(data("plomer2.ini").wstring());
    EXPECT_EQ(written.getSection("Edit").getValue("ProjectWidth").text, "1280");
    EXPECT_EQ(written.getSection("Edit").getValue("GridWidth").text, "300");
    // Defaults that nobody changed are written as well, and a float gets six decimals.
    EXPECT_EQ(written.getSection("Edit").getValue("TempoBeatPerMinute").text, "120.000000");
    EXPECT_EQ(written.getSection("Edit").getValue("GridY").text, "16,-16");
    // A key that nothing in this test binds has to survive the rewrite.
    EXPECT_EQ(written.getSection("Window").getValue("keep").text, "1");
    EXPECT_EQ(written.getSection("Logger").getValue("ViewLogLevel").text, "2");
    // The high-DPI switch was read, so it is there, empty, for the next start.
    EXPECT_EQ(written.getSection("Direct3D").getValue("HighDpiMode").text, "");
}

TEST_F(SettingServiceTest, MissingRequiredStyleKeyFailsStartUpCleanly)
{
    // SetUp has already copied the file and the data folder has no style.conf, so no source for
    // the style keys remains.
    fs::remove(program / "style.conf");
    std::string text = errorText([] { Service scope; });
    // rfind with position 0 matches only at the start, so the message has to begin with this text.
    EXPECT_EQ(text.rfind("ini file parameter invalid format(int) or undefined.", 0), 0u) << text;
    EXPECT_NE(text.find("key=SettingItemHeight"), std::string::npos) << text;
    // When a constructor throws, C++ does not run that object's destructor. Start-up therefore has
    // to undo its own work, leaving neither an instance nor a global setting behind.
    EXPECT_EQ(Service::instance(), nullptr);
    EXPECT_THROW(System::GlobalSetting::get(), std::runtime_error);
    // The sections made before the failure still reach the file.
    System::IniFile written;
    written.loadFile(data("plomer2.ini").wstring());
    EXPECT_EQ(written.getSection("Edit").getValue("ProjectAudioRate").text, "44100");
}

TEST_F(SettingServiceTest, RegisteredReadersRunInOrder)
{
    // Static because the lambdas use order without a capture, and because the registrations are
    // not undone here, so the targets have to outlive this function.
    static int first = -1;
    static std::wstring second = L"x";
    static std::string order;
    Setting::bindStyleInt(first, [](SettingService& s) {
        order += "a";
        return s.layout.value("FooterHeight").toInt(24) * 2;
    });
    Setting::bindStyleString(second, [](SettingService&) {
        order += "b";
        return std::wstring(L"done");
    });
    // Binding resets its target at once, from -1 to 0 and from x to empty. The readers run only
    // when a service is made.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, L"");
    Service scope;
    // The shipped FooterHeight is 24, and the reader doubles it.
    EXPECT_EQ(first, 48);
    EXPECT_EQ(second, L"done");
    EXPECT_EQ(order, "ab");
}

TEST(StyleScaling, HighDpiTable)
{
    System::IniFile style;
    style.loadMemory("[Layout]\n"
                     "WindowSeparatorSize=5\n"
                     "FooterHeight=24\n"
                     "Zero=0\n"
                     "Negative=-4\n"
                     "Fraction=10.5\n"
                     "ExplorerWindowNum=3\n"
                     "LayerHeightMenu0=大,44\n"
                     "Empty=\n"
                     "[Font]\n"
                     "DefaultFamily=Meiryo\n"
                     "Log=9,Meiryo\n"
                     "Control=11\n"
                     "Extra=9,A,B\n"
                     "[Color]\n"
                     "Text=101010\n");
    // Works in place. A size is multiplied and rounded, with 1 as the lowest result: 5 gives 7.5
    // and then 8, while 0 and -4 both end at 1. The fraction is cut before scaling, so 10.5 counts
    // as 10 and gives 15. ExplorerWindowNum, the menu text and the empty value stay as they are.
    // In a font only the leading size grows, 9 to 13.5 to 14, and fields after the second are
    // dropped.
    Setting::scaleStyle(style, 1.5f);
    struct Case {
        const char* section;
        const char* key;
        const char* text;
    } cases[] = {
        {"Layout", "WindowSeparatorSize", "8"}, {"Layout", "FooterHeight", "36"},
        {"Layout", "Zero", "1"},                {"Layout", "Negative", "1"},
        {"Layout", "Fraction", "15"},           {"Layout", "ExplorerWindowNum", "3"},
        {"Layout", "LayerHeightMenu0", "大,44"}, {"Layout", "Empty", ""},
        {"Font", "DefaultFamily", "Meiryo"},    {"Font", "Log", "14,Meiryo"},
        {"Font", "Control", "17"},              {"Font", "Extra", "14,A"},
        {"Color", "Text", "101010"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(style.getSection(c.section).getValue(c.key).text, c.text) << c.key;

    System::IniFile small;
    small.loadMemory("[Layout]\nA=9\nB=2\n");
    // 9 * 1.25 is 11.25 and rounds down to 11.
    Setting::scaleStyle(small, 1.25f);
    EXPECT_EQ(small.getSection("Layout").getValue("A").text, "11");
    EXPECT_EQ(small.getSection("Layout").getValue("B").text, "3"); // 2.5 rounds away from zero
}
