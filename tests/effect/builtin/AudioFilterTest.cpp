// The audio filters against CPU sums: the mono mix, the fades at their
// frames and the gains of the volume.
#include "BuiltinFixture.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/builtin/AudioFilters.h"
#include "effect/builtin/GroupControl.h"
#include "media/AudioBuffer.h"
#include "render/RenderObjectContext.h"

using namespace Effect;

namespace {

// Builds a filter by its registered name, feeds it a block of constant samples and binds it to an
// object at a chosen frame. With constant input each output sample shows the applied gain
// directly, so the tests can compare against plain sums. The context is a member because some
// filters leave their result there and not in the samples.
class AudioFilter : public BuiltinTest::BuiltinRegistry {
protected:
    AudioFilter() : scene(1, 0)
    {
        // With 30 frames and 48000 samples per second, one frame is 1600 samples, the block length
        // the fade test uses.
        scene.videoRate = 30;
        scene.videoScale = 1;
        scene.audioRate = 48000;
    }

    std::shared_ptr<EffectBase> make(const wchar_t* name, std::vector<std::pair<const wchar_t*, double>> values)
    {
        auto effect = registry->createEffect(name);
        // Items that are not named keep their default. The cast to a reference throws if a name
        // belongs to an item that is not a number, so a wrong entry in a table fails the test.
        for (auto [item, value] : values)
            dynamic_cast<EffectItemNumber&>(*effect->findItem(item)).setValueAt(value, 0);
        return effect;
    }

    // The right value is used only with two channels; a one-channel block ignores it.
    static AudioPointer block(uint32_t samples, int channels, float left, float right)
    {
        auto audio = std::make_unique<Media::AudioBuffer>();
        audio->allocate(samples, channels);
        for (uint32_t i = 0; i < samples; ++i) {
            audio->getChannel(false)[i] = left;
            if (channels == 2)
                audio->getChannel(true)[i] = right;
        }
        return audio;
    }

    // The filter over a block at `frame` of an object from `start` to `end`.
    AudioPointer run(const std::shared_ptr<EffectBase>& effect, AudioPointer audio, int start, int end, int frame)
    {
        auto object = std::make_shared<Edit::Object>(0, start, end);
        object->effects = {effect};
        // Starts from a new context for each run, so gains or bindings of an earlier case cannot
        // leak into the next.
        context = Render::RenderObjectContext{};
        context.scene = &scene;
        context.frame = frame;
        context.time = frame;
        context.bindObject(object);
        return effect->filterAudio(context, std::move(audio));
    }

    Edit::Scene scene;
    Render::RenderObjectContext context;
};

TEST_F(AudioFilter, MonoMixesTheWeightedSum)
{
    // The ratio lowers the far side: 0 gives 0.5 + 0.25 = 0.75, -100 leaves the left 0.5, 100 the
    // right 0.25, and -50 gives 0.5 + 0.25 / 2 = 0.625. A single channel counts as both sides, so
    // 0 gives 0.5 + 0.5 = 1 and 50 gives 0.25 + 0.5 = 0.75.
    struct Case {
        double ratio;
        int channels;
        float expected;
    } cases[] = {{0, 2, 0.75f}, {-100, 2, 0.5f}, {100, 2, 0.25f}, {-50, 2, 0.625f}, {0, 1, 1.0f}, {50, 1, 0.75f}};
    for (const Case& c : cases) {
        // An odd sample count leaves a remainder for any loop that works on several samples at
        // once, so the last samples are checked too.
        auto audio = run(make(L"モノラル化", {{L"比率", c.ratio}}), block(1001, c.channels, 0.5f, 0.25f), 0, 10, 0);
        for (uint32_t i = 0; i < 1001; ++i) {
            ASSERT_FLOAT_EQ(audio->getChannel(false)[i], c.expected) << c.ratio;
            // The right channel must hold the mix as well, even when the input had only one
            // channel.
            ASSERT_FLOAT_EQ(audio->getChannel(true)[i], c.expected) << c.ratio;
        }
    }
}

TEST_F(AudioFilter, FadeRampsAcrossEachBlock)
{
    // 30 frames per second, blocks of 1600 samples; the object runs from
    // frame 100 to 400.
    struct Case {
        // Fade lengths are in seconds, so 1.0 spans 30 frames. At frame 385 there are 15 frames
        // left to 400, giving 15 / 30 = 0.5. At frame 250 both six-second fades stand at 150 /
        // 180; one frame on, the fade in is at 151 / 180 and the fade out at 149 / 180, so the
        // latter counts.
        double in, out;
        int frame;
        double first, next; // the gains at the block's start and one frame on
    } cases[] = {
        {1.0, 0, 100, 0.0, 1.0 / 30},      // the first frame
        {1.0, 0, 115, 0.5, 16.0 / 30},     // halfway into the fade
        {1.0, 0, 130, 1.0, 1.0},           // the fade is over
        {0, 0, 100, 1.0, 1.0},             // no fades
        {0, 1.0, 385, 0.5, 14.0 / 30},     // fading out
        {6.0, 6.0, 250, 5.0 / 6, (5.0 - 1.0 / 30) / 6}, // within both fades: the smaller wins
    };
    const uint32_t n = 1600;
    for (const Case& c : cases) {
        auto audio = run(make(L"音量フェード", {{L"イン", c.in}, {L"アウト", c.out}}), block(n, 2, 1.0f, -0.5f), 100,
                         400, c.frame);
        for (uint32_t i = 0; i < n; ++i) {
            // The gain moves in a straight line within the block and stops one step short of the
            // next value, which belongs to the first sample of the following block. Consecutive
            // blocks therefore join without a jump.
            const double gain = c.first + (c.next - c.first) * i / n;
            ASSERT_NEAR(audio->getChannel(false)[i], gain, 1e-5) << c.frame << " sample " << i;
            ASSERT_NEAR(audio->getChannel(true)[i], -0.5 * gain, 1e-5) << c.frame << " sample " << i;
        }
    }
}

TEST_F(AudioFilter, VolumeChangesOnlyTheGains)
{
    // The pan weakens only the side it turns away from: 100 silences the left and keeps the right
    // at 1, and -50 halves the right.
    struct Case {
        double volume, pan;
        float left, right;
    } cases[] = {{100, 0, 1, 1}, {0, 0, 0, 0}, {200, 0, 2, 2}, {100, 100, 0, 1}, {100, -50, 1, 0.5f}};
    for (const Case& c : cases) {
        auto audio = run(make(L"音量調整", {{L"音量", c.volume}, {L"左右", c.pan}}), block(16, 2, 0.5f, 0.25f), 0, 10, 0);
        // The filter's result is in the context's gains; the samples must come back as they went
        // in, even at volume 0 or 200.
        EXPECT_FLOAT_EQ(context.leftGain, c.left) << c.volume << "/" << c.pan;
        EXPECT_FLOAT_EQ(context.rightGain, c.right) << c.volume << "/" << c.pan;
        EXPECT_FLOAT_EQ(audio->getChannel(false)[3], 0.5f);
        EXPECT_FLOAT_EQ(audio->getChannel(true)[3], 0.25f);
    }
}

} // namespace

