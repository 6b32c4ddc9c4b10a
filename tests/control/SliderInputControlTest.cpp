#include "window/ControlPanel.h"

#include "control/SliderInputControl.h"
#include "support/Screenshots.h"
#include "support/WidgetDriver.h"
#include "setting/SettingService.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using ::Test::ControlPanel;
using ::Test::WindowSystem;

QPoint centreOf(const Window::Rect& r)
{
    return QPoint(r.x + r.width / 2, r.y + r.height / 2);
}

void setSliderOption(const char* key, const char* value)
{
    System::GlobalSetting::get().getOrCreateValue("Setting", key).text = value;
}

// A field of 240 x 24 over -100..100 in steps of 0.01, logging its callbacks.
struct SliderFixture {
    explicit SliderFixture(int width = 240) : system(500, 300), panel(system, L"slider")
    {
        // Drag scales count in pixels of a 1920-pixel screen.
        System::Singleton<Setting::SettingService>::instance()->screenWidth = 1920;
        slider = panel.add<Control::SliderInputControl>(10, 10, width, 24);
        system.service().updateLayout();
        slider->setRange(0, -100, 100, 0.01);
        slider->valueChangedCallback = [this](Control::SliderInputControl* s) { log.push_back(s->value); };
        slider->changeBeganCallback = [this](Control::SliderInputControl*) { log.push_back(began); };
        slider->changeEndedCallback = [this](Control::SliderInputControl*) { log.push_back(ended); };
    }
    ~SliderFixture()
    {
        for (const char* key : {"SliderMoveMode", "SliderMoveRatio", "SliderDirectMove"})
            setSliderOption(key, "");
    }
    static constexpr int began = 1000000, ended = -1000000;
    WindowSystem system;
    ControlPanel panel;
    Control::SliderInputControl* slider;
    std::vector<int> log;
};

TEST(SliderInputControl, RangeValueAndText)
{
    SliderFixture f;
    Control::SliderInputControl& s = *f.slider;
    EXPECT_EQ(s.stepsPerUnit, 100);
    EXPECT_EQ(s.digits, 2);
    EXPECT_EQ(s.minimum, -10000);
    EXPECT_EQ(s.maximum, 10000);
    s.setValue(1.234);
    EXPECT_EQ(s.value, 123);
    EXPECT_EQ(s.valueText, L"1.23");
    EXPECT_EQ(s.editor.text, L"1.23");
    EXPECT_DOUBLE_EQ(s.getValue(), 1.23);
    const std::pair<double, const wchar_t*> cases[] = {{0.05, L"0.05"}, {-1.23, L"-1.23"}, {1, L"1.00"}, {500, L"100.00"}};
    for (const auto& [x, text] : cases) {
        s.setValue(x);
        EXPECT_EQ(s.valueText, text) << x;
    }
    EXPECT_TRUE(f.log.empty()); // setting the value does not report it
    // A step of 0 counts as 1 instead of dividing by zero.
    s.setRange(5, 0, 10, 0);
    EXPECT_EQ(s.stepsPerUnit, 1);
    EXPECT_EQ(s.value, 5);
    // Arrow buttons only where the number fits beside them.
    EXPECT_TRUE(s.decrementButton.shown);
    SliderFixture narrow(s.numberWidth + 10);
    EXPECT_FALSE(narrow.slider->decrementButton.shown);
    narrow.slider->arrowButtonsAlways = true;
    narrow.slider->procMove();
    EXPECT_TRUE(narrow.slider->decrementButton.shown);
}

