// The handles a preview frame publishes through the render worker: the
// outline and centre of an object drawn by the standard drawing, its
// section points and path when it moves, and the point of the coordinate
// transform. Positions are compared in normalised device coordinates
// (tolerance 1e-4).
#include "BuiltinFixture.h"

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/builtin/BasicOutput.h"
#include "render/FrameFixture.h"
#include "render/RenderObjectContext.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "support/TempDir.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <algorithm>

using namespace Effect;

namespace {

constexpr int W = 64, H = 48;
constexpr float Tolerance = 1e-4f;

// A w x h image of one colour.
class Solid : public EffectBase {
public:
    Solid(uint32_t w, uint32_t h) : EffectBase(L"テスト単色", RoleInput, MediaVideo, MediaVideo), w(w), h(h) {}
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    ImagePointer inputVideo(Render::RenderObjectContext&) override
    {
        return FrameFixture::image(w, h, std::vector<FrameFixture::Pixel>(size_t(w) * h, {0.5f, 0.5f, 0.5f, 1}));
    }
    uint32_t w, h;
};

struct Settings {
    Settings() { scope.instance()->config.value("TemporaryImageCacheSize").text = "16588800"; }
    System::Singleton<Setting::SettingService> scope;
};

class PreviewAnchors : public BuiltinTest::BuiltinRegistry {
protected:
    Settings settings;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    std::unique_ptr<Render::RenderVideoWorker> worker;
    Edit::Scene* scene = nullptr;

    void SetUp() override
    {
        scene = edit.instance()->currentScene().get();
        scene->width = W;
        scene->height = H;
        worker = std::make_unique<Render::RenderVideoWorker>();
    }
    void TearDown() override { worker.reset(); }

    // An object of a 8 x 6 image through `filters` and the standard drawing
    // (an object holds its input, its output, then its filters).
    Edit::ObjectPtr place(int layer, std::vector<std::shared_ptr<EffectBase>> filters, int start = 0, int end = 100)
    {
        auto object = scene->createObject(layer, start, end);
        object->effects = {std::make_shared<Solid>(8, 6), registry->createEffect(L"標準描画")};
        for (auto& filter : filters)
            object->effects.push_back(filter);
        return object;
    }

    static VideoOutput& output(const Edit::ObjectPtr& object)
    {
        return dynamic_cast<VideoOutput&>(*object->effects[1]);
    }

    std::vector<Anchor::AnchorItem> render(int32_t frame, Render::RenderTaskType type = Render::RenderTaskType::EditPreview)
    {
        scene->updateLayers();
        std::vector<Anchor::AnchorItem> items;
        bool published = false;
        worker->requestRenderingFrame(type, frame, [&](int32_t, Media::RenderBuffer&, Anchor::AnchorList* anchors) {
            published = anchors != nullptr;
            if (anchors)
                items = anchors->items;
        });
        worker->sectionThread().waitAllTasks();
        worker->objectThread().waitAllTasks();
        EXPECT_EQ(published, type == Render::RenderTaskType::EditPreview);
        return items;
    }

    static std::vector<const Anchor::AnchorItem*> ofKind(const std::vector<Anchor::AnchorItem>& items, int32_t kind)
    {
        std::vector<const Anchor::AnchorItem*> out;
        for (const auto& item : items)
            if (item.kind == kind)
                out.push_back(&item);
        return out;
    }

    // A scene pixel position (from the centre, y down) in device coordinates.
    static Anchor::Point2 device(float x, float y) { return {x / (W / 2.0f), -y / (H / 2.0f)}; }

