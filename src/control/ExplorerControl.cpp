/*
 * Shows one folder at a time in two Qt views, a tree with columns and an icon list, that share one
 * file system model, so both have the same root and sort order. The views are built late, by
 * initialize, and until then browsing, menus and layout calls return without effect. The layout
 * lives in plain fields: saveSetting reads it from the widgets, loadSetting puts it back. Changing
 * folder or view therefore runs in a fixed order: save the old layout, change the fields, load,
 * and show the view that viewMode selects.
 */
#include "control/ExplorerControl.h"

#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "window/Menu.h"
#include "window/Translation.h"
#include "window/WindowCanvas.h"

#include <QAction>
#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QTreeView>

#include <array>
#include <sstream>

namespace Control {

namespace {

// The model's columns in order, by their stored keys.
constexpr std::array<const wchar_t*, 4> modelColumns{ExplorerControl::nameColumn, ExplorerControl::sizeColumn,
                                                     ExplorerControl::typeColumn, ExplorerControl::dateColumn};

// The model's columns as the header menu names them.
constexpr std::array<const wchar_t*, 4> columnTitles{L"名前", L"サイズ", L"種類", L"更新日時"};

// The view choices of the files' menu: a view mode and its icon size (0
// keeps the stored size).
struct ViewChoice {
    const wchar_t* text;
    int mode;
    int size;
};
constexpr std::array<ViewChoice, 6> viewChoices{{
    {L"特大アイコン", ExplorerControl::iconMode, 256},
    {L"大アイコン", ExplorerControl::iconMode, 96},
    {L"中アイコン", ExplorerControl::iconMode, 48},
    {L"小アイコン", ExplorerControl::smallIconMode, 16},
    {L"一覧", ExplorerControl::listMode, 16},
    {L"詳細", ExplorerControl::detailsMode, 0},
}};

QString menuText(const wchar_t* text)
{
    return QString::fromStdWString(Window::translate(Translate::TranslateMap::Menu, text));
}

// Compares the characters, not the pointers, and gives -1 for a key that names no column.
// loadSetting uses that result to reject stored column lists and to fall back to sorting by name.
int columnOf(const std::wstring& key)
{
    for (size_t i = 0; i < modelColumns.size(); ++i)
        if (key == modelColumns[i])
            return static_cast<int>(i);
    return -1;
}

// An empty text gives an empty list, and a comma at the very end adds no part: "a,b," gives two
// parts, while "a,,b" gives three with an empty one in the middle.
std::vector<std::wstring> splitList(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    std::wstringstream stream(text);
    std::wstring part;
    while (std::getline(stream, part, L','))
        parts.push_back(part);
    return parts;
}

// Reverses splitList for parts that are neither empty nor contain a comma, which holds for the
// widths written by saveSetting: 200 and 80 become "200,80".
template <typename Range>
std::wstring joinList(const Range& parts)
{
    std::wstring text;
    for (const auto& part : parts) {
        if (!text.empty())
            text += L',';
        text += part;
    }
    return text;
}

// Backspace in a view opens the parent folder.
class ParentKeyFilter : public QObject {
public:
    explicit ParentKeyFilter(ExplorerControl& control) : QObject(nullptr), control_(control) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Other events go on to the view untouched. Backspace is always consumed, even at the root
        // folder, where cdUp fails and the folder stays as it is.
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Backspace)
            return false;
        QDir folder(QString::fromStdWString(control_.folderPath));
        if (folder.cdUp())
            control_.browseTo(folder.absolutePath().toStdWString());
        return true;
    }

private:
    ExplorerControl& control_;
};

} // namespace

// Builds no widgets; procMove does that through initialize once the control has a visible area.
// Without a GlobalSetting instance nothing is loaded and no binding is made, so the fields keep
// their initial values.
ExplorerControl::ExplorerControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h,
                                 const char* sectionName)
    : WindowControl(container, x, y, w, h), section(sectionName)
{
    if (System::Singleton<System::GlobalSetting>::instance()) {
        System::IniFile& file = System::GlobalSetting::get();
        section.load(file);
        // The columns and the sort shown are read into the section before an
        // early save too.
        binding_.emplace(section, file, [this] { saveSetting(); });
    }
}

