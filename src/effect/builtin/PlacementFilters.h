#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <cstdint>
#include <memory>

namespace Effect {

// The filters of "配置" that multiply an object: as one image handed on, or
// as separately drawn pieces. For pieces the filter itself runs the rest of
// the object's filters once per piece, each with its own position and
// index, draws each through the object's output and ends the chain with no
// image.

// "画像ループ": repeats the image in a grid, shifted by an offset.
class ImageLoop : public SharedResourceEffectOf<ImageLoop> {
public:
    static constexpr const wchar_t* Name = L"画像ループ";

    struct CommonResource : Resource::ShaderStateResource, Resource::ShaderResource {
        CommonResource();
        Media::PixelShader shader;
    };

    ImageLoop();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber countX{items, L"横回数", 1, 1, 100, 1};
    EffectItemNumber countY{items, L"縦回数", 1, 1, 100, 1};
    EffectItemNumber offsetX{items, L"オフセットX", 0, -10000, 10000, 0.001};
    EffectItemNumber offsetY{items, L"オフセットY", 0, -10000, 10000, 0.001};
    EffectItemCheck individual{items, L"個別オブジェクト", false};

    std::shared_ptr<CommonResource> resource;

private:
    // The input repeated cx × cy times, shifted by (du, dv) images.
    ImagePointer repeat(Media::ResourceBuffer& image, uint32_t cx, uint32_t cy, float du, float dv);
};

// "オブジェクト分割": cuts the image into a grid of pieces drawn one by one.
class ObjectDivide : public EffectOf<ObjectDivide> {
public:
    static constexpr const wchar_t* Name = L"オブジェクト分割";

    ObjectDivide();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber countX{items, L"横分割数", 10, 1, 100, 1};
    EffectItemNumber countY{items, L"縦分割数", 10, 1, 100, 1};
};

} // namespace Effect
