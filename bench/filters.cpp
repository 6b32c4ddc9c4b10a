// Each built-in video filter once on a 1080p object at its default
// parameters, on the program's GPU device; prints a table of milliseconds
// per filter. Each run is measured from the filter call until the device
// has finished its work, after one warm-up run that makes the pipelines.
//
//   bench_filters [--runs N] [--skip NAME]... [--only NAME]...
//   N runs per filter, the median is shown; --skip leaves a filter out,
//   --only measures the named filters alone
//   (the flash at its defaults turns a 1080p object into a 7680 x 4320
//   burst of 2202 samples per pixel, minutes on a software device).
#include "cache/ImageCache.h"
#include "cache/MediaImageBridge.h"
#include "cache/VramCache.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectService.h"
#include "effect/builtin/BuiltinCatalogue.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "render/RenderObjectContext.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "system/Strings.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Width = 1920, Height = 1080;
constexpr uint16_t FilterVideo = 0x103;

// Rows that do not filter pixels: the basic transforms only move the
// view, and the script filter runs a script.
bool measured(const Effect::CatalogueEntry& entry)
{
    return entry.kind == FilterVideo && std::wcscmp(entry.category, L"基本効果") != 0 &&
           std::wcscmp(entry.name, L"スクリプト制御") != 0;
}

// A 1080p object: an opaque gradient on the left, half-transparent on the
// right, so that keys, clips and edges have work to do.
std::unique_ptr<Media::ResourceBuffer> objectImage()
{
    auto image = std::make_unique<Media::ResourceBuffer>(Width, Height);
    const float gray[4] = {0.4f, 0.6f, 0.8f, 1.0f};
    image->clear(gray);
    const float half[4] = {0.1f, 0.3f, 0.2f, 0.5f};
    image->clearRect(half, int32_t(Width / 2), 0, int32_t(Width), int32_t(Height));
    return image;
}

// A frame a third into the default half-second fade-ins and wipes of an
// object in a 30 frames-per-second scene.
constexpr int32_t Frame = 5;

double runOnce(Effect::EffectService& registry, const Edit::Scene& scene, const Media::RenderBuffer& frame,
               const wchar_t* name)
{
    auto effect = registry.createEffect(name);
    auto object = std::make_shared<Edit::Object>(0, 0, 100);
    object->effects = {effect};
    Render::RenderObjectContext context;
    context.scene = &scene;
    context.frame = Frame;
    context.time = Frame;
    context.view.frameSizeSource = &frame;
    context.bindObject(object);
    auto image = objectImage();
    auto& device = *Media::Direct3DService::Get()->context;
    device.finish();
    const auto start = std::chrono::steady_clock::now();
    auto result = effect->filterVideo(context, std::move(image));
    device.finish();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    std::vector<std::string> skipped;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--skip") == 0 && i + 1 < argc)
            skipped.emplace_back(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only.emplace_back(argv[++i]);
    }
    std::setlocale(LC_ALL, "C.UTF-8");

    // The drawing services of start-up: the figures, wipes and noise fields
    // of the drawing-resource registry are part of what filters use.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    System::Singleton<Setting::SettingService> settings;
    System::Singleton<Media::Direct2DService> direct2d;
    System::Singleton<Media::Direct3DService> direct3d;
    System::Singleton<Resource::ResourceService> resources;
    // The mask and map items draw their figures through the caches.
    Cache::ImageCache images;
    Cache::VramCache vram(images);
    Cache::MediaImageBridge figures(images, vram);
    Edit::Scene scene{0, 0};
    scene.width = int(Width);
    scene.height = int(Height);
    scene.videoRate = 30;
    scene.videoScale = 1;
    // The frame the off-screen drawing draws into.
    Media::RenderBuffer frame;
    frame.createTexture2D(int32_t(Width), int32_t(Height));
    frame.createRenderTargetView();
    Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects);
    {
        Effect::EffectService registry;
        Effect::EffectService::setBuiltinRegistration(nullptr);

        std::printf("| filter | ms (1920x1080, defaults, median of %d) |\n|---|---:|\n", runs);
        for (const Effect::CatalogueEntry& entry : Effect::builtinCatalogue()) {
            const std::string name = System::toUtf8(entry.name);
            if (!measured(entry) || !registry.findEffectIf(entry.name) ||
                std::find(skipped.begin(), skipped.end(), name) != skipped.end() ||
                (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()))
                continue;
            runOnce(registry, scene, frame, entry.name);
            std::vector<double> times;
            for (int i = 0; i < runs; ++i)
                times.push_back(runOnce(registry, scene, frame, entry.name));
            std::sort(times.begin(), times.end());
            std::printf("| %s | %.1f |\n", name.c_str(), times[times.size() / 2]);
            std::fflush(stdout);
        }
    }
    return 0;
}
