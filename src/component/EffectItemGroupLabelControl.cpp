/*
 * Builds a heading row with a triangle icon and a text; a click on the icon and the row's own
 * click action both lead to toggle(). The row keeps no fold state of its own: it reads the hidden
 * flag of labelItem or, when that is null, of the effect's first item. toggle() flips that flag
 * and asks the setting panel for a rebuild, and each paint picks the triangle from the flag again.
 */
#include "component/EffectItemGroupLabelControl.h"

#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "component/StyleMetric.h"
#include "effect/EffectBase.h"

namespace Component {

namespace {

const float collapsedTriangle[] = {0.3f, 0.2f, 0.3f, 0.8f, 0.75f, 0.5f};
const float expandedTriangle[] = {0.2f, 0.3f, 0.8f, 0.3f, 0.5f, 0.75f};

} // namespace

EffectItemGroupLabelControl::EffectItemGroupLabelControl(Control::LayoutControl& parent,
                                                         const std::shared_ptr<Effect::EffectBase>& owner,
                                                         Effect::EffectItem* item, std::wstring text,
                                                         EffectSetting* settingBlock)
    : EffectItemBaseControl(parent, owner, settingRowHeight()), labelItem(item), block(settingBlock)
{
    const int32_t square = styleMetric("SettingItemHeight");
    icon = addChildWidget<Control::IconButtonControl>(&children, marginWidth, 0, square, -2);
    icon->icon = {collapsed() ? collapsedTriangle : expandedTriangle, nullptr, nullptr};
    icon->setClickCallback([this](Control::ButtonControl*) { toggle(); });
    label = addChildWidget<Control::TextControl>(&children, marginWidth + square + 2, 0, 0, -2, std::move(text),
                                                 Control::TextControl::Ellipsis);
    clickAction = [this] { toggle(); };
    children.updateLayout();
}

// With labelItem null and an effect without items there is nowhere to keep the flag, so the row
// counts as expanded and toggle() does nothing.
bool EffectItemGroupLabelControl::collapsed() const
{
    const Effect::EffectItem* flagItem = labelItem;
    if (!flagItem && !effect->items.empty())
        flagItem = effect->items.front();
    return flagItem && flagItem->hidden;
}

void EffectItemGroupLabelControl::toggle()
{
    Effect::EffectItem* flagItem = labelItem;
    if (!flagItem && !effect->items.empty())
        flagItem = effect->items.front();
    if (!flagItem)
        return;
    flagItem->hidden = flagItem->hidden ? 0 : 1;
    // This row is destroyed by the rebuild: it runs after the handler.
    if (setting)
        setting->postRebuild();
}

void EffectItemGroupLabelControl::procPaint()
{
    if (!canPaint())
        return;
    // The flag may have changed since construction, so the icon is chosen anew before the base
    // class paints.
    icon->icon = {collapsed() ? collapsedTriangle : expandedTriangle, nullptr, nullptr};
    EffectItemBaseControl::procPaint();
}

} // namespace Component
