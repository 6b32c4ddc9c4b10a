// Legacy object files become new scenes: header, objects counted from 1,
// effects found through the conversion tables, number texts converted from
// the legacy track modes, chain objects joined, bad objects skipped.
#include "LifeFixture.h"

#include "edit/Group.h"
#include "edit/ProjectConvert.h"
#include "setting/SettingService.h"
#include "support/RecordingScriptLink.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Edit;
using LifeTest::dataPath;

namespace {

// The tests compare posted errors as whole strings, so both texts must match the service's wording
// exactly. This one goes with a load that returns true but lost objects, the next with a load that
// returns false.
constexpr const char* partialText = "一部のオブジェクトの読み込みに失敗しました";
constexpr const char* failedText = "シーンの読み込みに失敗しました";

// Modes 1 and 2 share one movement name on purpose: SingleSection=1 is then the only thing that
// tells them apart in an imported value. The custom object table knows type 2 alone, so another
// type number has no effect to become.
constexpr const char* testConfig = "[OldScript]\r\n"
                                   "旧素材=テスト素材\r\n"
                                   "[OldScript.テスト素材]\r\n"
                                   "size=サイズ\r\n"
                                   "[OldScript.trackmode]\r\n"
                                   "0=移動無し\r\n"
                                   "1=直線移動\r\n"
                                   "2=直線移動\r\n"
                                   "SingleSection=1\r\n"
                                   "[OldScript.カスタムオブジェクト]\r\n"
                                   "2=テスト素材\r\n";

// The settings service reads the conversion tables from the data folder.
// It comes after the edit service, so the edit settings stay unbound.
struct GvoImport : LifeTest::LifeFixture {
    // Optional, so that construction can wait until the constructor body has written the file the
    // service reads.
    std::optional<System::Singleton<Setting::SettingService>> settings;

    GvoImport()
    {
        ::Test::writeFile(dataPath(L"%AppData%/effect.conf"), testConfig);
        // Must follow the write above; a service built earlier would not see these tables.
        settings.emplace();
    }
    ~GvoImport() override
    {
        // The service goes before its file and before the base class takes down the edit service,
        // the reverse of the set-up. The file is removed here because a leftover effect.conf in
        // the shared data folder would reach later tests.
        settings.reset();
        std::filesystem::remove(dataPath(L"%AppData%/effect.conf"));
    }

    // Writes the text in the ANSI code page, as the legacy editor did.
    std::wstring writeGvo(const std::string& name, const std::wstring& text)
    {
        ::Test::writeFile(dir / name, System::String::toAnsi(text));
        return path(name);
    }

    // The effect must have a number item called X, since the result of the cast is used directly.
    // An effect index past the end throws from at(), which fails the test.
    const Effect::EffectItemNumber& numberX(const ObjectPtr& object, size_t effect = 0)
    {
        return *dynamic_cast<const Effect::EffectItemNumber*>(object->effects.at(effect)->findItem(L"X"));
    }

    // Returns one value per point: a number that does not move gives one, a plain movement two,
    // and an object of three sections up to four.
    std::vector<double> pointValues(const Effect::EffectItemNumber& item)
    {
        std::vector<double> values;
        for (size_t i = 0; i < item.values.size(); ++i)
            values.push_back(item.getPointValue(static_cast<int32_t>(i)));
        return values;
    }
};

// Has no audio_rate, so importing it also exercises the default rate. It ends with a line break
// because the object sections are appended directly.
const std::wstring header = L"[gravon]\r\nwidth=1280\r\nheight=720\r\nrate=30000\r\nscale=1001\r\n";

// Layer and frames are given as the file counts them, from 1, while the section number n counts
// from 0. For example object(0, 1, 1, 30) should arrive on layer 0 with frames 0 to 29. Text in
// extra must consist of whole lines, each with its line end, or the next section heading would be
// glued to it.
std::wstring object(int n, int layer, int start, int end, const std::wstring& extra = L"")
{
    return L"[" + std::to_wstring(n) + L"]\r\nlayer=" + std::to_wstring(layer) + L"\r\nstart=" + std::to_wstring(start)
        + L"\r\nend=" + std::to_wstring(end) + L"\r\n" + extra;
}

// Effect sections are named by object and position, so effect(0, 1, ...) writes [0.1], the second
// effect of object 0. As with object(), the keys must end with a line break.
std::wstring effect(int n, int i, const std::wstring& keys)
{
    return L"[" + std::to_wstring(n) + L"." + std::to_wstring(i) + L"]\r\n" + keys;
}

} // namespace

