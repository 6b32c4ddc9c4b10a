#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effect/EffectBase.h"

namespace Effect {

// What a preset takes from an object's chain: one target per effect name
// from the preset's effect onwards, each with the items the user chose to
// include. The preset dialog edits the selections in place.
class EffectPresetTargetList {
public:
    struct Target {
        std::wstring name;            // registry name, once per list
        uint8_t inRange = 0;          // covered by a "self" preset
        PresetItemSelection selection; // (item name, included), item order
    };

    // The target of that effect name; throws "not found effect preset
    // target." when there is none.
    const Target& getTarget(const std::wstring& name) const;
    const Target* findTarget(const std::wstring& name) const;
    Target* findTarget(const std::wstring& name);

    std::vector<Target> targets;
};

} // namespace Effect
