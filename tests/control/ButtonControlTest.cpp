/*
 * Places buttons, labels, an in-place value field and a layout node in panels and checks
 * callbacks, state fields, rectangles or grabbed pixels, mostly after mouse, key or wheel events
 * sent to the canvas. Points for events and pixels come from visibleRect, so updateLayout has to
 * run after the controls are added and before the first event or grab. The recording callbacks
 * write to locals of the test, which also shows the order of the calls. The hover tip test swaps a
 * shared link and puts it back at its end.
 */
#include "window/ControlPanel.h"

#include "control/ButtonControl.h"
#include "control/ButtonInputControl.h"
#include "control/TextClearButtonControl.h"
#include "control/TextControl.h"
#include "resource/TextLayout.h"
#include "setting/SettingService.h"
#include "support/Screenshots.h"
#include "support/WidgetDriver.h"
#include "system/Singleton.h"
#include "window/Menu.h"
#include "window/ToolTips.h"
#include "window/WindowCanvas.h"
#include "window/WindowMouseService.h"
#include "window/WindowLinks.h"
#include "window/WindowMessage.h"

#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

using ::Test::ControlPanel;
using ::Test::WindowSystem;

// The result is in canvas coordinates and is right only once updateLayout has set visibleRect.
// Halves are rounded down: a 120 by 30 control gives the offset (60, 15).
QPoint centreOf(const Window::WindowControl& control)
{
    const Window::Rect& r = control.visibleRect;
    return QPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// Grabs the whole canvas anew at each call, so the colour is that of the present state and not of
// an earlier picture. dx and dy count from the control's top left corner.
QRgb pixelIn(WindowSystem& system, const Window::WindowControl& control, int dx, int dy)
{
    const QImage picture = system.canvas()->grab().toImage();
    return picture.pixel(control.visibleRect.x + dx, control.visibleRect.y + dy);
}

TEST(ButtonControl, AClickRunsOnThePressAndTheLookFollowsTheMouse)
{
    WindowSystem system(500, 300);
    ControlPanel panel(system, L"buttons");
    auto* button = panel.add<Control::TextButtonControl>(20, 20, 120, 30);
    button->text = L"実行";
    system.service().updateLayout();
    int clicks = 0;
    bool pressedDuringClick = false;
    button->setClickCallback([&](Control::ButtonControl* b) {
        ++clicks;
        // Taken inside the callback to show that the pressed state is already set when the click
        // is reported.
        pressedDuringClick = b->pressed;
    });

    QTest::mousePress(system.canvas(), Qt::LeftButton, {}, centreOf(*button));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(pressedDuringClick);
    // Pressed look ("ButtonBodyPress") until the release; the frame is 2 px.
    EXPECT_EQ(pixelIn(system, *button, 4, 4), ::Test::styleColor("2a5d9f"));
    QTest::mouseRelease(system.canvas(), Qt::LeftButton, {}, centreOf(*button));
    EXPECT_FALSE(button->pressed);
    EXPECT_EQ(pixelIn(system, *button, 4, 4), ::Test::styleColor("5f646c")); // hovered

    // Text is drawn: light pixels in the middle of the button.
    const QImage picture = system.canvas()->grab().toImage();
    ::Test::saveScreenshot(picture.copy(button->visibleRect.x, button->visibleRect.y, 120, 30), "text-button-hover");
    // Each comparison adds 0 or 1, so this counts the pixels with a grey above 170. The hovered
    // fill 5f646c has a grey of 99 and adds nothing, which leaves the drawn letters.
    int light = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            light += qGray(picture.pixel(button->visibleRect.x + x, button->visibleRect.y + y)) > 170;
    EXPECT_GT(light, 10);

    button->enabled = false;
    button->procPaint();
    EXPECT_EQ(pixelIn(system, *button, 4, 4), ::Test::styleColor("26282c"));
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, centreOf(*button));
    EXPECT_EQ(clicks, 1);
}

TEST(ButtonControl, CheckButtonInvertsBeforeItsCallback)
{
    WindowSystem system(400, 300);
    ControlPanel panel(system, L"checks");
    auto* check = panel.add<Control::CheckButtonControl>(10, 10, 24, 24);
    system.service().updateLayout();
    std::vector<bool> seen;
    // The box starts unchecked, so a callback that runs after the inversion sees true and then
    // false; one that ran before it would see false and then true.
    check->setCheckCallback([&](Control::CheckButtonControl* c) { seen.push_back(c->checked); });
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, centreOf(*check));
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, centreOf(*check) + QPoint(1, 0));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // Setting the state from the owner does not call back.
    check->checked = true;
    EXPECT_EQ(seen.size(), 2u);
    ::Test::saveScreenshot(system.canvas()->grab().toImage().copy(0, 0, 60, 60), "check-button");
}

