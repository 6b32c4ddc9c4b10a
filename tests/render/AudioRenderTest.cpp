// The sound worker on its real threads: frames and one-second blocks of a
// scene mixed from test objects (a tone input, a gain filter, a sound
// output, group-audio and time controls) against the same sums on the CPU.
#include "render/RenderSettings.h"
#include "support/LogLines.h"

#include "edit/EditService.h"
#include "edit/Layer.h"
#include "edit/LayerObjectList.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemInteger.h"
#include "effect/OutputAudioEffect.h"
#include "effect/ViewControlSource.h"
#include "media/AudioBlockBuffer.h"
#include "render/AudioSamples.h"
#include "render/GroupParentLayer.h"
#include "render/RenderAudioWorker.h"
#include "render/Volume.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Render::RenderTaskType;

// Exact in float: every sum and product of the tests stays exact.
float tone(int64_t position)
{
    // The double modulo keeps the index in 0..999 for negative positions too: -1 becomes 999 and
    // gives 499/1024, position 0 gives -500/1024. Dividing by a power of two is what keeps the
    // values exact.
    return float((position % 1000 + 1000) % 1000 - 500) / 1024.0f;
}

// Left is the tone at the object's own sample position, right its negative
// half; a name other than "ok" throws in the step it names.
class ToneInput : public Effect::EffectBase {
public:
    // The pointer is stored, not the text, so the string must outlive the effect; the tests pass
    // literals.
    explicit ToneInput(const char* fail = "ok", float level = 1.0f)
        : EffectBase(L"tone", Effect::RoleInput, Effect::MediaAudio, Effect::MediaAudio), fail(fail), level(level)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    void preInputAudio(Render::RenderObjectContext&) override
    {
        // Building a std::string compares the characters; comparing the two pointers would depend
        // on how literals are merged.
        if (std::string(fail) == "pre")
            throw std::runtime_error("tone pre-input failed");
    }
    Effect::AudioPointer inputAudio(Render::RenderObjectContext& context) override
    {
        if (std::string(fail) == "input")
            throw std::runtime_error("tone input failed");
        auto audio = std::make_unique<Media::AudioBuffer>();
        audio->allocate(static_cast<uint32_t>(context.sampleCount), 2);
        for (int32_t i = 0; i < context.sampleCount; ++i) {
            // The wave follows the position within the object, not within the frame, so a wrong
            // start offset shows up as wrong samples and not just as a wrong length.
            const float v = level * tone(context.samplePosition + i);
            audio->getChannel(false)[i] = v;
            // Giving the right channel another sign and size makes swapped or merged channels fail
            // the comparison.
            audio->getChannel(true)[i] = -0.5f * v;
        }
        return audio;
    }
    const char* fail;
    float level;
};

// Scales both channels in place and hands the same buffer on, so a chain of these multiplies its
// gains.
class GainFilter : public Effect::EffectBase {
public:
    explicit GainFilter(float gain)
        : EffectBase(L"gain", Effect::RoleFilter, Effect::MediaAudio, Effect::MediaAudio), gain(gain)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    Effect::AudioPointer filterAudio(Render::RenderObjectContext&, Effect::AudioPointer audio) override
    {
        for (uint32_t i = 0; i < audio->samples; ++i) {
            audio->getChannel(false)[i] *= gain;
            audio->getChannel(true)[i] *= gain;
        }
        return audio;
    }
    float gain;
};

// Ends an object's chain by passing the samples to the inherited mixAudio, so the tests run the
// real mixing code and not a copy of it.
class SoundOutput : public Effect::EffectBase, public Effect::OutputAudioEffect {
public:
    SoundOutput() : EffectBase(L"sound", Effect::RoleOutput, Effect::MediaAudio, Effect::MediaAudio) {}
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    void outputAudio(Render::RenderObjectContext& context, Media::AudioBuffer& target,
                     Effect::AudioPointer audio) override
    {
        mixAudio(context, target, *audio);
    }
};

