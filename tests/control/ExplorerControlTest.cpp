#include "window/ControlPanel.h"

#include "control/ExplorerControl.h"
#include "support/Screenshots.h"
#include "support/TempDir.h"
#include "support/WidgetDriver.h"
#include "system/GlobalSetting.h"

#include "support/MenuBarDriver.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using ::Test::ControlPanel;
using ::Test::WindowSystem;

// The row of a name in the view's folder, once the model has read it.
QModelIndex waitForEntry(Control::ExplorerControl& explorer, const QString& name)
{
    QFileSystemModel* model = explorer.model();
    const QModelIndex root = explorer.view()->rootIndex();
    QModelIndex found;
    const auto look = [&] {
        for (int row = 0; row < model->rowCount(root); ++row) {
            const QModelIndex index = model->index(row, 0, root);
            if (model->fileName(index) == name)
                found = index;
        }
        return found.isValid();
    };
    // The model reads folders on a thread of its own; wait on its events.
    EXPECT_TRUE(::Test::waitUntil(look)) << name.toStdString();
    return found;
}

TEST(ExplorerControl, BrowsesFoldersDragsFilesAndKeepsItsLayout)
{
    ::Test::TempDir folder;
    std::filesystem::create_directories(folder / "clips");
    ::Test::writeFile(folder / "clips" / "take1.avi", "RIFF");
    ::Test::writeFile(folder / "readme.txt", "text");
    const std::string section = "Test.Explorer";
    WindowSystem system(600, 400);
    {
        ControlPanel panel(system, L"explorer");
        System::GlobalSetting::get().getOrCreateValue(section, "FolderPath").text = folder.path().string();
        auto* explorer = panel.add<Control::ExplorerControl>(10, 10, 400, 300, section.c_str());
        std::vector<std::wstring> visited;
        explorer->navigationCallback = [&](Control::ExplorerControl* e) { visited.push_back(e->folderPath); };
        system.service().updateLayout();
        ASSERT_TRUE(explorer->initialized);
        QAbstractItemView* view = explorer->view();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->geometry(), QRect(explorer->controlRect.x, explorer->controlRect.y, 400, 300));
        EXPECT_EQ(explorer->folderPath, folder.path().wstring());

        // Double-clicking the folder opens it; Backspace goes back up.
        const QModelIndex clips = waitForEntry(*explorer, "clips");
        view->doItemsLayout();
        const QRect cell = view->visualRect(clips);
        ::Test::doubleClickAt(view->viewport(), cell.center());
        EXPECT_EQ(explorer->folderPath, (folder / "clips").wstring());
        const QModelIndex take = waitForEntry(*explorer, "take1.avi");
        // Files leave as local-file addresses.
        std::unique_ptr<QMimeData> dragged(explorer->model()->mimeData({take}));
        ASSERT_EQ(dragged->urls().size(), 1);
        EXPECT_EQ(dragged->urls().front().toLocalFile().toStdString(), (folder / "clips" / "take1.avi").string());
        ::Test::saveScreenshot(system.canvas()->grab().toImage(), "explorer-control");
        QTest::keyClick(view, Qt::Key_Backspace);
        EXPECT_EQ(explorer->folderPath, folder.path().wstring());
        EXPECT_EQ(visited.size(), 2u);

        // A layout change is kept: sort by size, descending, and a wider name.
        auto* details = static_cast<QTreeView*>(view);
        details->sortByColumn(1, Qt::DescendingOrder);
        details->header()->resizeSection(0, 222);
    }
    // The section was written when the control went.
    const auto& saved = System::GlobalSetting::get().getSection(section);
    EXPECT_EQ(saved.findValue("SortColumn").toString(), Control::ExplorerControl::sizeColumn);
    EXPECT_EQ(saved.findValue("SortDirection").toInt(0), -1);
    EXPECT_EQ(saved.findValue("ColumnNum").toInt(0), 3);
    EXPECT_EQ(saved.findValue("ColumnWidth").toString().substr(0, 4), L"222,");
    EXPECT_EQ(saved.findValue("FolderPath").toString(), folder.path().wstring());
}

// Right-clicks the widget (the press and release, then the menu request
// the desktop sends after them) and chooses the entry of the menu that
// opens; the entries it offered come back.
QStringList chooseFromMenuOf(QWidget* widget, const QString& entry)
{
    QStringList offered;
    ::Test::whenPopupOpens([&offered, entry](QWidget* popup) {
        if (auto* menu = qobject_cast<QMenu*>(popup))
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    offered << action->text();
        EXPECT_TRUE(::Test::chooseInPopup(popup, entry)) << entry.toStdString();
    });
    const QPoint at(20, 20);
    QTest::mouseClick(widget, Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &request);
    return offered;
}