TEST_F(GvoImport, HeaderObjectsAndEffectsBecomeANewCurrentScene)
{
    // Puts an object on layer 0 of the scene that is already there. If the import wrote into that
    // scene instead of a new one, the object count of layer 0 below would be off.
    addObject(0, 0, 9);
    const size_t scenesBefore = service.project.scenes.size();
    const std::wstring file = writeGvo("レガシー.gvo",
                                       header + object(0, 1, 1, 30, L"group=3\r\ncamera=0\r\n")
                                           + effect(0, 0, L"_name=旧素材\r\nX=0.0,100.0,97,5\r\nsize=250\r\n")
                                           + effect(0, 1, L"_name=標準描画\r\nX=12.5\r\n_disable=1\r\n")
                                           + object(1, 5, 11, 20, L"group=3\r\n")
                                           + effect(1, 0, L"_name=カスタムオブジェクト\r\ntype=2\r\n"));
    ASSERT_TRUE(service.loadSceneFromGvo(file));
    EXPECT_TRUE(log.postedErrors().empty());
    EXPECT_EQ(service.project.scenes.size(), scenesBefore + 1);

    // After a successful load the fixture's current scene is the imported one, so this must be
    // fetched after the load.
    const Scene& imported = scene();
    EXPECT_EQ(imported.id, 1);
    EXPECT_EQ(imported.name, L"レガシー");
    EXPECT_EQ(imported.width, 1280);
    EXPECT_EQ(imported.height, 720);
    EXPECT_EQ(imported.videoRate, 30000);
    EXPECT_EQ(imported.videoScale, 1001);
    // The file names no audio rate; this is the value the import fills in.
    EXPECT_EQ(imported.audioRate, 48000);
    EXPECT_EQ(service.project.getSceneList().back()->id, 1);
    // Becoming current is also announced: the last CurrentScene event carries the new scene's id.
    EXPECT_EQ(sceneEvents.back(), 1);

    ASSERT_EQ(imported.getLayer(0).objects.size(), 1u);
    const ObjectPtr first = imported.getLayer(0).objects[0];
    EXPECT_EQ(first->start, 0);
    EXPECT_EQ(first->end, 29);
    EXPECT_FALSE(first->camera);
    EXPECT_FALSE(first->clipping);
    EXPECT_TRUE(first->name.empty());
    ASSERT_EQ(first->effects.size(), 2u);
    // The file says 旧素材; the [OldScript] table turns that into the effect expected here.
    EXPECT_EQ(std::wstring(first->effects[0]->name), ProjectTest::richInput);
    EXPECT_EQ(std::wstring(first->effects[1]->name), ProjectTest::videoOutput);
    // 97 = 64 + 32 + 1: linear movement, accelerate, decelerate, and mode 1
    // is the one that ignores the middle points here.
    const Effect::EffectItemNumber& x = numberX(first);
    EXPECT_EQ(std::wstring(x.movement->name), L"直線移動");
    // The bits are renumbered: 64 becomes 1, 32 becomes 2, and a mode equal to SingleSection adds
    // 4, so 97 gives 1 + 2 + 4.
    EXPECT_EQ(x.flags, 7u);
    EXPECT_EQ(pointValues(x), (std::vector<double>{0.0, 100.0}));
    // The legacy key reached its item through the effect's table.
    EXPECT_EQ(static_cast<ProjectTest::RichInput&>(*first->effects[0]).size.value, 250);
    EXPECT_EQ(first->effects[1]->disabled, 1);
    EXPECT_EQ(pointValues(numberX(first, 1)), std::vector<double>{12.5});

    ASSERT_EQ(imported.getLayer(4).objects.size(), 1u);
    const ObjectPtr scripted = imported.getLayer(4).objects[0];
    // The effect comes from the custom object table, where type=2 leads to テスト素材.
    EXPECT_EQ(std::wstring(scripted->effects[0]->name), ProjectTest::richInput);
    // Both objects have group=3 in the file. What counts is that they share a group that is set;
    // the number itself is left open.
    ASSERT_TRUE(first->group());
    EXPECT_EQ(first->group(), scripted->group());
}

