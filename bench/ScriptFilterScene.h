#pragma once

// A script filter on an object (a figure, the video output, then the
// script) in a frame of its own size, with the drawing services; one run of
// the filter over an image cleared to a colour, and the first pixel of what
// it gives, read back. For the benchmarks of a script's own shaders.
#include "DrawingServices.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectService.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/script/ScriptEffects.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/StagingRead.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "plugin/ScriptService.h"
#include "plugin/lua/ScriptApi.h"
#include "render/RenderObjectContext.h"
#include "system/Singleton.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace Bench {

// Points the device's cache of compiled shaders at an empty folder of this
// program's, before the device starts, so that every shader a benchmark
// compiles is met as at its first use, not read from an earlier run; the
// folder goes when the program ends (after the device, made later). Returns
// the folder.
inline const std::filesystem::path& freshShaderCache()
{
    struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("plomer2-bench-shader-cache-" +
                                      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        Folder()
        {
            std::filesystem::create_directories(path);
            setenv("MESA_SHADER_CACHE_DIR", path.c_str(), 1);
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

class ScriptFilterScene {
public:
    ScriptFilterScene(const std::string& script, uint32_t width, uint32_t height, const char* engine = "lua")
        : width_(width), height_(height)
    {
        Plugin::registerScriptFunctions(Plugin::ScriptService::instance()->luaFunctions());
        auto resource = std::make_shared<Effect::ScriptEffect::CommonResource>(L"bench");
        auto prototype = std::make_shared<Effect::ScriptFilter>(resource);
        prototype->setScriptData({L"bench", script}, L"/scripts", nullptr, engine);
        effect_ = std::static_pointer_cast<Effect::ScriptFilter>(prototype->createInstance());
        effect_->shareResource(*prototype);
        prototype_ = prototype;
        scene_.videoRate = 30;
        scene_.videoScale = 1;
        object_ = std::make_shared<Edit::Object>(0, 0, 1000);
        object_->effects = {std::make_shared<Effect::FigureLoad>(), std::make_shared<Effect::VideoOutput>(), effect_};
        frame_.createTexture2D(width, height);
        frame_.createRenderTargetView();
        context_.scene = &scene_;
        context_.chain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object_});
        context_.view.frameSizeSource = &frame_;
    }

    // Runs the filter once over an image cleared to `colour`; the image it
    // gives.
    std::unique_ptr<Media::ResourceBuffer> filter(const float colour[4])
    {
        context_.bindObject(object_);
        auto image = std::make_unique<Media::ResourceBuffer>(width_, height_);
        image->clear(colour);
        return effect_->filterVideo(context_, std::move(image));
    }

    // The first pixel of an image of half floats, as their bits.
    static std::array<uint16_t, 4> firstPixel(const Media::ResourceBuffer& image)
    {
        return GpuTest::readStagingCopy(image, [](const Platform::Gpu::MappedSubresource& mapped) {
            std::array<uint16_t, 4> pixel{};
            std::memcpy(pixel.data(), mapped.data, sizeof pixel);
            return pixel;
        });
    }

private:
    // The services first: the frame is made on the device.
    static bool start()
    {
        freshShaderCache();
        services();
        return true;
    }

    bool started_ = start();
    System::Singleton<Plugin::ScriptService> scripts_;
    Effect::EffectService registry_;
    uint32_t width_;
    uint32_t height_;
    std::shared_ptr<Effect::ScriptFilter> prototype_;
    std::shared_ptr<Effect::ScriptFilter> effect_;
    Edit::Scene scene_{0, 0};
    std::shared_ptr<Edit::Object> object_;
    Media::RenderBuffer frame_;
    Render::RenderObjectContext context_;
};

} // namespace Bench
