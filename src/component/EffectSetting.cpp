/*
 * Shows one effect of the panel's object as a block: a header with rows for the effect's items
 * below it, plus selection, drag reordering, keys, a context menu and file drops. An input
 * effect's block also carries the rows of its paired output. Dragging changes the object's effect
 * chain and the panel's block order together, under one undo step that ends at release. Cutting,
 * pasting and resetting open an UpdateSection that asks for a rebuild of the panel. Cut, copy and
 * paste share the clipboard kept in the panel, so it outlives the single block.
 */
#include "component/EffectSetting.h"

#include "component/EffectItemGroupLabelControl.h"
#include "component/EffectSettingHeader.h"
#include "component/EffectPopupMenus.h"
#include "component/SettingComponent.h"
#include "component/StyleMetric.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/ScriptTextGate.h"
#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectNames.h"
#include "effect/EffectService.h"
#include "system/Log.h"
#include "window/DropRecord.h"
#include "window/Menu.h"
#include "window/MouseCursor.h"
#include "window/Shortcut.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/Translation.h"
#include "window/VirtualKey.h"
#include "window/WindowMouseService.h"
#include "window/WindowCanvas.h"
#include "event/EventService.h"


#include <algorithm>

namespace Component {

using Window::StyleBrush;

namespace {

constexpr uint8_t roleInput = 1;
constexpr uint8_t roleFilter = 3;
constexpr uint8_t roleOutput = 2;
constexpr int32_t separatorHeight = 2;
constexpr int32_t selectedOutline = 2;

// Default codes of the block's key commands.
constexpr int32_t keyDelete = 46;
constexpr int32_t keyCopy = 0x4043;
constexpr int32_t keyPaste = 0x4056;
constexpr int32_t keyCut = 0x4058;

// A null effect counts as no filter, so callers need no test of their own.
bool isFilter(const std::shared_ptr<Effect::EffectBase>& e)
{
    return e && e->role == roleFilter;
}

int32_t headerAreaHeight()
{
    return styleMetric("SettingItemHeight") + 4;
}

} // namespace

// The order matters: both areas are made on `children`, so its fields are set first. The header
// needs headerArea, and the rows come last because createItemControls sets the header's fold icon
// and walks the items that updateItems has just refreshed.
EffectSetting::EffectSetting(Window::WindowControlContainer* owner, SettingComponent& settings,
                             std::shared_ptr<Effect::EffectBase> shown, std::shared_ptr<Effect::EffectBase> pairedEffect)
    : WindowControlRenderTarget(owner, 0, 0, 0, headerAreaHeight()), panel(settings), effect(std::move(shown)),
      paired(std::move(pairedEffect))
{
    contextMenu = true;
    drop = true;
    children.owner = container->owner;
    children.depth = depth;
    // Clip and source are pointers to this control's own rectangles and follow them by themselves,
    // while `inner` is assigned by value and has to be set again in procMove.
    children.clip = &visibleRect;
    children.source = &controlRect;
    children.inner = controlRect;
    headerArea = std::make_unique<Control::LayoutControl>(&children, 0, 0, 0, headerAreaHeight());
    headerArea->shown = false;
    itemArea = std::make_unique<Control::LayoutControl>(&children, 0, 0, 0, 0);
    itemArea->shown = false;
    separator = std::make_unique<Control::RectControl>(headerArea.get(), 0, 0, 0, separatorHeight);
    if (styleBrushes)
        separator->fillBrush = &(*styleBrushes)[StyleBrush::Background];
    header = std::make_unique<EffectSettingHeader>(*this, *headerArea);
    effect->updateItems();
    setupHeader();
    createItemControls();
}

// The rows, the header and the separator were made on the two areas, so they go before the areas
// do.
EffectSetting::~EffectSetting()
{
    // selectedEffect is a raw pointer shared by all blocks. It is cleared only when this block
    // holds the selection, so that it doesn't outlive its effect and a selection made by another
    // block stays.
    if (selectedEffect == effect.get() && selected)
        selectedEffect = nullptr;
    itemControls.clear();
    header.reset();
    separator.reset();
    itemArea.reset();
    headerArea.reset();
}

// Made on first request and then shared, so everything that asks between two resets lands in the
// same group. createItemControls resets it before and after making the rows, which keeps one
// pass's rows apart from earlier and later ones.
Control::EditFocusGroup::Members EffectSetting::getFocusGroup()
{
    if (!focusGroup)
        focusGroup = std::make_shared<std::vector<Control::EditFocusGroup*>>();
    return focusGroup;
}

// An empty block list also counts as first, which keeps the commands guarded by this test, such as
// cutting, switched off.
bool EffectSetting::isFirstBlock() const
{
    return panel.blocks.empty() || panel.blocks.front().get() == this;
}

// Rebuilds the rows from nothing. No items gives no fold icon and a hidden effect gives the
// collapsed one; both return early with an empty row list and without calling setupControl, so
// code that looks up a row has to expect none.
void EffectSetting::createItemControls()
{
    itemControls.clear();
    groupCollapsed = false;
    if (effect->items.empty()) {
        header->setCollapseIcon(EffectSettingHeader::CollapseIcon::None);
        return;
    }
    if (effect->hidden) {
        header->setCollapseIcon(EffectSettingHeader::CollapseIcon::Collapsed);
        return;
    }
    header->setCollapseIcon(EffectSettingHeader::CollapseIcon::Expanded);
    focusGroup.reset();
    // The paired output's rows stand above the input's own, each set under its own label when
    // labels are shown.
    if (effect->role == roleInput && paired) {
        addEffectGroupLabel(paired);
        for (Effect::EffectItem* item : paired->items)
            addItemControl(*item, paired);
        addEffectGroupLabel(effect);
    }
    for (Effect::EffectItem* item : effect->items)
        addItemControl(*item, effect);
    focusGroup.reset();
    // The effect customises the rows each time they are made, so that what
    // it changed survives folding and rebuilding.
    effect->setupControl(*this);
}

// Adds a label for the whole effect, made with a null item. It is left out when the items already
// begin with a group label, since addItemControl makes that one and two would stand in a row.
void EffectSetting::addEffectGroupLabel(const std::shared_ptr<Effect::EffectBase>& owner)
{
    if (!panel.options.visibleSubGroupLabel || owner->items.empty()
        || owner->items.front()->kind == Effect::EffectItem::KindGroupLabel)
        return;
    const std::shared_ptr<Effect::EffectBase>& held = owner == paired ? paired : effect;
    auto label = std::make_shared<EffectItemGroupLabelControl>(
        *itemArea, held, nullptr, Window::translate(Translate::TranslateMap::Effect, owner->name), this);
    // The fold state of this label is kept in the first item's `hidden`, as there is no label item
    // to hold it.
    groupCollapsed = owner->items.front()->hidden != 0;
    itemControls.push_back(std::move(label));
}

// Group labels act as switches for the rows after them. For the items A, label G (hidden), B, C,
// label with an empty name, D, the rows made are A, G and D: G folds B and C away, and the
// nameless label ends the group without a row of its own.
void EffectSetting::addItemControl(Effect::EffectItem& item, const std::shared_ptr<Effect::EffectBase>& owner)
{
    const std::shared_ptr<Effect::EffectBase>& held = owner == paired ? paired : effect;
    if (item.kind == Effect::EffectItem::KindGroupLabel) {
        // Returning before groupCollapsed is touched means that with labels switched off no group
        // is folded, so a row can't be lost behind a label the user has no way to open.
        if (!panel.options.visibleSubGroupLabel)
            return;
        if (item.name.empty()) {
            groupCollapsed = false;
            return;
        }
        itemControls.push_back(std::make_shared<EffectItemGroupLabelControl>(
            *itemArea, held, &item, Window::translate(Translate::TranslateMap::Effect, item.name), this));
        groupCollapsed = item.hidden != 0;
        return;
    }
    if (groupCollapsed)
        return;
    // An item may give no control; it then simply has no row.
    if (auto control = item.createControl(*itemArea, held))
        itemControls.push_back(std::move(control));
}

// The result belongs to itemControls and is valid only until the rows are made again. Null also
// comes back for an item that exists but is folded away.
EffectItemBaseControl* EffectSetting::findItemControl(const Effect::EffectItem* item) const
{
    for (const auto& control : itemControls)
        if (control->getItem() == item)
            return control.get();
    return nullptr;
}

void EffectSetting::setupHeader()
{
    header->setup();
}

// Maps the output shown in the first block to that block's input effect. select() stores only the
// block's main effect, so without this the output's rows would not be drawn as selected together
// with the rest of the block.
const Effect::EffectBase* EffectSetting::rowOwner(const Effect::EffectBase* shown)
{
    SettingComponent* settings = SettingComponent::instance();
    if (shown && shown->role == roleOutput && settings && !settings->blocks.empty()
        && settings->blocks.front()->paired.get() == shown)
        return settings->blocks.front()->effect.get();
    return shown;
}

void EffectSetting::drawRowBackground(Window::WindowControlRenderTarget& row, const Effect::EffectBase* shown)
{
    shown = rowOwner(shown);
    auto& brushes = *row.styleBrushes;
    const float w = static_cast<float>(row.controlRect.width);
    const float h = static_cast<float>(row.controlRect.height);
    if (shown && shown == selectedEffect) {
        row.fillRectangle(0, 0, w, h, brushes[StyleBrush::Grouping]);
        row.fillRectangle(2, 2, w - 2, h - 2, brushes[StyleBrush::GroupingSelect]);
    } else {
        // Hover is shown only on rows outside the selected block; selection takes precedence.
        row.fillRectangle(0, 0, w, h, brushes[row.hovered ? StyleBrush::GroupingHover : StyleBrush::Grouping]);
    }
}

const Platform::Draw2D::Brush& EffectSetting::plainRowBrush(Window::WindowControlRenderTarget& row,
                                                            const Effect::EffectBase* shown)
{
    shown = rowOwner(shown);
    return (*row.styleBrushes)[shown && shown == selectedEffect ? StyleBrush::GroupingSelect : StyleBrush::Grouping];
}

// The panel's old selection is cleared first; done after the two assignments, that would take away
// the selection just made.
void EffectSetting::select()
{
    if (selected)
        return;
    panel.clearSelectedEffect();
    selectedEffect = effect.get();
    selected = true;
    procPaint();
}

void EffectSetting::procLButtonDown(int32_t x, int32_t y)
{
    const Edit::ObjectPtr& object = panel.object;
    // Only picks the drag cursor. In a chain of input, output, filter A, filter B, block A has j =
    // 2 and a filter behind it, so it shows the sizing cursor; with A alone it shows the forbidden
    // one. The drag starts either way, and the move methods test the neighbours again.
    bool movable = false;
    if (object && isFilter(effect)) {
        const auto& chain = object->effects;
        const auto at = std::find(chain.begin(), chain.end(), effect);
        if (at != chain.end()) {
            const size_t j = static_cast<size_t>(at - chain.begin());
            movable = (j > 0 && isFilter(chain[j - 1])) || (j + 1 < chain.size() && isFilter(chain[j + 1]));
        }
    }
    // The press position comes relative to the block, so the top of its rectangle is added to get
    // window coordinates. procMouseDrag adds the drag distance to this value, which must therefore
    // stay fixed while the block itself moves.
    dragStartWindowY = y + (mouseRect ? mouseRect->y : controlRect.y);
    startDrag(x, y, movable ? &Window::MouseCursor::sizeNorthSouth : &Window::MouseCursor::forbidden);
    if (!focused)
        setFocus(true);
    select();
}

void EffectSetting::procMouseDrag(int32_t, int32_t dy)
{
    if (!selected)
        return;
    // The pointer in window coordinates, from the drag's own movement: the
    // system cursor need not follow the input (synthetic or remote input).
    const int32_t y = dragStartWindowY + dy;
    const int32_t panelTop = panel.clientRect.y;
    const int32_t d = y - panelTop;
    const int32_t headerHeight = panel.headerHeight;
    // Scrolls by half the distance the pointer is past the edge, so going further out scrolls
    // faster. With a header height of 30 and the pointer 10 below the panel's top, the position
    // changes by (10 - 30) / 2 = -10.
    if (d < headerHeight)
        panel.setScrollPosition(panel.scrollPosition + (d - headerHeight) / 2);
    else if (d > panel.clientRect.height)
        panel.setScrollPosition(panel.scrollPosition + (d - panel.clientRect.height) / 2);
    // The pointer's distance from the block's current top: negative means above it. One drag event
    // moves the block at most one place, and the next event measures from the new position.
    const int32_t r = y - controlRect.y;
    if (r < 0)
        moveEffectUp(r);
    else
        moveEffectDown(r);
}

// `r` is the pointer's offset from this block's top. Nothing happens for the first block or when
// either of the two effects is no filter, so a filter can't pass the input or output at the head
// of the chain.
bool EffectSetting::moveEffectUp(int32_t r)
{
    const Edit::ObjectPtr object = panel.object;
    const int32_t i = panel.blockIndex(this);
    if (!object || i < 1)
        return false;
    const int32_t h = controlRect.height;
    const int32_t hp = panel.blocks[size_t(i - 1)]->controlRect.height;
    // With h = 40 and hp = 100 the swap needs r < -34. The block's top then rises by 100, so r
    // becomes less than 66, while moving back down needs more than 74. The margin of 4 on each
    // side keeps two blocks from swapping back and forth under a still pointer.
    if (!(r < std::min((h - hp) / 2, 0) - 4))
        return false;
    auto& chain = object->effects;
    const auto at = std::find(chain.begin(), chain.end(), effect);
    if (at == chain.end() || at == chain.begin() || !isFilter(*at) || !isFilter(*(at - 1)))
        return false;
    {
        Edit::UpdateSection edit(Edit::EditService::instance());
        // Only the first swap of a drag opens the undo step and records the chain, so one undo
        // takes back the whole drag. procPressEnd commits it.
        if (!moved) {
            moved = true;
            if (undoService_) {
                undoService_->openStep();
                undoService_->clearPendingItems();
                undoService_->pushObjectEffect(object);
            }
        }
        object->moveEffectUp(effect);
        // The blocks are swapped along with the chain because this section asks for no rebuild;
        // the block being dragged has to stay alive until the button is released.
        std::swap(panel.blocks[size_t(i)], panel.blocks[size_t(i - 1)]);
    }
    panel.layoutEffectSettings();
    panel.procMove();
    panel.procPaint();
    return true;
}

// Mirror of moveEffectUp. The last block has nothing to swap with, hence the limit of count - 2.
bool EffectSetting::moveEffectDown(int32_t r)
{
    const Edit::ObjectPtr object = panel.object;
    const int32_t i = panel.blockIndex(this);
    const int32_t count = static_cast<int32_t>(panel.blocks.size());
    if (!object || i < 0 || i > count - 2)
        return false;
    const int32_t h = controlRect.height;
    const int32_t hn = panel.blocks[size_t(i + 1)]->controlRect.height;
    // With h = 40 and hn = 100 the swap needs r > 74. The block's top then drops by 100, leaving r
    // above -26, and moving back up needs less than -34.
    if (!(r > std::min(hn, (h + hn) / 2) + 4))
        return false;
    auto& chain = object->effects;
    const auto at = std::find(chain.begin(), chain.end(), effect);
    if (at == chain.end() || at + 1 == chain.end() || !isFilter(*at) || !isFilter(*(at + 1)))
        return false;
    {
        Edit::UpdateSection edit(Edit::EditService::instance());
        if (!moved) {
            moved = true;
            if (undoService_) {
                undoService_->openStep();
                undoService_->clearPendingItems();
                undoService_->pushObjectEffect(object);
            }
        }
        object->moveEffectDown(effect);
        std::swap(panel.blocks[size_t(i)], panel.blocks[size_t(i + 1)]);
    }
    panel.layoutEffectSettings();
    panel.procMove();
    panel.procPaint();
    return true;
}

// Ends a press with or without a drag. Commit and notification happen only if a swap took place,
// so a plain click leaves no undo step behind.
void EffectSetting::procPressEnd()
{
    if (focused)
        setFocus(false);
    mouseService->currentCursor = mouseService->defaultCursor;
    if (moved) {
        moved = false;
        if (undoService_)
            undoService_->commit();
        if (auto* events = panel.eventService())
            events->notify<Event::EventList::ObjectChanged>(Edit::ObjectPtr{});
    }
    panel.clearSelectedEffect();
}

bool EffectSetting::procKeyDown(int32_t virtualKey)
{
    // Keys are refused once a drag has swapped blocks, because its undo step is still open until
    // the release.
    if (!panel.object || moved)
        return false;
    const int32_t code = Window::ShortcutManager::keyFunction(virtualKey);
    // Delete, copy and cut do nothing on the first block, which holds the head of the object's
    // chain. Paste works on any block as long as the clipboard has entries.
    const bool first = isFirstBlock();
    std::function<void()> action;
    switch (code) {
    case keyDelete:
        if (!first)
            action = [this] { Edit::EditCommand(*Edit::EditService::instance()).removeEffect(panel.object, effect); };
        break;
    case keyCopy:
        if (!first)
            action = [this] { copyEffect(); };
        break;
    case keyPaste:
        if (!panel.effectClipboard.empty())
            action = [this] { pasteEffect(effect); };
        break;
    case keyCut:
        if (!first)
            action = [this] { cutEffect(); };
        break;
    default:
        break;
    }
    // A key without an applicable command is reported as not handled, and the current press is
    // left alone.
    if (!action)
        return false;
    mouseService->cancelPress();
    mouseService->currentCursor = mouseService->defaultCursor;
    // The command may rebuild the panel, this block included: it runs after
    // this handler has returned.
    panel.postAction(std::move(action));
    return true;
}

// Gives the media value used to pick fitting filters for the menu. For an input of type 3 followed
// by another effect, the second effect's media decides; otherwise the first effect's type does. No
// object or an empty chain gives 0.
int32_t EffectSetting::mediaKind() const
{
    const Edit::ObjectPtr& object = panel.object;
    if (!object || object->effects.empty())
        return 0;
    const auto& first = object->effects.front();
    if (first->role == roleInput && first->type == 3 && object->effects.size() >= 2)
        return object->effects[1]->media;
    return first->type;
}

void EffectSetting::procContextMenu(int32_t, int32_t)
{
    const Edit::ObjectPtr object = panel.object;
    if (!object)
        return;
    Window::PopupMenu menu;
    const bool first = isFirstBlock();
    const bool filter = isFilter(effect);
    // Inside a filter object the menu offers ObjectMenuFilterInFilterObject, elsewhere
    // ObjectMenuFilter. The name is tested for null before it is compared.
    const int32_t code = object->effects.front()->name
                                 && std::wstring_view(object->effects.front()->name) == Effect::EffectName::FilterObject
                             ? 203
                             : 201;
    auto self = this;
    SettingComponent* settings = &panel;
    std::shared_ptr<Effect::EffectBase> held = effect;
    {
        Window::BaseMenu sub(menu, L"フィルタ効果を追加");
        createFilterEffectMenu(sub, object, code, mediaKind(), held);
    }
    menu.insertItem(L"フィルタ効果を削除", [settings, object, held] {
        Edit::EditCommand(*Edit::EditService::instance()).removeEffect(object, held);
    }).setEnabled(!first);
    menu.insertSeparator();
    menu.insertItem(L"切り取り", [self] { self->cutEffect(); }).setEnabled(!first);
    menu.insertItem(L"コピー", [self] { self->copyEffect(); }).setEnabled(filter);
    menu.insertItem(L"貼り付け", [self, held] { self->pasteEffect(held); })
        .setEnabled(!panel.effectClipboard.empty());
    menu.insertSeparator();
    menu.insertItem(L"以降を切り取り", [self] { self->cutAfterEffect(); }).setEnabled(!first);
    menu.insertItem(L"以降をコピー", [self] { self->copyAfterEffect(); }).setEnabled(filter);
    // Only a block with a paired output gets the two switch menus. Codes 1 and 2 are the input and
    // output roles; with no target, the chosen effect takes its own place in the chain.
    if (paired) {
        menu.insertSeparator();
        const int32_t media = object->effects.front()->media;
        {
            Window::BaseMenu input(menu, L"オブジェクトの入力切替");
            createFilterEffectMenu(input, object, 1, media, nullptr);
        }
        {
            Window::BaseMenu output(menu, L"オブジェクトの出力切替");
            createFilterEffectMenu(output, object, 2, media, nullptr);
        }
    }
    menu.insertSeparator();
    menu.insertItem(L"設定を初期化", [self] { self->setDefaultSetting(); });
    {
        Window::BaseMenu save(menu, L"設定を保存");
        save.insertItem(L"現在の設定を初期値にする", [held, pairedEffect = paired] {
            if (auto* define = Effect::EffectService::getInstance()->findEffectIf(held->name))
                define->saveDefaultParameter(*held, pairedEffect.get());
        });
        save.insertSeparator();
        save.insertItem(L"初期値を標準に戻す", [self] { self->clearDefaultSetting(); });
    }
    menu.insertSeparator();
    menu.insertItem(L"エイリアスを作成", [settings, first, object, held] {
        Edit::EditCommand command(*Edit::EditService::instance());
        // From the first block the alias covers all of the object's effects, from a later block
        // just the one.
        if (settings->blocks.empty() || first)
            command.saveObjectEffectsAlias(object);
        else
            command.saveEffectAlias(held);
    });
    menu.insertSeparator();
    menu.insertItem(L"全ての項目を折りたたみ/展開", [settings] { settings->toggleAllCollapsed(); });
    menu.insertSeparator();
    panel.appendOptionMenu(menu);
    // Selecting before the menu opens shows which block the commands will act on; the callback
    // given to show() drops the selection again.
    select();
    menu.show([settings] { settings->clearSelectedEffect(); });
}

// Builds a new effect from the definition with the source's name and fills in its item data, so
// later edits of the source don't reach the clipboard.
std::shared_ptr<Effect::EffectBase> EffectSetting::copyOf(const Effect::EffectBase& source) const
{
    Effect::EffectDefine& define = Effect::EffectService::getInstance()->findEffect(source.name);
    std::shared_ptr<Effect::EffectBase> copy = define.createEffect();
    copy->setItemData(source);
    return copy;
}

// The chain is recorded for undo before the loop; recorded later, the removed effects would be
// missing from it. The section asks for a rebuild of the panel, so nothing of this block is used
// after the loop.
void EffectSetting::removeFromObject(const std::vector<std::shared_ptr<Effect::EffectBase>>& removed)
{
    const Edit::ObjectPtr object = panel.object;
    Edit::UpdateSection edit(Edit::EditService::instance());
    edit.rebuildSetting = edit.refreshTimeSetting = edit.refreshColorSetting = edit.refreshTextSetting = true;
    edit.notifyObject = true;
    edit.object = object;
    edit.beginUndo();
    if (undoService_)
        undoService_->pushObjectEffect(object);
    for (const auto& e : removed)
        object->removeEffect(e);
}

void EffectSetting::cutEffect()
{
    if (!panel.object || isFirstBlock())
        return;
    System::Log::info("Component::EffectSetting::cutEffect", "cut effect");
    keepCopies({copyOf(*effect)});
    removeFromObject({effect});
}

void EffectSetting::cutAfterEffect()
{
    if (!panel.object || isFirstBlock())
        return;
    System::Log::info("Component::EffectSetting::cutAfterEffect", "cut after effect");
    std::vector<std::shared_ptr<Effect::EffectBase>> list;
    const int32_t i = panel.blockIndex(this);
    for (size_t k = size_t(std::max(i, 0)); k < panel.blocks.size(); ++k)
        list.push_back(panel.blocks[k]->effect);
    // Passed as a copy, since the next call still needs the list.
    keepCopies(list);
    removeFromObject(list);
}

void EffectSetting::copyEffect()
{
    if (!panel.object || !isFilter(effect))
        return;
    System::Log::info("Component::EffectSetting::copyEffect", "copy effect");
    keepCopies({copyOf(*effect)});
}

void EffectSetting::copyAfterEffect()
{
    if (!panel.object || !isFilter(effect))
        return;
    System::Log::info("Component::EffectSetting::copyAfterEffect", "copy after effect");
    std::vector<std::shared_ptr<Effect::EffectBase>> list;
    const int32_t i = panel.blockIndex(this);
    for (size_t k = size_t(std::max(i, 0)); k < panel.blocks.size(); ++k)
        list.push_back(panel.blocks[k]->effect);
    keepCopies(std::move(list));
}

// The project's script permission and path are recorded at copy time, because a paste may happen
// after another project was opened. Without an edit service the copy counts as not allowed.
void EffectSetting::keepCopies(std::vector<std::shared_ptr<Effect::EffectBase>> list)
{
    panel.effectClipboard = std::move(list);
    const Edit::EditService* edit = Edit::EditService::instance();
    panel.effectClipboardAllowed = edit && Edit::ScriptTextGate::allowedNow(*edit);
    panel.effectClipboardProject = edit ? edit->project.path : std::wstring();
}

void EffectSetting::pasteEffect(const std::shared_ptr<Effect::EffectBase>& anchor)
{
    pasteClipboard(panel, anchor);
}

// Needs no block, so it also works without one. A null anchor, or one no longer in the chain,
// leaves each new effect where setEffectByDefine put it.
void EffectSetting::pasteClipboard(SettingComponent& settings, const std::shared_ptr<Effect::EffectBase>& anchor)
{
    const Edit::ObjectPtr object = settings.object;
    if (!object || settings.effectClipboard.empty() || object->effects.empty())
        return;
    System::Log::info("Component::EffectSetting::pasteEffect", "paste effect");
    Edit::UpdateSection edit(Edit::EditService::instance());
    edit.rebuildSetting = edit.refreshTimeSetting = edit.refreshColorSetting = edit.refreshTextSetting = true;
    edit.notifyObject = true;
    edit.object = object;
    edit.beginUndo();
    if (Undo::UndoService* undo = Edit::EditService::instance()->undoService())
        undo->pushObjectEffect(object);
    const auto clipboard = settings.effectClipboard;
    const uint8_t b = object->effects.front()->type;
    for (auto entry = clipboard.rbegin(); entry != clipboard.rend(); ++entry) {
        const auto& source = *entry;
        if (!isFilter(source))
            continue;
        const uint8_t a = source->media;
        if (a == 5)
            continue;
        // `a` is the entry's media and `b` the type of the object's first effect. With b = 1,
        // entries of media 0, 1 and 3 fit while 2 and 4 are skipped; with b = 3, only 4 is turned
        // away, besides the 5 already skipped above.
        const bool fits = a == b || a == 0 || ((b == 1 || b == 2) && a == 3) || (b == 3 && a != 4);
        if (!fits)
            continue;
        Effect::EffectDefine* define = Effect::EffectService::getInstance()->findEffectIf(source->name);
        if (!define)
            continue;
        auto added = Edit::EffectManager(*object).setEffectByDefine(*define);
        if (!added)
            continue;
        added->setItemData(*source);
        // Copied from a project whose scripts did not run allowed, its
        // script text is outside text here.
        if (!settings.effectClipboardAllowed)
            Edit::ScriptTextGate::hold(*edit.editService,
                                       {Edit::ScriptTextSource::ProjectCopy, settings.effectClipboardProject},
                                       Edit::findInlineScripts(*added));
        // Has to follow setItemData: the copied data may come from an object with another number
        // of sections and is brought to this object's count here.
        Edit::Object::setEffectSectionCount(added->items, object->sectionCount());
        // Directly after the anchor: up through the filters behind it, so
        // that the entries walked from the last end up in clipboard order.
        if (anchor && std::find(object->effects.begin(), object->effects.end(), anchor) != object->effects.end())
            for (;;) {
                const auto at = std::find(object->effects.begin(), object->effects.end(), added);
                // Besides the anchor, an effect that is no filter stops the climb. In the chain
                // input, output, X with the input as anchor, the new filter passes X and stops
                // behind the output, so the output keeps its place next to the input.
                if (at == object->effects.begin() || *(at - 1) == anchor || !isFilter(*(at - 1)))
                    break;
                object->moveEffectUp(added);
            }
    }
    // Runs once after all entries, when the chain has its final order.
    Edit::EffectManager(*object).updateOutputEffect();
}

// Resets the effect and its paired output to their defaults in one undo step.
void EffectSetting::setDefaultSetting()
{
    const Edit::ObjectPtr object = panel.object;
    if (!object)
        return;
    System::Log::info("Component::EffectSetting::setDefaultSetting", L"initialize effect [%ls]", effect->name);
    Edit::UpdateSection edit(Edit::EditService::instance());
    edit.rebuildSetting = edit.refreshTimeSetting = edit.refreshColorSetting = edit.refreshTextSetting = true;
    edit.notifyObject = true;
    edit.object = object;
    edit.beginUndo();
    auto reset = [&](const std::shared_ptr<Effect::EffectBase>& target) {
        // An effect whose definition can't be found keeps its values, and no undo entry is made
        // for it.
        if (!Effect::EffectService::getInstance()->findEffectIf(target->name))
            return;
        if (undoService_)
            undoService_->pushEffectUpdate(target);
        object->resetEffectItems(target);
    };
    reset(effect);
    if (paired) {
        if (auto* define = Effect::EffectService::getInstance()->findEffectIf(effect->name)) {
            Effect::EffectDefine& output = define->getOutputEffect();
            // If the output was switched to another effect, it is replaced by the one the
            // definition names. The whole chain goes to undo first, since an effect is exchanged
            // and not just its values. `paired` is then read again from second place, so that the
            // reset below works on the new output.
            if (!output.isSameEffect(*paired)) {
                if (undoService_)
                    undoService_->pushObjectEffect(object);
                object->addEffectFromDefine(output.getName());
                if (object->effects.size() >= 2)
                    paired = object->effects[1];
            }
        }
        reset(paired);
    }
}

// Works on the definition's stored defaults and not on the object, so unlike setDefaultSetting it
// opens no edit section and no undo step.
void EffectSetting::clearDefaultSetting()
{
    Effect::EffectDefine* define = Effect::EffectService::getInstance()->findEffectIf(effect->name);
    if (!define || !define->isSameEffect(*effect))
        return;
    define->resetDefaultParameter(*effect);
}

// The first row in display order whose item takes a file. Folded items have no row, so a block
// folded shut offers no drop target.
EffectItemBaseControl* EffectSetting::fileTarget() const
{
    for (const auto& control : itemControls) {
        Effect::EffectItem* item = control->getItem();
        if (!item)
            continue;
        switch (item->kind) {
        case Effect::EffectItem::KindFile:
        case Effect::EffectItem::KindFigure:
        case Effect::EffectItem::KindMask:
        case Effect::EffectItem::KindMediaFile:
            return control.get();
        default:
            break;
        }
    }
    return nullptr;
}

bool EffectSetting::procDragOver(int32_t, int32_t, Window::DropRecord* record)
{
    EffectItemBaseControl* target = fileTarget();
    if (!target || !record || record->files.empty())
        return false;
    // Only the first file decides. procDrop makes the same tests, so it takes just what was
    // announced here, and then hands over the whole list.
    if (!effect->canAcceptFile(target->getItem(), record->files.front()))
        return false;
    Window::ToolTips::showAtCursor(Window::translate(Translate::TranslateMap::Message, L"ファイルを設定"), 0);
    return true;
}

bool EffectSetting::procDrop(int32_t, int32_t, Window::DropRecord* record)
{
    EffectItemBaseControl* target = fileTarget();
    if (!target || !record || record->files.empty())
        return false;
    if (!effect->canAcceptFile(target->getItem(), record->files.front()))
        return false;
    target->updateFile(record->files);
    return true;
}

void EffectSetting::procPaint()
{
    if (!canPaint())
        return;
    {
        ControlScope scope(*this);
        auto& brushes = *styleBrushes;
        const float w = static_cast<float>(controlRect.width);
        const float h = static_cast<float>(controlRect.height);
        fillRectangle(0, 0, w, h, brushes[selected ? StyleBrush::GroupingSelect : StyleBrush::Grouping]);
    }
    separator->procPaint();
    header->procPaint();
    for (const auto& control : itemControls)
        control->procPaint();
    // The outline is drawn last, in a scope of its own, because the rows paint their own
    // backgrounds and would cover it.
    if (selected) {
        ControlScope scope(*this);
        drawRectangle(0, 0, controlRect.width, controlRect.height, (*styleBrushes)[StyleBrush::BorderFocus],
                      selectedOutline);
    }
}

void EffectSetting::procMove()
{
    // Set before updateLayout, which would otherwise place the areas by the block's old rectangle.
    children.inner = controlRect;
    children.updateLayout();
}

} // namespace Component
