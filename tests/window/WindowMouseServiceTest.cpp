#include "InputRecorder.h"

#include "window/WindowLinks.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using ::Test::InputRecorder;
using ::Test::InputWindow;
using Strings = std::vector<std::string>;

QPoint at(int x, int y)
{
    return QPoint(x, y);
}

TEST(WindowMouseService, OverlappingReceiversOfOneDepthGoToTheNearerCentre)
{
    InputWindow window;
    InputRecorder left(window.canvas.get(), {0, 0, 100, 100});
    InputRecorder right(window.canvas.get(), {50, 0, 100, 100});
    QTest::mouseClick(window.canvas.get(), Qt::LeftButton, {}, at(70, 50));
    // (70, 50) is 20 from the left one's centre and 30 from the right one's.
    EXPECT_EQ(left.only("down"), Strings{"down 70 50"});
    EXPECT_TRUE(right.only("down").empty());
    QTest::mouseClick(window.canvas.get(), Qt::LeftButton, {}, at(80, 50));
    EXPECT_EQ(right.only("down"), Strings{"down 30 50"});
}

TEST(WindowMouseService, DeeperReceiverWinsAndADisabledOneBlocksWhatLiesBelow)
{
    InputWindow window;
    InputRecorder panel(window.canvas.get(), {0, 0, 200, 200}, 100);
    InputRecorder control(window.canvas.get(), {150, 150, 40, 40}, 101);
    QTest::mouseClick(window.canvas.get(), Qt::LeftButton, {}, at(160, 170));
    EXPECT_EQ(control.only("down"), Strings{"down 10 20"});
    EXPECT_TRUE(panel.only("down").empty());

    control.enabled = false;
    QTest::mouseClick(window.canvas.get(), Qt::LeftButton, {}, at(165, 170));
    EXPECT_EQ(control.only("down").size(), 1u);
    EXPECT_TRUE(panel.only("down").empty());
}

TEST(WindowMouseService, DragRunsDownDragUpAndEndInOrder)
{
    InputWindow window;
    InputRecorder knob(window.canvas.get(), {10, 10, 50, 50});
    knob.dragOnPress = true;
    QTest::mousePress(window.canvas.get(), Qt::LeftButton, {}, at(20, 20));
    EXPECT_TRUE(knob.isPressHeld());
    QTest::mouseMove(window.canvas.get(), at(80, 25));
    // Outside its rectangle the press still belongs to it.
    QTest::mouseMove(window.canvas.get(), at(300, 200));
    QTest::mouseRelease(window.canvas.get(), Qt::LeftButton, {}, at(300, 200));
    Strings expected{"down 10 10", "drag 60 5", "drag 280 180", "up 290 190", "end"};
    Strings seen;
    for (const auto& c : knob.calls)
        if (c != "enter" && c != "leave" && c.rfind("move", 0) != 0)
            seen.push_back(c);
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(knob.pressed);
    EXPECT_EQ(window.service.pressedReceiver, nullptr);
}

TEST(WindowMouseService, SecondPressAtTheSamePointIsADoubleClick)
{
    InputWindow window;
    InputRecorder button(window.canvas.get(), {0, 0, 100, 100});
    QTest::mouseClick(window.canvas.get(), Qt::LeftButton, {}, at(30, 30), 0);
    EXPECT_FALSE(window.service.doubleClick);
    const size_t moves = button.only("move").size();
    QTest::mouseClick(window.canvas.get(), Qt::LeftButton, {}, at(30, 30), 0);
    EXPECT_TRUE(window.service.doubleClick);
    EXPECT_EQ(button.only("move").size(), moves);
    QTest::mouseClick(window.canvas.get(), Qt::LeftButton, {}, at(31, 30), 0);
    EXPECT_FALSE(window.service.doubleClick);
}

