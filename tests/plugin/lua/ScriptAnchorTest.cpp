// `setanchor` on both run times: what it publishes to the preview's anchor
// list (handles, their flags and lines) and when it publishes nothing.
#include "ScriptRunFixture.h"

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "effect/EffectItemNumber.h"
#include "media/Color.h"
#include "render/FrameFixture.h"
#include "resource/DrawingTestServices.h"
#include "setting/SettingService.h"

#include <gtest/gtest.h>

namespace {

using ScriptTest::ScriptRun;

// A handle carries one of these two bits: TwoValues when its point takes x and y from the
// parameter, ThreeValues when it takes x, y and z. The tests mask with them so that unrelated
// flags do not matter.
constexpr uint32_t TwoValues = 0x800000;
constexpr uint32_t ThreeValues = 0x1000000;

// Sets up the state in which a run publishes: an anchor list in the context, a frame to take the
// view's size from, and the script's object as the focus object. Each test starts there and takes
// single conditions away.
class ScriptAnchors : public ScriptRun {
protected:
    ::Test::DrawingServices drawing{std::string(), false};
    // The context holds only a pointer to this list. Tests that count items after a second run
    // clear it first, so that the counts belong to one run.
    Anchor::AnchorList anchors;
    std::unique_ptr<Media::RenderBuffer> frame;
    std::shared_ptr<ScriptTest::TestScriptEffect> effect;

    void SetUp() override
    {
        ScriptRun::SetUp();
        GpuTest::GpuServices::get();
        frame = FrameFixture::frame(64, 64);
        // The view gets a bare pointer, so the frame stays a member and lives through the test's
        // runs.
        context.view.frameSizeSource = frame.get();
        context.anchors = &anchors;
        scene.focusObject = object;
        // Three default values on purpose: read as pairs they give one whole point, (10, 20), and
        // a half one that has to be padded, (30, 0).
        effect = makeEffect("--value@pts:Points,{10,20,30}\n--track0:X,-100,100,10\n--track1:Y,-100,100,20\n");
    }

