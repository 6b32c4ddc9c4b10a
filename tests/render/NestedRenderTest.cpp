// Scenes rendered inside the frame of another scene on the software device,
// the guard against a scene that reaches itself, and the per-render cache of
// named images. Frames are checked against a CPU reference (tolerance 2e-3:
// the frames hold half floats).
#include "render/RenderSettings.h"
#include "media/GpuServices.h"
#include "support/SharedLog.h"

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/OutputShaderEffect.h"
#include "media/ImageBuffer.h"
#include "render/RenderService.h"
#include "render/ResourceCache.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<float, 4>;
using Worker = Render::RenderVideoWorker;
constexpr float Tolerance = 2e-3f;
// Both sides are even, so the frame's centre (4, 3) lies on a pixel corner and an image of even
// size placed at whole offsets covers whole pixels. An odd image size would put the edges on half
// pixels and the reference would no longer match.
constexpr int W = 8, H = 6;

// Straight colours, not premultiplied: Picture::filled multiplies by alpha, so HalfWhite becomes
// 0.25, 0.25, 0.25, 0.5 in a picture.
const Pixel Red{1, 0, 0, 1}, Green{0, 1, 0, 1}, Blue{0, 0, 1, 1}, HalfWhite{0.5f, 0.5f, 0.5f, 0.5f};

// A CPU picture: rows of premultiplied pixels.
struct Picture {
    int w = 0, h = 0;
    // Holds w * h entries, the top row first; pixel (x, y) is at y * w + x.
    std::vector<Pixel> pixels;

    static Picture filled(int w, int h, const Pixel& straight)
    {
        // Colour is multiplied by alpha here once, so paste adds the source as it is. Multiplying
        // again there would darken translucent squares.
        const Pixel p{straight[0] * straight[3], straight[1] * straight[3], straight[2] * straight[3], straight[3]};
        return {w, h, std::vector<Pixel>(size_t(w * h), p)};
    }
    // Draws `top` with its top-left corner at (left, top) pixels, over.
    void paste(const Picture& src, int left, int topRow)
    {
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x) {
                const int px = left + x, py = topRow + y;
                // The part of the source outside this picture is cut off, so negative corners and
                // oversized sources are allowed.
                if (px < 0 || py < 0 || px >= w || py >= h)
                    continue;
                const Pixel& s = src.pixels[size_t(y * src.w + x)];
                // Alpha goes through the same formula as the colours. HalfWhite over a channel of
                // 0.2 gives 0.25 + 0.2 * 0.5 = 0.35, and over alpha 1 it gives 0.5 + 1 * 0.5 = 1.
                Pixel& d = pixels[size_t(py * w + px)];
                for (size_t c = 0; c < 4; ++c)
                    d[c] = s[c] + d[c] * (1 - s[3]);
            }
    }
    std::vector<float> flat() const
    {
        std::vector<float> out;
        for (const Pixel& p : pixels)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

Picture fromFloats(int w, int h, const std::vector<float>& values)
{
    Picture p{w, h, {}};
    // Stops before an incomplete group of four. A read-back of the wrong length therefore gives a
    // wrong pixel count, which expectPicture reports, instead of a read past the end.
    for (size_t i = 0; i + 3 < values.size(); i += 4)
        p.pixels.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
    return p;
}

// A CPU image of the frame format (four half floats a pixel).
Picture fromImage(const Media::ImageBuffer& image)
{
    Picture p{int(image.width), int(image.height), {}};
    for (uint32_t y = 0; y < image.height; ++y) {
        // Each row is asked for by its number, so the code does not depend on how far apart the
        // rows lie in memory.
        const uint8_t* row = image.row(y);
        for (uint32_t x = 0; x < image.width; ++x) {
            // Four channels of two bytes make 8 bytes a pixel, hence the offsets 0, 2, 4 and 6 for
            // the channels.
            const uint8_t* h = row + x * 8;
            p.pixels.push_back({GpuTest::halfToFloat(h), GpuTest::halfToFloat(h + 2), GpuTest::halfToFloat(h + 4),
                                GpuTest::halfToFloat(h + 6)});
        }
    }
    return p;
}

void expectPicture(const Picture& expected, const Picture& got, const char* what)
{
    // The sizes must agree before the loop, which indexes both pictures with the count of one. A
    // failed ASSERT leaves this function only; the calling test goes on.
    ASSERT_EQ(expected.w, got.w) << what;
    ASSERT_EQ(expected.h, got.h) << what;
    ASSERT_EQ(expected.pixels.size(), got.pixels.size()) << what;
    // The message turns the index back into a position: in a picture 8 wide, i = 13 is reported as
    // pixel 5,1.
    for (size_t i = 0; i < got.pixels.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.pixels[i][c], got.pixels[i][c], Tolerance)
                << what << " pixel " << i % size_t(got.w) << "," << i / size_t(got.w) << " channel " << c;
}

// An input whose image comes from a function run on the object thread, with
// an optional pre-input step run on the section thread.
class TestInput : public Effect::EffectBase {
public:
    using Make = std::function<Effect::ImagePointer(Render::RenderObjectContext&)>;
    using Prepare = std::function<void(Render::RenderObjectContext&)>;
    // `make` is called without a check and so must hold a function, while `prepare` may be left
    // empty. Lambdas given here often capture a test's locals by reference, which must outlive the
    // render.
    TestInput(Make make, Prepare prepare = {})
        : EffectBase(L"テスト入力", Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo), make(std::move(make)),
          prepare(std::move(prepare))
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    void preInputVideo(Render::RenderObjectContext& context) override
    {
        // Calling an empty std::function throws std::bad_function_call, so an input without a
        // pre-input step has to be skipped here.
        if (prepare)
            prepare(context);
    }
    Effect::ImagePointer inputVideo(Render::RenderObjectContext& context) override { return make(context); }
    Make make;
    Prepare prepare;
};

// Places the image at whole pixels from the frame's centre.
class PlaceOutput : public Effect::EffectBase, public Effect::OutputShaderEffect {
public:
    PlaceOutput(float x, float y)
        : EffectBase(L"テスト出力", Effect::RoleOutput, Effect::MediaVideo, Effect::MediaVideo), x(x), y(y)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    Effect::OutputView getOutputView(Render::RenderObjectContext& context) override
    {
        // Works on a copy, so the offset is added to the returned view and context.view keeps its
        // position. Positive x moves right and positive y moves down.
        Effect::OutputView view = context.view;
        view.positionX += x;
        view.positionY += y;
        return view;
    }
    void outputVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                     Effect::ImagePointer image) override
    {
        // The image stays owned by the `image` parameter, which keeps it alive until the draw call
        // has returned.
        drawObject(context, target, image.get());
    }
    float x, y;
};

