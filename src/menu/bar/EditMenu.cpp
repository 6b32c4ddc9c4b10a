/*
 * Fills the menu that edits the scene: moving the cursor, cutting, splitting and grouping objects,
 * selecting frames and neighbouring objects, undo and redo. Actions fetch the edit service and its
 * current scene when they are called, often through runCommand(), which builds a short-lived
 * EditCommand and does nothing when either is absent. The enabled conditions read the same live
 * state, so no scene pointer is kept in an item. Conditions on objects generally look at the
 * selection first and fall back to the focused object when nothing is selected. Undo and redo go
 * to their own service and need no scene.
 */
#include "menu/bar/EditMenu.h"

#include "component/EditComponent.h"
#include "component/PreviewEditComponent.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/LayerObjectList.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectNames.h"
#include "event/EventService.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "render/RenderService.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"
#include "window/Shortcut.h"
#include "window/VirtualKey.h"

namespace Menu {

namespace {

// Shortcut codes: the virtual key with the modifier bits.
namespace Key {
namespace VK = Window::VirtualKey;
constexpr int ctrl = Window::KeyCode::ctrl;
constexpr int shift = Window::KeyCode::shift;
constexpr int right = VK::Right;
constexpr int left = VK::Left;
constexpr int down = VK::Down;
constexpr int up = VK::Up;
constexpr int home = VK::Home;
constexpr int end = VK::End;
constexpr int pageDown = VK::Next;
constexpr int pageUp = VK::Prior;
// Windows gives a letter key the code of its capital letter, so the character itself serves as the
// key code beside the modifier bits.
constexpr int ctrlX = ctrl | 'X';
constexpr int ctrlC = ctrl | 'C';
constexpr int ctrlV = ctrl | 'V';
constexpr int deleteKey = VK::Delete;
constexpr int ctrlD = ctrl | 'D';
constexpr int s = 'S';
constexpr int ctrlShiftX = ctrl | shift | 'X';
constexpr int ctrlT = ctrl | 'T';
constexpr int ctrlE = ctrl | 'E';
// The function keys have consecutive codes, so F2 is F1 + 1, and F5 below is F1 + 4.
constexpr int f2 = VK::F1 + 1;
constexpr int shiftDelete = shift | VK::Delete;
constexpr int p = 'P';
constexpr int ctrlG = ctrl | 'G';
constexpr int ctrlShiftG = ctrl | shift | 'G';
constexpr int tab = VK::Tab;
constexpr int period = 0xBE;      // OEM period
constexpr int comma = 0xBC;       // OEM comma
constexpr int openBracket = 0xDB; // OEM 4
constexpr int closeBracket = 0xDD; // OEM 6
constexpr int ctrlZ = ctrl | 'Z';
constexpr int ctrlShiftZ = ctrl | shift | 'Z';
constexpr int f5 = VK::F1 + 4;
} // namespace Key

Edit::EditService* edit()
{
    return Edit::EditService::instance();
}

// The pointer is borrowed from the edit service and does not keep the scene alive. Use it within
// the current call and ask again next time; it is null without a service or a current scene.
Edit::Scene* scene()
{
    Edit::EditService* service = edit();
    return service && service->currentScene() ? service->currentScene().get() : nullptr;
}

// Runs a command of the edit service when the service and its scene exist.
void runCommand(const std::function<void(Edit::EditCommand&)>& command)
{
    // The test comes before the EditCommand is made, so a command can rely on a current scene.
    // When the test fails, the call is dropped without a message.
    if (Edit::EditService* service = edit(); service && service->currentScene()) {
        Edit::EditCommand commands(*service);
        command(commands);
    }
}

void setFrame(int frame)
{
    if (Edit::EditService* service = edit())
        service->setCurrentFrame(frame);
}

// Without a scene the answer is false, which disables the item that asks.
bool anyTarget(const std::function<bool(const Edit::Object&)>& test)
{
    const Edit::Scene* current = scene();
    return current && current->anySelectObject(test);
}

void setFrameSelection(int start, int end)
{
    if (auto* timeline = Component::EditComponent::instance())
        timeline->setFrameSelection(start, end);
}

} // namespace

bool EditMenu::targetsExist()
{
    const Edit::Scene* current = scene();
    if (!current)
        return false;
    // A selection is enough by itself. The focused object is asked about only when nothing is
    // selected, and it counts only with a layer of 0 or more.
    if (!current->selection.objects.empty())
        return true;
    return current->focusObject && current->focusObject->layer >= 0;
}

bool EditMenu::frameSelectionExists()
{
    const Edit::Scene* current = scene();
    // Both ends must be set: a start of 10 with an end of -1 is not yet a range.
    return current && current->frameSelectionStart >= 0 && current->frameSelectionEnd >= 0;
}

bool EditMenu::canClearGroup()
{
    const Edit::Scene* current = scene();
    if (!current)
        return false;
    const auto& selected = current->selection.objects;
    // With nothing selected, the focused object alone decides, under the same layer test as in
    // targetsExist().
    if (selected.empty())
        return current->focusObject && current->focusObject->layer >= 0 && current->focusObject->group();
    // One ungrouped object in the selection is enough to disable the item.
    for (const Edit::ObjectPtr& object : selected)
        if (!object->group())
            return false;
    return true;
}

// Repeated calls walk through the objects that lie on the cursor frame, layer by layer, and start
// over after the highest layer.
void EditMenu::selectObjectAtCurrentFrame()
{
    Edit::EditService* service = edit();
    Edit::Scene* current = scene();
    if (!current)
        return;
    const int frame = current->cursorFrame;
    // The lower limit of 0 makes the loop look at layer 0 once even when the scene reports a
    // negative highest layer.
    const int highest = std::max(current->highestLayer, 0);
    // This is a reference to the scene's own focus pointer, so it may change with
    // setFocusObject(); the function returns right after that call and does not read it again.
    const Edit::ObjectPtr& focus = current->focusObject;
    int layer = 0;
    // The search begins above the focused object only if that object covers the cursor frame, both
    // ends included. Otherwise it begins at layer 0.
    if (focus && focus->layer >= 0 && focus->start <= frame && frame <= focus->end)
        layer = focus->layer + 1;
    // Each layer is visited once, the focused one last. With a highest layer of 2 and the focus on
    // layer 1, the order is 2, 0, 1. The wrap at the top of the body also handles a start at
    // highest + 1.
    for (int visited = 0; visited <= highest; ++visited, ++layer) {
        if (layer > highest)
            layer = 0;
        const Edit::LayerObjectList& objects = current->getLayer(layer);
        Edit::ObjectPtr found = objects.getObjectAtFrame(frame);
        if (!found)
            continue;
        // The focused object is found again when no other layer has an object on this frame; the
        // focus is then left as it is.
        if (found != focus)
            service->setFocusObject(found);
        return;
    }
}

void EditMenu::selectNeighbourObject(bool next)
{
    Edit::EditService* service = edit();
    Edit::Scene* current = scene();
    if (!current || !current->focusObject || current->focusObject->layer < 0)
        return;
    // The pointer is copied, so this object stays the point of comparison whatever becomes of the
    // scene's focus.
    const Edit::ObjectPtr focus = current->focusObject;
    const Edit::LayerObjectList& objects = current->getLayer(focus->layer);
    Edit::ObjectPtr found;
    // The search relies on the layer's list being in frame order. Forward, the first object that
    // ends after the focused one wins and the loop stops; backward, the last one that starts
    // before it wins, so the loop runs on. With objects at 0-9, 10-19 and 30-39 and the focus on
    // 10-19, next finds 30-39 and previous finds 0-9.
    for (const Edit::ObjectPtr& object : objects.objects) {
        if (next) {
            if (object->end >= focus->end + 1) {
                found = object;
                break;
            }
        } else if (object->start < focus->start) {
            found = object;
        }
    }
    // At either end of the layer there is no neighbour, and both the focus and the cursor stay
    // where they are.
    if (!found)
        return;
    service->setFocusObject(found);
    service->setCurrentFrame(found->start);
}

void EditMenu::toggleEnableTargets()
{
    runCommand([](Edit::EditCommand& commands) {
        // The state is read from the first effect of the first target, so the list, that object's
        // effects and the effect pointer are each checked before use.
        const std::vector<Edit::ObjectPtr> targets = commands.getTargets();
        if (targets.empty() || targets.front()->effects.empty() || !targets.front()->effects.front())
            return;
        // The first target decides: a disabled first object enables all.
        commands.setEnableObject(targets, targets.front()->effects.front()->disabled != 0);
    });
}

void EditMenu::copyFrameToClipboard(bool keepAlpha)
{
    // The preview owns the copy: it renders the cursor frame and posts the
    // image to the main thread without waiting.
    if (auto* preview = Component::PreviewEditComponent::instance())
        preview->copyImage(keepAlpha);
}

void EditMenu::buildMenu()
{
    const Window::BaseMenu& root = menu();

    const Window::BaseMenu move(root, L"移動");
    addShortcutItem(move, L"次のフレームに移動", Key::right, [] {
        if (const Edit::Scene* current = scene())
            setFrame(current->cursorFrame + 1);
    });
    addShortcutItem(move, L"前のフレームに移動", Key::left, [] {
        if (const Edit::Scene* current = scene())
            setFrame(current->cursorFrame - 1);
    });
    addShortcutItem(move, L"次のセクションに移動", Key::down,
                    [] { runCommand([](Edit::EditCommand& c) { c.moveNextSection(); }); });
    addShortcutItem(move, L"前のセクションに移動", Key::up,
                    [] { runCommand([](Edit::EditCommand& c) { c.movePrevSection(); }); });
    addShortcutItem(move, L"先頭のフレームに移動", Key::home, [] { setFrame(0); });
    addShortcutItem(move, L"最後のフレームに移動", Key::end, [] {
        if (const Edit::Scene* current = scene())
            setFrame(current->lastFrame);
    });
    // Without a complete range this goes to frame 0, and the item for the end goes to the last
    // frame, so both still work as jumps to the ends of the scene.
    addShortcutItem(move, L"選択開始フレームに移動", 0, [] {
        if (const Edit::Scene* current = scene())
            setFrame(frameSelectionExists() ? int32_t(current->frameSelectionStart) : 0);
    });
    addShortcutItem(move, L"選択終了フレームに移動", 0, [] {
        if (const Edit::Scene* current = scene())
            setFrame(frameSelectionExists() ? int32_t(current->frameSelectionEnd) : current->lastFrame);
    });
    move.insertSeparator();
    // One row describes a pair of items. The member pointer names the setting that holds the step,
    // and a key of 0 gives the item no default shortcut.
    struct CustomMove {
        const wchar_t* next;
        const wchar_t* previous;
        std::wstring Edit::EditSettings::*step;
        int nextKey;
        int previousKey;
    };
    static const CustomMove customMoves[] = {
        {L"カスタムフレーム次移動A", L"カスタムフレーム前移動A", &Edit::EditSettings::customMoveFrameA, Key::pageDown,
         Key::pageUp},
        {L"カスタムフレーム次移動B", L"カスタムフレーム前移動B", &Edit::EditSettings::customMoveFrameB, 0, 0},
        {L"カスタムフレーム次移動C", L"カスタムフレーム前移動C", &Edit::EditSettings::customMoveFrameC, 0, 0},
        {L"カスタムフレーム次移動D", L"カスタムフレーム前移動D", &Edit::EditSettings::customMoveFrameD, 0, 0},
    };
    for (const CustomMove& custom : customMoves) {
        // Each row yields two items, forward first, so the four rows make eight.
        for (int direction : {1, -1}) {
            // Only the member pointer and the direction are captured. The step text is read from
            // the settings when the item is used, so a changed setting takes effect without
            // building the menu again.
            addShortcutItem(move, direction > 0 ? custom.next : custom.previous,
                            direction > 0 ? custom.nextKey : custom.previousKey, [step = custom.step, direction] {
                                if (Edit::EditService* service = edit())
                                    service->moveCustomFrame(service->settings.*step, direction);
                            });
        }
    }
    move.insertSeparator();
    addShortcutItem(move, L"指定時間に移動", 0,
                    [] { runCommand([](Edit::EditCommand& c) { c.moveToSpecifiedTime(); }); });

    root.insertSeparator();
    // Turns a command into an item action that goes through runCommand(). The parameter is a plain
    // function pointer, so only lambdas without captures fit; actions that need a value such as
    // the cursor frame call runCommand() themselves.
    auto command = [](void (*run)(Edit::EditCommand&)) { return [run] { runCommand(run); }; };
    addShortcutItem(root, L"オブジェクトを切り取り", Key::ctrlX, command([](Edit::EditCommand& c) { c.cutObject(false); }))
        .setEnabledCondition(&EditMenu::targetsExist);
    addShortcutItem(root, L"オブジェクトをコピー", Key::ctrlC, command([](Edit::EditCommand& c) { c.copyObject(); }))
        .setEnabledCondition(&EditMenu::targetsExist);
    addShortcutItem(root, L"オブジェクトを貼り付け", Key::ctrlV, [] {
        // The clipboard is tested here as well as in the enabled condition, so the action does
        // nothing on an empty clipboard however it is started.
        if (Edit::EditService* service = edit(); service && !service->objectClipboard.empty())
            runCommand([](Edit::EditCommand& c) { c.pasteObject(); });
    }).setEnabledCondition([] {
        Edit::EditService* service = edit();
        return service && !service->objectClipboard.empty();
    });
    addShortcutItem(root, L"オブジェクトを削除", Key::deleteKey, command([](Edit::EditCommand& c) { c.deleteObject(); }))
        .setEnabledCondition(&EditMenu::targetsExist);
    addShortcutItem(root, L"オブジェクトを複製", Key::ctrlD, command([](Edit::EditCommand& c) { c.duplicateObject(); }))
        .setEnabledCondition(&EditMenu::targetsExist);
    addShortcutItem(root, L"オブジェクトを分割", Key::s, [] {
        // The cursor frame is read when the item is used and copied into the command, not fixed
        // when the menu is built.
        if (const Edit::Scene* current = scene())
            runCommand([frame = current->cursorFrame](Edit::EditCommand& c) { c.splitObject(frame); });
    }).setEnabledCondition([] {
        const Edit::Scene* current = scene();
        const int frame = current ? current->cursorFrame : 0;
        // The first frame is excluded because a cut there would leave nothing on the left. An
        // object on frames 10 to 20 can be split at 11 to 20, but not at 10.
        return anyTarget([frame](const Edit::Object& o) { return o.start < frame && frame <= o.end; });
    });
    root.insertSeparator();
    addShortcutItem(root, L"オブジェクトを左側に詰める", 0,
                    command([](Edit::EditCommand& c) { c.removeObjectLeftGap(); }))
        .setEnabledCondition(&EditMenu::targetsExist);
    addShortcutItem(root, L"オブジェクトを切り取りして詰める", Key::ctrlShiftX,
                    command([](Edit::EditCommand& c) { c.cutObject(true); }))
        .setEnabledCondition(&EditMenu::targetsExist);
    // Trimming needs both something to trim and a complete frame range to trim it to, so two
    // conditions are joined here.
    addShortcutItem(root, L"オブジェクトを切り出し", Key::ctrlT, command([](Edit::EditCommand& c) { c.trimObject(); }))
        .setEnabledCondition([] { return targetsExist() && frameSelectionExists(); });
    addShortcutItem(root, L"オブジェクトの長さを変更", 0, command([](Edit::EditCommand& c) { c.changeObjectLength(); }))
        .setEnabledCondition(&EditMenu::targetsExist);
    addShortcutItem(root, L"オブジェクトのテキストを編集", Key::ctrlE,
                    command([](Edit::EditCommand& c) { c.editObjectText(); }))
        .setEnabledCondition([] {
            Edit::EditService* service = edit();
            // This condition makes its own EditCommand instead of using runCommand(), which
            // returns no value, and so has to repeat the test for a service and a scene.
            if (!service || !service->currentScene())
                return false;
            const std::vector<Edit::ObjectPtr> targets = Edit::EditCommand(*service).getTargets();
            // The item applies to exactly one target, and only its first effect is looked at.
            if (targets.size() != 1 || targets.front()->effects.empty() || !targets.front()->effects.front())
                return false;
            const wchar_t* name = targets.front()->effects.front()->name;
            // The name may be null, and building a std::wstring from a null pointer is undefined,
            // so the pointer is tested first. Wrapping it in a string compares the characters and
            // not the addresses.
            return name && std::wstring(name) == Effect::EffectName::Text;
        });
    addShortcutItem(root, L"オブジェクト名を変更", Key::f2, command([](Edit::EditCommand& c) {
                        const std::vector<Edit::ObjectPtr> targets = c.getTargets();
                        // With several targets there is no one name to change.
                        if (targets.size() == 1)
                            c.renameObject(targets.front());
                    }))
        .setEnabledCondition(&EditMenu::targetsExist);
    root.insertSeparator();
    addShortcutItem(root, L"選択範囲を切り取り", 0, command([](Edit::EditCommand& c) { c.cutSelectRange(false); }))
        .setEnabledCondition(&EditMenu::frameSelectionExists);
    addShortcutItem(root, L"選択範囲を切り取りして詰める", Key::shiftDelete,
                    command([](Edit::EditCommand& c) { c.cutSelectRange(true); }))
        .setEnabledCondition(&EditMenu::frameSelectionExists);
    root.insertSeparator();
    addShortcutItem(root, L"クリップボードにイメージをコピー", 0, [] { copyFrameToClipboard(false); });
    addShortcutItem(root, L"クリップボードにイメージをコピー(背景透過)", 0, [] { copyFrameToClipboard(true); });
    root.insertSeparator();
    // Action and condition both read the cursor frame when they are called, so the item follows
    // the cursor as it moves.
    addShortcutItem(root, L"オブジェクトの中間点を追加", Key::p, [] {
        if (const Edit::Scene* current = scene())
            runCommand([frame = current->cursorFrame](Edit::EditCommand& c) { c.createSection(frame); });
    }).setEnabledCondition([] {
        Edit::EditService* service = edit();
        const Edit::Scene* current = scene();
        return service && current && Edit::EditCommand(*service).canCreateSection(current->cursorFrame);
    });
    addShortcutItem(root, L"オブジェクトの中間点を削除", 0, [] {
        if (const Edit::Scene* current = scene())
            runCommand([frame = current->cursorFrame](Edit::EditCommand& c) { c.deleteSection(frame); });
    }).setEnabledCondition([] {
        Edit::EditService* service = edit();
        const Edit::Scene* current = scene();
        return service && current && Edit::EditCommand(*service).canDeleteSection(current->cursorFrame);
    });
    root.insertSeparator();
    addShortcutItem(root, L"オブジェクトのグループ化", Key::ctrlG, command([](Edit::EditCommand& c) { c.setGroup(); }))
        .setEnabledCondition([] {
            // Grouping looks at the selection alone: two or more objects are needed, and the
            // focused object is no substitute here.
            const Edit::Scene* current = scene();
            return current && current->selection.objects.size() > 1;
        });
    addShortcutItem(root, L"オブジェクトのグループ解除", Key::ctrlShiftG,
                    command([](Edit::EditCommand& c) { c.clearGroup(); }))
        .setEnabledCondition(&EditMenu::canClearGroup);
    root.insertSeparator();
    addShortcutItem(root, L"オブジェクトの表示・非表示", 0, &EditMenu::toggleEnableTargets)
        .setEnabledCondition(&EditMenu::targetsExist);
    root.insertSeparator();
    const Window::BaseMenu range(root, L"フレーム範囲選択");
    // The frame goes in as the start and -1 takes the place of the end; the next item does the
    // reverse.
    addShortcutItem(range, L"現在のフレームを選択開始フレームにする", Key::openBracket, [] {
        if (const Edit::Scene* current = scene())
            setFrameSelection(current->cursorFrame, -1);
    });
    addShortcutItem(range, L"現在のフレームを選択終了フレームにする", Key::closeBracket, [] {
        if (const Edit::Scene* current = scene())
            setFrameSelection(-1, current->cursorFrame);
    });
    // Negative ends are what frameSelectionExists() reads as no range, hence -1 for both.
    addShortcutItem(range, L"フレーム範囲選択を解除", 0, [] { setFrameSelection(-1, -1); })
        .setEnabledCondition(&EditMenu::frameSelectionExists);
    root.insertSeparator();
    addShortcutItem(root, L"現在のフレームのオブジェクトを選択", Key::tab, &EditMenu::selectObjectAtCurrentFrame);
    addShortcutItem(root, L"次のオブジェクトを選択", Key::period, [] { selectNeighbourObject(true); });
    addShortcutItem(root, L"前のオブジェクトを選択", Key::comma, [] { selectNeighbourObject(false); });
    root.insertSeparator();
    // Plug-ins have no way to add edit entries: the submenu stays empty.
    const Window::BaseMenu plugins(root, L"プラグイン");
    root.insertSeparator();
    addShortcutItem(root, L"元に戻す", Key::ctrlZ, [] {
        // Undo and redo bypass runCommand(), so they depend on the undo service only and do not
        // ask for a current scene.
        if (auto* undo = Undo::UndoService::instance())
            undo->undo();
    }).setEnabledCondition([] {
        auto* undo = Undo::UndoService::instance();
        return undo && undo->canUndo();
    });
    addShortcutItem(root, L"やり直し", Key::ctrlShiftZ, [] {
        if (auto* undo = Undo::UndoService::instance())
            undo->redo();
    }).setEnabledCondition([] {
        auto* undo = Undo::UndoService::instance();
        return undo && undo->canRedo();
    });
    root.insertSeparator();
    // This goes through runCommand() like the editing items, so it has no effect while there is no
    // current scene.
    addShortcutItem(root, L"キャッシュを破棄", Key::f5, command([](Edit::EditCommand& c) { c.clearCache(); }));
}

} // namespace Menu
