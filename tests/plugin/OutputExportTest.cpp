// Exports through the output service on the software device: a short scene
// of test effects written as numbered PNG files and read back against the
// colours the effects drew (tolerance one 8-bit step), failing writes, and
// names that must stay inside the chosen folder.
#include "media/GpuServices.h"

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/OutputShaderEffect.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "plugin/ExternalOutputPlugin.h"
#include "plugin/ImageFileSave.h"
#include "plugin/OutputService.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Pixel = std::array<float, 4>;
constexpr int W = 8, H = 6;

// The colour the scene shows at a frame: opaque, changing with the frame.
Pixel frameColor(int frame)
{
    return {0.1f + 0.2f * float(frame % 5), 0.8f - 0.1f * float(frame % 7), 0.5f, 1.0f};
}

// An input filling the whole frame with the frame's colour.
class FrameFill : public Effect::EffectBase {
public:
    FrameFill() : EffectBase(L"テスト塗りつぶし", Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    Effect::ImagePointer inputVideo(Render::RenderObjectContext& context) override
    {
        const Pixel color = frameColor(context.frame);
        std::vector<float> texels;
        for (int i = 0; i < W * H; ++i)
            texels.insert(texels.end(), color.begin(), color.end());
        return GpuTest::image(W, H, texels);
    }
};

class Place : public Effect::EffectBase, public Effect::OutputShaderEffect {
public:
    Place() : EffectBase(L"テスト出力", Effect::RoleOutput, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    Effect::OutputView getOutputView(Render::RenderObjectContext& context) override { return context.view; }
    void outputVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                     Effect::ImagePointer image) override
    {
        drawObject(context, target, image.get());
    }
};

// The windows as an export sees them: dialogs answered from a script of
// names (an empty queue cancels), questions answered `confirm`.
class ScriptedWindow : public Plugin::OutputWindowLink {
public:
    void setStatus(const std::wstring& message, const std::wstring& detail, float) override
    {
        statuses.push_back(message + L"|" + detail);
    }
    void setInputEnabled(bool enabled) override { inputEnabled = enabled; }
    void addWaitObject(Sync::Timer&, std::function<void()>) override { ++waitObjects; }
    void removeWaitObject(Sync::Timer&) override { --waitObjects; }
    bool showWarning(const std::wstring& text, bool, bool) override
    {
        warnings.push_back(text);
        return confirm;
    }
    void showError(const std::wstring& text) override { errors.push_back(text); }
    bool showSaveFileDialog(std::wstring& path, const std::wstring&, const std::wstring&, bool, bool,
                            Plugin::OutputPlugin*) override
    {
        ++dialogs;
        if (names.empty())
            return false;
        path = names.front();
        names.pop_front();
        return true;
    }
    int choosePopupItem(const std::vector<std::wstring>&, int) override { return -1; }
    bool inputInteger(const std::wstring&, const std::wstring&, int&, int, int) override { return false; }
    bool imageSaveSetting(const std::wstring&, int&, int&) override { return false; }
    void showOutputCompleted() override { ++completed; }
    bool playSound(const std::wstring&) override { return true; }

    std::deque<std::wstring> names;
    std::vector<std::wstring> warnings, errors, statuses;
    bool confirm = true;
    bool inputEnabled = true;
    int waitObjects = 0, dialogs = 0, completed = 0;
};

std::wstring wide(const fs::path& path)
{
    return System::fromUtf8(path.string());
}

class OutputExport : public ::testing::Test {
protected:
    GpuTest::GpuServices& gpu = GpuTest::GpuServices::get();
    System::Singleton<Setting::SettingService> settings;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    System::Singleton<Media::ImageService> images;
    System::Singleton<Render::RenderService> render;
    System::Singleton<Plugin::OutputService> output;
    ScriptedWindow window;
    ::Test::TempDir dir;
    Edit::Scene* scene = nullptr;

    void SetUp() override
    {
        settings.instance()->config.value("TemporaryImageCacheSize").text = "16588800";
        scene = edit.instance()->currentScene().get();
        scene->width = W;
        scene->height = H;
        scene->background = {0, 0, 0, 1};
        auto object = scene->createObject(0, 0, 99);
        object->effects = {std::make_shared<FrameFill>(), std::make_shared<Place>()};
        scene->updateLayers();
        scene->lastFrame = 3;
        service().setWindowLink(&window);
    }
    void TearDown() override { service().setWindowLink(nullptr); }