    static void expectPoint(const Anchor::Point2& expected, const Anchor::Point2& got, const std::string& what)
    {
        EXPECT_NEAR(expected[0], got[0], Tolerance) << what;
        EXPECT_NEAR(expected[1], got[1], Tolerance) << what;
    }
};

TEST_F(PreviewAnchors, StandardDrawingShowsTheOutlineAndCentreOfTheFocusObject)
{
    auto focus = place(1, {});
    output(focus).x.setValueAt(10, 0);
    auto other = place(2, {});
    scene->focusObject = focus;
    const auto items = render(0);

    const auto outlines = ofKind(items, Anchor::KindPolygon);
    ASSERT_EQ(outlines.size(), 2u);
    const Anchor::AnchorItem& box = *outlines[0];
    EXPECT_EQ(box.object, focus);
    EXPECT_EQ(box.effect, focus->effects[1]);
    EXPECT_EQ(box.targetId, Anchor::TargetPosition);
    EXPECT_EQ(box.flags, 0x6018000u); // object handle, snapping, shown
    ASSERT_EQ(box.points.size(), 4u);
    const Anchor::Point2 corners[] = {device(6, 3), device(6, -3), device(14, -3), device(14, 3)};
    for (size_t i = 0; i < 4; ++i)
        expectPoint(corners[i], box.points[i], "corner " + std::to_string(i));
    EXPECT_FLOAT_EQ(box.position[0], 10.0f); // where a drag starts
    // The object that is not the focus offers its handle but does not show it.
    EXPECT_EQ(outlines[1]->object, other);
    EXPECT_TRUE(outlines[1]->flags & Anchor::FlagNotDrawn);

    const auto crosses = ofKind(items, Anchor::KindCross);
    ASSERT_EQ(crosses.size(), 2u);
    expectPoint(device(10, 0), crosses[0]->points[0], "centre");
    EXPECT_FALSE(crosses[0]->flags & Anchor::FlagNotDrawn);
    EXPECT_TRUE(ofKind(items, Anchor::KindPolyline).empty());

    // Exports and playback carry no handles.
    render(0, Render::RenderTaskType::OneShot);
}

TEST_F(PreviewAnchors, MovingFocusObjectShowsItsSectionPointsAndPath)
{
    auto focus = place(1, {});
    output(focus).x.fromString("0,32,直線移動,0");
    scene->focusObject = focus;
    const auto items = render(50);

    const auto outlines = ofKind(items, Anchor::KindPolygon);
    // The current position (hidden while it moves) and the two points.
    ASSERT_EQ(outlines.size(), 3u);
    EXPECT_TRUE(outlines[0]->flags & Anchor::FlagNotDrawn);
    expectPoint(device(16 - 4, 3), outlines[0]->points[0], "current");
    EXPECT_EQ(outlines[1]->targetId, 0);
    EXPECT_EQ(outlines[2]->targetId, 1);
    EXPECT_TRUE(outlines[1]->flags & Anchor::FlagSectionPoint);
    expectPoint(device(-4, 3), outlines[1]->points[0], "start");
    expectPoint(device(32 - 4, 3), outlines[2]->points[0], "end");

    // 32 samples per section, a marker on every fourth.
    const auto paths = ofKind(items, Anchor::KindPolyline);
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(paths[0]->points.size(), 33u);
    expectPoint(device(0, 0), paths[0]->points.front(), "path start");
    expectPoint(device(16, 0), paths[0]->points[16], "path middle");
    expectPoint(device(32, 0), paths[0]->points.back(), "path end");
    EXPECT_EQ(ofKind(items, Anchor::KindPathMarker).size(), 9u);
}

TEST_F(PreviewAnchors, CoordinateTransformOffersItsPointOnTheFocusObjectOnly)
{
    auto move = registry->createEffect(L"座標");
    dynamic_cast<EffectItemNumber&>(*move->findItem(L"X")).setValueAt(-8, 0);
    auto focus = place(1, {move});
    auto other = place(2, {registry->createEffect(L"座標")});
    scene->focusObject = focus;
    const auto items = render(0);

    const auto points = ofKind(items, Anchor::KindFilterPoint);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0]->effect, move);
    EXPECT_EQ(points[0]->targetId, Anchor::TargetPosition);
    EXPECT_FALSE(points[0]->flags & Anchor::FlagNotDrawn);
    expectPoint(device(-8, 0), points[0]->points[0], "moved position");
    EXPECT_FLOAT_EQ(points[0]->position[0], -8.0f);
    // The still focus object's cross at the same place, in the style's
    // handle colour as a filter's, besides the two outputs' plain centres.
    EXPECT_EQ(ofKind(items, Anchor::KindCross).size(), 2u);
    const auto coloured = ofKind(items, Anchor::KindColorCross);
    ASSERT_EQ(coloured.size(), 1u);
    expectPoint(device(-8, 0), coloured[0]->points[0], "filter centre");
    const System::ColorRGBA style = System::Singleton<Setting::SettingService>::instance()->color.value("Anchor").toRGBA();
    EXPECT_EQ(coloured[0]->color, (std::array<float, 4>{style.r, style.g, style.b, style.a}));
}

} // namespace

