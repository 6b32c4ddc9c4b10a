// The object settings window floated and docked from its own menu, and
// rebuilt in place: one request each takes effect, and the rebuilt window
// stays linked to the editing engine (undo refreshes its rows).
#include "SettingWindowFixture.h"

#include "component/EffectItemControls.h"
#include "control/ButtonControl.h"
#include "system/GlobalSetting.h"
#include "window/WindowCanvas.h"
#include "window/WindowFloating.h"

namespace {

using namespace SettingTest;
using ::Test::waitUntil;

class PanelRebuild : public SettingWindow {
protected:
    ~PanelRebuild() override
    {
        // A panel left floating by a failed step must not float the next
        // test's window.
        System::GlobalSetting::get().getOrCreateValue("Window.setting", "floating").text = "0";
    }

    // The canvas the panel draws on now: the main window's or its own.
    QWidget* panelCanvas() { return panel().floating ? panel().floating->window : canvas(); }

    // A right click on the panel below its rows opens its menu, where the
    // entry of the window placement submenu is chosen.
    void choosePlacement(const wchar_t* entry)
    {
        const Window::Rect& r = panel().clientRect;
        chooseFromPopup(QString::fromStdWString(entry));
        QTest::mouseClick(panelCanvas(), Qt::RightButton, {}, QPoint(r.x + r.width / 2, r.y + r.height - 4));
    }
};

TEST_F(PanelRebuild, OneRequestFloatsThePanelAndOneDocksItAgain)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    ASSERT_FALSE(panel().isFloating());

    choosePlacement(L"ウィンドウを分離");
    ASSERT_TRUE(waitUntil([&] { return panel().isFloating(); }));
    ASSERT_NE(panel().floating->window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel().floating->window->isVisible(); }));
    // The floating panel still follows the focus object with rows of its own.
    EXPECT_EQ(panel().object, object);
    ASSERT_NE(rowOf<Component::EffectItemCheckControl>(input(object).check), nullptr);

    choosePlacement(L"ウィンドウを統合");
    ASSERT_TRUE(waitUntil([&] { return !panel().isFloating(); }));
    EXPECT_EQ(panel().hostWindow, system.canvas());
    EXPECT_EQ(System::GlobalSetting::get().getOrCreateValue("Window.setting", "floating").text, "0");
}

TEST_F(PanelRebuild, TheTextRowShowsItsTextAfterFloatingAndAfterDocking)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    input(object).text.text = L"Hello\nsecond";
    focus(object);
    // The text fits its row: it shows from its first character, unscrolled,
    // and a key typed goes to its end.
    const auto expectShown = [&](const char* step) {
        auto* row = rowOf<Component::EffectItemTextControl>(input(object).text);
        ASSERT_NE(row, nullptr) << step;
        ASSERT_GT(row->editor->visibleRect.height, 0) << step;
        EXPECT_EQ(row->editor->text, L"Hello\nsecond") << step;
        EXPECT_LT(row->editor->textWidth, row->editor->visibleRect.width) << step;
        EXPECT_EQ(row->editor->scrollX, 0) << step;
        EXPECT_EQ(row->editor->scrollY, 0) << step;
    };
    expectShown("docked");

    choosePlacement(L"ウィンドウを分離");
    ASSERT_TRUE(waitUntil([&] { return panel().isFloating() && panel().floating->window->isVisible(); }));
    settle();
    expectShown("floating");
    ::Test::saveScreenshot(panelCanvas(), "setting-text-row-floating");

    choosePlacement(L"ウィンドウを統合");
    ASSERT_TRUE(waitUntil([&] { return !panel().isFloating(); }));
    settle();
    expectShown("docked again");
    auto* row = rowOf<Component::EffectItemTextControl>(input(object).text);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
    QTest::keyClick(canvas(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(canvas(), "!");
    EXPECT_EQ(input(object).text.text, L"Hello\nsecond!");
}

TEST_F(PanelRebuild, UndoAfterARebuildShowsTheRestoredValueInTheNewPanel)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    panel().recreateClient();
    settle();
    auto* check = rowOf<Component::EffectItemCheckControl>(input(object).check);
    ASSERT_NE(check, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(check->check->visibleRect));
    ASSERT_EQ(input(object).check.value, 1);
    EXPECT_TRUE(check->check->checked);

    undo.undo();
    settle();
    EXPECT_EQ(input(object).check.value, 0);
    check = rowOf<Component::EffectItemCheckControl>(input(object).check);
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->check->checked) << "the rebuilt panel was not told of the undo";
}

} // namespace
