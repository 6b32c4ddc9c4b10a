#pragma once

#include "component/EffectItemBaseControl.h"
#include "control/ButtonControl.h"
#include "control/ButtonInputControl.h"
#include "control/EditControl.h"
#include "control/ScrollBarControl.h"
#include "control/SliderInputControl.h"
#include "control/TextClearButtonControl.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemText.h"

#include <optional>
#include <string>

namespace Component {

class EffectSetting;

// Registers the factory that gives every item kind its row control.
void registerItemControls();

// A check box with the item's name.
class EffectItemCheckControl : public EffectItemControl<Effect::EffectItemCheck> {
public:
    EffectItemCheckControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                           Effect::EffectItemCheck& item, bool button);
    void showValue() override;
    void toggle(bool checked);

    Control::CheckButtonControl* check;
};

// An integer on a slider; the layer range also records the object's range.
class EffectItemIntegerControl : public EffectItemControl<Effect::EffectItemInteger> {
public:
    EffectItemIntegerControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                             Effect::EffectItemInteger& item, bool layerRange);
    void showValue() override;

    Control::TextControl* label = nullptr;
    Control::SliderInputControl* slider = nullptr;
    bool layerRange;

protected:
    int32_t reservedWidth() const override;
};

// A choice: a button showing the current option that opens the option
// list and takes the wheel; the select button shows one button per option.
class EffectItemSelectControl : public EffectItemControl<Effect::EffectItemSelect> {
public:
    EffectItemSelectControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                            Effect::EffectItemSelect& item, bool font);
    void showValue() override;
    void choose(int32_t value);
    // The next or previous option of the list.
    void step(int32_t direction);
    // The button names the option (none when the list has no such option).
    void showOption(int32_t value);

    Control::TextControl* label;
    Control::TextButtonWheelControl* button;
    bool font;
};

// A select-button item: one button naming the chosen option, whose click
// offers every option in a popup menu; it may share its row.
class EffectItemSelectButtonControl : public EffectItemControl<Effect::EffectItemSelect> {
public:
    EffectItemSelectButtonControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                                  Effect::EffectItemSelectButton& item);
    void showValue() override;
    // The option in one undo step, copied to the selection.
    void choose(int32_t value);
    // The button names the option (none when the list has no such option).
    void showOption(int32_t value);

    Control::TextButtonControl* button;
};

// A colour: its name, a hex field, the preset colours and the eyedropper.
class EffectItemColorControl : public EffectItemControl<Effect::EffectItemColor> {
public:
    EffectItemColorControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                           Effect::EffectItemColor& item);
    void showValue() override;
    void procMove() override;
    void procPickColor(const Window::PickedColor* color) override;
    // One chosen colour in an undo step of its own, copied to the selection.
    void chooseColor(uint32_t rgb);
    // The hex field's text accepted while typing: six letters or digits, or
    // nothing.
    void acceptHexText(const std::wstring& text);
    std::wstring hexText() const;
    // "r,g,b", the pick prompt while picking, empty while unset.
    std::wstring valueText() const;
    // The field, the value text and the swatch show `shown`.
    void showShown();

protected:
    int32_t reservedWidth() const override;
    // The widest "r,g,b" text.
    int32_t valueWidth() const;
    // The width of the widest text the hex field shows.
    int32_t hexFieldTextWidth() const;

public:
    Control::TextIconButtonControl* label = nullptr;
    Control::ButtonInputControl* field = nullptr;
    Control::BitmapButtonControl* eyedropper = nullptr;
    Control::RectControl* swatch = nullptr;
    Control::TextControl* value = nullptr;
    bool picking = false;
    // Whether the parts are laid out for a pick (the prompt across the row).
    bool pickLayout = false;
    // The colour the row shows: the item's, or the row's own while its
    // change waits for the edit lock.
    struct ShownColor {
        uint8_t red = 0, green = 0, blue = 0;
        bool unset = false;
    } shown;
};

