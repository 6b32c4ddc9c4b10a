#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"

#include <array>
#include <memory>

namespace Media {
struct LightRecord;
class RenderBuffer;
} // namespace Media

namespace Effect {

// The effects a camera control runs for its scene: lights that register
// themselves in the frame's light list before the governed objects are
// drawn, and the bloom that works on the lit camera image afterwards.
// All run on the video object thread of the frame.

// "並行光源(カメラ制御)": a directional light, optionally casting shadows.
class CameraLight : public EffectOf<CameraLight> {
public:
    static constexpr const wchar_t* Name = L"並行光源(カメラ制御)";

    CameraLight();
    void preInputVideo(Render::RenderObjectContext& context) override;
    bool notifyEvent(const EffectEvent& event) override;
    void updateItems() override;

    // The light's record at the context's time.
    Media::LightRecord makeRecord(const Render::RenderObjectContext& context) const;
    // The direction the light shines from, for latitude, longitude and
    // roll in degrees.
    static std::array<float, 3> direction(float latitude, float longitude, float roll);

    EffectItemNumber latitude{items, L"緯度", 0, -3600, 3600, 0.01};
    EffectItemNumber longitude{items, L"経度", 0, -3600, 3600, 0.01};
    EffectItemNumber roll{items, L"傾き", 0, -3600, 3600, 0.01};
    EffectItemNumber brightness{items, L"明るさ", 50, 0, 200, 0.01};
    EffectItemColor color{items, L"色", 0xffffff};
    EffectItemCheck castShadow{items, L"影を付ける", true};
    EffectItemInteger shadowRange{items, L"影の範囲", 20000, 1000, 100000};
};

// "環境光(カメラ制御)": light from every side.
class CameraLightAmbient : public EffectOf<CameraLightAmbient> {
public:
    static constexpr const wchar_t* Name = L"環境光(カメラ制御)";

    CameraLightAmbient();
    void preInputVideo(Render::RenderObjectContext& context) override;

    Media::LightRecord makeRecord(const Render::RenderObjectContext& context) const;

    EffectItemNumber brightness{items, L"明るさ", 50, 0, 200, 0.01};
    EffectItemColor color{items, L"色", 0xffffff};
};

// "ライトブルーム(カメラ制御)": adds ever wider blurred copies of the lit
// camera image to it.
class CameraLightBloom : public SharedResourceEffectOf<CameraLightBloom> {
public:
    static constexpr const wchar_t* Name = L"ライトブルーム(カメラ制御)";

    struct Constants {
        int32_t range;
        float divive;
        float unused[2];
    };
    static_assert(sizeof(Constants) == 16);

    struct CommonResource {
        CommonResource();
        Media::PixelShader horizontal;
        Media::PixelShader vertical;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
    };

    CameraLightBloom();
    void controlVideo(Render::RenderObjectContext& context) override;

    // The radius of the blur before each addition: a sixteenth, an eighth,
    // a quarter and a half of the spread (the first is applied twice).
    static std::array<int32_t, 4> radii(int32_t spread);

    EffectItemNumber strength{items, L"強さ", 100, 0, 500, 0.1};
    EffectItemNumber spread{items, L"拡散", 400, 0, 2000, 1};

    std::shared_ptr<CommonResource> resource;
};

// "材質設定(カメラ制御)": how glossy the object looks under the camera's
// lights; the image passes unchanged.
class MaterialSetting : public EffectOf<MaterialSetting> {
public:
    static constexpr const wchar_t* Name = L"材質設定(カメラ制御)";

    MaterialSetting();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber gloss{items, L"光沢度", 70, 0, 100, 1};
};

} // namespace Effect
