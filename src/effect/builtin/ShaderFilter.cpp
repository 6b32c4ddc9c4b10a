/*
 * Gives the shader filters their common steps: loading built-in shaders, allocating pass images,
 * reading item values within their ranges and running pixel or compute passes. The functions keep
 * no state of their own; they work through the Direct3D service, the effect registry and the
 * resource lists. Missing shaders, sampler lists and shader lists throw, while a missing effect
 * registry or figure list gives a neutral result. A compute pass expects images that
 * canBindStorage accepts, and reduce runs two pixel passes through an intermediate image.
 */
#include "effect/builtin/ShaderFilter.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectDefine.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectNames.h"
#include "effect/EffectService.h"
#include "media/ComputeShader.h"
#include "media/Direct3DService.h"
#include "media/PixelShader.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Objects.h"
#include "render/RenderObjectContext.h"
#include "resource/ResourceService.h"
#include "shader/BuiltinShaders.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/Exception.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>

namespace Effect::ShaderFilter {

namespace {

const Shader::BuiltinShader& blob(const char* name)
{
    const Shader::BuiltinShader* shader = Shader::findBuiltinShader(name);
    if (!shader)
        throw System::Exception::message("Effect::ShaderFilter::load", "built-in shader missing.", name);
    return *shader;
}


} // namespace

void load(Media::PixelShader& shader, const char* name)
{
    const Shader::BuiltinShader& b = blob(name);
    // The count is in 32-bit words and the loader takes bytes, so 100 words are passed as 400.
    shader.loadFromMemory(b.words, b.count * sizeof(uint32_t));
}

void load(Media::ComputeShader& shader, const char* name)
{
    const Shader::BuiltinShader& b = blob(name);
    shader.loadFromMemory(b.words, b.count * sizeof(uint32_t));
}

ImagePointer newImage(uint32_t width, uint32_t height)
{
    return std::make_unique<Media::ResourceBuffer>(width, height, Media::Direct3DService::Get()->pixelFormat);
}

bool isFilterObject(const Render::RenderObjectContext& context)
{
    if (!context.object || context.object->effects.empty() || !context.object->effects.front())
        return false;
    // The first effect is compared with the registered prototype. Without a registry or a
    // definition the answer is false, and keepsSize then depends on the check item alone.
    EffectService* registry = EffectService::getInstance();
    const EffectDefine* define = registry ? registry->findEffectIf(EffectName::FilterObject) : nullptr;
    return define && context.object->effects.front()->isSameEffect(*define->prototype);
}

bool keepsSize(const Render::RenderObjectContext& context, const EffectItemCheck& fixedSize)
{
    return fixedSize.value || isFilterObject(context);
}

double clampedValue(const EffectItemNumber& item, const Render::RenderObjectContext& context)
{
    const double value = item.getValue(context);
    const double scale = item.scale > 0 ? double(item.scale) : 1.0;
    // NaN has to be caught before std::clamp, which would hand it through unchanged.
    if (!std::isfinite(value))
        return item.getDefault();
    // The item's limits are whole numbers in scaled units: with a scale of 100, a maximum of 2000
    // means 20.0. Raising the upper limit to at least the minimum keeps low <= high, without which
    // std::clamp has undefined behaviour.
    const double low = double(item.minimum) / scale, high = double(std::max(item.minimum, item.maximum)) / scale;
    return std::clamp(value, low, high);
}

int32_t clampedInt(const EffectItemNumber& item, const Render::RenderObjectContext& context)
{
    return roundToInt(clampedValue(item, context));
}

bool isEmpty(const Media::ResourceBuffer* image)
{
    return !image || image->width == 0 || image->height == 0 || !image->texture;
}

void bindPixelSampler(size_t index)
{
    Resource::ShaderStateResource states;
    if (!states.samplerStateList)
        throw System::Exception::message("Effect::ShaderFilter::bindPixelSampler", "sampler list not installed.");
    auto* direct3D = Media::Direct3DService::Get();
    const auto& sampler = (*states.samplerStateList)[index].createResource();
    // The bound sampler is remembered by raw pointer to save repeated binds. Code that sets pixel
    // sampler 0 by another way must update currentSampler0 too, or a needed bind is skipped here.
    if (direct3D->currentSampler0 != sampler.get()) {
        direct3D->context->setSampler(Platform::Gpu::ShaderStage::Pixel, 0, sampler);
        direct3D->currentSampler0 = sampler.get();
    }
}

void upload(const std::shared_ptr<Platform::Gpu::Buffer>& buffer, const void* data)
{
    Media::Direct3DService::Get()->context->updateSubresource(buffer, data);
}

bool canBindStorage(const Media::ResourceBuffer& image)
{
    return image.texture && (image.texture->desc().bindFlags & Platform::Gpu::Bind::UnorderedAccess);
}

void computePass(Media::ComputeShader& shader, const std::shared_ptr<Platform::Gpu::Buffer>& constants,
                 Media::ResourceBuffer& source, Media::ResourceBuffer& target, uint32_t groupsX, uint32_t groupsY)
{
    using Platform::Gpu::ShaderStage;
    // The target's storage view is made on first use and kept on the image, so later passes into
    // the same image reuse it.
    if (!target.unorderedAccessView)
        target.createUnorderedAccessView();
    auto& device = *shader.Direct3D->context;
    device.setConstantBuffer(ShaderStage::Compute, 0, constants);
    device.csSetUnorderedAccessView(SourceSlot, source.readStorageView());
    device.csSetUnorderedAccessView(TargetSlot, target.unorderedAccessView);
    shader.dispatch(groupsX, groupsY, 1);
    // Both slots are emptied after the dispatch, because a texture still bound for unordered
    // access cannot be read as a shader resource by a following pass.
    device.csSetUnorderedAccessView(SourceSlot, nullptr);
    device.csSetUnorderedAccessView(TargetSlot, nullptr);
}

ImagePointer reduce(Media::ResourceBuffer& image, int32_t t)
{
    Resource::ShaderResource lists;
    if (!lists.shaderList)
        throw System::Exception::message("Effect::ShaderFilter::reduce", "shader list not installed.");
    Shader::ShaderList& shaders = *lists.shaderList;
    const int32_t constants[2] = {t, 0};
    // The shader gets t as given, while step is at least 1 so that the size divisions below cannot
    // divide by zero.
    const uint32_t w = image.width, h = image.height, step = uint32_t(std::max(t, 1));
    // Sizes round up so that a partial last block still gets a texel: 10 rows with a step of 4
    // give (10 + 3) / 4 = 3. Rows are reduced first, so the second pass has fewer texels to read.
    ImagePointer rows = newImage(w, (h + step - 1) / step);
    shaders.setConstants(constants, sizeof(constants));
    shaders.pixelShaders[Shader::BoxVertical].drawTextureWithConstants(*rows, image, shaders.constantBuffer);
    ImagePointer output = newImage((w + step - 1) / step, rows->height);
    shaders.setConstants(constants, sizeof(constants));
    shaders.pixelShaders[Shader::BoxHorizontal].drawTextureWithConstants(*output, *rows, shaders.constantBuffer);
    return output;
}

const Menu::OptionList* figureOptions()
{
    // The static empty list keeps the returned pointer valid and non-null when there is no
    // resource service.
    static const Menu::OptionList empty;
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    return resources ? &resources->figures.list : &empty;
}

double elapsedSeconds(const Render::RenderObjectContext& context)
{
    if (!context.object || !context.scene || context.scene->videoRate <= 0)
        return 0.0;
    // The frame rate is the fraction videoRate / videoScale. At 30 / 1, an object starting at
    // frame 30 and a time of 45.5 give 15.5 / 30, about 0.517 seconds.
    const double secondsPerFrame = double(context.scene->videoScale) / double(context.scene->videoRate);
    return (context.time - double(context.object->start)) * secondsPerFrame;
}

} // namespace Effect::ShaderFilter
