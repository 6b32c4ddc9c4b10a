#pragma once

// Objects rendered through the video render worker on the software device
// with the real input service and caches: a small frame, objects placed
// with the standard drawing, and CPU references of rectangles over the
// background at 2e-3 (half floats).
#include "render/RenderSettings.h"
#include "effect/builtin/BuiltinFixture.h"
#include "effect/builtin/InputServiceScopes.h"
#include "render/FrameFixture.h"
#include "support/TempDir.h"

#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/FigureLoad.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "plugin/InputService.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace BuiltinTest {

using FrameFixture::Pixel;
constexpr float Tolerance = 2e-3f;
constexpr int W = 16, H = 8;

class BuiltinRender : public BuiltinRegistry {
protected:
    BuiltinRender()
    {
        scene = Edit::EditService::instance()->currentScene();
        scene->width = W;
        scene->height = H;
        scene->videoRate = 10;
        scene->videoScale = 1;
        scene->background = {0, 0, 0, 1};
        worker = std::make_unique<Render::RenderVideoWorker>();
        Cache::CacheService::instance()->imageCache().setSceneImageRequester(
            [this](const Edit::ScenePtr& asked, int frame, Cache::ImageCache::SceneFrameStore store) {
                worker->requestSceneImage(*asked, frame, std::move(store));
            });
    }
    ~BuiltinRender() override
    {
        Cache::CacheService::instance()->imageCache().setSceneImageRequester({});
        worker.reset();
    }

    // An object of `input` drawn by the standard drawing at (x, y) from the
    // frame's centre.
    Edit::ObjectPtr place(Edit::Scene& target, int layer, std::shared_ptr<Effect::EffectBase> input, double x,
                          double y, int start = 0, int end = 99)
    {
        auto output = registry->createEffect(L"標準描画");
        auto& drawing = dynamic_cast<Effect::BasicOutput&>(*output);
        drawing.x.setValueAt(x, 0);
        drawing.y.setValueAt(y, 0);
        auto object = target.createObject(layer, start, end);
        object->effects = {std::move(input), std::move(output)};
        target.updateLayers();
        return object;
    }

    // A square of the colour (hex text, as the colour item reads it) with
    // sides of `size` pixels.
    static std::shared_ptr<Effect::FigureLoad> square(double size, const char* color)
    {
        auto figure = std::make_shared<Effect::FigureLoad>();
        figure->figure.value = 2; // "四角形"
        figure->size.setValueAt(size, 0);
        figure->color.fromString(color);
        return figure;
    }

    std::vector<Pixel> render(int32_t frame) { return renderOn(*worker, frame); }

    // The frame rendered by `video`, once its tasks are all done.
    static std::vector<Pixel> renderOn(Render::RenderVideoWorker& video, int32_t frame)
    {
        auto pixels = FrameFixture::renderOneShot(video, frame);
        const bool ready = pixels.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        EXPECT_TRUE(ready) << "frame never completed";
        video.sectionThread().waitAllTasks();
        video.objectThread().waitAllTasks();
        return ready ? pixels.get() : std::vector<Pixel>{};
    }

    std::wstring writePng(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b)
    {
        return BuiltinTest::writeSolidPng(dir / name, w, h, r, g, b);
    }

    // The reference: the background with w × h rectangles of one colour.
    struct Patch {
        int left, top, w, h;
        Pixel colour;
    };
    static std::vector<Pixel> reference(const std::vector<Patch>& patches)
    {
        std::vector<Pixel> out(size_t(W * H), Pixel{0, 0, 0, 1});
        for (const Patch& p : patches)
            for (int y = p.top; y < p.top + p.h; ++y)
                for (int x = p.left; x < p.left + p.w; ++x)
                    out[size_t(y * W + x)] = p.colour;
        return out;
    }
    static void expectFrame(const std::vector<Pixel>& expected, const std::vector<Pixel>& got, const char* what)
    {
        ASSERT_EQ(expected.size(), got.size()) << what;
        for (size_t i = 0; i < got.size(); ++i)
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR(got[i][c], expected[i][c], Tolerance)
                    << what << " pixel " << i % W << "," << i / W << " channel " << c;
    }

    ::Test::TempDir dir;
    RenderTest::RenderSettings settings{"1000"};
    BuiltinTest::InputServiceScopes services;
    Edit::ScenePtr scene;
    std::unique_ptr<Render::RenderVideoWorker> worker;
};


} // namespace BuiltinTest
