#pragma once

namespace Edit {

class Object;

// The range value of an object's control effect: the number of layers below
// it that the control reaches (0 = all). 0 for an object without a control
// effect that carries a layer range.
int layerRangeValue(const Object& object);
// Writes that value; returns false when the object has no such item.
bool setLayerRangeValue(Object& object, int value);

} // namespace Edit
