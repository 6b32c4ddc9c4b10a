#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "effect/EffectItem.h"
#include "menu/OptionList.h"

namespace Effect {

// A choice from a list of options (kind 8). Its value is an option value;
// its text is the option's label, so saved files do not depend on the
// numbering.
class EffectItemSelect : public EffectItem {
public:
    // An option list, built once and never changed afterwards.
    using SharedList = Menu::OptionList;

    // On a program-wide list.
    EffectItemSelect(EffectItemList& owner, ItemName name, int32_t value, const SharedList* list,
                     uint8_t kind = KindSelect);
    // On a list the item shares (scripts and plug-ins).
    EffectItemSelect(EffectItemList& owner, ItemName name, int32_t value, std::shared_ptr<const SharedList> list,
                     uint8_t kind = KindSelect);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES
    void fromLegacyString(const std::string& text, const std::wstring& key, const std::wstring& effectName,
                          bool isNumber) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;

    const SharedList* list;
    int32_t value;
    std::shared_ptr<const SharedList> listOwner;

protected:
    EffectItemSelect(const EffectItemSelect& source, int);
};

// A choice shown as a row of buttons (kind 9).
class EffectItemSelectButton : public EffectItemSelect {
public:
    EffectItemSelectButton(EffectItemList& owner, ItemName name, int32_t value, const SharedList* list,
                           float left, float right);

    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;

    float left;
    float right;
};

// Reads a legacy option number (at most two digits) as the option value;
// a value without an option gives the list's smallest. False when the text
// is no such number.
bool readLegacyOption(const EffectItemSelect::SharedList& list, const std::string& text, int32_t& value);

} // namespace Effect

namespace Effect {

// A font (kind 16), chosen from the registered fonts by family name.
class EffectItemFontSelect : public EffectItemSelect {
public:
    // Without a name the value is the style's default family. A name that
    // is not registered throws std::out_of_range.
    EffectItemFontSelect(EffectItemList& owner, ItemName name, const wchar_t* defaultFont = nullptr);

    // The registered fonts in their sorted order, built on first use once the
    // fonts are registered; `defaultValue` receives the default family's
    // position (0 when it is not registered).
    static const SharedList& getFontList(int32_t* defaultValue = nullptr);
};

} // namespace Effect