Effect::ImagePointer solid(int w, int h, const Pixel& straight)
{
    // The GPU image is built from the same Picture::filled that the references use, so both sides
    // share one premultiplication and differ only in how they are composited.
    return GpuTest::image(uint32_t(w), uint32_t(h), Picture::filled(w, h, straight).flat());
}

using Test::SharedLog;

class NestedRender : public ::testing::Test {
protected:
    GpuTest::GpuServices& gpu = GpuTest::GpuServices::get();
    // ResourceCacheSharesAnImageWithinOneRenderOnly expects this 1000 back as the limit of the
    // cache, so the two values have to change together.
    RenderTest::RenderSettings settings{"1000"};
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    std::unique_ptr<Worker> worker;
    // Borrowed from the edit service, which keeps the scene alive; it must not be used once `edit`
    // is gone.
    Edit::Scene* scene = nullptr;
    // Opaque, so its straight and premultiplied values are the same and the frame's alpha stays 1
    // under any square drawn over it.
    Pixel background{0.2f, 0.4f, 0.6f, 1.0f};

    void SetUp() override
    {
        scene = edit.instance()->currentScene().get();
        scene->width = W;
        scene->height = H;
        scene->background = background;
        worker = std::make_unique<Worker>();
    }
    // The worker goes first, while the edit service and the scene it renders still exist.
    void TearDown() override { worker.reset(); }

    // Puts an object on frames `start` to 99 of the layer, its image centred at (x, y) pixels from
    // the centre of the target scene. The scene needs updateLayers() afterwards: render() does
    // that for the current scene, and tests do it themselves for the others.
    static Edit::ObjectPtr place(Edit::Scene& target, int layer, std::shared_ptr<TestInput> input, float x, float y,
                                 int start = 0)
    {
        auto o = target.createObject(layer, start, 99);
        o->effects = {std::move(input), std::make_shared<PlaceOutput>(x, y)};
        return o;
    }

