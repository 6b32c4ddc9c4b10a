/*
 * Drives a running editor through its menus and keyboard shortcuts and checks what changes in the
 * scene, the settings and the dialogs. Apart from the preview zoom arithmetic, each test passes a
 * lambda to runEditor, which acts on the editor and copies results into locals that are mostly
 * checked once it has returned. A handler for a modal dialog has to be armed with whenModalOpens
 * before the click or key that opens it. Helpers add objects, count them, look up shortcuts by
 * their full name and fill in dialog fields. A fatal assertion inside a lambda leaves that lambda
 * and not the test, so result sizes are checked again outside before they are indexed.
 */
#include "EditorFixture.h"
#include "support/WidgetDriver.h"

#include "component/EditComponent.h"
#include "edit/EditCommand.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "menu/bar/DisplayMenu.h"
#include "menu/bar/EtcMenu.h"
#include "menu/bar/MainMenus.h"
#include "menu/bar/SettingMenu.h"
#include "plugin/OutputPlugin.h"
#include "plugin/OutputService.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "system/Singleton.h"
#include "window/WindowCanvas.h"
#include "window/WindowClient.h"
#include "window/WindowService.h"

#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTextBrowser>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Top = Window::WindowMenuManager::TopIndex;
using namespace ::Test;

// Compares the whole name, menu prefix included, as in "編集:元に戻す", and gives the first match or
// null. The manager keeps ownership, so the pointer is borrowed.
Window::Shortcut* findShortcut(const std::wstring& name)
{
    for (const auto& shortcut : Window::ShortcutManager::instance()->shortcuts())
        if (shortcut->name == name)
            return shortcut.get();
    return nullptr;
}

// Puts an object straight into the scene through an update section instead of the edit command.
// The tests use it for starting material and createObject where the undo steps themselves matter.
Edit::ObjectPtr addObject(int layer, int start, int end, const wchar_t* effect = L"図形")
{
    Edit::ObjectPtr object;
    {
        // The inner block ends the section before the object is returned, so callers get it with
        // the update already finished.
        Edit::UpdateSection section(&edit());
        section.updateLayer = true;
        object = section.scene->createObjectWithEffect(effect, layer, start, end);
    }
    return object;
}

// Objects made through the edit command, each one undo step.
Edit::ObjectPtr createObject(int layer, int frame)
{
    return Edit::EditCommand(edit()).createObject(L"図形", layer, frame);
}

// Counts across all layers of the current scene but skips objects whose own layer is negative,
// even when a layer's list still holds them. The undo tests rely on this count to see objects
// vanish and return.
int objectCount()
{
    int count = 0;
    for (const auto& layer : scene().layers)
        for (const auto& object : layer->objects)
            count += object->layer >= 0 ? 1 : 0;
    return count;
}

// Confirms the dialog with its OK button, or with Enter when it has none.
void pressOk(QWidget* dialog)
{
    // The button is found by its object name, not by its label, and nested children are searched
    // as well.
    if (auto* ok = dialog->findChild<QPushButton*>("OK"))
        QTest::mouseClick(ok, Qt::LeftButton);
    else
        QTest::keyClick(dialog, Qt::Key_Return);
}

// Types into the field after emptying it.
void retype(QLineEdit* field, const QString& text)
{
    // Real key events go through the field's validator and its edit signals as a user's typing
    // would, which setText would not do in full.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Callers pick fields by position, such as [0] for the width, so rearranging the widgets of a
// dialog changes which field a test types into.
std::vector<QLineEdit*> lineEdits(QWidget* dialog)
{
    const QList<QLineEdit*> found = dialog->findChildren<QLineEdit*>();
    return std::vector<QLineEdit*>(found.begin(), found.end());
}

} // namespace

