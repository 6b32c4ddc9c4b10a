#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Render {

// x rounded to the nearest integer, halves away from zero, kept inside 32
// bits (NaN gives 0), so that odd scene rates never overflow frame counts.
inline int32_t nearest(double x)
{
    if (std::isnan(x))
        return 0;
    return int32_t(std::clamp(std::round(x), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

} // namespace Render