// A group control with fixed gains. Its audio steps are empty, so it affects the sound through
// what its getters report: the layer range and the two gains.
class GroupAudio : public Effect::EffectBase, public Render::GroupParentLayer, public Effect::GroupAudioSource {
public:
    GroupAudio(int32_t reach, float left, float right)
        : EffectBase(L"グループ制御(音声)", Effect::RoleControl, Effect::MediaAudio, Effect::MediaAudio),
          range(items, L"range", reach, 0, 100), left(left), right(right)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    void preInputAudio(Render::RenderObjectContext&) override {}
    void controlAudio(Render::RenderObjectContext&) override {}
    Effect::EffectItemLayerRange& getLayerRange() override { return range; }
    float getLeftGain() const override { return left; }
    float getRightGain() const override { return right; }
    Effect::EffectItemLayerRange range;
    float left, right;
};

// Moves the following layers to another frame.
class TimeControl : public Effect::EffectBase {
public:
    TimeControl(int32_t reach, int32_t frame)
        : EffectBase(L"時間制御(オブジェクト)", Effect::RoleControl, Effect::MediaVideoAudio,
                     Effect::MediaVideoAudio),
          range(items, L"range", reach, 0, 100), frame(frame)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    void preInputAudio(Render::RenderObjectContext& context) override
    {
        // Frame, time and sample start move together; with a stale sample start, objects would be
        // picked by the new frame but read their tone at the old position. Frame 40 starts at
        // sample 64064 with the fixture's rates.
        context.frame = frame;
        context.time = frame;
        context.sampleStart = Render::frameSamples(*context.scene, frame).start;
    }
    Effect::EffectItemLayerRange& getLayerRange() override { return range; }
    Effect::EffectItemLayerRange range;
    int32_t frame;
};

int64_t sampleStart(int64_t R, int64_t f, int64_t c, int64_t r)
{
    return (2 * R * f * c + r) / (2 * r);
}

struct Stereo {
    std::vector<float> left, right;
};

// Takes a deep copy, so the result stays valid after the callback that lent the buffer has
// returned.
Stereo copyOf(const Media::AudioBuffer& buffer)
{
    Stereo out;
    out.left.assign(buffer.getChannel(false), buffer.getChannel(false) + buffer.samples);
    out.right.assign(buffer.getChannel(true), buffer.getChannel(true) + buffer.samples);
    return out;
}

// What one tone object adds at an absolute sample of a scene: nothing
// unless the sample's frame lies in the object.
struct Contribution {
    // Both ends are inclusive frame numbers.
    int start, end;
    float left, right; // every gain on the way, multiplied
};

// Builds scenes straight from effect objects, renders them through the worker and compares with
// expected(), which recomputes each sample from the scene's rates without using the worker.
class AudioRender : public ::testing::Test {
protected:
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    std::unique_ptr<Render::RenderAudioWorker> worker;
    // Not owned; points at the edit service's current scene, so it must not be used once that
    // scene is gone.
    Edit::Scene* scene = nullptr;

    void SetUp() override
    {
        scene = edit.instance()->currentScene().get();
        // These rates do not divide evenly, so frame lengths switch between 1601 and 1602 samples
        // and rounding mistakes become visible.
        scene->videoRate = 30000;
        scene->videoScale = 1001;
        scene->audioRate = 48000;
        worker = std::make_unique<Render::RenderAudioWorker>();
    }
    // Drops the worker while the scene and the services still exist; the fixture's members are
    // destroyed only after this.
    void TearDown() override { worker.reset(); }

    Edit::ObjectPtr toneObject(int layer, int start, int end, std::shared_ptr<Effect::EffectBase> input = nullptr)
    {
        auto object = scene->createObject(layer, start, end);
        // The effects are assigned directly, so updateLayers has to follow for the scene to take
        // in the new object.
        object->effects = {input ? input : std::make_shared<ToneInput>(), std::make_shared<SoundOutput>()};
        scene->updateLayers();
        return object;
    }
    Edit::ObjectPtr control(int layer, int start, int end, std::shared_ptr<Effect::EffectBase> effect)
    {
        auto object = scene->createObject(layer, start, end);
        object->effects = {std::move(effect)};
        scene->updateLayers();
        return object;
    }
    Edit::Layer& layerSettings(int layer)
    {
        // The layer must exist before findLayer's result is dereferenced.
        scene->ensureLayer(layer);
        return *scene->findLayer(layer)->layer;
    }

