/*
 * Keeps a zoom value within the level table's bounds and moves it level by level; values pass
 * through the installed validator before they are stored.
 */
#include "edit/FrameZoom.h"

#include <algorithm>

namespace Edit {

void FrameZoom::clampValidator(int& v)
{
    v = std::clamp(v, minimum, maximum);
}

FrameZoom FrameZoom::makeDefault()
{
    FrameZoom zoom;
    zoom.setValidator(&FrameZoom::clampValidator);
    return zoom;
}

void FrameZoom::setValidator(std::function<void(int&)> validate)
{
    validator = std::move(validate);
    // Runs the current value through the new validator at once, so a value set earlier obeys it
    // too.
    if (validator)
        setValue(value);
}

void FrameZoom::setValue(int v)
{
    if (validator)
        validator(v);
    // Stored only after validation, so a reader on another thread sees no unclamped number.
    value = v;
}

int FrameZoom::findLevelIndex(int v)
{
    return static_cast<int>(std::lower_bound(levels.begin(), levels.end(), v) - levels.begin());
}

FrameZoom FrameZoom::step(const FrameZoom& zoom, int delta)
{
    // A value between two levels counts as the lower one, so a delta of 1 lands on the level just
    // above it.
    int i = findLevelIndex(zoom.value);
    if (i < static_cast<int>(levels.size()) && zoom.value < levels[i])
        --i;
    FrameZoom result;
    result.value = levels[std::clamp(i + delta, 0, static_cast<int>(levels.size()) - 1)];
    result.setValidator(&FrameZoom::clampValidator);
    return result;
}

int FrameZoom::visibleFrames(int widthPixels) const
{
    // The 64-bit product keeps wide widths from overflowing; 1920 pixels at 10000 give 1921.
    return static_cast<int>(static_cast<long long>(widthPixels) * 10000 / std::max<int>(value, 1)) + 1;
}

} // namespace Edit
