/*
 * Shows the project's scenes as a column of rows and turns clicks, drags, keys, menu choices and
 * dropped files into calls to the edit service. rebuild() drops the rows and makes them anew from
 * the project's scene list; it runs at construction, when the current scene changes and when the
 * panel's visibility is set. Since a command may lead back to rebuild(), the row handlers that run
 * one copy what they need first, or post the call. The panel owns the rows, while the list control
 * gets plain pointers to them, so a row leaves the list before it is destroyed.
 */
#include "component/SceneListComponent.h"

#include "component/PanelSupport.h"
#include "effect/EffectService.h"
#include "event/EventService.h"
#include "resource/TextLayout.h"
#include "setting/StyleValue.h"
#include "system/FileName.h"
#include "system/Singleton.h"
#include "window/DropRecord.h"
#include "window/Menu.h"
#include "window/MouseCursor.h"
#include "window/Shortcut.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/Translation.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <QMenu>
#include <QTimer>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace Component {

namespace {

using Window::StyleBrush;

// The default shortcut codes a row acts on (Ctrl adds 0x4000 to the key).
constexpr int codeDelete = 46;
constexpr int codeRename = 113;
// 0x4000 is 16384, so 16451 is 16384 + 67, the key C; the next two are D (68) and V (86) in the
// same way.
constexpr int codeCopy = 16451;
constexpr int codeDuplicate = 16452;
constexpr int codePaste = 16470;

// The scene icon's inset inside its square.
constexpr int32_t iconInset = 3;

// The panel's default place: the lower part of the left area, shown.
const Window::WindowClientPlacement& defaultPlacement = System::panelPlacement(System::PanelKind::SceneList);

// Two units more than the painted body: SceneButtonControl::procPaint() fills them with the
// dividing strip below the row.
int32_t rowHeight()
{
    return Setting::Style::listItemHeight + 2;
}

// Adds the edit service's scene items to a menu.
class SceneMenu : public Edit::SceneMenuSink {
public:
    // Holds only a reference, so the menu must outlive the sink.
    explicit SceneMenu(QMenu& menu) : menu_(menu) {}
    void insertItem(const wchar_t* text, bool enabled, std::function<void()> action) override
    {
        addMenuItem(menu_, text, std::move(action), enabled);
    }
    void insertSeparator() override { menu_.addSeparator(); }

private:
    QMenu& menu_;
};

} // namespace

// ---- row ----

SceneButtonControl::SceneButtonControl(SceneListComponent& panel, Edit::ScenePtr shown)
    : ButtonControl(&panel.list->itemContainer, 0, 0, 0, rowHeight()), owner(panel), scene(std::move(shown))
{
    // The row is its own list item and its own control; sceneAt() reads the row's height through
    // this pointer.
    control = this;
    dragEnabled = true;
    contextMenu = true;
    textFormat = textFormats->formats[Resource::TextFormatList::Control].format.createResource();
}

void SceneButtonControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    auto& brushes = *styleBrushes;
    const int32_t w = controlRect.width;
    const int32_t h = Setting::Style::listItemHeight;
    Edit::EditService* edit = Edit::EditService::instance();
    const bool current = edit && edit->currentScene() == scene;
    StyleBrush body = StyleBrush::ButtonBody;
    // The first match wins: the current scene keeps its select color even while it is pressed,
    // hovered or has its menu open.
    if (current)
        body = StyleBrush::ButtonBodySelect;
    else if (menuOpen)
        body = StyleBrush::ButtonBodyPress;
    else if (!enabled)
        body = StyleBrush::ButtonBodyDisable;
    else if (pressed)
        body = StyleBrush::ButtonBodyPress;
    else if (hovered)
        body = StyleBrush::ButtonBodyHover;
    fillRectangle(0, 0, static_cast<float>(w), static_cast<float>(h), brushes[body]);
    drawBitmap((*styleBitmaps)[Window::StyleBitmap::Film], iconInset, iconInset, h - iconInset, h - iconInset, 1.0f);
    Resource::TextLayout layout;
    layout.layout.set(Resource::TextLayout::create(textFormat, scene->name));
    const auto metrics = layout.getMetrics();
    // Rounded up to whole units so that the name can be centered in integers: a height of 15.2
    // counts as 16, and in a body of 24 the text starts at 4.
    const auto th = static_cast<int32_t>(std::ceil(metrics.height));
    {
        // The first h units belong to the icon's square, so the name starts to the right of it.
        DrawScope clip(*this, h, 0, w, h, false);
        target->drawTextLayout({static_cast<float>(origin.x), static_cast<float>(origin.y + (h - th) / 2)},
                               *layout.layout.createResource(),
                               brushes[enabled ? StyleBrush::Text : StyleBrush::TextDisable]);
    }
    fillRectangle(0, static_cast<float>(h), static_cast<float>(w), static_cast<float>(controlRect.height),
                  brushes[StyleBrush::Grouping]);
}

