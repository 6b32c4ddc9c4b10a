// Ctrl+S in the running editor: what a field of the object settings holds
// is saved with the project, a drag still holds shortcuts back, and a file
// another program changed since this editor read or wrote it is not
// overwritten unasked.
#include "EditorFixture.h"
#include "EditorInput.h"

#include "component/EffectItemControls.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "dialog/WindowLinks.h"
#include "edit/EditCommand.h"
#include "edit/Object.h"
#include "edit/UpdateSection.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/TextInput.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace ::Test;
namespace fs = std::filesystem;

// The row of the item in the object settings window; null when not shown.
template <typename Row>
Row* rowOf(const Effect::EffectItem& item)
{
    for (auto& block : Component::SettingComponent::instance()->blocks)
        if (auto* found = dynamic_cast<Row*>(block->findItemControl(&item)))
            return found;
    return nullptr;
}

// The first effect of the object on layer 0 of the current scene.
template <typename Input>
Input* inputOnLayer0()
{
    const auto& objects = scene().getLayer(0).objects;
    if (objects.empty() || objects.front()->effects.empty())
        return nullptr;
    return dynamic_cast<Input*>(objects.front()->effects.front().get());
}

// A project of one object of the effect on layer 0, saved into `file` and
// opened from it, the object shown in the settings window (tall enough for
// every row).
void openProjectWith(const wchar_t* effect, const fs::path& file)
{
    edit().closeProject();
    {
        Edit::UpdateSection section(&edit());
        section.updateLayer = true;
        section.scene->createObjectWithEffect(effect, 0, 0, 29);
    }
    ASSERT_TRUE(edit().saveProject(file.wstring(), false));
    ASSERT_TRUE(edit().loadProject(file.wstring(), false, true, false));
    ASSERT_EQ(edit().project.path, file.wstring());
    Window::WindowService::instance()->mainFrame()->resize(1600, 1200);
    Window::WindowService::instance()->updateLayout();
    QCoreApplication::processEvents();
    activateMainWindow();
    edit().setFocusObject(scene().getLayer(0).objects.front());
    QCoreApplication::processEvents();
}

} // namespace

// A shortcut pressed while a field has the cursor first ends the field's
// edit, as leaving the field does, then runs: the saved file holds what was
// typed, whether the field holds its typing in an open step (a number) or
// records each change (a text). Ctrl+Z stays the field's own.
TEST(SaveShortcut, CtrlSFromASettingsFieldSavesWhatWasTyped)
{
    TempDir folder("save-shortcut");
    runEditor([&] {
        // A number field: typed into the slider's editor.
        const fs::path figureFile = folder / "figure.plp2";
        openProjectWith(L"図形", figureFile);
        Effect::FigureLoad* figure = inputOnLayer0<Effect::FigureLoad>();
        ASSERT_NE(figure, nullptr);
        auto* number = rowOf<Component::EffectItemNumberControl>(figure->size);
        ASSERT_NE(number, nullptr);
        QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, centreOf(number->startSlider->bar.visibleRect));
        ASSERT_TRUE(number->startSlider->editor.focused);
        typeKey(Qt::Key_A, Qt::ControlModifier);
        typeText("250");
        ASSERT_DOUBLE_EQ(figure->size.getPointValue(0), 250.0);
        // The field's key: the project's undo does not run.
        typeKey(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(figure->size.getPointValue(0), 250.0) << "Ctrl+Z left the field";
        typeKey(Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(Undo::UndoService::instance()->isModified()) << "Ctrl+S in a number field did not save";
        // The typing's step was closed; the field still has the cursor.
        EXPECT_FALSE(Undo::UndoService::instance()->isStepOpen());
        EXPECT_TRUE(number->startSlider->editor.focused);

        // A multi-line text field.
        const fs::path textFile = folder / "text.plp2";
        openProjectWith(L"テキスト", textFile);
        Effect::TextInput* text = inputOnLayer0<Effect::TextInput>();
        ASSERT_NE(text, nullptr);
        auto* field = rowOf<Component::EffectItemTextControl>(text->text);
        ASSERT_NE(field, nullptr);
        QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, centreOf(field->editor->visibleRect));
        ASSERT_TRUE(field->editor->focused);
        typeText("typed");
        ASSERT_EQ(text->text.text, L"typed");
        typeKey(Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(Undo::UndoService::instance()->isModified()) << "Ctrl+S in a text field did not save";
        EXPECT_EQ(field->editor->text, L"typed") << "the shortcut's character reached the field";

        // What the files on disk hold, read back.
        ASSERT_TRUE(edit().loadProject(figureFile.wstring(), false, true, false));
        figure = inputOnLayer0<Effect::FigureLoad>();
        ASSERT_NE(figure, nullptr);
        EXPECT_DOUBLE_EQ(figure->size.getPointValue(0), 250.0);
        ASSERT_TRUE(edit().loadProject(textFile.wstring(), false, true, false));
        text = inputOnLayer0<Effect::TextInput>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text.text, L"typed");
    });
}