    int64_t startOf(int64_t frame) const
    {
        return sampleStart(scene->audioRate, frame, scene->videoScale, scene->videoRate);
    }
    int64_t frameOf(int64_t sample) const
    {
        // The division gives an estimate that the loops correct, because frame starts are rounded.
        // Sample 3203 yields 1, but frame 2 starts exactly there, so the first loop moves on to 2.
        // The second loop handles estimates that are too high: sample -1 truncates to 0 and must
        // become -1.
        int64_t f = sample * scene->videoRate / (int64_t(scene->audioRate) * scene->videoScale);
        while (startOf(f + 1) <= sample)
            ++f;
        while (startOf(f) > sample)
            --f;
        return f;
    }
    // The expected sound of absolute samples [from, from + count).
    Stereo expected(int64_t from, int64_t count, const std::vector<Contribution>& parts) const
    {
        Stereo out{std::vector<float>(count, 0.0f), std::vector<float>(count, 0.0f)};
        for (int64_t i = 0; i < count; ++i) {
            const int64_t s = from + i;
            // The frame is looked up for each sample, so the same code serves a single frame and a
            // block that crosses many.
            const int64_t f = frameOf(s);
            for (const Contribution& p : parts) {
                if (f < p.start || f > p.end)
                    continue;
                // The tone counts from the object's first sample. For an object starting at frame
                // 17 (sample 27227), the first sample of frame 29 (46446) is position 19219, which
                // gives -281/1024 before the gains.
                const float v = tone(s - startOf(p.start));
                out.left[i] += p.left * v;
                out.right[i] += p.right * -0.5f * v;
            }
        }
        return out;
    }
    static void expectSame(const Stereo& want, const Stereo& got)
    {
        // The sizes are checked first because the loop indexes both sides by the wanted length. A
        // failed ASSERT leaves just this helper, which also keeps one wrong section from printing
        // a message per sample.
        ASSERT_EQ(want.left.size(), got.left.size());
        for (size_t i = 0; i < want.left.size(); ++i) {
            ASSERT_NEAR(want.left[i], got.left[i], 1e-6f) << "left " << i;
            ASSERT_NEAR(want.right[i], got.right[i], 1e-6f) << "right " << i;
        }
    }

    // One frame of the current scene through a one-shot request.
    Stereo renderFrame(int32_t frame)
    {
        std::promise<Stereo> result;
        worker->requestRenderingAudio(RenderTaskType::OneShot, frame,
                                      [&](int32_t, Media::AudioBuffer& buffer) { result.set_value(copyOf(buffer)); });
        // Taking the future after the request is sound: the promise keeps a value that was set
        // earlier.
        auto future = result.get_future();
        EXPECT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(30)));
        return future.get();
    }
    std::shared_ptr<Media::AudioBlockBuffer> renderBlock(int32_t block)
    {
        std::promise<std::shared_ptr<Media::AudioBlockBuffer>> result;
        // The block is built on the section thread, as the audio cache asks
        // for it from inside a running section.
        worker->sectionThread().addTask(3, [&] {
            worker->createSceneAudioBlock(*scene, block, [&](std::shared_ptr<Media::AudioBlockBuffer> b) {
                result.set_value(std::move(b));
            });
        });
        auto future = result.get_future();
        EXPECT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(30)));
        return future.get();
    }

    // The section thread stays blocked until the caller sets the returned promise, so a test must
    // release it before waiting for the worker.
    std::promise<void> holdSectionThread() { return RenderTest::holdWorkerThread(worker->sectionThread()); }
};

