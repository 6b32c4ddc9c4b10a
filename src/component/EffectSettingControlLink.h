#pragma once

#include "effect/SettingControlLink.h"

namespace Component {

// The item controls of the effect blocks as the effects customise them.
class EffectSettingControlLink : public Effect::SettingControlLink {
public:
    bool bindEffectCallback(EffectSetting& block, const Effect::EffectItem& item) override;
};

} // namespace Component
