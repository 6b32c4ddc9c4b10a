#pragma once

#include "system/ProgramTables.h"
#include "system/RelaxedAtomic.h"

#include <functional>

namespace Edit {

// Horizontal timeline scale in ten-thousandths of a pixel per frame: at
// 10000 one frame is one pixel wide.
struct FrameZoom {
    // The program's zoom levels, ascending; the first and last bound every zoom.
    static constexpr const auto& levels = System::ProgramTable::frameZoomLevels;
    static constexpr int minimum = levels.front();
    static constexpr int maximum = levels.back();

    // Read by plug-ins from any thread while the timeline changes it.
    System::RelaxedAtomic<int> value = 10000;
    std::function<void(int&)> validator;

    // The zoom every scene uses: 10000 clamped into 20 ... 100000.
    static FrameZoom makeDefault();
    static void clampValidator(int& value);

    void setValidator(std::function<void(int&)> validate);
    void setValue(int v);
    // Position of the first level not below the value.
    static int findLevelIndex(int value);
    // The zoom delta levels away, clamped to the table's ends.
    static FrameZoom step(const FrameZoom& zoom, int delta);
    // Frames visible in a timeline of the given width in pixels.
    int visibleFrames(int widthPixels) const;
};

} // namespace Edit
