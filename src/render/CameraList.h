#pragma once

#include <memory>
#include <vector>

#include "render/RenderObjectContext.h"

namespace Edit {
class Object;
}

namespace Render {

// An object met under an open camera group: drawn when the group closes,
// with the context the walk had at its layer.
struct CameraEntry {
    RenderObjectContext context;
    std::shared_ptr<Edit::Object> object;
    float depth = 0.0f;
};

// The objects of the section's open camera group, in layer order.
class CameraList {
public:
    std::vector<CameraEntry> entries;
};

} // namespace Render
