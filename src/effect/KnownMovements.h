#pragma once

#include <string>

namespace Effect {

class MovementBase;

// The movements that other code recognises by identity. The registry sets
// them once it has registered the built-in movements and clears them when it
// goes; they are null while no registry exists.
struct KnownMovements {
    static inline MovementBase* noMove = nullptr;      // "移動無し", the default of every number item
    static inline MovementBase* linearSpeed = nullptr; // "直線移動(時間制御)"
    static inline MovementBase* movieRange = nullptr;  // "再生範囲"
};

// The registered movement of that name; throws "not found movement." when
// there is none (or no registry).
MovementBase* findMovementByName(const std::wstring& name);

// The default movement; throws "not found movement." without a registry.
MovementBase* defaultMovement();

} // namespace Effect
