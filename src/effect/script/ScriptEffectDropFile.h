#pragma once

#include "effect/script/ScriptEffect.h"

namespace Effect {

// The file handling of the script effects made from script files (inputs,
// filters, camera and scene-change scripts): the script's first file
// parameter takes dropped files of any type, and a press on its row shows
// its path.
class ScriptEffectDropFile : public ScriptEffect {
public:
    using ScriptEffect::ScriptEffect;

    // A file set from outside (event 2) goes to the first file parameter;
    // the file action (event 100) shows its path. False for other events
    // and for a script without a file parameter.
    bool notifyEvent(const EffectEvent& event) override;
    // Any file, when the script has a file parameter.
    bool canAcceptFile(EffectItem* item, const std::wstring& path) override;
    void setupControl(Component::EffectSetting& setting) override;
};

} // namespace Effect
