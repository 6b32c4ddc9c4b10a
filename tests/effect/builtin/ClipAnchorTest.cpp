// The side handles of the rectangular clip: where a preview frame puts
// them, which value point each edits, and what a drag through the handle
// event does to the four sides, undone as one step.
#include "BuiltinFixture.h"

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/builtin/ClipFilters.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "undo/UndoHistory.h"
#include "undo/UndoService.h"

using namespace Effect;

namespace {

constexpr int W = 64, H = 48;
constexpr float Tolerance = 1e-4f;

struct Settings {
    Settings() { scope.instance()->config.value("TemporaryImageCacheSize").text = "16588800"; }
    System::Singleton<Setting::SettingService> scope;
};

// A view exactly the scene's size: one pixel is one scene unit.
class SceneSizedView : public Anchor::AnchorEventOwner {
public:
    float viewWidth() const override { return W; }
    float viewHeight() const override { return H; }
};

class ClipAnchors : public BuiltinTest::BuiltinRegistry {
protected:
    Settings settings;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    std::unique_ptr<Render::RenderVideoWorker> worker;
    Edit::Scene* scene = nullptr;
    SceneSizedView view;

    void SetUp() override
    {
        scene = edit.instance()->currentScene().get();
        scene->width = W;
        scene->height = H;
        worker = std::make_unique<Render::RenderVideoWorker>();
    }
    void TearDown() override { worker.reset(); }

    // A filter object over the whole frame whose one filter is the clip.
    std::shared_ptr<ClipFilter> placeFilterObject(int layer = 1, int start = 0, int end = 100)
    {
        auto object = scene->createObject(layer, start, end);
        auto clip = std::dynamic_pointer_cast<ClipFilter>(registry->createEffect(ClipFilter::Name));
        object->effects = {registry->createEffect(L"フィルタオブジェクト"), clip};
        scene->focusObject = object;
        return clip;
    }

    std::vector<Anchor::AnchorItem> handles(int32_t frame)
    {
        scene->updateLayers();
        std::vector<Anchor::AnchorItem> items;
        worker->requestRenderingFrame(Render::RenderTaskType::EditPreview, frame,
                                      [&](int32_t, Media::RenderBuffer&, Anchor::AnchorList* anchors) {
                                          if (anchors)
                                              items = anchors->items;
                                      });
        worker->sectionThread().waitAllTasks();
        worker->objectThread().waitAllTasks();
        std::vector<Anchor::AnchorItem> points;
        for (const auto& item : items)
            if (item.kind == Anchor::KindItemPoint)
                points.push_back(item);
        return points;
    }

    static const Anchor::AnchorItem* withFlag(const std::vector<Anchor::AnchorItem>& items, uint32_t flag)
    {
        for (const auto& item : items)
            if (item.flags & flag)
                return &item;
        return nullptr;
    }

    // A scene pixel position (from the centre, y down) in device coordinates.
    static Anchor::Point2 device(float x, float y) { return {x / (W / 2.0f), -y / (H / 2.0f)}; }

