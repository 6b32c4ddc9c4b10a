/*
 * Runs the settings dialogs for logging, caches, general editing, file output, language and grid.
 * Each open takes the same path: fetch the services that hold the values, return false without a
 * dialog if a required one is absent, add items filled with the current values, run create, and
 * write back only after it returns true. List boxes deal in row numbers, so the order in which
 * rows are added decides what a stored number means.
 */
#include "dialog/SettingDialogs.h"

#include "cache/CacheService.h"
#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemNumber.h"
#include "dialog/DialogItemStatic.h"
#include "dialog/DialogItemText.h"
#include "dialog/FileDialog.h"
#include "edit/EditService.h"
#include "edit/IntList.h"
#include "edit/UpdateSection.h"
#include "media/Direct3DService.h"
#include "plugin/InputService.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "system/LogService.h"
#include "system/Singleton.h"
#include "translate/TranslateService.h"

#include <QLineEdit>

#include <algorithm>
#include <mutex>

namespace Dialog {

namespace {

// The level names in level order (0 = nothing).
constexpr const wchar_t* levelNames[] = {L"NONE", L"VERBOSE", L"INFO", L"WARN", L"ERROR"};
constexpr int levelCount = static_cast<int>(std::size(levelNames));

// Installed memory as the settings service measured it, in megabytes.
constexpr int unmeasuredMemory = 16384;

// Rows count from 0 in the order given, so with two choices a stored 1 selects the second.
// selected goes to the list as it is, without a clamp.
DialogItemListBox* addChoiceList(DialogTemplate& dialog, const wchar_t* label, int selected,
                                 std::initializer_list<const wchar_t*> choices)
{
    DialogItemListBox* list = dialog.addListBox(label, selected);
    for (const wchar_t* choice : choices)
        list->addString(choice);
    return list;
}

DialogItemListBox* addLevelList(DialogTemplate& dialog, const wchar_t* label, int level)
{
    // A stored level outside the table is pulled to its nearest end: 7 becomes 4 (ERROR), -1
    // becomes 0 (NONE).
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
    // The mutex is taken only after create has returned, so an open dialog does not hold up
    // threads that are logging.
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

bool CacheSizeDialog::open()
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    Cache::CacheService* caches = Cache::CacheService::instance();
    Plugin::InputService* input = Plugin::InputService::instance();
    Render::RenderService* render = System::Singleton<Render::RenderService>::instance();
    if (!caches)
        return false;
    // Upper bound in megabytes for the image, audio, waveform and model caches. A measured 32768
    // allows up to 32768 for each of them, not for their sum; without a measurement the constant
    // is the bound.
    const int memory = settings && settings->physicalMemory > 0 ? settings->physicalMemory : unmeasuredMemory;
    DialogItemInteger* image =
        addInteger(L"画像キャッシュサイズ [MB]", caches->imageCache().sizeMegabytes(), 100, memory);
    DialogItemInteger* audio =
        addInteger(L"音声キャッシュサイズ [MB]", caches->audioCache().sizeMegabytes(), 10, memory);
    DialogItemInteger* waveform =
        addInteger(L"音声波形キャッシュサイズ [MB]", caches->waveformCache().sizeMegabytes(), 10, memory);
    DialogItemInteger* model =
        addInteger(L"モデルデータキャッシュサイズ [MB]", caches->modelCache().sizeMegabytes(), 10, memory);
    DialogItemInteger* vram = addInteger(L"VRAMデータキャッシュサイズ [MB]", caches->vramCache().sizeMegabytes(), 0,
                                         maximumVramMegabytes);
    // Without an input service the row still appears, starting at 20, but its number is dropped
    // afterwards. The buffering time below does the same with 500 when there is no render service.
    DialogItemInteger* handles = addInteger(L"ファイルハンドルキャッシュ数", input ? input->fileHandleMax() : 20,
                                            minimumFileHandles, maximumFileHandles);
    DialogItemInteger* buffer = addInteger(L"プレビュー再生のバッファリング時間 [ms]",
                                           render ? render->player.bufferTime : 500, minimumBufferTime,
                                           maximumBufferTime);
    if (!create(0))
        return false;
    caches->imageCache().setLimit(image->value);
    caches->audioCache().setLimit(audio->value);
    caches->waveformCache().setLimit(waveform->value);
    caches->modelCache().setLimit(model->value);
    caches->vramCache().setCacheSize(vram->value);
    if (input)
        input->setFileHandleMax(handles->value);
    if (render)
        render->player.bufferTime = buffer->value;
    return true;
}

bool GeneralSettingDialog::open()
{
    Edit::EditService* edit = Edit::EditService::instance();
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!edit || !settings)
        return false;
    Edit::EditSettings& values = edit->settings;
    DialogItemListBox* selectRange = addChoiceList(*this, L"フレーム移動時の範囲選択",
                                                   values.moveFrameSelectRangeMode,
                                                   {L"しない", L"Shiftキーを押しながらフレーム移動した時"});
    DialogItemListBox* enterSubmit = addChoiceList(*this, L"ダイアログをEnterキーで決定", settings->enableEnterSubmit,
                                                   {L"決定ボタンが無い時のみ", L"する"});
    DialogItemListBox* altLeft = addChoiceList(*this, L"Alt+左クリックドラックで右クリックドラック操作",
                                               values.altLeftClickToRightClick, {L"しない", L"する"});
    DialogItemMoveFrameText* moveA = addMoveFrameText(L"カスタムフレーム移動A", values.customMoveFrameA);
    DialogItemMoveFrameText* moveB = addMoveFrameText(L"カスタムフレーム移動B", values.customMoveFrameB);
    DialogItemMoveFrameText* moveC = addMoveFrameText(L"カスタムフレーム移動C", values.customMoveFrameC);
    DialogItemMoveFrameText* moveD = addMoveFrameText(L"カスタムフレーム移動D", values.customMoveFrameD);
    addStatic(L"移動量は秒数もしくはフレーム数(\"5f\")で指定出来ます");
    if (!create(0))
        return false;
    values.moveFrameSelectRangeMode = selectRange->selected;
    settings->enableEnterSubmit = enterSubmit->selected;
    values.altLeftClickToRightClick = altLeft->selected;
    // The moves are kept as text, so an entry such as 5f stays distinct from a number of seconds.
    values.customMoveFrameA = moveA->text;
    values.customMoveFrameB = moveB->text;
    values.customMoveFrameC = moveC->text;
    values.customMoveFrameD = moveD->text;
    return true;
}

bool OutputFileSettingDialog::open()
{
    Edit::EditService* edit = Edit::EditService::instance();
    Media::Direct3DService* direct3D = Media::Direct3DService::Get();
    if (!edit || !direct3D)
        return false;
    const std::vector<std::wstring>& spaces = direct3D->yuvFormat.rgbToYuv.names;
    const Media::Direct3DService::OutputYuv output = direct3D->getOutputYuv();
    // Row 0 is the automatic choice, so the names are shifted by one: the name at index 2 starts
    // on row 3. An empty or unknown stored name leaves row 0 selected.
    int space = 0;
    for (size_t i = 0; i < spaces.size(); ++i)
        if (!output.colorSpace.empty() && spaces[i] == output.colorSpace) {
            space = static_cast<int>(i) + 1;
            break;
        }
    // Declared before the button because the two need each other: the item takes the button's id,
    // and the handler needs the item. The handler captures this variable by reference; it is set
    // before the dialog can be clicked and stays in scope until create has returned.
    DialogItemFile* sound = nullptr;
    // The browse button sits in the field's row: a command without a
    // button of its own in the dialog's button row.
    const int browse = addExtraButton(nullptr, [&sound] {
        // The picker starts from the text in the field, which may be newer than the stored one.
        // Its result goes into the field alone; the setting changes only on confirmation.
        std::wstring path = sound->edit() ? sound->edit()->text().toStdWString() : sound->text;
        if (showOpenFileDialog(path, L"WAVファイル (*.wav)\0*.wav\0\0") && sound->edit())
            sound->edit()->setText(QString::fromStdWString(path));
    });
    sound = addItem(std::make_unique<DialogItemFile>(edit->settings.outputCompleteSoundFile, false, L"ファイル", browse));
    sound->label = L"ファイル出力完了時のサウンド";
    addMargin(2);
    DialogItemListBox* spaceList = addListBox(L"YUV色空間", space);
    spaceList->addString(L"自動");
    for (const std::wstring& name : spaces)
        spaceList->addString(name);
    DialogItemListBox* range =
        addChoiceList(*this, L"YUVレンジ", std::clamp(output.colorRange, 0, 1), {L"Limited", L"Full"});
    addStatic(L"ファイル出力時にYUVが利用される場合の設定です");
    if (!create(0))
        return false;
    edit->settings.outputCompleteSoundFile = sound->text;
    // Undoes the shift: row 3 gives spaces[2]. Row 0, a negative row or one past the end gives the
    // empty name, which the search above shows as the automatic row.
    const int chosen = spaceList->selected;
    direct3D->setOutputYuv({chosen <= 0 || chosen > static_cast<int>(spaces.size())
                                ? std::wstring()
                                : spaces[static_cast<size_t>(chosen - 1)],
                            range->selected});
    return true;
}

bool LanguageDialog::open()
{
    Translate::TranslateService* translate = System::Singleton<Translate::TranslateService>::instance();
    if (!translate)
        return false;
    const std::vector<std::wstring> languages = translate->getLanguageList();
    // Rows equal list indices here, without the shift of the YUV list. A current language that is
    // not in the list starts on row 0.
    int current = 0;
    for (size_t i = 0; i < languages.size(); ++i)
        if (languages[i] == translate->getLanguage()) {
            current = static_cast<int>(i);
            break;
        }
    buttonMode = OkButton;
    DialogItemListBox* list = addListBox(L"言語", current);
    for (const std::wstring& language : languages)
        list->addString(language);
    if (!create(0))
        return false;
    const int chosen = list->selected;
    // Row 0 is passed on as an empty name, whatever text the list shows for it, and an
    // out-of-range row ends the same way. With three entries, rows 1 and 2 pass their names.
    translate->setLanguage(chosen <= 0 || chosen >= static_cast<int>(languages.size())
                               ? std::wstring()
                               : languages[static_cast<size_t>(chosen)]);
    // Takes no argument, so the language has to be set before this call.
    translate->applyLanguage();
    return true;
}

bool GridDialog::open()
{
    Edit::EditService* edit = Edit::EditService::instance();
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!edit || !edit->currentScene())
        return false;
    // Used only to fill the items; the writes after the dialog go through the update section's own
    // scene pointer.
    const Edit::Scene& scene = *edit->currentScene();
    DialogItemInteger* width = addInteger(L"横幅", scene.gridWidth, minimumGrid, maximumGrid);
    DialogItemInteger* height = addInteger(L"縦幅", scene.gridHeight, minimumGrid, maximumGrid);
    DialogItemText* freeX = addText(Edit::formatIntList(scene.gridX), false);
    freeX->label = L"任意X軸";
    DialogItemText* freeY = addText(Edit::formatIntList(scene.gridY), false);
    freeY->label = L"任意Y軸";
    if (!create(0))
        return false;
    // Declared outside the block because the settings need the parsed lists after the section has
    // ended.
    std::vector<int> linesX, linesY;
    {
        Edit::UpdateSection section(edit);
        section.markModified();
        section.scene->gridX = linesX = Edit::parseIntList(freeX->text);
        section.scene->gridY = linesY = Edit::parseIntList(freeY->text);
        section.scene->gridWidth = width->value;
        section.scene->gridHeight = height->value;
    }
    // Without a setting service the scene is still updated and only the start values for new
    // scenes stay as they were. The lists are formatted from the parsed numbers, not copied from
    // the typed text.
    if (settings) {
        settings->gridX = Edit::formatIntList(linesX);
        settings->gridY = Edit::formatIntList(linesY);
        settings->gridWidth = width->value;
        settings->gridHeight = height->value;
    }
    return true;
}

} // namespace Dialog