    // Renders a frame of the current scene; fails instead of hanging when the
    // frame never completes.
    Picture render(int32_t frame)
    {
        scene->updateLayers();
        Picture out;
        std::promise<void> done;
        // The callback captures `out` and `done` by reference, so both have to live until it has
        // run; that is why this function waits for the frame before it returns.
        worker->requestRenderingFrame(Render::RenderTaskType::OneShot, frame,
                                      [&](int32_t, Media::RenderBuffer& target, Anchor::AnchorList*) {
                                          auto copy = target.createResourceBuffer(true);
                                          // The pixels are stored before the promise is set.
                                          // Setting it is what lets the waiting thread read `out`,
                                          // so the reverse order would be a data race.
                                          out = fromFloats(target.width, target.height, GpuTest::pixels(*copy));
                                          done.set_value();
                                      });
        // Taking the future after the request is fine even if the frame is already done, because
        // the promise keeps its state from construction on.
        auto finished = done.get_future();
        EXPECT_EQ(std::future_status::ready, finished.wait_for(std::chrono::seconds(60))) << "frame never completed";
        // The promise is set from inside the callback, when the task calling it has not ended yet.
        // Waiting for both threads lets tests check activeSceneCount() and read or destroy what
        // their lambdas captured.
        worker->sectionThread().waitAllTasks();
        worker->objectThread().waitAllTasks();
        return out;
    }
};

TEST_F(NestedRender, SceneFrameRendersInsideTheFrameAtTheObjectsTime)
{
    // A 4x4 blue scene with a red 2x2 square right of and below its centre.
    auto inner = std::make_shared<Edit::Scene>(5, 1);
    inner->width = 4;
    inner->height = 4;
    inner->background = Blue;
    // A value no render would pass, so the check for 10.5 also fails if the inner input is never
    // run.
    double seenTime = -1;
    place(*inner, 0,
          std::make_shared<TestInput>([&](Render::RenderObjectContext& c) {
              seenTime = c.time;
              return solid(2, 2, Red);
          }),
          1, 1);
    // Not on the frame the nested render selects by.
    place(*inner, 1, std::make_shared<TestInput>([](Render::RenderObjectContext&) { return solid(4, 4, Green); }), 0, 0,
          50);
    inner->updateLayers();

    // The outer scene shows it one pixel left of its centre, under a
    // translucent square.
    auto nested = std::make_shared<TestInput>(
        [](Render::RenderObjectContext& c) {
            // Second half of the nested render: the pre-input step below leaves the finished scene
            // frame in preInputBuffer, and this step copies it into an image. With no such buffer
            // the object has no image, and the comparison of the frame fails.
            auto* frame = dynamic_cast<Worker::RenderingBuffer*>(c.preInputBuffer.get());
            return frame ? frame->buffer.createResourceBuffer(true) : nullptr;
        },
        [&](Render::RenderObjectContext& c) {
            // The frame and the time are passed separately on purpose. Frame 10 selects the
            // objects, so the one starting at 50 stays out, while the objects see the time 10 +
            // 0.5 = 10.5.
            c.preInputBuffer = worker->renderSceneFrame(*inner, c.frame, c.time + 0.5, Worker::NoLayerLimit);
        });
    place(*scene, 0, nested, -1, 0);
    place(*scene, 1, std::make_shared<TestInput>([](Render::RenderObjectContext&) { return solid(2, 2, HalfWhite); }),
          0, 0);

    const Picture got = render(10);

    Picture innerRef = Picture::filled(4, 4, Blue);
    // The square's centre is at 2 + 1 = 3 on both axes and half its size is 1, so its corner is at
    // (2, 2).
    innerRef.paste(Picture::filled(2, 2, Red), 2, 2);
    Picture expected = Picture::filled(W, H, background);
    // The nested 4x4 picture has its centre at x = 4 - 1 = 3, so it starts at 3 - 2 = 1, and at 3
    // - 2 = 1 vertically.
    expected.paste(innerRef, W / 2 - 1 - 2, H / 2 - 2);
    // Covers columns 3 to 4 and rows 2 to 3, so it lies over blue in its upper row and over red in
    // its lower one. Pixel (3, 3) becomes 0.25 + 1 * 0.5 = 0.75 in red and 0.25 in green and blue.
    expected.paste(Picture::filled(2, 2, HalfWhite), W / 2 - 1, H / 2 - 1);
    expectPicture(expected, got, "nested scene");
    EXPECT_DOUBLE_EQ(10.5, seenTime);
    EXPECT_EQ(0u, worker->activeSceneCount());
}