// An object with chain=1 is joined when it is on the same layer and starts on the frame right
// after the previous end, as 31 follows 30. Object 3 starts right after frame 90 but on another
// layer, and object 4 leaves frame 101 empty, so both stay separate.
TEST_F(GvoImport, ChainObjectsExtendTheObjectBeforeThem)
{
    const std::wstring file = writeGvo(
        "chain.gvo",
        header + object(0, 2, 1, 30) + effect(0, 0, L"_name=テスト素材\r\nX=0,10,2\r\n")
            + object(1, 2, 31, 60, L"chain=1\r\n") + effect(1, 0, L"_name=テスト素材\r\nX=20,30,2\r\n")
            + object(2, 2, 61, 90, L"chain=1\r\n") + effect(2, 0, L"_name=テスト素材\r\nX=40,50,2\r\n")
            // On another layer, and after a gap: objects of their own.
            + object(3, 3, 91, 100, L"chain=1\r\n") + effect(3, 0, L"_name=テスト素材\r\n")
            + object(4, 3, 102, 110, L"chain=1\r\n") + effect(4, 0, L"_name=テスト素材\r\n"));
    ASSERT_TRUE(service.loadSceneFromGvo(file));
    EXPECT_TRUE(log.postedErrors().empty());

    ASSERT_EQ(scene().getLayer(1).objects.size(), 1u);
    const ObjectPtr joined = scene().getLayer(1).objects[0];
    EXPECT_EQ(joined->start, 0);
    EXPECT_EQ(joined->end, 89);
    // Sections begin where the chained objects did, counted from 0: 31 and 61 become 30 and 60.
    EXPECT_EQ(joined->sectionStarts, (std::vector<int>{30, 60}));
    // Each joint keeps the old end value; the new end takes the chain's
    // (mode 2: linear with every point).
    EXPECT_EQ(pointValues(numberX(joined)), (std::vector<double>{0.0, 10.0, 30.0, 50.0}));
    // The file gives each object one effect, yet the joined object has a second one. Its X does
    // not move, so joining leaves it at one value instead of adding a point per section.
    EXPECT_EQ(numberX(joined, 1).values.size(), 1u);
    EXPECT_EQ(framesOn(2), (std::vector<std::pair<int, int>>{{90, 99}, {101, 109}}));
}

