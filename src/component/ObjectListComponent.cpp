/*
 * Lists the objects at the cursor frame, one row per layer with an admitted object, and lets rows
 * focus, select, lock and enable them. Changes of object, frame or scene lead to refresh, which
 * takes the list from buildList and either rebinds the existing rows or builds new ones; changes
 * of selection and focus just repaint. Rows pass edits on to the edit service and do not alter the
 * list themselves. A selection made with Ctrl lasts until Ctrl is released, for which a row
 * registers with the mouse service.
 */
#include "component/ObjectListComponent.h"

#include "component/ObjectMenuItems.h"
#include "component/PanelSupport.h"
#include "edit/EditCommand.h"
#include "effect/EffectBase.h"
#include "effect/EffectNames.h"
#include "event/EventService.h"
#include "resource/TextLayout.h"
#include "setting/StyleValue.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "window/Menu.h"
#include "window/ToolTips.h"
#include "window/Translation.h"
#include "window/VirtualKey.h"
#include "window/WindowMouseService.h"

#include <QMenu>

#include <cmath>
#include <string_view>

namespace Component {

namespace {

using Window::StyleBitmap;
using Window::StyleBrush;

// The panel's default place: the top of the right area, shown.
const Window::WindowClientPlacement& defaultPlacement = System::panelPlacement(System::PanelKind::ObjectList);

// The inset of the kind icon inside its square, and of the toggles.
constexpr int32_t iconInset = 3;

int32_t itemHeight()
{
    return Setting::Style::listItemHeight;
}

bool named(const Effect::EffectBase& effect, std::wstring_view name)
{
    // The null check comes first because a wide string view cannot be compared with a null
    // pointer. The comparison is by text, not by address.
    return effect.name && name == effect.name;
}

const Effect::EffectBase* firstEffect(const Edit::Object& object)
{
    // The first effect stands for the whole object here: its role, media, lock and enabled state
    // are what the rows and the filter read. Callers have to handle null for an object without
    // effects.
    return object.effects.empty() ? nullptr : object.effects.front().get();
}

} // namespace

// ---- row ----

ObjectButtonControl::ObjectButtonControl(ObjectListComponent& panel, const Edit::ObjectPtr& shown, int position)
    : ButtonControl(&panel.list->itemContainer, 0, 0, 0, itemHeight() + 2), owner(panel), order(position)
{
    control = this;
    contextMenu = true;
    textFormat = textFormats->formats[Resource::TextFormatList::Control].format.createResource();
    const int32_t lih = itemHeight();
    const int32_t h = lih - 2 * iconInset;
    // With an item height of 24 the icons are 18 high and the group starts 42 pixels from the
    // right: the lock covers 0 .. 18 and the enable toggle 21 .. 39, which leaves the inset of 3
    // at the edge.
    toggles = std::make_unique<Control::LayoutControl>(this, -(2 * lih - 2 * iconInset), iconInset, 0, h);
    lockButton = std::make_unique<Control::CheckBitmapButtonControl>(toggles.get(), 0, 0, h, h);
    enableButton = std::make_unique<Control::CheckButtonControl>(toggles.get(), lih - iconInset, 0, h, 0);

    const Effect::EffectBase* first = firstEffect(*shown);
    const bool filter = first && first->role == Effect::RoleFilter;
    enableButton->setToolTipText(Window::translate(
        Translate::TranslateMap::Message, filter ? L"フィルタ効果の有効・無効" : L"オブジェクトの表示・非表示"));
    // The callback reads the row's object at the time of the click, so after a rebind it acts on
    // the object now shown.
    enableButton->setCheckCallback([this](Control::CheckButtonControl* button) {
        if (Edit::EditService* edit = Edit::EditService::instance())
            Edit::EditCommand(*edit).setEnableSelectObject(object, button->checked);
    });
    if (first && first->media == Effect::MediaAudio) {
        // A row built for an audio object has no preview to lock, so its lock button stays hidden
        // and gets no bitmaps or callback.
        lockButton->shown = false;
    } else {
        lockButton->setToolTipText(Window::translate(Translate::TranslateMap::Message, L"プレビュー編集の操作をロック"));
        lockButton->onBitmap = &(*styleBitmaps)[StyleBitmap::LockClosed];
        lockButton->offBitmap = &(*styleBitmaps)[StyleBitmap::LockOpen];
        // Lets the button's background follow the row through highlight and hover.
        lockButton->plainBrushFunction = [this] { return &(*styleBrushes)[bodyBrush()]; };
        lockButton->setCheckCallback([this](Control::CheckButtonControl* button) {
            if (Edit::EditService* edit = Edit::EditService::instance())
                Edit::EditCommand(*edit).setLockSelectObject(object, button->checked);
        });
    }
    // Comes last because it writes the checked state of both buttons.
    setObject(shown);
}

ObjectButtonControl::~ObjectButtonControl()
{
    // The two buttons were created inside the toggles container, so they go before it.
    enableButton.reset();
    lockButton.reset();
    toggles.reset();
}

Window::StyleBitmap ObjectButtonControl::iconOf(const Edit::Object& object)
{
    const Effect::EffectBase* first = firstEffect(object);
    if (!first)
        return StyleBitmap::Gear;
    switch (first->role) {
    case Effect::RoleControl:
        if (named(*first, Effect::EffectName::CameraControl))
            return StyleBitmap::CameraWhite;
        if (named(*first, Effect::EffectName::GroupControl) || named(*first, Effect::EffectName::GroupAudioControl))
            return StyleBitmap::LinkWhite;
        return StyleBitmap::Gear;
    case Effect::RoleFilter:
        return first->media == Effect::MediaVideo ? StyleBitmap::Sparkle : StyleBitmap::Gear;
    case Effect::RoleInput:
        // Clipping is tested ahead of the effect's name, so a clipping text object shows the clip
        // icon and not the letter.
        if (object.clipping)
            return StyleBitmap::ClipWhite;
        if (named(*first, Effect::EffectName::Movie) || named(*first, Effect::EffectName::Scene))
            return StyleBitmap::Film;
        if (named(*first, Effect::EffectName::Text))
            return StyleBitmap::LetterT;
        // Reached after the name tests, so a movie, scene or text input keeps its own icon
        // whatever its media.
        if (first->media == Effect::MediaAudio)
            return StyleBitmap::Speaker;
        return StyleBitmap::Picture;
    default:
        return StyleBitmap::Gear;
    }
}

std::wstring ObjectButtonControl::textOf(const Edit::Object& object)
{
    if (!object.name.empty())
        return object.name;
    if (object.effects.empty())
        return {};
    const auto& effects = object.effects;
    // A filter object's first effect is just its holder, so the row is named after the filter that
    // follows. If nothing follows, the holder's own name is used.
    if (effects.size() > 1 && named(*effects.front(), Effect::EffectName::FilterObject))
        return effects[1]->getDisplayName();
    return effects.front()->getDisplayName();
}

bool ObjectButtonControl::setObject(const Edit::ObjectPtr& shown)
{
    // The icon is worked out when the object changes, while the toggle states below are read again
    // on each call. The object must not be null, as it is dereferenced either way; buildList drops
    // null ones.
    if (shown != object) {
        object = shown;
        icon = iconOf(*object);
    }
    const Effect::EffectBase* first = firstEffect(*object);
    // Assigning checked directly updates the display without going through the check callbacks, so
    // a refresh sends no edit command. An object without effects shows both toggles off.
    lockButton->checked = first && first->locked != 0;
    const bool on = first && first->disabled == 0;
    enableButton->checked = on;
    return on;
}

Window::StyleBrush ObjectButtonControl::bodyBrush() const
{
    Edit::EditService* edit = Edit::EditService::instance();
    const Edit::ScenePtr scene = edit ? edit->currentScene() : nullptr;
    bool highlighted = false;
    // The focused object is highlighted just as long as nothing is selected. Once a selection
    // exists, membership in it decides, and a focused object outside it looks plain.
    if (scene && object)
        highlighted = scene->selection.empty() ? scene->focusObject == object : object->selected;
    // The highlight takes precedence over hover, so pointing at a selected row does not change its
    // colour.
    if (highlighted)
        return StyleBrush::ButtonBodySelect;
    return hovered ? StyleBrush::ButtonBodyHover : StyleBrush::ButtonBody;
}

void ObjectButtonControl::procPaint()
{
    if (!canPaint() || !object)
        return;
    ControlScope scope(*this);
    auto& brushes = *styleBrushes;
    const int32_t w = controlRect.width;
    const int32_t lih = itemHeight();
    fillRectangle(0, 0, static_cast<float>(w), static_cast<float>(lih), brushes[bodyBrush()]);
    drawBitmap((*styleBitmaps)[icon], iconInset, iconInset, lih - iconInset, lih - iconInset, 1.0f);
    Resource::TextLayout layout;
    layout.layout.set(Resource::TextLayout::create(textFormat, textOf(*object)));
    // The width left over is the row minus the icon square and the toggles: at an item height of
    // 24 that is w - 24 - 42 = w - 66.
    layout.setTrimming(w - 3 * lih + 2 * iconInset,
                       textFormats->formats[Resource::TextFormatList::Control].getTrimmingSign());
    const auto th = static_cast<int32_t>(std::ceil(layout.getMetrics().height));
    {
        DrawScope clip(*this, lih, 0, w, lih, false);
        target->drawTextLayout({static_cast<float>(origin.x), static_cast<float>(origin.y + (lih - th) / 2)},
                               *layout.layout.createResource(),
                               brushes[enabled ? StyleBrush::Text : StyleBrush::TextDisable]);
    }
    // The row is 2 pixels taller than the item height, and this strip fills them as a divider
    // between rows.
    fillRectangle(0, static_cast<float>(lih), static_cast<float>(w), static_cast<float>(controlRect.height),
                  brushes[StyleBrush::Grouping]);
    // The toggles are painted after the row's body, which would otherwise cover them.
    lockButton->procPaint();
    enableButton->procPaint();
}

void ObjectButtonControl::awaitControlRelease()
{
    // An existing waiter is kept, so Ctrl-clicking several rows leaves the first one registered.
    // On release that row's procKeyRelease ends the selection for all of them.
    if (mouseService && !mouseService->keyUpWaiter) {
        mouseService->keyUpWaiter = this;
        mouseService->awaitedKey = Window::VirtualKey::Control;
    }
}

bool ObjectButtonControl::addToSelection(const Edit::ObjectPtr& target)
{
    Edit::EditService* edit = Edit::EditService::instance();
    // Waiting for Ctrl starts after a successful addition; a failed one leaves the mouse service
    // as it was.
    if (!edit || !target || !edit->addSelectObject(target, true))
        return false;
    awaitControlRelease();
    return true;
}

void ObjectButtonControl::procLButtonDown(int32_t x, int32_t y)
{
    ButtonControl::procLButtonDown(x, y);
    Edit::EditService* edit = Edit::EditService::instance();
    if (!edit || !edit->currentScene())
        return;
    // Held by value: the notices below may rebind this row.
    const Edit::ObjectPtr pressedObject = object;
    if (!Window::VirtualKey::isKeyDown(Window::VirtualKey::Control)) {
        // A plain press just moves the focus here; the selection is ended later, in procPressEnd.
        edit->setFocusObject(pressedObject);
        return;
    }
    const Edit::Scene& scene = *edit->currentScene();
    // The first Ctrl press also takes in the focused object: with A focused, Ctrl-clicking B
    // selects A and B. It has to run before B is added, since it depends on the selection being
    // empty.
    if (scene.selection.empty() && scene.focusObject)
        addToSelection(scene.focusObject);
    addToSelection(pressedObject);
}

void ObjectButtonControl::procKeyRelease()
{
    if (Edit::EditService* edit = Edit::EditService::instance())
        edit->clearSelectObjectByClick(this);
}

void ObjectButtonControl::procPressEnd()
{
    procPaint();
    // A press without Ctrl ends the selection; with Ctrl held it stays
    // until Ctrl is released.
    Edit::EditService* edit = Edit::EditService::instance();
    if (edit && edit->currentScene() && !Window::VirtualKey::isKeyDown(Window::VirtualKey::Control))
        edit->clearSelectObjectByClick(this);
}

void ObjectButtonControl::procHover()
{
    Edit::EditService* edit = Edit::EditService::instance();
    // A negative layer is refused because it serves as the index for getLayer below.
    if (!edit || !edit->currentScene() || !object || object->layer < 0)
        return;
    const Edit::Scene& scene = *edit->currentScene();
    const Edit::Layer* layer = scene.getLayer(object->layer).layer.get();
    std::wstring text = layerDisplayName(layer, object->layer);
    text += L" : ";
    // Takes the first effect's name and not textOf, so the tip tells the kind of a renamed object
    // whose row shows its own name.
    if (!object->effects.empty())
        text += object->effects.front()->getDisplayName();
    Window::ToolTips::showAtCursor(text, -1);
}

void ObjectButtonControl::procContextMenu(int32_t x, int32_t y)
{
    Edit::EditService* edit = Edit::EditService::instance();
    // Puts this row's object into the selection so that the panel's menu offers the object entries
    // and not just paste. With Ctrl held and something already selected, the selection is left
    // alone and the menu works on it as it is.
    if (edit && edit->currentScene() &&
        (!Window::VirtualKey::isKeyDown(Window::VirtualKey::Control) || edit->currentScene()->selection.empty()))
        addToSelection(object);
    owner.procContextMenu(x, y);
}

// ---- panel ----

ObjectListComponent::ObjectListComponent()
    : WindowClientRenderTarget(panelTitle, sectionName, defaultPlacement, Window::KindFloatable)
{
    contextMenu = true;
    options_.load(System::GlobalSetting::get());
    optionsBinding_.emplace(options_, System::GlobalSetting::get());
    attachContainer(container, *this);
    header = std::make_unique<Control::TitleHeaderControl>(&container, panelTitle);
    list = std::make_unique<Control::ListItemControl>(&container, 0, header->layoutH, 0, 0);
    if (Event::EventService* events = eventService()) {
        // These three events can change which objects are listed or what their rows show, so they
        // go through refresh.
        events->addListener<Event::EventList::ObjectChanged>(this, [this](const Event::ObjectPointer&) { refresh(); });
        events->addListener<Event::EventList::CurrentFrame>(this, [this](int) { refresh(); });
        events->addListener<Event::EventList::CurrentScene>(this, [this](int) { refresh(); });
        // Selection and focus change the highlight but not the list, so a repaint is enough.
        events->addListener<Event::EventList::SelectionChanged>(this, [this] { list->procPaint(); });
        events->addListener<Event::EventList::FocusObject>(this,
                                                            [this](const Event::ObjectPointer&) { list->procPaint(); });
    }
    // Fills the list for the first time, without waiting for an event.
    refresh();
}

ObjectListComponent::~ObjectListComponent()
{
    // The rows were created inside the list's item container, so they have to go before the list.
    rows.clear();
    list.reset();
    header.reset();
}

ObjectListComponent* ObjectListComponent::instance()
{
    return System::Singleton<ObjectListComponent>::instance();
}

bool ObjectListComponent::admits(const Edit::Object& object) const
{
    const Effect::EffectBase* first = firstEffect(object);
    // An object without effects has no role to test and is not listed, nor is one with a role
    // outside the three below.
    if (!first)
        return false;
    int roleSetting = 0;
    switch (first->role) {
    case Effect::RoleInput:
        roleSetting = displayMediaObject;
        break;
    case Effect::RoleControl:
        roleSetting = displayControlObject;
        break;
    case Effect::RoleFilter:
        roleSetting = displayFilterObject;
        break;
    default:
        return false;
    }
    // Media with both picture and sound counts as video, so switching audio objects off does not
    // hide it.
    const bool video = first->media == Effect::MediaVideo || first->media == Effect::MediaVideoAudio;
    const int mediaSetting = video ? displayVideoObject : displayAudioObject;
    // Both settings have to agree: a video input is hidden if either media objects or video
    // objects are switched off.
    return roleSetting != 0 && mediaSetting != 0;
}

std::vector<Edit::ObjectPtr> ObjectListComponent::buildList() const
{
    std::vector<Edit::ObjectPtr> listed;
    if (!editService_ || !editService_->currentScene())
        return listed;
    const Edit::Scene& scene = *editService_->currentScene();
    const int frame = scene.cursorFrame;
    // The bound is inclusive, and a layer contributes at most one object, the one at the cursor
    // frame. Rows therefore follow layer order, and layers with nothing at that frame leave no
    // gap.
    for (int i = 0; i <= scene.highestLayer; ++i) {
        Edit::ObjectPtr object = scene.getLayer(i).getObjectAtFrame(frame);
        if (object && admits(*object))
            listed.push_back(std::move(object));
    }
    return listed;
}

void ObjectListComponent::refresh()
{
    const std::vector<Edit::ObjectPtr> listed = buildList();
    // An equal count reuses the rows by position, so stepping from a frame with two objects to
    // another with two creates no controls. This can happen during a row's own press, which is why
    // procLButtonDown holds its object by value.
    if (rows.size() == listed.size()) {
        for (size_t k = 0; k < listed.size(); ++k)
            rows[k]->setObject(listed[k]);
    } else {
        // The list holds plain pointers to the rows, so they are taken out before clear destroys
        // them.
        for (auto& row : rows)
            list->removeItem(row.get());
        rows.clear();
        for (size_t k = 0; k < listed.size(); ++k) {
            rows.push_back(std::make_unique<ObjectButtonControl>(*this, listed[k], static_cast<int>(k)));
            list->addItem(rows.back().get());
        }
    }
    // Runs after a rebind as well, because names, icons and toggle states may differ although the
    // count is the same.
    list->layoutItems();
    list->procMove();
    list->procPaint();
}

void ObjectListComponent::procPaint()
{
    if (!canPaint())
        return;
    ClientScope scope(*this);
    for (Window::WindowControl* child : container.children)
        child->procPaint();
}

void ObjectListComponent::procMove()
{
    header->procLayout();
    // A hidden header gives its height to the list.
    list->setLayout(0, header->shown ? header->layoutH : 0, 0, 0);
    container.updateLayout();
}

void ObjectListComponent::procContextMenu(int32_t, int32_t)
{
    // The menu lives on the stack, so its entries have to be done with when trackPopupMenu
    // returns.
    QMenu menu;
    fillContextMenu(menu);
    Window::trackPopupMenu(menu);
}

void ObjectListComponent::fillContextMenu(QMenu& menu)
{
    Edit::EditService* edit = editService_;
    const Edit::ScenePtr scene = edit ? edit->currentScene() : nullptr;
    if (edit && scene) {
        // Nothing selected means there is no object to act on, which leaves paste. A right-click
        // on a row normally arrives with a selection, made by the row's own procContextMenu.
        if (scene->selection.empty()) {
            addMenuItem(menu, L"貼り付け",
                        [edit] {
                            // The scene is fetched again at the click, so the paste goes to the
                            // cursor's place at that time and not to the one when the menu was
                            // built.
                            const Edit::ScenePtr current = edit->currentScene();
                            if (current)
                                Edit::EditCommand(*edit).pasteObject(current->cursorLayer, current->cursorFrame);
                        },
                        !edit->objectClipboard.empty());
        } else {
            addClipboardMenuItems(menu, *edit);
            menu.addSeparator();
            const auto& selected = scene->selection.objects;
            const bool anyRange = std::any_of(selected.begin(), selected.end(),
                                              [](const Edit::ObjectPtr& object) { return object->hasLayerRange; });
            // Offered for two or more selected objects if at least one of them has a layer range;
            // a single object with a range does not get the entry.
            if (selected.size() > 1 && anyRange) {
                addMenuItem(menu, L"対象レイヤー範囲を調整", [edit] { edit->adjustTargetLayerRange(); });
                menu.addSeparator();
            }
            addGroupMenuItems(menu, *edit);
        }
    }
    menu.addSeparator();
    buildContextMenu(menu);
}

void ObjectListComponent::buildContextMenu(QMenu& menu)
{
    QMenu* options = addSubMenu(menu, L"オプション");
    // Returns a command that flips the given setting between 0 and 1 and rebuilds the list. It
    // refers to the member itself and not to a copy, so the panel has to exist when the command
    // runs.
    auto toggle = [this](int& setting) {
        return [this, &setting] {
            setting = setting ? 0 : 1;
            refresh();
        };
    };
    addCheckItem(*options, L"メディアオブジェクトを表示する", displayMediaObject != 0, toggle(displayMediaObject));
    addCheckItem(*options, L"フィルタオブジェクトを表示する", displayFilterObject != 0, toggle(displayFilterObject));
    addCheckItem(*options, L"制御オブジェクトを表示する", displayControlObject != 0, toggle(displayControlObject));
    options->addSeparator();
    addCheckItem(*options, L"映像(画像)系のオブジェクトを表示する", displayVideoObject != 0,
                 toggle(displayVideoObject));
    addCheckItem(*options, L"音声系のオブジェクトを表示する", displayAudioObject != 0, toggle(displayAudioObject));
    WindowClient::buildContextMenu(menu);
}

void ObjectListComponent::setVisible(bool visible)
{
    WindowClient::setVisible(visible);
    // Brings the rows up to date after the base class has changed the visibility.
    refresh();
}

void ObjectListComponent::recreateClient()
{
    // Deletes this panel: nothing of it may be touched afterwards.
    recreatePanel<ObjectListComponent>();
}

} // namespace Component