TEST(ExplorerControl, TheViewAndItsColumnsAreChosenFromTheirMenus)
{
    ::Test::TempDir folder;
    ::Test::writeFile(folder / "take.avi", "RIFF");
    const std::string section = "Test.ExplorerMenus";
    WindowSystem system(600, 400);
    {
        ControlPanel panel(system, L"explorer");
        System::GlobalSetting::get().getOrCreateValue(section, "FolderPath").text = folder.path().string();
        auto* explorer = panel.add<Control::ExplorerControl>(10, 10, 400, 300, section.c_str());
        bool ownEntry = false;
        explorer->menuCallback = [&](QMenu& menu) {
            QObject::connect(menu.addAction("own"), &QAction::triggered, [&] { ownEntry = true; });
        };
        system.service().updateLayout();
        ASSERT_TRUE(explorer->initialized);
        auto* details = qobject_cast<QTreeView*>(explorer->view());
        ASSERT_NE(details, nullptr);

        // The files' menu: large icons.
        const QStringList offered = chooseFromMenuOf(details->viewport(), QString::fromStdWString(L"大アイコン"));
        EXPECT_TRUE(offered.contains(QString::fromStdWString(L"詳細"))) << offered.join(",").toStdString();
        EXPECT_TRUE(offered.contains("own"));
        EXPECT_EQ(explorer->viewMode, Control::ExplorerControl::iconMode);
        EXPECT_EQ(explorer->iconSize, 96);
        auto* icons = qobject_cast<QListView*>(explorer->view());
        ASSERT_NE(icons, nullptr);
        EXPECT_TRUE(icons->isVisible());
        EXPECT_FALSE(details->isVisible());
        EXPECT_EQ(icons->iconSize(), QSize(96, 96));

        // From the icons back to the details; the owner's entry runs too.
        chooseFromMenuOf(icons->viewport(), QString::fromStdWString(L"詳細"));
        EXPECT_EQ(explorer->view(), details);
        EXPECT_TRUE(details->isVisible());
        chooseFromMenuOf(details->viewport(), "own");
        EXPECT_TRUE(ownEntry);

        // The header's menu shows the type column and hides the size.
        QHeaderView* header = details->header();
        ASSERT_TRUE(header->isSectionHidden(2));
        chooseFromMenuOf(header->viewport(), QString::fromStdWString(L"種類"));
        EXPECT_FALSE(header->isSectionHidden(2));
        chooseFromMenuOf(header->viewport(), QString::fromStdWString(L"サイズ"));
        EXPECT_TRUE(header->isSectionHidden(1));
        // The name column cannot be hidden.
        explorer->setColumnShown(0, false);
        EXPECT_FALSE(header->isSectionHidden(0));
    }
    // What was chosen is what the settings keep.
    const auto& saved = System::GlobalSetting::get().getSection(section);
    EXPECT_EQ(saved.findValue("FolderViewMode").toInt(0), Control::ExplorerControl::detailsMode);
    EXPECT_EQ(saved.findValue("FolderIconSize").toInt(0), 96);
    EXPECT_EQ(saved.findValue("ColumnNum").toInt(0), 3);
    EXPECT_EQ(saved.findValue("ColumnList").toString(),
              std::wstring(Control::ExplorerControl::nameColumn) + L"," + Control::ExplorerControl::dateColumn + L"," +
                  Control::ExplorerControl::typeColumn);
}

} // namespace