TEST(RepeatClickButtonControl, ClicksAtThePressThenAfterTheDelayAtTheRepeatRate)
{
    WindowSystem system(400, 300);
    ControlPanel panel(system, L"repeat");
    auto* button = panel.add<Control::RepeatClickButtonControl>(10, 10, 24, 24);
    system.service().updateLayout();
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    // Set before the press that uses them. With 60 and 20 the held button should click at the
    // press and then at about 60, 80 and 100, which makes the four clicks awaited below.
    settings->keyRepeatDelay = 60;
    settings->keyRepeatInterval = 20;
    std::vector<std::string> events;
    button->pressCallback = [&](Control::RepeatClickButtonControl*) { events.push_back("press"); };
    button->setClickCallback([&](Control::ButtonControl*) { events.push_back("click"); });
    button->releaseCallback = [&](Control::RepeatClickButtonControl*) { events.push_back("release"); };

    // Released before the delay: exactly one click.
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, centreOf(*button));
    EXPECT_EQ(events, (std::vector<std::string>{"press", "click", "release"}));
    // An id of 0 means that no repeat is pending, so no late click can follow the release.
    EXPECT_EQ(button->repeatTimer.id(), 0u);

    // Held: the clicks go on until the release, and stop there.
    events.clear();
    QTest::mousePress(system.canvas(), Qt::LeftButton, {}, centreOf(*button));
    // The press callback and the first click have both come by the time mousePress returns,
    // without waiting for the delay.
    EXPECT_EQ(events.size(), 2u);
    // The count includes the click made at the press, so reaching 4 takes three repeats: one after
    // the delay and two at the interval.
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(std::count(events.begin(), events.end(), "click") >= 4); }));
    QTest::mouseRelease(system.canvas(), Qt::LeftButton, {}, centreOf(*button));
    EXPECT_EQ(events.back(), "release");
    EXPECT_EQ(button->repeatTimer.id(), 0u);
}

TEST(TextButtonWheelControl, TakesTheWheelOnlyWhileHovered)
{
    WindowSystem system(400, 300);
    ControlPanel panel(system, L"wheel");
    auto* button = panel.add<Control::TextButtonWheelControl>(10, 10, 100, 24);
    button->text = L"x1.0";
    system.service().updateLayout();
    std::vector<int32_t> deltas;
    button->wheelCallback = [&](Control::TextButtonWheelControl*, int32_t delta) { deltas.push_back(delta); };
    // The button takes the wheel while it is hovered, so the pointer has to be brought over it
    // before the first turn.
    QTest::mouseMove(system.canvas(), centreOf(*button));
    ::Test::turnWheel(system.canvas(), centreOf(*button), 120);
    ::Test::turnWheel(system.canvas(), centreOf(*button), -240);
    // The callback gets the delta as it was sent, sign and size included: the turn by -240 arrives
    // as one call and is not split into two of -120.
    EXPECT_EQ(deltas, (std::vector<int32_t>{120, -240}));
    // The owner may refuse the wheel.
    button->wheelAccept = [](Control::TextButtonWheelControl*) { return false; };
    ::Test::turnWheel(system.canvas(), centreOf(*button), 120);
    EXPECT_EQ(deltas.size(), 2u);
}

