#pragma once

#include "control/ButtonControl.h"
#include "control/ListItemControl.h"
#include "control/TextControl.h"
#include "edit/EditService.h"
#include "event/EventInstance.h"
#include "resource/ResourceService.h"
#include "window/WindowClient.h"

#include <memory>
#include <vector>

namespace Component {

class SceneListComponent;

// One row of the scene list: the scene's icon and name. A click makes the
// scene current, a drag moves it in the display order (all but the root
// scene), and the keys and the context menu give the scene commands.
class SceneButtonControl : public Control::ButtonControl, public Control::ListItemBase, public Resource::FontResource {
public:
    SceneButtonControl(SceneListComponent& owner, Edit::ScenePtr scene);

    int getOrderKey() override { return scene->displayOrder; }
    void setOrderKey(int key) override { scene->displayOrder = key; }
    bool mayMove() override { return scene->id != 0; }

    void procPaint() override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procLButtonUp(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t dx, int32_t dy) override;
    void procPressEnd() override;
    void procHover() override;
    bool procKeyDown(int32_t virtualKey) override;
    // The row keeps the keyboard after a click: keys it does not take go on
    // to the program's shortcuts.
    bool passesKeyToShortcuts(int32_t) override { return true; }
    void procContextMenu(int32_t x, int32_t y) override;

    SceneListComponent& owner;
    Edit::ScenePtr scene;
    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    bool menuOpen = false;
};

// The dockable list of the project's scenes in display order. Files dropped
// on it become new scenes. Main thread only.
class SceneListComponent : public Window::WindowClientRenderTarget, public Edit::EditInstance,
                           public Event::EventInstance {
public:
    static constexpr const wchar_t* panelTitle = L"シーンリスト";
    static constexpr const char* sectionName = "Window.scene.list";

    SceneListComponent();
    ~SceneListComponent() override;

    static SceneListComponent* instance();

    void procPaint() override;
    void procMove() override;
    void procContextMenu(int32_t x, int32_t y) override;
    bool procDragOver(int32_t x, int32_t y, Window::DropRecord* record) override;
    bool procDrop(int32_t x, int32_t y, Window::DropRecord* record) override;
    void buildContextMenu(QMenu& menu) override;
    void setVisible(bool visible) override;
    void recreateClient() override;

    // The panel's own items, then the window entries.
    void fillContextMenu(QMenu& menu);
    void rebuild();
    // The id of the scene whose row is at the panel's y, -1 below the last.
    int sceneAt(int32_t y) const;

    Window::WindowControlContainer container;
    std::unique_ptr<Control::TitleHeaderControl> header;
    std::unique_ptr<Control::ListItemControl> list;
    std::vector<std::unique_ptr<SceneButtonControl>> rows;
};

} // namespace Component
