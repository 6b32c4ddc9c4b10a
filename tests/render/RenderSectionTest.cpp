// Whole frames rendered through the picture worker on the software device:
// the layer walk over objects drawn by the standard drawing path, checked
// pixel by pixel against a CPU reference (tolerance 2e-3: the frame holds
// half floats).
#include "render/RenderSettings.h"
#include "media/GpuServices.h"

#include "edit/EditService.h"
#include "edit/Layer.h"
#include "edit/LayerObjectList.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemInteger.h"
#include "effect/OutputShaderEffect.h"
#include "effect/ViewControlSource.h"
#include "effect/ViewMatrix.h"
#include "render/GroupParentLayer.h"
#include "render/RenderService.h"
#include "render/SoundTestEffects.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <memory>
#include <vector>

namespace {

using Pixel = std::array<float, 4>;
// Half floats between 0.5 and 1 lie about 0.0005 apart, so this allows about four steps there,
// enough for several rounded blends on one pixel.
constexpr float Tolerance = 2e-3f;
// Both sizes are even, so the frame's centre (4, 3) lies on a pixel corner and an even-sized
// rectangle at a whole offset covers whole pixels. Odd sizes would bring edge coverage into the
// comparison.
constexpr int W = 8, H = 6;

// An input that gives a w x h image of one premultiplied colour, and notes
// the frame it was asked at.
class FillInput : public Effect::EffectBase {
public:
    FillInput(Pixel color, uint32_t w, uint32_t h)
        : EffectBase(L"テスト塗りつぶし", Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo), color(color), w(w),
          h(h)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    Effect::ImagePointer inputVideo(Render::RenderObjectContext& context) override
    {
        // The values are taken as they stand when the picture is asked for, so they include what a
        // time control wrote into the context before this call.
        seenFrame = context.frame;
        seenTime = context.time;
        seenOverrun = context.overrun;
        std::vector<float> texels;
        // Appends four floats per pixel, so the image gets w * h * 4 values, all from the one
        // colour.
        for (uint32_t i = 0; i < w * h; ++i)
            texels.insert(texels.end(), color.begin(), color.end());
        return GpuTest::image(w, h, texels);
    }
    Pixel color;
    uint32_t w, h;
    // Stays -1 until inputVideo runs. The tests render only frames from 0 up, so -1 afterwards
    // proves the picture was never asked for.
    int32_t seenFrame = -1;
    double seenTime = -1;
    int32_t seenOverrun = -1;
};

// An output that places the image at (x, y) pixels from the frame's centre
// with an opacity, through the standard drawing.
class PlaceOutput : public Effect::EffectBase, public Effect::OutputShaderEffect {
public:
    PlaceOutput(float x, float y, float alpha)
        : EffectBase(L"テスト出力", Effect::RoleOutput, Effect::MediaVideo, Effect::MediaVideo), x(x), y(y),
          alpha(alpha)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    Effect::OutputView getOutputView(Render::RenderObjectContext& context) override
    {
        // Works on a copy of the context's view and adds to it, so a position already there is
        // kept, and opacities multiply instead of replacing one another. The context itself is not
        // changed.
        Effect::OutputView view = context.view;
        view.positionX += x;
        view.positionY += y;
        view.alpha *= alpha;
        return view;
    }
    void outputVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                     Effect::ImagePointer image) override
    {
        drawObject(context, target, image.get());
    }
    float x, y, alpha;
};

// A control effect with a layer range item.
class RangeControl : public Effect::EffectBase {
public:
    RangeControl(const wchar_t* name, int32_t count)
        : EffectBase(name, Effect::RoleControl, Effect::MediaVideo, Effect::MediaVideo), range(items, L"対象", count, 0, 100)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    Effect::EffectItemLayerRange& getLayerRange() override { return range; }
    Effect::EffectItemLayerRange range;
};

// A group control moving its layers by whole pixels.
class MoveGroup : public RangeControl, public Render::GroupParentLayer, public Effect::GroupViewSource {
public:
    MoveGroup(int32_t count, float dx, float dy) : RangeControl(L"グループ制御", count), dx(dx), dy(dy) {}
    Effect::Matrix4 getGroupMatrix() const override { return Effect::ViewMatrix::translation(dx, dy, 0); }
    // Uses the frame size that SetUp gives the scene. The two must agree, or the screen matrix
    // would belong to a frame of another size.
    Effect::Matrix4 getGroupCameraMatrix() const override { return Effect::OutputView{}.getScreenMatrix(W, H); }
    float dx, dy;
};