    Plugin::OutputService& service() { return *output.instance(); }
    int sequenceIndex()
    {
        const auto& list = service().plugins();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->name == L"連番ファイル出力")
                return int(i);
        return -1;
    }
    // What the main loop does for one export: the job's task, then command 10.
    void exportWith(int index)
    {
        service().outputFile(index);
        service().worker().waitAllTasks();
        service().outputFileEnd();
    }
    static void expectImage(const fs::path& file, const Pixel& color)
    {
        ASSERT_TRUE(fs::exists(file)) << file;
        auto image = Media::ImageService::Get().loadFromFile(wide(file));
        ASSERT_EQ(W, int(image->width));
        ASSERT_EQ(H, int(image->height));
        for (uint32_t y = 0; y < image->height; ++y)
            for (uint32_t x = 0; x < image->width; ++x)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(color[size_t(c)] * 255.0f, float(image->row(y)[x * 4 + uint32_t(c)]), 1.0f)
                        << file << " pixel " << x << "," << y << " channel " << c;
    }
};

TEST_F(OutputExport, BuiltInWritersRegisterInOrderAndABadIndexIsRefused)
{
    const auto& list = service().plugins();
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(L"PNGファイル出力", list[0]->name);
    EXPECT_EQ(L"JPEGファイル出力", list[1]->name);
    EXPECT_EQ(L"連番ファイル出力", list[2]->name);
    EXPECT_EQ("Output.連番ファイル出力", list[2]->sectionName);
    EXPECT_EQ(2, list[2]->order);
    EXPECT_THROW(service().outputFile(-1), std::runtime_error);
    EXPECT_THROW(service().outputFile(3), std::runtime_error);
    // A cancelled dialog leaves the service idle.
    service().outputFile(sequenceIndex());
    EXPECT_FALSE(service().isExporting());
    EXPECT_EQ(1, window.dialogs);
}

TEST_F(OutputExport, SequenceWritesEveryFrameOfTheRangeNumberedFromZero)
{
    struct Case {
        int selectionStart, selectionEnd;
        std::string name;
        std::vector<std::string> files;
        int firstFrame;
    };
    const std::vector<Case> cases{
        {-1, -1, "shot.png", {"shot0.png", "shot1.png", "shot2.png", "shot3.png"}, 0},
        {2, 9, "sel.PNG", {"sel0.PNG", "sel1.PNG"}, 2},
    };
    for (const Case& c : cases) {
        scene->frameSelectionStart = c.selectionStart;
        scene->frameSelectionEnd = c.selectionEnd;
        window.names = {wide(dir / c.name)};
        exportWith(sequenceIndex());
        EXPECT_FALSE(service().isExporting());
        EXPECT_TRUE(window.inputEnabled);
        EXPECT_EQ(0, window.waitObjects);
        for (size_t i = 0; i < c.files.size(); ++i)
            expectImage(dir / c.files[i], frameColor(c.firstFrame + int(i)));
        EXPECT_FALSE(fs::exists(dir / (c.name.substr(0, c.name.find('.')) + std::to_string(c.files.size()) +
                                       c.name.substr(c.name.find('.')))));
    }
    EXPECT_EQ(2, window.completed);
    EXPECT_TRUE(window.warnings.empty());
}

TEST_F(OutputExport, UnsupportedExtensionsAndRefusedOverwritesBringTheDialogBack)
{
    ::Test::writeFile(dir / "old2.png", "keep");
    window.confirm = false;
    window.names = {wide(dir / "a.jpeg"), wide(dir / "noextension"), wide(dir / "old.png")};
    service().outputFile(sequenceIndex());
    EXPECT_FALSE(service().isExporting());
    EXPECT_EQ(4, window.dialogs);
    ASSERT_EQ(3u, window.warnings.size());
    EXPECT_EQ(L"対応していないファイル拡張子です", window.warnings[0]);
    EXPECT_EQ(L"対応していないファイル拡張子です", window.warnings[1]);
    EXPECT_EQ(L"同名のファイルが存在しています\n上書きしますか？", window.warnings[2]);
    EXPECT_EQ("keep", ::Test::readFile(dir / "old2.png"));
}

TEST_F(OutputExport, AFailingWriteKeepsTheEarlierFilesAndReportsTheEncoderError)
{
    auto& plugin = dynamic_cast<Plugin::SequentialFileSave&>(*service().plugins()[size_t(sequenceIndex())]);
    Plugin::SequentialFileSaveFile job(wide(dir / "f.png"), service(), plugin);
    ASSERT_TRUE(job.prepare(service()));
    // Image 2 cannot be created: a folder stands in its place.
    fs::create_directory(dir / "f2.png");
    try {
        job.save();
        FAIL() << "the write of image 2 succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(), e.what());
    }
    expectImage(dir / "f0.png", frameColor(0));
    expectImage(dir / "f1.png", frameColor(1));
    EXPECT_TRUE(fs::is_directory(dir / "f2.png"));
    EXPECT_FALSE(fs::exists(dir / "f3.png"));
    EXPECT_EQ(2u, job.progress.done.load());
}