TEST_F(NestedRender, SceneImageAndSceneAtTimeReachTheirCallbacks)
{
    // The width is odd here, so the red image is one pixel wide: centred at 1.5 it covers exactly
    // column 1.
    auto inner = std::make_shared<Edit::Scene>(7, 1);
    inner->width = 3;
    inner->height = 2;
    inner->background = Green;
    std::vector<double> times;
    place(*inner, 0,
          std::make_shared<TestInput>([&](Render::RenderObjectContext& c) {
              times.push_back(c.time);
              return solid(1, 2, Red);
          }),
          0, 0);
    inner->updateLayers();

    std::shared_ptr<Media::ImageBuffer> image;
    Picture atTime;
    int imageCalls = 0, timeCalls = 0;
    // Its own image is transparent and the outer frame is not compared; the object exists to issue
    // the three requests from inside a frame.
    auto input = std::make_shared<TestInput>(
        [](Render::RenderObjectContext&) { return solid(1, 1, {0, 0, 0, 0}); },
        [&](Render::RenderObjectContext& c) {
            worker->requestSceneImage(*inner, c.frame, [&](std::shared_ptr<Media::ImageBuffer> i) {
                ++imageCalls;
                image = std::move(i);
            });
            worker->renderSceneAtTime(*inner, 12.25, Worker::NoLayerLimit, [&](Media::RenderBuffer* target) {
                ++timeCalls;
                ASSERT_NE(nullptr, target);
                // The pixels are copied out during the call and the target pointer is not kept
                // beyond it.
                atTime = fromFloats(target->width, target->height,
                                    GpuTest::pixels(*target->createResourceBuffer(true)));
            });
            // A time that is no number renders frame 0 at the frame itself.
            worker->renderSceneAtTime(*inner, std::nan(""), Worker::NoLayerLimit, [&](Media::RenderBuffer* target) {
                ++timeCalls;
                EXPECT_NE(nullptr, target);
            });
        });
    place(*scene, 0, input, 0, 0);
    render(10);

    Picture expected = Picture::filled(3, 2, Green);
    expected.paste(Picture::filled(1, 2, Red), 1, 0);
    EXPECT_EQ(1, imageCalls);
    EXPECT_EQ(2, timeCalls);
    ASSERT_NE(nullptr, image);
    expectPicture(expected, fromImage(*image), "scene image");
    expectPicture(expected, atTime, "scene at a time");
    // Checks the order as well as the values: the scene image takes its time from frame 10, then
    // come the two explicit times in the order they were requested.
    EXPECT_EQ((std::vector<double>{10.0, 12.25, 0.0}), times);
}