TEST(ButtonInputControl, EditsInPlaceKeepsOnlyMatchingValuesAndFramesOneChange)
{
    WindowSystem system(400, 300);
    ControlPanel panel(system, L"value");
    auto* field = panel.add<Control::ButtonInputControl>(10, 10, 120, 26);
    system.service().updateLayout();
    // The pattern judges the whole value: six letters or digits, or nothing at all. The editor's
    // filter on the next line works on single characters and keeps others from being entered.
    field->setValuePattern(L"^([0-9a-zA-Z]{6}|)$");
    field->editor.setInputFilter(L"[0-9a-zA-Z]");
    field->emptyText = L"未指定";
    field->defaultText = L"000000";
    std::vector<std::wstring> log;
    field->changeCallback = [&](Control::ButtonInputControl* f) { log.push_back(f->text); };
    field->changeBeganCallback = [&](Control::ButtonInputControl*) { log.push_back(L"began"); };
    field->changeEndedCallback = [&](Control::ButtonInputControl*) { log.push_back(L"ended"); };
    // Sets the value without calling back: the log is not cleared afterwards, and the later check
    // still finds "began" as its first and only entry.
    field->setText(L"ff0000", false, false);
    EXPECT_EQ(field->text, L"ff0000");
    field->procPaint();
    ::Test::saveScreenshot(system.canvas()->grab().toImage().copy(0, 0, 140, 40), "value-field");

    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, centreOf(*field));
    ASSERT_TRUE(field->editor.shown);
    ASSERT_TRUE(field->editor.focused);
    EXPECT_EQ(field->editor.text, L"ff0000");
    // The whole text is selected: typing replaces it; 5 characters do not match.
    QTest::keyClicks(system.canvas(), "12-345");
    // The filter drops the hyphen, which leaves five characters. The pattern refuses them, so the
    // field's own text stays ff0000 and no change is logged. The sixth character completes 123456,
    // and that is taken over at once, before Return.
    EXPECT_EQ(field->editor.text, L"12345");
    EXPECT_EQ(log, (std::vector<std::wstring>{L"began"}));
    EXPECT_EQ(field->text, L"ff0000");
    QTest::keyClicks(system.canvas(), "6");
    EXPECT_EQ(field->text, L"123456");
    QTest::keyClick(system.canvas(), Qt::Key_Return);
    EXPECT_FALSE(field->editor.shown);
    EXPECT_TRUE(field->button.shown);
    // One edit gives one pair of began and ended around its changes, so an owner can treat
    // everything between the two as a single step.
    EXPECT_EQ(log, (std::vector<std::wstring>{L"began", L"123456", L"ended"}));

    // Emptying the editor makes the value the default text first.
    log.clear();
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, centreOf(*field));
    QTest::keyClick(system.canvas(), Qt::Key_Backspace);
    // Entry 0 is the beginning of the edit, so entry 1 is the first change reported. The pattern
    // would accept the empty text, yet the default 000000 is what arrives.
    EXPECT_EQ(log.at(1), L"000000");

    // Disabled: the "Grouping" fill and no text.
    QTest::keyClick(system.canvas(), Qt::Key_Escape);
    field->enabled = false;
    field->procPaint();
    const QImage picture = system.canvas()->grab().toImage();
    // Samples the middle row of the 26 pixel high field every 7 pixels, from 2 to 114. Text drawn
    // there would cross this row and could change a sample.
    for (int x = 2; x < 118; x += 7)
        EXPECT_EQ(picture.pixel(field->visibleRect.x + x, field->visibleRect.y + 13), ::Test::styleColor("2a2c30"));
}

TEST(TextClearButtonControl, ShowsTheClearButtonWhileHoveredAndClearsFromIt)
{
    WindowSystem system(400, 300);
    ControlPanel panel(system, L"clear");
    auto* label = panel.add<Control::TextClearButtonControl>(10, 10, 160, 24);
    label->text = L"filter";
    system.service().updateLayout();
    int clears = 0;
    label->clearCallback = [&](Control::TextClearButtonControl*) { ++clears; };
    // Both points lie on the middle row of the 160 by 24 label: one 10 pixels from the left over
    // the text, the other 10 pixels from the right over the clear button.
    const QPoint textPoint(label->visibleRect.x + 10, label->visibleRect.y + 12);
    const QPoint clearPoint(label->visibleRect.x + 150, label->visibleRect.y + 12);
    QTest::mouseMove(system.canvas(), textPoint);
    EXPECT_TRUE(label->clearShown);
    EXPECT_FALSE(label->clearHot);
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, textPoint);
    // The clear button is already shown at this point, yet a click beside it must not clear.
    EXPECT_EQ(clears, 0);
    QTest::mouseMove(system.canvas(), clearPoint);
    EXPECT_TRUE(label->clearHot);
    ::Test::saveScreenshot(system.canvas()->grab().toImage().copy(0, 0, 180, 40), "text-clear-button");
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, clearPoint);
    EXPECT_EQ(clears, 1);
    // The pointer still rests on the spot, so it is the click that hides the button here, not a
    // leave.
    EXPECT_FALSE(label->clearShown);
    // Leaving hides it even over the button.
    QTest::mouseMove(system.canvas(), textPoint);
    QTest::mouseMove(system.canvas(), clearPoint);
    QTest::mouseMove(system.canvas(), QPoint(300, 250));
    EXPECT_FALSE(label->clearShown);
    EXPECT_FALSE(label->clearHot);
}

