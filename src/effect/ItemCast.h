#pragma once

#include "effect/EffectItem.h"
#include "system/Exception.h"

namespace Effect {

// Items copy and compare values only with items of their own class (the
// same item of another instance of the effect, or its snapshot). A mismatch
// is refused rather than read as the wrong layout.
template <typename T>
const T& itemCast(const EffectItem& other, const char* place)
{
    const T* item = dynamic_cast<const T*>(&other);
    if (!item)
        throw System::Exception::message(place, "different item.");
    return *item;
}

template <typename T>
const T* itemCastIf(const EffectItem& other)
{
    return dynamic_cast<const T*>(&other);
}

} // namespace Effect
