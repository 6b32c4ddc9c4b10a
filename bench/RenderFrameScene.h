/*
 * Builds one project in memory with every benchmark object already placed, then lets a caller
 * choose what draws by swapping effect lists. The Program constructor brings up the services and
 * calls makeScene, which keeps the prepared effect lists apart from the objects placed on the
 * layers. The methods show, showFiltered and showCamera each copy lists into their own group of
 * layers or empty them, and leave the other groups alone. After that renderFrame asks the render
 * service for one frame and blocks until the GPU is done with it. The program() function hands the
 * same instance to all callers, so what one benchmark shows stays shown until it is changed.
 */
#pragma once

// The scene the render benchmarks draw, with the services a render uses in
// start-up order: a 1080p video object, an image object blurred and scaled
// to 50 %, a colour figure at 50 % opacity over them, and ten figure layers
// under a filter object that blurs them. Made once per program.
#include "plugin/RiffWriter.h"

#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectService.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/BasicTransforms.h"
#include "effect/builtin/BokashiFilter.h"
#include "effect/builtin/BuiltinCatalogue.h"
#include "effect/builtin/CameraLights.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/ImageLoad.h"
#include "effect/builtin/MovieLoad.h"
#include "event/EventService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "media/RenderBuffer.h"
#include "platform/gpu/Context.h"
#include "plugin/InputService.h"
#include "plugin/ModuleService.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <clocale>
#include <filesystem>
#include <fstream>
#include <future>
#include <vector>

#include <unistd.h>