TEST(TextButtonControl, DropDownModeMarksTheRightEndWithAFilledTriangle)
{
    WindowSystem system(400, 300);
    ControlPanel panel(system, L"drop-down");
    auto* button = panel.add<Control::TextButtonControl>(20, 20, 120, 26, Control::TextButtonControl::DropDown);
    button->text = L"a";
    system.service().updateLayout();
    button->procPaint();
    Resource::TextLayout layout;
    layout.layout.set(Resource::TextLayout::create(button->textFormat, button->text));
    // The triangle scales with the text height, so the height is measured with the button's own
    // format and text instead of being fixed. For a height of 20 in this 120 by 26 button, c is 4,
    // d is 115 and e is 13, which gives the corners (115, 9), (103, 9) and (109, 17): a triangle
    // pointing down.
    const float th = std::ceil(layout.getMetrics().height);
    const auto width = static_cast<float>(button->visibleRect.width);
    const auto height = static_cast<float>(button->visibleRect.height);
    // The triangle's corners as the text height sets them.
    const float c = th / 5, d = width - th * 0.25f, e = height * 0.5f;
    const QPointF corners[] = {{d, e - c}, {d - 3 * c, e - c}, {d - 1.5 * c, e + c}};
    // Signed distance of a point inside (positive) the triangle's edges.
    auto inside = [&](QPointF p) {
        // The least of the three edge distances decides, so one edge with the point on its outer
        // side is enough to make the result negative. With the corners (115, 9), (103, 9) and
        // (109, 17), the point (109, 11) is 2 from the top edge and 3.6 from either side, and the
        // result is 2.
        double least = 1e9;
        for (int i = 0; i < 3; ++i) {
            const QPointF a = corners[i], b = corners[(i + 1) % 3], third = corners[(i + 2) % 3];
            const double ex = b.x() - a.x(), ey = b.y() - a.y();
            const double length = std::hypot(ex, ey);
            double side = (ex * (p.y() - a.y()) - ey * (p.x() - a.x())) / length;
            // The third corner is inside by definition, so its sign tells which side of the edge
            // counts as positive. This makes the result independent of the direction in which the
            // corners are listed.
            if ((ex * (third.y() - a.y()) - ey * (third.x() - a.x())) < 0)
                side = -side;
            least = std::min(least, side);
        }
        return least;
    };
    const QImage picture = system.canvas()->grab().toImage();
    ::Test::saveScreenshot(picture.copy(button->visibleRect.x, button->visibleRect.y, 120, 26), "text-button-drop-down");
    const QRgb text = ::Test::styleColor("e6e6e6");
    int filled = 0, wrong = 0;
    // The right part of the button inside its frame; the letter stays left.
    for (int y = 3; y < static_cast<int>(height) - 3; ++y) {
        for (int x = static_cast<int>(width) / 2; x < static_cast<int>(width) - 3; ++x) {
            // The half added to each coordinate gives the centre of the pixel, which is the point
            // whose depth is wanted.
            const double depth = inside(QPointF(x + 0.5, y + 0.5));
            const QRgb pixel = picture.pixel(button->visibleRect.x + x, button->visibleRect.y + y);
            // Pixels within one unit of an edge are left out, since smoothing may blend them with
            // the fill. Deeper ones must have the exact text colour, and those further outside
            // must not have it.
            if (depth > 1.0) {
                ++filled;
                wrong += pixel != text;
            } else if (depth < -1.0) {
                wrong += pixel == text;
            }
        }
    }
    // Without this a triangle too small to hold any checked pixel would pass, because wrong would
    // stay 0 for its inside.
    EXPECT_GT(filled, 4);
    EXPECT_EQ(wrong, 0);
}

TEST(TextControl, LabelsTakeNoPointerInputAndCutLongTextInEllipsisMode)
{
    WindowSystem system(400, 300);
    ControlPanel panel(system, L"labels");
    // Has the same rectangle as the label added after it, so the click at the label's centre below
    // can count only if the label lets it through to the button.
    auto* under = panel.add<Control::TextButtonControl>(0, 0, 200, 40);
    auto* label = panel.add<Control::TextControl>(0, 0, 200, 40, std::wstring(L"ラベル"), Control::TextControl::Centered);
    auto* cut = panel.add<Control::TextControl>(0, 50, 40, 24,
                                                 std::wstring(L"とても長いラベルの文字列"), Control::TextControl::Ellipsis);
    system.service().updateLayout();
    int clicks = 0;
    under->setClickCallback([&](Control::ButtonControl*) { ++clicks; });
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, centreOf(*label));
    EXPECT_EQ(clicks, 1);
    label->procPaint();
    cut->procPaint();
    const QImage picture = system.canvas()->grab().toImage();
    ::Test::saveScreenshot(picture.copy(0, 0, 220, 80), "text-controls");
    // Nothing of the cut text reaches the last 4 pixels of its control.
    const Window::Rect& r = cut->visibleRect;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x + r.width - 3; x < r.x + r.width; ++x)
            EXPECT_LT(qGray(picture.pixel(x, y)), 150) << x << "," << y;
}

