#pragma once

#include <cstdint>

namespace Edit {
class Object;
}

namespace Render {

// Where a moment lies in an object's sections.
struct ObjectSectionTime {
    int32_t index = 0;    // the section holding the frame, from 0
    int32_t count = 1;    // section starts + 1
    double time = 0.0;    // frames since the start of that section
    int32_t length = 1;   // frames of that section, at least 1
    double progress = 0.0; // over the whole object: 0 at its start, 1 at its end
};

// The section time of an object at a frame (which picks the section) and a
// frame position (which may carry a sub-frame part).
void getObjectSectionTime(ObjectSectionTime& out, const Edit::Object& object, int32_t frame, double time);

} // namespace Render