namespace {

// A view exactly the scene's size: one pixel is one scene unit.
class SceneSizedView : public Anchor::AnchorEventOwner {
public:
    float viewWidth() const override { return W; }
    float viewHeight() const override { return H; }
};

} // namespace

TEST_F(PreviewAnchors, DraggingAHandleMovesTheValuesItStandsFor)
{
    auto focus = place(1, {});
    output(focus).x.fromString("0,32,直線移動,0");
    scene->focusObject = focus;
    const auto items = render(50);
    const auto outlines = ofKind(items, Anchor::KindPolygon);
    ASSERT_EQ(outlines.size(), 3u);
    SceneSizedView view;
    struct Case {
        size_t outline; // 0 current position, 1 start point, 2 end point
        int dx, dy;
        std::vector<double> x; // the X values afterwards
        double y;
    };
    // The end point moves the end value alone; the move handle moves every
    // point; pixels down are scene units down.
    for (const Case& c : {Case{2, 8, 0, {0, 40}, 0}, Case{1, -4, 6, {-4, 40}, 6}, Case{0, 2, -6, {-2, 42}, 0}}) {
        Anchor::AnchorEvent event(&view, *outlines[c.outline], Anchor::AnchorEvent::ModeDrag);
        // Two steps that add up to the offset.
        for (int step = 1; step <= 2; ++step) {
            event.lastX = c.dx * step / 2;
            event.lastY = c.dy * step / 2;
            EXPECT_TRUE(focus->effects[1]->anchorEvent(event));
        }
        auto& x = output(focus).x;
        for (size_t i = 0; i < c.x.size(); ++i)
            EXPECT_NEAR(x.getPointValue(int32_t(i)), c.x[i], 0.01) << c.outline << " point " << i;
        EXPECT_NEAR(output(focus).y.getPointValue(0), c.y, 0.01) << c.outline;
    }
}

TEST_F(PreviewAnchors, DoubleClickOnASectionPointMovesTheCursorToIt)
{
    auto focus = place(1, {}, 10, 100);
    output(focus).x.fromString("0,32,直線移動,0");
    scene->focusObject = focus;
    const auto items = render(50);
    const auto outlines = ofKind(items, Anchor::KindPolygon);
    ASSERT_EQ(outlines.size(), 3u);
    SceneSizedView view;
    Anchor::AnchorEvent event(&view, *outlines[2], Anchor::AnchorEvent::ModeDoubleClick);
    EXPECT_TRUE(focus->effects[1]->anchorEvent(event));
    EXPECT_EQ(scene->cursorFrame, 100);
    // The move handle is no section point: the cursor stays.
    Anchor::AnchorEvent move(&view, *outlines[0], Anchor::AnchorEvent::ModeDoubleClick);
    focus->effects[1]->anchorEvent(move);
    EXPECT_EQ(scene->cursorFrame, 100);
}

