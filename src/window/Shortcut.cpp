#include "window/Shortcut.h"

#include "edit/EditService.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/KeyNames.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"
#include "window/Menu.h"
#include "window/VirtualKey.h"
#include "window/WindowMenu.h"
#include "window/WindowMouseService.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace Window {

namespace {

constexpr const wchar_t* keyboardFile = L"%AppData%/keyboard.ini";
constexpr const char* sectionName = "shortcut";

// The key names of system.conf [KeyCode]; without the settings service, the
// program's own table.
std::unordered_map<int, std::wstring> readKeyNames()
{
    std::unordered_map<int, std::wstring> names;
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings) {
        for (const auto& [code, name] : System::keyNames()) {
            if (!name.empty())
                names.emplace(code & KeyCode::keyMask, name);
        }
        return names;
    }
    for (const auto& [key, value] : settings->keyCode.section().keys()) {
        char* end = nullptr;
        const long code = std::strtol(key.c_str(), &end, 10);
        if (end == key.c_str() || *end != '\0')
            continue;
        std::wstring name = value.toString(L"");
        if (name.empty())
            continue;
        names.emplace(static_cast<int>(code) & KeyCode::keyMask, std::move(name));
    }
    return names;
}

} // namespace

std::wstring Shortcut::getCodeName(int code)
{
    const ShortcutManager* manager = ShortcutManager::instance();
    static const std::unordered_map<int, std::wstring> fallback = [] {
        std::unordered_map<int, std::wstring> names;
        for (const auto& [key, name] : System::keyNames()) {
            if (!name.empty())
                names.emplace(key, name);
        }
        return names;
    }();
    const auto& names = manager ? manager->keyNames() : fallback;
    auto found = code != 0 ? names.find(code & KeyCode::keyMask) : names.end();
    if (found == names.end()) {
        System::Log::warn("Window::Shortcut::getCodeName", "invalid shortcut key code. %08x", code);
        return {};
    }
    std::wstring text;
    if (code & KeyCode::ctrl)
        text += L"Ctrl+";
    if (code & KeyCode::shift)
        text += L"Shift+";
    if (code & KeyCode::alt)
        text += L"Alt+";
    return text + found->second;
}

ShortcutManager::ShortcutManager()
{
    keyNames_ = readKeyNames();
    load();
}

ShortcutManager::~ShortcutManager() = default;

ShortcutManager* ShortcutManager::instance()
{
    return System::Singleton<ShortcutManager>::instance();
}

std::wstring ShortcutManager::filePath() const
{
    return System::FileName::makeExpandedPath(keyboardFile);
}

void ShortcutManager::load()
{
    savedCodes_.clear();
    System::IniFile file;
    file.loadFile(filePath());
    for (int n = 0;; ++n) {
        const std::string name = std::string(sectionName) + "." + std::to_string(n);
        if (!file.hasSection(name))
            break;
        const System::IniFile::SectionRef section = file.getSection(name);
        const System::IniFile::VALUE& nameValue = section.findValue("name");
        const System::IniFile::VALUE& codeValue = section.findValue("code");
        if (nameValue.text.empty() || codeValue.text.empty())
            break;
        // A code that is not a whole number ends the reading here.
        char* end = nullptr;
        const long code = std::strtol(codeValue.text.c_str(), &end, 10);
        if (end == codeValue.text.c_str() || *end != '\0')
            break;
        savedCodes_.emplace(nameValue.toString(), static_cast<int>(code));
    }
}

void ShortcutManager::save()
{
    try {
        System::IniFile::Save file(filePath());
        int n = 0;
        for (const auto& shortcut : shortcuts_) {
            if (shortcut->code == shortcut->defaultCode)
                continue;
            file.writeSection(std::string(sectionName) + "." + std::to_string(n++));
            file.writeValue("name", shortcut->name);
            file.writeText("code", std::to_string(shortcut->code));
        }
        file.close();
    } catch (const std::exception&) {
        // Dropped: the keys in memory stay as they are.
    }
}

void ShortcutManager::addShortcut(const std::wstring& name, int defaultCode, std::function<void()> command,
                                  QMenu* menu, int commandId)
{
    int code = 0;
    auto saved = savedCodes_.find(name);
    if (saved != savedCodes_.end()) {
        code = saved->second;
        // The saved key moves here from a shortcut registered earlier.
        if (Shortcut* holder = findShortcut(code))
            holder->code = 0;
    } else {
        code = findShortcut(defaultCode) ? 0 : defaultCode;
    }
    if (menu)
        WindowMenu::setShortcutText(menu, commandId, code != 0 ? Shortcut::getCodeName(code) : std::wstring());
    auto shortcut = std::make_unique<Shortcut>();
    shortcut->name = name;
    shortcut->code = code;
    shortcut->defaultCode = defaultCode;
    shortcut->command = std::move(command);
    shortcut->menu = menu;
    shortcut->commandId = commandId;
    shortcuts_.push_back(std::move(shortcut));
}

