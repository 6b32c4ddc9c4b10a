// Exports one scene through the real output service and export job and
// prints how fast: frames per second, the time per stage (render,
// read-back, conversion, write) and the peak resident memory.
//
//   bench_export_scene [--project FILE [--scene N]] [--size WxH] [--frames N]
//                      [--avi FILE | --null] [--video-type TYPE] [--audio-type TYPE]
//
// Without --project the scene is made here: a full-frame picture changing
// colour every frame and a sine sound (--size and --frames shape it,
// 1920x1080 and 300 frames by default). --avi writes an AVI file with the
// AVI writer; --null hands every frame and frame sound to a sink that
// discards them (a benchmark-only output, for the render pipeline alone).
// Output lines are "key value" pairs. The trust list and the data folders
// are those of the editor; warnings and errors (objects left out) go to the
// standard error.
#include "ExportServices.h"

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/OutputAudioEffect.h"
#include "effect/OutputShaderEffect.h"
#include "media/AudioBuffer.h"
#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "platform/process/Memory.h"
#include "plugin/AviFileSave.h"
#include "plugin/OutputService.h"
#include "plugin/ScriptService.h"
#include "plugin/lua/ScriptStartUp.h"
#include "render/RenderObjectContext.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

struct Options {
    std::string project;
    int sceneId = -1;
    int width = 1920;
    int height = 1080;
    int frames = 300;
    std::string avi;
    std::wstring videoType = L"RGB24bit";
    std::wstring audioType = L"PCM16bit";
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: bench_export_scene [--project FILE [--scene N]] [--size WxH] [--frames N] "
                         "[--avi FILE | --null] [--video-type TYPE] [--audio-type TYPE]\n");
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options options;
    bool sink = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                usage();
            return argv[++i];
        };
        if (arg == "--project")
            options.project = next();
        else if (arg == "--scene")
            options.sceneId = std::atoi(next().c_str());
        else if (arg == "--size") {
            const std::string size = next();
            if (std::sscanf(size.c_str(), "%dx%d", &options.width, &options.height) != 2)
                usage();
        } else if (arg == "--frames")
            options.frames = std::atoi(next().c_str());
        else if (arg == "--avi")
            options.avi = next();
        else if (arg == "--null")
            sink = true;
        else if (arg == "--video-type")
            options.videoType = System::fromUtf8(next());
        else if (arg == "--audio-type")
            options.audioType = System::fromUtf8(next());
        else
            usage();
    }
    if (sink == !options.avi.empty() || options.frames < 1 || options.width < 1 || options.height < 1)
        usage();
    return options;
}

// The made-up scene: a full-frame picture whose colour changes per frame.
class ColorFill : public Effect::EffectBase {
public:
    ColorFill(int width, int height)
        : EffectBase(L"ベンチ塗りつぶし", Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo), width_(width),
          height_(height)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    Effect::ImagePointer inputVideo(Render::RenderObjectContext& context) override
    {
        auto image = Media::ResourceBuffer::createWithFormat(uint32_t(width_), uint32_t(height_),
                                                             Media::Direct3DService::Get()->pixelFormat);
        const float t = float(context.frame % 60) / 60.0f;
        const float color[4] = {t, 1.0f - t, 0.5f, 1.0f};
        image->clear(color);
        return image;
    }

private:
    int width_, height_;
};

class Draw : public Effect::EffectBase, public Effect::OutputShaderEffect {
public:
    Draw() : EffectBase(L"ベンチ描画", Effect::RoleOutput, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    Effect::OutputView getOutputView(Render::RenderObjectContext& context) override { return context.view; }
    void outputVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                     Effect::ImagePointer image) override
    {
        drawObject(context, target, image.get());
    }
};

class Sine : public Effect::EffectBase {
public:
    Sine() : EffectBase(L"ベンチ音", Effect::RoleInput, Effect::MediaAudio, Effect::MediaAudio) {}
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    void preInputAudio(Render::RenderObjectContext&) override {}
    Effect::AudioPointer inputAudio(Render::RenderObjectContext& context) override
    {
        auto audio = std::make_unique<Media::AudioBuffer>();
        audio->allocate(uint32_t(context.sampleCount), 2);
        for (int32_t i = 0; i < context.sampleCount; ++i) {
            const float v = 0.5f * float(std::sin(double(context.samplePosition + i) * 0.0575));
            audio->getChannel(false)[i] = v;
            audio->getChannel(true)[i] = v;
        }
        return audio;
    }
};

