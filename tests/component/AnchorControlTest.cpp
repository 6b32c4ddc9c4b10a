// The handle control on its own: which handle the pointer finds, what the
// effects receive for presses and drags, and one undo step per drag.
#include "component/AnchorControl.h"
#include "component/SettingComponent.h"

#include "PreviewFixture.h"

#include "support/WidgetDriver.h"
#include "window/ControlPanel.h"

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "media/ImageService.h"
#include "event/EventService.h"
#include "undo/UndoHistory.h"
#include "undo/UndoService.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Anchor;

// Fields are compared one by one in this order. In {1, 3, 20, 8, 10, 4} the target 3 is dragged,
// the pointer stands 20 right of and 8 below the press, and 10 and 4 of that came with this event.
// A press has mode 2 and four zeros.
struct Received {
    int32_t mode, targetId, lastX, lastY, deltaX, deltaY;
    bool operator==(const Received&) const = default;
};

// An effect that records the handle events it receives.
class RecordingEffect : public Effect::EffectBase {
public:
    explicit RecordingEffect(uint8_t role = Effect::RoleOutput) : EffectBase(L"記録", role, 1, 0) {}
    // The new instance gets the default role, not the role of this one.
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<RecordingEffect>(); }
    bool anchorEvent(AnchorEvent& event) override
    {
        // Recorded before anything else, so presses and double clicks appear in the list as well
        // as drags.
        received.push_back({event.mode, event.targetId, event.lastX, event.lastY, event.deltaX, event.deltaY});
        // A drag moves the value by its horizontal step.
        if (event.mode == AnchorEvent::ModeDrag)
            value.addValueAt(event.deltaX, 0);
        // The same answer goes back for presses and drags too; with the default false, ordinary
        // drags go ahead.
        return takesDoubleClick;
    }
    std::wstring getDisplayName() const override { return L"記録"; }

    // Adds up deltaX over the drag events, so the undo test can read the whole drag from one
    // number.
    Effect::EffectItemNumber value{items, L"V", 0, -1000, 1000, 1};
    std::vector<Received> received;
    bool takesDoubleClick = false;
};

// The control over a view of 200 x 100 pixels.
class Host : public AnchorControl {
public:
    Host(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h)
        : AnchorControl(container, x, y, w, h)
    {
        // The view is as large as the control, so one view pixel is one control pixel and a
        // normalised x of 0.1 lies at 100 + 0.1 * 100 = 110.
        viewRight = 200.0f;
        viewBottom = 100.0f;
    }
    void procPaint() override
    {
        // Paints the handles alone, with no picture under them, so the colours a test finds on the
        // canvas near a handle are the handle's own.
        if (canPaint())
            drawAnchors();
    }
};

// Members are built from top to bottom and destroyed in reverse, so the panel with its host goes
// first, while the services declared above it still exist. Keep new services above the panel.
class AnchorControlTest : public ::testing::Test {
protected:
    AnchorControlTest()
    {
        host = panel.add<Host>(20, 20, 200, 100);
        system.service().updateLayout();
    }

    // A move handle: a polygon 40 x 20 pixels around (cx, cy).
    AnchorItem& moveHandle(const Edit::ObjectPtr& object, const std::shared_ptr<RecordingEffect>& effect, float cx,
                           float cy)
    {
        // The reference returned is to an element of the host's own list. Finish with it before
        // adding or removing handles, and call layoutAnchors() afterwards, since hits are tested
        // on the laid-out positions.
        AnchorItem& item = host->anchors.items.emplace_back(KindPolygon, FlagInteractive | FlagObjectHandle, object,
                                                            effect, TargetPosition);
        item.points = {{cx - 0.2f, cy + 0.2f}, {cx - 0.2f, cy - 0.2f}, {cx + 0.2f, cy - 0.2f}, {cx + 0.2f, cy + 0.2f}};
        return item;
    }
    AnchorItem& point(int32_t kind, const std::shared_ptr<RecordingEffect>& effect, int32_t id, float x, float y,
                      uint32_t flags = FlagInteractive)
    {
        // The handle belongs to the fixture's object whatever effect is passed in.
        AnchorItem& item = host->anchors.items.emplace_back(kind, flags, object, effect, id);
        item.points = {{x, y}};
        return item;
    }
    // A point of the view (normalised) in canvas pixels.
    QPoint at(float x, float y) const { return QPoint(20 + int(100 + x * 100), 20 + int(50 - y * 50)); }
    // Tests compare this count before and after an action, so they don't depend on steps that were
    // there already.
    size_t undoSteps() const { return Undo::UndoService::instance()->history()->steps.size(); }

