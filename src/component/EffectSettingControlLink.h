/*
 * Declares the link through which effects customise the rows of their settings block, looked up by
 * block and item.
 */
#pragma once

#include "effect/SettingControlLink.h"

namespace Component {

// The item controls of the effect blocks as the effects customise them.
class EffectSettingControlLink : public Effect::SettingControlLink {
public:
    bool bindEffectCallback(EffectSetting& block, const Effect::EffectItem& item) override;
    // False when the item has no number control; the converters are then not used.
    bool setValueConverter(EffectSetting& block, const Effect::EffectItem& item,
                           std::function<double(double, bool)> toDisplay,
                           std::function<double(double, bool)> fromDisplay, double step) override;
    // The button's callback keeps the reference to yuv, so yuv must outlive the row.
    bool addYuvButton(EffectSetting& block, const Effect::EffectItem& file, Effect::EffectItemYUV& yuv,
                      bool rangeFixed) override;
    bool displayPositionByFrame(const EffectSetting& block) const override;
};

} // namespace Component
