#pragma once

#include "effect/EffectPresetLink.h"

#include <functional>

namespace Component {

// The preset menu of the effect headers as a popup at the pointer. The
// preset dialog is the dialog side's: until one is given, it counts as
// cancelled.
class EffectPresetMenuLink : public Effect::EffectPresetLink {
public:
    using Dialog = std::function<bool(const std::wstring& title, std::wstring& name, std::wstring& group,
                                      int& targetAll, Effect::EffectPresetTargetList& targets,
                                      const std::vector<std::wstring>& groupChoices)>;

    int showPresetMenu(const Effect::PresetMenu& menu) override;
    bool openPresetDialog(const std::wstring& title, std::wstring& name, std::wstring& group, int& targetAll,
                          Effect::EffectPresetTargetList& targets,
                          const std::vector<std::wstring>& groupChoices) override;

    Dialog dialog;
};

} // namespace Component
