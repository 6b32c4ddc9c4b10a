#pragma once

#include "edit/CommandLinks.h"

#include <string>
#include <utility>
#include <vector>

namespace Effect {

class EffectService;

// The registration of the script effects, which live in a library above
// the registry: start-up installs it before the registry is made.
struct ScriptRegistrationLink {
    // Registers (or, once registration finished, reloads) the scripts of
    // the install files and the script folders.
    void (*registerScripts)(EffectService& service) = nullptr;
    // Rows (information or name, kind) of the scripts of the script
    // folders, for the script information dialog.
    std::vector<std::pair<std::wstring, std::wstring>> (*folderList)(EffectService& service) = nullptr;
};

void setScriptRegistrationLink(const ScriptRegistrationLink& link);

// Reads the script files again: registered scripts take their new texts;
// scripts that were not registered at start-up stay out.
void reloadScriptEffects(EffectService& service);

// What the cache clearing command (Edit › キャッシュを破棄) reaches: the
// scripts of the running registry are read again.
class ScriptReloadLink : public Edit::ScriptEffectLink {
public:
    void registerScriptEffects() override;
};

} // namespace Effect