TEST(WindowMouseService, RightClickThatTakesTheFocusFromAnEditorStillReachesThePanel)
{
    InputWindow window;
    // A panel that takes right presses and has a menu, as the timeline does.
    InputRecorder panel(window.canvas.get(), {0, 0, 300, 300}, 100);
    panel.contextMenu = true;
    panel.rightButton = true;
    InputRecorder editor(window.canvas.get(), {10, 10, 50, 20}, 101);
    editor.setFocus(true);
    QTest::keyClicks(window.canvas.get(), "ab");

    // The first right click after typing ends the editing and acts: the
    // panel gets the press and its menu, as a left click gets its press.
    QTest::mouseClick(window.canvas.get(), Qt::RightButton, {}, at(200, 200));
    EXPECT_EQ(editor.only("focuslost"), Strings{"focuslost"});
    EXPECT_EQ(panel.only("rdown"), Strings{"rdown 200 200"});
    EXPECT_EQ(panel.only("menu"), Strings{"menu 200 200"});

    QTest::mouseClick(window.canvas.get(), Qt::RightButton, {}, at(210, 200));
    EXPECT_EQ(panel.only("menu"), (Strings{"menu 200 200", "menu 210 200"}));
}

// A press whose release went to a menu it opened keeps the moves after it
// (as a window's own menu that closed the window leaves it). The next press
// elsewhere ends it, and the receiver under the pointer sees the pointer
// arrive before its press, as a panel that reads its row from the moves
// needs.
TEST(WindowMouseService, APressEndingALostOneIsPrecededByAMoveToItsReceiver)
{
    InputWindow window;
    InputRecorder panel(window.canvas.get(), {100, 100, 200, 150}, 100);
    panel.rightButton = true;
    InputRecorder icon(window.canvas.get(), {0, 0, 20, 20}, 101);
    QTest::mousePress(window.canvas.get(), Qt::LeftButton, {}, at(10, 10));
    // The release goes to the menu the press opened.
    QWidget menu;
    QTest::mouseRelease(&menu, Qt::LeftButton, {}, at(5, 5));
    QTest::mouseMove(window.canvas.get(), at(200, 200));
    ASSERT_TRUE(panel.only("move").empty());

    QTest::mousePress(window.canvas.get(), Qt::RightButton, {}, at(200, 200));
    EXPECT_EQ(panel.calls, (Strings{"enter", "move 100 100", "rdown 100 100"}));
    QTest::mouseRelease(window.canvas.get(), Qt::RightButton, {}, at(200, 200));
}

TEST(WindowMouseService, KeysGoToTheFocusElseToTheShortcuts)
{
    InputWindow window;
    InputRecorder editor(window.canvas.get(), {0, 0, 50, 20});
    std::vector<int32_t> shortcuts;
    Window::windowLinks().dispatchShortcut = [&](Window::WindowHandle, int32_t key) {
        shortcuts.push_back(key);
        return true;
    };
    QTest::keyClick(window.canvas.get(), Qt::Key_Delete);
    EXPECT_EQ(shortcuts, std::vector<int32_t>{0x2E});

    editor.setFocus(true);
    QTest::keyClick(window.canvas.get(), Qt::Key_B);
    EXPECT_EQ(editor.calls, (Strings{"key 66 0", "char 98 0"}));
    EXPECT_EQ(shortcuts.size(), 1u);
    Window::windowLinks().dispatchShortcut = nullptr;
}

TEST(WindowMouseService, WheelStaysWithTheReceiverWhileTheUserKeepsTurning)
{
    InputWindow window;
    // A scrolling panel with a list inside it.
    InputRecorder panel(window.canvas.get(), {0, 0, 200, 100}, 100);
    InputRecorder list(window.canvas.get(), {100, 0, 100, 100}, 101);
    panel.wheel = list.wheel = true;
    auto turn = [&](int x, int delta) {
        const QPointF local(x, 50);
        QWheelEvent wheel(local, window.canvas->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.canvas.get(), &wheel);
    };
    turn(50, 120);
    // Moving over the list while turning keeps scrolling the panel.
    turn(150, -120);
    EXPECT_EQ(panel.only("wheel"), (Strings{"wheel 120 0", "wheel -120 0"}));
    EXPECT_TRUE(list.only("wheel").empty());
    // Once the wheel has rested, the list under the pointer takes it.
    window.service.lastWheelTime -= 10000;
    turn(150, 240);
    EXPECT_EQ(list.only("wheel"), Strings{"wheel 240 0"});
}

