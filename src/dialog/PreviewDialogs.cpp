/*
 * Asks for a pair of preview values with two bounded number fields each, starting from the
 * caller's values and writing back only after create returns true.
 */
#include "dialog/PreviewDialogs.h"

#include "dialog/DialogItemNumber.h"

namespace Dialog {

bool LevelMeterDialog::open(int& red, int& yellow, QWidget* owner)
{
    DialogItemInteger* redItem = addInteger(L"音量レベル(赤)のしきい値 [dB]", red, MinimumThreshold, MaximumThreshold);
    DialogItemInteger* yellowItem =
        addInteger(L"音量レベル(黄)のしきい値 [dB]", yellow, MinimumThreshold, MaximumThreshold);
    // The items have to outlive create, since the results are read from them after it returns.
    if (!create(0, owner))
        return false;
    red = redItem->value;
    yellow = yellowItem->value;
    return true;
}

bool GridCameraDialog::open(float& step, float& range, QWidget* owner)
{
    DialogItemNumber* stepItem = addNumberFloat(L"表示間隔", step, MinimumStep, MaximumStep);
    DialogItemNumber* rangeItem = addNumberFloat(L"表示範囲", range, MinimumRange, MaximumRange);
    if (!create(0, owner))
        return false;
    step = float(stepItem->value);
    range = float(rangeItem->value);
    return true;
}

} // namespace Dialog
