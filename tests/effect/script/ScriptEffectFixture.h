#pragma once

#include "effect/EffectService.h"
#include "effect/script/ScriptEffect.h"
#include "plugin/LuaTestSupport.h"

#include <memory>
#include <string>

namespace ScriptTest {

// The smallest concrete script effect: a video filter that only carries a
// script, for tests of the header, the resource and script runs.
class TestScriptEffect : public Effect::ScriptEffect {
public:
    using ScriptEffect::ScriptEffect;

    std::shared_ptr<EffectBase> createInstance() const override
    {
        return std::make_shared<TestScriptEffect>(resource(), role, media);
    }
};

// The services a script effect needs (the script engines, and the effect
// registry that number items find their movements in) and ways to make
// prototypes and instances from a script text.
struct ScriptEffectServices {
    ::Test::ScriptServiceScope scripts;
    std::unique_ptr<Effect::EffectService> effects = std::make_unique<Effect::EffectService>();

    // A new running registry in place of the first (which registered what
    // was installed when the fixture was made).
    Effect::EffectService& remakeRegistry()
    {
        effects.reset();
        effects = std::make_unique<Effect::EffectService>();
        return *effects;
    }

    // A registered prototype of `body` named `name`; `engine` as the
    // registry would pass it (null = the default engine).
    std::shared_ptr<TestScriptEffect> prototype(const std::string& body, const char* engine = nullptr,
                                                const std::wstring& name = L"test script",
                                                uint8_t role = Effect::RoleFilter, std::wstring* label = nullptr)
    {
        auto resource = std::make_shared<Effect::ScriptEffect::CommonResource>(name);
        auto effect = std::make_shared<TestScriptEffect>(resource, role, Effect::MediaVideo);
        effect->setScriptData({name, body}, L"/scripts", label, engine);
        return effect;
    }

    // An instance as a new object gets it.
    static std::shared_ptr<TestScriptEffect> instance(const TestScriptEffect& prototype)
    {
        auto made = std::static_pointer_cast<TestScriptEffect>(prototype.createInstance());
        made->shareResource(prototype);
        return made;
    }
};

} // namespace ScriptTest