// Takes the keyboard first, so that the scene keys act on the pressed row. The root scene (id 0)
// starts a drag as well, but with the forbidden cursor.
void SceneButtonControl::procLButtonDown(int32_t x, int32_t y)
{
    setFocus(true);
    startDrag(x, y, mayMove() ? &Window::MouseCursor::swapHorizontal : &Window::MouseCursor::forbidden);
    procPaint();
}

// Turns the distance from the press into a position for dragTo(): a press at 40 moved by -25 gives
// 15.
void SceneButtonControl::procMouseDrag(int32_t, int32_t dy)
{
    if (mouseService)
        dragTo(mouseService->pressY + dy);
}

// A release after a real drag ends here; only a plain click goes on to switch scenes.
void SceneButtonControl::procLButtonUp(int32_t, int32_t)
{
    const bool dragged = mouseService && mouseService->dragStarted;
    procPaint();
    if (dragged)
        return;
    // Switching scenes rebuilds the rows, this one included; the switch runs
    // once the press has been handled, so that no handler returns into a
    // freed row.
    const int id = scene->id;
    // Only the id is captured, and the service is looked up again when the call runs, so neither
    // the row nor the service has to live until then.
    QTimer::singleShot(0, QCoreApplication::instance(), [id] {
        if (Edit::EditService* edit = Edit::EditService::instance())
            edit->updateScene(id);
    });
}

void SceneButtonControl::procPressEnd()
{
    procPaint();
}

void SceneButtonControl::procHover()
{
    if (Edit::EditService* edit = Edit::EditService::instance())
        edit->showSceneInfo(*scene);
}

// Returns true only for the five scene commands; with false the key stays free for others.
bool SceneButtonControl::procKeyDown(int32_t virtualKey)
{
    Window::ShortcutManager* shortcuts = Window::ShortcutManager::instance();
    Edit::EditService* edit = Edit::EditService::instance();
    if (!shortcuts || !edit)
        return false;
    const int bits = Window::ShortcutManager::currentModifierBits();
    // The manager turns the key and its modifiers into a function code, and the row compares that
    // code, not the key itself.
    const int code = shortcuts->keyFunction(virtualKey, bits);
    if (code != codeDelete && code != codeRename && code != codeCopy && code != codeDuplicate && code != codePaste)
        return false;
    // Done after the test above, so a key that is not for the row leaves a running drag alone, and
    // before the command, which may destroy the row while it still holds the mouse.
    if (mouseService)
        mouseService->releaseCapture();
    // The command may rebuild the rows: keep what it needs.
    const int id = scene->id;
    switch (code) {
    case codeDelete:
        edit->deleteScene(id);
        break;
    case codeRename:
        edit->renameScene(id);
        break;
    case codeCopy:
        edit->copyScene(id);
        break;
    case codeDuplicate:
        edit->duplicateScene(id);
        break;
    case codePaste:
        edit->pasteScene(id);
        break;
    default:
        break;
    }
    // No member may be read after the command, as the row may be gone.
    return true;
}

// Puts the scene's commands first and the window entries last; without an edit service only the
// latter appear.
void SceneButtonControl::procContextMenu(int32_t, int32_t)
{
    Edit::EditService* edit = Edit::EditService::instance();
    QMenu menu;
    if (edit) {
        SceneMenu sink(menu);
        edit->buildSceneMenu(scene, sink, scene->id);
    }
    menu.addSeparator();
    owner.buildContextMenu(menu);
    // Makes the row paint as pressed for as long as its menu is up.
    menuOpen = true;
    procPaint();
    // Keep the scene: a chosen command may rebuild the rows.
    Edit::ScenePtr keep = scene;
    // A local copy, because owner is a member of the row and goes with it.
    SceneListComponent* panel = &owner;
    Window::trackPopupMenu(menu);
    // The row may be gone by now; repaint through the panel's rows.
    for (auto& row : panel->rows)
        if (row->scene == keep) {
            // Rows are matched by scene, not by address: this finds the old row or the one that
            // replaced it, and none if the scene was deleted.
            row->menuOpen = false;
            row->procPaint();
        }
}

// ---- panel ----

SceneListComponent::SceneListComponent()
    : WindowClientRenderTarget(panelTitle, sectionName, defaultPlacement, Window::KindFloatable)
{
    contextMenu = true;
    drop = true;
    attachContainer(container, *this);
    // The header comes before the list, whose top is taken from the header's height.
    header = std::make_unique<Control::TitleHeaderControl>(&container, panelTitle);
    list = std::make_unique<Control::ListItemControl>(&container, 0, header->layoutH, 0, 0);
    if (Event::EventService* events = eventService())
        events->addListener<Event::EventList::CurrentScene>(this, [this](int) { rebuild(); });
    rebuild();
}