class Mix : public Effect::EffectBase, public Effect::OutputAudioEffect {
public:
    Mix() : EffectBase(L"ベンチ音出力", Effect::RoleOutput, Effect::MediaAudio, Effect::MediaAudio) {}
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    void outputAudio(Render::RenderObjectContext& context, Media::AudioBuffer& target,
                     Effect::AudioPointer audio) override
    {
        mixAudio(context, target, *audio);
    }
};

void makeScene(Edit::Scene& scene, const Options& options)
{
    scene.width = options.width;
    scene.height = options.height;
    scene.videoRate = 30;
    scene.videoScale = 1;
    scene.audioRate = 48000;
    scene.lastFrame = options.frames - 1;
    auto picture = scene.createObject(0, 0, options.frames - 1);
    picture->effects = {std::make_shared<ColorFill>(options.width, options.height), std::make_shared<Draw>()};
    auto sound = scene.createObject(1, 0, options.frames - 1);
    sound->effects = {std::make_shared<Sine>(), std::make_shared<Mix>()};
    scene.updateLayers();
}

double milliseconds(uint64_t nanoseconds, int frames)
{
    return double(nanoseconds) / 1e6 / double(frames > 0 ? frames : 1);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    // As in the program.
    Platform::Process::returnLargeBlocksToSystem();
    // Wide texts convert through the C library as UTF-8, as in the program.
    std::setlocale(LC_ALL, "C.UTF-8");

    // Warnings and errors reach the standard error, as the editor's log
    // shows them: an object left out of the project (an effect that is not
    // registered, a script file not trusted) or of a frame is said, never
    // silently missing from the export.
    System::Log::setSink([](const System::Log::Type& type, const char* place, const char* text) {
        if (type.level >= System::Log::WARN.level)
            std::fputs(System::Log::formatLine(type, place, text).c_str(), stderr);
    });

    // The services an export uses, in start-up order.
    Bench::ExportServices services;

    Edit::EditService& editing = *services.edit.instance();
    // A project's own script text runs as in the editor: with every library
    // once the editor's trust list allows the project, else restricted.
    Plugin::linkProjectScripts(editing);
    if (!options.project.empty()) {
        if (!editing.loadProject(System::fromUtf8(options.project), false, true, false)) {
            std::fprintf(stderr, "cannot load project %s\n", options.project.c_str());
            return 1;
        }
        if (options.sceneId >= 0) {
            Edit::UpdateSection section(&editing);
            editing.setCurrentScene(section, options.sceneId);
        }
    } else {
        makeScene(*editing.currentScene(), options);
    }

    Plugin::OutputService& service = *services.output.instance();
    int index = 0; // the AVI writer
    if (options.avi.empty()) {
        service.registerPlugin("Bench::DiscardOutput", [] { return std::make_shared<Bench::DiscardOutput>(); });
        index = int(service.plugins().size()) - 1;
    } else {
        auto& avi = dynamic_cast<Plugin::AviFileSave&>(*service.plugins()[0]);
        avi.videoType = options.videoType;
        avi.audioType = options.audioType;
    }
    Bench::BenchWindow window(System::fromUtf8(options.avi));
    service.setWindowLink(&window);

    const auto start = std::chrono::steady_clock::now();
    service.outputFile(index);
    if (!service.isExporting()) {
        std::fprintf(stderr, "the export did not start\n");
        return 1;
    }
    service.worker().waitAllTasks();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::shared_ptr<Plugin::OutputFile> job = service.currentJob();
    service.outputFileEnd();
    service.setWindowLink(nullptr);
    if (!window.error.empty()) {
        std::fprintf(stderr, "export failed: %s\n", System::toUtf8(window.error).c_str());
        return 1;
    }

    const Edit::Scene& scene = *editing.currentScene();
    const int frames = job->frameCount;
    std::printf("output %s\n", options.avi.empty() ? "null" : "avi");
    std::printf("size %dx%d\n", scene.width, scene.height);
    std::printf("frames %d\n", frames);
    std::printf("seconds %.3f\n", seconds);
    std::printf("fps %.2f\n", double(frames) / seconds);
    std::printf("render_ms_per_frame %.2f\n", milliseconds(job->stages.render, frames));
    std::printf("readback_ms_per_frame %.2f\n", milliseconds(job->stages.readBack, frames));
    std::printf("audio_ms_per_frame %.2f\n", milliseconds(job->stages.audio, frames));
    std::printf("convert_ms_per_frame %.2f\n", milliseconds(job->stages.convert, frames));
    std::printf("write_ms_per_frame %.2f\n", milliseconds(job->stages.write, frames));
    std::printf("peak_rss_mib %.1f\n", double(Platform::Process::peakResidentBytes()) / (1024.0 * 1024.0));
    return 0;
}
