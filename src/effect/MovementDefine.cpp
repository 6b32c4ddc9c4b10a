/*
 * Presents a movement as a menu entry: the untranslated name identifies it, and the display name
 * is translated again at each call.
 */
#include "effect/MovementDefine.h"

#include "effect/MovementBase.h"
#include "effect/Translation.h"

namespace Effect {

// The base is initialised before the member, so it reads the name while the parameter still holds
// the movement; only then is the pointer moved.
MovementDefine::MovementDefine(std::shared_ptr<MovementBase> movement, int32_t order)
    : Menu::MenuDefineBase("Movement", movement->name, order, L"", true), movement(std::move(movement))
{
}

std::wstring MovementDefine::getName() const
{
    return movement->name;
}

std::wstring MovementDefine::getDisplayName() const
{
    return translateEffectName(movement->name);
}

} // namespace Effect