// During a drag its undo step is open: Ctrl+S does nothing and the drag
// goes on; once the drag is over Ctrl+S saves what it did. A number
// slider's drag and a drag of the object on the timeline.
TEST(SaveShortcut, CtrlSDuringADragIsRefusedAndWorksAfterIt)
{
    struct Case {
        const char* name;
        std::function<QPoint()> pressAt;
        // What the drag changes, read from the object on layer 0.
        std::function<double()> dragged;
    };
    const Case cases[] = {
        {"number slider",
         [] {
             auto* figure = inputOnLayer0<Effect::FigureLoad>();
             return centreOf(rowOf<Component::EffectItemNumberControl>(figure->size)->startSlider->bar.visibleRect);
         },
         [] { return inputOnLayer0<Effect::FigureLoad>()->size.getPointValue(0); }},
        {"timeline object", [] { return rowPoint(0, 10); },
         [] { return double(scene().getLayer(0).objects.front()->start); }},
    };
    TempDir folder("save-shortcut-drag");
    runEditor([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path file = folder / (std::string(c.name) + ".plp2");
            openProjectWith(L"図形", file);
            const std::string before = readFile(file);
            const double unmoved = c.dragged();
            const QPoint at = c.pressAt();
            QTest::mousePress(mainCanvas(), Qt::LeftButton, {}, at);
            for (int dx = 4; dx <= 40; dx += 4)
                QTest::mouseMove(mainCanvas(), at + QPoint(dx, 0));
            ASSERT_NE(c.dragged(), unmoved);
            typeKey(Qt::Key_S, Qt::ControlModifier);
            EXPECT_EQ(readFile(file), before) << "Ctrl+S saved during a drag";
            // The drag goes on after the refused key.
            QTest::mouseMove(mainCanvas(), at + QPoint(60, 0));
            QTest::mouseRelease(mainCanvas(), Qt::LeftButton, {}, at + QPoint(60, 0));
            const double moved = c.dragged();
            EXPECT_NE(moved, unmoved);
            EXPECT_FALSE(Undo::UndoService::instance()->isStepOpen()) << "the drag's step stayed open";
            typeKey(Qt::Key_S, Qt::ControlModifier);
            EXPECT_FALSE(Undo::UndoService::instance()->isModified()) << "Ctrl+S after the drag did not save";
            ASSERT_TRUE(edit().loadProject(file.wstring(), false, true, false));
            EXPECT_DOUBLE_EQ(c.dragged(), moved);
        }
    });
}

