#pragma once

#include <cstdint>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
}

namespace Render {

// The layers below a control effect that its range item covers; an item of
// 0 (every layer) counts as Edit::Scene::reachAll, a negative one (only
// from a damaged file) as none.
int64_t getLayerCount(Effect::EffectBase& effect);

// The last layer a control object governs: its layer plus its first
// effect's layer count. With `onlyWithRange` the count is added only when
// the object carries a layer range.
int64_t getLastGovernedLayer(const Edit::Object& object, bool onlyWithRange);

} // namespace Render
