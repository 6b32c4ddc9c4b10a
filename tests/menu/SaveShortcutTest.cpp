// Ctrl+S in the running editor: what a field of the object settings holds
// is saved with the project, a drag still holds shortcuts back, and a file
// another program changed since this editor read or wrote it is not
// overwritten unasked.
#include "DragCases.h"
#include "EditorFixture.h"
#include "EditorInput.h"
#include "SettingsFields.h"

#include "component/EditLayerHeaderControl.h"
#include "component/EffectColorSettingComponent.h"
#include "component/EffectItemControls.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectSetting.h"
#include "component/EffectSettingHeader.h"
#include "component/EffectTimeSettingComponent.h"
#include "component/LayerSettingComponent.h"
#include "component/PreviewControl.h"
#include "component/PreviewEditComponent.h"
#include "component/SceneListComponent.h"
#include "component/SettingComponent.h"
#include "dialog/WindowLinks.h"
#include "edit/EditCommand.h"
#include "edit/Object.h"
#include "edit/UpdateSection.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/TextInput.h"
#include "system/FileName.h"
#include "system/Strings.h"
#include "window/WindowMouseService.h"

#include "support/TempDir.h"
#include "support/WidgetDriver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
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

// Lets the posted rebuilds and layouts of the panels run.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    Window::WindowService::instance()->updateLayout();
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
        // The field shows the keys at once; the project takes them once the
        // preview's frame lets go of it, and at the latest before a shortcut
        // runs.
        ASSERT_DOUBLE_EQ(number->startSlider->getValue(), 250.0);
        // The field's key: the project's undo does not run.
        typeKey(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(number->startSlider->getValue(), 250.0) << "Ctrl+Z left the field";
        typeKey(Qt::Key_S, Qt::ControlModifier);
        EXPECT_DOUBLE_EQ(figure->size.getPointValue(0), 250.0) << "Ctrl+S ran before the keys reached the project";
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
        // The field shows the keys at once; the project takes them once the
        // preview's frame lets go of it, and at the latest before a shortcut
        // runs.
        ASSERT_EQ(field->editor->text, L"typed");
        typeKey(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(text->text.text, L"typed") << "Ctrl+S ran before the keys reached the project";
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

// A shortcut pressed in the middle of a drag takes the press away: the drag
// ends there as one undo step (closed, undone whole), and the key itself is
// refused (Ctrl+S saves nothing). The pointer moving on afterwards changes
// nothing. Every panel whose press edits the project, each with its own
// kind of press.
TEST(SaveShortcut, AShortcutDuringADragEndsTheDragAsOneStepAndIsRefused)
{
    TempDir folder("save-shortcut-drag");
    runEditor([&] {
        for (const DragCase& c : dragCases()) {
            SCOPED_TRACE(c.name);
            const fs::path file = folder / "drag.plp2";
            const fs::path probe = folder / "probe.plp2";
            openDragProject(file);
            Undo::UndoService& undo = *Undo::UndoService::instance();
            const std::string saved = readFile(file);
            const QPoint at = c.pressAt();
            const std::string before = projectText(probe);
            const size_t steps = scene().undoSteps.steps.size();
            pressAndDrag(c, at);
            ASSERT_TRUE(controlChangesApplied());
            const std::string during = projectText(probe);
            ASSERT_NE(during, before) << "the press changed nothing";
            ASSERT_TRUE(undo.isStepOpen());
            typeKey(Qt::Key_S, Qt::ControlModifier);
            EXPECT_EQ(readFile(file), saved) << "Ctrl+S ran in the middle of the drag";
            EXPECT_TRUE(controlChangesApplied());
            EXPECT_FALSE(undo.isStepOpen()) << "the drag's step stayed open";
            auto* mouse = Window::WindowMouseService::instance();
            EXPECT_FALSE(mouse->dragMode) << "the drag went on";
            const std::string ended = projectText(probe);
            expectTheDragEndedThere(c, at, probe, ended, before, steps);
            // Once the drag is over, the key works.
            typeKey(Qt::Key_S, Qt::ControlModifier);
            EXPECT_FALSE(undo.isModified()) << "Ctrl+S after the drag did not save";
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

// A click on a panel's row that then keeps the keyboard (a scene of the
// scene list, a layer header) takes only its own keys: Ctrl+S pressed
// afterwards saves the project.
TEST(SaveShortcut, CtrlSAfterAClickOnARowThatKeepsTheKeyboardSaves)
{
    struct Case {
        const char* name;
        std::function<QPoint()> clickAt;
    };
    const Case cases[] = {
        {"scene of the scene list",
         [] {
             auto* list = Component::SceneListComponent::instance();
             EXPECT_FALSE(list->rows.empty());
             return centreOf(list->rows.front()->visibleRect);
         }},
        {"layer header", [] {
             const Component::EditLayerHeaderControl& header = *timeline().header;
             return QPoint(header.controlRect.x + header.controlRect.width / 2,
                           header.controlRect.y + header.rowHeight / 2);
         }},
    };
    TempDir folder("save-shortcut-focus");
    runEditor([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path file = folder / "focus.plp2";
            openProjectWith(L"図形", file);
            Undo::UndoService& undo = *Undo::UndoService::instance();
            const QPoint at = c.clickAt();
            QTest::mouseMove(mainCanvas(), at);
            QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, at);
            settle();
            undo.setModified(true);
            typeKey(Qt::Key_S, Qt::ControlModifier);
            EXPECT_FALSE(undo.isModified()) << "Ctrl+S did not save";
        }
    });
}

namespace {

using Top = Window::WindowMenuManager::TopIndex;

// Clicks the item of the next popup menu with the text.
void chooseFromNextPopup(const std::wstring& text)
{
    whenPopupOpens([text](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        QAction* item = findItem(menu, text);
        if (!item) {
            ADD_FAILURE() << "no item " << QString::fromStdWString(text).toStdString();
            if (menu)
                menu->close();
            return;
        }
        const QPoint at = menu->actionGeometry(item).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    });
}

// What a save dialog offered: its name field and the folder it shows.
struct Offered {
    bool opened = false;
    std::wstring name;
    std::wstring folder;
};

// Reads the next save dialog and cancels it. A box that comes first is
// closed and the wait goes on: the question before a save over a file read
// in part is answered 別名で保存, any other box (the report of a partly
// read project) is dismissed.
void readNextSaveDialog(Offered& offered)
{
    whenModalOpens([&offered](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) {
            if (auto* saveAs = window->findChild<QPushButton*>(Dialog::EditDialogs::saveAsButtonName))
                QTest::mouseClick(saveAs, Qt::LeftButton);
            else if (auto* box = qobject_cast<QDialog*>(window))
                box->reject();
            readNextSaveDialog(offered);
            return;
        }
        offered.opened = true;
        if (auto* field = window->findChild<QLineEdit*>("fileNameEdit"))
            offered.name = field->text().toStdWString();
        offered.folder = QDir(dialog->directory().absolutePath()).canonicalPath().toStdWString();
        dialog->reject();
    });
}

std::wstring canonicalFolder(const fs::path& folder)
{
    return QDir(QString::fromStdWString(folder.wstring())).canonicalPath().toStdWString();
}

// A project file whose second object names an effect this editor does not
// have: it opens in part.
void writePartlyReadableProject(const fs::path& file)
{
    edit().closeProject();
    {
        Edit::UpdateSection section(&edit());
        section.updateLayer = true;
        section.scene->createObjectWithEffect(L"図形", 0, 0, 29);
        section.scene->createObjectWithEffect(L"図形", 1, 0, 29);
    }
    ASSERT_TRUE(edit().saveProject(file.wstring(), false));
    std::string text = readFile(file);
    const std::string key = "[1.0]\r\neffect.name=";
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    const size_t value = at + key.size();
    text.replace(value, text.find("\r\n", value) - value, "未登録の効果");
    writeFile(file, text);
}

} // namespace

// Every way to a save dialog offers the name of what is saved, or an empty
// name in the right folder when there is none: a project read in part and
// an opened backup keep only their folder, and the dialog starts there
// without a name (never the folder's own name as the file's).
TEST(SaveShortcut, TheSaveDialogOffersTheOwnNameOrAnEmptyOneInTheFolder)
{
    TempDir folder("save-offered");
    fs::create_directories(folder / "proj");
    fs::create_directories(folder / "work");
    fs::create_directories(folder / "kept");
    const int ctrlS = 0x4053;
    const int ctrlShiftS = 0x6053;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> open;
        std::wstring offeredName;
        fs::path offeredFolder; // empty: any folder
    };
    const auto saveShortcut = [&] { pressShortcut(ctrlS & 0xFFF, ctrlS & ~0xFFF); };
    const auto saveAsShortcut = [&] { pressShortcut(ctrlShiftS & 0xFFF, ctrlShiftS & ~0xFFF); };
    const std::vector<Case> cases = {
        {"Ctrl+S on a project read in part",
         [&] {
             writePartlyReadableProject(folder / "proj" / "broken.plp2");
             ASSERT_TRUE(edit().loadProject((folder / "proj" / "broken.plp2").wstring(), false, true, false));
         },
         // The project keeps its file's name; the question before the save
         // over it, answered 別名で保存, leads here.
         saveShortcut, L"broken.plp2", folder / "proj"},
        {"Ctrl+S on an opened backup",
         [&] {
             openProjectWith(L"図形", folder / "work" / "project.plp2");
             // Written again under its name, which the copy then holds.
             ASSERT_TRUE(edit().saveProject(edit().project.path, false));
             fs::copy_file(folder / "work" / "project.plp2", folder / "AutoBackup_2025-01-31_09-05-07-042.plp2");
             // As the list of backed-up projects opens one.
             ASSERT_TRUE(edit().loadProject((folder / "AutoBackup_2025-01-31_09-05-07-042.plp2").wstring(), true,
                                            true, true));
         },
         saveShortcut, L"", folder / "work"},
        {"Ctrl+Shift+S on a recovered project",
         [&] {
             openProjectWith(L"図形", folder / "kept" / "kept.plp2");
             ASSERT_TRUE(edit().saveProject(edit().project.path, false));
             fs::copy_file(folder / "kept" / "kept.plp2", folder / "recover.plp2");
             // As the start after a crash opens the recovery file.
             ASSERT_TRUE(edit().loadProject((folder / "recover.plp2").wstring(), false, false, false));
         },
         saveAsShortcut, L"kept.plp2", folder / "kept"},
        {"Ctrl+S on a new project",
         [&] {
             Undo::UndoService::instance()->setModified(false);
             // The new project's size dialog, taken as it stands.
             whenModalOpens([](QWidget* dialog) {
                 if (auto* ok = dialog->findChild<QPushButton*>("OK"))
                     QTest::mouseClick(ok, Qt::LeftButton);
                 else
                     QTest::keyClick(dialog, Qt::Key_Escape);
             });
             clickItem(Top::File, L"プロジェクトを新規作成");
             ASSERT_TRUE(edit().project.path.empty());
         },
         saveShortcut, L"", {}},
        {"Ctrl+Shift+S on a saved project", [&] { openProjectWith(L"図形", folder / "work" / "named.plp2"); },
         saveAsShortcut, L"named.plp2", folder / "work"},
        {"the scene's save to a file", [] {},
         [&] {
             chooseFromNextPopup(L"シーンをファイルに保存");
             const Window::Rect& r = timeline().sceneButton->visibleRect;
             QTest::mouseClick(mainCanvas(), Qt::RightButton, {}, QPoint(r.x + r.width / 2, r.y + r.height / 2));
         },
         L"Root.scene", {}},
        {"an export", [] {}, [&] { clickItem(Top::File, L"AVIファイル出力"); }, L"", {}},
    };
    runEditor([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            c.prepare();
            if (::testing::Test::HasFatalFailure())
                return;
            Offered offered;
            readNextSaveDialog(offered);
            c.open();
            ASSERT_TRUE(waitUntil([&] { return offered.opened; }));
            EXPECT_EQ(offered.name, c.offeredName);
            if (!c.offeredFolder.empty()) {
                EXPECT_EQ(offered.folder, canonicalFolder(c.offeredFolder));
            }
        }
    });
}

namespace {

fs::path expandedData(const wchar_t* path)
{
    return fs::path(System::toUtf8(System::FileName::makeExpandedPath(path)));
}

} // namespace

// A project saved with an object of a script filter, opened again after the
// script was moved out of the script folder, by a drop on the preview: the
// error box names the object and the effect not found, and Ctrl+S asks
// before it writes over the file: 上書き保存 writes it without the object,
// 別名で保存 opens the save dialog (cancelled: the file stays), キャンセル
// leaves the file byte for byte.
TEST(SaveShortcut, AProjectWithAnObjectOfAMissingScriptNamesItAndAsksBeforeASaveOverIt)
{
    TempDir folder("save-missing-script");
    const fs::path file = folder / "scripted.plp2";
    const fs::path script = expandedData(L"%Script%") / "moved.anm2";
    const fs::path trust = expandedData(L"%AppData%/module.ini");
    fs::create_directories(script.parent_path());
    writeFile(script, "obj.ox = 1\n");
    writeFile(trust, "[moved.anm2]\ntrust=1\n");
    runEditor([&] {
        edit().closeProject();
        Edit::ObjectPtr plain, scripted;
        {
            Edit::UpdateSection section(&edit());
            section.updateLayer = true;
            plain = section.scene->createObjectWithEffect(L"図形", 0, 0, 29);
            scripted = section.scene->createObjectWithEffect(L"図形", 2, 10, 40);
        }
        Edit::EditCommand(edit()).setEffect(scripted, L"moved", nullptr, false);
        ASSERT_EQ(scripted->effects.size(), 3u) << "the script filter was not added";
        ASSERT_TRUE(edit().saveProject(file.wstring(), false));
    });
    fs::remove(script);
    fs::remove(trust);
    const std::string saved = readFile(file);
    ASSERT_NE(saved.find("effect.name=moved"), std::string::npos);

    enum class Answer { Overwrite, SaveAs, Cancel };
    const Answer answers[] = {Answer::Cancel, Answer::SaveAs, Answer::Overwrite};
    runEditor([&] {
        for (const Answer answer : answers) {
            SCOPED_TRACE(static_cast<int>(answer));
            writeFile(file, saved);
            Undo::UndoService::instance()->setModified(false);
            QString error;
            whenModalOpens([&error](QWidget* window) {
                if (auto* box = qobject_cast<QMessageBox*>(window))
                    error = box->text();
                if (auto* dialog = qobject_cast<QDialog*>(window))
                    dialog->accept();
            });
            const Window::Rect& image = Component::PreviewEditComponent::instance()->view->imageControl.visibleRect;
            ASSERT_TRUE(dropOn(mainCanvas(), QPoint(image.x + image.width / 2, image.y + image.height / 2), {file}));
            ASSERT_TRUE(waitUntil([&error] { return !error.isEmpty(); }));
            EXPECT_EQ(error.toStdWString(), L"一部のオブジェクトの読み込みに失敗しました\n\n"
                                            L"レイヤー3 フレーム 10-40: エフェクト「moved」が見つかりません");
            ASSERT_EQ(edit().project.path, file.wstring());
            EXPECT_EQ(scene().getLayer(0).objects.size(), 1u);
            EXPECT_TRUE(scene().getLayer(2).objects.empty());

            // The boxes took the keyboard from the main window: give it back
            // as the user's click would.
            activateMainWindow();
            ASSERT_TRUE(Edit::EditCommand(edit()).createObject(Effect::FigureLoad::Name, 1, 0));
            QString question;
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
                const char* name = answer == Answer::Overwrite ? Dialog::EditDialogs::overwriteButtonName
                                   : answer == Answer::SaveAs  ? Dialog::EditDialogs::saveAsButtonName
                                                               : Dialog::EditDialogs::cancelButtonName;
                if (answer == Answer::SaveAs)
                    whenWindowOpens([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
                                    [&saveDialogShown](QWidget* next) {
                                        saveDialogShown = true;
                                        qobject_cast<QDialog*>(next)->reject();
                                    });
                auto* button = box->findChild<QPushButton*>(name);
                ASSERT_NE(button, nullptr) << name;
                QTest::mouseClick(button, Qt::LeftButton);
            });
            typeKey(Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(waitUntil([] { return !QApplication::activeModalWidget(); }));
            EXPECT_TRUE(question.contains(QString::fromStdWString(L"読み込めなかったオブジェクトがあります")))
                << question.toStdString();
            EXPECT_TRUE(question.contains(QString::fromStdString(file.string()))) << question.toStdString();
            EXPECT_TRUE(question.contains(QString::fromStdWString(L"エフェクト「moved」が見つかりません")))
                << question.toStdString();
            EXPECT_EQ(saveDialogShown, answer == Answer::SaveAs);
            const std::string now = readFile(file);
            if (answer == Answer::Overwrite) {
                EXPECT_EQ(now.find("effect.name=moved"), std::string::npos);
                EXPECT_FALSE(Undo::UndoService::instance()->isModified());
            } else {
                EXPECT_EQ(now, saved);
                EXPECT_TRUE(Undo::UndoService::instance()->isModified());
            }
            cancelWindowWaits();
        }
    });
}