TEST(LayerVolume, GainsFromVolumeAndBalance)
{
    // Volume scales both sides by volume/100; balance then lowers one side, the right when
    // negative and the left when positive. So 200 with -50 gives 2.0 on the left and 2.0 * 0.5 =
    // 1.0 on the right.
    struct Case {
        float volume, balance, left, right;
    } cases[] = {{50, 50, 0.25f, 0.5f}, {100, -100, 1.0f, 0.0f}, {100, 100, 0.0f, 1.0f},
                 {200, -50, 2.0f, 1.0f}, {0, 0, 0.0f, 0.0f},    {100, 25, 0.75f, 1.0f}};
    for (const Case& c : cases) {
        auto v = Render::Volume::fromLayer(c.volume, c.balance);
        ASSERT_TRUE(v) << c.volume << "/" << c.balance;
        EXPECT_FLOAT_EQ(c.left, v->left()) << c.volume << "/" << c.balance;
        EXPECT_FLOAT_EQ(c.right, v->right()) << c.volume << "/" << c.balance;
    }
    // Neutral settings give an empty result, so callers have to treat "no volume" as unity gain.
    EXPECT_FALSE(Render::Volume::fromLayer(100, 0));
}

TEST_F(AudioRender, EmptySceneGivesSilenceOfTheFrameLength)
{
    scene->updateLayers();
    for (int32_t frame : {0, 1, 29}) {
        Stereo got = renderFrame(frame);
        const size_t count = size_t(startOf(frame + 1) - startOf(frame));
        EXPECT_EQ(count, got.left.size()) << frame;
        expectSame({std::vector<float>(count, 0.0f), std::vector<float>(count, 0.0f)}, got);
    }
    // Frame 1 runs from sample 1602 to 3203 and is one sample shorter than frames 0 and 29, which
    // the loop above also covers.
    EXPECT_EQ(1601u, renderFrame(1).left.size());
}

TEST_F(AudioRender, FrameMixesObjectsWithTheirStartsVolumesFiltersAndGains)
{
    toneObject(0, 0, 100);
    toneObject(2, 17, 40);                                       // starts before the frame: its own offset
    auto filtered = toneObject(3, 29, 29);
    // The filter ends up behind the sound output in the list, yet the expected left gain of 0.5
    // requires it to be applied before mixing.
    filtered->effects.push_back(std::make_shared<GainFilter>(0.5f));
    toneObject(4, 30, 50);                                       // not yet sounding
    auto video = scene->createObject(5, 0, 100);                 // a picture: no sound
    video->effects = {std::make_shared<ToneInput>(), std::make_shared<SoundOutput>()};
    // The object carries a complete tone chain, so nothing but its input's media type keeps it
    // silent.
    video->effects[0]->media = Effect::MediaVideo;
    layerSettings(2).volume = 50;
    // Volume 50 with balance 50 gives the gains 0.25 and 0.5 expected for the object that starts
    // at frame 17.
    layerSettings(2).balance = 50;
    layerSettings(3).balance = -100;
    scene->updateLayers();

    const int32_t frame = 29;
    // 29 * 1601.6 is 46446.4, rounded down; frame 30 starts at 48048, hence the 1602 samples
    // below.
    ASSERT_EQ(46446, startOf(frame));
    Stereo got = renderFrame(frame);
    ASSERT_EQ(1602u, got.left.size());
    expectSame(expected(startOf(frame), 1602,
                        {{0, 100, 1.0f, 1.0f}, {17, 40, 0.25f, 0.5f}, {29, 29, 0.5f, 0.0f}}),
               got);
}

TEST_F(AudioRender, GroupAudioControlsMultiplyTheirMembersOnly)
{
    // Outer group over layers 1..3, inner group over layer 2 only.
    auto outer = std::make_shared<GroupAudio>(3, 0.5f, 0.25f);
    auto inner = std::make_shared<GroupAudio>(1, 0.5f, 2.0f);
    control(0, 0, 100, outer);
    toneObject(1, 0, 100);
    // The control sits on layer 2 and its reach of 1 takes in the tone on layer 3. That tone is
    // expected with 0.5 and 2.0, the inner gains alone, and not with their product with the outer
    // ones.
    control(2, 0, 100, inner);
    toneObject(3, 0, 100);
    toneObject(4, 0, 100);
    Stereo got = renderFrame(10);
    // Rendering fills in the enclosing group's layer: -1 means none, and the inner control finds
    // the outer one on layer 0.
    EXPECT_EQ(-1, outer->parentGroupLayer);
    EXPECT_EQ(0, inner->parentGroupLayer);
    // The inner group's own sound is its members'; the chain takes the
    // enclosing groups' filters only, while the gains are the innermost's.
    expectSame(expected(startOf(10), got.left.size(),
                        {{0, 100, 0.5f, 0.25f}, {0, 100, 0.5f, 2.0f}, {0, 100, 1.0f, 1.0f}}),
               got);
}

