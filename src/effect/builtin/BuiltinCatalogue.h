#pragma once

#include <cstdint>
#include <span>

namespace Effect {

class EffectService;

// One built-in effect in the fixed order of registration.
struct CatalogueEntry {
    const wchar_t* name;
    // Media times 256 plus role.
    uint16_t kind;
    uint8_t type;
    const wchar_t* category;
    bool filterObject;
    // Registers the effect; null while the effect is not built, which
    // leaves it out and keeps every other entry's order value.
    void (*add)(EffectService& service);
};

// Every built-in effect; entry n (counted from 1) is registered with the
// order value n + 8, after the nine built-in movements.
std::span<const CatalogueEntry> builtinCatalogue();

// The registration that start-up installs in the effect registry: every
// built entry of the catalogue in its order. An entry that fails is
// reported by the registry and left out; its order value stays used.
void registerBuiltinEffects(EffectService& service);

} // namespace Effect
