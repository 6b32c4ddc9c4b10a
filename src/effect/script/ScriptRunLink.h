#pragma once

#include "effect/EffectBase.h"

namespace Render {
struct ObjectSectionTime;
}

#include <string>

namespace Effect {

class EffectItemNumber;
class ScriptEffect;
class ScriptMovement;

// How a script effect runs its script. The script engine lives in a
// library above this one; it installs the link at start-up, before the
// first render. `run` runs `body` for the effect at the context with
// `image` as the object image and leaves in `image` the object image the
// script left (none when it drew the object itself or made none). A script
// error throws with the Lua message after the engine logged it; `image`
// then holds the object image as the script last had it.
struct ScriptRunLink {
    using Run = void (*)(ScriptEffect& effect, Render::RenderObjectContext& context, ImagePointer& image,
                         const std::string& body);
    Run run = nullptr;
    // Runs a movement script for one value of `item`; errors throw.
    using RunMovement = double (*)(const ScriptMovement& movement, const EffectItemNumber& item,
                                   const Render::ObjectSectionTime& section,
                                   const Render::RenderObjectContext& context);
    RunMovement runMovement = nullptr;
    // Runs a scene-change script with the before picture as `image` and
    // the progress the script reads as getvalue("scenechange").
    using RunSceneChange = void (*)(ScriptEffect& effect, Render::RenderObjectContext& context, ImagePointer& image,
                                    const std::string& body, float progress);
    RunSceneChange runSceneChange = nullptr;
    // Runs `body` for the effect at the context without an object image
    // and gives back the text the script emitted with `mes`; errors throw.
    using RunText = std::wstring (*)(ScriptEffect& effect, Render::RenderObjectContext& context,
                                     const std::string& body);
    RunText runText = nullptr;
};

// The installed link; `run` is null until start-up installs it.
ScriptRunLink& scriptRunLink();

} // namespace Effect