SceneListComponent::~SceneListComponent()
{
    // The rows are children of the list's item container, so they go before the list.
    rows.clear();
    list.reset();
    header.reset();
}

SceneListComponent* SceneListComponent::instance()
{
    return System::Singleton<SceneListComponent>::instance();
}

void SceneListComponent::rebuild()
{
    // The keyboard focus stays with the scene whose row had it, so that the
    // scene keys work on after a click has switched scenes.
    Edit::ScenePtr focusedScene;
    for (auto& row : rows) {
        if (row->focused)
            focusedScene = row->scene;
        // Out of the list before rows.clear() frees the row, or the list would keep a dangling
        // pointer.
        list->removeItem(row.get());
    }
    rows.clear();
    // Without an edit service the list stays empty.
    if (editService_) {
        for (const Edit::ScenePtr& scene : editService_->project.getSceneList()) {
            rows.push_back(std::make_unique<SceneButtonControl>(*this, scene));
            list->addItem(rows.back().get());
            if (scene == focusedScene)
                rows.back()->setFocus(true);
        }
    }
    // The rows were added in the order of the project's list; they are sorted into display order
    // before they get their places.
    list->sortItems();
    list->layoutItems();
    list->procMove();
    procPaint();
}

// Walks down the rows, taking off each height until the rest falls inside one. With rows of 26, a
// rest of 60 becomes 34, then 8, which is the third row. A y above the list gives a negative rest
// and so the first row; an empty list gives -1.
int SceneListComponent::sceneAt(int32_t y) const
{
    // From the panel's coordinates to those of the list's content, the scrolled-off part included.
    int32_t remaining = y + clientRect.y - list->controlRect.y + list->itemContainer.scrollY;
    for (Control::ListItemBase* item : list->items) {
        const int32_t height = item->control->controlRect.height;
        if (remaining < height)
            return static_cast<SceneButtonControl*>(item)->scene->id;
        remaining -= height;
    }
    return -1;
}

void SceneListComponent::procPaint()
{
    if (!canPaint())
        return;
    ClientScope scope(*this);
    for (Window::WindowControl* child : container.children)
        child->procPaint();
}

void SceneListComponent::procMove()
{
    // A floating panel shows no title header and gives its place to the list.
    header->procLayout();
    list->setLayout(0, header->shown ? header->layoutH : 0, 0, 0);
    container.updateLayout();
}

void SceneListComponent::procContextMenu(int32_t, int32_t)
{
    QMenu menu;
    fillContextMenu(menu);
    Window::trackPopupMenu(menu);
}

void SceneListComponent::fillContextMenu(QMenu& menu)
{
    Edit::EditService* edit = editService_;
    // The action captures the service and not the panel, so it does not depend on the panel when
    // it runs.
    addMenuItem(menu, L"シーンを新規作成", [edit] {
        if (edit)
            edit->createSceneLikeCurrent(-1);
    });
    menu.addSeparator();
    buildContextMenu(menu);
}

void SceneListComponent::buildContextMenu(QMenu& menu)
{
    WindowClient::buildContextMenu(menu);
}

// Judges only the first file. Scene and gvo files are taken by extension, txt is refused without
// asking, and for the rest the effect service decides. The answer goes into the record as well as
// to the caller.
bool SceneListComponent::procDragOver(int32_t, int32_t, Window::DropRecord* record)
{
    if (!record || record->files.empty())
        return false;
    const std::wstring& file = record->files.front();
    const std::wstring extension = System::FileName::getExtension(file);
    bool accepted = false;
    if (extension == L"scene" || extension == L"gvo")
        accepted = true;
    else if (extension != L"txt") {
        Effect::EffectService* effects = Effect::EffectService::getInstance();
        accepted = effects && effects->isInputFile(file);
    }
    if (accepted)
        showInformationTip(L"シーンを作成");
    record->accepted = accepted;
    return accepted;
}

bool SceneListComponent::procDrop(int32_t, int32_t y, Window::DropRecord* record)
{
    if (!record || record->files.empty() || !editService_)
        return false;
    Window::ToolTips::hide();
    const std::wstring file = record->files.front();
    const std::wstring extension = System::FileName::getExtension(file);
    // Read before anything is loaded, since loading may rebuild the rows that y refers to. Dropped
    // below the last row, the value is -1.
    const int before = sceneAt(y);
    if (extension == L"scene")
        return editService_->loadScene(file, before);
    // This kind takes no position: the row under the mouse plays no part.
    if (extension == L"gvo")
        return editService_->loadSceneFromGvo(file);
    return editService_->createSceneFromFile(file, before);
}

void SceneListComponent::setVisible(bool visible)
{
    WindowClient::setVisible(visible);
    // Runs for hiding as well as for showing.
    rebuild();
}

void SceneListComponent::recreateClient()
{
    // Deletes this panel: nothing of it may be touched afterwards.
    recreatePanel<SceneListComponent>();
}

} // namespace Component
