#pragma once

#include "component/EffectItemBaseControl.h"
#include "control/EditControl.h"
#include "control/TextControl.h"
#include "undo/UndoService.h"
#include "window/WindowControl.h"

#include <memory>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect

namespace Component {

class EffectSettingHeader;
class SettingComponent;

// The selected flag of a block, apart so that the row painter can ask it.
struct EffectSettingSelect {
    bool selected = false;
};

// One effect of the followed object in the settings window: a header row
// and one row per parameter item, built by the items themselves. An input
// effect's block also carries the object's output effect (its paired
// effect), whose items come first. Filters are reordered by dragging their
// block; the context menu adds, removes, cuts, copies and pastes effects and
// resets or saves their defaults. Main thread only.
class EffectSetting : public Window::WindowControlRenderTarget, public EffectSettingSelect, public Undo::UndoInstance {
public:
    EffectSetting(Window::WindowControlContainer* container, SettingComponent& panel,
                  std::shared_ptr<Effect::EffectBase> effect, std::shared_ptr<Effect::EffectBase> paired = {});
    ~EffectSetting() override;

    void procMouseDrag(int32_t dx, int32_t dy) override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procPressEnd() override;
    // A press taken away (a shortcut) ends the drag as the release does:
    // its step closes.
    void procPressCancel() override { procPressEnd(); }
    bool procKeyDown(int32_t virtualKey) override;
    // The block holds the keyboard while it is pressed: keys it does not
    // take go on to the program's shortcuts, which end its drag.
    bool passesKeyToShortcuts(int32_t) override { return true; }
    void procContextMenu(int32_t x, int32_t y) override;
    bool procDragOver(int32_t x, int32_t y, Window::DropRecord* record) override;
    bool procDrop(int32_t x, int32_t y, Window::DropRecord* record) override;
    void procPaint() override;
    void procMove() override;

    void createItemControls();
    EffectItemBaseControl* findItemControl(const Effect::EffectItem* item) const;
    void setupHeader();

    void cutEffect();
    void cutAfterEffect();
    void copyEffect();
    void copyAfterEffect();
    void pasteEffect(const std::shared_ptr<Effect::EffectBase>& anchor);
    // Pastes the panel's clipboard into its object, after the anchor or at
    // the end (reversed) without one.
    static void pasteClipboard(SettingComponent& panel, const std::shared_ptr<Effect::EffectBase>& anchor);
    void setDefaultSetting();
    void clearDefaultSetting();
    bool moveEffectUp(int32_t y);
    bool moveEffectDown(int32_t y);
    bool isFirstBlock() const;

    // Fills a row of a block with its background: the selected fill inset
    // by 2 pixels, or the hover or plain grouping colour.
    static void drawRowBackground(Window::WindowControlRenderTarget& row, const Effect::EffectBase* effect);
    // The fill a row of the effect shows without hover: "GroupingSelect"
    // while its block is selected, "Grouping" otherwise.
    static const Platform::Draw2D::Brush& plainRowBrush(Window::WindowControlRenderTarget& row,
                                                        const Effect::EffectBase* effect);
    // The shared text-input focus list of the block being built.
    static Control::EditFocusGroup::Members getFocusGroup();

    // The effect of the selected block, or null.
    static inline const Effect::EffectBase* selectedEffect = nullptr;
    static inline Control::EditFocusGroup::Members focusGroup;

    SettingComponent& panel;
    bool moved = false;
    std::shared_ptr<Effect::EffectBase> effect;
    std::shared_ptr<Effect::EffectBase> paired;
    Window::WindowControlContainer children;
    std::unique_ptr<Control::LayoutControl> headerArea;
    // The whole block: the parent the item rows are placed in.
    std::unique_ptr<Control::LayoutControl> itemArea;
    std::unique_ptr<Control::RectControl> separator;
    std::unique_ptr<EffectSettingHeader> header;
    std::vector<std::shared_ptr<EffectItemBaseControl>> itemControls;
    bool groupCollapsed = false;

private:
    // Where the block drag began, in window coordinates: the drag reports
    // its movement from there.
    int32_t dragStartWindowY = 0;

    // Adds the control of one item or the group label rule.
    void addItemControl(Effect::EffectItem& item, const std::shared_ptr<Effect::EffectBase>& owner);
    void addEffectGroupLabel(const std::shared_ptr<Effect::EffectBase>& owner);
    void select();
    // The effect whose selection a row of `shown` follows: an output effect
    // shown in the first block follows that block's input effect.
    static const Effect::EffectBase* rowOwner(const Effect::EffectBase* shown);
    // A fresh instance of the effect's definition with its item values.
    std::shared_ptr<Effect::EffectBase> copyOf(const Effect::EffectBase& source) const;
    // Puts the copies on the panel's clipboard.
    void keepCopies(std::vector<std::shared_ptr<Effect::EffectBase>> list);
    void removeFromObject(const std::vector<std::shared_ptr<Effect::EffectBase>>& removed);
    EffectItemBaseControl* fileTarget() const;
    int32_t mediaKind() const;
};

} // namespace Component
