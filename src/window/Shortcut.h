#pragma once

#include <QMenu>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Window {

// Key codes of shortcuts: bits 0-11 the virtual-key code, then the
// modifier bits; 0 is no key.
namespace KeyCode {
constexpr int keyMask = 0x0FFF;
constexpr int alt = 0x1000;
constexpr int shift = 0x2000;
constexpr int ctrl = 0x4000;
// The key with Alt but without Ctrl and Shift: the fallback of dispatch.
constexpr int keyAndAltMask = 0x1FFF;
// The modifier keys themselves (Shift, Ctrl, Alt) name no shortcut.
constexpr int firstModifierKey = 16;
constexpr int lastModifierKey = 18;
} // namespace KeyCode

// One named shortcut. Menu items of the bar carry no command of their own:
// their command is run by id from the bar's command map.
struct Shortcut {
    std::wstring name;
    int code = 0;
    int defaultCode = 0;
    std::function<void()> command;
    QMenu* menu = nullptr;
    int commandId = 0;

    // "Ctrl+", "Shift+", "Alt+" and the key's name; empty (with a warning)
    // for a key without a name.
    static std::wstring getCodeName(int code);
};

// The registry of every shortcut: registered in order with a default key,
// the user's keys (those that differ from the defaults) kept by name in
// "%AppData%/keyboard.ini", key names from system.conf [KeyCode]. One
// counted singleton, made after the event service and before any menu.
// Main thread only.
class ShortcutManager {
public:
    ShortcutManager();
    ~ShortcutManager();
    ShortcutManager(const ShortcutManager&) = delete;
    ShortcutManager& operator=(const ShortcutManager&) = delete;

    static ShortcutManager* instance();

    void load();
    // Writes the changed keys; a failure is dropped (the keys in memory
    // stay).
    void save();
    void addShortcut(const std::wstring& name, int defaultCode, std::function<void()> command, QMenu* menu,
                     int commandId);
    // A key press no control consumed: runs the shortcut of the key with the
    // modifiers held now, or of the key with only Alt kept. True when one
    // ran.
    bool dispatch(int virtualKey);
    bool dispatch(int virtualKey, int modifierBits);
    // The default code of the shortcut bound to the key with the modifiers
    // held now; 0 when none is.
    int translateKeyCode(int virtualKey) const;
    int translateKeyCode(int virtualKey, int modifierBits) const;
    // The function a key stands for in a panel or control that handles keys
    // itself, as the default code of a shortcut: that of the shortcut bound
    // to the key; a key no shortcut is bound to stands for itself, unless
    // the shortcut whose default it is was moved to another key (it then
    // stands for nothing, 0). Without a registry every key stands for itself.
    static int keyFunction(int virtualKey);
    int keyFunction(int virtualKey, int modifierBits) const;
    // Drops the character events queued after a consumed key press.
    static void discardCharMessages();
    // Set by discardCharMessages while a key press is delivered: the key's
    // characters are then not sent. The window clears it before each press.
    static inline bool charMessagesDiscarded = false;
    void removeIf(const std::function<bool(const Shortcut&)>& predicate);
    // A shortcut whose name changed keeps the key the user saved under its
    // former name (unless one is saved under the new name). Called before
    // the shortcut is added.
    void renameSavedCode(const std::wstring& formerName, const std::wstring& name);
    Shortcut* findShortcut(int code);

    std::vector<std::unique_ptr<Shortcut>>& shortcuts() { return shortcuts_; }
    const std::unordered_map<int, std::wstring>& keyNames() const { return keyNames_; }
    const std::unordered_map<std::wstring, int>& savedCodes() const { return savedCodes_; }
    std::wstring filePath() const;

    // The modifier bits of the keys held now.
    static int currentModifierBits();

    // What the mouse dispatcher does when a shortcut takes the key during a
    // press: end the press (and a drag) and restore the cursor. Set by the
    // dispatcher.
    void setPressCanceller(std::function<void()> canceller) { cancelPress_ = std::move(canceller); }

private:
    std::vector<std::unique_ptr<Shortcut>> shortcuts_;
    std::unordered_map<std::wstring, int> savedCodes_;
    std::unordered_map<int, std::wstring> keyNames_;
    std::function<void()> cancelPress_;
};

} // namespace Window
