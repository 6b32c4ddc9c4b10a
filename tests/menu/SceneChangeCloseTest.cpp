// Scene commands in the running editor change the project like any edit:
// ファイル › 終了 and プロジェクトを閉じる right after them ask whether to save,
// and a cancelled question keeps the editor and the change.
#include "EditorFixture.h"

#include "window/WindowService.h"

#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace ::Test;
using Top = Window::WindowMenuManager::TopIndex;

// Confirms the scene dialog that the command opens, with `fill` typing
// into its fields first.
void confirmDialog(std::function<void(QWidget*)> fill = {})
{
    whenModalOpens([fill = std::move(fill)](QWidget* window) {
        if (fill)
            fill(window);
        auto* ok = window->findChild<QPushButton*>("OK");
        if (!ok) {
            ADD_FAILURE() << "no OK button";
            static_cast<QDialog*>(window)->reject();
            return;
        }
        QTest::mouseClick(ok, Qt::LeftButton);
    });
}

// Chooses the File menu item and answers the save question that must come
// with Cancel; the question text, empty when none came.
QString askedOnClosing(const std::wstring& item)
{
    QString question;
    whenModalOpens([&question](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box) {
            ADD_FAILURE() << "not the save question";
            static_cast<QDialog*>(window)->reject();
            return;
        }
        question = box->text();
        box->reject();
    });
    clickItem(Top::File, item);
    waitUntil([&] { return !question.isEmpty(); }, 3000);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    cancelWindowWaits();
    return question;
}

TEST(SceneChangeClose, ClosingAfterASceneCommandAsksToSave)
{
    struct Case {
        const char* what;
        std::function<void()> run;
        // What the change left, checked after the cancelled questions.
        std::function<bool()> kept;
    };
    const Case cases[] = {
        {"new scene",
         [] {
             confirmDialog();
             ASSERT_TRUE(edit().createSceneLikeCurrent(-1));
         },
         [] { return edit().project.scenes.size() == 2; }},
        {"scene settings: background 203040",
         [] {
             confirmDialog([](QWidget* window) {
                 QLineEdit* colour = nullptr;
                 for (QLineEdit* field : window->findChildren<QLineEdit*>())
                     if (!colour || field->y() > colour->y())
                         colour = field;
                 ASSERT_NE(colour, nullptr);
                 colour->setText("203040");
             });
             const Edit::Scene& s = scene();
             edit().settingScene(s.id, s.name, s.videoRate, s.videoScale, s.width, s.height, s.background,
                                 s.audioRate);
         },
         [] { return std::abs(scene().background[0] - 0x20 / 255.0f) < 1e-3f; }},
    };
    runEditor([&] {
        QMainWindow* main = Window::WindowService::instance()->mainFrame();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            edit().closeProject();
            ASSERT_FALSE(Undo::UndoService::instance()->isModified());
            c.run();
            cancelWindowWaits();
            EXPECT_TRUE(Undo::UndoService::instance()->isModified());
            for (const wchar_t* item : {L"終了", L"プロジェクトを閉じる"}) {
                SCOPED_TRACE(QString::fromWCharArray(item).toStdString());
                const QString question = askedOnClosing(item);
                EXPECT_TRUE(question.contains(QString::fromStdWString(L"プロジェクトを保存しますか"))) << "closed unasked";
                EXPECT_TRUE(main->isVisible());
                EXPECT_TRUE(c.kept()) << "the change is gone";
            }
        }
    });
}

} // namespace