// A one-line string or a multi-line text; each edit is one undo step.
class EffectItemTextControl : public EffectItemBaseControl {
public:
    EffectItemTextControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                          Effect::EffectItem& item, std::wstring& text, bool multiLine);
    Effect::EffectItem* getItem() override { return &item; }
    void showValue() override;
    // Re-reads the item first: its text also changes outside this row (the
    // text window, a text undo), and a key typed into a stale editor would
    // write the stale text back.
    void procPaint() override;
    // The text loaded while the row had no size yet (a panel rebuilt after
    // floating or docking) was scrolled for an empty view: it is scrolled
    // again for the row's real size, so that it shows.
    void procMove() override;
    void textEdited();

    Effect::EffectItem& item;
    std::wstring& text;
    bool multiLine;
    // The one-line string's label; the multi-line text has none.
    Control::TextControl* label = nullptr;
    Control::EditControl* editor;
    // The multi-line text's scroll bar; none for the one-line string.
    Control::EditScrollBarControl* scrollBar = nullptr;
};

// A push button that runs the item's action.
class EffectItemButtonControl : public EffectItemControl<Effect::EffectItemButton> {
public:
    EffectItemButtonControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                            Effect::EffectItemButton& item);
    Control::TextButtonControl* button;
};

// A file: its name (a press opens the file dialog) and the path with a
// clear mark. Also the media file, the combo file and the mask choice.
class EffectItemFileControl : public EffectItemBaseControl {
public:
    EffectItemFileControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                          Effect::EffectItem& item, const wchar_t* filter, const wchar_t* emptyText = nullptr);
    Effect::EffectItem* getItem() override { return &item; }
    void showValue() override;
    void updateFile(const std::vector<std::wstring>& files) override;
    void setFile(const std::wstring& path);
    void chooseFile();

    Effect::EffectItem& item;
    // A copy of the item's filter list (name and patterns, each ended by a
    // NUL, the list by one more), whole past its first NUL. The row keeps
    // its own texts: the ones it is given may be gone before it is.
    std::wstring filter;
    // What the field shows without a file; "未選択" when none was given.
    std::optional<std::wstring> emptyText;
    Control::TextIconButtonControl* label;
    Control::TextClearButtonControl* field;
};

// A list entry or a file: the name button opens the file dialog, the value
// button the option list.
class EffectItemComboFileControl : public EffectItemControl<Effect::EffectItemComboFile> {
public:
    EffectItemComboFileControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                               Effect::EffectItemComboFile& item);
    void showValue() override;
    void updateFile(const std::vector<std::wstring>& files) override;
    void choose(int32_t value);

    Control::TextButtonControl* label;
    Control::TextButtonWheelControl* button;
};

// A mask: a figure of the figure list (value button), an image file or a
// scene (label menu). The linked fit-length check is shown only while a
// scene is chosen.
class EffectItemMaskSelectControl : public EffectItemControl<Effect::EffectItemMaskSelect> {
public:
    EffectItemMaskSelectControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                                Effect::EffectItemMaskSelect& item);
    void showValue() override;
    void updateFile(const std::vector<std::wstring>& files) override;
    void chooseFigure(int32_t value);
    void chooseScene(int32_t scene);
    std::wstring displayName() const;

    Control::TextButtonControl* label;
    Control::TextButtonWheelControl* button;

private:
    // The linked check's shown flag follows whether a scene is chosen.
    static void syncLinkedItem(Edit::UpdateSection& edit, Effect::EffectItemMaskSelect& mask);
};

// An image or video file, or a scene.
class EffectItemMediaFileControl : public EffectItemControl<Effect::EffectItemMediaFile> {
public:
    EffectItemMediaFileControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                               Effect::EffectItemMediaFile& item);
    void showValue() override;
    void updateFile(const std::vector<std::wstring>& files) override;
    void chooseScene(int32_t scene);

    Control::TextIconButtonControl* label;
    Control::TextClearButtonControl* field;
};

// The scene menu of the source rows: every scene but the root and the
// current one, the chosen one checked; greyed when there is none.
void appendSceneMenu(Window::PopupMenu& menu, int32_t current, const std::function<void(int32_t)>& choose);

// Shows the shared choice list of an option list under the button.
void showOptionList(Control::TextButtonControl& button, const Menu::OptionList& list, int32_t current,
                    const std::function<void(int32_t)>& select);

// A scene: a button with the scene's name opening the scene list.
class EffectItemSceneControl : public EffectItemControl<Effect::EffectItemInteger> {
public:
    EffectItemSceneControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                           Effect::EffectItemInteger& item);
    void showValue() override;
    void chooseScene(int32_t scene);

    Control::TextControl* label;
    Control::TextButtonControl* button;
};

} // namespace Component
