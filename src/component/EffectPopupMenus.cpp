/*
 * Fills popup menus with the effects, movements, colours and fonts that the services know, and
 * runs the matching action when an entry is picked. Most menus go through fillGrouped(), which
 * sorts entries into submenus by label path with getLabelSubMenu() and marks the current choice.
 * The switch menus go through fillSwitch() instead, a flat list limited to the label of the
 * present effect. Entries keep pointers to the definitions, so these must outlive the menu. Hidden
 * definitions are skipped in both.
 */
#include "component/EffectPopupMenus.h"

#include "edit/EffectManager.h"
#include "effect/AliasDefine.h"
#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectNames.h"
#include "effect/EffectService.h"
#include "effect/MovementBase.h"
#include "effect/MovementDefine.h"
#include "effect/PaletteManager.h"
#include "effect/PresetColorDefine.h"
#include "effect/PresetColorNames.h"
#include "media/FontDefine.h"
#include "media/Direct2DService.h"
#include "media/FontManager.h"
#include "system/Singleton.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace Component {

namespace {

constexpr wchar_t labelSeparator = L'\\';
constexpr uint8_t roleInput = 1;
constexpr uint8_t roleOutput = 2;
constexpr uint8_t roleControl = 4;

// The entry's bullet and check, and its group's entry in the popup when the
// group is a direct child of it.
void markEntry(const Window::MenuItem& entry, const Window::BaseMenu& popup)
{
    entry.setRadioCheck();
    entry.setChecked(true);
    QMenu* holder = entry.menu;
    if (!holder || holder == popup.menu())
        return;
    for (QAction* action : popup.menu()->actions())
        if (action->menu() == holder) {
            Window::setRadioCheckLook(action);
            action->setChecked(true);
        }
}

// The first argument is the definition's media, the second the one asked for. A wanted 5 fits
// nothing and a wanted 0 fits everything. Media 1 and 2 also fit a wanted 3, but not each other.
// Media 3 fits any wanted value except 4 and 5.
bool isCompatible(int32_t media, int32_t wanted)
{
    return wanted != 5
           && (wanted == media || wanted == 0 || ((media == 1 || media == 2) && wanted == 3)
               || (media == 3 && wanted != 4));
}

// The entry's text: the definition's shown name; preset colours show the
// seed colours' names in Japanese.
template <typename Define>
std::wstring entryText(const Define& define)
{
    return define.getDisplayName();
}
// For preset colours this plain overload wins over the template. It has to stand above
// fillGrouped(): the arguments belong to namespace Effect, so a lookup by argument would not find
// a function declared here later.
std::wstring entryText(const Effect::PresetColorDefine& define)
{
    return Effect::shownPresetColorName(define.colorName);
}

// The list's order is kept, and a submenu appears where its first visible entry comes up. Testing
// hide before asking for the submenu avoids creating one that would stay empty. An empty current
// marks nothing.
template <typename Define, typename Action>
void fillGrouped(const Window::BaseMenu& menu, const std::vector<Define*>& sorted, Action action,
                 const std::function<bool(Define&)>& current = {})
{
    LabelPathMap paths;
    for (Define* define : sorted) {
        if (define->hide)
            continue;
        Window::BaseMenu target = getLabelSubMenu(define->getLabel(), menu, paths);
        Window::MenuItem entry = target.insertItem(entryText(*define), [define, action] { action(*define); });
        if (current && current(*define))
            markEntry(entry, menu);
    }
}

// The list is taken by value, so sorting it leaves the caller's alone. The sort is stable: entries
// of equal order stay as they were gathered. The action runs after this function has returned and
// therefore captures copies, not references.
void fillSwitch(const Window::BaseMenu& menu, const Edit::ObjectPtr& object,
                const std::shared_ptr<Effect::EffectBase>& current, std::vector<Effect::EffectMenuDefine*> list,
                const std::shared_ptr<Effect::EffectBase>& target, bool replace)
{
    Effect::EffectService& registry = *Effect::EffectService::getInstance();
    const std::wstring label = registry.findEffect(current->name).label;
    std::stable_sort(list.begin(), list.end(),
                     [](const Effect::EffectMenuDefine* a, const Effect::EffectMenuDefine* b) { return a->order < b->order; });
    for (Effect::EffectMenuDefine* define : list) {
        if (define->hide || define->label != label)
            continue;
        Window::MenuItem entry = menu.insertItem(define->getDisplayName(), [define, object, target, replace] {
            define->addEffect(*object, target, replace);
        });
        entry.setRadioCheck();
        if (define->isSameEffect(*current))
            entry.setChecked(true);
    }
}

std::vector<Effect::EffectMenuDefine*> definitionsOfRole(uint8_t role, int32_t media)
{
    Effect::EffectService& registry = *Effect::EffectService::getInstance();
    std::vector<Effect::EffectMenuDefine*> list;
    // The binding must stay a reference, because the addresses stored in the list have to point
    // into the registry. Aliases come after the effects, and so follow them when fillSwitch()
    // finds equal orders.
    for (auto& [name, define] : registry.getEffects()) {
        auto& entry = const_cast<Effect::EffectDefine&>(define);
        if (!entry.isMenuExcluded() && entry.getRole() == role && isCompatible(entry.getMedia(), media))
            list.push_back(&entry);
    }
    for (const auto& alias : registry.getAliases())
        if (!alias->isMenuExcluded() && alias->getRole() == role && isCompatible(alias->getMedia(), media))
            list.push_back(alias.get());
    return list;
}

} // namespace

