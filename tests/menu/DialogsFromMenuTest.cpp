#include "EditorFixture.h"

#include "dialog/InputPluginDialog.h"
#include "plugin/InputPlugin.h"
#include "plugin/InputService.h"
#include "system/FileName.h"
#include "window/Shortcut.h"

#include "support/TempDir.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <string>

namespace {

using Top = Window::WindowMenuManager::TopIndex;
using namespace ::Test;

void pressOk(QWidget* dialog)
{
    if (auto* ok = dialog->findChild<QPushButton*>("OK"))
        QTest::mouseClick(ok, Qt::LeftButton);
    else
        QTest::keyClick(dialog, Qt::Key_Return);
}

QTreeWidgetItem* findRow(QTreeWidget* list, const std::wstring& name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == QString::fromStdWString(name))
            return list->topLevelItem(i);
    return nullptr;
}

// A right click on the row: its menu opens, `choose` picks an item.
void chooseFromRowMenu(QTreeWidget* list, QTreeWidgetItem* row, const std::wstring& text)
{
    list->scrollToItem(row);
    list->setCurrentItem(row);
    const QPoint at = list->visualItemRect(row).center();
    whenPopupOpens([text](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        QAction* item = findItem(menu, text);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
}

Window::Shortcut* findShortcut(const std::wstring& name)
{
    for (const auto& shortcut : Window::ShortcutManager::instance()->shortcuts())
        if (shortcut->name == name)
            return shortcut.get();
    return nullptr;
}

} // namespace

TEST(ShortcutKeyDialog, TypedKeysRebindTheMenuAndResetAllLeavesNoSection)
{
    constexpr int ctrlShiftS = 0x6053;
    int codeAfter = 0;
    QString undoText;
    bool enterTakenAsKey = false;
    bool shiftAloneKept = false;
    std::string savedAfterChange, savedAfterReset;
    int codeAfterReset = 0;
    runEditor([&] {
        const std::filesystem::path file = System::FileName::makeExpandedPath(L"%AppData%/keyboard.ini");
        whenModalOpens([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTreeWidget*>("ShortcutList");
            ASSERT_NE(list, nullptr);
            QTreeWidgetItem* row = findRow(list, L"編集:元に戻す");
            ASSERT_NE(row, nullptr);
            list->scrollToItem(row);
            const QPoint cell(list->columnViewportPosition(1) + 20, list->visualItemRect(row).center().y());
            doubleClickAt(list->viewport(), cell);
            QLineEdit* editor = nullptr;
            QTRY_VERIFY((editor = list->findChild<QLineEdit*>("ShortcutKeyEditor")) != nullptr);
            // Enter is a key here, not the dialog's command.
            QTest::keyClick(editor, Qt::Key_Return);
            enterTakenAsKey = dialog->isVisible() && !editor->text().isEmpty();
            QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            const QString typed = editor->text();
            QTest::keyClick(editor, Qt::Key_Shift, Qt::ShiftModifier);
            shiftAloneKept = editor->text() == typed;
            list->setFocus();
            saveScreenshot(dialog, "dialog_shortcut_key");
            pressOk(dialog);
        });
        clickItem(Top::Setting, L"ショートカットキーの設定");
        Window::Shortcut* undo = findShortcut(L"編集:元に戻す");
        codeAfter = undo->code;
        undoText = findTopItem(Top::Edit, L"元に戻す")->text();
        savedAfterChange = readFile(file);

        whenModalOpens([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTreeWidget*>("ShortcutList");
            chooseFromRowMenu(list, list->topLevelItem(0), L"全てのショートカットキーを標準に戻す");
            pressOk(dialog);
        });
        clickItem(Top::Setting, L"ショートカットキーの設定");
        codeAfterReset = undo->code;
        savedAfterReset = readFile(file);
    });
    EXPECT_TRUE(enterTakenAsKey);
    EXPECT_TRUE(shiftAloneKept);
    EXPECT_EQ(codeAfter, ctrlShiftS);
    EXPECT_TRUE(undoText.endsWith(QString::fromStdWString(L"\t" + Window::Shortcut::getCodeName(ctrlShiftS))))
        << undoText.toStdString();
    EXPECT_TRUE(undoText.contains("Ctrl+Shift+")) << undoText.toStdString();
    EXPECT_NE(savedAfterChange.find(QString::fromStdWString(L"編集:元に戻す").toStdString()), std::string::npos)
        << savedAfterChange;
    EXPECT_EQ(codeAfterReset, 0x405A);
    EXPECT_EQ(savedAfterReset.find('['), std::string::npos) << savedAfterReset;
}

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

TEST(InputPluginDialog, MovedToTheTopAndRetypedItIsTriedFirstForItsExtensions)
{
    std::wstring movedName;
    int movedPriority = -1;
    std::wstring storedExt;
    bool firstForExtension = false;
    std::wstring resetText, ownText;
    bool settingGreyed = false;
    runEditor([&] {
        Plugin::InputService* input = Plugin::InputService::instance();
        ASSERT_GE(input->readers().size(), 2u);
        const std::shared_ptr<Plugin::InputPlugin> last = input->readers().back();
        movedName = last->name;
        ownText = Dialog::InputPluginDialog::filterOwnExtensions(*last);
        whenModalOpens([&](QWidget* dialog) {
            auto* list = dialog->findChild<QTreeWidget*>("InputPluginList");
            ASSERT_NE(list, nullptr);
            QTreeWidgetItem* row = list->topLevelItem(list->topLevelItemCount() - 1);
            // An emptied cell goes back to the plug-in's own list.
            row->setText(1, "");
            resetText = row->text(1).toStdWString();
            row->setText(1, "*.ZZQ; ab-c");
            chooseFromRowMenu(list, row, L"先頭に移動");
            saveScreenshot(dialog, "dialog_input_plugin");
            pressOk(dialog);
        });
        clickItem(Top::Setting, L"入力プラグインの設定");
        movedPriority = last->priority;
        storedExt = last->ext;
        const auto& maps = {input->videoMap(), input->audioMap(), input->imageMap()};
        for (const auto& map : maps) {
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
}
