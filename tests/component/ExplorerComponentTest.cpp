/*
 * Checks the bookmark list that explorer panels share, first as plain data read from and written
 * to ini text, then through two live panels. The list is reached through static calls and outlives
 * a test, so both fixtures clear it when they are destroyed. The panel tests act on one explorer
 * and then look at the list or at the other explorer to see whether the change arrived. Menus and
 * dialogs block their caller, so the handler that answers one is registered before the call that
 * opens it.
 */
#include "component/PanelFixture.h"

#include "component/ExplorerBookmarks.h"
#include "component/ExplorerComponent.h"
#include "system/FileName.h"
#include "window/ListBox.h"
#include "window/ToolTips.h"

#include <QCoreApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QListWidget>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using Component::Bookmark;
using Component::ExplorerBookmarks;
using Component::ExplorerComponent;

std::vector<std::wstring> bookmarkNames()
{
    std::vector<std::wstring> names;
    for (const Bookmark& bookmark : ExplorerBookmarks::list())
        names.push_back(bookmark.name);
    return names;
}

struct BookmarkFileFixture : testing::Test {
    // Cleared before as well as after, so the result doesn't depend on bookmarks that some other
    // test in the process left behind.
    BookmarkFileFixture() { ExplorerBookmarks::list().clear(); }
    ~BookmarkFileFixture() override { ExplorerBookmarks::list().clear(); }
    std::wstring file(const std::string& name, const std::string& text)
    {
        ::Test::writeFile(dir / name, text);
        return System::fromUtf8((dir / name).string());
    }
    ::Test::TempDir dir;
};

// Sections are read by number from 0. In the first case 1 is absent, so the complete section 2 is
// not reached; in the second, section 1 has a name but no path, which drops both B and C.
TEST_F(BookmarkFileFixture, ReadingStopsAtTheFirstMissingOrIncompleteSection)
{
    struct Case {
        const char* text;
        std::vector<std::wstring> names;
    };
    const std::vector<Case> cases{
        {"[bookmark.0]\nname=A\npath=/a\n[bookmark.2]\nname=C\npath=/c\n", {L"A"}},
        {"[bookmark.0]\nname=A\npath=/a\n[bookmark.1]\nname=B\n[bookmark.2]\nname=C\npath=/c\n", {L"A"}},
        {"[bookmark.0]\r\nname=\xE7\xB4\xA0\xE6\x9D\x90\r\npath=/m\r\n[bookmark.1]\r\nname=B\r\npath=/b\r\n",
         {L"\u7D20\u6750", L"B"}},
        {"[other]\nname=A\npath=/a\n", {}},
    };
    // Gives each case a file of its own, case0.ini to case3.ini.
    int n = 0;
    for (const Case& c : cases) {
        ExplorerBookmarks::read(file("case" + std::to_string(n++) + ".ini", c.text));
        EXPECT_EQ(bookmarkNames(), c.names) << c.text;
    }
    // A missing file leaves no bookmark.
    ExplorerBookmarks::read(System::fromUtf8((dir / "absent.ini").string()));
    EXPECT_TRUE(ExplorerBookmarks::list().empty());
}

TEST_F(BookmarkFileFixture, WritingNumbersTheSectionsAndLeavesOutLineBreaks)
{
    EXPECT_TRUE(ExplorerBookmarks::add(L"A", L"/a"));
    // The file holds one value per line, so a line break in either the name or the path is
    // refused. A lone carriage return counts too: the path in the next call would otherwise start
    // a section of its own.
    EXPECT_FALSE(ExplorerBookmarks::add(L"bad\nname", L"/b"));
    EXPECT_FALSE(ExplorerBookmarks::add(L"B", L"/b\r[bookmark.9]"));
    // One that reached the list some other way is still never written.
    ExplorerBookmarks::list().push_back({L"C", L"/c\nname=x"});
    EXPECT_TRUE(ExplorerBookmarks::add(L"\u7D20\u6750", L"/m"));
    const std::wstring path = System::fromUtf8((dir / "explorer.ini").string());
    ExplorerBookmarks::write(path);
    // The skipped entry uses up no number: the third bookmark in the list is written as section 1.
    // A gap there would make the next read stop after A.
    EXPECT_EQ(::Test::readFile(dir / "explorer.ini"),
              "[bookmark.0]\r\nname=A\r\npath=/a\r\n[bookmark.1]\r\nname=\xE7\xB4\xA0\xE6\x9D\x90\r\npath=/m\r\n");
    // The list still holds three entries here, so ending with two shows that reading replaces the
    // list instead of adding to it.
    ExplorerBookmarks::read(path);
    EXPECT_EQ(bookmarkNames(), (std::vector<std::wstring>{L"A", L"\u7D20\u6750"}));
}

