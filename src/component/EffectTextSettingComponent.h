#pragma once

#include "component/TextTagEditing.h"
#include "component/WindowTitleControl.h"
#include "control/EditControl.h"
#include "control/ScrollBarControl.h"
#include "edit/CommandLinks.h"
#include "edit/EditLinks.h"
#include "edit/EditService.h"
#include "event/EventInstance.h"
#include "system/Config.h"
#include "system/LinkSlot.h"
#include "window/WindowClient.h"

#include <memory>
#include <optional>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItemText;
} // namespace Effect

namespace Component {

class EffectTextSettingComponent;

// The text item of a text object: its object, the text effect and the item.
struct TextTarget {
    Edit::ObjectPtr object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItemText* item = nullptr;
};

// The text window's editor: every change is written to the item as its own
// undo step; Ctrl with the arrows or the keypad's plus and minus wraps the
// selection in position or size tags and steps them; Ctrl+Space offers the
// word list, or the preset colours or fonts inside a colour or font tag.
class EffectTextSettingControl : public Control::EditControl, public Edit::EditInstance {
public:
    EffectTextSettingControl(Window::WindowControl* parent, EffectTextSettingComponent& panel, int32_t w);

    bool procDragOver(int32_t x, int32_t y, Window::DropRecord* record) override;
    bool procDrop(int32_t x, int32_t y, Window::DropRecord* record) override;

    bool clearTarget();
    void commitText();
    void insertText(const std::wstring& text, const std::wstring& after);
    bool handleKey(int32_t virtualKey);
    void nudgePosition(int32_t dx, int32_t dy);
    void nudgeSize(int32_t delta);
    void showWordMenu();
    bool chooseFont(const TextTag& tag, int32_t field);
    bool choosePresetColor(const TextTag& tag);
    // Rebuilds the layout, keeps the caret in view, repaints and commits.
    void afterChange();

    EffectTextSettingComponent& panel;
    TextTarget target;
    std::vector<WordEntry> words;
    // The file the word list was read from.
    std::wstring wordsPath;
};

// The dockable text window: the large editor of the focused text object's
// text item. It is the editing commands' text editor (the edit service's
// command link) while it exists. Main thread only.
class EffectTextSettingComponent : public Window::WindowClientRenderTarget,
                                   public Edit::EditInstance,
                                   public Event::EventInstance,
                                   public Edit::TextSettingWindowLink,
                                   public Edit::TextEditLink {
public:
    EffectTextSettingComponent();
    ~EffectTextSettingComponent() override;
    static EffectTextSettingComponent* instance();
    static TextTarget findTextTarget(const Edit::ObjectPtr& object);

    void procPaint() override;
    void procMove() override;
    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void buildContextMenu(QMenu& menu) override;
    void setVisible(bool visible) override;
    void recreateClient() override;

    void followObject(const Edit::ObjectPtr& object);

    // Edit::TextSettingWindowLink
    Edit::EffectItemTarget target() const override;
    void takeItemText() override;
    void clearTarget() override;

    // Edit::TextEditLink: shows the window when hidden, loads the target
    // and gives the editor the keyboard focus with the whole text selected.
    void startTextEdit(const Edit::EffectItemTarget& target) override;

    int32_t showOnFocus = 0;
    int32_t itemHeight;
    Window::WindowControlContainer root;
    std::unique_ptr<WindowTitleControl> title;
    std::unique_ptr<Control::LayoutControl> pane;
    std::unique_ptr<EffectTextSettingControl> editor;
    std::unique_ptr<Control::EditScrollBarControl> scrollBar;

private:
    void onFocus(const Edit::ObjectPtr& object);
    System::Config::Section section_{"Window.setting.text"};
    System::Config::Int showOnFocusParameter_{section_, "ShowWindowFocusTextObject", &showOnFocus, 0};
    std::optional<System::Config::SectionBinding> sectionBinding_;
    // How the edit service reaches this panel; ending it unlinks this panel
    // only, so a successor built in its place stays linked.
    System::LinkSlot<Edit::TextSettingWindowLink>::Subscription windowLink_;
};

} // namespace Component