// A time control showing the following layers at a fixed frame.
class FixedTime : public RangeControl {
public:
    FixedTime(int32_t count, int32_t frame) : RangeControl(L"時間制御(オブジェクト)", count), frame(frame) {}
    void preInputVideo(Render::RenderObjectContext& context) override
    {
        // Frame and time are set together so that they agree: frame 25 gives time 25.0. The
        // context comes by reference, so the change outlasts this call.
        context.frame = frame;
        context.time = double(frame);
    }
    int32_t frame;
};

// A filter that passes the image on and counts its calls.
class PassFilter : public Effect::EffectBase {
public:
    PassFilter() : EffectBase(L"テストフィルタ", Effect::RoleFilter, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    Effect::ImagePointer filterVideo(Render::RenderObjectContext&, Effect::ImagePointer image) override
    {
        ++calls;
        return image;
    }
    int calls = 0;
};

// A rectangle of one colour placed like the test output places it.
struct Placed {
    Pixel color;
    int w, h;
    float x, y, alpha;
};

// Source-over for premultiplied colours. HalfBlue at opacity 0.8 covers with a = 0.5 * 0.8 = 0.4,
// so over the background's blue of 0.6 the result is 0.5 * 0.8 + 0.6 * 0.6 = 0.76. The alpha
// channel goes through the same formula and stays 1 over an opaque background.
Pixel over(const Pixel& d, const Placed& s)
{
    const float a = s.color[3] * s.alpha;
    Pixel out;
    for (int c = 0; c < 4; ++c)
        out[size_t(c)] = s.color[size_t(c)] * s.alpha + d[size_t(c)] * (1 - a);
    return out;
}

// Tests the pixel's centre against the rectangle's edges. A 4 x 2 rectangle at (0, 0) has left = 4
// - 2 = 2 and top = 3 - 1 = 2, so it covers columns 2 to 5 and rows 2 and 3. With even sizes and
// whole offsets no centre falls on an edge, so the strict comparisons leave no doubtful pixels.
bool covers(const Placed& s, int px, int py)
{
    const float left = W / 2.0f + s.x - s.w / 2.0f, top = H / 2.0f + s.y - s.h / 2.0f;
    return px + 0.5f > left && px + 0.5f < left + s.w && py + 0.5f > top && py + 0.5f < top + s.h;
}

class RenderSection : public ::testing::Test {
protected:
    GpuTest::GpuServices& gpu = GpuTest::GpuServices::get();
    // Set before SetUp makes the worker, because the render workers read these settings when they
    // start.
    RenderTest::RenderSettings settings;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    std::unique_ptr<Render::RenderVideoWorker> worker;
    Edit::Scene* scene = nullptr;
    Pixel background{0.2f, 0.4f, 0.6f, 1.0f};

    void SetUp() override
    {
        // A plain pointer to the edit service's current scene; the fixture does not own it.
        scene = edit.instance()->currentScene().get();
        scene->width = W;
        scene->height = H;
        scene->background = background;
        worker = std::make_unique<Render::RenderVideoWorker>();
    }
    // Ends the worker while the scene and the singletons still exist, since the fixture's members
    // are destroyed only after TearDown.
    void TearDown() override { worker.reset(); }

    // Puts a coloured rectangle on a layer for the frames start to end, the end frame included.
    // The input must stay the first effect: tests cast effects[0] to FillInput to see what it was
    // asked for.
    Edit::ObjectPtr drawn(int layer, const Placed& p, int start = 0, int end = 99)
    {
        auto o = scene->createObject(layer, start, end);
        o->effects = {std::make_shared<FillInput>(p.color, uint32_t(p.w), uint32_t(p.h)),
                      std::make_shared<PlaceOutput>(p.x, p.y, p.alpha)};
        return o;
    }
    Edit::ObjectPtr control(int layer, std::shared_ptr<Effect::EffectBase> effect, bool hasRange = true)
    {
        auto o = scene->createObject(layer, 0, 99);
        o->effects = {std::move(effect)};
        o->hasLayerRange = hasRange;
        return o;
    }