ExplorerControl::~ExplorerControl()
{
    // saveSetting reads the header and the icon size from the views, so it has to come before they
    // are deleted. The model is a member and outlives both views.
    if (initialized)
        saveSetting();
    delete details_;
    delete icons_;
    // The binding (destroyed after this body) writes the section.
}

QAbstractItemView* ExplorerControl::view() const
{
    if (viewMode == detailsMode)
        return details_;
    return icons_;
}

void ExplorerControl::watchListedFiles()
{
    // Qt's own switch: each listed file gets a watch (one inotify watch; a
    // file the system refuses to watch only stays as it was read), and a
    // change reads that file's details again.
    static constexpr char watchFilesSwitch[] = "QT_FILESYSTEMMODEL_WATCH_FILES";
    // A value already present in the environment wins, even an empty one. The variable applies to
    // the whole process, and initialize sets it before building the model so that it is in place
    // for it.
    if (!qEnvironmentVariableIsSet(watchFilesSwitch))
        qputenv(watchFilesSwitch, "1");
}

void ExplorerControl::initialize()
{
    // Runs its body once. Without a host window it leaves everything unbuilt, and a later procMove
    // tries again.
    if (initialized || !hostWindow)
        return;
    watchListedFiles();
    iconProvider_ = std::make_unique<QFileIconProvider>();
    model_ = std::make_unique<QFileSystemModel>();
    model_->setIconProvider(iconProvider_.get());
    model_->setReadOnly(true);
    // Hidden entries are left out because the filter does not ask for them.
    model_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    details_ = new QTreeView(hostWindow);
    details_->setObjectName("ExplorerDetails");
    // The tree is kept flat: it lists the contents of one folder, and a subfolder is entered by
    // double-click through openIndex rather than expanded in place.
    details_->setRootIsDecorated(false);
    details_->setItemsExpandable(false);
    details_->setSortingEnabled(true);
    icons_ = new QListView(hostWindow);
    icons_->setObjectName("ExplorerIcons");
    auto* filter = new ParentKeyFilter(*this);
    // The tree view owns the filter, though both views use it. Qt drops a destroyed filter from
    // the objects it was installed on, so the icon view may outlive it.
    filter->setParent(details_);
    for (QAbstractItemView* each : {static_cast<QAbstractItemView*>(details_), static_cast<QAbstractItemView*>(icons_)}) {
        each->setModel(model_.get());
        each->setFrameShape(QFrame::NoFrame);
        each->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Files leave by dragging; nothing is dropped into the folder here.
        each->setDragEnabled(true);
        each->setDragDropMode(QAbstractItemView::DragOnly);
        each->installEventFilter(filter);
        QObject::connect(each, &QAbstractItemView::doubleClicked, each,
                         [this](const QModelIndex& index) { openIndex(index); });
        each->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(each, &QWidget::customContextMenuRequested, each, [this](const QPoint&) { showViewMenu(); });
        each->hide();
    }
    QHeaderView* header = details_->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(header, &QWidget::customContextMenuRequested, header,
                     [this](const QPoint&) { showColumnMenu(); });
    // Must be set before browseTo, which refuses to work while it is false.
    initialized = true;
    browseTo(folderPath);
}

void ExplorerControl::openIndex(const QModelIndex& index)
{
    if (model_ && model_->isDir(index))
        browseTo(model_->filePath(index).toStdWString());
}

// Anything that is not an existing folder, such as an empty path or the path of a file, leads to
// the home folder instead. The result is false only before initialize or when the home folder is
// missing too.
bool ExplorerControl::browseTo(const std::wstring& path)
{
    if (!initialized)
        return false;
    QString folder = QString::fromStdWString(path);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    if (!QFileInfo(folder).isDir())
        return false;
    // The layout of the folder left behind; before the first folder there
    // is none, and the stored one must survive.
    if (folderShown_)
        saveSetting();
    folderShown_ = true;
    // The index belongs to the shared model, so the same one serves as root for both views.
    const QModelIndex root = model_->setRootPath(folder);
    details_->setRootIndex(root);
    icons_->setRootIndex(root);
    navigationComplete(QDir(folder).absolutePath());
    return true;
}