TEST_F(NestedRender, SceneThatReachesItselfIsRefusedWithAWarningAndClearedImage)
{
    // Directly (the current scene asks for itself) and through another scene
    // (current -> other -> current): the second visit is refused, the frame
    // completes, and the refused scene gives its background only.
    for (bool throughOther : {false, true}) {
        SCOPED_TRACE(throughOther);
        // The objects of the first pass hold lambdas that refer to that pass's locals, which no
        // longer exist. Left in the scene, they would run again in the second pass and write
        // through dead references.
        scene->clearLayers();
        SharedLog log;
        auto other = std::make_shared<Edit::Scene>(9, 1);
        other->width = 5;
        other->height = 3;
        other->background = Red;

        std::shared_ptr<Media::ImageBuffer> refused;
        auto asksForCurrent = std::make_shared<TestInput>(
            [](Render::RenderObjectContext&) { return solid(2, 2, Green); },
            [&](Render::RenderObjectContext& c) {
                worker->requestSceneImage(*scene, c.frame, [&](std::shared_ptr<Media::ImageBuffer> i) { refused = i; });
            });
        if (throughOther) {
            // The chain has two links here: the current scene's object asks for `other`, whose
            // object asks for the current scene again. render() updates the layers of the current
            // scene only, so `other` needs its own call.
            place(*other, 0, asksForCurrent, 0, 0);
            other->updateLayers();
            place(*scene, 0,
                  std::make_shared<TestInput>(
                      [](Render::RenderObjectContext&) { return solid(1, 1, {0, 0, 0, 0}); },
                      [&](Render::RenderObjectContext& c) {
                          worker->requestSceneImage(*other, c.frame, [](std::shared_ptr<Media::ImageBuffer>) {});
                      }),
                  0, 0);
        } else {
            place(*scene, 0, asksForCurrent, 0, 0);
        }

        const Picture got = render(3);
        ASSERT_NE(nullptr, refused);
        // A refused scene still answers with an image of its full size, unlike a build that fails,
        // which answers with none.
        expectPicture(Picture::filled(W, H, background), fromImage(*refused), "refused scene");
        EXPECT_EQ(1u, log.count("recursive scene."));
        if (!throughOther) {
            // The green square belongs to the object that made the refused request, so it shows
            // that this object is still drawn. In the other pass it lands in the picture of
            // `other`, which is dropped.
            Picture expected = Picture::filled(W, H, background);
            expected.paste(Picture::filled(2, 2, Green), W / 2 - 1, H / 2 - 1);
            expectPicture(expected, got, "frame around the refused scene");
        }
        EXPECT_EQ(0u, worker->activeSceneCount());
    }
}

TEST_F(NestedRender, NestedRendersRefuseCallersOutsideAFrame)
{
    auto inner = std::make_shared<Edit::Scene>(5, 1);
    // Called from the test's own thread with no frame being rendered. The callbacks of the next
    // two are empty, and the expected type still has to be std::runtime_error:
    // std::bad_function_call is not derived from it, so calling them would fail the test.
    EXPECT_THROW(worker->renderSceneFrame(*inner, 0, 0.0, Worker::NoLayerLimit), std::runtime_error);
    EXPECT_THROW(worker->requestSceneImage(*inner, 0, {}), std::runtime_error);
    EXPECT_THROW(worker->renderSceneAtTime(*inner, 0.0, Worker::NoLayerLimit, {}), std::runtime_error);
}

TEST_F(NestedRender, SceneImageRequestsAreAnsweredOnEveryPath)
{
    // Whoever asked for a scene frame has reserved its cache key: a refused
    // request or a build that fails still answers, with no image, so that
    // the key never stays in flight.
    auto inner = std::make_shared<Edit::Scene>(6, 1);
    inner->width = 2;
    inner->height = 2;
    place(*inner, 0,
          std::make_shared<TestInput>([](Render::RenderObjectContext&) { return solid(1, 1, Red); },
                                      [](Render::RenderObjectContext&) { throw std::runtime_error("broken input"); }),
          0, 0);
    inner->updateLayers();

    int outsideCalls = 0;
    // Starts as a real image, so that finding nullptr at the end proves the callback delivered it.
    // `failed` below starts the same way.
    std::shared_ptr<Media::ImageBuffer> outsideImage = Media::ImageBuffer::createShared(28, 1, 1);
    EXPECT_THROW(worker->requestSceneImage(*inner, 0,
                                           [&](std::shared_ptr<Media::ImageBuffer> i) {
                                               ++outsideCalls;
                                               outsideImage = std::move(i);
                                           }),
                 std::runtime_error);
    // The caller gets both: one call with no image and the exception. A caller that also answers
    // in its catch block would answer twice.
    EXPECT_EQ(1, outsideCalls);
    EXPECT_EQ(nullptr, outsideImage);

    int calls = 0;
    bool threw = false;
    std::shared_ptr<Media::ImageBuffer> failed = Media::ImageBuffer::createShared(28, 1, 1);
    place(*scene, 0,
          std::make_shared<TestInput>([](Render::RenderObjectContext&) { return solid(1, 1, Green); },
                                      [&](Render::RenderObjectContext& c) {
                                          // The exception is caught inside the pre-input step, so
                                          // the failure of the inner scene does not spread to the
                                          // build of the outer frame, and render() can complete.
                                          try {
                                              worker->requestSceneImage(*inner, c.frame,
                                                                        [&](std::shared_ptr<Media::ImageBuffer> i) {
                                                                            ++calls;
                                                                            failed = std::move(i);
                                                                        });
                                          } catch (const std::runtime_error&) {
                                              threw = true;
                                          }
                                      }),
          0, 0);
    render(0);
    EXPECT_TRUE(threw);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(nullptr, failed);
}

