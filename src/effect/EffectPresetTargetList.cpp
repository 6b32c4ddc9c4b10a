/*
 * Looks up preset targets by effect name with a linear scan; getTarget serves callers that cannot
 * go on without one, the findTarget overloads those that can.
 */
#include "effect/EffectPresetTargetList.h"

#include "system/Exception.h"

namespace Effect {

const EffectPresetTargetList::Target& EffectPresetTargetList::getTarget(const std::wstring& name) const
{
    if (const Target* target = findTarget(name))
        return *target;
    throw System::Exception::message("Effect::EffectPresetTargetList::getTarget", "not found effect preset target.");
}

const EffectPresetTargetList::Target* EffectPresetTargetList::findTarget(const std::wstring& name) const
{
    for (const Target& target : targets)
        if (target.name == name)
            return &target;
    return nullptr;
}

// The pointer aims into targets, so adding or removing entries can invalidate it.
EffectPresetTargetList::Target* EffectPresetTargetList::findTarget(const std::wstring& name)
{
    for (Target& target : targets)
        if (target.name == name)
            return &target;
    return nullptr;
}

} // namespace Effect