TEST(LayoutControl, PlacesItsChildrenInAFractionOfItsRectangle)
{
    WindowSystem system(400, 300);
    ControlPanel panel(system, L"layout");
    // The last four numbers are the left, top, right and bottom edges as fractions of the 80 by 40
    // rectangle: 0.5 to 1 across gives a width of 40 starting 40 in, and 0 to 0.5 down gives a
    // height of 20.
    auto* node = panel.add<Control::LayoutControl>(-100, 0, 80, 40, 0.5f, 0.0f, 1.0f, 0.5f);
    const Window::Rect& c = panel.clientRect;
    // x = -100, w = 80 spans 100..20 from the right edge; the right half of it.
    EXPECT_EQ(node->controlRect.x, c.x + c.width - 100 + 40);
    EXPECT_EQ(node->controlRect.width, 40);
    EXPECT_EQ(node->controlRect.height, 20);
}

// Swallows the leave events of the widget it filters.
class LeaveFilter : public QObject {
public:
    // Returning true stops the event before the filtered widget gets it; other events return false
    // and go on as usual.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Leave; }
};

TEST(ButtonControl, TheHoverTipWaitsWhileTheMenuItsClickOpenedIsShown)
{
    // The pointer rests on the button past the hover time only once the
    // button's menu is open: the tip must not cover the menu.
    WindowSystem system(500, 300);
    ControlPanel panel(system, L"buttons");
    auto* button = panel.add<Control::TextButtonControl>(20, 20, 120, 30);
    button->text = L"追加";
    button->setToolTipText(L"フィルタ効果を追加");
    system.service().updateLayout();
    // The tip as start-up links it: shown until the pointer moves on.
    Window::WindowLinks& links = Window::windowLinks();
    // links refers to a table used outside this test too, so the function kept here has to go back
    // at the end.
    const auto keptShow = links.showTooltip;
    links.showTooltip = [](const std::wstring& text, int32_t x, int32_t y) {
        QPoint at(x, y);
        Window::ToolTips::show(at, text, -1);
    };
    // Starts as true so that the test fails if the popup handler never runs and nothing is
    // measured.
    bool tipDuringMenu = true;
    button->setClickCallback([&](Control::ButtonControl*) {
        QMenu menu;
        menu.addAction(QStringLiteral("ぼかし"));
        ::Test::whenPopupOpens([&](QWidget* popup) {
            // Makes sure the button still has the hover. Without it the missing tip would prove
            // nothing, as the hover message would have no button to ask.
            EXPECT_EQ(Window::WindowMouseService::instance()->hoverReceiver, button);
            // Sending the message directly stands for the hover time running out, so the test need
            // not wait for it.
            system.canvas()->sendMessage(Window::Message::MouseHover);
            tipDuringMenu = Window::ToolTips::isShown();
            // Ends the menu, which lets trackPopupMenu return to the click callback.
            popup->close();
        });
        // On X11 the canvas under an opened menu is not told that the
        // pointer left it (the offscreen platform tells it): the button
        // keeps its hover, as it does on the desktop.
        LeaveFilter keepHover;
        system.canvas()->installEventFilter(&keepHover);
        Window::trackPopupMenu(menu);
        // Removed as soon as the menu has closed, so that later leave events reach the canvas
        // again.
        system.canvas()->removeEventFilter(&keepHover);
    });
    Window::ToolTips::hide();
    QTest::mouseMove(system.canvas(), centreOf(*button));
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, centreOf(*button));
    EXPECT_FALSE(tipDuringMenu);

    // Without a menu the resting pointer still brings the tip.
    QTest::mouseMove(system.canvas(), centreOf(*button) + QPoint(1, 0));
    system.canvas()->sendMessage(Window::Message::MouseHover);
    // The same message now brings the tip, so its absence before was due to the open menu and not
    // to a missing text or link.
    EXPECT_TRUE(Window::ToolTips::isShown());
    Window::ToolTips::hide();
    links.showTooltip = keptShow;
}

} // namespace
