#pragma once

#include "edit/Object.h"

#include <memory>

namespace Effect {
class EffectBase;
}

namespace Component {

// The block header's switches, each one undo step on the object with a log
// line; nothing happens without an object.
// The effect's disabled flag := not enable.
void setEnableEffect(const Edit::ObjectPtr& object, const std::shared_ptr<Effect::EffectBase>& effect, bool enable);
// The effect's lock flag (an input's output effect follows it).
void setLockEffect(const Edit::ObjectPtr& object, const std::shared_ptr<Effect::EffectBase>& effect, bool lock);
// Clipping and camera control exclude each other: turning one on turns the
// other off.
void setEnableClippingObject(const Edit::ObjectPtr& object, bool enable);
void setEnableCameraObject(const Edit::ObjectPtr& object, bool enable);

} // namespace Component
