#pragma once

#include "control/ButtonControl.h"
#include "control/ListItemControl.h"
#include "control/TextControl.h"
#include "edit/EditService.h"
#include "event/EventInstance.h"
#include "resource/ResourceService.h"
#include "system/Config.h"
#include "window/StyleBrushList.h"
#include "window/WindowClient.h"

#include <memory>
#include <optional>
#include <vector>

namespace Component {

class ObjectListComponent;

// One row of the object list: the object's kind icon and name, its preview
// lock and its on/off switch. A press makes the object the focus object, or
// with Ctrl adds it to the selection.
class ObjectButtonControl : public Control::ButtonControl, public Control::ListItemBase,
                            public Resource::FontResource {
public:
    ObjectButtonControl(ObjectListComponent& owner, const Edit::ObjectPtr& object, int order);
    ~ObjectButtonControl() override;

    int getOrderKey() override { return order; }

    // Binds the row to the object and shows its flags; the on/off state.
    bool setObject(const Edit::ObjectPtr& object);
    // The picture of the object's kind.
    static Window::StyleBitmap iconOf(const Edit::Object& object);
    // The object's name, else its first effect's shown name.
    static std::wstring textOf(const Edit::Object& object);
    // The row's colour: selected (or the focus object while nothing is
    // selected), hovered or at rest; the lock toggle shares it.
    Window::StyleBrush bodyBrush() const;

    void procPaint() override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procKeyRelease() override;
    void procPressEnd() override;
    void procHover() override;
    void procContextMenu(int32_t x, int32_t y) override;

    ObjectListComponent& owner;
    Edit::ObjectPtr object;
    int order;
    Window::StyleBitmap icon = Window::StyleBitmap::Picture;
    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    std::unique_ptr<Control::LayoutControl> toggles;
    std::unique_ptr<Control::CheckBitmapButtonControl> lockButton;
    std::unique_ptr<Control::CheckButtonControl> enableButton;

private:
    // Adds the object to the selection; true when it was added.
    bool addToSelection(const Edit::ObjectPtr& target);
    void awaitControlRelease();
};

// For the current frame of the current scene, the object each layer shows
// there, from the top layer down, filtered by kind. Main thread only.
class ObjectListComponent : public Window::WindowClientRenderTarget, public Edit::EditInstance,
                            public Event::EventInstance {
public:
    static constexpr const wchar_t* panelTitle = L"オブジェクトリスト";
    static constexpr const char* sectionName = "Window.object.list";

    ObjectListComponent();
    ~ObjectListComponent() override;

    static ObjectListComponent* instance();

    void procPaint() override;
    void procMove() override;
    void procContextMenu(int32_t x, int32_t y) override;
    void buildContextMenu(QMenu& menu) override;
    void setVisible(bool visible) override;
    void recreateClient() override;

    // The panel's own items for the selection, then the options and the
    // window entries.
    void fillContextMenu(QMenu& menu);
    // The objects to list, by the display filters.
    std::vector<Edit::ObjectPtr> buildList() const;
    // Lists the objects again: rows rebound when their number is unchanged,
    // else made afresh.
    void refresh();
    // Whether the filters admit the object.
    bool admits(const Edit::Object& object) const;

    int displayMediaObject = 1;
    int displayControlObject = 1;
    int displayFilterObject = 1;
    int displayVideoObject = 1;
    int displayAudioObject = 1;

    Window::WindowControlContainer container;
    std::unique_ptr<Control::TitleHeaderControl> header;
    std::unique_ptr<Control::ListItemControl> list;
    std::vector<std::unique_ptr<ObjectButtonControl>> rows;

private:
    System::Config::Section options_{sectionName};
    System::Config::Int displayMediaParameter_{options_, "DisplayMediaObject", &displayMediaObject, 1};
    System::Config::Int displayControlParameter_{options_, "DisplayControlObject", &displayControlObject, 1};
    System::Config::Int displayFilterParameter_{options_, "DisplayFilterObject", &displayFilterObject, 1};
    System::Config::Int displayVideoParameter_{options_, "DisplayVideoObject", &displayVideoObject, 1};
    System::Config::Int displayAudioParameter_{options_, "DisplayAudioObject", &displayAudioObject, 1};
    std::optional<System::Config::SectionBinding> optionsBinding_;
};

} // namespace Component
