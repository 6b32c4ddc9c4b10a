#pragma once

// Filters that need the drawing-resource registry (figures, transitions,
// noise fields): the registry opened before the effect registry, so that
// the effects take its lists when they are made.
#include "FilterFixture.h"

#include "edit/Scene.h"
#include "resource/DrawingTestServices.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"

namespace FilterTest {

class ResourceFilters : public ::testing::Test {
protected:
    ResourceFilters()
    {
        ::Test::ensureGuiApplication();
        GpuTest::GpuServices::get();
        services = std::make_unique<::Test::DrawingServices>();
        Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects);
        registry = std::make_unique<Effect::EffectService>();
        Effect::EffectService::setBuiltinRegistration(nullptr);
        scene.videoRate = 10;
        scene.videoScale = 1;
    }
    ~ResourceFilters() override
    {
        registry.reset();
        services.reset();
    }

    template <typename T>
    std::shared_ptr<T> make()
    {
        return std::dynamic_pointer_cast<T>(registry->createEffect(T::Name));
    }

    // Runs an effect as the only filter of an object of frames 0 to 19 at
    // 10 frames a second, at a frame.
    ImagePointer runAt(const std::shared_ptr<Effect::EffectBase>& effect, int frame, ImagePointer image)
    {
        auto object = std::make_shared<Edit::Object>(0, 0, 19);
        object->effects = {effect};
        context = std::make_unique<Render::RenderObjectContext>();
        context->scene = &scene;
        context->frame = frame;
        context->time = frame;
        context->bindObject(object);
        return effect->filterVideo(*context, std::move(image));
    }

    // The alpha of an image of any format, through the plain copy pass.
    static std::vector<float> alphaOf(Media::ResourceBuffer& image)
    {
        Resource::ShaderResource shaders;
        auto copy = std::make_unique<Media::ResourceBuffer>(image.width, image.height);
        shaders.shaderList->pixelShaders[Shader::Copy].drawTexture(*copy, image);
        std::vector<float> alpha;
        for (const Pixel& p : FrameFixture::read(*copy))
            alpha.push_back(p[3]);
        return alpha;
    }

    void expectExtremesRender(const std::shared_ptr<Effect::EffectBase>& effect, const std::string& what)
    {
        ImagePointer empty = std::make_unique<Media::ResourceBuffer>(0, 0);
        EXPECT_NO_THROW(runAt(effect, 0, std::move(empty))) << what;
        const Image clear{6, 4, std::vector<Pixel>(24, Pixel{})};
        ImagePointer result;
        ASSERT_NO_THROW(result = runAt(effect, 1, upload(clear))) << what;
        if (!result)
            return;
        for (const Pixel& p : FrameFixture::read(*result))
            ASSERT_NEAR(p[3], 0.0f, 1e-3f) << what << " transparent stays transparent";
    }

    std::unique_ptr<::Test::DrawingServices> services;
    std::unique_ptr<Effect::EffectService> registry;
    std::unique_ptr<Render::RenderObjectContext> context;
    Edit::Scene scene{0, 0};
};

} // namespace FilterTest
