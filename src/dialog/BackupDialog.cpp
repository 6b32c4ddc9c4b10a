/*
 * Builds two small settings dialogs from list and number rows, shows each with create, and writes
 * the chosen values back only when create returns true. The rows are loaded from the current
 * settings first and read afterwards through the pointers kept from that step. When create returns
 * false, the settings stay untouched.
 */
#include "dialog/BackupDialog.h"

#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemNumber.h"
#include "edit/EditService.h"
#include "media/Direct3DService.h"
#include "system/Singleton.h"

#include <algorithm>

namespace Dialog {

namespace {

// The clamp maps an out-of-range stored number to one of the two entries: 5 opens as index 1, and
// OK then stores 1.
DialogItemListBox* addSwitch(DialogTemplate& dialog, const wchar_t* label, int value)
{
    DialogItemListBox* list = dialog.addListBox(label, std::clamp(value, 0, 1));
    list->addString(L"無効");
    list->addString(L"有効");
    return list;
}

} // namespace

bool BackupDialog::open(Edit::EditService& edit)
{
    Edit::EditSettings& settings = edit.settings;
    DialogItemListBox* resume = addSwitch(*this, L"編集レジューム", settings.editResume);
    DialogItemListBox* backup = addSwitch(*this, L"自動バックアップ", settings.autoBackup);
    DialogItemInteger* interval = addInteger(L"バックアップの間隔(分)", settings.autoBackupInterval, 1, maximumInterval);
    DialogItemInteger* files = addInteger(L"バックアップファイルの最大数", settings.autoBackupFileMax, 1, maximumFiles);
    DialogItemInteger* history = addInteger(L"ファイル履歴の最大数", settings.historyFileMax, 1, maximumFiles);
    if (!create(0))
        return false;
    settings.editResume = resume->selected;
    settings.autoBackup = backup->selected;
    settings.autoBackupInterval = interval->value;
    settings.autoBackupFileMax = files->value;
    settings.historyFileMax = history->value;
    // Takes no arguments, so the new values must already be in the settings when it is called.
    edit.applyHistorySettings();
    return true;
}

bool DisplaySettingDialog::open()
{
    auto* direct3D = System::Singleton<Media::Direct3DService>::instance();
    // Without the service there is no mode to show: the caller gets the same false as for a dialog
    // that was not confirmed.
    if (!direct3D)
        return false;
    DialogItemListBox* mode = addListBox(L"高DPI表示", std::clamp(direct3D->highDpiMode, 0, 1));
    mode->addString(L"固定サイズ表示");
    mode->addString(L"拡大サイズ表示");
    addStatic(L"アプリケーションの再起動後に反映されます");
    if (!create(0))
        return false;
    direct3D->highDpiMode = mode->selected;
    // Setting the frame again makes the panels redraw.
    if (Edit::EditService* edit = Edit::EditService::instance(); edit && edit->currentScene())
        edit->setCurrentFrame(edit->currentScene()->cursorFrame);
    return true;
}

} // namespace Dialog
