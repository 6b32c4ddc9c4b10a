/*
 * Tests the shortcut registry: how a pressed key finds its shortcut, how keys saved in
 * keyboard.ini replace the defaults, and what is written back. A code is one integer, the key in
 * the low byte with modifier bits above it. Saved codes are matched by name when addShortcut runs,
 * so a test first calls start to write the file and create the registry, then adds its shortcuts
 * and reads their codes. The last test links the registry to the items of the menu bar.
 */
#include "system/IniFile.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "window/Shortcut.h"
#include "window/WindowMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Window::KeyCode::alt;
using Window::KeyCode::ctrl;
using Window::KeyCode::shift;

constexpr int keyS = 0x53;
constexpr int keyF4 = 0x73;

std::filesystem::path keyboardPath()
{
    // This registry exists only to be asked for the path and is gone when the function returns, so
    // start can replace the file afterwards.
    System::Singleton<Window::ShortcutManager> scope;
    return System::toUtf8(scope.instance()->filePath());
}

std::string readFile(const std::filesystem::path& path)
{
    // Binary mode keeps each \r\n as it is, so tests can compare the exact bytes.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh registry over a keyboard.ini holding `saved` (nothing when empty).
class ShortcutTest : public ::testing::Test {
protected:
    void start(const std::string& saved = {})
    {
        const std::filesystem::path path = keyboardPath();
        std::filesystem::create_directories(path.parent_path());
        // A file left by an earlier test would otherwise supply its saved keys to this one.
        std::filesystem::remove(path);
        if (!saved.empty())
            std::ofstream(path, std::ios::binary) << saved;
        // Created last: no test calls a load function, so the file must be in place before the
        // registry is.
        scope_ = std::make_unique<System::Singleton<Window::ShortcutManager>>();
    }
    Window::ShortcutManager& manager() { return *Window::ShortcutManager::instance(); }

    // A pointer, so that a test can end the registry and start another halfway through.
    std::unique_ptr<System::Singleton<Window::ShortcutManager>> scope_;
};

TEST_F(ShortcutTest, KeysWithCtrlOrShiftFallBackToTheBareKeyButAltStays)
{
    start();
    std::vector<std::string> ran;
    manager().addShortcut(L"S", keyS, [&ran] { ran.push_back("S"); }, nullptr, 0);
    manager().addShortcut(L"F4", keyF4, [&ran] { ran.push_back("F4"); }, nullptr, 0);
    struct Case {
        int key;
        int modifiers;
        bool handled;
    };
    // The four S cases run the bare S, whatever the mix of Ctrl and Shift. Alt+F4 does not fall
    // back to F4, and 0x41 is not registered at all.
    const Case cases[] = {
        {keyS, 0, true}, {keyS, shift, true}, {keyS, ctrl, true}, {keyS, ctrl | shift, true}, {keyF4, alt, false},
        {0x41, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager().dispatch(c.key, c.modifiers), c.handled) << c.key << " " << c.modifiers;
    EXPECT_EQ(ran, (std::vector<std::string>{"S", "S", "S", "S"}));

    // Once Ctrl+S has a shortcut of its own, that one is chosen over the fallback to S.
    manager().addShortcut(L"save", ctrl | keyS, [&ran] { ran.push_back("save"); }, nullptr, 0);
    EXPECT_TRUE(manager().dispatch(keyS, ctrl));
    EXPECT_EQ(ran.back(), "save");
}

TEST_F(ShortcutTest, FirstRegisteredKeepsADefaultKeyAndSavedKeysMove)
{
    start("[shortcut.0]\r\nname=B\r\ncode=16462\r\n"); // Ctrl+N
    manager().addShortcut(L"A", ctrl | 0x4E, {}, nullptr, 0);
    manager().addShortcut(L"B", ctrl | 0x4F, {}, nullptr, 0);
    manager().addShortcut(L"C", ctrl | 0x4F, {}, nullptr, 0);
    auto& list = manager().shortcuts();
    EXPECT_EQ(list[0]->code, 0);          // its key moved to B
    EXPECT_EQ(list[1]->code, ctrl | 0x4E);
    EXPECT_EQ(list[2]->code, ctrl | 0x4F); // B's default was free again
    // The result is the default code of the shortcut that now holds the pressed key: Ctrl+N
    // belongs to B, whose default is Ctrl+O. Nothing holds Ctrl+Q, which gives 0.
    EXPECT_EQ(manager().translateKeyCode(0x4E, ctrl), ctrl | 0x4F);
    EXPECT_EQ(manager().translateKeyCode(0x51, ctrl), 0);
}

TEST_F(ShortcutTest, SaveWritesExactlyTheChangedKeysAndLoadReadsThemBack)
{
    start();
    manager().addShortcut(L"ファイル:開く", ctrl | 0x4F, {}, nullptr, 0);
    manager().addShortcut(L"ファイル:保存", ctrl | keyS, {}, nullptr, 0);
    manager().addShortcut(L"編集:元に戻す", ctrl | 0x5A, {}, nullptr, 0);
    manager().shortcuts()[1]->code = ctrl | shift | keyS;
    // A removed key also differs from its default, so it is saved, as code=0.
    manager().shortcuts()[2]->code = 0;
    manager().save();
    // The first shortcut still has its default and is left out. Sections are numbered by what is
    // written, so the shortcut at index 1 becomes shortcut.0. The code 24659 is 0x6053: Ctrl
    // 0x4000, Shift 0x2000 and S 0x53.
    EXPECT_EQ(readFile(keyboardPath()), "[shortcut.0]\r\nname=ファイル:保存\r\ncode=24659\r\n"
                                        "[shortcut.1]\r\nname=編集:元に戻す\r\ncode=0\r\n");

    // Rebound keys apply at the next start by name.
    scope_.reset();
    scope_ = std::make_unique<System::Singleton<Window::ShortcutManager>>();
    EXPECT_EQ(manager().savedCodes().at(L"ファイル:保存"), ctrl | shift | keyS);
    manager().addShortcut(L"ファイル:保存", ctrl | keyS, {}, nullptr, 0);
    EXPECT_EQ(manager().shortcuts()[0]->code, ctrl | shift | keyS);

    // All keys back at their defaults: a file without sections.
    manager().shortcuts()[0]->code = ctrl | keyS;
    manager().save();
    EXPECT_EQ(readFile(keyboardPath()), "");
}

// A renamed item keeps the key saved under its former name, unless the
// file also holds one under the new name.
TEST_F(ShortcutTest, ARenamedShortcutKeepsTheKeySavedUnderItsFormerName)
{
    start("[shortcut.0]\r\nname=表示:WindowSize\r\ncode=16471\r\n"  // Ctrl+W
          "[shortcut.1]\r\nname=表示:Old\r\ncode=16472\r\n"         // Ctrl+X
          "[shortcut.2]\r\nname=表示:新\r\ncode=16473\r\n");        // Ctrl+Y
    // Renaming comes before addShortcut, which looks up the saved code by the new name.
    manager().renameSavedCode(L"表示:WindowSize", L"表示:ウィンドウサイズ");
    manager().renameSavedCode(L"表示:Old", L"表示:新");
    // The default is 0, so a code found on these shortcuts can only have come from the file.
    manager().addShortcut(L"表示:ウィンドウサイズ", 0, {}, nullptr, 0);
    manager().addShortcut(L"表示:新", 0, {}, nullptr, 0);
    EXPECT_EQ(manager().shortcuts()[0]->code, ctrl | 0x57);
    // 0x4059 is 16473, the code saved under the new name; the 16472 of the former name gives way
    // to it.
    EXPECT_EQ(manager().shortcuts()[1]->code, ctrl | 0x59);
    // Written back under the new name only.
    manager().save();
    const std::string saved = readFile(keyboardPath());
    EXPECT_NE(saved.find("name=表示:ウィンドウサイズ\r\ncode=16471"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("WindowSize"), std::string::npos) << saved;
}

TEST_F(ShortcutTest, ReadingStopsAtTheFirstBrokenSection)
{
    start("[shortcut.0]\r\nname=A\r\ncode=65\r\n[shortcut.1]\r\nname=B\r\ncode=x\r\n"
          "[shortcut.2]\r\nname=C\r\ncode=67\r\n");
    // "x" is not a number, so B is dropped, and C after it is not read although its own section is
    // well formed.
    EXPECT_EQ(manager().savedCodes().size(), 1u);
    EXPECT_EQ(manager().savedCodes().at(L"A"), 65);
}

TEST_F(ShortcutTest, CodeNamesCarryTheModifiersAndUnknownKeysHaveNone)
{
    start();
    EXPECT_EQ(Window::Shortcut::getCodeName(ctrl | shift | keyS), L"Ctrl+Shift+S");
    EXPECT_EQ(Window::Shortcut::getCodeName(alt | keyF4), L"Alt+F4");
    // Without a name for the key the whole text is empty, not a lone "Ctrl+".
    EXPECT_EQ(Window::Shortcut::getCodeName(ctrl | 0x0FF), L"");
    EXPECT_EQ(Window::Shortcut::getCodeName(0), L"");
}

TEST_F(ShortcutTest, MenuItemsShowTheirKeyAndASecondClaimShowsNone)
{
    start();
    // Local to the test, so the bar is destroyed before the registry that the fixture holds.
    System::Singleton<Window::WindowMenuManager> bar;
    auto* manager = Window::WindowMenuManager::instance();
    int runs = 0;
    Window::MenuItem open = manager->insertItem(Window::WindowMenuManager::File, L"開く", [&runs] { ++runs; });
    Window::MenuItem other = manager->insertItem(Window::WindowMenuManager::File, L"別", {});
    open.setShortcut(ctrl | 0x4F);
    // The first item already has Ctrl+O, so this claim gets no key and the item's text stays
    // without one.
    other.setShortcut(ctrl | 0x4F);
    EXPECT_EQ(Window::WindowMenu::getItemText(open.menu, open.id), L"開く\tCtrl+O");
    EXPECT_EQ(Window::WindowMenu::getItemText(other.menu, other.id), L"別");
    EXPECT_EQ(Window::ShortcutManager::instance()->shortcuts()[0]->name, L"ファイル:開く");
    EXPECT_TRUE(Window::ShortcutManager::instance()->dispatch(0x4F, ctrl));
    EXPECT_EQ(runs, 1);
}

} // namespace