TEST(SliderInputControl, DraggingTheBarInCoarseAndFineSteps)
{
    SliderFixture f;
    Control::SliderInputControl& s = *f.slider;
    s.positionBar = true;
    // 20000 steps over a 1920-pixel screen: 10.4 steps per pixel, quantum 10.
    EXPECT_NEAR(s.dragStepsPerPixel, 20000.0 / 1920.0, 1e-4);
    EXPECT_EQ(s.coarseDragQuantum, 10);
    EXPECT_EQ(s.fineDragStep, 1);
    QWidget* canvas = f.system.canvas();
    const QPoint at = centreOf(s.bar.visibleRect);
    QTest::mousePress(canvas, Qt::LeftButton, {}, at);
    QTest::mouseMove(canvas, at + QPoint(5, 0));
    QTest::mouseMove(canvas, at + QPoint(10, 0));
    EXPECT_EQ(s.value, 100); // round(104) less its remainder by 10
    ::Test::saveScreenshot(canvas->grab().toImage().copy(0, 0, 260, 44), "slider-dragged");
    // The arrow keys during the press move by single steps.
    QTest::keyClick(canvas, Qt::Key_Right);
    EXPECT_EQ(s.value, 101);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at + QPoint(10, 0));
    EXPECT_EQ(f.log, (std::vector<int>{SliderFixture::began, 100, 101, SliderFixture::ended}));
    EXPECT_FALSE(s.editor.shown); // a drag does not open the editor

    // Shift drags in fine steps, one per pixel.
    f.log.clear();
    QTest::keyPress(canvas, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::ShiftModifier, at);
    QTest::mouseEvent(QTest::MouseMove, canvas, Qt::NoButton, Qt::ShiftModifier, at + QPoint(8, 0));
    QTest::mouseEvent(QTest::MouseMove, canvas, Qt::NoButton, Qt::ShiftModifier, at + QPoint(10, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::ShiftModifier, at + QPoint(10, 0));
    QTest::keyRelease(canvas, Qt::Key_Shift);
    EXPECT_EQ(s.value, 111);

    // The arrow buttons: one step per click, one change period per press.
    f.log.clear();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(s.incrementButton.visibleRect));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(s.decrementButton.visibleRect));
    EXPECT_EQ(f.log, (std::vector<int>{SliderFixture::began, 112, SliderFixture::ended, SliderFixture::began, 111,
                                       SliderFixture::ended}));
}

TEST(SliderInputControl, DirectModeJumpsToThePointer)
{
    SliderFixture f;
    setSliderOption("SliderDirectMove", "1");
    Control::SliderInputControl& s = *f.slider;
    const Window::Rect& r = s.bar.visibleRect;
    QTest::mouseClick(f.system.canvas(), Qt::LeftButton, {}, QPoint(r.x + r.width / 2, r.y + 5));
    EXPECT_EQ(s.value, 0);
    QTest::mouseClick(f.system.canvas(), Qt::LeftButton, {}, QPoint(r.x + r.width / 4, r.y + 5));
    EXPECT_EQ(s.value, -10000 + 20000 * (r.width / 4) / r.width);
    EXPECT_FALSE(s.editor.shown); // a single click does not open the editor here
}

TEST(SliderInputControl, TypedNumbersEmptyTextAndTheWheelInTheEditor)
{
    SliderFixture f;
    Control::SliderInputControl& s = *f.slider;
    s.setRange(1, -100, 100, 0.01);
    QWidget* canvas = f.system.canvas();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(s.bar.visibleRect));
    ASSERT_TRUE(s.editor.shown);
    ASSERT_TRUE(s.editor.focused);
    EXPECT_EQ(s.editor.text, L"1.00");
    QTest::keyClicks(canvas, "2.5x");
    EXPECT_EQ(s.value, 250);
    EXPECT_EQ(s.editor.text, L"2.5"); // the filter refused the letter
    ::Test::saveScreenshot(canvas->grab().toImage().copy(0, 0, 260, 44), "slider-editing");
    // Emptying the text sets the default; a wheel turn toward the user adds a step.
    QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_Backspace);
    EXPECT_EQ(s.value, 100);
    // The emptied text stays empty while typing: the next digit starts a
    // new number instead of landing behind a formatted "1.00".
    EXPECT_EQ(s.editor.text, L"");
    QTest::keyClicks(canvas, "5");
    EXPECT_EQ(s.editor.text, L"5");
    EXPECT_EQ(s.value, 500);
    ::Test::turnWheel(canvas, centreOf(s.editor.visibleRect), -120);
    EXPECT_EQ(s.value, 501);
    EXPECT_EQ(s.editor.text, L"5.01");
    // Text beyond the range is clamped; Enter closes the editor and ends the change.
    QTest::keyClick(canvas, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(canvas, "999");
    EXPECT_EQ(s.value, 10000);
    QTest::keyClick(canvas, Qt::Key_Return);
    EXPECT_FALSE(s.editor.shown);
    // The press on the bar and the editing each make one change period.
    EXPECT_EQ(f.log.back(), SliderFixture::ended);
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), SliderFixture::began), 2);
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), SliderFixture::ended), 2);
}

} // namespace