// A group-audio control's gains: the volume on both sides, the balance
// taking from the far side, and an enclosing group multiplying in.
TEST_F(AudioFilter, GroupAudioGainsFollowVolumeBalanceAndTheEnclosingGroup)
{
    // Worked cases: volume 80 and balance 50 give 0.8 * 0.5 = 0.4 on the left and 0.8 on the
    // right. Volume 200 and balance -25 give 2 and 2 * 0.75 = 1.5. Balance 50 inside a group of
    // 0.5 and 1 gives 0.5 * 0.5 = 0.25 and 1.
    struct Case {
        double volume, balance;
        float parentLeft, parentRight; // negative: no enclosing group
        float left, right;
    } cases[] = {
        {100, 0, -1, -1, 1.0f, 1.0f},    {100, 100, -1, -1, 0.0f, 1.0f}, {100, -100, -1, -1, 1.0f, 0.0f},
        {0, 0, -1, -1, 0.0f, 0.0f},      {80, 50, -1, -1, 0.4f, 0.8f},   {200, -25, -1, -1, 2.0f, 1.5f},
        {50, 0, 0.5f, 0.5f, 0.25f, 0.25f}, {100, 50, 0.5f, 1.0f, 0.25f, 1.0f},
    };
    for (const Case& c : cases) {
        auto control = make(L"グループ制御(音声)", {{L"音量", c.volume}, {L"左右", c.balance}});
        std::shared_ptr<Edit::Object> enclosing;
        if (c.parentLeft >= 0) {
            // The parent's gains are set by hand and its own controlAudio() is not run, so the
            // case depends only on how the inner control multiplies them in.
            auto parent = std::make_shared<GroupAudioControl>();
            parent->leftGain = c.parentLeft;
            parent->rightGain = c.parentRight;
            enclosing = std::make_shared<Edit::Object>(0, 0, 10);
            enclosing->effects = {parent};
        }
        auto object = std::make_shared<Edit::Object>(1, 0, 10);
        object->effects = {control};
        context = Render::RenderObjectContext{};
        context.scene = &scene;
        // Stays null when the case has no enclosing group, and the control must then use its own
        // gains alone.
        context.groupAudioObject = enclosing;
        context.bindObject(object);
        // Computes the gains that the getters return, so it has to come after the context has its
        // group and object and before the checks.
        control->controlAudio(context);
        const auto& gains = dynamic_cast<const GroupAudioControl&>(*control);
        EXPECT_FLOAT_EQ(gains.getLeftGain(), c.left) << c.volume << " " << c.balance;
        EXPECT_FLOAT_EQ(gains.getRightGain(), c.right) << c.volume << " " << c.balance;
    }
}
