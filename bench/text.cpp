// Laying out and drawing a text object of 1,000 characters (Japanese and
// Latin, 25 lines of 40, with an outline) into a 1080p GPU image: the
// measuring pass alone, then measuring plus drawing and handing the pixels
// to the image, as the text effect does per frame.
#include "media/Color.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "media/TextDraw.h"
#include "DrawingServices.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using Bench::services;

std::wstring thousandCharacters()
{
    const std::wstring pattern = L"吾輩は猫である。名前はまだ無い。The quick brown fox jumps over 1234 ";
    std::wstring text;
    size_t count = 0;
    for (size_t i = 0; count < 1000; ++i) {
        text.push_back(pattern[i % pattern.size()]);
        if (++count % 40 == 0 && count < 1000)
            text.push_back(L'\n');
    }
    return text;
}

std::unique_ptr<Media::TextDraw> makeText(const std::wstring& text, bool vertical)
{
    const Media::ColorRGBA white{1, 1, 1, 1};
    const Media::ColorRGBA black{0, 0, 0, 1};
    return std::make_unique<Media::TextDraw>(text.c_str(), L"Noto Sans CJK JP", 26.0f, 0.075f, 0.0f, true, false,
                                             false, vertical, 0.0f, 0.0f, 0.0f, 0.0, 0.0, white, black);
}

void measure(benchmark::State& state)
{
    services();
    const std::wstring text = thousandCharacters();
    for (auto _ : state) {
        auto draw = makeText(text, false);
        draw->layoutLines(nullptr);
        benchmark::DoNotOptimize(draw->contentWidth);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void drawInto1080p(benchmark::State& state)
{
    services();
    const bool vertical = state.range(0) != 0;
    const std::wstring text = thousandCharacters();
    Media::ResourceBuffer image(1920, 1080);
    const float transparent[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        image.clear(transparent);
        auto draw = makeText(text, vertical);
        draw->layoutLines(nullptr);
        draw->drawToResourceBuffer(image);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.SetLabel(vertical ? "vertical" : "horizontal");
}

BENCHMARK(measure)->Unit(benchmark::kMillisecond);
BENCHMARK(drawInto1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// The same drawing handed to memory instead of the GPU image: the share of
// painting and conversion in the whole.
void drawWithoutGpu(benchmark::State& state)
{
    services();
    const std::wstring text = thousandCharacters();
    const uint32_t format = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        auto draw = makeText(text, false);
        draw->layoutLines(nullptr);
        draw->drawToSurface({1920, 1080, format, [](const uint8_t* rows, size_t) { benchmark::DoNotOptimize(rows); }});
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

BENCHMARK(drawWithoutGpu)->Arg(10)->Arg(87)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectService.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/TextInput.h"
#include "media/RenderBuffer.h"
#include "render/RenderObjectContext.h"

namespace {

// The text object with one object per character: the layout, the cell
// image, 1,000 character images each through the object's output into a
// 1080p frame, and the frame read back so that the GPU work is counted.
void textObjectPerCharacter(benchmark::State& state)
{
    services();
    Effect::EffectService registry;
    auto text = std::make_shared<Effect::TextInput>();
    text->text.text = thousandCharacters();
    text->size.setValueAt(26, 0);
    text->font.value = text->font.list->findValue(L"Noto Sans CJK JP");
    text->decoration.value = 4;
    text->perCharacter.value = 1;
    Edit::Scene scene(0, 0);
    scene.videoRate = 30;
    scene.videoScale = 1;
    scene.width = 1920;
    scene.height = 1080;
    auto object = std::make_shared<Edit::Object>(0, 0, 1000);
    object->effects = {text, std::make_shared<Effect::VideoOutput>()};
    Media::RenderBuffer frame;
    frame.createTexture2D(1920, 1080);
    frame.createRenderTargetView();
    Render::RenderObjectContext context;
    context.scene = &scene;
    context.chain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
    context.view.frameSizeSource = &frame;
    for (auto _ : state) {
        Render::RenderObjectContext frameContext = context;
        frameContext.frame = 10;
        frameContext.time = 10;
        frameContext.bindObject(object);
        benchmark::DoNotOptimize(text->inputVideo(frameContext));
        benchmark::DoNotOptimize(frame.readImageBuffer());
        if (frameContext.count != 1000)
            state.SkipWithError("not 1,000 characters");
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

BENCHMARK(textObjectPerCharacter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
