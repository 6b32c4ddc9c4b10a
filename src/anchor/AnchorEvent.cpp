/*
 * Copies a handle's drag data into an event that can outlast the list it came from, leaving
 * offsets, keys and refusal zero or false.
 */
#include "anchor/AnchorEvent.h"

namespace Anchor {

AnchorEvent::AnchorEvent(AnchorEventOwner* owner, const AnchorItem& item, int32_t mode)
    : owner(owner), object(item.object), effect(item.effect), targetId(item.targetId), flags(item.flags), mode(mode),
      matrix(item.matrix), position(item.position), currentPosition(item.currentPosition), handleA(item.handleA),
      handleB(item.handleB), anchorPosition(item.anchorPosition), name(item.name), index(item.index)
{
}

} // namespace Anchor