// Looks up a sample of items by name and compares their keys, then checks the entries that depend
// on plug-ins and the greyed state of a fresh editor. Names that fail are gathered in lists so
// that one run reports them all.
TEST(MenuBar, FiveMenusHoldTheirItemsWithTheirDefaultKeys)
{
    std::vector<std::wstring> titles;
    struct Expected {
        const wchar_t* name;
        int code;
    };
    // A code is a key value with modifier bits added: 0x4000 is ctrl and 0x2000 is shift, so
    // 0x605A is 0x5A ('Z') with both. 0 means that the item has no default key.
    const Expected table[] = {
        {L"ファイル:プロジェクトを新規作成", 0x404E}, {L"ファイル:プロジェクトを開く", 0x404F},
        {L"ファイル:プロジェクトを閉じる", 0},        {L"ファイル:プロジェクトを保存", 0x4053},
        {L"ファイル:プロジェクトを別名で保存", 0x6053}, {L"ファイル:プロジェクトを保存して終了", 0},
        {L"ファイル:終了", 0},                        {L"編集:次のフレームに移動", 0x27},
        {L"編集:前のフレームに移動", 0x25},           {L"編集:カスタムフレーム次移動A", 0x22},
        {L"編集:カスタムフレーム前移動A", 0x21},      {L"編集:カスタムフレーム前移動D", 0},
        {L"編集:オブジェクトを切り取り", 0x4058},      {L"編集:オブジェクトを削除", 0x2E},
        {L"編集:オブジェクトを分割", 0x53},           {L"編集:選択範囲を切り取りして詰める", 0x202E},
        {L"編集:現在のフレームのオブジェクトを選択", 0x09}, {L"編集:次のオブジェクトを選択", 0xBE},
        {L"編集:現在のフレームを選択開始フレームにする", 0xDB}, {L"編集:元に戻す", 0x405A},
        {L"編集:やり直し", 0x605A},                   {L"編集:キャッシュを破棄", 0x74},
        {L"表示:ズームイン", 0x6B},                   {L"表示:ズームアウト(レイヤー)", 0xDC},
        {L"表示:レイヤーの縦幅を大きく", 0x40DE},      {L"表示:音量レベルメーターの表示", 0},
        {L"表示:プレビュー再生・一時停止", 0x4020},    {L"表示:再生バッファの最大まで取得して再生", 0x6020},
        {L"表示:ログ表示", 0},                        {L"設定:ショートカットキーの設定", 0},
        {L"設定:バックアップ履歴の設定", 0},           {L"設定:言語の設定", 0},
    };
    std::vector<std::wstring> missing;
    std::vector<std::wstring> wrongKey;
    bool importAbsent = false, outputPresent = false, pluginSettingGreyed = false, editPluginsEmpty = false;
    bool explorerListed = false;
    int folderCount = 0;
    // The two start values differ on purpose: without an output service neither is set, and -2
    // against -3 fails the comparison instead of passing by accident.
    int outputCount = -2, outputListed = -3;
    bool pasteGreyedAtStart = false, deleteGreyedAtStart = false;
    runEditor([&] {
        for (QAction* top : Window::WindowMenuManager::instance()->menuBar()->actions())
            titles.push_back(top->text().toStdWString());
        // The current code must match as well as the default one, so a binding left changed by
        // something else in the run is reported as a wrong key too.
        for (const Expected& expected : table) {
            Window::Shortcut* shortcut = findShortcut(expected.name);
            if (!shortcut)
                missing.push_back(expected.name);
            else if (shortcut->defaultCode != expected.code || shortcut->code != expected.code)
                wrongKey.push_back(expected.name);
        }
        // Covers both entries: finding either the import or the export item makes this false.
        importAbsent = !findTopItem(Top::File, L"インポート") && !findTopItem(Top::File, L"エクスポート");
        QAction* output = findTopItem(Top::File, L"ファイル出力");
        outputPresent = output != nullptr;
        // One entry per output plug-in, each a shortcut target without a key.
        if (Plugin::OutputService* service = Plugin::OutputService::instance()) {
            outputCount = static_cast<int>(service->plugins().size());
            // -1 marks a missing output entry. It cannot equal a plug-in count, so the later
            // comparison fails rather than reading a null menu.
            outputListed = output ? static_cast<int>(output->menu()->actions().size()) : -1;
            for (const auto& plugin : service->plugins()) {
                Window::Shortcut* shortcut = findShortcut(L"ファイル:" + plugin->name);
                if (!shortcut || shortcut->defaultCode != 0)
                    missing.push_back(L"ファイル:" + plugin->name);
            }
        }
        QAction* pluginSetting = findTopItem(Top::Setting, L"プラグイン設定");
        pluginSettingGreyed = pluginSetting && !pluginSetting->isEnabled();
        QAction* editPlugins = findTopItem(Top::Edit, L"プラグイン");
        // The entry has to exist and own a submenu with nothing in it; a plain item without a
        // submenu does not count as empty.
        editPluginsEmpty = editPlugins && editPlugins->menu() && editPlugins->menu()->actions().isEmpty();
        explorerListed = findTopItem(Top::Display, L"メディアエクスプローラー:1") != nullptr;
        if (QAction* data = findTopItem(Top::Etc, L"アプリケーションデータ"))
            folderCount = static_cast<int>(data->menu()->actions().size());
        // Nothing has been copied and no object exists yet, so paste and delete both have to be
        // greyed here.
        withOpenMenu(Top::Edit, [&](QMenu* menu) {
            pasteGreyedAtStart = !findItem(menu, L"オブジェクトを貼り付け")->isEnabled();
            deleteGreyedAtStart = !findItem(menu, L"オブジェクトを削除")->isEnabled();
            saveScreenshot(menu, "menu_edit");
        });
    });
    // Comparing whole vectors checks the order and the number of the menus along with their
    // titles.
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"ファイル", L"編集", L"表示", L"設定", L"その他"}));
    for (const std::wstring& name : missing)
        ADD_FAILURE() << "missing " << QString::fromStdWString(name).toStdString();
    for (const std::wstring& name : wrongKey)
        ADD_FAILURE() << "wrong key " << QString::fromStdWString(name).toStdString();
    EXPECT_TRUE(importAbsent);
    EXPECT_TRUE(outputPresent);
    EXPECT_EQ(outputListed, outputCount);
    // Without this, an editor that loaded no output plug-in would pass the line above with 0 equal
    // to 0.
    EXPECT_GT(outputCount, 0);
    EXPECT_TRUE(pluginSettingGreyed);
    EXPECT_TRUE(editPluginsEmpty);
    EXPECT_TRUE(explorerListed);
    // The same eleven folders come back in the last test of the Etc menu, where the web site makes
    // twelve entries. A new folder has to be counted in both places.
    EXPECT_EQ(folderCount, 11);
    EXPECT_TRUE(pasteGreyedAtStart);
    EXPECT_TRUE(deleteGreyedAtStart);
}

// Two created objects give two undo steps. The count then runs 2, 1 after the menu's undo, 0 after
// Ctrl+Z, 1 after Ctrl+Shift+Z, 2 after the menu's redo, and stays 2 when redo is pressed once
// more. Menu and keys take turns to show that they walk the same history.
TEST(EditMenu, UndoAndRedoWalkTheStepsNewestFirstAndShowWhenTheyCan)
{
    std::vector<int> counts;
    bool undoEnabled = false, redoDisabledBefore = false, redoEnabledAfter = false;
    runEditor([&] {
        createObject(1, 0);
        createObject(2, 0);
        counts.push_back(objectCount());
        // Read before the first undo: there are steps to take back but none to repeat, so only one
        // of the two items may be enabled.
        withOpenMenu(Top::Edit, [&](QMenu* menu) {
            undoEnabled = findItem(menu, L"元に戻す")->isEnabled();
            redoDisabledBefore = !findItem(menu, L"やり直し")->isEnabled();
        });
        clickItem(Top::Edit, L"元に戻す");
        counts.push_back(objectCount());
        EXPECT_TRUE(pressShortcut('Z', Window::KeyCode::ctrl));
        counts.push_back(objectCount());
        withOpenMenu(Top::Edit, [&](QMenu* menu) { redoEnabledAfter = findItem(menu, L"やり直し")->isEnabled(); });
        // Redo re-applies the older step first: the object on layer 1.
        EXPECT_TRUE(pressShortcut('Z', Window::KeyCode::ctrl | Window::KeyCode::shift));
        counts.push_back(objectCount());
        // The count of 1 alone would not tell which object came back, so both layers are looked
        // at.
        EXPECT_NE(scene().getLayer(1).getObjectAtFrame(0), nullptr);
        EXPECT_EQ(scene().getLayer(2).getObjectAtFrame(0), nullptr);
        clickItem(Top::Edit, L"やり直し");
        counts.push_back(objectCount());
        // Nothing left to redo: the key does nothing.
        pressShortcut('Z', Window::KeyCode::ctrl | Window::KeyCode::shift);
        counts.push_back(objectCount());
    });
    EXPECT_EQ(counts, (std::vector<int>{2, 1, 0, 1, 2, 2}));
    EXPECT_TRUE(undoEnabled);
    EXPECT_TRUE(redoDisabledBefore);
    EXPECT_TRUE(redoEnabledAfter);
}

