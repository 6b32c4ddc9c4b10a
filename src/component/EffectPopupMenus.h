#pragma once

#include "edit/Object.h"
#include "window/Menu.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Effect {
class EffectBase;
class EffectItemNumber;
class MovementDefine;
class PresetColorDefine;
} // namespace Effect
namespace Media {
class FontDefine;
}

namespace Component {

// The role codes of the object-creation menus: media objects (inputs,
// controls and object aliases), filter effects standing alone, filter
// objects, and the filters inside a filter object.
enum ObjectMenuKind : int32_t {
    ObjectMenuMedia = 200,
    ObjectMenuFilter = 201,
    ObjectMenuFilterObject = 202,
    ObjectMenuFilterInFilterObject = 203,
};

// The sub-menus made while one popup is filled, by cumulative label path.
using LabelPathMap = std::map<std::wstring, Window::BaseMenu>;

// The menu an entry with the label goes into: the popup itself for an empty
// label, otherwise nested sub-menus named by the label's pieces between
// backslashes, made on first use and shared by later entries.
Window::BaseMenu getLabelSubMenu(const std::wstring& label, const Window::BaseMenu& menu, LabelPathMap& paths);
// Gives the entry of `top` that leads to `holder` (the sub-menu itself or
// one of its ancestors) the bullet look and a check; nothing when `holder`
// is `top`.
void markSubMenuEntry(QMenu* holder, const Window::BaseMenu& top);

// Objects of the role code's effects and aliases at (layer, frame), grouped
// by their labels; a filter object is made for ObjectMenuFilterObject.
void createObjectMenu(const Window::BaseMenu& menu, int32_t layer, int32_t frame, int32_t code);
// Effects of the role code and media for the object; the chosen one is
// added after `target` (or at its place in the chain without one).
void createFilterEffectMenu(const Window::BaseMenu& menu, const Edit::ObjectPtr& object, int32_t code,
                            int32_t media, const std::shared_ptr<Effect::EffectBase>& target);
// Filters with the current filter's label; the chosen one replaces it.
void createSwitchFilterMenu(const Window::BaseMenu& menu, const Edit::ObjectPtr& object,
                            const std::shared_ptr<Effect::EffectBase>& current);
// Inputs (role 1) or controls (role 4) with the current effect's label.
void createSwitchInputMenu(const Window::BaseMenu& menu, const Edit::ObjectPtr& object,
                           const std::shared_ptr<Effect::EffectBase>& current);
void createSwitchControlMenu(const Window::BaseMenu& menu, const Edit::ObjectPtr& object,
                             const std::shared_ptr<Effect::EffectBase>& current);
// Movements for a number item; the item's movement is marked.
void createMovementMenu(const Window::BaseMenu& menu, Effect::EffectItemNumber& item,
                        std::function<void(Effect::MovementDefine&)> chosen);
void createPresetColorMenu(const Window::BaseMenu& menu, std::function<void(Effect::PresetColorDefine&)> chosen);
void createFontMenu(const Window::BaseMenu& menu, std::function<void(Media::FontDefine&)> chosen,
                    const std::wstring& current);

} // namespace Component
