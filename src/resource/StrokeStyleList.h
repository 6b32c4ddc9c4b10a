#pragma once

#include "media/ComResource.h"

#include "platform/draw2d/StrokeStyle.h"

#include <array>
#include <memory>

namespace Resource {

// The four stroke styles every window and effect shares, each made on
// first use.
class StrokeStyleList {
public:
    enum Index {
        Dot = 0,   // flat caps, dash 3 gap 3
        Dash = 1,  // flat caps, dashes
        Round = 2, // rounded caps and joins: outlined text and figures, icons
        Bevel = 3, // flat caps, bevelled joins
    };

    StrokeStyleList();

    const std::shared_ptr<Platform::Draw2D::StrokeStyle>& get(Index index) { return styles[index].createResource(); }

    std::array<Media::ComResource<Platform::Draw2D::StrokeStyle>, 4> styles;
};

} // namespace Resource