// The callback runs after folderPath is set and before loadSetting, so layout fields it changes
// are applied to the new folder straight away.
void ExplorerControl::navigationComplete(const QString& folder)
{
    folderPath = folder.toStdWString();
    if (navigationCallback)
        navigationCallback(this);
    loadSetting();
}

void ExplorerControl::showView()
{
    if (!initialized)
        return;
    QAbstractItemView* current = view();
    QAbstractItemView* other = current == details_ ? static_cast<QAbstractItemView*>(icons_)
                                                   : static_cast<QAbstractItemView*>(details_);
    other->hide();
    // The views are children of the host window, so they take the control's rectangle as it stands
    // and must be hidden by hand when the control is hidden or has no area.
    if (shown && controlRect.width > 0 && controlRect.height > 0) {
        current->setGeometry(controlRect.x, controlRect.y, controlRect.width, controlRect.height);
        current->show();
    } else {
        current->hide();
    }
}

void ExplorerControl::procMove()
{
    if (shown && controlRect.width > 0 && controlRect.height > 0)
        initialize();
    // Still needed after initialize, which returns at once on later moves and then places nothing.
    showView();
}

void ExplorerControl::setViewLayout(int mode, int size)
{
    if (!initialized)
        return;
    // The folder's sort and columns as they are now, then the new view.
    saveSetting();
    viewMode = mode;
    // Has to follow saveSetting, which overwrites iconSize with the size in use. Going from 48 to
    // 256, the save stores 48, this line sets 256 and loadSetting applies it; choosing details
    // passes 0 and leaves 48 for the next icon view.
    if (size > 0)
        iconSize = size;
    loadSetting();
}

void ExplorerControl::setColumnShown(int column, bool show)
{
    // Column 0, the name, cannot be switched here; fillColumnMenu shows it as a disabled item to
    // match.
    if (!initialized || column <= 0 || column >= static_cast<int>(modelColumns.size()))
        return;
    details_->header()->setSectionHidden(column, !show);
    saveSetting();
}

void ExplorerControl::fillColumnMenu(QMenu& menu)
{
    QHeaderView* header = details_->header();
    for (size_t column = 0; column < columnTitles.size(); ++column) {
        QAction* item = menu.addAction(menuText(columnTitles[column]));
        item->setCheckable(true);
        item->setChecked(!header->isSectionHidden(static_cast<int>(column)));
        item->setEnabled(column != 0);
        const int logical = static_cast<int>(column);
        QObject::connect(item, &QAction::triggered, &menu,
                         [this, logical](bool checked) { setColumnShown(logical, checked); });
    }
}

void ExplorerControl::showViewMenu()
{
    if (!initialized)
        return;
    QMenu menu;
    for (const ViewChoice& choice : viewChoices) {
        QAction* item = menu.addAction(menuText(choice.text));
        item->setCheckable(true);
        // A size of 0 matches whatever iconSize is, so the details item is ticked by its mode
        // alone. A stored size that no item offers, such as 64 in iconMode, leaves all items
        // unticked.
        item->setChecked(viewMode == choice.mode && (choice.size == 0 || choice.size == iconSize));
        const int mode = choice.mode, size = choice.size;
        QObject::connect(item, &QAction::triggered, &menu, [this, mode, size] { setViewLayout(mode, size); });
    }
    if (viewMode == detailsMode) {
        menu.addSeparator();
        fillColumnMenu(*menu.addMenu(menuText(L"列")));
    }
    if (menuCallback) {
        menu.addSeparator();
        menuCallback(menu);
    }
    Window::trackPopupMenu(menu);
}

void ExplorerControl::showColumnMenu()
{
    if (!initialized)
        return;
    QMenu menu;
    fillColumnMenu(menu);
    Window::trackPopupMenu(menu);
}

