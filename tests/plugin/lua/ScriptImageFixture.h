#pragma once

// Scripts working on a 2 x 2 object image and a 4 x 2 frame on the
// software device (images hold half floats: tolerance 2e-3).
#include "OnRenderWorker.h"
#include "ScriptRunFixture.h"

#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/FigureLoad.h"
#include "plugin/LuaScript.h"
#include "render/FrameFixture.h"
#include "render/ResourceCache.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ScriptTest {

using FrameFixture::Pixel;

constexpr float Tolerance = 2e-3f;
constexpr int FrameWidth = 4;
constexpr int FrameHeight = 2;
// The object image, premultiplied: opaque red, green at alpha 0.2,
// half-transparent white, clear.
const Pixel Red = {1, 0, 0, 1};
const Pixel FaintGreen = {0, 0.2f, 0, 0.2f};
const Pixel HalfWhite = {0.5f, 0.5f, 0.5f, 0.5f};
const Pixel Clear = {0, 0, 0, 0};
const Pixel Blue = {0, 0, 1, 1};

class ScriptImages : public ScriptRun {
protected:
    std::unique_ptr<Media::RenderBuffer> frame;
    Render::ResourceCache cache{1 << 20};
    std::unique_ptr<Media::ResourceBuffer> leftImage;
    std::string message;

    void SetUp() override
    {
        ScriptRun::SetUp();
        GpuTest::GpuServices::get();
        frame = FrameFixture::frame(FrameWidth, FrameHeight, Blue);
        context.view.frameSizeSource = frame.get();
        context.chain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
        context.resourceCache = &cache;
    }

    // Runs the body on the 2 x 2 object image; the script's error or "".
    std::string run(const std::string& body, const std::string& header = "")
    {
        return runOn(FrameFixture::image(2, 2, {Red, FaintGreen, HalfWhite, Clear}), body, header);
    }

    // Runs the body on the given object image; the script's error or "".
    std::string runOn(std::unique_ptr<Media::ResourceBuffer> image, const std::string& body,
                      const std::string& header = "")
    {
        return runOn(makeEffect(header), std::move(image), body);
    }

    // Runs the body on the given object image for an effect made before
    // (its shaders compiled once for all its runs); the error or "".
    std::string runOn(const std::shared_ptr<TestScriptEffect>& effect, std::unique_ptr<Media::ResourceBuffer> image,
                      const std::string& body)
    {
        object->effects = {std::make_shared<Effect::FigureLoad>(), std::make_shared<Effect::VideoOutput>(), effect};
        auto instance = Plugin::LuaInstance::createEffectInstance(*effect->resource()->engine, *effect, context);
        instance->setObjectBuffer(std::move(image));
        std::string error;
        try {
            instance->executeEffect(body);
        } catch (const std::exception& e) {
            error = e.what();
        }
        message = System::toUtf8(instance->message);
        leftImage = instance->takeObjectBuffer();
        return error;
    }

    // A script effect with an engine of its own ("lua" or "luaJIT"), so that
    // what one case leaves in the pooled state meets the next run of that
    // case only.
    std::shared_ptr<TestScriptEffect> freshEffect(const std::string& engine)
    {
        auto effect = makeEffect("");
        if (engine == "lua")
            effect->resource()->engine = std::make_shared<Plugin::LuaScript>();
        else
            effect->resource()->engine = std::make_shared<Plugin::LuaJitScript>();
        return effect;
    }

    // Runs `body` as the project's script text on the 2 x 2 object image on
    // the render object worker: the `mes` text, or "error: " and the error.
    std::string runProjectText(Render::RenderVideoWorker& worker, TestScriptEffect& effect, const std::string& body)
    {
        return onRenderWorker<std::string>(worker, [&] {
            object->effects = {std::make_shared<Effect::FigureLoad>(), std::make_shared<Effect::VideoOutput>(),
                               std::shared_ptr<Effect::EffectBase>(&effect, [](Effect::EffectBase*) {})};
            std::string result;
            try {
                auto instance = Plugin::LuaInstance::createEffectInstance(
                    *effect.resource()->engine, effect, context, Plugin::LuaInstance::TextSource::Project);
                instance->setObjectBuffer(FrameFixture::image(2, 2, {Red, FaintGreen, HalfWhite, Clear}));
                instance->executeEffect(body);
                result = System::toUtf8(instance->message);
            } catch (const std::exception& e) {
                result = std::string("error: ") + e.what();
            }
            object->effects.clear();
            return result;
        });
    }

    static void expectPixel(const Pixel& got, const Pixel& wanted, const std::string& what)
    {
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(got[c], wanted[c], Tolerance) << what << " channel " << c;
    }
};

} // namespace ScriptTest