// Runs copy, paste, show/hide and delete on two objects. The focus object is the target while
// nothing is selected, and the selection takes over once both objects are in it.
TEST(EditMenu, ObjectItemsActOnTheTargetsAndFollowTheFirstForVisibility)
{
    bool pasteEnabled = false, deleteEnabled = false, groupGreyed = false;
    int afterPaste = 0, afterDelete = 0;
    bool firstDisabled = false, secondDisabled = false, bothEnabledAgain = false;
    runEditor([&] {
        Edit::ObjectPtr first = addObject(0, 0, 9);
        Edit::ObjectPtr second = addObject(1, 0, 9);
        edit().setFocusObject(first);
        withOpenMenu(Top::Edit, [&](QMenu* menu) {
            deleteEnabled = findItem(menu, L"オブジェクトを削除")->isEnabled();
            // A single focused object with no selection is not enough to form a group, so the item
            // has to be greyed.
            groupGreyed = !findItem(menu, L"オブジェクトのグループ化")->isEnabled();
        });
        clickItem(Top::Edit, L"オブジェクトをコピー");
        withOpenMenu(Top::Edit,
                     [&](QMenu* menu) { pasteEnabled = findItem(menu, L"オブジェクトを貼り付け")->isEnabled(); });
        // Layer 3 at frame 20 is clear of both originals, which lie on layers 0 and 1 in frames 0
        // to 9, so the paste has room and the count goes from 2 to 3.
        edit().setCurrentLayer(3);
        edit().setCurrentFrame(20);
        clickItem(Top::Edit, L"オブジェクトを貼り付け");
        afterPaste = objectCount();

        // Both selected, the first enabled: all become disabled; then the
        // first decides again and all come back.
        edit().addSelectObject(first, false);
        edit().addSelectObject(second, true);
        clickItem(Top::Edit, L"オブジェクトの表示・非表示");
        // Visibility is read from the disabled flag of the object's first effect, where 0 means
        // shown.
        firstDisabled = first->effects.front()->disabled != 0;
        secondDisabled = second->effects.front()->disabled != 0;
        clickItem(Top::Edit, L"オブジェクトの表示・非表示");
        bothEnabledAgain = first->effects.front()->disabled == 0 && second->effects.front()->disabled == 0;

        // The Delete key acts on the two selected objects. Of the three in the scene, the pasted
        // copy is the one that stays, which gives the expected count of 1.
        EXPECT_TRUE(pressShortcut(0x2E));
        afterDelete = objectCount();
    });
    EXPECT_TRUE(deleteEnabled);
    EXPECT_TRUE(groupGreyed);
    EXPECT_TRUE(pasteEnabled);
    EXPECT_EQ(afterPaste, 3);
    EXPECT_TRUE(firstDisabled);
    EXPECT_TRUE(secondDisabled);
    EXPECT_TRUE(bothEnabledAgain);
    EXPECT_EQ(afterDelete, 1);
}

// At frame 6 the objects on layer 1 (0 to 9) and layer 3 (5 to 14) overlap, while the one at 20 to
// 29 is out of reach. Tab therefore moves the focus from layer 1 to 3 and wraps back to 1.
TEST(EditMenu, KeysCycleTheFocusThroughStackedAndNeighbouringObjects)
{
    std::vector<int> focusLayers;
    std::vector<int> frames;
    runEditor([&] {
        Edit::ObjectPtr low = addObject(1, 0, 9);
        addObject(3, 5, 14);
        Edit::ObjectPtr later = addObject(1, 20, 29);
        edit().setCurrentFrame(6);
        edit().setFocusObject(low);
        // -1 stands for no focus at all, so a lost focus shows up in the results as a wrong layer
        // instead of a null access.
        auto focusLayer = [] { return scene().focusObject ? scene().focusObject->layer : -1; };
        pressShortcut(0x09);
        focusLayers.push_back(focusLayer());
        pressShortcut(0x09);
        focusLayers.push_back(focusLayer());
        // "." goes to the next object of the focus layer and to its start.
        pressShortcut(0xBE);
        // Both objects on layer 1 would give the same layer number, so the object itself is
        // compared.
        EXPECT_EQ(scene().focusObject, later);
        frames.push_back(scene().cursorFrame);
        // The comma key is the way back: it returns to the earlier object on the layer and moves
        // the cursor to that object's start, frame 0.
        pressShortcut(0xBC);
        EXPECT_EQ(scene().focusObject, low);
        frames.push_back(scene().cursorFrame);
    });
    EXPECT_EQ(focusLayers, (std::vector<int>{3, 1}));
    EXPECT_EQ(frames, (std::vector<int>{20, 0}));
}

