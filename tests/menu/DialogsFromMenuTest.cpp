/*
 * Drives the settings dialogs for shortcut keys, input plug-ins, movement menus and effect presets
 * as a user does, then checks that what was typed, moved or hidden reached the program's objects
 * and, for some, its settings files. Each test registers a handler with `whenModalOpens` first and
 * only then opens the dialog, because the handler does its work while the dialog is open. Handlers
 * write into locals of the test, and most of the checks on those come after `runEditor` has
 * returned. The helpers in front read a list through its model but change it only through mouse
 * and key events, so the list's own editing rules are tested too.
 */
#include "EditorFixture.h"
#include "support/WidgetDriver.h"

#include "dialog/InputPluginDialog.h"
#include "effect/EffectPresetLink.h"
#include "effect/EffectService.h"
#include "effect/MovementDefine.h"
#include "effect/MovementParamsDefine.h"
#include "effect/MovementParamsManager.h"
#include "plugin/InputPlugin.h"
#include "plugin/InputService.h"
#include "system/FileName.h"
#include "window/Shortcut.h"
#include "window/ToolTips.h"

#include "support/TempDir.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <filesystem>
#include <string>

namespace {

using Top = Window::WindowMenuManager::TopIndex;
using namespace ::Test;

// Finds the button by its object name "OK", not by its text. A dialog without such a button gets
// Return instead, sent to the dialog itself and not to the field that has the keyboard.
void pressOk(QWidget* dialog)
{
    if (auto* ok = dialog->findChild<QPushButton*>("OK"))
        QTest::mouseClick(ok, Qt::LeftButton);
    else
        QTest::keyClick(dialog, Qt::Key_Return);
}

// The next popup menu to open gets a click on its item `text`.
void pickWhenMenuOpens(const std::wstring& text)
{
    // This only registers the handler and returns; the caller must make the click that opens the
    // menu afterwards. `text` is captured by value because the handler runs after this function
    // has ended.
    whenPopupOpens([text](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        // The assertions here leave only the handler, so the test goes on after a missing item and
        // its later checks run as well.
        QAction* item = findItem(menu, text);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    });
}

Window::Shortcut* findShortcut(const std::wstring& name)
{
    // The manager keeps ownership: the pointer handed out is a plain one and holds good only as
    // long as the manager keeps that shortcut. A name nobody has gives null.
    for (const auto& shortcut : Window::ShortcutManager::instance()->shortcuts())
        if (shortcut->name == name)
            return shortcut.get();
    return nullptr;
}

} // namespace