TEST(WindowMouseService, DestroyedReceiverIsForgottenMidPress)
{
    InputWindow window;
    auto knob = std::make_unique<InputRecorder>(window.canvas.get(), Window::Rect{0, 0, 100, 100});
    knob->dragOnPress = true;
    knob->setFocus(true);
    QTest::mousePress(window.canvas.get(), Qt::LeftButton, {}, at(20, 20));
    EXPECT_EQ(window.service.pressedReceiver, knob.get());
    knob.reset();
    EXPECT_EQ(window.service.pressedReceiver, nullptr);
    EXPECT_EQ(window.service.hoverReceiver, nullptr);
    QTest::mouseMove(window.canvas.get(), at(60, 60));
    QTest::mouseRelease(window.canvas.get(), Qt::LeftButton, {}, at(60, 60));
    EXPECT_FALSE(window.service.dragMode);
}

TEST(WindowMouseService, DroppedFilesReachTheReceiverUnderThePointer)
{
    InputWindow window;
    InputRecorder list(window.canvas.get(), {0, 0, 200, 200});
    list.drop = true;
    list.acceptDrop = true;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/tmp/b.wav")});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.canvas.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(60, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.canvas.get(), &drop);
    EXPECT_EQ(list.calls, (Strings{"dragover 2 0", "drop 2 0", "dragleave"}));

    // Text without files is refused without reaching anyone.
    QMimeData text;
    text.setText("hello");
    QDragEnterEvent textEnter(QPoint(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.canvas.get(), &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    EXPECT_EQ(list.calls.size(), 3u);
}

} // namespace

namespace {

// An auto-repeat press of the key as the desktop delivers it while the key
// is held, queued behind the input that arrived before it.
void postRepeat(QWidget* widget, Qt::Key key, const QString& text)
{
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text, true));
}

// Delivers the posted input and what its handling posts in turn, until the
// condition holds (a bounded number of passes; nothing waits on time).
bool deliverUntil(const std::function<bool()>& condition)
{
    constexpr int passes = 20;
    for (int pass = 0; pass < passes && !condition(); ++pass)
        QCoreApplication::processEvents();
    return condition();
}

TEST(WindowMouseService, OfABurstOfKeyRepeatsOnlyTheLastIsHandledButEveryCharacterIsTyped)
{
    InputWindow window;
    InputRecorder editor(window.canvas.get(), {0, 0, 50, 20});
    editor.setFocus(true);
    QWidget* canvas = window.canvas.get();
    // The first press of a key is handled at once.
    QTest::keyPress(canvas, Qt::Key_A);
    EXPECT_EQ(editor.calls, (Strings{"key 65 0", "char 97 0"}));
    editor.calls.clear();

    // Three repeats piled up while the program was busy: one key press,
    // three characters.
    for (int i = 0; i < 3; ++i)
        postRepeat(canvas, Qt::Key_A, "a");
    ASSERT_TRUE(deliverUntil([&] { return editor.only("char").size() == 3; })) << editor.calls.size();
    EXPECT_EQ(editor.only("key"), Strings{"key 65 0"});
    // The press handled is the last: the characters of the others come first.
    EXPECT_EQ(editor.calls.back(), "char 97 0");
    EXPECT_EQ(editor.calls[editor.calls.size() - 2], "key 65 0");
    editor.calls.clear();

    // Repeats of different keys are each the last of their own key; the
    // release is handled after the repeats that came before it.
    postRepeat(canvas, Qt::Key_Right, "");
    postRepeat(canvas, Qt::Key_Left, "");
    postRepeat(canvas, Qt::Key_Right, "");
    QCoreApplication::postEvent(canvas, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier));
    ASSERT_TRUE(deliverUntil([&] { return editor.only("key").size() >= 2; }));
    EXPECT_EQ(editor.only("key"), (Strings{"key 37 0", "key 39 0"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.only("key").size(), size_t(2));
    QTest::keyRelease(canvas, Qt::Key_A);
}

} // namespace