// A moving "座標" on the focus object: its current point (not drawn while
// it moves), one point per section point that holds a value, and its path;
// a section point's drag moves that value alone, the current point's every
// value.
TEST_F(PreviewAnchors, MovingCoordinateTransformShowsItsPointsAndPathAndDragsThem)
{
    auto move = registry->createEffect(L"座標");
    auto& x = dynamic_cast<EffectItemNumber&>(*move->findItem(L"X"));
    auto& y = dynamic_cast<EffectItemNumber&>(*move->findItem(L"Y"));
    x.fromString("0,32,直線移動,0");
    y.setValueAt(-6, 0);
    auto focus = place(1, {move});
    scene->focusObject = focus;
    const auto items = render(50);

    std::vector<const Anchor::AnchorItem*> points;
    for (const Anchor::AnchorItem* item : ofKind(items, Anchor::KindFilterPoint))
        if (item->effect == move)
            points.push_back(item);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0]->targetId, Anchor::TargetPosition);
    EXPECT_TRUE(points[0]->flags & Anchor::FlagNotDrawn);
    expectPoint(device(16, -6), points[0]->points[0], "current");
    EXPECT_EQ(points[1]->targetId, 0);
    EXPECT_EQ(points[2]->targetId, 1);
    for (size_t i : {1u, 2u}) {
        EXPECT_TRUE(points[i]->flags & Anchor::FlagSectionPoint) << i;
        EXPECT_FALSE(points[i]->flags & Anchor::FlagNotDrawn) << i;
    }
    expectPoint(device(0, -6), points[1]->points[0], "start");
    expectPoint(device(32, -6), points[2]->points[0], "end");
    // No cross while it moves: only the standard drawing's centre.
    EXPECT_EQ(ofKind(items, Anchor::KindCross).size(), 1u);
    const auto paths = ofKind(items, Anchor::KindPolyline);
    ASSERT_EQ(paths.size(), 1u);
    expectPoint(device(0, -6), paths[0]->points.front(), "path start");
    expectPoint(device(32, -6), paths[0]->points.back(), "path end");

    SceneSizedView view;
    struct Case {
        size_t point; // 0 current, 1 start, 2 end
        int dx, dy;
        double x0, x1, y0;
    };
    for (const Case& c : {Case{2, 8, 0, 0, 40, -6}, Case{1, -4, 2, -4, 40, -4}, Case{0, 2, 0, -2, 42, -4}}) {
        Anchor::AnchorEvent event(&view, *points[c.point], Anchor::AnchorEvent::ModeDrag);
        for (int step = 1; step <= 2; ++step) {
            event.lastX = c.dx * step / 2;
            event.lastY = c.dy * step / 2;
            EXPECT_TRUE(move->anchorEvent(event)) << c.point;
        }
        EXPECT_NEAR(x.getPointValue(0), c.x0, 0.01) << c.point;
        EXPECT_NEAR(x.getPointValue(1), c.x1, 0.01) << c.point;
        EXPECT_NEAR(y.getPointValue(0), c.y0, 0.01) << c.point;
    }
}

namespace {

// A user's style file may lack the handle colours. The render thread reads
// the style without adding to it (the file belongs to the user-interface
// thread) and draws the handle in its plain colour instead.
TEST_F(PreviewAnchors, AMissingHandleColourLeavesTheStyleFileUntouchedAndDrawsThePlainCross)
{
    const ::Test::TempDir folder;
    ::Test::writeFile(folder / "style.conf", "[Color]\r\nBackground=202020\r\n");
    System::IniFile& style = System::Singleton<Setting::SettingService>::instance()->styleFile;
    style.loadFile((folder / "style.conf").wstring());
    ASSERT_FALSE(style.getSection("Color").keys().contains("Anchor"));
    const size_t keysBefore = style.getSection("Color").keys().size();

    auto move = registry->createEffect(L"座標");
    auto focus = place(1, {move});
    scene->focusObject = focus;
    const auto items = render(0);

    EXPECT_EQ(style.getSection("Color").keys().size(), keysBefore);
    EXPECT_FALSE(style.getSection("Color").keys().contains("Anchor"));
    EXPECT_TRUE(ofKind(items, Anchor::KindColorCross).empty());
    EXPECT_EQ(ofKind(items, Anchor::KindCross).size(), 2u);
}

} // namespace