    // Renders one frame and returns its pixels row by row, in the order reference() builds them.
    // If the callback is never called the result is empty, and the size check in expectFrame
    // fails.
    std::vector<Pixel> render(int32_t frame)
    {
        scene->updateLayers();
        std::vector<Pixel> out;
        worker->requestRenderingFrame(Render::RenderTaskType::OneShot, frame,
                                      [&](int32_t, Media::RenderBuffer& target, Anchor::AnchorList*) {
                                          auto copy = target.createResourceBuffer(true);
                                          auto values = GpuTest::pixels(*copy);
                                          for (size_t i = 0; i + 3 < values.size(); i += 4)
                                              out.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
                                      });
        // The callback fills out by reference from a worker thread, so both queues must be empty
        // before returning. The section thread comes first because work it hands to the object
        // thread could otherwise arrive after that thread had been waited for.
        worker->sectionThread().waitAllTasks();
        worker->objectThread().waitAllTasks();
        return out;
    }

    // The frame the reference draws: the background, then each rectangle
    // in order.
    std::vector<Pixel> reference(const std::vector<Placed>& list)
    {
        std::vector<Pixel> out;
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px) {
                // The frame holds premultiplied colour, so the background is multiplied by its
                // alpha; with the alpha of 1 used here the values do not change.
                Pixel p{background[0] * background[3], background[1] * background[3], background[2] * background[3],
                        background[3]};
                for (const Placed& s : list)
                    if (covers(s, px, py))
                        p = over(p, s);
                out.push_back(p);
            }
        return out;
    }

