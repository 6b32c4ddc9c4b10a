/*
 * Builds a folder browser panel from a header of buttons, an address field and a folder view.
 * Buttons, the address field and the bookmark list all end in browseTo(), and the folder view
 * answers through its navigation callback, which records the visit and refreshes the address. Back
 * and forward use the same path but raise walkingHistory_, so that they move through the history
 * without adding to it. Bookmark changes go to the shared list first and are then announced by an
 * event, on which the explorers refresh their address fields.
 */
#include "component/ExplorerComponent.h"

#include "media/IconLines.h"
#include "component/DataFolders.h"
#include "component/ExplorerBookmarks.h"
#include "component/PanelSupport.h"
#include "dialog/MessageBox.h"
#include "dialog/SceneDialog.h"
#include "event/EventService.h"
#include "setting/StyleValue.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Singleton.h"
#include "window/Menu.h"
#include "window/WindowService.h"
#include "window/ListBox.h"
#include "window/StyleBrushList.h"
#include "window/Translation.h"
#include "window/VirtualKey.h"
#include "window/WindowCanvas.h"

#include <QMenu>

namespace Component {

namespace {

using Window::StyleBrush;

// Vector icons of the header buttons, in fractions of the button.
const Media::Icon backIcon{nullptr, nullptr, &Media::iconLines().arrowLeft};
const Media::Icon forwardIcon{nullptr, nullptr, &Media::iconLines().arrowRight};
const Media::Icon parentIcon{nullptr, nullptr, &Media::iconLines().arrowUp};
const Media::Icon bookmarkIcon{nullptr, nullptr, &Media::iconLines().folder};

// The explorer's default place: the upper part of the left area; only the
// first one is shown.
const Window::WindowClientPlacement& placementFor(int number)
{
    return System::panelPlacement(number == 0 ? System::PanelKind::FirstExplorer : System::PanelKind::FurtherExplorer);
}

// Names count from 1 while indexes count from 0: index 0 gets the suffix ":1". sectionFor()
// follows the same rule.
std::wstring titleFor(int number)
{
    return std::wstring(ExplorerComponent::baseTitle) + L":" + std::to_wstring(number + 1);
}

std::string sectionFor(int number)
{
    return std::string(ExplorerComponent::baseSectionName) + ":" + std::to_string(number + 1);
}

int headerHeight()
{
    return Setting::Style::explorerHeaderHeight;
}

std::wstring expanded(const std::wstring& path)
{
    std::wstring result = path;
    System::FileName::expandVariable(result);
    return result;
}

// Call this after the list has changed, since the listeners read the list again. Without an event
// service nothing is announced.
void notifyBookmarks()
{
    if (auto* events = System::Singleton<Event::EventService>::instance())
        events->notify<Event::EventList::BookmarkChanged>();
}

} // namespace

// The explorer cannot be rebuilt in place (its folder view and history
// live with it), so it never leaves the main window: its menu offers no
// floating, and a floating flag stored for it is ignored.
ExplorerComponent::ExplorerComponent(int index)
    : WindowClientRenderTarget(titleFor(index), sectionFor(index).c_str(), placementFor(index), Window::KindFixed),
      number(index), sectionName_(sectionFor(index))
{
    contextMenu = true;
    attachContainer(container, *this);
    // The header is laid out in squares of side e: with e = 20 the buttons stand at x 0, 20 and
    // 40, and the address row starts at 60.
    const int32_t e = headerHeight();
    auto iconButton = [&](int32_t x, const Media::Icon& icon, const wchar_t* tip, void (ExplorerComponent::*action)()) {
        auto button = std::make_unique<Control::IconButtonControl>(&container, x, 0, e, e);
        button->icon = icon;
        button->iconBrush = &(*styleBrushes)[StyleBrush::Text];
        button->setToolTipText(Window::translate(Translate::TranslateMap::Message, tip));
        // The stored callback copies the member pointer. A reference to the helper's parameter
        // would dangle once the helper returns.
        button->setClickCallback([this, action](Control::ButtonControl*) { (this->*action)(); });
        return button;
    };
    backButton = iconButton(0, backIcon, L"前に戻る", &ExplorerComponent::goBack);
    forwardButton = iconButton(e, forwardIcon, L"次に移動", &ExplorerComponent::goForward);
    parentButton = iconButton(2 * e, parentIcon, L"親のフォルダに移動", &ExplorerComponent::goToParent);
    addressRow = std::make_unique<Control::LayoutControl>(&container, 3 * e, 0, 0, e);
    address = std::make_unique<Control::EditControl>(addressRow.get(), 0, -e);
    // Control characters cannot be typed into a path.
    address->setInputFilter(L"[^\\x00-\\x1f]");
    address->keyCallback = [this](int32_t key) {
        if (key != Window::VirtualKey::Return)
            return false;
        browseTo(address->text);
        return true;
    };
    bookmarkButton = std::make_unique<Control::IconButtonControl>(addressRow.get(), -e, 0, e, 0);
    bookmarkButton->icon = bookmarkIcon;
    bookmarkButton->iconBrush = &(*styleBrushes)[StyleBrush::Text];
    bookmarkButton->setToolTipText(Window::translate(Translate::TranslateMap::Message, L"ブックマークを表示"));
    bookmarkButton->setClickCallback([this](Control::ButtonControl*) { showBookmarkList(); });
    explorer = std::make_unique<Control::ExplorerControl>(&container, 0, e, 0, 0, sectionName_.c_str());
    // A new visit cuts off the entries ahead of the current one. With A, B, C and the index at 1,
    // visiting D first shortens the history to A, B, then appends D and sets the index to 2.
    // Arriving at the folder that is already last adds no second entry. The list holds at least
    // one entry when the index is computed, so size() - 1 cannot wrap.
    explorer->navigationCallback = [this](Control::ExplorerControl* control) {
        if (!walkingHistory_) {
            if (!history_.empty())
                history_.resize(historyIndex_ + 1);
            if (history_.empty() || history_.back() != control->folderPath)
                history_.push_back(control->folderPath);
            historyIndex_ = history_.size() - 1;
        }
        updateAddress();
    };
    // The panel's own entries also open over the files.
    explorer->menuCallback = [this](QMenu& menu) { fillContextMenu(menu); };
    // The bookmark list is shared, so a change made in one explorer can alter the name that
    // another one shows.
    if (Event::EventService* events = eventService())
        events->addListener<Event::EventList::BookmarkChanged>(this, [this] { updateAddress(); });
    // read() replaces the whole shared list; if further explorers read too, bookmarks added since
    // the last write would be lost.
    if (number == 0)
        ExplorerBookmarks::read();
    // Needs the folder view, whose path it reads, and comes after the bookmarks are loaded so that
    // a bookmarked folder shows its name at once.
    updateAddress();
}

ExplorerComponent::~ExplorerComponent()
{
    if (number == 0)
        ExplorerBookmarks::write();
    // The address field and the bookmark button were built with the address row as their parent,
    // so they are released before it.
    explorer.reset();
    bookmarkButton.reset();
    address.reset();
    addressRow.reset();
    parentButton.reset();
    forwardButton.reset();
    backButton.reset();
}

// A bookmark name wins over the path, and the translated panel title serves only while no folder
// is set.
std::wstring ExplorerComponent::getTitle()
{
    if (const std::wstring* name = ExplorerBookmarks::findName(currentPath()))
        return *name;
    if (!currentPath().empty())
        return currentPath();
    return Window::translate(Translate::TranslateMap::Menu, baseTitle);
}

std::wstring ExplorerComponent::getShortTitle()
{
    if (const std::wstring* name = ExplorerBookmarks::findName(currentPath()))
        return *name;
    const std::wstring& path = currentPath();
    if (path.empty())
        return baseTitle;
    const size_t separator = path.find_last_of(L"/\\");
    // A path that ends in a separator has no last part to show, so it is returned whole: "C:/"
    // stays "C:/", while "C:/media/clips" gives "clips".
    if (separator == std::wstring::npos || separator + 1 == path.size())
        return path;
    return path.substr(separator + 1);
}

void ExplorerComponent::procPaint()
{
    if (!canPaint())
        return;
    ClientScope scope(*this);
    // Only the header strip is filled here; it must come before the children, which are painted
    // over it.
    fillRectangle(0, 0, static_cast<float>(clientRect.width), static_cast<float>(headerHeight()),
                  (*styleBrushes)[StyleBrush::Background]);
    for (Window::WindowControl* child : container.children)
        child->procPaint();
}

void ExplorerComponent::procMove()
{
    container.updateLayout();
}

void ExplorerComponent::recreateClient()
{
    throw System::Exception::message("Component::ExplorerComponent::recreateClient", "not support floating window");
}

void ExplorerComponent::browseTo(const std::wstring& path)
{
    // The check covers calls made before the folder view is built or after it is released.
    if (explorer)
        explorer->browseTo(path);
}

void ExplorerComponent::goBack()
{
    // The index is unsigned, so going back from 0 would wrap to a huge value.
    if (!explorer->initialized || historyIndex_ == 0 || history_.empty())
        return;
    // The flag covers only callbacks that run inside browseTo(). The index is moved first and the
    // callback leaves it alone, so the entries ahead stay available for going forward.
    walkingHistory_ = true;
    --historyIndex_;
    browseTo(history_[historyIndex_]);
    walkingHistory_ = false;
}

void ExplorerComponent::goForward()
{
    // Adding 1 to the index also handles an empty history: 1 >= 0 returns here, where size() - 1
    // would wrap.
    if (!explorer->initialized || historyIndex_ + 1 >= history_.size())
        return;
    walkingHistory_ = true;
    ++historyIndex_;
    browseTo(history_[historyIndex_]);
    walkingHistory_ = false;
}

void ExplorerComponent::goToParent()
{
    if (!explorer->initialized)
        return;
    // An empty parent leaves the folder as it is. Unlike back and forward, this counts as a new
    // visit, so it is recorded and drops the forward entries.
    const std::wstring parent = System::FileName::getDirectory(currentPath());
    if (!parent.empty())
        browseTo(parent);
}

void ExplorerComponent::updateAddress()
{
    const std::wstring* name = ExplorerBookmarks::findName(currentPath());
    address->setText(name ? *name : currentPath());
    address->procPaint();
    // The titles depend on the bookmarks.
    if (service)
        service->paint();
}

bool ExplorerComponent::addBookmark(const std::wstring& path)
{
    // Variables are expanded for the existence check and the suggested name, but the path is
    // stored as it was given. showBookmarkList() expands it again when the entry is chosen.
    const std::wstring folder = expanded(path);
    std::wstring name = System::FileName::getFileName(folder);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.resize(dot);
    if (!System::FileName::exists(folder)) {
        Dialog::showErrorText(Window::translate(Translate::TranslateMap::Message, L"このフォルダはブックマークに追加できません"));
        return false;
    }
    if (!Dialog::inputString(L"ブックマークの追加", name))
        return false;
    // Storing fails when the name or path holds a line break; the list is then unchanged and no
    // event is sent.
    if (!ExplorerBookmarks::add(name, path)) {
        Dialog::showErrorText(Window::translate(Translate::TranslateMap::Message, L"このフォルダはブックマークに追加できません"));
        return false;
    }
    notifyBookmarks();
    return true;
}

void ExplorerComponent::removeBookmark(const std::wstring& path)
{
    // Removes all bookmarks of this path, whatever their names. The event is sent even when none
    // matched.
    ExplorerBookmarks::removePath(path);
    notifyBookmarks();
}

void ExplorerComponent::showBookmarkList()
{
    if (ExplorerBookmarks::list().empty()) {
        showInformationTip(L"ブックマークを追加すると表示されます");
        return;
    }
    // This reorders the shared list itself, so the order shown is also the one a later write()
    // saves. It has to come before the loop, which walks the same list.
    ExplorerBookmarks::sortByName();
    Window::ListBox::initialize();
    for (const Bookmark& bookmark : ExplorerBookmarks::list()) {
        // Copied because the action can run after the loop, when a reference into the list might
        // no longer be valid.
        const std::wstring path = bookmark.path;
        Window::ListBox::addItem(bookmark.name, [this, path] { browseTo(expanded(path)); },
                                 bookmark.path == currentPath());
    }
    // Right under the button, as wide as the address row it ends, so that
    // the names have room.
    const Window::Rect& r = bookmarkButton->visibleRect;
    const Window::Rect& row = addressRow->visibleRect;
    Window::ListBox::show(hostWindow, row.x, r.y, row.width, r.height, this);
}

// Uses the same builder as the folder view's menu callback, so both menus get the same entries.
void ExplorerComponent::procContextMenu(int32_t, int32_t)
{
    QMenu menu;
    fillContextMenu(menu);
    Window::trackPopupMenu(menu);
}

void ExplorerComponent::fillContextMenu(QMenu& menu)
{
    // A copy, so the menu's actions keep to the folder for which the menu was built, even if the
    // view moves on. The two bookmark entries get opposite flags: adding for a folder without a
    // bookmark, removing for one that has it.
    const std::wstring path = currentPath();
    const bool marked = ExplorerBookmarks::findName(path) != nullptr;
    addMenuItem(menu, L"ブックマークに追加", [this, path] { addBookmark(path); }, !marked);
    addMenuItem(menu, L"ブックマークから削除", [this, path] { removeBookmark(path); }, marked);
    menu.addSeparator();
    QMenu* data = addSubMenu(menu, L"アプリケーションデータ");
    for (const DataFolder& folder : dataFolders()) {
        const std::wstring target = folder.path;
        // The folder's path may hold variables, so it is expanded when the entry is chosen.
        addMenuItem(*data, folder.text, [this, target] { browseTo(expanded(target)); });
    }
    menu.addSeparator();
    buildContextMenu(menu);
}

} // namespace Component
