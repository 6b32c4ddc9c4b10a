#include "dialog/SettingDialogs.h"

#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemNumber.h"
#include "system/LogService.h"
#include "system/Singleton.h"

#include <algorithm>
#include <mutex>

namespace Dialog {

namespace {

// The level names in level order (0 = nothing).
constexpr const wchar_t* levelNames[] = {L"NONE", L"VERBOSE", L"INFO", L"WARN", L"ERROR"};
constexpr int levelCount = static_cast<int>(std::size(levelNames));

DialogItemListBox* addLevelList(DialogTemplate& dialog, const wchar_t* label, int level)
{
    DialogItemListBox* list = dialog.addListBox(label, std::clamp(level, 0, levelCount - 1));
    for (const wchar_t* name : levelNames)
        list->addString(name);
    return list;
}

} // namespace

bool LogSettingDialog::open()
{
    System::LogService* log = System::Singleton<System::LogService>::instance();
    if (!log)
        return false;
    DialogItemListBox* view = addLevelList(*this, L"ログウィンドウの表示対象レベル", log->viewLogLevel());
    DialogItemListBox* file = addLevelList(*this, L"ログファイルの記録対象レベル", log->fileLogLevel());
    DialogItemListBox* debugger =
        addLevelList(*this, L"OutputDebugStringの出力対象レベル", log->debuggerLogLevel());
    DialogItemInteger* lines = addInteger(L"ログウィンドウの最大行数", log->maxViewLine(), 1, maximumViewLines);
    DialogItemInteger* files = addInteger(L"ログファイルの最大ファイル数", log->maxFileNum(), 1, maximumFiles);
    if (!create(0))
        return false;
    // The log's sink reads these from any thread under the log's mutex.
    std::lock_guard lock(log->getMutex());
    log->viewLogLevel() = view->selected;
    log->fileLogLevel() = file->selected;
    log->debuggerLogLevel() = debugger->selected;
    log->maxViewLine() = lines->value;
    log->maxFileNum() = files->value;
    return true;
}

} // namespace Dialog