// Marks the top-level entry that leads to holder, however deep it lies. For a holder B inside
// submenu A, the walk goes from B up through its QObject parents until it meets A's menu, and A's
// entry gets the check. A holder that is the top menu itself has no such entry.
void markSubMenuEntry(QMenu* holder, const Window::BaseMenu& top)
{
    if (!holder || holder == top.menu())
        return;
    for (QAction* action : top.menu()->actions()) {
        QMenu* sub = action->menu();
        if (!sub)
            continue;
        // A nested label's menu hangs below the top menu's entry.
        bool leads = sub == holder;
        for (QObject* up = holder->parent(); !leads && up; up = up->parent())
            leads = up == sub;
        if (leads) {
            Window::setRadioCheckLook(action);
            action->setChecked(true);
        }
    }
}

// Walks the label piece by piece and creates only the submenus that are not yet in paths. For
// "A\B" it makes A and then B inside it; a later "A\C" finds A and adds just C. Keys are whole
// paths, so a B under another parent stays separate. One map must serve all labels of one menu and
// no other menu.
Window::BaseMenu getLabelSubMenu(const std::wstring& label, const Window::BaseMenu& menu, LabelPathMap& paths)
{
    if (label.empty())
        return menu;
    Window::BaseMenu current = menu;
    std::wstring path;
    size_t begin = 0;
    bool first = true;
    while (true) {
        const size_t end = label.find(labelSeparator, begin);
        const std::wstring piece = label.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
        if (!first)
            path += labelSeparator;
        path += piece;
        first = false;
        auto found = paths.find(path);
        if (found == paths.end())
            found = paths.emplace(path, Window::BaseMenu(current, piece)).first;
        current = found->second;
        if (end == std::wstring::npos)
            break;
        begin = end + 1;
    }
    return current;
}

void createObjectMenu(const Window::BaseMenu& menu, int32_t layer, int32_t frame, int32_t code)
{
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    if (!registry)
        return;
    std::vector<Effect::EffectMenuDefine*> list = registry->getEffectMenuList(static_cast<uint8_t>(code), 0, 0);
    const bool asFilterObject = code == ObjectMenuFilterObject;
    fillGrouped<Effect::EffectMenuDefine>(menu, list, [layer, frame, asFilterObject](Effect::EffectMenuDefine& d) {
        d.createObject(layer, frame, asFilterObject);
    });
}