    // The pointers lead into anchors.items and dangle once the list is cleared, so fetch them
    // again after each run.
    std::vector<const Anchor::AnchorItem*> ofKind(int32_t kind) const
    {
        std::vector<const Anchor::AnchorItem*> found;
        for (const Anchor::AnchorItem& item : anchors.items)
            if (item.kind == kind)
                found.push_back(&item);
        return found;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptAnchors, ::testing::Values("lua", "luaJIT"));

TEST_P(ScriptAnchors, NothingIsPublishedOutsideAnEditPreviewOfTheFocusObject)
{
    const char* body = "mes(obj.setanchor('pts', 3, 'line'))";
    // Each of the three blocked runs takes one condition away and restores it before the next. The
    // call still returns its count of 3, so a script cannot tell from the result that nothing was
    // published.
    context.anchors = nullptr;
    EXPECT_EQ(run(*effect, body), "3");
    context.anchors = &anchors;
    scene.focusObject = nullptr;
    EXPECT_EQ(run(*effect, body), "3");
    scene.focusObject = object;
    effect->locked = 1;
    EXPECT_EQ(run(*effect, body), "3");
    // Nothing clears the list in between, so this one check covers all three runs above.
    EXPECT_TRUE(anchors.items.empty());
    effect->locked = 0;
    // With everything restored the same body publishes, which shows that the conditions kept the
    // list empty and not the script.
    EXPECT_EQ(run(*effect, body), "3");
    EXPECT_EQ(ofKind(Anchor::KindFilterPoint).size(), 3u);

    // An effect that is not on the object publishes nothing and returns
    // nothing.
    object->effects.clear();
    // select('#') counts the returned values, which tells no value at all from a returned nil.
    EXPECT_EQ(run(*effect, "mes(select('#', obj.setanchor('pts', 3)))"), "0");
}

TEST_P(ScriptAnchors, HandlesCarryTheirPointsFlagsAndParameter)
{
    // The parameter holds three values: two points, the second padded
    // with a zero; a global table of the name receives the padded list.
    EXPECT_EQ(run(*effect, "_G.pts = {} local n = obj.setanchor('pts', 2) mes(n .. ':' .. table.concat(_G.pts, ','))"),
              "2:10,20,30,0");
    const auto handles = ofKind(Anchor::KindFilterPoint);
    ASSERT_EQ(handles.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(handles[k]->targetId, int32_t(k));
        // The mask also takes in the two low side bits. Without 'inout' both must be clear, so the
        // masked value is TwoValues alone.
        EXPECT_EQ(handles[k]->flags & (TwoValues | ThreeValues | 3u), TwoValues);
        EXPECT_EQ(handles[k]->name, "pts");
        EXPECT_EQ(handles[k]->index, 4);
        EXPECT_EQ(handles[k]->effect.get(), effect.get());
    }
    EXPECT_EQ(handles[0]->position, (Anchor::Vector4{10, 20, 0, 1}));
    EXPECT_EQ(handles[1]->position, (Anchor::Vector4{30, 0, 0, 1}));
    // On screen the second point lies right of and below the first.
    EXPECT_GT(handles[1]->points[0][0], handles[0]->points[0][0]);
    EXPECT_GT(handles[1]->points[0][1], handles[0]->points[0][1]);

    anchors.clear();
    // With 'xyz' one point uses up all three values, so nothing is padded and z is 30 instead of
    // 0.
    EXPECT_EQ(run(*effect, "mes(obj.setanchor('pts', 1, 'xyz'))"), "1");
    ASSERT_EQ(ofKind(Anchor::KindFilterPoint).size(), 1u);
    EXPECT_EQ(anchors.items[0].flags & (TwoValues | ThreeValues), ThreeValues);
    EXPECT_EQ(anchors.items[0].position, (Anchor::Vector4{10, 20, 30, 1}));
}

TEST_P(ScriptAnchors, TracksGiveOnePointPerSectionPoint)
{
    auto* x = effect->getTrackItem(0);
    auto* y = effect->getTrackItem(1);
    ASSERT_TRUE(x && y);
    // The tracks differ in length: the count of 3 comes from x, not from the 0 passed, and the
    // third point pairs x's third value with y's only one.
    x->values = {10, 20, 30};
    y->values = {5};
    EXPECT_EQ(run(*effect, "mes(obj.setanchor('track', 0))"), "3");
    const auto handles = ofKind(Anchor::KindFilterPoint);
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles[2]->position, (Anchor::Vector4{float(x->getPointValue(2)), float(y->getPointValue(0)), 0, 1}));
    EXPECT_EQ(handles[2]->name, "track");
}

TEST_P(ScriptAnchors, LinesJoinPointsWithinEachGroup)
{
    // A literal table gives lines but no handles, as there is no parameter to write back to. Three
    // points make 2 segments as a line and 3 in the other shapes. Several shapes in one call do
    // not add up: line, star and loop together give 3, not 8. With 'inout' four points form two
    // groups of two, so 2 segments, where one line through all four would have 3.
    const struct {
        const char* body;
        size_t handles;
        size_t segments;
    } cases[] = {
        {"obj.setanchor({0,0, 10,0, 10,10}, 3, 'line')", 0, 2},
        {"obj.setanchor({0,0, 10,0, 10,10}, 3, 'loop')", 0, 3},
        {"obj.setanchor({0,0, 10,0, 10,10}, 3, 'star')", 0, 3},
        {"obj.setanchor({0,0, 10,0, 10,10}, 3, 'arm')", 0, 3},
        {"obj.setanchor({0,0, 10,0, 10,10}, 3, 'line', 'star', 'loop')", 0, 3},
        {"obj.setanchor({0,0, 10,0, 10,10}, 3)", 0, 0},
        {"obj.setanchor('pts', 4, 'inout', 'line')", 4, 2},
    };
    for (const auto& c : cases) {
        anchors.clear();
        // A script error would come back as text, so the empty string also shows that the call
        // succeeded.
        EXPECT_EQ(run(*effect, c.body), "") << c.body;
        EXPECT_EQ(ofKind(Anchor::KindFilterPoint).size(), c.handles) << c.body;
        EXPECT_EQ(ofKind(Anchor::KindColorPolyline).size(), c.segments) << c.body;
    }

    // "inout": the first half is the in side, the second the out side, each
    // with its style colour; "color" colours the lines of one group.
    anchors.clear();
    EXPECT_EQ(run(*effect, "obj.setanchor('pts', 4, 'inout', 'line')"), "");
    const auto handles = ofKind(Anchor::KindFilterPoint);
    ASSERT_EQ(handles.size(), 4u);
    EXPECT_EQ(handles[0]->flags & 3u, 1u);
    EXPECT_EQ(handles[1]->flags & 3u, 1u);
    EXPECT_EQ(handles[2]->flags & 3u, 2u);
    EXPECT_EQ(handles[3]->flags & 3u, 2u);
    const auto lines = ofKind(Anchor::KindColorPolyline);
    ASSERT_EQ(lines.size(), 2u);
    // The expected colours are read from the settings in use, so the test holds for whatever style
    // is loaded.
    auto& colors = System::Singleton<Setting::SettingService>::instance()->color;
    const Media::ColorRGBA in = colors.value("AnchorIn").toRGBA();
    const Media::ColorRGBA out = colors.value("AnchorOut").toRGBA();
    EXPECT_EQ(lines[0]->color, (std::array<float, 4>{in.r, in.g, in.b, in.a}));
    EXPECT_EQ(lines[1]->color, (std::array<float, 4>{out.r, out.g, out.b, out.a}));

    anchors.clear();
    EXPECT_EQ(run(*effect, "obj.setanchor({0,0, 10,0}, 2, 'color', 0xff0000, 'line')"), "");
    ASSERT_EQ(ofKind(Anchor::KindColorPolyline).size(), 1u);
    EXPECT_EQ(ofKind(Anchor::KindColorPolyline)[0]->color, (std::array<float, 4>{1, 0, 0, 1}));
}

TEST_P(ScriptAnchors, CountsAreBoundedAndBadTablesFail)
{
    // The returned count is the bounded one, and the handles match it. A negative count becomes 0
    // below.
    EXPECT_EQ(run(*effect, "mes(obj.setanchor('pts', 1e12))"), "4096");
    EXPECT_EQ(ofKind(Anchor::KindFilterPoint).size(), 4096u);
    anchors.clear();
    EXPECT_EQ(run(*effect, "mes(obj.setanchor('pts', -5, 'line'))"), "0");
    EXPECT_TRUE(anchors.items.empty());
    EXPECT_NE(run(*effect, "obj.setanchor({1, 'x'}, 1)").find("number expected"), std::string::npos);
    EXPECT_NE(run(*effect, "obj.setanchor(true, 1)").find("bad argument #1"), std::string::npos);
}

// A view whose pixels are one local unit of the handles' points, found
// from where a handle at (x, y) lands on the screen.
class UnitView : public Anchor::AnchorEventOwner {
public:
    // Screen x runs from -1 to 1 across the view, so a pixel offset is points * width / 2. Solving
    // for width makes that offset equal x: a handle at x = 10 with a screen x of 0.25 gives 80,
    // and 0.25 * 80 / 2 is 10. Height has a minus sign because screen y runs against the script's
    // y. Neither screen coordinate may be zero.
    UnitView(const Anchor::AnchorItem& handle, float x, float y)
        : width(2.0f * x / handle.points[0][0]), height(-2.0f * y / handle.points[0][1])
    {
    }
    float viewWidth() const override { return width; }
    float viewHeight() const override { return height; }
    float width, height;
};

// A drag of (dx, dy) pixels in two steps.
void drag(Anchor::AnchorEventOwner& view, const Anchor::AnchorItem& handle, int dx, int dy)
{
    Anchor::AnchorEvent event(&view, handle, Anchor::AnchorEvent::ModeDrag);
    for (int step = 1; step <= 2; ++step) {
        // Positions are totals from the start of the drag, not increments: for dx = 4 they are 2,
        // then 4, and the point must end 4 further, not 6. Odd distances round in the first step
        // only.
        event.lastX = dx * step / 2;
        event.lastY = dy * step / 2;
        EXPECT_TRUE(handle.effect->anchorEvent(event));
    }
}

TEST_P(ScriptAnchors, DraggingAHandleWritesItsPointBack)
{
    EXPECT_EQ(run(*effect, "obj.setanchor('pts', 2)"), "");
    const auto handles = ofKind(Anchor::KindFilterPoint);
    ASSERT_EQ(handles.size(), 2u);
    // The arguments must be the handle's own point, here the first pair of the defaults.
    UnitView view(*handles[0], 10, 20);
    // The second point, padded with a zero, moves right and up; the whole
    // padded list goes back into the parameter.
    drag(view, *handles[1], 4, -6);
    const std::vector<float> moved = effect->getParamArray("pts");
    ASSERT_EQ(moved.size(), 4u);
    // Only the second pair moves: 30 + 4 and 0 - 6.
    const float expected[] = {10, 20, 34, -6};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(moved[i], expected[i], 0.01) << i;

    // A point beyond the handle's value count changes nothing; nor does a
    // press.
    Anchor::AnchorItem beyond = *handles[1];
    // The list has points 0 and 1 only. The drag is still answered with true, as drag() expects,
    // but writes nothing.
    beyond.targetId = 2;
    drag(view, beyond, 5, 5);
    Anchor::AnchorEvent press(&view, *handles[0], Anchor::AnchorEvent::ModePress);
    EXPECT_FALSE(effect->anchorEvent(press));
    EXPECT_EQ(effect->getParamArray("pts"), moved);
}

TEST_P(ScriptAnchors, DraggingATrackHandleMovesTheTracks)
{
    auto* x = effect->getTrackItem(0);
    auto* y = effect->getTrackItem(1);
    ASSERT_TRUE(x && y);
    // Known start values, which the view below is built from: 10 + 3 and 5 + 2 are then the
    // expected results.
    x->setValueAt(10, 0);
    y->setValueAt(5, 0);
    EXPECT_EQ(run(*effect, "obj.setanchor('track', 0)"), "");
    const auto handles = ofKind(Anchor::KindFilterPoint);
    ASSERT_EQ(handles.size(), 1u);
    UnitView view(*handles[0], 10, 5);
    drag(view, *handles[0], 3, 2);
    EXPECT_NEAR(x->getPointValue(0), 13, 0.01);
    EXPECT_NEAR(y->getPointValue(0), 7, 0.01);
}

} // namespace
