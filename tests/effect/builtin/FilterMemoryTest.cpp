// Filters whose numbers move keep nothing per frame: frames rendered
// through the video render worker on the software device, the resident
// memory read after a warm-up and again hundreds of frames later.
#include "BuiltinRenderFixture.h"

#include "effect/EffectItemNumber.h"
#include "effect/builtin/GradationFilter.h"
#include "effect/builtin/NoiseFilter.h"
#include "effect/builtin/ToneFilters.h"
#include "platform/process/Memory.h"

#include "support/SanitizerBuild.h"

namespace {

using namespace BuiltinTest;

constexpr int32_t WarmFrames = 100;
constexpr int32_t Frames = 400;

class FilterMemory : public BuiltinRender {
protected:
    // A white bar 400 x 4 under `filter`, drawn at the frame's centre for
    // every frame of the test.
    Edit::ObjectPtr placeBar(std::shared_ptr<Effect::EffectBase> filter)
    {
        auto bar = square(400, "ffffff");
        bar->aspect.setValueAt(-99, 0);
        auto object = scene->createObject(0, 0, Frames - 1);
        object->effects = {bar, std::move(filter), registry->createEffect(L"標準描画")};
        scene->updateLayers();
        scene->lastFrame = Frames - 1;
        return object;
    }

public:
    template <typename Filter>
    std::shared_ptr<Filter> make()
    {
        return std::dynamic_pointer_cast<Filter>(registry->createEffect(Filter::Name));
    }
};

TEST_F(FilterMemory, FiltersWithMovingNumbersKeepNothingPerFrame)
{
    struct Case {
        const char* what;
        std::function<std::shared_ptr<Effect::EffectBase>(FilterMemory&)> make;
    };
    const std::vector<Case> cases = {
        {"ノイズ drifting",
         [](FilterMemory& test) {
             auto noise = test.make<Effect::NoiseFilter>();
             noise->speedX.fromString("0,200,直線移動,0");
             noise->changeSpeed.fromString("0,50,直線移動,0");
             return noise;
         }},
        {"グラデーション sliding",
         [](FilterMemory& test) {
             auto gradation = test.make<Effect::GradationFilter>();
             gradation->centerX.fromString("-200,200,直線移動,0");
             gradation->width.fromString("10,300,直線移動,0");
             return gradation;
         }},
        {"ノイズ除去 widening",
         [](FilterMemory& test) {
             auto smoothing = test.make<Effect::NoiseReductionFilter>();
             smoothing->range.fromString("1,8,直線移動,0");
             smoothing->threshold.fromString("0,200,直線移動,0");
             return smoothing;
         }},
    };
    for (const Case& c : cases) {
        const Edit::ObjectPtr object = placeBar(c.make(*this));
        int32_t frame = 0;
        for (; frame < WarmFrames; ++frame)
            ASSERT_FALSE(render(frame).empty()) << c.what << " frame " << frame;
        const uint64_t residentBefore = Platform::Process::residentBytes();
        for (; frame < Frames; ++frame)
            ASSERT_FALSE(render(frame).empty()) << c.what << " frame " << frame;
        // Their shaders choose a way of working by a constant; a software
        // device that compiled them for each binding of their constants
        // would keep hundreds of kilobytes to megabytes per frame.
        // The address sanitizer holds freed memory back for a while.
        if (!::Test::addressSanitizerBuild) {
            const double grownMiB =
                (double(Platform::Process::residentBytes()) - double(residentBefore)) / double(1 << 20);
            EXPECT_LT(grownMiB, 16.0) << c.what;
        }
        scene->discardObject(object);
        scene->updateLayers();
    }
}

} // namespace