Shortcut* ShortcutManager::findShortcut(int code)
{
    if (code == 0)
        return nullptr;
    for (const auto& shortcut : shortcuts_) {
        if (shortcut->code == code)
            return shortcut.get();
    }
    return nullptr;
}

int ShortcutManager::currentModifierBits()
{
    // The keys as the key event being handled saw them.
    int bits = 0;
    if (VirtualKey::isKeyDown(VirtualKey::Control))
        bits |= KeyCode::ctrl;
    if (VirtualKey::isKeyDown(VirtualKey::Shift))
        bits |= KeyCode::shift;
    if (VirtualKey::isKeyDown(VirtualKey::Menu))
        bits |= KeyCode::alt;
    return bits;
}

bool ShortcutManager::dispatch(int virtualKey)
{
    return dispatch(virtualKey, currentModifierBits());
}

bool ShortcutManager::dispatch(int virtualKey, int modifierBits)
{
    const int code = (virtualKey & KeyCode::keyMask) | modifierBits;
    Shortcut* shortcut = findShortcut(code);
    if (!shortcut)
        shortcut = findShortcut(code & KeyCode::keyAndAltMask);
    if (!shortcut)
        return false;
    WindowMouseService* mouse = WindowMouseService::instance();
    // The button of a press whose edit a key ended is still down: the
    // gesture is not over, and every key in it is refused.
    if (mouse && mouse->shortcutRefusedInPress && mouse->captureWindow())
        return false;
    // A field with the cursor may hold its typing in an open step: the
    // shortcut acts on the typed value, so the field commits it first, as
    // leaving the field does.
    if (mouse && mouse->focusReceiver)
        mouse->focusReceiver->procCommitEdit();
    // The key takes any press away: a drag ends there, as one undo step.
    // A key pressed while an edit was in progress (a drag's open step) is
    // refused all the same: the user pressed it in the middle of the edit,
    // not after it.
    // A gesture whose beginning still waits among the control changes (a
    // frame held the edit lock) is in progress all the same.
    Undo::UndoService* undo = Undo::UndoService::instance();
    const auto stepOpen = [undo] {
        const bool open = undo && undo->isStepOpen();
        const Edit::EditService* edit = Edit::EditService::instance();
        return edit ? edit->typedEdits.stepOpenAfter(open) : open;
    };
    const bool editing = stepOpen();
    if (cancelPress_)
        cancelPress_();
    if (editing || stepOpen()) {
        if (mouse && mouse->captureWindow())
            mouse->shortcutRefusedInPress = true;
        return false;
    }
    if (shortcut->menu) {
        if (WindowMenuManager* bar = WindowMenuManager::instance())
            bar->runCommand(shortcut->commandId);
    } else if (shortcut->command) {
        // A copy: the command may rebuild the shortcuts.
        std::function<void()> command = shortcut->command;
        command();
    }
    return true;
}

int ShortcutManager::translateKeyCode(int virtualKey) const
{
    return translateKeyCode(virtualKey, currentModifierBits());
}

int ShortcutManager::translateKeyCode(int virtualKey, int modifierBits) const
{
    const int code = (virtualKey & KeyCode::keyMask) | modifierBits;
    for (const auto& shortcut : shortcuts_) {
        if (shortcut->code == code)
            return shortcut->defaultCode;
    }
    return 0;
}

int ShortcutManager::keyFunction(int virtualKey)
{
    const int bits = currentModifierBits();
    if (const ShortcutManager* shortcuts = instance())
        return shortcuts->keyFunction(virtualKey, bits);
    return (virtualKey & KeyCode::keyMask) | bits;
}

int ShortcutManager::keyFunction(int virtualKey, int modifierBits) const
{
    if (const int bound = translateKeyCode(virtualKey, modifierBits))
        return bound;
    const int own = (virtualKey & KeyCode::keyMask) | modifierBits;
    const bool moved = std::any_of(shortcuts_.begin(), shortcuts_.end(),
                                   [own](const auto& shortcut) { return shortcut->defaultCode == own; });
    return moved ? 0 : own;
}

void ShortcutManager::discardCharMessages()
{
    // Qt delivers a key's text with its key press event: the window sends
    // it after the key-down message unless this was called meanwhile.
    charMessagesDiscarded = true;
}

void ShortcutManager::renameSavedCode(const std::wstring& formerName, const std::wstring& name)
{
    const auto former = savedCodes_.find(formerName);
    if (former == savedCodes_.end() || savedCodes_.contains(name))
        return;
    const int code = former->second;
    savedCodes_.erase(former);
    savedCodes_.emplace(name, code);
}

void ShortcutManager::removeIf(const std::function<bool(const Shortcut&)>& predicate)
{
    std::erase_if(shortcuts_, [&predicate](const std::unique_ptr<Shortcut>& s) { return predicate(*s); });
}

} // namespace Window