    System::Singleton<Media::ImageService> images;
    System::Singleton<Event::EventService> events;
    ::Test::WindowSystem system{400, 300};
    ::Test::EffectRegistry registry;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    ::Test::ControlPanel panel{system, L"anchors"};
    Host* host = nullptr;
    // On layer 0, which the tips show as Layer1. The effect below is not in the object's effect
    // list until a tip test puts it there.
    Edit::ObjectPtr object = std::make_shared<Edit::Object>(0, 0, 10);
    std::shared_ptr<RecordingEffect> effect = std::make_shared<RecordingEffect>();
};

TEST_F(AnchorControlTest, LowerKindThenNearerCentreWins)
{
    // The polygon is added first and covers x 80 to 120 and y 40 to 60, so it lies under both
    // points; being first in the list must not make it win.
    moveHandle(object, effect, 0.0f, 0.0f);
    point(KindPoint, effect, 1, 0.1f, 0.0f);
    point(KindPoint, effect, 2, -0.1f, 0.0f);
    // hitTest takes pixels of the view, without the control's offset of 20. The points lie at x
    // 110 and 90, so 112 is 2 pixels from the first and 22 from the second, and 88 is the mirror
    // case.
    host->layoutAnchors();
    // A point (kind 8) before the polygon (kind 9) around it; of two points
    // the one whose centre is nearer.
    AnchorItem* right = host->hitTest(112, 50);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->targetId, 1);
    AnchorItem* left = host->hitTest(88, 50);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->targetId, 2);
    // Outside the points, inside the polygon.
    host->anchors.items.resize(1);
    host->layoutAnchors();
    AnchorItem* inside = host->hitTest(85, 45);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->kind, KindPolygon);
    // 30 pixels to the right of the polygon's edge at 120.
    EXPECT_EQ(host->hitTest(150, 50), nullptr);
    // A handle that is never hit is passed over.
    host->anchors.items[0].flags |= FlagNeverHit;
    host->layoutAnchors();
    // The polygon's exact centre, so the flag alone can be the reason that nothing is found.
    EXPECT_EQ(host->hitTest(100, 50), nullptr);
}

TEST_F(AnchorControlTest, DraggingAPointSendsPressThenStepsAndMakesOneUndoStep)
{
    point(KindPoint, effect, 3, 0.0f, 0.0f);
    host->layoutAnchors();
    QWidget* canvas = system.canvas();
    const QPoint start = at(0, 0);
    // The pointer has to move onto the handle first: this sets hover.item, which is checked before
    // the press.
    QTest::mouseMove(canvas, start);
    ASSERT_NE(host->hover.item, nullptr);
    // Taken before the press, so a step opened by the press itself would be counted too.
    const size_t before = undoSteps();
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    QTest::mouseMove(canvas, start + QPoint(10, 4));
    QTest::mouseMove(canvas, start + QPoint(20, 8));
    // Arrow keys move the drag a pixel at a time.
    QTest::keyClick(canvas, Qt::Key_Right);
    // Y grows downwards, so Up takes the drag from 8 to 7.
    QTest::keyClick(canvas, Qt::Key_Up);
    // The keys have moved the drag to (21, 7) while the mouse is still at (20, 8). The release
    // must not send a further event that pulls the value back.
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, start + QPoint(20, 8));
    const std::vector<Received> expected{{2, 3, 0, 0, 0, 0},  {1, 3, 10, 4, 10, 4}, {1, 3, 20, 8, 10, 4},
                                         {1, 3, 21, 8, 1, 0}, {1, 3, 21, 7, 0, -1}};
    EXPECT_EQ(effect->received, expected);
    EXPECT_EQ(host->dragState, AnchorControl::DragNone);
    EXPECT_EQ(undoSteps(), before + 1);
    // The horizontal steps 10 + 10 + 1 + 0. A single undo below must take back all four drag
    // events together.
    EXPECT_EQ(effect->value.getPointValue(0), 21.0);
    Undo::UndoService::instance()->undo();
    EXPECT_EQ(effect->value.getPointValue(0), 0.0);
}