// Copies the state of the widgets into the fields and does not write the file itself; the binding
// calls it to bring the fields up to date before a save.
void ExplorerControl::saveSetting()
{
    if (!initialized)
        return;
    // A view that was never given an icon size reports a negative width, and then the stored size
    // is kept.
    iconSize = icons_->iconSize().width() > 0 ? icons_->iconSize().width() : iconSize;
    QHeaderView* header = details_->header();
    const int sorted = header->sortIndicatorSection();
    if (sorted >= 0 && sorted < static_cast<int>(modelColumns.size())) {
        sortColumn = modelColumns[static_cast<size_t>(sorted)];
        sortDirection = header->sortIndicatorOrder() == Qt::AscendingOrder ? 1 : -1;
    } else {
        sortColumn.clear();
    }
    std::vector<std::wstring> keys, widths;
    // Walks the columns as they appear on screen, so the order chosen by dragging is kept. With
    // the date moved behind the name and the size hidden, the list reads name, date, type, with
    // three widths in the same order and a columnCount of 3.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= static_cast<int>(modelColumns.size()) || header->isSectionHidden(logical))
            continue;
        keys.push_back(modelColumns[static_cast<size_t>(logical)]);
        widths.push_back(std::to_wstring(header->sectionSize(logical)));
    }
    columnCount = static_cast<int>(keys.size());
    columnList = joinList(keys);
    columnWidth = joinList(widths);
}

void ExplorerControl::loadSetting()
{
    if (!initialized)
        return;
    if (viewMode == listMode) {
        icons_->setViewMode(QListView::ListMode);
    } else {
        icons_->setViewMode(QListView::IconMode);
        icons_->setResizeMode(QListView::Adjust);
    }
    if (iconSize > 0)
        icons_->setIconSize(QSize(iconSize, iconSize));
    const int sorted = columnOf(sortColumn);
    const Qt::SortOrder order = sortDirection < 0 ? Qt::DescendingOrder : Qt::AscendingOrder;
    // This also sets the header's sort indicator, from which saveSetting later reads the column
    // and direction. An unknown or cleared sort key means by name, ascending, whatever
    // sortDirection holds.
    details_->sortByColumn(sorted >= 0 ? sorted : 0, sorted >= 0 ? order : Qt::AscendingOrder);
    model_->sort(sorted >= 0 ? sorted : 0, sorted >= 0 ? order : Qt::AscendingOrder);

    std::vector<std::wstring> keys = splitList(columnList);
    std::vector<std::wstring> widthTexts = splitList(columnWidth);
    std::vector<int> widths;
    // The stored count must match both lists, so a count of 3 beside two keys discards the whole
    // layout. A negative count turns into a huge unsigned number and fails the same test.
    bool usable = columnCount != 0 && static_cast<size_t>(columnCount) == keys.size() && keys.size() == widthTexts.size();
    for (size_t i = 0; usable && i < keys.size(); ++i) {
        try {
            widths.push_back(std::stoi(widthTexts[i]));
        } catch (const std::exception&) {
            // stoi throws for text without a leading number and for values too large for an int;
            // either one rejects the stored columns as a whole, as does an unknown key.
            usable = false;
        }
        usable = usable && columnOf(keys[i]) >= 0;
    }
    if (!usable) {
        keys = defaultColumns;
        // A width of 0 means that the column keeps the width it has, since the loop below resizes
        // for positive values only.
        widths.assign(keys.size(), 0);
        columnCount = static_cast<int>(keys.size());
    }
    QHeaderView* header = details_->header();
    for (size_t column = 0; column < modelColumns.size(); ++column)
        header->setSectionHidden(static_cast<int>(column), true);
    for (size_t i = 0; i < keys.size(); ++i) {
        const int logical = columnOf(keys[i]);
        if (logical < 0)
            continue;
        header->setSectionHidden(logical, false);
        // moveSection takes screen positions, while the calls around it take model columns.
        // Filling from the left keeps the columns already placed where they are: with name, size,
        // type, date on screen and the keys name, date, the date moves from position 3 to 1 and
        // the hidden columns end up behind it.
        header->moveSection(header->visualIndex(logical), static_cast<int>(i));
        if (widths[i] > 0)
            header->resizeSection(logical, widths[i]);
    }
    // viewMode may have changed since the last call, so the matching view is brought up and the
    // other hidden.
    showView();
}

} // namespace Control
