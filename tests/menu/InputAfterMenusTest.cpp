// Input after a menu, a dialog or a message box closes, in the whole
// editor: the first click on the timeline acts, and keys reach the
// shortcuts again (not the menu bar, not a control that lost its press).
#include "EditorFixture.h"
#include "EditorInput.h"

#include "component/EditComponent.h"
#include "component/EditLayerObjectControl.h"
#include "component/EffectItemControls.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "edit/EditCommand.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/builtin/MovieLoad.h"
#include "window/WindowCanvas.h"
#include "window/WindowService.h"

#include <QDialog>
#include <QMainWindow>
#include <QPushButton>

#include <string>

namespace {

using Top = Window::WindowMenuManager::TopIndex;
using namespace ::Test;

// A figure object on a layer with a section point, the point added as the
// last undoable step.
Edit::ObjectPtr makeFigureWithPoint(int layer)
{
    Edit::ObjectPtr made;
    {
        Edit::UpdateSection section(&edit());
        section.updateLayer = true;
        made = section.scene->createObjectWithEffect(L"図形", layer, 0, 29);
    }
    if (made)
        Edit::EditCommand(edit()).createSection(made, 10);
    timeline().refreshView(-1);
    return made;
}

// One click on an empty row of the timeline makes that layer current.
void expectOneClickActs(int layer, const char* after)
{
    QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, rowPoint(layer, 2));
    EXPECT_EQ(scene().cursorLayer, layer) << "the first click after " << after << " was lost";
}

} // namespace

TEST(InputAfterMenus, CtrlZUndoesAfterEscapeClosesAMenuOfTheMenuBar)
{
    runEditor([] {
        activateMainWindow();
        const Edit::ObjectPtr figure = makeFigureWithPoint(2);
        ASSERT_TRUE(figure);
        ASSERT_EQ(figure->sectionStarts.size(), 1u);

        QMenuBar* bar = Window::WindowMenuManager::instance()->menuBar();
        QMenu* menu = topMenu(Top::Edit);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
        // The user's next key comes after the loop has turned.
        QCoreApplication::processEvents();

        typeKey(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(figure->sectionStarts.empty()) << "Ctrl+Z after Escape did not undo";
    });
}

TEST(InputAfterMenus, FirstClickActsAfterAMenuOpenedByAPressIsClosedWithEscape)
{
    runEditor([] {
        activateMainWindow();
        // The scene button opens its menu as it is pressed; the release
        // goes to the menu.
        whenPopupOpens([](QWidget* popup) { QTest::keyClick(popup, Qt::Key_Escape); });
        QTest::mousePress(mainCanvas(), Qt::LeftButton, {}, centreOf(timeline().sceneButton->visibleRect));
        ASSERT_TRUE(waitUntil([&] { return !QApplication::activePopupWidget(); }));
        expectOneClickActs(3, "the scene menu");
    });
}

TEST(InputAfterMenus, KeysAndTheFirstClickActAfterADialogAndAMessageBoxClose)
{
    runEditor([] {
        activateMainWindow();
        const Edit::ObjectPtr figure = makeFigureWithPoint(2);
        ASSERT_TRUE(figure);
        // A dialog from the menu bar, closed with its button: the keyboard
        // is back with the editor (Ctrl+Z undoes) and one click acts.
        whenModalOpens([](QWidget* dialog) {
            auto* ok = dialog->findChild<QPushButton*>("OK");
            if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
            else
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        clickItem(Top::Setting, L"キャッシュサイズの設定");
        ASSERT_TRUE(waitUntil([&] { return !QApplication::activeModalWidget(); }));
        typeKey(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(figure->sectionStarts.empty()) << "Ctrl+Z after a dialog did not undo";
        expectOneClickActs(3, "a dialog");

        // A message box, closed with Enter.
        whenModalOpens([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
        Dialog::showErrorText(L"test message");
        ASSERT_TRUE(waitUntil([&] { return !QApplication::activeModalWidget(); }));
        expectOneClickActs(4, "a message box");
    });
}

TEST(InputAfterMenus, FirstClickActsAfterAFileDialogOpenedByAPressOnARow)
{
    runEditor([] {
        // Tall enough for the settings window to show the file row.
        ASSERT_TRUE(resizeMainWindow(1600, 1200));
        activateMainWindow();
        Edit::ObjectPtr movie;
        {
            Edit::UpdateSection section(&edit());
            section.updateLayer = true;
            movie = section.scene->createObjectWithEffect(L"動画ファイル", 0, 0, 29);
        }
        ASSERT_TRUE(movie);
        edit().setFocusObject(movie);
        QCoreApplication::processEvents();
        auto* input = dynamic_cast<Effect::MovieLoad*>(movie->effects.front().get());
        ASSERT_NE(input, nullptr);
        Component::EffectItemFileControl* row = nullptr;
        for (auto& block : Component::SettingComponent::instance()->blocks)
            if (auto* found = dynamic_cast<Component::EffectItemFileControl*>(block->findItemControl(&input->file)))
                row = found;
        ASSERT_NE(row, nullptr);
        ASSERT_GT(row->label->visibleRect.height, 0);
        // The row's name button opens the file dialog as it is pressed; the
        // release goes to the dialog, which is cancelled.
        bool opened = false;
        whenModalOpens([&opened](QWidget* dialog) {
            opened = true;
            if (auto* modal = qobject_cast<QDialog*>(dialog))
                modal->reject();
        });
        QTest::mousePress(mainCanvas(), Qt::LeftButton, {}, centreOf(row->label->visibleRect));
        ASSERT_TRUE(waitUntil([&] { return opened; }));
        ASSERT_TRUE(waitUntil([&] { return !QApplication::activeModalWidget(); }));
        expectOneClickActs(3, "a file dialog");
    });
}