TEST_F(AudioRender, TimeControlMovesTheLayersItGoverns)
{
    control(0, 0, 100, std::make_shared<TimeControl>(1, 40));
    // The control is the sole object on layer 0, so front() is it. The toneObject calls below run
    // updateLayers after the flag is set.
    scene->findLayer(0)->objects.front()->hasLayerRange = true;
    toneObject(1, 35, 45);     // sounds at frame 40 only through the control
    toneObject(2, 0, 100);     // past the control's range: the section frame
    Stereo got = renderFrame(10);
    // The two sounds start from different absolute samples, so they are computed separately and
    // added. Frames 10 and 40 are both 1602 samples long, which keeps the moved section inside
    // frame 40.
    Stereo moved = expected(startOf(40), got.left.size(), {{35, 45, 1.0f, 1.0f}});
    Stereo plain = expected(startOf(10), got.left.size(), {{0, 100, 1.0f, 1.0f}});
    for (size_t i = 0; i < plain.left.size(); ++i) {
        plain.left[i] += moved.left[i];
        plain.right[i] += moved.right[i];
    }
    expectSame(plain, got);
}

TEST_F(AudioRender, FailingObjectLosesOnlyItsOwnSound)
{
    // One object throws before its input and one during it, so both steps must contain the failure
    // for the third tone to come through unchanged.
    toneObject(0, 0, 100, std::make_shared<ToneInput>("pre"));
    toneObject(1, 0, 100, std::make_shared<ToneInput>("input"));
    toneObject(2, 0, 100);
    Stereo got = renderFrame(3);
    expectSame(expected(startOf(3), got.left.size(), {{0, 100, 1.0f, 1.0f}}), got);
}

TEST_F(AudioRender, BlockIsSampleExactAcrossFramesAndObjectStarts)
{
    toneObject(0, 0, 200);
    // Frames 45 to 52 cover samples 72072 to 84884, inside the block's 48000 to 95999. Level 0.5
    // and volume 50 multiply to the expected 0.25.
    toneObject(1, 45, 52, std::make_shared<ToneInput>("ok", 0.5f)); // starts and ends inside block 1
    layerSettings(1).volume = 50;
    ::Test::LogLines log;
    auto block = renderBlock(1);
    ASSERT_TRUE(block);
    ASSERT_EQ(48000u, block->samples);
    ASSERT_EQ(2, block->channels);
    // Block 1 opens inside frame 29 (samples 46446 .. 48047) and frame 30
    // follows at block position 48.
    EXPECT_EQ(29, frameOf(48000));
    EXPECT_EQ(48000 + 48, startOf(30));
    expectSame(expected(48000, 48000, {{0, 200, 1.0f, 1.0f}, {45, 52, 0.25f, 0.25f}}), copyOf(*block));
    // The log was opened before rendering, so an error that left the samples intact would still be
    // caught here.
    EXPECT_TRUE(log.withLevel("ERROR").empty());
}

TEST_F(AudioRender, BlockPastTheLastFrameStaysSilent)
{
    toneObject(0, 0, 40); // ends inside block 1 (frames 29 .. 59)
    auto partial = renderBlock(1);
    ASSERT_EQ(48000u, partial->samples);
    expectSame(expected(48000, 48000, {{0, 40, 1.0f, 1.0f}}), copyOf(*partial));
    // The object's last sample is 65665, block position 17665; the rest of the block must be zeros
    // and not leftovers.
    EXPECT_EQ(0.0f, partial->getChannel(false)[47999]);

    auto beyond = renderBlock(5);
    ASSERT_EQ(48000u, beyond->samples);
    expectSame({std::vector<float>(48000, 0.0f), std::vector<float>(48000, 0.0f)}, copyOf(*beyond));
}

