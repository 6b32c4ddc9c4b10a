#pragma once

#include "effect/MovementBase.h"

#include <memory>
#include <string>

namespace Plugin {
class ScriptPlugin;
}

namespace Effect {

namespace Detail {
// Holds a script movement's name; a base listed before MovementBase so that
// the text exists when the movement's name pointer is taken.
struct ScriptMovementName {
    std::wstring text;
};
} // namespace Detail

// A movement whose value a Lua script computes (script files *.tra2, and
// the legacy *.tra that run on the engine "lua").
class ScriptMovement : private Detail::ScriptMovementName, public MovementBase {
public:
    explicit ScriptMovement(std::wstring scriptName);
    ~ScriptMovement() override;

    // Reads the header lines (--twopoint, --speed, --param, --timecontrol,
    // --script, --label, --information). A line that fails is logged and
    // ends the reading; the engine is chosen all the same, `engineName`
    // (null = the default engine) when no --script line named one.
    void makeScriptParams(std::wstring* label, const char* engineName);

    // Runs the script for the item at the context. A failure is logged at
    // WARN and gives 0.
    double getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                    const Render::RenderObjectContext& context) const override;

    const std::wstring& scriptName() const { return text; }

    std::wstring information;
    std::wstring folder;
    std::string body;
    std::shared_ptr<Plugin::ScriptPlugin> engine;
};

} // namespace Effect