// Another program (a second editor) rewrote the project after this editor
// opened it: Ctrl+S asks first, in Japanese, naming the file. Overwrite
// writes this editor's project; cancel and a cancelled save-as leave the
// other program's file. An unchanged file, and one only touched, are saved
// without a question.
TEST(SaveShortcut, AFileChangedByAnotherProgramIsOverwrittenOnlyWhenTheUserSaysSo)
{
    enum class Answer { Overwrite, SaveAs, Cancel };
    struct Case {
        const char* name;
        Answer answer;
        bool ours; // the file then holds this editor's project
    };
    const Case cases[] = {
        {"overwrite", Answer::Overwrite, true},
        {"save as, cancelled", Answer::SaveAs, false},
        {"cancel", Answer::Cancel, false},
    };
    TempDir folder("save-changed");
    runEditor([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path file = folder / (std::string(c.name) + ".plp2");
            openProjectWith(L"図形", file);
            // Saved unchanged: no question.
            bool asked = false;
            whenModalOpens([&asked](QWidget* window) {
                asked = true;
                if (auto* dialog = qobject_cast<QDialog*>(window))
                    dialog->reject();
            });
            typeKey(Qt::Key_S, Qt::ControlModifier);
            EXPECT_FALSE(asked) << "asked about a file nobody changed";
            cancelWindowWaits();
            // Touched only: the same bytes, a new time.
            fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
            typeKey(Qt::Key_S, Qt::ControlModifier);
            EXPECT_FALSE(asked) << "asked about a file only touched";
            cancelWindowWaits();

            // The other program's version.
            const std::string theirs = readFile(file) + "\n[other]\nname=theirs\n";
            writeFile(file, theirs);
            // This editor's change, as the timeline menu makes it.
            ASSERT_TRUE(Edit::EditCommand(edit()).createObject(Effect::FigureLoad::Name, 1, 0));
            ASSERT_TRUE(Undo::UndoService::instance()->isModified());
            QString question;
            QStringList buttons;
            bool saveDialogShown = false;
            whenModalOpens([&](QWidget* window) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (!box) {
                    ADD_FAILURE() << "no question box";
                    if (auto* dialog = qobject_cast<QDialog*>(window))
                        dialog->reject();
                    return;
                }
                question = box->text();
                for (QAbstractButton* button : box->buttons())
                    buttons << button->text();
                const char* name = c.answer == Answer::Overwrite ? Dialog::EditDialogs::overwriteButtonName
                                   : c.answer == Answer::SaveAs  ? Dialog::EditDialogs::saveAsButtonName
                                                                 : Dialog::EditDialogs::cancelButtonName;
                if (c.answer == Answer::SaveAs) {
                    whenWindowOpens([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                                    [&saveDialogShown](QWidget* next) {
                                        saveDialogShown = true;
                                        qobject_cast<QDialog*>(next)->reject();
                                    });
                }
                auto* button = box->findChild<QPushButton*>(name);
                ASSERT_NE(button, nullptr) << name;
                QTest::mouseClick(button, Qt::LeftButton);
            });
            typeKey(Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(waitUntil([] { return !QApplication::activeModalWidget(); }));

            EXPECT_TRUE(question.contains(QString::fromStdWString(L"他のプログラムによって変更されています")))
                << question.toStdString();
            EXPECT_TRUE(question.contains(QString::fromStdString(file.string()))) << question.toStdString();
            EXPECT_TRUE(buttons.contains(QString::fromStdWString(L"上書き保存"))) << buttons.join(",").toStdString();
            EXPECT_TRUE(buttons.contains(QString::fromStdWString(L"別名で保存"))) << buttons.join(",").toStdString();
            EXPECT_EQ(saveDialogShown, c.answer == Answer::SaveAs);
            const std::string now = readFile(file);
            if (c.ours) {
                EXPECT_NE(now, theirs);
                EXPECT_EQ(now.find("name=theirs"), std::string::npos);
                EXPECT_FALSE(Undo::UndoService::instance()->isModified());
                // Saved over by this editor: the next save asks nothing.
                asked = false;
                whenModalOpens([&asked](QWidget* window) {
                    asked = true;
                    if (auto* dialog = qobject_cast<QDialog*>(window))
                        dialog->reject();
                });
                typeKey(Qt::Key_S, Qt::ControlModifier);
                EXPECT_FALSE(asked) << "asked again after overwriting";
                cancelWindowWaits();
            } else {
                EXPECT_EQ(now, theirs);
                EXPECT_TRUE(Undo::UndoService::instance()->isModified());
            }
        }
    });
}