    static void expectFrame(const std::vector<Pixel>& expected, const std::vector<Pixel>& got, const char* what)
    {
        // Stops this function when the sizes differ, so the loop below never reads past the
        // shorter list. The calling test itself goes on.
        ASSERT_EQ(expected.size(), got.size()) << what;
        // Position i is turned back into a pixel for the message: with a width of 8, i = 19 is
        // column 3, row 2.
        for (size_t i = 0; i < got.size(); ++i)
            for (size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(expected[i][c], got[i][c], Tolerance)
                    << what << " pixel " << i % W << "," << i / W << " channel " << c;
    }
};

// Premultiplied: HalfBlue is full blue at half opacity, hence 0.5 in both its blue and alpha
// channels.
const Pixel Red{1, 0, 0, 1}, Green{0, 1, 0, 1}, HalfBlue{0, 0, 0.5f, 0.5f}, White{1, 1, 1, 1};

// The visible rectangles overlap, so a wrong order changes pixels: bottom covers columns 2 to 5,
// middle 3 to 6 and top 5 to 6, and all three meet at pixel (5, 2). The hidden one fills the
// frame, so drawing it by mistake would show wherever nothing later covers it. Layers 1 and 5 stay
// empty to check that the walk passes over gaps.
TEST_F(RenderSection, LayersCompositeInOrderAndHiddenOrDisabledOnesAreSkipped)
{
    const Placed bottom{Red, 4, 2, 0, 0, 1.0f};
    const Placed middle{HalfBlue, 4, 4, 1, 1, 0.8f};
    const Placed hidden{Green, 8, 6, 0, 0, 1.0f};
    const Placed disabled{White, 2, 2, -2, -2, 1.0f};
    const Placed top{Green, 2, 2, 2, -1, 1.0f};
    drawn(0, bottom);
    drawn(2, middle);
    drawn(3, hidden);
    scene->ensureLayer(3);
    scene->findLayer(3)->layer->hide = true;
    // Disables only the input effect, not the object or its layer; that alone must keep the
    // rectangle out of the frame.
    drawn(4, disabled)->effects[0]->disabled = 1;
    drawn(6, top);
    drawn(7, top, 50, 60); // not at the frame

    expectFrame(reference({bottom, middle, top}), render(10), "layers");
}

// Frame 10 falls in the gap between the two objects, and 31 is the first frame after the later one
// ends.
TEST_F(RenderSection, AFrameWithNothingVisibleIsTheBackground)
{
    drawn(0, {Red, 4, 2, 0, 0, 1.0f}, 20, 30);
    drawn(1, {Green, 2, 2, 0, 0, 1.0f}, 0, 5);
    expectFrame(reference({}), render(10), "empty frame");
    expectFrame(reference({}), render(31), "after the last object");
}

TEST_F(RenderSection, GroupControlsMoveTheirLayersAndNestedOnesRestoreTheOuter)
{
    auto outer = std::make_shared<MoveGroup>(0, 2.0f, 0.0f); // every following layer
    auto inner = std::make_shared<MoveGroup>(1, 0.0f, 2.0f); // the next layer only
    // A leftover value that the walk must overwrite: the outer group has no parent, so -1 is
    // expected after rendering, while the inner one must get 0, the outer group's layer.
    outer->parentGroupLayer = 7;
    control(0, outer);
    control(1, inner);
    const Placed a{Red, 2, 2, 0, 0, 1.0f};
    const Placed b{Green, 2, 2, -2, -2, 1.0f};
    drawn(2, a);
    drawn(3, b);

    const auto got = render(10);
    EXPECT_EQ(-1, outer->parentGroupLayer);
    EXPECT_EQ(0, inner->parentGroupLayer);
    // MoveGroup returns only its own translation and ignores its parent, so the object on layer 2
    // ends at (0, 2), not (2, 2). The one on layer 3 goes from (-2, -2) to (0, -2).
    Placed movedA = a, movedB = b;
    movedA.y += 2; // by the inner group only
    movedB.x += 2; // past the inner range: by the outer group
    expectFrame(reference({movedA, movedB}), got, "groups");
}

// Both rectangles start at the centre, so an offset leaking into layer 1 would move the blue one
// off its expected place.
TEST_F(RenderSection, LayerOffsetShiftsItsLayerOnly)
{
    const Placed a{Red, 2, 2, 0, 0, 1.0f};
    const Placed b{HalfBlue, 2, 2, 0, 0, 1.0f};
    drawn(0, a);
    drawn(1, b);
    scene->ensureLayer(0);
    scene->findLayer(0)->layer->x = 2;
    scene->findLayer(0)->layer->y = -1;
    Placed moved = a;
    moved.x += 2;
    moved.y -= 1;
    expectFrame(reference({moved, b}), render(10), "offset");
}

TEST_F(RenderSection, TimeControlShowsItsLayersAtItsFrame)
{
    struct Case {
        bool hasRange;
        int32_t count;
        bool governsLayer2;
    };
    // Without a range it governs no following layer; 0 means every layer.
    const Case cases[] = {{false, 5, false}, {true, 0, true}, {true, 2, true}, {true, 1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.count);
        scene->clearLayers();
        auto time = std::make_shared<FixedTime>(k.count, 25);
        control(0, time, k.hasRange);
        drawn(1, {Green, 2, 2, -2, 0, 1.0f}, 0, 99);
        // Lives from frame 20 to 30, so a render of frame 10 can show it only if the control moves
        // its layer to frame 25. The green object on layer 1 spans both frames and appears in each
        // case.
        const Placed late{Red, 2, 2, 2, 0, 1.0f};
        auto object = drawn(2, late, 20, 30);
        const auto got = render(10);
        auto* input = static_cast<FillInput*>(object->effects[0].get());
        EXPECT_EQ(k.governsLayer2 ? 25 : -1, input->seenFrame);
        std::vector<Placed> expected{{Green, 2, 2, -2, 0, 1.0f}};
        if (k.governsLayer2)
            expected.push_back(late);
        expectFrame(reference(expected), got, "time control");
    }
}

TEST_F(RenderSection, FilterObjectAloneDrawsNothing)
{
    auto filter = std::make_shared<PassFilter>();
    const Placed a{Red, 2, 2, 0, 0, 1.0f};
    drawn(1, a);
    auto o = scene->createObject(2, 0, 99);
    o->effects = {filter};
    expectFrame(reference({a}), render(10), "filter object");
    // It ran once, inside the chain of the object above it.
    EXPECT_EQ(1, filter->calls);
}

TEST_F(RenderSection, ClippingObjectShowsTheNextLayerOnlyInsideItsShape)
{
    auto clip = drawn(1, {Green, 2, 2, 0, 0, 1.0f});
    clip->clipping = true;
    drawn(2, {Red, 8, 6, 0, 0, 1.0f});
    // Stands at columns 5 and 6, right beside the clipping shape at columns 3 and 4, so it would
    // vanish if the clipping were still in force on layer 3.
    const Placed after{HalfBlue, 2, 2, 2, 0, 1.0f};
    drawn(3, after);

    auto got = render(10);
    // Red only where the clipping object stood; the clipping object itself
    // is not seen; the next layer is drawn normally.
    expectFrame(reference({{Red, 2, 2, 0, 0, 1.0f}, after}), got, "clipping");

    // A clipping object on the last layer closes its run at the end: the
    // frame is unchanged inside and outside its shape.
    scene->clearLayers();
    drawn(0, {HalfBlue, 4, 4, 0, 0, 1.0f});
    drawn(1, {Green, 2, 2, 0, 0, 1.0f})->clipping = true;
    expectFrame(reference({{HalfBlue, 4, 4, 0, 0, 1.0f}}), render(10), "clipping on the last layer");
}

// At time 10.6 the first object, whose last frame is 10, is evaluated at 10.0 and marked as
// overrun by 1, while the one that runs on gets the full 10.6. Both see frame 10.
TEST_F(RenderSection, TimeModeEvaluatesAtTheSubFrameTimeClampedToTheObjectsEnd)
{
    auto endsEarly = drawn(0, {Red, 2, 2, 0, 0, 1.0f}, 0, 10);
    auto runsOn = drawn(1, {Green, 2, 2, 0, 0, 1.0f}, 0, 99);
    // A time control is ignored in time mode.
    control(2, std::make_shared<FixedTime>(0, 40));
    // Sits above the time control, whose count of 0 would cover it; frame 40 here instead of 10
    // would mean the control had acted.
    auto after = drawn(3, {Green, 2, 2, 2, 0, 1.0f}, 0, 99);
    scene->updateLayers();
    Media::RenderBuffer target;
    // Called directly instead of through render(), to pass the time mode flag and the sub-frame
    // time. The target is a local, so the object thread must finish before the test leaves.
    worker->buildSection(*scene, 10, target, nullptr, Render::RenderVideoWorker::NoLayerLimit, true, 10.6);
    worker->objectThread().waitAllTasks();
    auto seen = [](const Edit::ObjectPtr& o) { return static_cast<FillInput*>(o->effects[0].get()); };
    EXPECT_EQ(10, seen(endsEarly)->seenFrame);
    EXPECT_DOUBLE_EQ(10.0, seen(endsEarly)->seenTime);
    EXPECT_EQ(1, seen(endsEarly)->seenOverrun);
    EXPECT_EQ(10, seen(runsOn)->seenFrame);
    EXPECT_DOUBLE_EQ(10.6, seen(runsOn)->seenTime);
    EXPECT_EQ(0, seen(runsOn)->seenOverrun);
    EXPECT_EQ(10, seen(after)->seenFrame);
    EXPECT_EQ(0u, worker->activeSceneCount());
}

// With a limit of 1 the walk must not reach layer 2, whose green rectangle fills the whole frame
// and would hide everything else.
TEST_F(RenderSection, LayerLimitStopsTheWalk)
{
    const Placed a{Red, 2, 2, 0, 0, 1.0f};
    drawn(0, a);
    drawn(2, {Green, 8, 6, 0, 0, 1.0f});
    scene->updateLayers();
    Media::RenderBuffer target;
    worker->buildSection(*scene, 10, target, nullptr, 1, false, 0.0);
    std::vector<Pixel> got;
    // The pixels are read on the object thread, in a task added after buildSection has queued its
    // drawing. It writes to got by reference, so the wait below must come before the comparison.
    worker->objectThread().addTask(0, [&] {
        auto values = GpuTest::pixels(*target.createResourceBuffer(true));
        for (size_t i = 0; i + 3 < values.size(); i += 4)
            got.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
    });
    worker->objectThread().waitAllTasks();
    expectFrame(reference({a}), got, "layer limit");
}

// ---------------------------------------------------------------- camera groups

using Trace = std::vector<std::wstring>;

// A camera whose matrix is the identity: an object's depth is its z.
class TraceCamera : public RangeControl, public Effect::CameraViewSource {
public:
    explicit TraceCamera(Trace& trace) : RangeControl(L"カメラ制御", 0), trace(trace) {}
    // Called at both ends of the camera group. The view has no camera object yet at the opening
    // call and has one at the closing call, which is how the trace tells them apart.
    void controlVideo(Render::RenderObjectContext& context) override
    {
        trace.push_back(context.view.cameraObject ? L"close" : L"open");
    }
    Effect::Matrix4 getCameraMatrix() const override { return Effect::ViewMatrix::identity(); }
    Effect::Vector4 getCameraTarget() const override { return {0, 0, 0, 1}; }
    Effect::Vector4 getViewDirection() const override { return {0, 0, 1, 0}; }
    Trace& trace;
};

// Notes its tag, and whether it is drawn under the camera, instead of
// drawing.
class TraceOutput : public PlaceOutput {
public:
    TraceOutput(std::wstring tag, float z, float alpha, Trace& trace) : PlaceOutput(0, 0, alpha), tag(tag), z(z), trace(trace) {}
    Effect::OutputView getOutputView(Render::RenderObjectContext& context) override
    {
        Effect::OutputView view = PlaceOutput::getOutputView(context);
        // Replaces the depth instead of adding to it, so with the identity camera the sorting
        // depth is exactly the z given by the test.
        view.positionZ = z;
        return view;
    }
    void outputVideo(Render::RenderObjectContext& context, Media::RenderBuffer&, Effect::ImagePointer) override
    {
        trace.push_back(tag + (context.view.cameraObject ? L"+camera" : L""));
    }
    std::wstring tag;
    float z;
    Trace& trace;
};

// Layer order, depth and opacity are made to disagree. The opaque objects come out at depths 100,
// 50, 0, though their layers are 2, 5, 1. The translucent one is farthest of the camera's objects
// at 500 but is drawn after them. The flat one is no camera target, so it waits for the close even
// though its layer comes before that of "middle".
TEST_F(RenderSection, CameraGroupDrawsFarToNearThenTranslucentThenItsCloseThenFlatObjects)
{
    Trace trace;
    control(0, std::make_shared<TraceCamera>(trace));
    auto object = [&](int layer, const wchar_t* tag, float z, float alpha, bool cameraTarget) {
        auto o = scene->createObject(layer, 0, 99);
        o->effects = {std::make_shared<FillInput>(Red, 2u, 2u), std::make_shared<TraceOutput>(tag, z, alpha, trace)};
        o->camera = cameraTarget;
    };
    object(1, L"near", 0, 1, true);
    object(2, L"far", 100, 1, true);
    object(3, L"translucent", 500, 0.5f, true);
    object(4, L"flat", 1000, 1, false);
    object(5, L"middle", 50, 1, true);
    render(10);
    // The trace can be read without a lock because render() has waited for both worker threads.
    // The returned pixels are ignored, as TraceOutput draws nothing.
    EXPECT_EQ((Trace{L"open", L"far+camera", L"middle+camera", L"near+camera", L"translucent+camera", L"close",
                     L"flat"}),
              trace);
}

} // namespace