    // A drag of the handle by (dx, dy) pixels in two steps, recorded the way
    // the preview records a drag: the effect before the press, one commit
    // after the release.
    void drag(const Anchor::AnchorItem& handle, int dx, int dy)
    {
        undo.instance()->pushEffectUpdate(handle.effect);
        Anchor::AnchorEvent event(&view, handle, Anchor::AnchorEvent::ModeDrag);
        for (int step = 1; step <= 2; ++step) {
            event.lastX = dx * step / 2;
            event.lastY = dy * step / 2;
            EXPECT_TRUE(handle.effect->anchorEvent(event));
        }
        undo.instance()->commit();
    }
    // The steps that can be undone (a commit drops the undone ones).
    size_t undoSteps() const
    {
        const Undo::UndoHistory& history = *undo.instance()->history();
        return history.steps.size() - size_t(history.cursor);
    }
};

TEST_F(ClipAnchors, FilterObjectHandlesSitOnTheCutLines)
{
    auto clip = placeFilterObject();
    clip->top.setValueAt(4, 0);
    clip->bottom.setValueAt(2, 0);
    clip->left.setValueAt(6, 0);
    clip->right.setValueAt(8, 0);
    const auto items = handles(0);
    ASSERT_EQ(items.size(), 4u);
    struct Row {
        uint32_t flag;
        Anchor::Point2 at;
    };
    for (const Row& row : {Row{ClipFilter::FlagLeft, device(6 - W / 2.0f, 0)},
                           Row{ClipFilter::FlagTop, device(0, 4 - H / 2.0f)},
                           Row{ClipFilter::FlagRight, device(W / 2.0f - 8, 0)},
                           Row{ClipFilter::FlagBottom, device(0, H / 2.0f - 2)}}) {
        const Anchor::AnchorItem* item = withFlag(items, row.flag);
        ASSERT_NE(item, nullptr) << row.flag;
        EXPECT_EQ(item->effect, clip);
        EXPECT_EQ(item->targetId, 0) << row.flag;
        ASSERT_FALSE(item->points.empty());
        EXPECT_NEAR(item->points[0][0], row.at[0], Tolerance) << row.flag;
        EXPECT_NEAR(item->points[0][1], row.at[1], Tolerance) << row.flag;
    }
}

TEST_F(ClipAnchors, DraggingAHandleMovesItsSideAsOneUndoStep)
{
    struct Case {
        uint32_t flag;
        int dx, dy;
        double left, right, top, bottom;
    };
    int layer = 0;
    // Inward cuts more; the other axis of the pointer changes nothing; a
    // side never goes below 0.
    for (const Case& c : {Case{ClipFilter::FlagLeft, 6, 3, 6, 0, 0, 0}, Case{ClipFilter::FlagRight, -4, 0, 0, 4, 0, 0},
                          Case{ClipFilter::FlagTop, 5, 8, 0, 0, 8, 0}, Case{ClipFilter::FlagBottom, 0, -6, 0, 0, 0, 6},
                          Case{ClipFilter::FlagLeft, -5, 0, 0, 0, 0, 0}}) {
        auto clip = placeFilterObject(++layer);
        const auto items = handles(0);
        const Anchor::AnchorItem* handle = withFlag(items, c.flag);
        ASSERT_NE(handle, nullptr) << c.flag;
        const size_t before = undoSteps();
        drag(*handle, c.dx, c.dy);
        EXPECT_NEAR(clip->left.getPointValue(0), c.left, 0.01) << c.flag;
        EXPECT_NEAR(clip->right.getPointValue(0), c.right, 0.01) << c.flag;
        EXPECT_NEAR(clip->top.getPointValue(0), c.top, 0.01) << c.flag;
        EXPECT_NEAR(clip->bottom.getPointValue(0), c.bottom, 0.01) << c.flag;
        // A drag that changes nothing leaves no step.
        const bool changed = c.left + c.right + c.top + c.bottom > 0;
        EXPECT_EQ(undoSteps(), before + (changed ? 1 : 0)) << c.flag;
        if (changed)
            undo.instance()->undo();
        for (const EffectItemNumber* side : {&clip->left, &clip->right, &clip->top, &clip->bottom})
            EXPECT_EQ(side->getPointValue(0), 0.0) << c.flag;
    }
}

TEST_F(ClipAnchors, MovingSideOffersItsHandleOnlyOnItsPoints)
{
    auto clip = placeFilterObject();
    clip->left.fromString("0,10,直線移動,0");
    // Inside the section the moving side has no handle; a still side edits
    // every point.
    auto inside = handles(50);
    EXPECT_EQ(withFlag(inside, ClipFilter::FlagLeft), nullptr);
    const Anchor::AnchorItem* top = withFlag(inside, ClipFilter::FlagTop);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->targetId, EffectItemNumber::AllPoints);

    // The end frame edits the last point alone.
    auto atEnd = handles(100);
    const Anchor::AnchorItem* left = withFlag(atEnd, ClipFilter::FlagLeft);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->targetId, 1);
    drag(*left, 4, 0);
    EXPECT_NEAR(clip->left.getPointValue(0), 0, 0.01);
    EXPECT_NEAR(clip->left.getPointValue(1), 14, 0.01);
}

TEST_F(ClipAnchors, NoHandlesForAnObjectNotInFocusOrALockedClip)
{
    auto clip = placeFilterObject();
    EXPECT_EQ(handles(0).size(), 4u);
    clip->locked = 1;
    EXPECT_TRUE(handles(0).empty());
    clip->locked = 0;
    scene->focusObject.reset();
    EXPECT_TRUE(handles(0).empty());
}

} // namespace
