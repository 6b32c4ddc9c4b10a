#pragma once

#include <cstdint>

namespace Plugin {

// What the general plug-ins' sections ask of the timeline window: the layer
// and frame under a screen point or under the mouse pointer. The window side
// registers its implementation with the general plug-in service at start-up
// and clears it when the timeline goes; with nothing registered no point
// lies over the timeline. Main thread only.
class TimelinePointLink {
public:
    virtual ~TimelinePointLink() = default;

    // The layer and frame under the screen point (each 0 or more); true when
    // the point lies inside the timeline's object area.
    virtual bool screenPointToLayerFrame(int32_t x, int32_t y, int32_t& layer, int32_t& frame) = 0;
    // The same for the mouse pointer's position.
    virtual bool mousePositionLayerFrame(int32_t& layer, int32_t& frame) = 0;
};

} // namespace Plugin