// An object whose output only plays its sound (the sound split off a movie:
// the movie's input, video and sound, with a sound output) takes no part in
// the picture: nothing of it is drawn or asked for, and a filter object
// above it still filters the object below it.
TEST_F(RenderSection, AnObjectThatOnlyPlaysItsSoundDrawsNothingAndBreaksNoFilterChain)
{
    const Placed a{Red, 2, 2, 0, 0, 1.0f};
    drawn(0, a);
    auto movie = std::make_shared<FillInput>(Green, uint32_t(W), uint32_t(H));
    // Marks the input as carrying video too, so it is the sound-only output that must keep the
    // object out of the picture. Its green would fill the frame if it were drawn.
    movie->media = Effect::MediaVideoAudio;
    auto sound = scene->createObject(1, 0, 99);
    sound->effects = {movie, std::make_shared<RenderTest::SoundOutput>()};
    auto filter = std::make_shared<PassFilter>();
    scene->createObject(2, 0, 99)->effects = {filter};

    expectFrame(reference({a}), render(10), "sound-only object");
    EXPECT_EQ(-1, movie->seenFrame) << "its picture was asked for";
    // One call shows that the filter on layer 2 reached past the sound object to the rectangle on
    // layer 0.
    EXPECT_EQ(1, filter->calls);
    EXPECT_TRUE(worker->frameFailure(10).empty()) << worker->frameFailure(10);
    // The same object at the same frame is found or not depending on the media asked for: absent
    // for video, present for audio.
    EXPECT_EQ(nullptr, scene->findEnabledObject(1, 10, Effect::MediaVideo));
    EXPECT_EQ(sound, scene->findEnabledObject(1, 10, Effect::MediaAudio));
}
