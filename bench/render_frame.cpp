// 1080p frames through the video render worker, each waited for until the
// GPU has finished it.
//
// BM_RenderFrame: a video object, an image object blurred and scaled to
// 50 %, and a colour figure at 50 % opacity over them. /0 draws all three;
// /1, /2 and /3 only the video, the blurred image and the figure, and /4
// none (the frame's clear and hand-over alone), so that each pass's share
// of the whole can be read off.
//
// BM_FilterObjectBlur: ten layers of figures under a filter object that
// blurs the frame they make.
//
// BM_CameraScene: a camera control over 100 figures spread in depth, lit by
// an ambient light and a directional light that casts shadows (/0); /1
// with the directional light casting no shadow, /2 without lights and /3
// the same figures drawn flat without the camera, so that the shares of
// the camera drawing, the lighting and the shadows can be read off.
#include "RenderFrameScene.h"

#include "media/RenderBuffer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace RenderFrameScene;

const std::vector<int> shown[] = {
    {VideoLayer, ImageLayer, FigureLayer}, {VideoLayer}, {ImageLayer}, {FigureLayer}, {},
};
const char* const labels[] = {"all three", "video", "blurred image at 50 %", "figure at 50 %", "empty frame"};

void BM_RenderFrame(benchmark::State& state)
{
    Program& p = program();
    p.showFiltered(false);
    p.show(shown[state.range(0)]);
    // The first frame fills the caches (decoded video frame, GPU image).
    int32_t frame = 0;
    p.renderFrame(frame);
    for (auto _ : state)
        p.renderFrame(++frame % 2);
    state.SetLabel(labels[state.range(0)]);
}

void BM_FilterObjectBlur(benchmark::State& state)
{
    Program& p = program();
    p.show({});
    p.showFiltered(true);
    int32_t frame = 0;
    p.renderFrame(frame);
    for (auto _ : state)
        p.renderFrame(++frame % 2);
    p.showFiltered(false);
}

void BM_CameraScene(benchmark::State& state)
{
    Program& p = program();
    p.show({});
    p.showFiltered(false);
    p.showCamera(true, Program::CameraLights(state.range(0)));
    int32_t frame = 0;
    p.renderFrame(frame);
    for (auto _ : state)
        p.renderFrame(++frame % 2);
    p.showCamera(false);
    const char* const lights[] = {"two lights, shadows", "two lights, no shadow", "no lights",
                                  "the figures drawn flat, no camera"};
    state.SetLabel(lights[state.range(0)]);
}

} // namespace

BENCHMARK(BM_CameraScene)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterObjectBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
