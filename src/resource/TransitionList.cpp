#include "resource/TransitionList.h"

#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "media/RenderTargetDirect3D.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "resource/ColorBrush.h"
#include "resource/ImageFileSource.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/Log.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Resource {
namespace {

constexpr uint32_t clampSampler = 1;

[[noreturn]] void filterMissing(const char* className)
{
    throw System::Exception::message("Effect::EffectService::getDefaultEffect", "default effect not found",
                                     className);
}

// The name of a transition image: the text after the last separator and
// before the last point of it, all of it when there is no point.
std::wstring imageName(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t point = name.rfind(L'.');
    if (point != std::wstring::npos)
        name.erase(point);
    return name;
}

// The picture of an image wipe, from the image cache, so that a file is
// decoded once for every frame and size that asks for its mask. Without a
// cache (tools and tests that run none) it is decoded here.
std::shared_ptr<Media::ImageBuffer> readImage(const std::wstring& path)
{
    if (ImageFileSource* source = ImageFileSource::current())
        return source->getImageFile(path);
    if (System::Singleton<Media::ImageService>::instance() == nullptr)
        return nullptr;
    try {
        return Media::ImageService::Get().loadFromFile(path);
    } catch (const std::exception&) {
        // Logged where it was raised; the wipe has no mask.
        return nullptr;
    }
}

} // namespace

TransitionList::TransitionList(const PathDataList& paths)
{
    entries.reserve(6);
    auto add = [this](const wchar_t* name, const PathData* shape, float scale, std::wstring file, int32_t mode) {
        Entry entry;
        entry.name = name;
        entry.shape = shape;
        entry.scale = scale;
        entry.imageFile = std::move(file);
        entry.mode = mode;
        entry.filters = &filters;
        entries.push_back(std::move(entry));
    };
    add(L"ワイプ(円)", &paths[PathDataList::Circle], 1.4142135f, {}, GrowingShape);
    add(L"ワイプ(四角)", &paths[PathDataList::Diamond], 2.0f, {}, GrowingShape);
    add(L"ワイプ(時計)", &paths[PathDataList::Square], 1.0f, {}, Clock);
    add(L"ワイプ(横)", &paths[PathDataList::Square], 1.0f, {}, Horizontal);
    add(L"ワイプ(縦)", &paths[PathDataList::Square], 1.0f, {}, Vertical);
    add(L"ワイプ(星型)", &paths[PathDataList::Star], 3.0f, {}, GrowingShape);
    add(L"ワイプ(ハート)", &paths[PathDataList::Heart], 2.2f, {}, GrowingShape);

    const auto files = System::File::findFilesByPattern(L"%Transition%/*.png");
    for (const System::File::FileEntry* file : System::File::sortFileList(files)) {
        const std::wstring name = imageName(file->path);
        // A name with a line break could not be written into a project file.
        if (name.empty() || file->path.find_first_of(L"\r\n") != std::wstring::npos) {
            System::Log::warn("Resource::TransitionList::TransitionList", L"transition file skipped [%ls]",
                              file->path.c_str());
            continue;
        }
        Entry entry;
        entry.name = name;
        entry.imageFile = file->path;
        entry.filters = &filters;
        entries.push_back(std::move(entry));
    }

    for (size_t i = 0; i < entries.size(); ++i)
        list.addText(static_cast<int32_t>(i), entries[i].name);
}