TEST_F(BookmarkFileFixture, ANameAddedAgainReplacesTheOldOneAtTheEndAndSortingIsNatural)
{
    ExplorerBookmarks::add(L"clip10", L"/10");
    ExplorerBookmarks::add(L"clip2", L"/2");
    ExplorerBookmarks::add(L"Clip1", L"/1");
    ExplorerBookmarks::add(L"clip10", L"/ten");
    EXPECT_EQ(bookmarkNames(), (std::vector<std::wstring>{L"clip2", L"Clip1", L"clip10"}));
    EXPECT_EQ(*ExplorerBookmarks::findName(L"/ten"), L"clip10");
    // The path of the replaced entry is gone with it, and an unknown path gives a null pointer.
    EXPECT_EQ(ExplorerBookmarks::findName(L"/10"), nullptr);
    ExplorerBookmarks::sortByName();
    // Runs of digits compare as numbers, so 2 comes before 10; comparing character by character
    // would put clip10 ahead of clip2.
    EXPECT_EQ(bookmarkNames(), (std::vector<std::wstring>{L"Clip1", L"clip2", L"clip10"}));
    ExplorerBookmarks::removePath(L"/2");
    EXPECT_EQ(bookmarkNames(), (std::vector<std::wstring>{L"Clip1", L"clip10"}));
}

struct ExplorerFixture : testing::Test {
    ExplorerFixture()
    {
        // Explorer 0 loads this file when it is constructed, so a leftover one has to be removed
        // before that.
        std::filesystem::remove(System::FileName::makeExpandedPath(ExplorerBookmarks::filePath));
        std::filesystem::create_directories(media / "clips");
        first = std::make_unique<ExplorerComponent>(0);
        second = std::make_unique<ExplorerComponent>(1);
        services.show(*first);
        services.show(*second);
    }
    ~ExplorerFixture() override
    {
        // Reset by hand rather than left to member destruction, so that the list is cleared only
        // after both panels are gone.
        second.reset();
        first.reset();
        ExplorerBookmarks::list().clear();
    }
    std::wstring mediaPath() const { return System::fromUtf8(media.path().string()); }

    ::Test::PanelServices services;
    ::Test::TempDir media;
    std::unique_ptr<ExplorerComponent> first;
    std::unique_ptr<ExplorerComponent> second;
};