TEST_F(AnchorControlTest, ClickOnlyIconSendsOnePressAndNoDrag)
{
    AnchorItem& icon = point(KindImage, effect, TargetClippingView, 0, 0,
                             FlagInteractive | FlagScreenFixed | FlagClickOnly);
    // For this screen-fixed icon the points are two corners in pixels, not normalised positions.
    // They give its size of 32 x 32, and the layout moves it: 200 - 32 = 168 is the new left edge.
    icon.points = {{0, 0}, {32, 32}};
    host->layoutAnchors();
    // Stacked at the view's top right.
    EXPECT_EQ(icon.screenPoints, (std::vector<Point2>{{168, 0}, {200, 32}}));
    QWidget* canvas = system.canvas();
    const QPoint on(20 + 184, 20 + 16);
    QTest::mouseMove(canvas, on);
    QTest::mousePress(canvas, Qt::LeftButton, {}, on);
    // Goes from x 184 to 154, beyond the icon's left edge at 168, so an ordinary handle would have
    // received a drag step.
    QTest::mouseMove(canvas, on + QPoint(-30, 20));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, on + QPoint(-30, 20));
    EXPECT_EQ(effect->received, (std::vector<Received>{{2, TargetClippingView, 0, 0, 0, 0}}));
}

TEST_F(AnchorControlTest, DraggingOneSelectedObjectMovesEverySelectedObject)
{
    auto b = std::make_shared<Edit::Object>(1, 0, 10);
    auto c = std::make_shared<Edit::Object>(2, 0, 10);
    auto effectB = std::make_shared<RecordingEffect>(), effectC = std::make_shared<RecordingEffect>();
    auto other = std::make_shared<Edit::Object>(3, 0, 10);
    auto effectOther = std::make_shared<RecordingEffect>();
    // The four handles are 40 x 20 pixels and their centres lie far enough apart that none
    // overlap, so the press can hit the first one alone.
    moveHandle(object, effect, 0.0f, 0.0f);
    moveHandle(b, effectB, -0.7f, 0.6f);
    moveHandle(c, effectC, 0.7f, -0.6f);
    moveHandle(other, effectOther, 0.7f, 0.6f);
    host->layoutAnchors();
    Edit::EditService& service = *Edit::EditService::instance();
    // The fixture's object is not added here; it takes part as the one being pressed. The object
    // named other stays unselected and must hear nothing.
    service.addSelectObject(b, false);
    service.addSelectObject(c, false);
    QWidget* canvas = system.canvas();
    const QPoint start = at(0, 0);
    const size_t before = undoSteps();
    QTest::mouseMove(canvas, start);
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    QTest::mouseMove(canvas, start + QPoint(12, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, start + QPoint(12, 0));
    // The pressed handle hears the press, then all three the step.
    EXPECT_EQ(effect->received, (std::vector<Received>{{2, TargetPosition, 0, 0, 0, 0}, {1, TargetPosition, 12, 0, 12, 0}}));
    EXPECT_EQ(effectB->received, (std::vector<Received>{{1, TargetPosition, 12, 0, 12, 0}}));
    EXPECT_EQ(effectC->received, effectB->received);
    EXPECT_TRUE(effectOther->received.empty());
    // Three effects were changed, yet one undo takes the whole move back.
    EXPECT_EQ(undoSteps(), before + 1);
}

TEST_F(AnchorControlTest, DoubleClickTakenByTheEffectStartsNoDrag)
{
    // Makes anchorEvent() return true, which tells the control that the effect has dealt with the
    // double click.
    effect->takesDoubleClick = true;
    point(KindPoint, effect, 0, 0.0f, 0.0f, FlagInteractive | 0x80000);
    host->layoutAnchors();
    QWidget* canvas = system.canvas();
    const QPoint on = at(0, 0);
    QTest::mouseMove(canvas, on);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, on, 0);
    // Follows the click at once and in the same place, so it is the second press of a double
    // click. The button stays down while the drag state is checked; releasing first would make
    // DragNone prove nothing.
    QTest::mousePress(canvas, Qt::LeftButton, {}, on, 0);
    // An assertion that ends the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(effect->received.empty());
    EXPECT_EQ(effect->received.back().mode, AnchorEvent::ModeDoubleClick);
    EXPECT_EQ(host->dragState, AnchorControl::DragNone);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, on, 0);
}

