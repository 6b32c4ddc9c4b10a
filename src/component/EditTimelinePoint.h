#pragma once

#include "plugin/TimelinePointLink.h"

namespace Component {

// The timeline panel's answer to the general plug-ins' layer-and-frame
// questions: the point is taken into the timeline window's client
// coordinates and read against the object area's rows and the scene's
// scroll position and zoom. Asks for the panel each time, so that a rebuilt
// timeline answers too; no panel or a hidden one answers false. Main
// thread only.
class EditTimelinePoint : public Plugin::TimelinePointLink {
public:
    bool screenPointToLayerFrame(int32_t x, int32_t y, int32_t& layer, int32_t& frame) override;
    bool mousePositionLayerFrame(int32_t& layer, int32_t& frame) override;
};

} // namespace Component