TEST_F(NestedRender, ResourceCacheSharesAnImageWithinOneRenderOnly)
{
    // Holding the images keeps them alive through both renders. Otherwise a new image could be
    // given the address of a freed one, and comparing pointers across renders would prove nothing.
    std::vector<std::shared_ptr<Media::ResourceBuffer>> seen;
    std::vector<int64_t> limits;
    int made = 0;
    auto cached = [&](Render::RenderObjectContext& c) -> Effect::ImagePointer {
        if (!c.resourceCache)
            return nullptr;
        limits.push_back(c.resourceCache->limit());
        // The object drawn first misses, makes the image and adds it; the second one finds it. Two
        // objects in one render therefore raise `made` by one.
        auto image = c.resourceCache->find("shared");
        if (!image) {
            ++made;
            image = std::shared_ptr<Media::ResourceBuffer>(solid(2, 2, Green));
            c.resourceCache->add("shared", image, 4);
        }
        seen.push_back(image);
        // Each object returns a fresh image, because a returned image is handed over while the
        // shared one is still held by the cache and by `seen`.
        return solid(2, 2, Green);
    };
    place(*scene, 0, std::make_shared<TestInput>(cached), -2, 0);
    place(*scene, 1, std::make_shared<TestInput>(cached), 2, 0);

    Picture expected = Picture::filled(W, H, background);
    // The offsets of -2 and 2 put the centres at x = 2 and 6, so the squares start at 1 and 5 and
    // do not overlap.
    expected.paste(Picture::filled(2, 2, Green), W / 2 - 3, H / 2 - 1);
    expected.paste(Picture::filled(2, 2, Green), W / 2 + 1, H / 2 - 1);
    expectPicture(expected, render(4), "first render");
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(1, made);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ((std::vector<int64_t>{1000, 1000}), limits);

    render(5);
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ(2, made); // a new render starts with an empty cache
    // `seen` collects across both renders: entries 0 and 1 are from the first, 2 and 3 from the
    // second.
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_EQ(seen[2], seen[3]);
}

TEST_F(NestedRender, ResourceCacheLookUpAndEviction)
{
    // Empty buffers are enough, since only their identity is compared; the size that counts
    // against the limit is the number given to add().
    auto img = [] { return std::make_shared<Media::ResourceBuffer>(0, 0); };
    Render::ResourceCache cache(10);
    auto a = img(), b = img(), c = img();

    EXPECT_EQ(nullptr, cache.find("a"));
    EXPECT_EQ(0u, cache.count());

    cache.add("a", a, 4);
    cache.add("b", b, 4);
    EXPECT_EQ(a, cache.find("a")); // now the most recent
    cache.add("c", c, 4);          // 12 > 10: the least recent ("b") goes
    EXPECT_EQ(nullptr, cache.find("b"));
    EXPECT_EQ(a, cache.find("a"));
    EXPECT_EQ(c, cache.find("c"));
    // What is left is "a" and "c" at 4 each. The lookup of "a" before adding "c" is what saved it;
    // without it, "a" would have been the oldest entry.
    EXPECT_EQ(8, cache.total());

    // Same name replaces; a negative size counts as nothing.
    cache.add("a", b, -100);
    EXPECT_EQ(b, cache.find("a"));
    // The old 4 of "a" is taken off and the new size counts as 0, so only the 4 of "c" remains: 8
    // - 4 + 0 = 4.
    EXPECT_EQ(4, cache.total());

    // An entry larger than the limit does not stay.
    cache.add("big", img(), 11);
    EXPECT_EQ(nullptr, cache.find("big"));

    // A negative limit is taken as 0, so an entry of size 1 is already too large to stay.
    Render::ResourceCache none(-5);
    none.add("x", img(), 1);
    EXPECT_EQ(0, none.limit());
    EXPECT_EQ(nullptr, none.find("x"));
}

} // namespace