TEST_F(AnchorControlTest, TipNamesTheLayerAndTheHandle)
{
    object->name = L"ロゴ";
    auto filter = std::make_shared<RecordingEffect>(Effect::RoleFilter);
    // The same effect class stands in all three roles, so the differing tips come from the role,
    // the target and the flags, not from the class.
    object->effects = {std::make_shared<RecordingEffect>(Effect::RoleInput), effect, filter};
    struct Case {
        std::shared_ptr<RecordingEffect> owner;
        int32_t id;
        uint32_t flags;
        std::wstring tip;
    };
    // The position handle of the output effect shows the object's name, the filter's handle the
    // effect's display name. Size handles and the clipping icon have fixed texts, and
    // FlagSourceSize changes the size text. Without FlagInteractive there is no tip.
    for (const Case& c : {Case{effect, TargetPosition, FlagInteractive, L"Layer1 : ロゴ"},
                          Case{filter, 0, FlagInteractive, L"Layer1 : 記録"},
                          Case{effect, 0, FlagInteractive | FlagSizeHandle, L"拡大率の変更"},
                          Case{effect, 0, FlagInteractive | FlagSizeHandle | FlagSourceSize, L"サイズの変更"},
                          Case{effect, TargetClippingView, FlagInteractive, L"クリッピングオブジェクトの視覚化"},
                          Case{effect, 0, 0, L""}}) {
        // The item is not added to the host: the tip is made from the item's own fields and needs
        // no layout.
        AnchorItem item(KindPoint, c.flags, object, c.owner, c.id);
        EXPECT_EQ(host->tipText(item), c.tip) << c.id;
    }
    // A deleted object's handle has no tip.
    object->layer = -1;
    EXPECT_EQ(host->tipText(AnchorItem(KindPoint, FlagInteractive, object, effect, 0)), L"");
}

TEST_F(AnchorControlTest, InvalidIconKindIsRefusedWhenDrawn)
{
    AnchorItem& icon = point(KindImage, effect, TargetClippingView, 0, 0, FlagInteractive | FlagScreenFixed);
    icon.points = {{0, 0}, {32, 32}};
    icon.imageKind = 5;
    // Stands outside the expectation, so the layout has to accept the bad kind and the exception
    // must come from drawing.
    host->layoutAnchors();
    EXPECT_THROW(host->drawAnchors(), std::exception);
}


// A drag whose moves carry the modifier keys, as the desktop reports them.
void dragWith(QWidget* canvas, QPoint from, std::initializer_list<QPoint> steps, Qt::KeyboardModifiers keys)
{
    // Steps are offsets from the press point, not from the step before. The first move carries no
    // keys and just puts the pointer over the handle.
    QTest::mouseMove(canvas, from);
    QTest::mousePress(canvas, Qt::LeftButton, keys, from);
    QPoint last = from;
    for (QPoint step : steps) {
        last = from + step;
        // QTest::mouseMove() takes no modifier keys, so the move is sent through mouseEvent().
        QTest::mouseEvent(QTest::MouseMove, canvas, Qt::NoButton, keys, last);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, keys, last);
}

