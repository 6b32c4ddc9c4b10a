#pragma once

// The export tests' scene and windows: a small scene of test effects whose
// frames show a known colour per frame, the output service with a scripted
// window link, and the render services on the software device.
#include "media/GpuServices.h"

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/OutputShaderEffect.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "plugin/OutputService.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <stdexcept>
#include <utility>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ExportTest {


namespace fs = std::filesystem;
using Pixel = std::array<float, 4>;
inline constexpr int W = 8, H = 6;

// The colour the scene shows at a frame: opaque, changing with the frame.
inline Pixel frameColor(int frame)
{
    return {0.1f + 0.2f * float(frame % 5), 0.8f - 0.1f * float(frame % 7), 0.5f, 1.0f};
}

// An input filling the whole frame with the frame's colour; at
// `failingFrame` it throws while the frame is built, at `failingDrawFrame`
// while the object is drawn, so that frame cannot be rendered.
class FrameFill : public Effect::EffectBase {
public:
    FrameFill() : EffectBase(L"テスト塗りつぶし", Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    // Runs while the frame is built: a throw here fails the whole frame.
    void preInputVideo(Render::RenderObjectContext& context) override
    {
        if (context.frame == failingFrame)
            throw std::runtime_error("test frame failure");
    }
    Effect::ImagePointer inputVideo(Render::RenderObjectContext& context) override
    {
        if (context.frame == failingDrawFrame)
            throw std::runtime_error("test draw failure");
        if (onFrame)
            onFrame(context.frame);
        const Pixel color = frameColor(context.frame);
        std::vector<float> texels;
        for (int i = 0; i < W * H; ++i)
            texels.insert(texels.end(), color.begin(), color.end());
        return GpuTest::image(W, H, texels);
    }
    int failingFrame = -1;
    int failingDrawFrame = -1;
    // Called on the render thread before each frame is drawn.
    std::function<void(int)> onFrame;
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
    bool answeredByPerson() const override { return person; }
    bool showSaveFileDialog(std::wstring& path, const std::wstring&, const std::wstring&, bool,
                            bool overwritePrompt, Plugin::OutputPlugin*) override
    {
        ++dialogs;
        dialogPrompts += overwritePrompt;
        if (!always.empty()) {
            // Far more than any export asks: a loop is cut off and shows in
            // the count instead of holding the test.
            if (dialogs > alwaysLimit)
                return false;
            path = always;
            return true;
        }
        if (names.empty())
            return false;
        path = names.front();
        names.pop_front();
        return true;
    }
    int choosePopupItem(const std::vector<std::wstring>&, int) override { return -1; }
    bool inputInteger(const std::wstring&, const std::wstring&, int&, int, int) override { return false; }
    bool imageSaveSetting(const std::wstring&, int&, int&) override { return false; }
    bool aviSaveSetting(const std::wstring&, const std::vector<std::wstring>& videoTypes, std::wstring& video,
                        const std::vector<std::wstring>& audioTypes, std::wstring& audio) override
    {
        offeredVideo = videoTypes;
        offeredAudio = audioTypes;
        if (aviChoice.first.empty())
            return false;
        video = aviChoice.first;
        audio = aviChoice.second;
        return true;
    }
    void showOutputCompleted() override { ++completed; }
    void showOutputFailed(const std::wstring& text) override { failures.push_back(text); }
    bool playSound(const std::wstring&) override { return true; }

    std::deque<std::wstring> names;
    // Set: every dialog answers this name, as a link without a person does.
    std::wstring always;
    static constexpr int alwaysLimit = 100;
    // Whether the dialogs stand for a person, who corrects a refused name.
    bool person = true;
    std::vector<std::wstring> warnings, errors, statuses, failures;
    std::vector<std::wstring> offeredVideo, offeredAudio;
    std::pair<std::wstring, std::wstring> aviChoice;
    bool confirm = true;
    bool inputEnabled = true;
    int waitObjects = 0, dialogs = 0, completed = 0;
    // Dialogs that were to ask themselves before replacing a file.
    int dialogPrompts = 0;
};

inline std::wstring wide(const fs::path& path)
{
    return System::fromUtf8(path.string());
}

class ExportFixture : public ::testing::Test {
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
    std::shared_ptr<FrameFill> fill;

    void SetUp() override
    {
        settings.instance()->config.value("TemporaryImageCacheSize").text = "16588800";
        scene = edit.instance()->currentScene().get();
        scene->width = W;
        scene->height = H;
        scene->background = {0, 0, 0, 1};
        auto object = scene->createObject(0, 0, 199);
        fill = std::make_shared<FrameFill>();
        object->effects = {fill, std::make_shared<Place>()};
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

} // namespace ExportTest