namespace RenderFrameScene {

constexpr int Width = 1920, Height = 1080;
constexpr int BlurRange = 20;

enum Layers : int { VideoLayer = 0, ImageLayer = 1, FigureLayer = 2, LayerCount = 3 };
// The filter-object frame: figure layers, then the filter object.
constexpr int FilteredLayers = 10;
// The groups are stacked without gaps: the first three objects take layers 0 to 2, the filtered
// figures 3 to 12, the filter object 13, the camera 14 and its objects 15 to 114.
constexpr int FilterLayer = LayerCount + FilteredLayers;
// The camera scene: the camera control, then its objects.
constexpr int CameraLayer = FilterLayer + 1;
constexpr int CameraObjects = 100;

inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
    // bytes are in the file before a caller passes its path on.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The services a render uses, in start-up order, and the scene of the
// three objects. Made once for all runs.
struct Program {
    // The plain members, from the settings to the caches, already exist when this body runs. The
    // four services held by pointer wait for it, because the built-in registration has to be set
    // before the effect service is made.
    Program()
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        // The installed pointers refer to members of this object, which is why the destructor
        // withdraws them before those members go.
        Resource::ShaderResource::install(&shaders);
        Resource::ShaderStateResource::install(&samplers, &blends, &rasterizers);
        Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects);
        effects = std::make_unique<System::Singleton<Effect::EffectService>>();
        undo = std::make_unique<System::Singleton<Undo::UndoService>>();
        edit = std::make_unique<System::Singleton<Edit::EditService>>();
        render = std::make_unique<System::Singleton<Render::RenderService>>();
        makeScene();
    }
    // Takes the body of the constructor back in reverse: the services made there go first, then
    // the registration and the installed lists are withdrawn while the lists still exist. The
    // remaining members follow by themselves, last declared first.
    ~Program()
    {
        render.reset();
        edit.reset();
        undo.reset();
        effects.reset();
        Effect::EffectService::setBuiltinRegistration(nullptr);
        Resource::ShaderResource::install(nullptr);
        Resource::ShaderStateResource::install(nullptr, nullptr, nullptr);
        // With an error code, a file that can't be removed is reported here instead of thrown; an
        // exception leaving a destructor would end the program.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // Makes a new output effect per call, so objects never share one. The value is transparency,
    // not opacity: 0 draws solid and 50 draws at half. The cast to a reference throws if the
    // registry returns another type.
    std::shared_ptr<Effect::EffectBase> drawing(double transparency)
    {
        auto output = registry().createEffect(L"標準描画");
        dynamic_cast<Effect::BasicOutput&>(*output).transparency.setValueAt(transparency, 0);
        return output;
    }

    // Usable only after the constructor has made the effect service, so makeScene and drawing()
    // can't run earlier.
    Effect::EffectService& registry() { return *effects->instance(); }

    void makeScene()
    {
        std::filesystem::create_directories(folder);
        Edit::Scene& scene = *edit->instance()->currentScene();
        scene.width = Width;
        scene.height = Height;
        // 30 over 1 gives 30 frames a second, so the objects placed below on frames 0 to 299 last
        // ten seconds.
        scene.videoRate = 30;
        scene.videoScale = 1;
        scene.background = {0, 0, 0, 1};

        // The clip holds just two frames, at the size and rate of the scene, although its object
        // spans frames 0 to 299.
        RiffTest::AviLayout movie;
        movie.width = Width;
        movie.height = Height;
        movie.frames = 2;
        movie.rate = 30;
        movie.audio = false;
        writeFile(folder / "clip.avi", RiffTest::makeAvi(movie));
        auto video = std::make_shared<Effect::MovieLoad>();
        video->file.setFilePath((folder / "clip.avi").wstring().c_str());
        // The effect lists start with the source, followed by its output effect; the filters of
        // the image object come after both.
        objects[VideoLayer] = {video, drawing(0)};

        std::vector<uint8_t> pixels(size_t(Width) * Height * 4);
        // Every fourth byte is alpha and stays at 255, so the picture is opaque. The others rise
        // slowly and wrap at 256: byte 4096 gets 7, and the pattern starts over after about
        // 149,797 bytes, some 19.5 rows of 7,680 bytes.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (i % 4 == 3) ? 255 : uint8_t((i * 7) / 4096);
        const std::wstring png = (folder / "picture.png").wstring();
        Media::ImageService::Get().saveToFile(png, pixels.data(), Width, Height, Width * 4,
                                              Media::ImageService::PixelFormat::RGBA32,
                                              Media::ImageService::ContainerFormat::Png);
        auto image = std::make_shared<Effect::ImageLoad>();
        image->file.setFilePath(png.c_str());
        auto blur = registry().createEffect(L"ぼかし");
        dynamic_cast<Effect::BokashiFilter&>(*blur).range.setValueAt(BlurRange, 0);
        auto scale = registry().createEffect(L"拡大率");
        dynamic_cast<Effect::BasicScale&>(*scale).zoom.setValueAt(50, 0);
        objects[ImageLayer] = {image, drawing(0), blur, scale};

        auto figure = std::make_shared<Effect::FigureLoad>();
        figure->figure.value = 2; // "四角形"
        figure->size.setValueAt(800, 0);
        figure->color.fromString("20a0ff");
        objects[FigureLayer] = {figure, drawing(50)};

        // The objects are placed once and get no effects here; show() attaches the lists kept in
        // `objects`.
        for (int layer = 0; layer < LayerCount; ++layer)
            placed[layer] = scene.createObject(layer, 0, 299);
        // The squares step down a diagonal, from (-800, -300) for i = 0 to (640, 240) for i = 9. A
        // step of 160 by 60 is smaller than their size of 300, so neighbours overlap. Colours
        // alternate between even and odd layers.
        for (int i = 0; i < FilteredLayers; ++i) {
            auto square = std::make_shared<Effect::FigureLoad>();
            square->figure.value = 2; // "四角形"
            square->size.setValueAt(300, 0);
            square->color.fromString(i % 2 ? "ff4020" : "20ff40");
            auto output = drawing(0);
            auto& place = dynamic_cast<Effect::BasicOutput&>(*output);
            place.x.setValueAt(-800 + 160 * i, 0);
            place.y.setValueAt(-300 + 60 * i, 0);
            filtered.push_back({square, output});
            filteredObjects.push_back(scene.createObject(LayerCount + i, 0, 299));
        }
        auto frameBlur = registry().createEffect(L"ぼかし");
        dynamic_cast<Effect::BokashiFilter&>(*frameBlur).range.setValueAt(BlurRange, 0);
        filterObject = {registry().createEffect(L"フィルタオブジェクト"), frameBlur};
        filterPlaced = scene.createObject(FilterLayer, 0, 299);

        sun = std::dynamic_pointer_cast<Effect::CameraLight>(registry().createEffect(L"並行光源(カメラ制御)"));
        sun->latitude.setValueAt(30, 0);
        sun->longitude.setValueAt(20, 0);
        // The camera control has to stay first: showCamera drops the lights by cutting the list
        // down to one entry.
        camera = {registry().createEffect(L"カメラ制御"), registry().createEffect(L"環境光(カメラ制御)"), sun};
        cameraPlaced = scene.createObject(CameraLayer, 0, 299);
        cameraPlaced->hasLayerRange = true;
        // A grid of ten columns and ten rows with varied depth and turn. For i = 37, column 7 and
        // row 3 give x = 360 and y = -150, 37 % 7 = 2 gives z = -120, and 37 % 5 = 2 gives a
        // rotation of 20. Depths shift from row to row, while the rotation is the same down a
        // column.
        for (int i = 0; i < CameraObjects; ++i) {
            auto square = std::make_shared<Effect::FigureLoad>();
            square->figure.value = 2; // "四角形"
            square->size.setValueAt(200, 0);
            square->color.fromString(i % 3 ? "c0c0c0" : "ffa040");
            auto output = drawing(0);
            auto& place = dynamic_cast<Effect::BasicOutput&>(*output);
            place.x.setValueAt(-900 + 180 * (i % 10), 0);
            place.y.setValueAt(-450 + 100 * (i / 10), 0);
            place.z.setValueAt(-200 + 40 * (i % 7), 0);
            place.rotationY.setValueAt(10 * (i % 5), 0);
            cameraScene.push_back({square, output});
            cameraObjects.push_back(scene.createObject(CameraLayer + 1 + i, 0, 299));
        }
        // The objects above were created without an Edit::UpdateSection, so the layers are updated
        // by hand, once, after the last of them.
        scene.updateLayers();
    }

    // The camera over its 100 figures, with both lights, the directional
    // one casting shadows or not, or without lights; or nothing.
    enum class CameraLights { Shadowed, Unshadowed, None, NoCamera };
    // With `shown` false the figures and the camera are both emptied, whatever `lights` says.
    void showCamera(bool shown, CameraLights lights = CameraLights::Shadowed)
    {
        for (size_t i = 0; i < cameraObjects.size(); ++i)
            cameraObjects[i]->effects = shown ? cameraScene[i] : std::vector<std::shared_ptr<Effect::EffectBase>>{};
        cameraPlaced->effects = shown ? camera : std::vector<std::shared_ptr<Effect::EffectBase>>{};
        // Only the placed copy shrinks; `camera` keeps all three effects for the next call.
        if (shown && lights == CameraLights::None)
            cameraPlaced->effects.resize(1);
        // The figures stay as set above, so this choice draws them with no camera control at all.
        if (lights == CameraLights::NoCamera)
            cameraPlaced->effects.clear();
        // The placed list holds pointers to the same light, so changing it here reaches the scene
        // without assigning the list again.
        sun->castShadow.value = lights == CameraLights::Shadowed ? 1 : 0;
    }

    // The ten figure layers under the blurring filter object, or nothing.
    void showFiltered(bool shown)
    {
        for (size_t i = 0; i < filteredObjects.size(); ++i)
            filteredObjects[i]->effects = shown ? filtered[i] : std::vector<std::shared_ptr<Effect::EffectBase>>{};
        filterPlaced->effects = shown ? filterObject : std::vector<std::shared_ptr<Effect::EffectBase>>{};
    }

    // Only the chosen layers draw: the others hold objects without effects.
    void show(const std::vector<int>& layers)
    {
        // Clearing first makes the result independent of earlier calls, and an empty `layers`
        // hides all three. The entries index the arrays directly, so they must be from 0 to 2.
        for (int layer = 0; layer < LayerCount; ++layer)
            placed[layer]->effects.clear();
        for (int layer : layers)
            placed[layer]->effects = objects[layer];
    }

    // One frame, finished on the GPU.
    void renderFrame(int32_t frame)
    {
        // The callback refers to this local promise, so the function must not return before the
        // callback has run; the wait below ensures that.
        std::promise<void> done;
        render->instance()->video.requestRenderingFrame(
            Render::RenderTaskType::OneShot, frame, [&](int32_t, Media::RenderBuffer& target, Anchor::AnchorList*) {
                // Finishing comes before the signal, so the time a caller measures includes the
                // GPU work and not just its submission.
                target.Direct3D->context->finish();
                done.set_value();
            });
        done.get_future().wait();
    }

    // The process id keeps programs running at the same time out of each other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("plomer2-bench-render-" + std::to_string(::getpid()));
    // Members are constructed in the order declared and destroyed in reverse, so moving a line
    // changes the start-up order. The state and shader lists stand after the 3D service and are
    // gone before it.
    System::Singleton<Setting::SettingService> settings;
    System::Singleton<Plugin::ModuleService> modules;
    System::Singleton<Media::ImageService> images;
    System::Singleton<Media::Direct3DService> direct3d;
    System::Singleton<Media::Direct2DService> direct2d;
    Shader::SamplerStateList samplers;
    Shader::BlendStateList blends;
    Shader::RasterizerStateList rasterizers;
    Shader::ShaderList shaders;
    System::Singleton<Resource::ResourceService> resources;
    System::Singleton<Event::EventService> events;
    System::Singleton<Plugin::InputService> input;
    System::Singleton<Cache::CacheService> caches;
    std::unique_ptr<System::Singleton<Effect::EffectService>> effects;
    std::unique_ptr<System::Singleton<Undo::UndoService>> undo;
    std::unique_ptr<System::Singleton<Edit::EditService>> edit;
    std::unique_ptr<System::Singleton<Render::RenderService>> render;
    // Effect lists and placed objects are kept in pairs by index: objects[i] goes with placed[i],
    // filtered[i] with filteredObjects[i], and cameraScene[i] with cameraObjects[i].
    std::vector<std::shared_ptr<Effect::EffectBase>> objects[LayerCount];
    Edit::ObjectPtr placed[LayerCount];
    std::vector<std::vector<std::shared_ptr<Effect::EffectBase>>> filtered;
    std::vector<Edit::ObjectPtr> filteredObjects;
    std::vector<std::shared_ptr<Effect::EffectBase>> filterObject;
    Edit::ObjectPtr filterPlaced;
    std::vector<std::vector<std::shared_ptr<Effect::EffectBase>>> cameraScene;
    std::vector<Edit::ObjectPtr> cameraObjects;
    std::vector<std::shared_ptr<Effect::EffectBase>> camera;
    // The same light as the last entry of `camera`, kept with its own type so that its shadow
    // setting can be reached.
    std::shared_ptr<Effect::CameraLight> sun;
    Edit::ObjectPtr cameraPlaced;
};

// Built on the first call and destroyed at program exit. A benchmark should set all three groups
// of layers itself, as an earlier one may have left some showing.
inline Program& program()
{
    static Program made;
    return made;
}

} // namespace RenderFrameScene