// The axis is chosen anew at each move from the whole offset since the press. With Shift, (10, 4)
// becomes (10, 0); then (8, -30) becomes (0, -30), a step of (-10, -30) that also takes back the
// earlier 10. Unlocked, the second step is (8, -30) - (10, 4) = (-2, -34).
TEST_F(AnchorControlTest, ShiftLocksADragToTheLargerAxisUnlessTheHandleIsFree)
{
    struct Case {
        uint32_t flags;
        Qt::KeyboardModifiers keys;
        std::vector<Received> expected;
    };
    const Case cases[] = {
        {FlagInteractive, Qt::ShiftModifier, {{2, 3, 0, 0, 0, 0}, {1, 3, 10, 0, 10, 0}, {1, 3, 0, -30, -10, -30}}},
        {FlagInteractive | FlagFreeDrag, Qt::ShiftModifier,
         {{2, 3, 0, 0, 0, 0}, {1, 3, 10, 4, 10, 4}, {1, 3, 8, -30, -2, -34}}},
        {FlagInteractive, Qt::NoModifier, {{2, 3, 0, 0, 0, 0}, {1, 3, 10, 4, 10, 4}, {1, 3, 8, -30, -2, -34}}},
    };
    // Each case presses elsewhere, so that no press is the second of a
    // double click.
    float x = -0.5f;
    for (const Case& c : cases) {
        host->anchors.items.clear();
        // The hover points at an item that clear() has just destroyed, so it has to be reset along
        // with the list.
        host->hover = {};
        effect->received.clear();
        point(KindPoint, effect, 3, x, 0.0f, c.flags);
        host->layoutAnchors();
        dragWith(system.canvas(), at(x, 0), {QPoint(10, 4), QPoint(8, -30)}, c.keys);
        x += 0.5f;
        EXPECT_EQ(effect->received, c.expected) << c.flags << " " << int(c.keys);
    }
}

TEST_F(AnchorControlTest, CtrlPressOnASectionPointDragsTheObjectsMoveHandle)
{
    struct Case {
        Qt::KeyboardModifiers keys;
        int32_t dragged; // the target the drag events name
    };
    float x = -0.3f;
    // Point and move handle share a centre, and by kind the point wins the hit. Without Ctrl the
    // events therefore name target 1; with Ctrl both the press and the drag name the move handle's
    // target.
    for (const Case c : {Case{Qt::ControlModifier, TargetPosition}, Case{Qt::NoModifier, 1}}) {
        host->anchors.items.clear();
        host->hover = {};
        effect->received.clear();
        // The press of the previous case may have changed the selection, and a drag moves all
        // selected objects.
        Edit::EditService::instance()->clearSelectObject(false);
        moveHandle(object, effect, x, 0.0f);
        point(KindPoint, effect, 1, x, 0.0f);
        host->layoutAnchors();
        dragWith(system.canvas(), at(x, 0), {QPoint(12, 0)}, c.keys);
        x += 0.6f;
        EXPECT_EQ(effect->received, (std::vector<Received>{{2, c.dragged, 0, 0, 0, 0}, {1, c.dragged, 12, 0, 12, 0}}))
            << int(c.keys);
    }
}

// How many pixels of a box of the canvas are of the green of a section's
// start ("AnchorIn") or of the red of its end ("AnchorOut"), whatever their
// brightness (thin lines blend with the dark edge under them).
struct Hues {
    int green = 0, red = 0;
};
Hues huesIn(const QImage& image, QRect box)
{
    // A ratio keeps its value when a colour is darkened: (40, 100, 50) and (20, 50, 25) both count
    // as green. Greys and white have no leading channel, and black fails because the comparison is
    // strict.
    constexpr double lead = 1.5; // how far the channel leads the other two
    Hues hues;
    // QRect's bottom() and right() are the last row and column inside the box, hence <= in both
    // loops.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.green() > lead * p.red() && p.green() > lead * p.blue())
                ++hues.green;
            else if (p.red() > lead * p.green() && p.red() > lead * p.blue())
                ++hues.red;
        }
    return hues;
}

