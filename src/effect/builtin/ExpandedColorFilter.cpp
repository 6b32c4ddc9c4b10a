/*
 * Lets a row of these filters supply the colours of the effect in front of them. The image passes
 * through untouched; the work is in the static lookup, which finds the item's owner in the
 * object's effect list, counts the colour items before it and takes the filter at that place in
 * the row.
 */
#include "effect/builtin/ExpandedColorFilter.h"

#include "edit/Object.h"
#include "effect/EffectItemColor.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace Effect {

namespace {

bool isColorItem(const EffectItem* item)
{
    return item && (item->kind == EffectItem::KindColor || item->kind == EffectItem::KindColorUnset);
}

// Rounds and clamps before narrowing, since 256 cast straight to uint8_t would wrap to 0.
uint8_t channel(const EffectItemNumber& item, const Render::RenderObjectContext& context)
{
    return uint8_t(std::clamp<long>(std::lround(item.getValue(context)), 0, 255));
}

} // namespace

ExpandedColorFilter::ExpandedColorFilter() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"色調整")
{
    filterObject = 1;
}

ImagePointer ExpandedColorFilter::filterVideo(Render::RenderObjectContext&, ImagePointer image) { return image; }

bool ExpandedColorFilter::getItemColor(const Render::RenderObjectContext& context, const EffectItemColor& item,
                                       std::array<uint8_t, 3>& rgb)
{
    if (!context.object)
        return false;
    const auto& effects = context.object->effects;
    for (size_t i = 0; i < effects.size(); ++i) {
        const EffectBase* owner = effects[i].get();
        if (!owner)
            continue;
        // The item is matched by address, so a copy of it would not be found and would keep its
        // own colour.
        const auto at = std::find(owner->items.begin(), owner->items.end(), &item);
        if (at == owner->items.end())
            continue;
        // Unset colour items count too. For items colour A, number, colour B, the count for B is
        // 1, so B takes the second filter of the row.
        const auto before = size_t(std::count_if(owner->items.begin(), at, isColorItem));
        // An input's output follows it in the list.
        size_t j = i + (owner->role == RoleInput ? 2 : 1);
        for (size_t run = 0; j < effects.size(); ++j, ++run) {
            const auto* expanded = dynamic_cast<const ExpandedColorFilter*>(effects[j].get());
            // Another kind of effect, or an empty entry, ends the row: with two filters, a third
            // colour item keeps its own colour.
            if (!expanded)
                return false;
            if (run == before) {
                rgb = {channel(expanded->red, context), channel(expanded->green, context),
                       channel(expanded->blue, context)};
                return true;
            }
        }
        return false;
    }
    return false;
}

} // namespace Effect