std::unique_ptr<Media::ResourceBuffer> TransitionList::Entry::createMaskImage(uint32_t width, uint32_t height,
                                                                              float progress, int32_t softness,
                                                                              bool keepAspect) const
{
    if (width == 0 || height == 0 || width > Media::ResourceBuffer::MaxSide || height > Media::ResourceBuffer::MaxSide)
        return nullptr;
    // A progress from a broken parameter must not turn into sizes of NaN.
    const float p = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    const float d = static_cast<float>(std::max(softness, 0));
    if (shape == nullptr)
        return loadMaskImage(width, height, p, softness, keepAspect);

    auto* direct3D = Media::Direct3DService::Get();
    auto mask = Media::ResourceBuffer::createWithFormat(width, height, direct3D->pixelFormat);
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float opaque[4] = {0, 0, 0, 1};
    switch (mode) {
    case Clock:
        if (!filters || !filters->angleClip)
            filterMissing("Effect::AngleClipFilter");
        mask->clear(opaque);
        filters->angleClip(*mask, 90.0f, (1.0f - p) * -360.0f, 0.0f, 0.0f, d, false);
        return mask;
    case Horizontal:
        if (!filters || !filters->lineClip)
            filterMissing("Effect::LineClipFilter");
        mask->clear(opaque);
        filters->lineClip(*mask, -90.0f, 0.0f, (p - 0.5f) * W, 0.0f, d);
        return mask;
    case Vertical:
        if (!filters || !filters->lineClip)
            filterMissing("Effect::LineClipFilter");
        mask->clear(opaque);
        filters->lineClip(*mask, 0.0f, 0.0f, 0.0f, (p - 0.5f) * H, d);
        return mask;
    default:
        break;
    }

    if (d > 0 && (!filters || !filters->blur))
        filterMissing("Effect::BokashiFilter");
    if (p >= 1.0f) {
        // The wipe is complete. The shapes' scales cover the corners of most
        // masks, but the star's notches leave the top corners of square
        // masks (and of any mask when the aspect is not kept) uncovered.
        const float white[4] = {1, 1, 1, 1};
        mask->clear(white);
        if (d > 0)
            filters->blur(*mask, d, 0.0f, 2);
        return mask;
    }
    const float transparent[4] = {0, 0, 0, 0};
    mask->clear(transparent);
    float shapeWidth, shapeHeight;
    if (keepAspect) {
        shapeWidth = shapeHeight = p * std::max(W, H) * scale;
    } else {
        shapeWidth = p * W * scale;
        shapeHeight = p * H * scale;
    }
    if (shapeWidth > 0 && shapeHeight > 0) {
        Media::RenderTargetDirect3D target(*mask);
        Media::RenderTargetDirect3D::DrawPass pass(target);
        const auto geometry =
            shape->createPathGeometry((W - shapeWidth) / 2, (H - shapeHeight) / 2, shapeWidth, shapeHeight);
        const auto white = ColorBrush::create(nullptr, {1, 1, 1, 1});
        target.context().fillGeometry(*geometry, *white);
        pass.end();
    }
    if (d > 0)
        filters->blur(*mask, d, 0.0f, 2);
    return mask;
}

std::unique_ptr<Media::ResourceBuffer> TransitionList::Entry::loadMaskImage(uint32_t width, uint32_t height,
                                                                            float progress, int32_t softness,
                                                                            bool keepAspect) const
{
    if (width == 0 || height == 0 || width > Media::ResourceBuffer::MaxSide || height > Media::ResourceBuffer::MaxSide)
        return nullptr;
    const std::shared_ptr<Media::ImageBuffer> file = readImage(imageFile);
    if (!file)
        return nullptr;
    auto image = Media::ResourceBuffer::ResourceBufferFromImage(*file);

    auto* direct3D = Media::Direct3DService::Get();
    auto mask = Media::ResourceBuffer::createWithFormat(width, height, direct3D->pixelFormat);
    const float p = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    // The band in which the alpha rises is 2s wide in luminance; it sweeps
    // from above the brightest value at 0 to below the darkest at 1.
    const float s = (static_cast<float>(std::max(softness, 0)) + 16.0f) / 384.0f;
    const float t = 1.0f - (2.0f * s + 1.0f) * p + s;
    float constants[4] = {t - s, t + s, 1.0f, 1.0f};
    if (keepAspect) {
        // The image covers the mask with its own proportions, cut at the
        // sides or at top and bottom.
        const double l = (double(height) * file->width) / (double(width) * file->height);
        if (l >= 1)
            constants[2] = static_cast<float>(1.0 / l);
        else
            constants[3] = static_cast<float>(l);
    }
    Shader::ShaderList& shaders = *ShaderResource().shaderList;
    shaders.setConstants(constants, sizeof constants);
    const auto& sampler = (*ShaderStateResource().samplerStateList)[clampSampler].createResource();
    if (direct3D->currentSampler0 != sampler.get()) {
        direct3D->context->setSampler(Platform::Gpu::ShaderStage::Pixel, 0, sampler);
        direct3D->currentSampler0 = sampler.get();
    }
    shaders.pixelShaders[Shader::TransitionMask].drawTextureWithConstants(*mask, *image, shaders.constantBuffer);
    return mask;
}

} // namespace Resource