TEST_F(AnchorControlTest, SectionPointHandlesShowTheSectionTheSettingsWindowEdits)
{
    System::Singleton<Component::SettingComponent> settingScope;
    Component::SettingComponent& setting = *Component::SettingComponent::instance();
    // The display mode is a saved option: later tests see it, so it goes back.
    const auto savedMode = setting.options.sectionViewMode;
    // Section 1 runs from point 1 to point 2, so these two may be coloured while 0 and 3 stay
    // plain.
    setting.currentSection = 1;
    // Small outlines of the points 0 to 3 of a value, side by side.
    const float xs[] = {-0.6f, -0.2f, 0.2f, 0.6f};
    for (int32_t id = 0; id < 4; ++id) {
        AnchorItem& item = host->anchors.items.emplace_back(KindPolygon, FlagInteractive, object, effect, id);
        const float x = xs[id];
        // 20 x 20 pixels on screen, since 0.1 of the width and 0.2 of the height are 10 pixels
        // each.
        item.points = {{x - 0.1f, 0.2f}, {x - 0.1f, -0.2f}, {x + 0.1f, -0.2f}, {x + 0.1f, 0.2f}};
    }
    host->layoutAnchors();
    struct Case {
        int32_t mode;
        const char* colours; // per point: 'g' the section's start, 'r' its end, 'w' the plain colour
    };
    // Mode 2 marks both ends of the section, mode 1 its start alone.
    for (const Case c : {Case{2, "wgrw"}, Case{1, "wgww"}}) {
        setting.options.sectionViewMode = c.mode;
        host->procPaint();
        const QImage image = system.canvas()->grab().toImage();
        for (int32_t id = 0; id < 4; ++id) {
            const QPoint centre = at(xs[id], 0);
            // Reaches 14 pixels each way from the centre: enough for the outline at 10, and short
            // of the next one, which begins 30 pixels away.
            const Hues hues = huesIn(image, QRect(centre - QPoint(14, 14), QSize(29, 29)));
            const char expected = c.colours[id];
            // Checked in both directions: a plain point must show neither colour, and a coloured
            // one must not show the other.
            EXPECT_EQ(hues.green > 0, expected == 'g') << c.mode << " point " << id;
            EXPECT_EQ(hues.red > 0, expected == 'r') << c.mode << " point " << id;
        }
        ::Test::saveScreenshot(system.canvas(), c.mode == 2 ? "anchor-section-range" : "anchor-section-points");
    }
    // The checks in the loop are all EXPECT, which don't end the test, so this line is reached
    // even when a colour is wrong.
    setting.options.sectionViewMode = savedMode;
}

TEST_F(AnchorControlTest, TipOfAnUnnamedLayerSaysLayerInTheChosenLanguage)
{
    const std::filesystem::path languages(System::toUtf8(System::FileName::makeExpandedPath(L"%Language%")));
    std::filesystem::create_directories(languages);
    ::Test::writeFile(languages / "Tips.pll2", "[Name]\nLayer=Calque\n");
    // Names the language file without its extension. File and setting must both be in place before
    // the service below is created, as the language is expected to be active right after that.
    System::GlobalSetting::get().getOrCreateValue("Translate", "Language").text = "Tips";
    {
        System::Singleton<Translate::TranslateService> translateScope;
        ASSERT_TRUE(Translate::isActive());
        object->name = L"ロゴ";
        object->effects = {effect};
        // Just the word Layer is translated; the number and the object's name are put together as
        // in the untranslated tip.
        EXPECT_EQ(host->tipText(AnchorItem(KindPoint, FlagInteractive, object, effect, TargetPosition)),
                  L"Calque1 : ロゴ");
    }
    std::filesystem::remove(languages / "Tips.pll2");
    // The setting is global and outlives this test, so a later translate service would otherwise
    // look for the removed file.
    System::GlobalSetting::get().getOrCreateValue("Translate", "Language").text = "";
}

} // namespace
