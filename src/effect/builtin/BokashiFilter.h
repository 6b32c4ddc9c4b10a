#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "media/ComputeShader.h"
#include "media/Direct3DService.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Effect {

// "ぼかし": the plain blur, and the owner of the shared separable box blur
// that the other filters, the scene change and the wipe masks reach
// through its registered prototype.
class BokashiFilter : public SharedResourceEffectOf<BokashiFilter>, public Media::Direct3DInstance {
public:
    static constexpr const wchar_t* Name = L"ぼかし";

    // How a blur treats the image's border.
    enum EdgeMode : int32_t {
        // Grows each blurred axis by twice the radius; beyond the image is
        // transparent.
        Expand = 0,
        // Keeps the size; beyond the image is transparent.
        KeepTransparent = 1,
        // Keeps the size; the edge pixels repeat.
        KeepEdge = 2,
    };
    static constexpr int32_t EdgeModeCount = 3;
    // The texel a pass reads beyond the image: red, green, blue, alpha.
    using Outside = std::array<float, 4>;
    static constexpr Outside TransparentBlack{0.0f, 0.0f, 0.0f, 0.0f};
    // From this sum of radii on, passes walk each line with a running sum
    // (two reads per pixel whatever the radius) instead of gathering every
    // tap per pixel: on software devices the gathering passes cost more
    // from a few taps on.
    static constexpr int32_t ComputeRadius = 6;
    // The lines one group of a running-sum pass walks (BLUR_LINES of the
    // compute shaders).
    static constexpr uint32_t ComputeLinesPerGroup = 64;

    // The box passes of both axes and the three edge modes, with their
    // constant block.
    struct CommonResource : Resource::ShaderStateResource, Resource::ShaderResource {
        CommonResource();

        // [edge mode][0 horizontal, 1 vertical]
        std::array<std::array<Media::PixelShader, 2>, EdgeModeCount> pixelShaders;
        std::array<std::array<Media::ComputeShader, 2>, EdgeModeCount> computeShaders;
        // Two running-sum passes along one axis in one.
        std::array<std::array<Media::ComputeShader, 2>, EdgeModeCount> twiceShaders;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            int32_t width;
            int32_t height;
            int32_t range;
            float divide;
            std::array<float, 4> outside;
            // The second box of the passes that run two.
            int32_t range2;
            float divide2;
            int32_t unused[2];
        } constants{};
    };

    BokashiFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;
    // The blur reads its input image and the settings below only.
    bool appendResultKey(Render::RenderObjectContext& context, std::wstring& key) override;

    // Two box passes per axis (a tent reaching `size` pixels to each side);
    // `aspect` from -1 to 1 shortens the vertical (above 0) or the
    // horizontal (below 0) radius. A size of 0 returns the image itself.
    // The growing and the transparent modes read `outside` beyond the image.
    ImagePointer blur(ImagePointer image, int32_t size, float aspect, int32_t edgeMode,
                      const Outside& outside = TransparentBlack);
    // One box pass of the full radius per axis.
    ImagePointer boxBlur(ImagePointer image, int32_t radius, int32_t edgeMode);

    // Gives the wipe masks the blur of the registry's prototype. The masks
    // keep their size, so the growing mode blurs as the transparent one.
    static void installTransitionBlur();

    EffectItemNumber range{items, L"範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lightStrength{items, L"光の強さ", 0, 0, 60, 0.1};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

    std::shared_ptr<CommonResource> resource;

private:
    // Everything filterVideo's image depends on besides its input, as it
    // uses them at the context's frame.
    struct Settings {
        int32_t light;
        int32_t edgeMode;
        int32_t size;
        float ratio;
    };
    Settings settingsAt(Render::RenderObjectContext& context);

    // One box pass along an axis (0 horizontal, 1 vertical) of radius r;
    // r = 0 returns the image itself.
    ImagePointer boxPass(ImagePointer image, int32_t axis, int32_t r, int32_t edgeMode, bool compute,
                         const Outside& outside = TransparentBlack);
    // Box passes of radius r1, then r2, along one axis, as two boxPass
    // calls would make them; run as one pass where they can be.
    ImagePointer boxPasses(ImagePointer image, int32_t axis, int32_t r1, int32_t r2, int32_t edgeMode, bool compute,
                           const Outside& outside);
    CommonResource& requireResource();
};

} // namespace Effect