TEST_F(AudioRender, BlockOfASceneWithoutRateOrBeforeItsStartStillArrives)
{
    toneObject(0, 0, 100);
    auto before = renderBlock(-1);
    ASSERT_TRUE(before);
    ASSERT_EQ(48000u, before->samples);
    expectSame({std::vector<float>(48000, 0.0f), std::vector<float>(48000, 0.0f)}, copyOf(*before));

    // Set after the first half, which needs the real rate for its 48000 samples. Without a rate
    // the block has no length, but the callback must still deliver an empty, non-null one.
    scene->audioRate = 0;
    auto none = renderBlock(0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(AudioRender, QueuedRequestsPerTaskType)
{
    scene->updateLayers();
    std::mutex mutex;
    std::vector<int32_t> frames;
    std::thread::id callbackThread, sectionThread;
    // Queued before the thread is held, to learn its id for the comparison at the end.
    worker->sectionThread().addTask(0, [&] { sectionThread = std::this_thread::get_id(); });
    auto record = [&](int32_t frame, Media::AudioBuffer& buffer) {
        // The callback runs on a worker thread while the vector belongs to the test, so both sides
        // take the mutex.
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(frame);
        callbackThread = std::this_thread::get_id();
    };
    // Holding the thread lets all the requests pile up; otherwise an early preview could run
    // before a newer one replaces it.
    std::promise<void> gate = holdSectionThread();
    for (int32_t f : {1, 2, 3})
        worker->requestRenderingAudio(RenderTaskType::EditPreview, f, record);
    for (int32_t f : {10, 11})
        worker->requestRenderingAudio(RenderTaskType::Playback, f, record);
    worker->requestRenderingAudio(RenderTaskType::OneShot, 20, record);
    // Replaces the waiting previews 1 to 3 but does not inherit their place: 4 is expected last,
    // after the one-shot.
    worker->requestRenderingAudio(RenderTaskType::EditPreview, 4, record);
    // Must come before waitAllTasks, which could not finish while the thread is held.
    gate.set_value();
    worker->sectionThread().waitAllTasks();

    // Only the newest preview survives; playback sound is never skipped.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ((std::vector<int32_t>{10, 11, 20, 4}), frames);
    EXPECT_EQ(sectionThread, callbackThread);
}

TEST_F(AudioRender, BufferRequestCompletesAndSignalsEvenWhenDropped)
{
    toneObject(0, 5, 100);
    auto result = worker->requestRenderingBuffer(*scene, 12);
    ASSERT_TRUE(result->done.waitFor(30000));
    ASSERT_EQ(size_t(startOf(13) - startOf(12)), result->buffer.samples);
    expectSame(expected(startOf(12), result->buffer.samples, {{5, 100, 1.0f, 1.0f}}), copyOf(result->buffer));

    // A request the stopped worker never runs still releases its waiter.
    worker->sectionThread().stop();
    // No task will run for this request, so the signal has to come from dropping it, and the
    // untouched empty buffer tells the waiter that nothing was rendered.
    auto dropped = worker->requestRenderingBuffer(*scene, 12);
    EXPECT_TRUE(dropped->done.waitFor(30000));
    EXPECT_TRUE(dropped->buffer.empty());
}

TEST_F(AudioRender, SceneReachingItselfIsSilentButSized)
{
    toneObject(0, 0, 100);
    std::promise<Stereo> result;
    worker->sectionThread().addTask(3, [&] {
        // A section of the scene is already being built on this worker.
        Render::RenderWorkerBase::ActiveScene outer(*worker, scene->id, false);
        Media::AudioBuffer buffer;
        // With the scene already marked active, building it again must stop the recursion but
        // still size the buffer, so the caller can mix it like any other section.
        worker->buildSection(*scene, 7, buffer);
        // Object work has to finish before the copy; otherwise sound added late would escape the
        // check for silence.
        worker->objectThread().waitAllTasks();
        result.set_value(copyOf(buffer));
    });
    Stereo got = result.get_future().get();
    const size_t count = size_t(startOf(8) - startOf(7));
    expectSame({std::vector<float>(count, 0.0f), std::vector<float>(count, 0.0f)}, got);
}

} // namespace
