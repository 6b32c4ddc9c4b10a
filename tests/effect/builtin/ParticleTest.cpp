// The particle output through the video render worker on the software
// device (10 frames a second): particles placed by their emission time,
// speed and life against CPU references at 2e-3 (half floats), and the
// random spread the same for a frame rendered in any order, changing with
// the layer.
#include "BuiltinRenderFixture.h"

#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/ParticleOutput.h"

namespace {

using BuiltinTest::H;
using BuiltinTest::W;
using FrameFixture::Pixel;

class Particles : public BuiltinTest::BuiltinRender {
protected:
    std::shared_ptr<Effect::ParticleOutput> emitter(int layer, int start, int end)
    {
        auto figure = std::make_shared<Effect::FigureLoad>();
        figure->figure.value = 2; // "四角形"
        figure->size.setValueAt(2, 0);
        figure->color.fromString("ff0000");
        auto output = std::dynamic_pointer_cast<Effect::ParticleOutput>(registry->createEffect(L"パーティクル出力"));
        auto object = scene->createObject(layer, start, end);
        object->effects = {figure, output};
        scene->updateLayers();
        return output;
    }
};

} // namespace

// One particle a frame falling 20 pixels a second from three pixels above
// the centre: at frame 3 they are 0, 2, 4 and 6 pixels below the emitter.
TEST_F(Particles, PlacedByEmissionTimeSpeedAndLife)
{
    const Pixel red{1, 0, 0, 1};
    struct Case {
        const char* what;
        double rate, life;
        bool followMovement;
        std::vector<Patch> expected;
    } cases[] = {
        {"four particles", 10, 0, false, {{7, 0, 2, 8, red}}},
        {"a life of 0.1 s keeps two", 10, 0.1, false, {{7, 0, 2, 4, red}}},
        {"a particle exactly as old as its life is kept", 10, 0.2, false, {{7, 0, 2, 6, red}}},
        {"no rate, nothing", 0, 0, false, {}},
        // Flying along the movement of an emitter that stands still: the
        // particles stay where they are born.
        {"along a still emitter's movement", 10, 0, true, {{7, 0, 2, 2, red}}},
    };
    int start = 0;
    for (const Case& c : cases) {
        auto output = emitter(0, start, start + 9);
        output->y.setValueAt(-3, 0);
        output->rate.setValueAt(c.rate, 0);
        output->speed.setValueAt(20, 0);
        output->spread.setValueAt(0, 0);
        output->life.setValueAt(c.life, 0);
        output->followDirection.value = c.followMovement ? 1 : 0;
        expectFrame(reference(c.expected), render(start + 3), c.what);
        start += 10;
    }
}

TEST_F(Particles, SameParticlesInAnyFrameOrderAndOtherOnAnotherLayer)
{
    auto output = emitter(0, 0, 99);
    output->rate.setValueAt(30, 0);
    output->speed.setValueAt(40, 0);
    output->spread.setValueAt(360, 0);
    output->gravity.setValueAt(10, 0);
    const auto first = render(5);
    render(9);
    render(2);
    const auto again = render(5);
    ASSERT_EQ(first.size(), again.size());
    bool drawn = false;
    for (size_t i = 0; i < first.size(); ++i) {
        for (size_t ch = 0; ch < 4; ++ch)
            ASSERT_EQ(first[i][ch], again[i][ch]) << "pixel " << i;
        drawn = drawn || first[i][0] > 0;
    }
    EXPECT_TRUE(drawn);

    // The seed takes the layer: the same object one layer down scatters
    // differently.
    scene->removeObject(scene->findEnabledObject(0, 5, Effect::MediaVideo));
    auto lower = emitter(3, 0, 99);
    lower->rate.setValueAt(30, 0);
    lower->speed.setValueAt(40, 0);
    lower->spread.setValueAt(360, 0);
    lower->gravity.setValueAt(10, 0);
    const auto moved = render(5);
    EXPECT_NE(first, moved);

    // The random sequence of a particle is fixed by the layer, the start
    // frame and its index.
    EXPECT_EQ(Effect::ParticleOutput::seedOf(2, 10, 7), Effect::ParticleOutput::seedOf(2, 10, 7));
    EXPECT_NE(Effect::ParticleOutput::seedOf(2, 10, 7), Effect::ParticleOutput::seedOf(3, 10, 7));
    EXPECT_NE(Effect::ParticleOutput::seedOf(2, 10, 7), Effect::ParticleOutput::seedOf(2, 11, 7));
}
