// Return and Escape in every dialog the editor opens, typed into the control
// that has the keyboard after the user put it on each kind of item the
// dialog holds: where the dialog put it, a list row, a row's check box, a
// field, a drop-down, a list cell being edited. Escape cancels each dialog.
// Return confirms (as OK does) a dialog without an OK button, and one with an
// OK button only when ダイアログをEnterキーで決定 is する; with 決定ボタンが無い時のみ
// a dialog with an OK button stays open whatever item has the keyboard. A
// cell being edited takes Return for itself (it ends the edit, or becomes
// the key of a key field). No dialog opens with the keyboard on a button.
#include "EditorFixture.h"
#include "EditorInput.h"

#include "component/PreviewEditComponent.h"
#include "edit/CommandLinks.h"
#include "menu/bar/SettingMenu.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "support/WidgetDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <set>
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
    cases.push_back({L"シーンを作成", [] { edit().createSceneLikeCurrent(-1); }});
    cases.push_back({L"指定時間に移動", [] { clickItem(Top::Edit, L"指定時間に移動"); }});
    cases.push_back({L"プラグイン情報", [] { clickItem(Top::Etc, L"プラグイン情報"); }});
    // The dialogs the timeline's and the settings window's commands open.
    cases.push_back({L"レイヤー名を変更", [] {
                         std::wstring text = L"name";
                         edit().dialogLink()->inputString(L"レイヤー名を変更", text);
                     }});
    cases.push_back({L"長さを変更", [] {
                         int frames = 30;
                         edit().commandLinks.dialog->inputFrameLength(L"長さを変更", 30, 1, frames);
                     }});
    cases.push_back({L"エイリアスを作成", [] {
                         std::wstring name = L"name", label;
                         edit().commandLinks.dialog->inputNameLabel(L"エイリアスを作成", L"エイリアス名", {L"A", L"B"},
                                                                    name, label);
                     }});
    cases.push_back({L"グリッドの設定", [] { Component::PreviewEditComponent::instance()->editGrid(); }});
    cases.push_back({L"音量レベルメーターの設定", [] { Component::PreviewEditComponent::instance()->editLevelMeter(); }});
    return cases;
}

// Where the user puts the keyboard before pressing the key.
enum class Focus { Opening, ListRow, RowCheck, Field, DropDown, CellEditor };

const char* nameOf(Focus focus)
{
    switch (focus) {
    case Focus::Opening: return "where the dialog put it";
    case Focus::ListRow: return "a list row";
    case Focus::RowCheck: return "a row's check box";
    case Focus::Field: return "a field";
    case Focus::DropDown: return "a drop-down";
    case Focus::CellEditor: return "a list cell being edited";
    }
    return "";
}

QTableView* listOf(QWidget* dialog)
{
    for (QTableView* list : dialog->findChildren<QTableView*>())
        if (list->isVisible())
            return list;
    return nullptr;
}

template <typename Control>
Control* itemControl(QWidget* dialog)
{
    for (Control* control : dialog->findChildren<Control*>(Qt::FindDirectChildrenOnly))
        if (control->isVisible())
            return control;
    return nullptr;
}

