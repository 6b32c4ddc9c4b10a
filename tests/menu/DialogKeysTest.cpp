// Return and Escape in every dialog the editor's menus open, as a user
// types them into the control that has the keyboard: Escape cancels each
// one; Return confirms a dialog without an OK button, and one with an OK
// button when ダイアログをEnterキーで決定 is する; with 決定ボタンが無い時のみ a
// dialog with an OK button stays open on Return (a focused button still
// takes Return as its click).
#include "EditorFixture.h"
#include "EditorInput.h"

#include "menu/bar/SettingMenu.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "support/WidgetDriver.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ::Test;
using Top = Window::WindowMenuManager::TopIndex;

struct DialogCase {
    std::wstring name;
    std::function<void()> open;
};

std::vector<DialogCase> everyDialog()
{
    std::vector<DialogCase> cases;
    for (const Menu::SettingMenu::Page& page : Menu::SettingMenu::pages())
        cases.push_back({page.text, [page] { clickItem(Top::Setting, page.text); }});
    cases.push_back({L"プロジェクトを新規作成", [] { clickItem(Top::File, L"プロジェクトを新規作成"); }});
    cases.push_back({L"シーンを作成", [] {
                         edit().createSceneLikeCurrent(-1);
                     }});
    cases.push_back({L"指定時間に移動", [] { clickItem(Top::Edit, L"指定時間に移動"); }});
    return cases;
}

struct Outcome {
    bool opened = false;
    bool okButton = false;
    bool closedByKey = false;
    // A focused push button takes Return as its own click.
    bool focusOnButton = false;
};

// Opens the dialog, gives the key to the widget that has the caret and
// looks whether the dialog went. A dialog still open afterwards is closed
// with Escape; boxes a confirmed dialog opens are answered with Escape.
Outcome pressIn(const DialogCase& c, Qt::Key key)
{
    Outcome outcome;
    QPointer<QWidget> tested;
    whenModalOpens([&](QWidget* window) {
        tested = window;
        outcome.opened = true;
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->text() == "OK" && button->isVisible())
                outcome.okButton = true;
        // Whatever opens after the key (a box of a confirmed dialog) is
        // answered so that the key's handling comes back.
        QTimer others;
        QObject::connect(&others, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != tested.data() && modal->isVisible())
                QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Escape);
        });
        others.start(5);
        // The keyboard goes where the dialog put it when it became active.
        EXPECT_TRUE(waitUntil([&] { return window->isActiveWindow() && window->focusWidget(); }));
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        outcome.focusOnButton = qobject_cast<QPushButton*>(target) != nullptr;
        QTest::keyClick(target, key);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        outcome.closedByKey = !tested || !tested->isVisible();
        if (!outcome.closedByKey)
            QTest::keyClick(tested->focusWidget() ? tested->focusWidget() : tested.data(), Qt::Key_Escape);
        others.stop();
    });
    if (auto* undo = Undo::UndoService::instance())
        undo->setModified(false);
    c.open();
    EXPECT_TRUE(waitUntil([&] { return outcome.opened && (!tested || !tested->isVisible()); }));
    return outcome;
}

} // namespace

TEST(DialogKeys, EscapeCancelsEveryDialogAndReturnConfirmsAsTheEnterSettingSays)
{
    runEditor([] {
        Setting::SettingService& settings = *System::Singleton<Setting::SettingService>::instance();
        const int kept = settings.enableEnterSubmit;
        for (const DialogCase& c : everyDialog()) {
            SCOPED_TRACE(QString::fromStdWString(c.name).toStdString());
            const Outcome escape = pressIn(c, Qt::Key_Escape);
            ASSERT_TRUE(escape.opened);
            EXPECT_TRUE(escape.closedByKey) << "Escape did not cancel";
            for (const int enterSubmit : {0, 1}) {
                SCOPED_TRACE(enterSubmit);
                settings.enableEnterSubmit = enterSubmit;
                const Outcome enter = pressIn(c, Qt::Key_Return);
                ASSERT_TRUE(enter.opened);
                const bool confirms = enterSubmit == 1 || !enter.okButton || enter.focusOnButton;
                EXPECT_EQ(enter.closedByKey, confirms) << (confirms ? "Return did not confirm" : "Return confirmed");
            }
        }
        settings.enableEnterSubmit = kept;
    });
}
