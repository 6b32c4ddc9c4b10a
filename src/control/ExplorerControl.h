#pragma once

#include "system/Config.h"
#include "window/WindowControl.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemView;
class QFileIconProvider;
class QFileSystemModel;
class QListView;
class QMenu;
class QModelIndex;
class QTreeView;

namespace Control {

// A folder and file browser placed over its rectangle: the files of one
// folder in a details list or as icons, from which files can be dragged.
// Double-clicking a folder opens it, Backspace goes to the parent. A right
// click on the files offers the view modes and icon sizes (and the owner's
// entries), one on the details header the columns. The folder and the
// view's layout (view mode, icon size, sort column and direction, visible
// columns and their widths) are kept in the owner's settings section, so
// the browser reopens at the last folder with the last layout. It draws
// nothing on the window itself. Main thread only.
class ExplorerControl : public Window::WindowControl {
public:
    // The details view; other modes show icons (3 a plain list, 2 small
    // icons, 1 icons of the icon size).
    static constexpr int detailsMode = 4;
    static constexpr int listMode = 3;
    static constexpr int smallIconMode = 2;
    static constexpr int iconMode = 1;

    // Column keys as the settings store them.
    static constexpr const wchar_t* nameColumn = L"System.ItemNameDisplay";
    static constexpr const wchar_t* sizeColumn = L"System.Size";
    static constexpr const wchar_t* typeColumn = L"System.ItemTypeText";
    static constexpr const wchar_t* dateColumn = L"System.DateModified";

    // `sectionName`: the owner's settings section, loaded at once and
    // written back when the control goes.
    ExplorerControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h,
                    const char* sectionName);
    ~ExplorerControl() override;

    void procPaint() override {}
    void procMove() override;

    // Makes the view once; the first placement with a positive size does it.
    void initialize();
    // Has every file model made from now on watch the files it lists, not
    // only their folders, so that a listed file's size and time follow
    // writes to it. Qt reads the switch once, when the first model of the
    // process lists a file: start-up calls this before any file dialog.
    static void watchListedFiles();
    // Opens the folder; an empty or unusable path opens the home folder.
    // False when nothing could be opened.
    bool browseTo(const std::wstring& path);
    // Applies the stored layout to the view, and stores the view's layout.
    void loadSetting();
    void saveSetting();
    // Switches to a view mode; an icon size above 0 replaces the stored one.
    // The folder's sort and columns stay.
    void setViewLayout(int mode, int size);
    // Shows or hides a column of the details view (a model column: 0 name,
    // 1 size, 2 type, 3 date); the name always shows.
    void setColumnShown(int column, bool show);
    // The right-click menus of the files and of the details header.
    void showViewMenu();
    void showColumnMenu();
    // The view in use (details or icons), null before initialisation.
    QAbstractItemView* view() const;
    QFileSystemModel* model() const { return model_.get(); }

    bool initialized = false;
    std::function<void(ExplorerControl*)> navigationCallback;
    // Appends the owner's entries to the files' menu, after a separator.
    std::function<void(QMenu&)> menuCallback;
    System::Config::Section section;
    std::wstring folderPath;
    int viewMode = detailsMode;
    int iconSize = 48;
    std::wstring sortColumn;
    int sortDirection = 1;
    int columnCount = 0;
    std::wstring columnList;
    std::wstring columnWidth;
    std::vector<std::wstring> defaultColumns{nameColumn, sizeColumn, dateColumn};

private:
    void showView();
    void navigationComplete(const QString& folder);
    void openIndex(const QModelIndex& index);
    void fillColumnMenu(QMenu& menu);

    System::Config::String folderPathParameter{section, "FolderPath", &folderPath, L""};
    System::Config::Int viewModeParameter{section, "FolderViewMode", &viewMode, detailsMode};
    System::Config::Int iconSizeParameter{section, "FolderIconSize", &iconSize, 48};
    System::Config::String sortColumnParameter{section, "SortColumn", &sortColumn, L""};
    System::Config::Int sortDirectionParameter{section, "SortDirection", &sortDirection, 1};
    System::Config::Int columnCountParameter{section, "ColumnNum", &columnCount, 0};
    System::Config::String columnListParameter{section, "ColumnList", &columnList, L""};
    System::Config::String columnWidthParameter{section, "ColumnWidth", &columnWidth, L""};
    std::optional<System::Config::SectionBinding> binding_;

    // The file and folder icons, those of the program's file dialogs;
    // outlives the model that uses it.
    std::unique_ptr<QFileIconProvider> iconProvider_;
    std::unique_ptr<QFileSystemModel> model_;
    bool folderShown_ = false;
    QPointer<QTreeView> details_;
    QPointer<QListView> icons_;
};

} // namespace Control
