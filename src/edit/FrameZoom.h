#pragma once

#include "system/RelaxedAtomic.h"

#include <array>
#include <functional>

namespace Edit {

// Horizontal timeline scale in ten-thousandths of a pixel per frame: at
// 10000 one frame is one pixel wide.
struct FrameZoom {
    static constexpr std::array<int, 27> levels = {20,    30,    40,    50,    75,    100,   150,   200,   300,
                                                   400,   500,   750,   1000,  1500,  2000,  3000,  4000,  5000,
                                                   7500,  10000, 15000, 20000, 30000, 40000, 50000, 75000, 100000};
    static constexpr int minimum = 20;
    static constexpr int maximum = 100000;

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