// Each object has a layer of its own, so the layers filled afterwards tell which objects survived.
TEST_F(GvoImport, BadObjectsAreSkippedAndReportedOnce)
{
    const std::wstring file = writeGvo(
        "bad.gvo",
        header + object(0, 1, 10, 5) + effect(0, 0, L"_name=テスト素材\r\n")   // end before start
            + object(1, 2, 1, 10)                                                 // no effect at all
            + object(2, 3, 1, 10) + effect(2, 0, L"_name=テストぼかし\r\n")       // a legacy filter object
            + object(3, 4, 1, 10, L"overlay=1\r\n") + effect(3, 0, L"_name=テストぼかし\r\n")
            + object(4, 5, 1, 10) + effect(4, 0, L"_name=無い効果\r\n")           // no such effect
            + object(5, 6, 1, 10) + effect(5, 0, L"_name=カスタムオブジェクト\r\ntype=9\r\n")
            + object(6, 1001, 1, 10) + effect(6, 0, L"_name=テスト素材\r\n")     // beyond the last layer
            + object(7, 7, 0, 10) + effect(7, 0, L"_name=テスト素材\r\n")        // before the first frame
            + object(8, 8, 1, 10) + effect(8, 0, L"_name=テスト素材\r\nX=1,2,x\r\n"));
    ASSERT_TRUE(service.loadSceneFromGvo(file));
    // Seven objects are dropped, but the user gets a single message; the reasons go to the log.
    EXPECT_EQ(log.postedErrors(), std::vector<std::string>{partialText});
    std::vector<int> filled;
    for (int layer = 0; layer < scene().layerCount(); ++layer)
        if (!scene().getLayer(layer).objects.empty())
            filled.push_back(layer);
    // File layers 4 and 8 remain. Object 3 uses the same blur effect as the rejected object 2, but
    // overlay=1 makes it acceptable; object 8 loses a value, not its place.
    EXPECT_EQ(filled, (std::vector<int>{3, 7}));
    EXPECT_TRUE(log.contains("invalid frame number list."));
    EXPECT_TRUE(log.contains("no effect defined."));
    EXPECT_TRUE(log.contains("filter object not support"));
    // An unconvertible number text only costs that value.
    EXPECT_TRUE(log.contains("ini file effect parameter invalid. [テスト素材](X)"));
    // The mode "x" is no number, so neither 1 nor 2 is taken over and X stays a single 0.0.
    EXPECT_EQ(pointValues(numberX(scene().getLayer(7).objects[0])), std::vector<double>{0.0});
}

TEST_F(GvoImport, FilesWithoutAUsableHeaderLeaveNoScene)
{
    // Gives the current scene a last frame of 9, which the loop uses to see that a failed load
    // left it alone.
    addObject(0, 0, 9);
    const size_t scenesBefore = service.project.scenes.size();
    const std::wstring cases[] = {
        writeGvo("empty.gvo", L""),
        writeGvo("noheader.gvo", object(0, 1, 1, 10) + effect(0, 0, L"_name=テスト素材\r\n")),
        writeGvo("norate.gvo", L"[gravon]\r\nwidth=1280\r\nheight=720\r\nscale=1\r\n"),
        writeGvo("zerosize.gvo", L"[gravon]\r\nwidth=0\r\nheight=720\r\nrate=30\r\nscale=1\r\n"),
        writeGvo("badaudio.gvo", L"[gravon]\r\nwidth=1\r\nheight=1\r\nrate=30\r\nscale=1\r\naudio_rate=-1\r\n"),
        path("missing.gvo"),
    };
    // The cases run against one service, so a scene left behind by one of them would also upset
    // the counts of those after it.
    for (const std::wstring& file : cases) {
        EXPECT_FALSE(service.loadSceneFromGvo(file)) << System::toUtf8(file);
        EXPECT_EQ(service.project.scenes.size(), scenesBefore);
        EXPECT_EQ(scene().id, 0);
        EXPECT_EQ(scene().lastFrame, 9);
    }
    // Parentheses make this a vector of one identical message per case, six in all, so a file that
    // fails silently or reports twice is noticed.
    EXPECT_EQ(log.postedErrors(), std::vector<std::string>(std::size(cases), failedText));
    EXPECT_TRUE(log.contains("gravon section not found"));
}

TEST_F(GvoImport, ATruncatedFileKeepsWhatWasWhole)
{
    const std::wstring text = header + object(0, 1, 1, 10) + effect(0, 0, L"_name=テスト素材\r\n")
        + object(1, 2, 1, 10) + effect(1, 0, L"_name=テスト素材\r\n");
    // Encoded first because the cut is counted in bytes, not characters. The last eight bytes are
    // the two of the line end and six of the effect name, which leaves a name that no effect has.
    const std::string bytes = System::String::toAnsi(text);
    // Cut inside the second object's effect name.
    ::Test::writeFile(dir / "cut.gvo", bytes.substr(0, bytes.size() - 8));
    ASSERT_TRUE(service.loadSceneFromGvo(path("cut.gvo")));
    EXPECT_EQ(scene().getLayer(0).objects.size(), 1u);
    EXPECT_EQ(scene().getLayer(1).objects.size(), 0u);
    EXPECT_EQ(log.postedErrors(), std::vector<std::string>{partialText});
}