void createFilterEffectMenu(const Window::BaseMenu& menu, const Edit::ObjectPtr& object, int32_t code, int32_t media,
                            const std::shared_ptr<Effect::EffectBase>& target)
{
    if (!object)
        return;
    Effect::EffectService& registry = *Effect::EffectService::getInstance();
    std::vector<Effect::EffectMenuDefine*> list =
        registry.getEffectMenuList(static_cast<uint8_t>(code), static_cast<uint8_t>(media), 0);
    std::shared_ptr<Effect::EffectBase> current;
    const auto& chain = object->effects;
    // An input is looked up in the first place of the chain, an output in the second, and the
    // latter only if an input comes first. Any other code leaves current empty, and no entry is
    // marked.
    if (code == roleInput && !chain.empty() && chain[0]->role == roleInput)
        current = chain[0];
    else if (code == roleOutput && chain.size() >= 2 && chain[0]->role == roleInput)
        current = chain[1];
    fillGrouped<Effect::EffectMenuDefine>(
        menu, list, [object, target](Effect::EffectMenuDefine& d) { d.addEffect(*object, target, false); },
        current ? std::function<bool(Effect::EffectMenuDefine&)>(
                      [current](Effect::EffectMenuDefine& d) { return d.isSameEffect(*current); })
                : std::function<bool(Effect::EffectMenuDefine&)>());
}

void createSwitchFilterMenu(const Window::BaseMenu& menu, const Edit::ObjectPtr& object,
                            const std::shared_ptr<Effect::EffectBase>& current)
{
    if (!object || !current || object->effects.empty())
        return;
    const auto& first = object->effects.front();
    // The view compares the characters of the name, not its address, and the null test must come
    // first because a view cannot be built from a null pointer.
    const bool inFilterObject = first->name && std::wstring_view(first->name) == Effect::EffectName::FilterObject;
    Effect::EffectService& registry = *Effect::EffectService::getInstance();
    auto list = registry.getEffectMenuList(inFilterObject ? ObjectMenuFilterInFilterObject : ObjectMenuFilter,
                                           current->media, 0);
    // The current effect is passed as target with replace set, unlike the input and control menus,
    // which pass no target and false.
    fillSwitch(menu, object, current, std::move(list), current, true);
}

void createSwitchInputMenu(const Window::BaseMenu& menu, const Edit::ObjectPtr& object,
                           const std::shared_ptr<Effect::EffectBase>& current)
{
    if (!object || !current)
        return;
    fillSwitch(menu, object, current, definitionsOfRole(roleInput, current->media), nullptr, false);
}

void createSwitchControlMenu(const Window::BaseMenu& menu, const Edit::ObjectPtr& object,
                             const std::shared_ptr<Effect::EffectBase>& current)
{
    if (!object || !current)
        return;
    fillSwitch(menu, object, current, definitionsOfRole(roleControl, current->media), nullptr, false);
}

void createMovementMenu(const Window::BaseMenu& menu, Effect::EffectItemNumber& item,
                        std::function<void(Effect::MovementDefine&)> chosen)
{
    Effect::EffectService& registry = *Effect::EffectService::getInstance();
    std::vector<Effect::MovementDefine*> list = registry.getSortedMovementList(item.movementMenuHook);
    Effect::MovementBase* current = item.movement;
    // Definitions are matched by the address of their movement. An item without a movement
    // therefore marks a definition whose movement is null, if there is one.
    fillGrouped<Effect::MovementDefine>(
        menu, list, [chosen](Effect::MovementDefine& d) { chosen(d); },
        [current](Effect::MovementDefine& d) { return d.movement.get() == current; });
}

void createPresetColorMenu(const Window::BaseMenu& menu, std::function<void(Effect::PresetColorDefine&)> chosen)
{
    auto* registry = Effect::EffectService::getInstance();
    if (!registry)
        return;
    fillGrouped<Effect::PresetColorDefine>(menu, registry->paletteManager.getSortedPresetColorList(),
                                           [chosen](Effect::PresetColorDefine& d) { chosen(d); });
}

void createFontMenu(const Window::BaseMenu& menu, std::function<void(Media::FontDefine&)> chosen,
                    const std::wstring& current)
{
    auto* direct2D = System::Singleton<Media::Direct2DService>::instance();
    if (!direct2D)
        return;
    // The mark goes by getName(), while the entry shows getDisplayName(). Capturing current by
    // reference is enough because the test runs only while the menu is being filled; chosen is
    // needed later and is copied.
    fillGrouped<Media::FontDefine>(
        menu, direct2D->fontManager.getFontMenuList(), [chosen](Media::FontDefine& d) { chosen(d); },
        [current](Media::FontDefine& d) { return d.getName() == current; });
}

} // namespace Component