// The object spans frames 0 to 99 and no range is selected at first. Moving to the missing start
// or end then goes to 0 or 99, and setting just the start at 30 gives the range 30 to 99. A
// cleared range reads -1 at both ends.
TEST(EditMenu, FrameRangeItemsCompleteTheMissingEnd)
{
    std::vector<int> frames;
    std::pair<int, int> selection, cleared;
    bool clearGreyedWithout = false;
    runEditor([&] {
        addObject(0, 0, 99);
        withOpenMenu(Top::Edit, [&](QMenu* menu) {
            clearGreyedWithout = !findItem(menu, L"フレーム範囲選択を解除")->isEnabled();
        });
        edit().setCurrentFrame(40);
        clickItem(Top::Edit, L"選択開始フレームに移動");
        frames.push_back(scene().cursorFrame);
        clickItem(Top::Edit, L"選択終了フレームに移動");
        frames.push_back(scene().cursorFrame);
        edit().setCurrentFrame(30);
        // This is the default key of the item that makes the current frame the start of the
        // selection, as listed in the table of the first test.
        pressShortcut(0xDB);
        selection = {scene().frameSelectionStart, scene().frameSelectionEnd};
        clickItem(Top::Edit, L"フレーム範囲選択を解除");
        cleared = {scene().frameSelectionStart, scene().frameSelectionEnd};
    });
    EXPECT_TRUE(clearGreyedWithout);
    EXPECT_EQ(frames, (std::vector<int>{0, 99}));
    EXPECT_EQ(selection, std::make_pair(30, 99));
    EXPECT_EQ(cleared, std::make_pair(-1, -1));
}

// The section point items at the start, between, on the point and at the
// end of the focus object: the menu offers "delete" only on the point, and
// a key bound to it there does the same, one undo step; elsewhere the key
// changes nothing and records nothing.
TEST(EditMenu, SectionPointItemsFollowThePointAtTheCurrentFrame)
{
    // The enabled states expected of the two items at one frame: add for adding a section point,
    // remove for deleting one.
    struct Row {
        int frame;
        bool add;
        bool remove;
    };
    // The object spans 0 to 59 with its point at 20. Neither item fits at the first or last frame,
    // 10 and 40 lie inside a section and allow adding, and 20 is on the point and allows deleting.
    const std::vector<Row> rows{{0, false, false}, {10, true, false}, {20, false, true}, {40, true, false},
                                {59, false, false}};
    std::vector<std::pair<bool, bool>> offered;
    std::vector<std::vector<int>> byMenu, byKey, afterUndo;
    std::vector<int> stepsByKey;
    runEditor([&] {
        const Edit::ObjectPtr object = addObject(0, 0, 59);
        Edit::EditCommand(edit()).createSection(object, 20);
        edit().setFocusObject(object);
        // A key of its own for the item, which has none by default.
        Window::Shortcut* shortcut = findShortcut(L"編集:オブジェクトの中間点を削除");
        ASSERT_NE(shortcut, nullptr);
        const int key = 0x7B; // F12
        // Key and modifiers are joined into one code, the same form that the default codes have,
        // and the press further down has to use the same combination.
        shortcut->code = key | Window::KeyCode::ctrl | Window::KeyCode::alt;
        for (const Row& row : rows) {
            edit().setCurrentFrame(row.frame);
            withOpenMenu(Top::Edit, [&](QMenu* menu) {
                offered.emplace_back(findItem(menu, L"オブジェクトの中間点を追加")->isEnabled(),
                                     findItem(menu, L"オブジェクトの中間点を削除")->isEnabled());
            });
            // The menu route runs first and is undone, so the key finds the same object with its
            // point at 20 again.
            if (row.remove) {
                clickItem(Top::Edit, L"オブジェクトの中間点を削除");
                // Waits for the result instead of assuming that the deletion is done when the
                // click returns.
                ASSERT_TRUE(::Test::waitUntil([&] { return object->sectionStarts.empty(); }));
                byMenu.push_back(object->sectionStarts);
                Undo::UndoService::instance()->undo();
            }
            // Steps that undo can take back: the undone ones stand first.
            const auto undoable = [] {
                return static_cast<int>(scene().undoSteps.steps.size()) - scene().undoSteps.cursor;
            };
            // The menu's deletion at frame 20 is already undone here, so it stands before the
            // cursor and is not part of this baseline. The difference after the key press is then
            // what the key alone recorded.
            const int steps = undoable();
            pressShortcut(key, Window::KeyCode::ctrl | Window::KeyCode::alt);
            byKey.push_back(object->sectionStarts);
            stepsByKey.push_back(undoable() - steps);
            // Only the row that deleted something has a step of its own to take back. In the other
            // rows an undo would reach the older step that created the section point and spoil the
            // rows after it.
            if (row.remove)
                Undo::UndoService::instance()->undo();
            afterUndo.push_back(object->sectionStarts);
        }
        // Puts the item back to having no key, because the first test compares each listed
        // shortcut's current code with its default.
        shortcut->code = shortcut->defaultCode;
    });
    // An early exit from the lambda leaves fewer results than rows, and this stops the test before
    // the loop indexes past their end.
    ASSERT_EQ(offered.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(offered[i], std::make_pair(rows[i].add, rows[i].remove)) << rows[i].frame;
        EXPECT_EQ(byKey[i], rows[i].remove ? std::vector<int>{} : std::vector<int>{20}) << rows[i].frame;
        EXPECT_EQ(stepsByKey[i], rows[i].remove ? 1 : 0) << rows[i].frame;
        EXPECT_EQ(afterUndo[i], std::vector<int>{20}) << rows[i].frame;
    }
    // One empty list: the menu's deletion ran for exactly one row and left no section point
    // behind.
    EXPECT_EQ(byMenu, std::vector<std::vector<int>>{{}});
}

TEST(EditMenu, CopiedFrameReachesTheClipboardAtTheSceneSize)
{
    QSize copied;
    QSize sceneSize;
    runEditor([&] {
        addObject(0, 0, 9);
        sceneSize = QSize(scene().width, scene().height);
        // Starts from an empty clipboard so that the wait below cannot be satisfied by an image
        // that was there before.
        QGuiApplication::clipboard()->clear();
        clickItem(Top::Edit, L"クリップボードにイメージをコピー");
        // The render thread posts the image; the main loop puts it there.
        ASSERT_TRUE(::Test::waitUntil([&] { return bool(!QGuiApplication::clipboard()->image().isNull()); }));
        copied = QGuiApplication::clipboard()->image().size();
    });
    EXPECT_EQ(copied, sceneSize);
}

