#pragma once

#include <cstdint>

// The desktop's user settings and sizes the settings service reads once at
// start-up, in the units the program works with. Taken from the running
// GUI application when there is one, otherwise the usual desktop defaults.
namespace Platform::Desktop {

struct Metrics {
    int keyboardDelay = 1;     // repeat delay setting 0..3 (250 ms steps from 250 ms)
    int keyboardSpeed = 8;     // repeat speed setting 0..31 (about speed + 2 repeats a second)
    int caretBlinkTime = 500;  // ms per caret phase; a caret that does not blink gives INT32_MAX
    int dragWidth = 6;
    int dragHeight = 6;
    int doubleClickTime = 500; // ms
    int screenWidth = 1920;
    int screenHeight = 1080;
    int64_t installedMemoryKB = -1; // -1 when unknown
    int dpi = 96;
};

Metrics readMetrics();

} // namespace Platform::Desktop