namespace {

// The height the icon view gives an entry at each icon size.
int entryHeight(Control::ExplorerControl& explorer, const QString& name)
{
    auto* icons = qobject_cast<QListView*>(explorer.view());
    EXPECT_NE(icons, nullptr);
    if (!icons)
        return 0;
    const QModelIndex entry = waitForEntry(explorer, name);
    icons->doItemsLayout();
    return icons->visualRect(entry).height();
}

TEST(ExplorerControl, EveryViewShowsIconsAtItsSizeAndTheSortArrowStaysAfterNavigating)
{
    ::Test::TempDir folder;
    std::filesystem::create_directories(folder / "clips");
    ::Test::writeFile(folder / "take.avi", "RIFF");
    ::Test::writeFile(folder / "clips" / "short.avi", "RIFF");
    ::Test::writeFile(folder / "clips" / "long.avi", "RIFF and more");
    const std::string section = "Test.ExplorerIcons";
    WindowSystem system(700, 500);
    ControlPanel panel(system, L"explorer");
    System::GlobalSetting::get().getOrCreateValue(section, "FolderPath").text = folder.path().string();
    auto* explorer = panel.add<Control::ExplorerControl>(10, 10, 600, 400, section.c_str());
    system.service().updateLayout();
    ASSERT_TRUE(explorer->initialized);

    // Files and folders have icons, in the details view too.
    const QModelIndex take = waitForEntry(*explorer, "take.avi");
    const QModelIndex clips = waitForEntry(*explorer, "clips");
    EXPECT_FALSE(explorer->model()->fileIcon(take).isNull());
    EXPECT_FALSE(explorer->model()->fileIcon(clips).isNull());
    EXPECT_FALSE(qvariant_cast<QIcon>(explorer->model()->data(take, Qt::DecorationRole)).isNull());

    // Each icon size of the menu shows the icons larger.
    explorer->setViewLayout(Control::ExplorerControl::iconMode, 48);
    const int medium = entryHeight(*explorer, "take.avi");
    explorer->setViewLayout(Control::ExplorerControl::iconMode, 96);
    const int large = entryHeight(*explorer, "take.avi");
    explorer->setViewLayout(Control::ExplorerControl::iconMode, 256);
    const int largest = entryHeight(*explorer, "take.avi");
    EXPECT_GT(medium, 48);
    EXPECT_GT(large, medium);
    EXPECT_GT(largest, large);
    ::Test::saveScreenshot(explorer->view()->grab().toImage(), "explorer-largest-icons");

    // Sorted by size, descending: the arrow stays with the sort in the next
    // folder, and in the one after going back up.
    explorer->setViewLayout(Control::ExplorerControl::detailsMode, 0);
    auto* details = qobject_cast<QTreeView*>(explorer->view());
    ASSERT_NE(details, nullptr);
    QHeaderView* header = details->header();
    // Two clicks on the size column's header: descending.
    const QPoint sizeTitle(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeTitle);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeTitle);
    ASSERT_EQ(header->sortIndicatorSection(), 1);
    ASSERT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    const QImage sortedTitles = header->grab().toImage();
    ::Test::saveScreenshot(sortedTitles, "explorer-header-sorted");
    for (const char* next : {"clips", ".."}) {
        if (next == std::string("clips")) {
            const QModelIndex entry = waitForEntry(*explorer, "clips");
            details->doItemsLayout();
            ::Test::doubleClickAt(details->viewport(), details->visualRect(entry).center());
        } else {
            QTest::keyClick(details, Qt::Key_Backspace);
        }
        waitForEntry(*explorer, next == std::string("clips") ? "long.avi" : "take.avi");
        EXPECT_TRUE(header->isSortIndicatorShown()) << next;
        EXPECT_EQ(header->sortIndicatorSection(), 1) << next;
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder) << next;
        EXPECT_EQ(explorer->sortColumn, Control::ExplorerControl::sizeColumn) << next;
        // The header looks as it did: the arrow is drawn on the size title.
        const QImage titles = header->grab().toImage();
        ::Test::saveScreenshot(titles, std::string("explorer-header-after-") + (next[0] == '.' ? "up" : next));
        EXPECT_EQ(titles, sortedTitles) << next;
    }
    ::Test::saveScreenshot(details->grab().toImage(), "explorer-sorted-after-navigating");
}

} // namespace

namespace {

// A file listed while it was still being written shows its size and time as
// they become, in every view mode, without anything else changing in the
// folder.
TEST(ExplorerControl, AListedFilesSizeAndTimeFollowWritesToIt)
{
    for (const int mode : {Control::ExplorerControl::detailsMode, Control::ExplorerControl::iconMode}) {
        SCOPED_TRACE(mode);
        ::Test::TempDir folder;
        const std::filesystem::path file = folder / "render.avi";
        ::Test::writeFile(file, "");
        const std::string section = "Test.ExplorerGrowing";
        WindowSystem system(600, 400);
        ControlPanel panel(system, L"explorer");
        System::GlobalSetting::get().getOrCreateValue(section, "FolderPath").text = folder.path().string();
        auto* explorer = panel.add<Control::ExplorerControl>(10, 10, 500, 300, section.c_str());
        system.service().updateLayout();
        ASSERT_TRUE(explorer->initialized);
        explorer->setViewLayout(mode, 0);
        QFileSystemModel& model = *explorer->model();
        const QModelIndex entry = waitForEntry(*explorer, "render.avi");
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.size(entry) == 0; }, 10000));
        const QDateTime listedAt = model.lastModified(entry);

        // Written on after it was listed, with a later time.
        const std::string body(4096, 'x');
        ::Test::writeFile(file, body);
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::hours(1));
        const QModelIndex sizeCell = entry.siblingAtColumn(1);
        const QModelIndex timeCell = entry.siblingAtColumn(3);
        const QString listedTime = model.data(timeCell).toString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.size(entry) == qint64(body.size()); }, 10000))
            << model.data(sizeCell).toString().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.lastModified(entry) > listedAt; }, 10000));
        EXPECT_EQ(model.data(sizeCell).toString(), QLocale::system().formattedDataSize(qint64(body.size())));
        EXPECT_NE(model.data(timeCell).toString(), listedTime);
        // The view shows the row it had, at the same place.
        EXPECT_EQ(explorer->view()->rootIndex().model()->rowCount(explorer->view()->rootIndex()), 1);
    }
}

} // namespace