TEST_F(ExplorerFixture, ABookmarkAddedInOneExplorerNamesTheFolderInTheOther)
{
    ASSERT_TRUE(first->explorer->initialized);
    ::Test::clearQuitRequest();
    // Both panels show the same folder, and without a bookmark the address is its full path.
    first->browseTo(mediaPath());
    second->browseTo(mediaPath());
    EXPECT_EQ(first->address->text, mediaPath());
    ::Test::whenModalOpens([](QWidget* window) {
        auto* edit = window->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // The suggestion is the folder's own name.
        EXPECT_FALSE(edit->text().isEmpty());
        // With the suggestion selected, the typed name replaces it instead of being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, "Media");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_TRUE(first->addBookmark(mediaPath()));
    EXPECT_EQ(bookmarkNames(), (std::vector<std::wstring>{L"Media"}));
    // Nothing was called on the second explorer; the shared list alone changes its address and
    // title from the path to the name.
    EXPECT_EQ(second->address->text, L"Media");
    EXPECT_EQ(second->getTitle(), L"Media");
    EXPECT_EQ(first->getShortTitle(), L"Media");
    ::Test::saveScreenshot(services.canvas()->grab().toImage().copy(first->clientRect.x, first->clientRect.y,
                                                                   first->clientRect.width,
                                                                   first->clientRect.height),
                           "media-explorer");

    // The menu now offers removal only.
    QMenu menu;
    first->fillContextMenu(menu);
    EXPECT_FALSE(::Test::findAction(menu, L"ブックマークに追加")->isEnabled());
    ::Test::findAction(menu, L"ブックマークから削除")->trigger();
    EXPECT_TRUE(ExplorerBookmarks::list().empty());
    // With the bookmark removed, the address falls back to the path.
    EXPECT_EQ(second->address->text, mediaPath());
}

TEST_F(ExplorerFixture, TheBookmarkNameDialogOpensWhereThePanelsMenuOpened)
{
    ASSERT_TRUE(first->explorer->initialized);
    ::Test::clearQuitRequest();
    first->browseTo(mediaPath());
    // The menu opens on the screen, wherever an earlier run left the window:
    // a point off the screen would place the dialog at the screen's edge.
    QWidget* window = services.canvas()->window();
    window->move(window->screen()->availableGeometry().topLeft() + QPoint(40, 40));
    // Lets the window move take effect before its position is used below.
    QCoreApplication::processEvents();
    // The panel point (10, 10) in screen coordinates; procContextMenu gets the same point below.
    const QPoint opened = services.canvas()->mapToGlobal(QPoint(first->clientRect.x + 10, first->clientRect.y + 10));
    QCursor::setPos(opened);
    ::Test::whenPopupOpens([opened](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        QAction* add = ::Test::findAction(*menu, L"ブックマークに追加");
        ASSERT_NE(add, nullptr);
        // The pointer moves on to the item before it is chosen.
        QCursor::setPos(opened + QPoint(90, 70));
        menu->close();
        add->trigger();
    });
    // Stays at (0, 0) if no dialog opens, which the comparison at the end then reports.
    QPoint placed;
    ::Test::whenModalOpens([&placed](QWidget* window) {
        placed = window->pos();
        QTest::keyClick(window, Qt::Key_Escape);
    });
    first->procContextMenu(10, 10);
    // By now the pointer is 90 right and 70 down of this point, so a dialog placed at the pointer
    // would fail here.
    EXPECT_EQ(placed, opened);
    EXPECT_TRUE(ExplorerBookmarks::list().empty());
}

TEST_F(ExplorerFixture, EnterInTheAddressFieldOpensTheTypedFolder)
{
    const std::wstring clips = mediaPath() + L"/clips";
    services.click(first->address->visibleRect);
    ASSERT_TRUE(first->address->focused);
    // Typing then replaces the path already in the field.
    first->address->selectAll();
    QTest::keyClicks(services.canvas(), QString::fromStdWString(clips));
    EXPECT_EQ(first->address->text, clips);
    QTest::keyClick(services.canvas(), Qt::Key_Return);
    // Return is what opens the folder; the typing before it only changed the text.
    EXPECT_EQ(first->currentPath(), clips);
    // The other explorer stays where it was.
    EXPECT_NE(second->currentPath(), clips);
}

TEST_F(ExplorerFixture, AFolderThatDoesNotExistIsNotBookmarked)
{
    // No handler waits for the name dialog, so the path has to be refused before one opens.
    EXPECT_FALSE(first->addBookmark(mediaPath() + L"/missing"));
    EXPECT_TRUE(ExplorerBookmarks::list().empty());
}

TEST_F(ExplorerFixture, TheBookmarkButtonHintsOrListsInNaturalOrder)
{
    // With no bookmarks, the button shows a hint instead of an empty list.
    services.click(first->bookmarkButton->visibleRect);
    EXPECT_TRUE(Window::ToolTips::isShown());
    EXPECT_EQ(Window::ToolTips::text(), L"ブックマークを追加すると表示されます");
    EXPECT_FALSE(Window::ListBox::isOpen());
    Window::ToolTips::hide();

    const std::wstring clips = mediaPath() + L"/clips";
    // Added with 10 before 2, so neither insertion order nor plain character order would pass.
    ExplorerBookmarks::add(L"take10", mediaPath());
    ExplorerBookmarks::add(L"take2", clips);
    services.click(first->bookmarkButton->visibleRect);
    ASSERT_TRUE(Window::ListBox::isOpenFor(first.get()));
    QListWidget* list = Window::ListBox::window();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "take2");
    // The list opens right under the button, as wide as the address row,
    // and shows the names whole.
    const Window::Rect& button = first->bookmarkButton->visibleRect;
    const Window::Rect& row = first->addressRow->visibleRect;
    // The left edge comes from the address row, the top from the button's lower edge.
    const QPoint under = first->hostWindow->mapToGlobal(QPoint(row.x, button.y + button.height));
    EXPECT_EQ(list->geometry().topLeft(), under);
    EXPECT_EQ(list->width(), row.width);
    EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance("take10"));
    // The list itself was sorted: the file is written in that order.
    EXPECT_EQ(bookmarkNames(), (std::vector<std::wstring>{L"take2", L"take10"}));
    list->setCurrentRow(0);
    // Runs the current row, here take2, which stands for the clips folder.
    Window::ListBox::runSelected();
    EXPECT_EQ(first->currentPath(), clips);
    EXPECT_EQ(first->address->text, L"take2");
    Window::ListBox::close();

    // Back and forward walk the folders shown.
    first->browseTo(mediaPath());
    // Choosing from the list counted as a step, so the history ends with clips, then the media
    // folder.
    first->goBack();
    EXPECT_EQ(first->currentPath(), clips);
    first->goForward();
    EXPECT_EQ(first->currentPath(), mediaPath());
    first->goToParent();
    EXPECT_EQ(first->currentPath(), System::FileName::getDirectory(mediaPath()));
}

TEST_F(ExplorerFixture, TheFirstExplorerKeepsTheBookmarksInTheFile)
{
    ExplorerBookmarks::add(L"Media", mediaPath());
    second.reset();
    first.reset();
    // With the list emptied, the bookmark found below can only have come from the file.
    ExplorerBookmarks::list().clear();
    first = std::make_unique<ExplorerComponent>(0);
    EXPECT_EQ(bookmarkNames(), (std::vector<std::wstring>{L"Media"}));
    // This explorer was never passed to services.show, unlike those the fixture makes.
    EXPECT_THROW(first->recreateClient(), std::exception);
}

} // namespace
