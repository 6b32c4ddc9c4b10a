// The placement submenu every docked panel ends its context menu with,
// chosen from the timeline's own right-click menu: the timeline moved along
// the bottom area past its neighbours and back, each move greying what can
// no longer act.
#include "TimelineFixture.h"

#include <array>

namespace TimelineTest {
namespace {

constexpr float tolerance = 1e-4f;
constexpr wchar_t placementMenu[] = L"ウィンドウ配置";
constexpr wchar_t moveMenu[] = L"ウィンドウの移動";

using Edges = std::array<float, 4>;

// The timeline between two panels in the bottom area, each the full height.
class TimelineMoves : public TimelineFixture {
protected:
    TimelineMoves()
    {
        before = windows->addPanel(L"before the timeline", {0.0f, 0.0f, 0.3f, 1.0f, Window::AreaBottom, true});
        after = windows->addPanel(L"after the timeline", {0.7f, 0.0f, 1.0f, 1.0f, Window::AreaBottom, true});
        panel().area = Window::AreaBottom;
        const Edges middle{0.3f, 0.0f, 0.7f, 1.0f};
        std::copy(middle.begin(), middle.end(), panel().edges);
        windows->service().updateLayout();
    }

    static Edges edgesOf(const Window::WindowClient& client)
    {
        return {client.edges[0], client.edges[1], client.edges[2], client.edges[3]};
    }

    // The right click on an empty row of the timeline, with the enabled
    // state of each move item; the item `choice` is chosen, or none.
    std::map<std::wstring, bool> moveItems(const std::wstring& choice)
    {
        std::map<std::wstring, bool> states;
        const auto read = [&states](QMenu* menu) {
            for (QAction* placement : menu->actions()) {
                if (placement->text().toStdWString() != placementMenu || !placement->menu())
                    continue;
                for (QAction* moves : placement->menu()->actions())
                    if (moves->text().toStdWString() == moveMenu && moves->menu())
                        for (QAction* item : moves->menu()->actions())
                            states[item->text().toStdWString()] = item->isEnabled();
            }
        };
        if (choice.empty())
            chooseMenuPath({}, read);
        else
            chooseMenuPath({placementMenu, moveMenu, choice}, read);
        QTest::mouseClick(canvas(), Qt::RightButton, {}, at(6, 10));
        return states;
    }

    ::testing::AssertionResult placed(const Window::WindowClient& client, const Edges& expected)
    {
        const Edges edges = edgesOf(client);
        for (size_t i = 0; i < edges.size(); ++i)
            if (std::abs(edges[i] - expected[i]) > tolerance)
                return ::testing::AssertionFailure() << "edge " << i << " is " << edges[i] << ", not " << expected[i];
        return ::testing::AssertionSuccess();
    }

    ::Test::TestPanel* before = nullptr;
    ::Test::TestPanel* after = nullptr;
};

TEST_F(TimelineMoves, MovedToTheEndUpAndToTheStartAlongItsArea)
{
    const Edges first = edgesOf(*before), middle = edgesOf(panel()), last = edgesOf(*after);
    ASSERT_LT(before->clientRect.x, panel().clientRect.x);
    ASSERT_LT(panel().clientRect.x, after->clientRect.x);
    const int width = panel().clientRect.width;
    using States = std::map<std::wstring, bool>;
    // In the middle every move can act.
    EXPECT_EQ(moveItems(L""),
              (States{{L"先頭に移動", true}, {L"上に移動", true}, {L"下に移動", true}, {L"最後に移動", true}}));
    const Window::Rect from = panel().clientRect;
    const QImage beforeMove = canvas()->grab().toImage();
    moveItems(L"最後に移動");
    // The panel after it moves back by the timeline's width; the timeline
    // ends the area, keeping its size.
    EXPECT_TRUE(placed(panel(), {0.6f, middle[1], 1.0f, middle[3]}));
    EXPECT_TRUE(placed(*after, {0.3f, last[1], 0.6f, last[3]}));
    EXPECT_TRUE(placed(*before, first));
    EXPECT_GT(panel().clientRect.x, after->clientRect.x);
    EXPECT_NEAR(panel().clientRect.width, width, 1);
    // The window shows the timeline's corner (scene button, ruler, first
    // rows) at its new place.
    const QImage afterMove = canvas()->grab().toImage();
    ::Test::saveScreenshot(afterMove, "timeline-moved-last");
    const Window::Rect& to = panel().clientRect;
    const QSize corner(panel().header->controlRect.width, 4 * area().rowHeight);
    const QRect was(QPoint(from.x, from.y), corner), is(QPoint(to.x, to.y), corner);
    EXPECT_EQ(afterMove.copy(is), beforeMove.copy(was));
    EXPECT_NE(afterMove.copy(was), beforeMove.copy(was));

    // Last: nothing moves it further; one step up exchanges its place with
    // the panel before it.
    EXPECT_EQ(moveItems(L"上に移動"),
              (States{{L"先頭に移動", true}, {L"上に移動", true}, {L"下に移動", false}, {L"最後に移動", false}}));
    EXPECT_TRUE(placed(panel(), {0.3f, middle[1], 0.6f, middle[3]}));
    EXPECT_TRUE(placed(*after, {0.6f, last[1], 1.0f, last[3]}));

    // To the start: the panel before it moves on by the timeline's width.
    moveItems(L"先頭に移動");
    EXPECT_TRUE(placed(panel(), {0.0f, middle[1], 0.3f, middle[3]}));
    EXPECT_TRUE(placed(*before, {0.3f, first[1], 0.6f, first[3]}));
    EXPECT_TRUE(placed(*after, {0.6f, last[1], 1.0f, last[3]}));
    EXPECT_LT(panel().clientRect.x, before->clientRect.x);
    EXPECT_EQ(moveItems(L""),
              (States{{L"先頭に移動", false}, {L"上に移動", false}, {L"下に移動", true}, {L"最後に移動", true}}));
    // The timeline still answers at its new place.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(3, 12));
    EXPECT_EQ(scene().cursorLayer, 3);
}

} // namespace
} // namespace TimelineTest
