#pragma once

#include "dialog/DialogTemplate.h"

namespace Dialog {

// The thresholds of the level meter's red and yellow zones, in dB.
class LevelMeterDialog : public DialogTemplate {
public:
    static constexpr int MinimumThreshold = -60;
    static constexpr int MaximumThreshold = 0;

    LevelMeterDialog() : DialogTemplate(L"音量レベルメーターの設定") {}
    // True when confirmed; then both values are replaced. The owner is the
    // window the dialog stands over (none: the main window).
    bool open(int& red, int& yellow, QWidget* owner = nullptr);
};

// The spacing and reach of the camera grid.
class GridCameraDialog : public DialogTemplate {
public:
    static constexpr double MinimumStep = 1.0;
    static constexpr double MaximumStep = 10000.0;
    static constexpr double MinimumRange = 10.0;
    static constexpr double MaximumRange = 100000.0;

    GridCameraDialog() : DialogTemplate(L"グリッド(カメラ制御)の設定") {}
    // True when confirmed; then both values are replaced.
    bool open(float& step, float& range, QWidget* owner = nullptr);
};

} // namespace Dialog