namespace {

// Lists of the dialog list item: rows read through the list's model.
QModelIndex cell(QTableView* list, int row, int column)
{
    return list->model()->index(row, column);
}

int rowCount(QTableView* list)
{
    return list->model()->rowCount();
}

QString cellText(QTableView* list, int row, int column)
{
    return cell(list, row, column).data().toString();
}

// The row whose first cell shows the name, -1 when none does.
int findRow(QTableView* list, const std::wstring& name)
{
    // Compares the whole text of column 0 and stops at the first match, so of two rows with the
    // same name the upper one is found. Callers have to check for -1 before using the row.
    for (int i = 0; i < rowCount(list); ++i)
        if (cellText(list, i, 0) == QString::fromStdWString(name))
            return i;
    return -1;
}

std::vector<std::wstring> shownNames(QTableView* list)
{
    std::vector<std::wstring> names;
    for (int i = 0; i < rowCount(list); ++i)
        names.push_back(cellText(list, i, 0).toStdWString());
    return names;
}

// A right click on the row: the list's menu opens, `text` is picked.
void chooseFromRowMenu(QTableView* list, int row, const std::wstring& text)
{
    // `visualRect` answers in viewport coordinates for the current scroll position, so the row is
    // brought into view before its centre is taken. Swapping the two would aim the click at where
    // the row used to be.
    list->scrollTo(cell(list, row, 0));
    const QPoint at = list->visualRect(cell(list, row, 0)).center();
    // The pick has to be waiting before the right click, since that click is what opens the menu.
    pickWhenMenuOpens(text);
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
}

// The text typed into the row's cell and Enter pressed; a refused text is
// dropped with Escape, the row keeping its value.
void typeIntoCell(QTableView* list, int row, int column, const QString& text)
{
    list->scrollTo(cell(list, row, column));
    // A single click is enough to open the cell's editor in these lists.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell(list, row, column)).center());
    QLineEdit* editor = nullptr;
    // The viewport can hold line edits that are hidden, so only a visible one counts as the editor
    // of the clicked cell.
    for (QLineEdit* line : list->viewport()->findChildren<QLineEdit*>())
        if (line->isVisible())
            editor = line;
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // Backspace empties the cell even when `text` is empty: `keyClicks` with an empty string sends
    // no key, and the selected old text would stay.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // An editor still visible after Return means the list refused the text. Escape then gives up
    // the edit, so the next call does not find this editor open.
    if (editor->isVisible())
        QTest::keyClick(editor, Qt::Key_Escape);
}

// A click on the row's check box when it is not in the state wanted.
void setShown(QTableView* list, int row, bool shown)
{
    // The click toggles the box, so a row already in the wanted state must be left alone or it
    // would flip to the opposite.
    if ((cell(list, row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked) == shown)
        return;
    list->scrollTo(cell(list, row, 0));
    const QRect rect = list->visualRect(cell(list, row, 0));
    // The click lands 10 pixels in from the left edge of the first cell, which is where the check
    // box is drawn, and at half the row's height.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 10, rect.center().y()));
}

} // namespace

// Rebinds undo through the key cell, confirms, and looks at the shortcut, the Edit menu's text and
// keyboard.ini; then resets all keys and looks again. The flags start as false, so a handler that
// an assertion leaves early shows up in the checks at the end.
TEST(ShortcutKeyDialog, TypedKeysRebindTheMenuAndResetAllLeavesNoSection)
{
    // The code the typed Ctrl+Shift+S must give. It is compared with the shortcut's stored code
    // and also passed to `getCodeName` to build the text expected in the menu.
    constexpr int ctrlShiftS = 0x6053;
    int codeAfter = 0;
    QString undoText;
    bool enterTakenAsKey = false;
    bool shiftAloneKept = false;
    // Both columns show without scrolling sideways.
    bool columnsInView = false;
    std::string savedAfterChange, savedAfterReset;
    int codeAfterReset = 0;
    runEditor([&] {
        const std::filesystem::path file = System::FileName::makeExpandedPath(L"%AppData%/keyboard.ini");
        whenModalOpens([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTableView*>("ShortcutList");
            ASSERT_NE(list, nullptr);
            // A horizontal scroll bar whose maximum is 0 has nothing to scroll, so the columns fit
            // the list's width.
            columnsInView = list->horizontalScrollBar()->maximum() == 0;
            const int row = findRow(list, L"編集:元に戻す");
            ASSERT_GE(row, 0);
            list->scrollTo(list->model()->index(row, 1));
            // The point lies in the key column, 20 pixels past its left edge. Its height comes
            // from the same row's first cell, as the cells of a row share it.
            const QPoint cell(list->columnViewportPosition(1) + 20,
                              list->visualRect(list->model()->index(row, 0)).center().y());
            // A double click as the desktop delivers it: the first press
            // opens the cell's editor over the cell, so the second press and
            // its release reach the editor. Sent to the list behind the
            // editor, the second press would end the edit, the focus would
            // move and the list could scroll to its first row before the
            // press is placed, opening another row's key.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
            QLineEdit* editor = nullptr;
            // Waits until the editor is visible and also covers the clicked point: an editor
            // standing over another row would take the second press for the wrong shortcut.
            ASSERT_TRUE(::Test::waitUntil([&] {
                editor = list->findChild<QLineEdit*>("ShortcutKeyEditor");
                return editor && editor->isVisible() && editor->geometry().contains(cell);
            }));
            // The events below are built by hand and need positions relative to the editor, while
            // `cell` is relative to the list's viewport.
            const QPoint inEditor = editor->mapFrom(list->viewport(), cell);
            QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(inEditor), editor->mapToGlobal(QPointF(inEditor)),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(editor, &second);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inEditor), editor->mapToGlobal(QPointF(inEditor)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(editor, &release);
            // The second press must neither close the editor nor move it to another row; otherwise
            // the keys that follow would be typed for a different command.
            ASSERT_TRUE(editor->isVisible() && editor->geometry().contains(cell));
            // Enter is a key here, not the dialog's command.
            QTest::keyClick(editor, Qt::Key_Return);
            // Had Return gone to the dialog, the dialog would have closed. It stays open, and the
            // cell now shows a key name.
            enterTakenAsKey = dialog->isVisible() && !editor->text().isEmpty();
            // Replaces the Return taken just before: a key cell holds one combination, the last
            // one pressed.
            QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            const QString typed = editor->text();
            // A modifier pressed alone is no complete key, so the text must stay what Ctrl+Shift+S
            // made it.
            QTest::keyClick(editor, Qt::Key_Shift, Qt::ShiftModifier);
            shiftAloneKept = editor->text() == typed;
            list->setFocus();
            saveScreenshot(dialog, "dialog_shortcut_key");
            pressOk(dialog);
        });
        clickItem(Top::Setting, L"ショートカットキーの設定");
        Window::Shortcut* undo = findShortcut(L"編集:元に戻す");
        // `undo` is read again after the second dialog, so the test relies on confirming and
        // resetting to change the shortcut in place and not to replace the object.
        codeAfter = undo->code;
        undoText = findTopItem(Top::Edit, L"元に戻す")->text();
        // Has to be read before the second dialog opens, because the reset confirmed there changes
        // the same file.
        savedAfterChange = readFile(file);

        whenModalOpens([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTableView*>("ShortcutList");
            ASSERT_NE(list, nullptr);
            // The command applies to all shortcuts; row 0 only serves to open the menu.
            chooseFromRowMenu(list, 0, L"全てのショートカットキーを標準に戻す");
            pressOk(dialog);
        });
        clickItem(Top::Setting, L"ショートカットキーの設定");
        codeAfterReset = undo->code;
        savedAfterReset = readFile(file);
    });
    EXPECT_TRUE(enterTakenAsKey);
    EXPECT_TRUE(shiftAloneKept);
    EXPECT_TRUE(columnsInView);
    EXPECT_EQ(codeAfter, ctrlShiftS);
    // A menu item's text carries its key after a tab, so the text must end with the tab and the
    // name of the new code. This shows that the menu was updated as well as the shortcut object.
    EXPECT_TRUE(undoText.endsWith(QString::fromStdWString(L"\t" + Window::Shortcut::getCodeName(ctrlShiftS))))
        << undoText.toStdString();
    EXPECT_TRUE(undoText.contains("Ctrl+Shift+")) << undoText.toStdString();
    EXPECT_NE(savedAfterChange.find(QString::fromStdWString(L"編集:元に戻す").toStdString()), std::string::npos)
        << savedAfterChange;
    EXPECT_EQ(codeAfterReset, 0x405A);
    // Section headers begin with "[", so a file without that character holds no section at all:
    // keys at their standard are not written out.
    EXPECT_EQ(savedAfterReset.find('['), std::string::npos) << savedAfterReset;
}

// Checks the filter directly, without opening the editor. Letters are lower-cased; commas, "_" and
// "-" stay; "*", ".", ";" and spaces go. As ";" is dropped and not turned into a comma, "*.AVI;
// *.Wav" becomes the single word "aviwav". A comma stays even with nothing left before it: the
// Japanese name in front of ",jpg" vanishes and ",jpg" remains.
TEST(InputPluginDialog, ExtensionTextKeepsOnlyItsCharactersLowerCased)
{
    const struct {
        const wchar_t* typed;
        const wchar_t* kept;
    } cases[] = {
        {L"*.AVI; *.Wav", L"aviwav"}, {L"avi,wav", L"avi,wav"}, {L" mp4 , mkv ", L"mp4,mkv"},
        {L"a_b-c.d", L"a_b-cd"},      {L"日本,jpg", L",jpg"},    {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dialog::InputPluginDialog::filterExtensions(c.typed), c.kept)
            << QString::fromStdWString(c.typed).toStdString();
}

// Takes the reader that is last in line, gives it an extension of its own and moves it to the top,
// then checks its priority, its stored text and the maps from extension to plug-in.
TEST(InputPluginDialog, MovedToTheTopAndRetypedItIsTriedFirstForItsExtensions)
{
    std::wstring movedName;
    int movedPriority = -1;
    std::wstring storedExt;
    bool firstForExtension = false;
    std::wstring resetText, ownText;
    bool settingGreyed = false;
    bool columnsInView = false;
    runEditor([&] {
        Plugin::InputService* input = Plugin::InputService::instance();
        // With a single reader the last would already be the first, and moving it would prove
        // nothing.
        ASSERT_GE(input->readers().size(), 2u);
        // The shared pointer keeps hold of this very plug-in while the service's order changes, so
        // the checks below still mean the same one wherever it now stands.
        const std::shared_ptr<Plugin::InputPlugin> last = input->readers().back();
        movedName = last->name;
        ownText = Dialog::InputPluginDialog::filterOwnExtensions(*last);
        whenModalOpens([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTableView*>("InputPluginList");
            ASSERT_NE(list, nullptr);
            columnsInView = list->horizontalScrollBar()->maximum() == 0;
            // The last row is taken to be `last`, which relies on the dialog listing the plug-ins
            // in the order of `readers()`.
            const int row = rowCount(list) - 1;
            // An emptied cell goes back to the plug-in's own list.
            typeIntoCell(list, row, 1, "");
            resetText = cellText(list, row, 1).toStdWString();
            // The filter leaves "zzqab-c" of this: upper case lowered, and "*", ".", ";" and the
            // space removed. Without a comma it is one extension, and that is the key looked up in
            // the maps.
            typeIntoCell(list, row, 1, "*.ZZQ; ab-c");
            chooseFromRowMenu(list, row, L"先頭に移動");
            saveScreenshot(dialog, "dialog_input_plugin");
            pressOk(dialog);
        });
        clickItem(Top::Setting, L"入力プラグインの設定");
        movedPriority = last->priority;
        storedExt = last->ext;
        const auto& maps = {input->videoMap(), input->audioMap(), input->imageMap()};
        for (const auto& map : maps) {
            // One of the three maps is enough, since a plug-in need not read video, sound and
            // images alike. Being at the front of the extension's list is what makes it the first
            // one tried.
            auto found = map.find(L"zzqab-c");
            if (found != map.end() && !found->second.empty() && found->second.front() == last)
                firstForExtension = true;
        }
        settingGreyed = (last->flags & Plugin::InputPlugin::FlagConfig) == 0;
    });
    EXPECT_EQ(resetText, ownText);
    EXPECT_EQ(movedPriority, 0) << QString::fromStdWString(movedName).toStdString();
    EXPECT_EQ(storedExt, L"zzqab-c");
    EXPECT_TRUE(firstForExtension);
    EXPECT_TRUE(settingGreyed);
    EXPECT_TRUE(columnsInView);
}

// Works on the movement menu's dialog: labels are typed, rows grouped by label, one row moved up
// and the others hidden. Row position, label and check box must come back as `order`, `label` and
// `hide` of the movements.
TEST(MenuDefineDialog, RowsMovedGroupedAndHiddenBecomeTheMovementsOrderLabelAndFlag)
{
    std::vector<std::wstring> before, grouped;
    std::wstring refusedLabelKept;
    std::vector<std::pair<std::wstring, std::wstring>> stored;
    std::vector<int> orders;
    std::vector<int> hidden;
    bool columnsInView = false;
    runEditor([&] {
        whenModalOpens([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTableView*>("MenuDefineList");
            ASSERT_NE(list, nullptr);
            columnsInView = list->horizontalScrollBar()->maximum() == 0;
            // The five labels below need five rows; the comparison of the grouped order reads the
            // first five names as well.
            ASSERT_GE(rowCount(list), 5);
            // Five rows with the labels x, (none), x, y, (none).
            const wchar_t* labels[] = {L"x", L"", L"x", L"y", L""};
            for (int i = 0; i < 5; ++i)
                typeIntoCell(list, i, 1, QString::fromStdWString(labels[i]));
            // One common label for the remaining rows puts them in a single block behind the five,
            // so the head of the grouped list is known however many movements there are.
            for (int i = 5; i < rowCount(list); ++i)
                typeIntoCell(list, i, 1, "z");
            // A label with two backslashes in a row is refused.
            typeIntoCell(list, 3, 1, "y\\\\w");
            // Row 3 got "y" above, so a refused text must leave "y" there.
            refusedLabelKept = cellText(list, 3, 1).toStdWString();
            // Taken after the labels are typed and before the grouping, as the expected order is
            // built from these row positions.
            before = shownNames(list);
            chooseFromRowMenu(list, 0, L"全ての項目をラベルのグループで纏める");
            grouped = shownNames(list);
            // The last row to the top, then every row hidden but the first.
            chooseFromRowMenu(list, rowCount(list) - 1, L"先頭に移動");
            // Hiding comes after the move, so that the row shown again below is the one that was
            // moved to the top.
            chooseFromRowMenu(list, 0, L"全ての項目の表示を無効にする");
            setShown(list, 0, true);
            // Records the dialog's final order; the position in `stored` is the `order` each
            // movement should have after OK.
            for (int i = 0; i < rowCount(list); ++i)
                stored.emplace_back(cellText(list, i, 0).toStdWString(), cellText(list, i, 1).toStdWString());
            saveScreenshot(dialog, "dialog_menu_define");
            pressOk(dialog);
        });
        clickItem(Top::Setting, L"トラックバー移動メニューの設定");
        Effect::EffectService* registry = Effect::EffectService::getInstance();
        for (const auto& [name, label] : stored) {
            // The inner loop does not stop at a match, so a display name shared by two movements
            // would add two entries, and the size check after the run would fail.
            for (Effect::MovementDefine* define : registry->getSortedMovementList()) {
                if (define->getDisplayName() != name)
                    continue;
                orders.push_back(define->order);
                hidden.push_back(define->hide);
                EXPECT_EQ(define->label, label);
            }
        }
    });
    EXPECT_TRUE(columnsInView);
    EXPECT_EQ(refusedLabelKept, L"y");
    ASSERT_GE(before.size(), 5u);
    // One block per label in order of first appearance: x, (none), y, z.
    const std::vector<std::wstring> head = {before[0], before[2], before[1], before[4], before[3]};
    // Rows 0 and 2 have the label x, rows 1 and 4 none and row 3 y, so the names come out as 0, 2,
    // 1, 4, 3. Rows keep their earlier order inside a block.
    EXPECT_EQ(std::vector<std::wstring>(grouped.begin(), grouped.begin() + 5), head);
    ASSERT_EQ(orders.size(), stored.size());
    for (size_t i = 0; i < orders.size(); ++i) {
        EXPECT_EQ(orders[i], static_cast<int>(i));
        // Only the row moved to the top was shown again; the others carry 1.
        EXPECT_EQ(hidden[i], i == 0 ? 0 : 1);
    }
}

namespace {

// The lines of one section of a settings file's text, up to the next one.
std::string sectionText(const std::string& text, const std::string& section)
{
    // The brackets are part of the search, so a section whose name merely begins with this one is
    // not taken for it. The returned text starts with the header line itself.
    const size_t start = text.find("[" + section + "]");
    if (start == std::string::npos)
        return {};
    // The next section begins at a "[" that opens a line, so a bracket inside a value does not end
    // this one. The last section runs to the end of the text, and a section that is not there
    // gives an empty string.
    const size_t end = text.find("\n[", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

// Runs the presets' menu dialog twice, once confirmed and once cancelled, then reads the presets
// again from their files. The same choices must be found after OK, after the second reading and in
// the settings file.
TEST(MovementParamsMenuDialog, PresetsMovedRelabelledAndHiddenKeepTheirPlaceInTheSettingsFile)
{
    // Three user presets; the folder gives them in no fixed order.
    const std::wstring names[] = {L"ゆっくり", L"はやく", L"山なり"};
    std::vector<std::wstring> before, stored, afterCancel;
    struct Choice {
        int order = -1, hide = -1;
        std::wstring label;
    };
    std::vector<Choice> confirmed, reread;
    // Worked out while the editor runs but read after it has ended, so it is declared outside the
    // handler.
    std::filesystem::path settingsFile;
    bool offered = false, editorClosedOnly = false, refusedKeptOpen = false;
    runEditor([&] {
        Effect::MovementParamsManager& presets = Effect::EffectService::getInstance()->movementParamsManager;
        for (size_t i = 0; i < std::size(names); ++i)
            Effect::MovementParamsDefine::saveMovementParamsFile(L"%Default%/" + names[i] + L".params",
                                                                 {0.1 * double(i + 1), 0.0, 0.5, 0.0});
        // The files were written straight into the folder; the manager knows them as presets only
        // after this reading.
        presets.reloadMovementParams();
        // Whatever an earlier run of the data folder kept is cleared.
        for (Effect::MovementParamsDefine* preset : presets.getSortedList()) {
            // Labels and hide flags are reset but `order` is not: the test expects no fixed
            // starting order and takes the one the dialog shows.
            preset->label.clear();
            preset->hide = 0;
        }
        settingsFile = System::FileName::makeExpandedPath(L"%AppData%/plomer2.ini");

        // The second row labelled, the last row to the top, then the row
        // that was first hidden.
        whenModalOpens([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTableView*>("MenuDefineList");
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(size_t(rowCount(list)), presets.size());
            // The starting point for the expected result: the last of these names goes to the
            // front and the others move down by one.
            before = shownNames(list);
            // The label typed into its cell as a user does.
            doubleClickAt(list->viewport(), QPoint(list->columnViewportPosition(1) + 20,
                                                   list->visualRect(cell(list, 1, 0)).center().y()));
            QLineEdit* editor = nullptr;
            ASSERT_TRUE(::Test::waitUntil([&] { return bool((editor = list->viewport()->findChild<QLineEdit*>()) != nullptr); }));
            // A label ending in a backslash keeps the cell open with the
            // text typed.
            editor->selectAll();
            QTest::keyClicks(editor, QStringLiteral("mine\\"));
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();
            // Four signs that Return was refused: the same editor is still there, it holds the
            // text typed, the model's cell is still empty, and a tool tip is showing.
            refusedKeptOpen = list->viewport()->findChild<QLineEdit*>() == editor &&
                              editor->text() == QStringLiteral("mine\\") && cellText(list, 1, 1).isEmpty() &&
                              Window::ToolTips::isShown();
            // Typed on from the refused "mine\" without clearing it, so the label becomes
            // "mine\ease". That also shows the caret was still at the end of the kept text.
            QTest::keyClicks(editor, QStringLiteral("ease"));
            QTest::keyClick(editor, Qt::Key_Return);
            ASSERT_TRUE(::Test::waitUntil([&] { return (cellText(list, 1, 1)) == (QString::fromStdWString(L"mine\\ease")); }));
            // Another row's label cell offers the label typed.
            doubleClickAt(list->viewport(), QPoint(list->columnViewportPosition(1) + 20,
                                                   list->visualRect(cell(list, 2, 0)).center().y()));
            QComboBox* labels = nullptr;
            ASSERT_TRUE(::Test::waitUntil([&] { return bool((labels = list->findChild<QComboBox*>("MenuDefineLabelEditor")) != nullptr); }));
            offered = labels->findText(QStringLiteral("mine\\ease")) >= 0;
            QTest::keyClick(labels->lineEdit(), Qt::Key_Escape);
            ASSERT_TRUE(::Test::waitUntil([&] { return bool(!labels->isVisible()); }));
            // Escape belongs to the cell first: the drop-down goes, the dialog stays, and row 2
            // gets no label from having been opened.
            editorClosedOnly = dialog->isVisible() && cellText(list, 2, 1).isEmpty();
            // The move shifts the earlier rows down by one: the first row is now row 1, which is
            // hidden next, and the labelled row 1 is now row 2.
            chooseFromRowMenu(list, rowCount(list) - 1, L"先頭に移動");
            setShown(list, 1, false);
            stored = shownNames(list);
            saveScreenshot(dialog, "dialog_movement_params_menu");
            pressOk(dialog);
        });
        clickItem(Top::Setting, L"時間制御メニューの設定");
        // Follows the order of `stored`, so entry i belongs to row i. A preset that is not found
        // adds no entry, which the size check at the end notices.
        for (const std::wstring& name : stored)
            if (const Effect::MovementParamsDefine* preset = presets.find(name))
                confirmed.push_back({preset->order, preset->hide, preset->label});

        // Cancel after moving rows changes nothing.
        whenModalOpens([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTableView*>("MenuDefineList");
            ASSERT_NE(list, nullptr);
            // Read as the dialog opens again, before this round's changes, so it shows the order
            // confirmed the first time. That the cancelled changes left no trace is seen in
            // `reread`.
            afterCancel = shownNames(list);
            chooseFromRowMenu(list, 0, L"最後に移動");
            setShown(list, 0, false);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        clickItem(Top::Setting, L"時間制御メニューの設定");

        // Presets read again take the choices kept for them.
        presets.reloadMovementParams();
        // The presets are looked up by name again after the reload, and no pointer from before it
        // is used.
        for (const std::wstring& name : stored)
            if (const Effect::MovementParamsDefine* preset = presets.find(name))
                reread.push_back({preset->order, preset->hide, preset->label});
    });
    EXPECT_TRUE(refusedKeptOpen);
    EXPECT_TRUE(offered);
    EXPECT_TRUE(editorClosedOnly);
    ASSERT_GE(before.size(), std::size(names));
    // With three presets a, b, c this gives c, a, b.
    std::vector<std::wstring> moved = {before.back()};
    moved.insert(moved.end(), before.begin(), before.end() - 1);
    EXPECT_EQ(stored, moved);
    EXPECT_EQ(afterCancel, moved);
    std::vector<Choice> expected;
    // Row 1, the former first row, is the hidden one, and row 2, the former second, has the label;
    // `order` is the row's position.
    for (size_t i = 0; i < moved.size(); ++i)
        expected.push_back({int(i), i == 1 ? 1 : 0, i == 2 ? L"mine\\ease" : L""});
    for (const auto* list : {&confirmed, &reread}) {
        ASSERT_EQ(list->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ((*list)[i].order, expected[i].order) << i;
            EXPECT_EQ((*list)[i].hide, expected[i].hide) << i;
            EXPECT_EQ((*list)[i].label, expected[i].label) << i;
        }
    }
    // The program's settings file keeps each preset's choices in its
    // "Params" section.
    const std::string text = readFile(settingsFile);
    // Each preset has a section of its own, "Params." followed by its name. `row` counts in the
    // order after the move.
    const auto section = [&](size_t row) {
        return sectionText(text, "Params." + QString::fromStdWString(moved[row]).toStdString());
    };
    EXPECT_NE(section(0).find("order=0"), std::string::npos) << text;
    EXPECT_NE(section(1).find("hide=1"), std::string::npos) << text;
    EXPECT_NE(section(2).find("order=2"), std::string::npos) << text;
    EXPECT_NE(section(2).find(QString::fromStdWString(L"label=mine\\ease").toStdString()), std::string::npos) << text;
}

// Opens the preset dialog through its link and not through a menu. One choice is changed, the
// range is widened and OK is pressed without a name; then a name is given and the values handed
// back are checked.
TEST(EffectPresetDialog, RangeRebuildsTheRowsKeepingChoicesAndAnEmptyNameIsRefused)
{
    bool answered = false;
    std::wstring name, group = L"old";
    int targetAll = 0;
    std::vector<int> rowCounts;
    bool emptyNameRefused = false;
    Effect::EffectPresetTargetList targets;
    // The first target has two items, both checked, and the second has one that is not. That makes
    // two rows for the narrow range and three for the wide one, with the second target's item in
    // row 2.
    targets.targets.push_back({L"座標", 1, {{L"X", true}, {L"Y", true}}});
    targets.targets.push_back({L"ぼかし", 0, {{L"範囲", false}}});
    bool followingKeptUnchecked = false;
    runEditor([&] {
        Effect::EffectPresetLink* link = Effect::getEffectPresetLink();
        ASSERT_NE(link, nullptr);
        whenModalOpens([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTableView*>("PresetItemList");
            ASSERT_NE(list, nullptr);
            rowCounts.push_back(rowCount(list));
            // Unchecks X before the range changes, so that the rebuilt list has a user's choice to
            // carry over.
            setShown(list, 0, false);
            // The range's drop-down is the dialog's last combo box.
            QList<QComboBox*> boxes = dialog->findChildren<QComboBox*>();
            boxes.back()->setCurrentIndex(1);
            rowCounts.push_back(rowCount(list));
            // Row 2 is new and shows its target's own unchecked state, while row 0 must still show
            // the choice made before the rows were rebuilt.
            followingKeptUnchecked = cell(list, 2, 0).data(Qt::CheckStateRole).toInt() == Qt::Unchecked &&
                                     cell(list, 0, 0).data(Qt::CheckStateRole).toInt() == Qt::Unchecked;
            pressOk(dialog);
            // `name` was passed in empty, so the first OK must leave the dialog open; it is still
            // needed for the typing that follows.
            emptyNameRefused = dialog->isVisible();
            QLineEdit* nameField = dialog->findChildren<QLineEdit*>().front();
            QTest::keyClicks(nameField, "p1");
            saveScreenshot(dialog, "dialog_effect_preset");
            pressOk(dialog);
        });
        // The call returns once the dialog has been answered, so the handler had to be registered
        // before it. `name`, `group`, `targetAll` and `targets` go in as starting values and are
        // read back below as the answer.
        answered = link->openPresetDialog(L"プリセットを作成 - 座標", name, group, targetAll, targets, {L"a", L"b"});
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(rowCounts, (std::vector<int>{2, 3}));
    EXPECT_TRUE(followingKeptUnchecked);
    EXPECT_TRUE(emptyNameRefused);
    EXPECT_EQ(name, L"p1");
    // The handler leaves the group alone, so the value passed in must come back unchanged.
    EXPECT_EQ(group, L"old");
    EXPECT_EQ(targetAll, 1);
    // X was unchecked in the dialog and Y was not touched: only the one choice may change in the
    // targets.
    EXPECT_FALSE(targets.targets[0].selection[0].second);
    EXPECT_TRUE(targets.targets[0].selection[1].second);
}