TEST_F(OutputExport, NamesWithSeparatorsStayInTheChosenFolder)
{
    const fs::path folder = dir / "chosen";
    fs::create_directory(folder);
    window.names = {wide(folder) + L"/..\\..\\evil.png"};
    exportWith(sequenceIndex());
    std::vector<std::string> outside, inside;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path() != folder)
            outside.push_back(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(folder))
        inside.push_back(entry.path().filename().string());
    EXPECT_TRUE(outside.empty());
    EXPECT_EQ(4u, inside.size());
    EXPECT_TRUE(window.warnings.empty()) << System::toUtf8(window.warnings.empty() ? L"" : window.warnings[0]);
    expectImage(folder / "..\\..\\evil0.png", frameColor(0));
}

TEST_F(OutputExport, ProgressTextSwitchesToTheEstimateAfterFifteenSecondsAndFrames)
{
    struct Case {
        uint32_t done, total;
        uint64_t elapsed;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, 0, 0, L"0.00% (0/0)"},
        {14, 100, 60000, L"14.00% (14/100)"},
        {50, 100, 14999, L"50.00% (50/100)"},
        {15, 100, 15000, L"15.00% (15/100) | RemainingTime 00:01:25 (1.00fps)"},
        {100, 400, 20000, L"25.00% (100/400) | RemainingTime 00:01:00 (5.00fps)"},
    };
    for (const Case& c : cases) {
        float fraction = -1;
        EXPECT_EQ(c.text, Plugin::OutputService::formatProgress(c.done, c.total, c.elapsed, fraction));
        EXPECT_FLOAT_EQ(c.total ? float(c.done) / float(c.total) : 0.0f, fraction);
    }
}

TEST_F(OutputExport, OutputPluginReceivesEveryFrameAndSampleOfTheRange)
{
    // A plug-in built from the plug-in interface headers alone.
    const std::wstring module = wide(fs::path(TEST_PLUGIN_FOLDER) / "testoutput.plo2");
    const size_t index = service().plugins().size();
    service().registerPlugin("Plugin::ExternalOutputPlugin",
                             [&] { return std::make_shared<Plugin::ExternalOutputPlugin>(module); });
    ASSERT_EQ(index + 1, service().plugins().size());
    const auto& plugin = *service().plugins()[index];
    EXPECT_EQ(L"Test Output", plugin.name);
    EXPECT_EQ(Plugin::OutputPlugin::FlagVideo | Plugin::OutputPlugin::FlagAudio, plugin.flags);
    EXPECT_EQ(L"", plugin.getSettingText());

    window.names = {wide(dir / "received.txt")};
    exportWith(int(index));
    EXPECT_FALSE(service().isExportRunning());
    std::istringstream text(::Test::readFile(dir / "received.txt"));
    std::string line;
    std::getline(text, line);
    const int rate = scene->videoRate, scale = scene->videoScale, audioRate = scene->audioRate;
    const long long samples = std::llround(double(audioRate) * scale * 4 / rate);
    EXPECT_EQ(line, "size=" + std::to_string(W) + "x" + std::to_string(H) + " rate=" + std::to_string(rate) + "/" +
                        std::to_string(scale) + " frames=4 audio=" + std::to_string(audioRate) +
                        "/2 samples=" + std::to_string(samples));
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_TRUE(std::getline(text, line));
        int number = -1, blue = -1, green = -1, red = -1;
        ASSERT_EQ(4, std::sscanf(line.c_str(), "frame %d: %d %d %d", &number, &blue, &green, &red)) << line;
        EXPECT_EQ(frame, number);
        const Pixel color = frameColor(frame);
        EXPECT_NEAR(color[2] * 255.0f, float(blue), 1.0f) << line;
        EXPECT_NEAR(color[1] * 255.0f, float(green), 1.0f) << line;
        EXPECT_NEAR(color[0] * 255.0f, float(red), 1.0f) << line;
    }
    // Every sample once (silence here); a negative length gets nothing and
    // a run past the end only what is left.
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line, "received frames=4 samples=" + std::to_string(samples) + " sum=0 negative=0 beyond=3");
}

} // namespace
