#pragma once

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/script/ScriptEffectFixture.h"
#include "media/ResourceBuffer.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "render/RenderObjectContext.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ScriptTest {

// Script runs on one engine (the test parameter: "lua" or "luaJIT")
// through real script effects and instances: a scene at 30 frames per
// second, an object on layer 3 from frame 10 to 69 with the script effect
// first, and a render context at frame 25.
class ScriptRun : public ::testing::TestWithParam<const char*> {
protected:
    ScriptEffectServices services;
    ::Test::LogLines log;
    Edit::Scene scene{0, 0};
    std::shared_ptr<Edit::Object> object;
    Render::RenderObjectContext context;

    void SetUp() override
    {
        Plugin::registerScriptFunctions(services.scripts.service().luaFunctions());
        scene.videoRate = 30;
        scene.videoScale = 1;
        scene.width = 640;
        scene.height = 360;
        object = std::make_shared<Edit::Object>(2, 10, 69);
        context.scene = &scene;
        context.layer = 2;
        context.frame = 25;
        context.time = 25;
        context.bindObject(object);
    }

    // A script effect of `header`, run by the engine under test (chosen by
    // its header, so both engines follow the current object-value rules),
    // placed first on the object.
    std::shared_ptr<TestScriptEffect> makeEffect(const std::string& header,
                                                 const std::wstring& name = L"test script")
    {
        auto prototype = services.prototype(std::string("--script:") + GetParam() + "\n" + header, nullptr, name);
        prototypes.push_back(prototype);
        auto effect = ScriptEffectServices::instance(*prototype);
        object->effects = {effect};
        return effect;
    }

    // Runs `body` once for the effect; the instance's message text, or the
    // thrown error's text after "error: ".
    std::string run(TestScriptEffect& effect, const std::string& body)
    {
        try {
            auto instance = Plugin::LuaInstance::createEffectInstance(*effect.resource()->engine, effect, context);
            instance->executeEffect(body);
            lastLoaded = instance->loadedText();
            return System::toUtf8(instance->message);
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    }

    // Runs `body` as script text the project carries (a text's inline
    // script), in a project whose scripts the user allowed (a pooled state
    // with every library) or declined (a restricted state of its own): the
    // `mes` text, or "error: " and the error.
    std::string runProjectText(const std::string& body, bool allowed)
    {
        services.scripts.service().setProjectScriptsTrusted(allowed);
        auto effect = makeEffect("");
        try {
            auto instance = Plugin::LuaInstance::createEffectInstance(*effect->resource()->engine, *effect, context,
                                                                      Plugin::LuaInstance::TextSource::Project);
            instance->executeEffect(body);
            return System::toUtf8(instance->message);
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    }

    // A body's `mes` output for a script effect made from `header`.
    std::string runScript(const std::string& header, const std::string& body)
    {
        auto effect = makeEffect(header);
        return run(*effect, body);
    }

    std::vector<std::shared_ptr<TestScriptEffect>> prototypes;
    std::string lastLoaded;
};

} // namespace ScriptTest