TEST(ProjectConvertText, LegacyTrackModesBecomeMovementsAndFlags)
{
    // Mode 1 is both named and the SingleSection mode, mode 2 is only named, and the other modes
    // are absent.
    System::IniFile config;
    config.loadMemory("[OldScript.trackmode]\r\n1=M\r\n2=曲線\r\nSingleSection=1\r\n");
    struct Case {
        const char* legacy;
        const char* converted;
    };
    // The low four bits are the mode and the higher ones flags: 66 is 64 + 2, giving 曲線 with flag
    // 1, and 33 is 32 + 1, giving M with 2 + 4. For -15 the low bits are 1 and both flag bits are
    // set, hence 7. Fewer than three fields pass through unchanged, and a fifth is dropped. A name
    // after @ counts for mode 3, which the table lacks, but not for mode 2, which it names.
    const Case cases[] = {
        {"0.0,100.0,97,5", "0.0,100.0,M,7|5"},
        {"12.5", "12.5"},
        {"1,2", "1,2"},
        {"1,2,2", "1,2,曲線,0"},
        {"1,2,66", "1,2,曲線,1"},
        {"1,2,  33  ", "1,2,M,6"},
        {"1,2,3@my script", "1,2,my script,0"},
        {"1,2,19 @other", "1,2,other,0"},
        {"1,2,2@ignored", "1,2,曲線,0"},
        {"1,2,5", "1,2,,0"},
        {"1,2,1,4,extra", "1,2,M,4|4"},
        {"1,2,-15", "1,2,M,7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectConvert::convertTrackMode(c.legacy, &config), c.converted) << c.legacy;
    // Text without leading digits and numbers too large for an int throw instead of yielding a
    // default. During an import such a value is logged and skipped, as
    // BadObjectsAreSkippedAndReportedOnce shows.
    EXPECT_THROW(ProjectConvert::convertTrackMode("1,2,x", &config), std::invalid_argument);
    EXPECT_THROW(ProjectConvert::convertTrackMode("1,2,@name", &config), std::invalid_argument);
    EXPECT_THROW(ProjectConvert::convertTrackMode("1,2,99999999999", &config), std::out_of_range);
    // Without any table every mode has only its script name.
    EXPECT_EQ(ProjectConvert::convertTrackMode("1,2,97", nullptr), "1,2,,3");
}

TEST(ProjectConvertText, EffectNamesOfScriptCategories)
{
    System::IniFile config;
    // Only type 3 is known, so section c with type 4 has nothing to turn into.
    config.loadMemory("[OldScript.アニメーション効果]\r\n3=震える\r\n");
    System::IniFile file;
    file.loadMemory("[a]\r\n_name=アニメーション効果\r\ntype=3\r\n"
                    "[b]\r\n_name=アニメーション効果\r\nname=自作\r\ntype=3\r\n"
                    "[c]\r\n_name=アニメーション効果\r\ntype=4\r\n"
                    "[d]\r\n_name=カメラ効果\r\n"
                    "[e]\r\n_name=ぼかし\r\ntype=3\r\n"
                    "[f]\r\nname=x\r\n");
    EXPECT_EQ(ProjectConvert::getGvoEffectName(file.getSection("a"), &config), L"震える");
    // A name key in the file wins over the table, although type 3 would have given 震える.
    EXPECT_EQ(ProjectConvert::getGvoEffectName(file.getSection("b"), &config), L"自作");
    // ぼかし is not a script category, so its type is ignored and the name passes through.
    EXPECT_EQ(ProjectConvert::getGvoEffectName(file.getSection("e"), &config), L"ぼかし");
    // An unknown type, a category with neither name nor type, and a section without _name have no
    // usable effect name, so each must throw.
    for (const char* section : {"c", "d", "f"})
        EXPECT_THROW(ProjectConvert::getGvoEffectName(file.getSection(section), &config), std::runtime_error)
            << section;
}

TEST(ProjectConvertText, ShippedTablesNameEveryTrackModeByABuiltInMovement)
{
    const std::filesystem::path conf =
        std::filesystem::path(PLOMER2_SOURCE_DIR) / "resources" / "conf" / "effect.conf";
    System::IniFile file;
    file.loadFile(System::fromUtf8(conf.string()));
    // A track mode translated to a name outside this list fails the test, so a renamed movement
    // has to be changed here and in the shipped table together.
    const std::vector<std::string> movements = {"移動無し", "再生範囲", "直線移動", "直線移動(時間制御)", "補間移動",
                                                "補間移動(時間制御)", "ランダム移動", "瞬間移動", "移動量指定"};
    const System::IniFile::SectionRef modes = file.getSection("OldScript.trackmode");
    // Sixteen modes, because the mode is the low four bits of the legacy number; a missing one
    // would import as a movement without a name.
    for (int mode = 0; mode < 16; ++mode) {
        const System::IniFile::VALUE* value = modes.keys().find(std::to_string(mode));
        ASSERT_NE(value, nullptr) << mode;
        EXPECT_NE(std::find(movements.begin(), movements.end(), value->text), movements.end()) << mode;
    }
    // May be -1, which equals no mode, so that no movement gets the single-section flag.
    EXPECT_GE(modes.findValue("SingleSection").toInt(), -1);
    EXPECT_LT(modes.findValue("SingleSection").toInt(), 16);
    for (const char* section : {"OldScript", "OldScript.アニメーション効果", "OldScript.カスタムオブジェクト"}) {
        // Checked first because the loop below would pass over an empty or missing section without
        // testing anything.
        EXPECT_FALSE(file.getSection(section).keys().empty()) << section;
        for (const auto& [key, value] : file.getSection(section).keys())
            EXPECT_FALSE(value.text.empty()) << section << " " << key;
    }
}

// A legacy object file is text from outside: script text in it, as it
// stands or as a hex dump of UTF-16 units, passes the script text gate
// before the scene is read, naming the file; a file without script text
// asks nothing.
TEST_F(GvoImport, ScriptTextInTheFileIsAskedAboutNamingTheFile)
{
    ::Test::RecordingScriptLink scripts(service);
    // Read as UTF-16 units with the low byte first, 3c00 3f00 6d00 is "<?m", the opening of a
    // script, while 6100 is just "a".
    const struct {
        const char* what;
        std::wstring value;
        bool asks;
    } files[] = {
        {"plain", L"text=<?mes('x')?>\r\n", true},
        {"hex dump", L"text=3c003f006d00\r\n", true},
        {"no script", L"text=6100\r\n", false},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        // One link serves all three files, so its record is emptied before each; otherwise the
        // question about the first file would be counted again for the next.
        scripts.asked.clear();
        scripts.trusted = true;
        const std::wstring file =
            writeGvo(std::string(f.what) + ".gvo", header + object(0, 1, 1, 30) + effect(0, 0, L"_name=旧素材\r\n" + f.value));
        service.loadSceneFromGvo(file);
        // Must stop the test on a mismatch, as front() below needs an entry. The load's own result
        // is not looked at, since only the question matters here.
        ASSERT_EQ(scripts.asked.size(), f.asks ? 1u : 0u);
        if (f.asks) {
            EXPECT_EQ(scripts.asked.front().origin.source, Edit::ScriptTextSource::ObjectFile);
            // The question carries the full path given to the load, not the shorter name the scene
            // takes from it.
            EXPECT_EQ(scripts.asked.front().origin.name, file);
        }
    }
}