// Goes through the dialog twice, from the menu with OK and by Ctrl+N with Escape. Accepted values
// become both the scene size and the next proposal; cancelled ones change neither.
TEST(FileMenu, NewProjectTakesTheDialogsValuesAsTheNextDefaults)
{
    int widthAfterNew = 0, heightAfterNew = 0, defaultWidth = 0;
    QString proposedWidth;
    int widthAfterCancel = 0, defaultAfterCancel = 0;
    bool refusedTooLarge = false;
    runEditor([&] {
        auto* settings = System::Singleton<Setting::SettingService>::instance();
        // Armed before the click, since a modal dialog holds up the calling code until it closes.
        // The values read after clickItem depend on the dialog being done by then.
        whenModalOpens([&](QWidget* dialog) {
            std::vector<QLineEdit*> fields = lineEdits(dialog);
            ASSERT_GE(fields.size(), 2u);
            // A width above 16384 is refused and the dialog stays.
            retype(fields[0], "16385");
            pressOk(dialog);
            // 16385 is one above the limit. The dialog has to be still open here, because the
            // valid values are typed into the same fields next.
            refusedTooLarge = dialog->isVisible();
            retype(fields[0], "1280");
            retype(fields[1], "720");
            pressOk(dialog);
        });
        clickItem(Top::File, L"プロジェクトを新規作成");
        widthAfterNew = scene().width;
        heightAfterNew = scene().height;
        defaultWidth = settings->projectWidth;

        whenModalOpens([&](QWidget* dialog) {
            // Read before anything is typed: the field has to show the 1280 accepted in the first
            // round.
            proposedWidth = lineEdits(dialog)[0]->text();
            // 640 differs from the accepted width, so if Escape stored it anyway, the scene or the
            // default would show it.
            retype(lineEdits(dialog)[0], "640");
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        pressShortcut('N', Window::KeyCode::ctrl);
        widthAfterCancel = scene().width;
        defaultAfterCancel = settings->projectWidth;
    });
    EXPECT_TRUE(refusedTooLarge);
    EXPECT_EQ(widthAfterNew, 1280);
    EXPECT_EQ(heightAfterNew, 720);
    EXPECT_EQ(defaultWidth, 1280);
    EXPECT_EQ(proposedWidth, "1280");
    EXPECT_EQ(widthAfterCancel, 1280);
    EXPECT_EQ(defaultAfterCancel, 1280);
}

// Saves two projects, deletes one file and opens both from the list. The newest save comes first,
// so "kept" is entry 1 and "gone" is entry 2.
TEST(FileMenu, RecentProjectsAreListedNumberedAndAMissingOneIsReported)
{
    std::vector<QString> listed;
    std::wstring opened;
    QString error;
    std::wstring pathAfterError;
    runEditor([&] {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "menu-recent";
        std::filesystem::create_directories(folder);
        const std::wstring kept = (folder / "kept.plp2").wstring();
        const std::wstring gone = (folder / "gone.plp2").wstring();
        addObject(0, 0, 9);
        ASSERT_TRUE(edit().saveProject(gone, false));
        ASSERT_TRUE(edit().saveProject(kept, false));
        // Removed on disk only after the save had put it in the history, which leaves an entry
        // that points to nothing.
        std::filesystem::remove(gone);
        withOpenMenu(Top::File, [&](QMenu* menu) {
            for (QAction* action : findItem(menu, L"最近使ったプロジェクト")->menu()->actions())
                listed.push_back(action->text());
        });
        // With the project closed first, the path read after the click has to come from the
        // reopened file and not from the earlier save.
        edit().closeProject();
        // An entry's text is its number, marked with & as the menu's access key, followed by the
        // full path, so the whole string has to match.
        clickItem(Top::File, L"&1 " + kept);
        opened = edit().project.path;
        whenModalOpens([&](QWidget* box) {
            if (auto* message = qobject_cast<QMessageBox*>(box))
                error = message->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        clickItem(Top::File, L"&2 " + gone);
        // A failed open must leave the project from entry 1 current, so this path is later
        // compared with the one opened before.
        pathAfterError = edit().project.path;
        EXPECT_EQ(opened, kept);
    });
    ASSERT_EQ(listed.size(), 2u);
    // Only the number and the file name are compared, because the folder in between depends on the
    // system's temporary directory.
    EXPECT_TRUE(listed[0].startsWith("&1 ") && listed[0].endsWith("kept.plp2")) << listed[0].toStdString();
    EXPECT_TRUE(listed[1].startsWith("&2 ") && listed[1].endsWith("gone.plp2")) << listed[1].toStdString();
    EXPECT_TRUE(error.contains(QString::fromStdWString(L"指定のファイルが存在しません"))) << error.toStdString();
    EXPECT_EQ(pathAfterError, opened);
}

TEST(FileMenu, AnEmptyRecentListIsGreyedAndOpensOnceItHoldsAProject)
{
    bool greyedWhenEmpty = false;
    bool openedAfterSave = false;
    QStringList listed;
    runEditor([&] {
        // A new user's list: empty (earlier editors of this run filled it).
        Edit::FileHistory& history = edit().projectHistory;
        // Trimming to a limit of 0 drops all entries. The old limit is restored afterwards, or the
        // save below would have no room to be listed.
        const int keep = history.maxCount();
        history.setMaxCount(0);
        history.trimToMax();
        history.setMaxCount(keep);
        QMenu* file = topMenu(Top::File);
        // The pointer is taken while the list is empty and used again after the save, so the test
        // expects the same submenu to be filled and enabled rather than replaced.
        QMenu* recent = findTopItem(Top::File, L"最近使ったプロジェクト")->menu();
        ASSERT_NE(recent, nullptr);
        // An empty submenu that the pointer tries to open never shows and
        // keeps the entry from opening later: the empty list is greyed.
        withOpenMenu(Top::File, [&](QMenu*) { greyedWhenEmpty = !recent->menuAction()->isEnabled(); });

        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "menu-recent-empty";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(edit().saveProject((folder / "first.plp2").wstring(), false));
        QMenuBar* bar = Window::WindowMenuManager::instance()->menuBar();
        // Real mouse events are used because the case is about a submenu that a pointer has to
        // open.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
        // The position of an entry is taken once the menu is visible, when its layout is settled.
        ASSERT_TRUE(::Test::waitUntil([&] { return bool(file->isVisible()); }));
        const QPoint entry = file->actionGeometry(recent->menuAction()).center();
        QTest::mouseMove(file, entry);
        QTest::mouseClick(file, Qt::LeftButton, {}, entry);
        openedAfterSave = ::Test::waitUntil([&] { return recent->isVisible(); });
        for (QAction* action : recent->actions())
            listed.push_back(action->text());
        // Escape closes the innermost popup first, the submenu and then the File menu, until none
        // is left.
        while (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        ASSERT_TRUE(::Test::waitUntil([&] { return !file->isVisible(); }));
    });
    EXPECT_TRUE(greyedWhenEmpty);
    EXPECT_TRUE(openedAfterSave);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed[0].startsWith("&1 ") && listed[0].endsWith("first.plp2")) << listed[0].toStdString();
}

// Each switch is compared with the state it had before instead of a fixed value, since the
// settings may start either way.
TEST(DisplayMenu, SwitchesWindowsAndZoomFollowTheirItems)
{
    int gridBefore = -1, gridAfter = -1;
    bool gridChecked = false;
    int waveformAfter = -1;
    bool logChecked = false, logFlipped = false, logBack = false;
    int zoomBefore = 0, zoomAfter = 0;
    runEditor([&] {
        auto* render = System::Singleton<Render::RenderService>::instance();
        gridBefore = render->video.gridXY;
        clickItem(Top::Display, L"グリッド(XY軸)の表示");
        gridAfter = render->video.gridXY;
        withOpenMenu(Top::Display,
                     [&](QMenu* menu) { gridChecked = findItem(menu, L"グリッド(XY軸)の表示")->isChecked(); });
        const int waveform = Component::EditComponent::instance()->displayWaveform;
        clickItem(Top::Display, L"音声波形の表示");
        // Stores whether the switch flipped and not its value: a start of 0 has to become 1, and
        // any other start has to become 0.
        waveformAfter = Component::EditComponent::instance()->displayWaveform == (waveform ? 0 : 1) ? 1 : 0;

        Window::WindowClient* log = Window::WindowService::instance()->registry.at(L"ログ表示").client;
        // The item shows the panel's state and flips it each time.
        const bool hiddenAtStart = log->isHidden();
        withOpenMenu(Top::Display,
                     [&](QMenu* menu) { logChecked = findItem(menu, L"ログ表示")->isChecked() == !hiddenAtStart; });
        // Clicked twice, so the panel is seen to change and then ends as it began.
        clickItem(Top::Display, L"ログ表示");
        logFlipped = log->isHidden() != hiddenAtStart;
        clickItem(Top::Display, L"ログ表示");
        logBack = log->isHidden() == hiddenAtStart;

        zoomBefore = scene().zoom.value;
        // Pressed without a modifier. With ctrl the same key belongs to the item that makes the
        // layers taller, listed as 0x40DE in the first test.
        pressShortcut(0xDE);
        zoomAfter = scene().zoom.value;
    });
    EXPECT_EQ(gridAfter, gridBefore ? 0 : 1);
    EXPECT_EQ(gridChecked, gridAfter != 0);
    EXPECT_EQ(waveformAfter, 1);
    EXPECT_TRUE(logChecked);
    EXPECT_TRUE(logFlipped);
    EXPECT_TRUE(logBack);
    EXPECT_EQ(zoomAfter, Edit::FrameZoom::step(Edit::FrameZoom{zoomBefore}, 1).value);
    // At the top of the range a step might change nothing and still equal the computed value, so a
    // real increase is demanded too.
    EXPECT_GT(zoomAfter, zoomBefore);
}

// Checks the arithmetic and the parsing through static functions, with no editor running.
TEST(DisplayMenu, PreviewZoomStepsRoundAndStayInRange)
{
    struct Case {
        int zoom;
        int fit;
        float factor;
        int expected;
    };
    // A zoom of 0 means fitted to the window, so the step starts from the fit value: 53 becomes
    // 58. With a zoom of its own the fit is ignored: 100 becomes 110. The limits are 10 and 4000,
    // so a fitted 5 is raised to 10 even when zooming out, and 15 rounds to 14.
    const Case cases[] = {
        {0, 53, Menu::DisplayMenu::zoomInFactor, 58},  {100, 53, Menu::DisplayMenu::zoomInFactor, 110},
        {4000, 0, Menu::DisplayMenu::zoomInFactor, 4000}, {10, 0, Menu::DisplayMenu::zoomOutFactor, 10},
        {15, 0, Menu::DisplayMenu::zoomOutFactor, 14},  {0, 5, Menu::DisplayMenu::zoomOutFactor, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Menu::DisplayMenu::stepPreviewZoom(c.zoom, c.fit, c.factor), c.expected) << c.zoom << " " << c.fit;
    // Blanks around a number are accepted and 0 is kept, while the negative number, the word and
    // the empty part are dropped without ending the list.
    EXPECT_EQ(Menu::DisplayMenu::previewZoomList("0,10, 25,-5,abc,,100"), (std::vector<int>{0, 10, 25, 100}));
}

// Walks the menu's own table of pages, so a page added there is tested without a change here.
TEST(SettingMenu, EveryEntryOpensItsDialogTitledWithTheEntry)
{
    std::vector<std::pair<std::wstring, QString>> titles;
    bool pluginsGreyedAfterDialogs = false;
    runEditor([&] {
        for (const Menu::SettingMenu::Page& page : Menu::SettingMenu::pages()) {
            // Shared: an entry without a dialog leaves its watcher armed.
            auto title = std::make_shared<QString>(QStringLiteral("(no dialog)"));
            whenModalOpens([title](QWidget* dialog) {
                *title = dialog->windowTitle();
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
            clickItem(Top::Setting, page.text);
            // An entry that opened nothing keeps the "(no dialog)" text, which then fails the
            // comparison with the entry's name.
            titles.emplace_back(page.text, *title);
        }
        // No plug-in has a setting: the entry stays greyed after the dialogs.
        withOpenMenu(Top::Setting, [&](QMenu* menu) {
            QAction* plugins = findItem(menu, L"プラグイン設定");
            pluginsGreyedAfterDialogs = plugins && !plugins->isEnabled();
        });
    });
    EXPECT_TRUE(pluginsGreyedAfterDialogs);
    ASSERT_EQ(titles.size(), Menu::SettingMenu::pages().size());
    for (const auto& [entry, title] : titles)
        EXPECT_EQ(title, QString::fromStdWString(entry)) << QString::fromStdWString(entry).toStdString();
}

// Five projects are in the history when the dialog opens. A maximum of 0 is refused and keeps it
// open; 2 is accepted and cuts the list to two entries on OK, without waiting for the next save.
TEST(SettingMenu, BackupDialogRefusesOutOfRangeAndTrimsTheHistoryAtOnce)
{
    bool refusedZero = false;
    size_t historyAfter = 0;
    int storedMax = 0;
    int autoBackup = -1;
    QString title;
    runEditor([&] {
        // The paths differ from one another, so there are at least five separate entries to trim.
        for (int i = 0; i < 5; ++i)
            edit().projectHistory.addPath(L"/tmp/recent" + std::to_wstring(i) + L".plp2");
        whenModalOpens([&](QWidget* dialog) {
            title = dialog->windowTitle();
            std::vector<QLineEdit*> fields = lineEdits(dialog);
            // The number of fields is fixed because the third one is taken as the history maximum.
            ASSERT_EQ(fields.size(), 3u);
            retype(fields[2], "0");
            pressOk(dialog);
            refusedZero = dialog->isVisible();
            retype(fields[2], "2");
            // Index 0 of the second box has to arrive in the settings as an automatic backup value
            // of 0. The local starts at -1, so a value that was not read cannot pass.
            dialog->findChildren<QComboBox*>()[1]->setCurrentIndex(0);
            pressOk(dialog);
        });
        clickItem(Top::Setting, L"バックアップ履歴の設定");
        historyAfter = edit().projectHistory.size();
        storedMax = edit().settings.historyFileMax;
        autoBackup = edit().settings.autoBackup;
    });
    EXPECT_EQ(title, QString::fromStdWString(L"バックアップ履歴の設定"));
    EXPECT_TRUE(refusedZero);
    EXPECT_EQ(historyAfter, 2u);
    EXPECT_EQ(storedMax, 2);
    EXPECT_EQ(autoBackup, 0);
}

// Opens the version box and both information lists, noting for each whether the main window is
// disabled meanwhile and reading the texts before closing it.
TEST(EtcMenu, VersionBoxAndInformationListsOpenFromTheMenu)
{
    QString versionText, versionTitle;
    QStringList pluginHeaders, scriptHeaders;
    // Both information lists are list-view dialogs left with OK, their
    // columns in view without scrolling sideways.
    int okButtons = 0;
    int columnsInView = 0;
    // Whether the main window was still enabled while each box was up: the
    // modal guard disables it (and stops playback) for every dialog.
    std::vector<bool> mainEnabledWhileOpen;
    const auto headers = [](QWidget* dialog) {
        QStringList texts;
        // A dialog without a table gives an empty list, which fails against the expected headers
        // instead of crashing.
        if (auto* list = dialog->findChild<QTableView*>())
            for (int i = 0; i < list->model()->columnCount(); ++i)
                texts << list->model()->headerData(i, Qt::Horizontal).toString();
        return texts;
    };
    const auto leaveWithOk = [&](QWidget* dialog) {
        // A horizontal scroll range that ends at 0 means that the columns fit the width of the
        // view.
        if (auto* list = dialog->findChild<QTableView*>())
            columnsInView += list->horizontalScrollBar()->maximum() == 0 ? 1 : 0;
        auto* ok = dialog->findChild<QPushButton*>("OK");
        // A dialog without an OK button is still closed, with Escape, so the run does not hang on
        // it; the missing button shows in the count.
        if (!ok) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        ++okButtons;
        QTest::mouseClick(ok, Qt::LeftButton);
    };
    runEditor([&] {
        // The main window's canvas, which the guard disables.
        auto mainEnabled = [] {
            QWidget* main = Window::WindowService::instance()->mainWindow;
            return main && main->isEnabled();
        };
        whenModalOpens([&](QWidget* box) {
            // Recorded before the box is closed, because the main window is enabled again
            // afterwards.
            mainEnabledWhileOpen.push_back(mainEnabled());
            if (auto* message = qobject_cast<QMessageBox*>(box)) {
                versionText = message->text();
                versionTitle = message->windowTitle();
            }
            QTest::keyClick(box, Qt::Key_Escape);
        });
        clickItem(Top::Etc, L"バージョン情報");
        whenModalOpens([&](QWidget* dialog) {
            mainEnabledWhileOpen.push_back(mainEnabled());
            pluginHeaders = headers(dialog);
            saveScreenshot(dialog, "dialog_plugin_information");
            leaveWithOk(dialog);
        });
        clickItem(Top::Etc, L"プラグイン情報");
        whenModalOpens([&](QWidget* dialog) {
            mainEnabledWhileOpen.push_back(mainEnabled());
            scriptHeaders = headers(dialog);
            leaveWithOk(dialog);
        });
        clickItem(Top::Etc, L"スクリプト情報");
        mainEnabledWhileOpen.push_back(mainEnabled()); // restored afterwards
    });
    EXPECT_EQ(versionTitle, "Plomer Gravon2");
    EXPECT_TRUE(versionText.startsWith("Plomer Gravon2  version ")) << versionText.toStdString();
    EXPECT_EQ(pluginHeaders, (QStringList{QString::fromStdWString(L"プラグイン"), QString::fromStdWString(L"種別")}));
    EXPECT_EQ(scriptHeaders,
              (QStringList{QString::fromStdWString(L"スクリプト情報"), QString::fromStdWString(L"種別")}));
    // The version box is closed with Escape and not counted, so both counters stand for the two
    // information lists.
    EXPECT_EQ(okButtons, 2);
    EXPECT_EQ(columnsInView, 2);
    // Three dialogs found the main window disabled, and the last value shows it enabled after they
    // had closed.
    EXPECT_EQ(mainEnabledWhileOpen, (std::vector<bool>{false, false, false, true}));
}

// Rebuilds the menus once and makes sure that the items and shortcuts were replaced and not added
// a second time.
TEST(MenuBar, RebuildingForALanguageChangeGivesTheSameItemsOnce)
{
    size_t shortcutsBefore = 0, shortcutsAfter = 0;
    int undoItemsAfter = 0;
    bool undoKeyStillWorks = false;
    runEditor([&] {
        shortcutsBefore = Window::ShortcutManager::instance()->shortcuts().size();
        Window::WindowMenuManager::instance()->rebuild();
        shortcutsAfter = Window::ShortcutManager::instance()->shortcuts().size();
        // Walks all actions of the menu, since a lookup that stops at the first match would not
        // notice a second undo item.
        for (QAction* action : topMenu(Top::Edit)->actions())
            undoItemsAfter += plainText(action) == QString::fromStdWString(L"元に戻す") ? 1 : 0;
        createObject(0, 0);
        // Shows that the key still reaches a working command: the press has to be accepted and the
        // object just created has to be gone.
        undoKeyStillWorks = pressShortcut('Z', Window::KeyCode::ctrl) && objectCount() == 0;
    });
    EXPECT_GT(shortcutsBefore, 0u);
    EXPECT_EQ(shortcutsAfter, shortcutsBefore);
    EXPECT_EQ(undoItemsAfter, 1);
    EXPECT_TRUE(undoKeyStillWorks);
}

// Every entry of その他 › アプリケーションデータ, and the web site, hands its
// folder or address to the desktop. Where the desktop cannot show it (here:
// the offscreen platform has no launcher, as a system without a file
// manager), an error box names the folder or the address; where it can
// (a handler takes the scheme), no box comes.
TEST(EtcMenu, EveryFolderAndTheSiteOpenOrABoxNamesThem)
{
    // One menu entry with the target that it should hand over and the URL scheme under which the
    // desktop would receive it.
    struct Entry {
        std::wstring item;
        std::wstring target; // the expanded folder or the address
        const char* scheme;
    };
    std::vector<Entry> entries;
    for (const Menu::EtcMenu::Folder& folder : Menu::EtcMenu::folders())
        entries.push_back({folder.text, System::FileName::makeExpandedPath(folder.path), "file"});
    entries.push_back({Menu::EtcMenu::siteTitle,
                       L"https://" + QString::fromUtf8(Menu::EtcMenu::siteHost).toStdWString(), "https"});
    // Eleven folders and the web site. The count guards against a shortened table, which would
    // otherwise just test less.
    ASSERT_EQ(entries.size(), 12u);
    runEditor([&] {
        for (const Entry& entry : entries) {
            // Adds the entry's name to each failure in this round, since the same checks run for
            // all twelve.
            SCOPED_TRACE(QString::fromStdWString(entry.item).toStdString());
            // Not shown: the box names the target on its own line.
            QString boxText;
            whenModalOpens([&boxText](QWidget* box) {
                if (auto* message = qobject_cast<QMessageBox*>(box))
                    boxText = message->text();
                QTest::keyClick(box, Qt::Key_Escape);
            });
            clickItem(Top::Etc, entry.item);
            // An empty text means that no message box has been read yet, so the wait ends only
            // when one has named something.
            ASSERT_TRUE(waitUntil([&] { return !boxText.isEmpty(); }));
            const std::wstring sentence = entry.item == Menu::EtcMenu::siteTitle ? Menu::EtcMenu::siteNotShownText
                                                                                  : Menu::EtcMenu::folderNotShownText;
            // The whole text is compared: the sentence for a site or a folder, a line break, then
            // the target.
            EXPECT_EQ(boxText.toStdWString(), sentence + L"\n" + entry.target);

            // Shown: the desktop gets the target and no box comes. A signal
            // of a widget stands for the program that takes the scheme.
            QTextBrowser taker;
            std::vector<QUrl> taken;
            QObject::connect(&taker, &QTextBrowser::anchorClicked, [&taken](const QUrl& url) { taken.push_back(url); });
            QDesktopServices::setUrlHandler(entry.scheme, &taker, "anchorClicked");
            bool boxShown = false;
            whenModalOpens([&boxShown](QWidget* box) {
                boxShown = true;
                QTest::keyClick(box, Qt::Key_Escape);
            });
            clickItem(Top::Etc, entry.item);
            // Eleven entries share the file scheme. If the handler stayed, the next round's first
            // half would be served by it and its error box would not come.
            QDesktopServices::unsetUrlHandler(entry.scheme);
            // No box was expected, so the watcher is still armed. It refers to boxShown, which
            // ends with this round, and it would otherwise catch the next entry's box.
            cancelWindowWaits();
            EXPECT_FALSE(boxShown);
            // Exactly one URL: the target is handed over, and not twice.
            ASSERT_EQ(taken.size(), 1u);
            // A folder arrives as a file URL and is turned back into a plain path to match the
            // target, while the site's address is compared as it is.
            const std::wstring opened = std::string(entry.scheme) == "file"
                                            ? taken.front().toLocalFile().toStdWString()
                                            : taken.front().toString().toStdWString();
            EXPECT_EQ(opened, entry.target);
        }
    });
}
