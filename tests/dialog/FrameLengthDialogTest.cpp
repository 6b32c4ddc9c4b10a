/*
 * Checks the dialog that shows one length both as seconds and as frames and keeps the two fields
 * in step while the user types. The conversion is frames = seconds * rate / scale, with rate and
 * scale fixed when the dialog is built. runDialog builds the dialog, passes both line edits to the
 * test's callback while it is open, and returns whether it was confirmed along with the frame
 * count. Tests that only look at the fields cancel the dialog when they are done.
 */
#include "dialog/FrameLengthDialog.h"

#include "dialog/DialogItemNumber.h"
#include "support/WidgetDriver.h"
#include "window/ToolTips.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct FrameLengthDialogTest : testing::Test {
    // Clears any quit request left by an earlier test before a new dialog loop starts.
    FrameLengthDialogTest() { ::Test::clearQuitRequest(); }
    ~FrameLengthDialogTest() override { Window::ToolTips::hide(); }
};

// Runs the dialog at rate/scale with the initial frame count; `drive` gets
// the seconds and the frames field.
bool runDialog(int rate, int scale, int frames, int& result,
               const std::function<void(QWidget*, QLineEdit*, QLineEdit*)>& drive)
{
    Dialog::FrameLengthDialog dialog(L"指定時間に移動", rate, scale);
    // The upper limit is the time of frame 2000000000, so both fields end at the same point. The
    // constant is a double, which keeps the product with scale out of int arithmetic.
    dialog.addSeconds(0.0, 0.0, 2000000000.0 * scale / rate);
    dialog.addFrames(frames, 0, 2000000000);
    ::Test::whenModalOpens([&](QWidget* window) {
        // The casts rely on the order of the two calls above: item 0 is the seconds field and item
        // 1 the frames field. Swapping them would make the casts wrong.
        QLineEdit* seconds = static_cast<Dialog::DialogItemNumber*>(dialog.items[0].get())->edit();
        QLineEdit* framesField = static_cast<Dialog::DialogItemInteger*>(dialog.items[1].get())->edit();
        drive(window, seconds, framesField);
    });
    const bool confirmed = dialog.create(0);
    // Read whether or not the dialog was confirmed, so callers that cancel should not rely on it.
    result = dialog.frames();
    return confirmed;
}

void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

TEST_F(FrameLengthDialogTest, EachFieldFollowsTheOtherThroughTheSceneRate)
{
    struct Case {
        int rate, scale;
        bool typeFrames;
        const char* typed;
        const char* other;
    };
    const std::vector<Case> cases{
        {30, 1, true, "90", "3"},
        {30, 1, false, "1.5", "45"},
        {30000, 1001, false, "1", "30"},
        {30000, 1001, true, "30", "1.001"},
        // Leading digits count; the rest is ignored.
        {30, 1, true, "12abc", "0.4"},
        {30, 1, false, "2s", "60"},
    };
    for (const Case& c : cases) {
        QString shown;
        int frames = 0;
        runDialog(c.rate, c.scale, 0, frames, [&](QWidget* window, QLineEdit* seconds, QLineEdit* framesField) {
            retype(c.typeFrames ? framesField : seconds, c.typed);
            // Read from the field that was not typed into, before the dialog is cancelled.
            shown = (c.typeFrames ? seconds : framesField)->text();
            static_cast<QDialog*>(window)->reject();
        });
        EXPECT_EQ(shown.toStdString(), c.other) << c.typed;
    }
}

TEST_F(FrameLengthDialogTest, OpensWithTheTimeOfTheInitialFrameAndReturnsTheTypedFrames)
{
    QString initialSeconds;
    int frames = 0;
    const bool confirmed = runDialog(30, 1, 60, frames, [&](QWidget* window, QLineEdit* seconds, QLineEdit*) {
        initialSeconds = seconds->text();
        retype(seconds, "10");
        QTest::keyClick(seconds, Qt::Key_Return);
        // Enter may leave the dialog open, so OK is clicked only if it is still visible. Either
        // way the typed 10 seconds must come back as 10 * 30 = 300 frames, and the initial 60
        // frames must open as 2 seconds.
        if (window->isVisible())
            for (QPushButton* button : window->findChildren<QPushButton*>())
                if (button->text() == "OK")
                    QTest::mouseClick(button, Qt::LeftButton);
    });
    EXPECT_EQ(initialSeconds, "2");
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(frames, 300);
}

TEST_F(FrameLengthDialogTest, ATimeThatIsNoNumberEmptiesTheFramesAndIsRefused)
{
    int frames = 0;
    bool refused = false;
    // Starts with a text the field never shows, so the empty string expected later must really
    // have been read from it.
    QString framesShown = "unset";
    QString spaced;
    runDialog(30, 1, 15, frames, [&](QWidget* window, QLineEdit* seconds, QLineEdit* framesField) {
        retype(seconds, "abc");
        framesShown = framesField->text();
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->text() == "OK")
                QTest::mouseClick(button, Qt::LeftButton);
        // Still being visible after the click on OK means that the dialog refused the time.
        refused = window->isVisible();
        // Blanks around a number are no change: the frames keep their own
        // spelling instead of being written again from the seconds.
        retype(framesField, "090");
        // Moves the cursor behind the number so that the blank is appended. Had the frames been
        // written again from the 3 seconds, "090" would have turned into "90".
        QTest::keyClick(seconds, Qt::Key_End);
        QTest::keyClick(seconds, Qt::Key_Space);
        spaced = framesField->text();
        static_cast<QDialog*>(window)->reject();
    });
    EXPECT_EQ(framesShown, "");
    EXPECT_TRUE(refused);
    EXPECT_EQ(spaced, "090");
}

} // namespace