// The kinds of item the open dialog holds.
std::vector<Focus> kindsIn(QWidget* dialog)
{
    std::vector<Focus> kinds{Focus::Opening};
    if (QTableView* list = listOf(dialog); list && list->model()->rowCount() > 0) {
        kinds.push_back(Focus::ListRow);
        if (list->model()->index(0, 0).data(Qt::CheckStateRole).isValid())
            kinds.push_back(Focus::RowCheck);
        // Cell editors wait hidden on the list until a cell is edited.
        if (!list->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
            kinds.push_back(Focus::CellEditor);
    }
    if (itemControl<QLineEdit>(dialog))
        kinds.push_back(Focus::Field);
    if (itemControl<QComboBox>(dialog))
        kinds.push_back(Focus::DropDown);
    return kinds;
}

QRect checkBoxOf(QTableView* list, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
}

// Puts the keyboard on the kind of item as a user does: a click on a row, a
// check box, a field or a cell, Tab presses to a drop-down (a click would
// open its list). False when it did not get there.
bool putFocus(QWidget* dialog, Focus focus)
{
    QTableView* list = listOf(dialog);
    switch (focus) {
    case Focus::Opening: return true;
    case Focus::ListRow:
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        return true;
    case Focus::RowCheck: {
        const QModelIndex first = list->model()->index(0, 0);
        const QVariant before = first.data(Qt::CheckStateRole);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkBoxOf(list, first).center());
        return first.data(Qt::CheckStateRole) != before;
    }
    case Focus::CellEditor: {
        const QModelIndex cell = list->model()->index(0, list->model()->columnCount() - 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
        QWidget* focused = QApplication::focusWidget();
        return focused && list->viewport()->isAncestorOf(focused);
    }
    case Focus::Field: {
        auto* field = itemControl<QLineEdit>(dialog);
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        return QApplication::focusWidget() == field;
    }
    case Focus::DropDown: {
        auto* box = itemControl<QComboBox>(dialog);
        for (int press = 0; press < 40; ++press) {
            QWidget* focused = QApplication::focusWidget();
            if (focused && (focused == box || box->isAncestorOf(focused)))
                return true;
            QTest::keyClick(focused ? focused : dialog, Qt::Key_Tab);
        }
        return false;
    }
    }
    return false;
}

struct Outcome {
    bool opened = false;
    bool okButton = false;
    bool focusPut = false;
    bool focusOnButton = false;
    bool closedByKey = false;
    bool accepted = false;
    std::vector<Focus> kinds;
};

// Opens the dialog, puts the keyboard on the kind of item, gives it the
// key and looks whether the dialog went, and how. A dialog still open
// afterwards is closed with Escape (twice: a cell edit takes the first), or
// its close box when a key field takes Escape as well; boxes a confirmed dialog opens are answered with Escape.
Outcome pressIn(const DialogCase& c, Focus focus, Qt::Key key)
{
    Outcome outcome;
    QPointer<QWidget> tested;
    whenModalOpens([&](QWidget* window) {
        tested = window;
        outcome.opened = true;
        if (auto* dialog = qobject_cast<QDialog*>(window))
            QObject::connect(dialog, &QDialog::finished, dialog,
                             [&outcome](int result) { outcome.accepted = result == QDialog::Accepted; });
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
        EXPECT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
        outcome.kinds = kindsIn(window);
        outcome.focusOnButton = qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr;
        outcome.focusPut = putFocus(window, focus);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, key);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        outcome.closedByKey = !tested || !tested->isVisible();
        for (int escape = 0; escape < 2 && tested && tested->isVisible(); ++escape)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : tested.data(), Qt::Key_Escape);
        // A key field takes Escape too: the close box then.
        if (tested && tested->isVisible())
            tested->close();
        others.stop();
    });
    if (auto* undo = Undo::UndoService::instance())
        undo->setModified(false);
    c.open();
    EXPECT_TRUE(waitUntil([&] { return outcome.opened && (!tested || !tested->isVisible()); }));
    return outcome;
}

// Every dialog, every kind of item it holds, with the setting at the value.
void checkReturnEverywhere(int enterSubmit)
{
    Setting::SettingService& settings = *System::Singleton<Setting::SettingService>::instance();
    const int kept = settings.enableEnterSubmit;
    settings.enableEnterSubmit = enterSubmit;
    for (const DialogCase& c : everyDialog()) {
        SCOPED_TRACE(QString::fromStdWString(c.name).toStdString());
        const Outcome escape = pressIn(c, Focus::Opening, Qt::Key_Escape);
        ASSERT_TRUE(escape.opened);
        EXPECT_TRUE(escape.closedByKey) << "Escape did not cancel";
        EXPECT_FALSE(escape.accepted) << "Escape confirmed";
        EXPECT_FALSE(escape.focusOnButton) << "the dialog opened with the keyboard on a button";
        for (const Focus focus : escape.kinds) {
            SCOPED_TRACE(nameOf(focus));
            const Outcome enter = pressIn(c, focus, Qt::Key_Return);
            ASSERT_TRUE(enter.opened);
            EXPECT_TRUE(enter.focusPut) << "the keyboard did not get there";
            const bool confirms = focus != Focus::CellEditor && (enterSubmit == 1 || !enter.okButton);
            EXPECT_EQ(enter.closedByKey, confirms) << (confirms ? "Return did not confirm" : "Return closed it");
            if (enter.closedByKey) {
                EXPECT_TRUE(enter.accepted) << "Return cancelled";
            }
        }
    }
    settings.enableEnterSubmit = kept;
}

} // namespace

TEST(DialogKeys, WithEnterOnlyWithoutOkReturnConfirmsNoDialogWithOkWhereverTheKeyboardIs)
{
    runEditor([] { checkReturnEverywhere(0); });
}

TEST(DialogKeys, WithEnterAlwaysReturnConfirmsEveryDialogWhereverTheKeyboardIs)
{
    runEditor([] { checkReturnEverywhere(1); });
}
