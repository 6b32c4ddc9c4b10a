#include "SettingWindowFixture.h"

#include "component/EffectItemNumberControl.h"
#include "component/EffectTimeSettingComponent.h"
#include "effect/MovementBase.h"

namespace {

using namespace SettingTest;
using Curve = Component::EffectTimeSettingControl;

struct TimeSetting : SettingWindow {
    TimeSetting()
    {
        timeScope = std::make_unique<System::Singleton<Component::EffectTimeSettingComponent>>();
        panel().setArea(Window::AreaLeft);
        window().setArea(Window::AreaCenter);
        window().setVisible(true);
        system.service().updateLayout();
        QApplication::processEvents();
    }
    ~TimeSetting() override
    {
        timeScope.reset();
        QApplication::processEvents();
    }
    Component::EffectTimeSettingComponent& window() { return *Component::EffectTimeSettingComponent::instance(); }
    Curve& curve() { return *window().curve; }
    QPoint screenOf(const Curve::ControlAnchor& a)
    {
        const Curve& c = curve();
        return QPoint(c.controlRect.x + static_cast<int>(c.plotWidth * a.x) + Curve::plotMargin,
                      c.controlRect.y + static_cast<int>((1 - a.y) * c.plotHeight) + Curve::plotMargin);
    }
    std::unique_ptr<System::Singleton<Component::EffectTimeSettingComponent>> timeScope;
};

TEST_F(TimeSetting, ATimeControlledMovementIsEditedPointByPointWithUndo)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    EXPECT_EQ(curve().targetItem, nullptr);
    auto* number = rowOf<Component::EffectItemNumberControl>(input(object).x);
    ASSERT_NE(number, nullptr);
    // Choosing a time-controlled movement makes the item the window's target.
    chooseFromPopup(QString::fromStdWString(L"直線移動(時間制御)"));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(number->label->visibleRect));
    settle();
    ASSERT_EQ(curve().targetItem, &input(object).x);
    EXPECT_EQ(curve().anchors.size(), 2u);
    const std::string straight = saveText("straight.plp2");

    // A point added at the centre from the context menu.
    chooseFromPopup(QString::fromStdWString(L"制御点を追加"));
    QTest::mouseClick(canvas(), Qt::RightButton, {}, centreOf(curve().visibleRect));
    settle();
    ASSERT_EQ(curve().anchors.size(), 3u);
    EXPECT_EQ(input(object).x.curve.size(), 12u);
    const Curve::ControlAnchor added = curve().anchors[1];
    EXPECT_NEAR(added.x, 0.5, 0.02);
    EXPECT_NEAR(added.y, 0.5, 0.02);

    // Dragged up: one undo step; the first and last points stay at x 0 and 1.
    const QPoint at = screenOf(added);
    QTest::mouseMove(canvas(), at + QPoint(40, 40));
    QTest::mouseMove(canvas(), at);
    ASSERT_EQ(curve().hoverKind, Curve::KindMiddle);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, at);
    for (int dy = 5; dy <= 60; dy += 5)
        QTest::mouseMove(canvas(), at + QPoint(0, -dy));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, at + QPoint(0, -60));
    EXPECT_GT(curve().anchors[1].y, added.y + 0.05);
    EXPECT_EQ(input(object).x.curve[4 + 1], curve().anchors[1].y);
    EXPECT_EQ(curve().anchors.front().x, 0.0);
    EXPECT_EQ(curve().anchors.back().x, 1.0);
    window().procPaint();
    ::Test::saveScreenshot(canvas(), "time-setting-window");

    undo.undo();
    EXPECT_DOUBLE_EQ(curve().anchors[1].y, added.y); // the window follows the undo
    undo.undo();
    EXPECT_EQ(curve().anchors.size(), 2u);
    EXPECT_EQ(saveText("undone.plp2"), straight);
}

TEST_F(TimeSetting, StoredCurvesReadAndWriteInTheirShortForms)
{
    struct Case {
        std::vector<double> stored;
        size_t points;
        std::vector<double> written;
    };
    const Case cases[] = {
        {{}, 2, {}},
        {{0.1, 0.2, 0.3, 0.4, 0.5}, 2, {}},              // not a multiple of 4: the straight line
        {{0.5, 0.0, 0.5, 0.0}, 2, {0.5, 0.0, 0.5, 0.0}}, // one segment
        {{0.3, 0.3, 0.7, 0.7}, 2, {}},                  // equal handle extents: straight again
        {{0, 0, 0.2, 0, 0.5, 0.8, 0.1, 0, 1, 1, 0.2, 0}, 3, {0, 0, 0.2, 0, 0.5, 0.8, 0.1, 0, 1, 1, 0.2, 0}},
    };
    for (const Case& c : cases) {
        curve().setControlAnchors(c.stored);
        EXPECT_EQ(curve().anchors.size(), c.points) << c.stored.size();
        EXPECT_EQ(curve().getControlValues(), c.written) << c.stored.size();
    }
}

} // namespace
