/*
 * Finds the section of an object that holds a frame, by binary search over section starts counted
 * from the object's start, and derives the position in it.
 */
#include "render/ObjectSectionTime.h"

#include <algorithm>

#include "edit/Object.h"

namespace Render {

void getObjectSectionTime(ObjectSectionTime& out, const Edit::Object& object, int32_t frame, double time)
{
    const auto& starts = object.sectionStarts;
    const int32_t s = object.start;
    const int32_t e = object.end;
    const auto n = static_cast<int32_t>(starts.size());
    // A frame on a section start belongs to the section it opens: with start 10, starts {5, 12}
    // and frame 15, the index is 1 and the length 7.
    const int32_t index = static_cast<int32_t>(std::upper_bound(starts.begin(), starts.end(), frame - s) - starts.begin());
    const int32_t sectionStart = index == 0 ? s : s + starts[index - 1];
    int32_t length;
    if (n == 0)
        length = e - s;
    else if (index == 0)
        length = starts[0];
    else if (index < n)
        length = starts[index] - starts[index - 1];
    else
        length = e - starts[n - 1] - s;
    out.index = index;
    out.count = n + 1;
    out.time = time - sectionStart;
    out.length = std::max(length, 1);
    out.progress = (time - s) / std::max(1, e - s);
}

} // namespace Render
