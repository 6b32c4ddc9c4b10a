#pragma once

#include "effect/AnchorEffectBase.h"
#include "effect/EffectItemLayerObject.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"
#include "effect/OutputShaderEffect.h"
#include "effect/ViewControlSource.h"
#include "media/PixelShader.h"
#include "media/VertexBufferCommon.h"

#include <array>
#include <memory>

namespace Edit {
class Scene;
}

namespace Effect {

// Where a perspective camera stands and looks: the eye, the point looked
// at, the up direction, the roll about the view axis in degrees and the
// focal distance in pixels. The scene's free-view camera has the same form.
struct CameraRecord {
    Vector4 eye{0, 0, -1024, 1};
    Vector4 target{0, 0, 0, 1};
    Vector4 up{0, 1, 0, 0};
    float tilt = 0;
    float focal = 1024;
};

// "カメラ制御": the layers it governs become a 3-D scene seen through a
// perspective camera. Its first pass (before the governed objects are
// drawn) builds the camera matrix and lets the camera effects of its
// object register their lights; its second pass (after them) lights the
// drawing, draws the edit overlay and runs the camera post effects.
// Both passes run on the video object thread, which alone reads and
// writes the per-frame fields below.
class CameraControl : public SharedResourceEffectOf<CameraControl, MoveEffect>, public OutputShaderEffect, public CameraViewSource {
public:
    static constexpr const wchar_t* Name = EffectName::CameraControl;
    // The grid's step and half width when the scene holds values outside
    // what the settings dialog allows.
    static constexpr float DefaultGridStep = 200, MinGridStep = 1, MaxGridStep = 10000;
    static constexpr float DefaultGridRange = 10000, MinGridRange = 10, MaxGridRange = 100000;

    // The grid and line shader of the edit overlay with its colour.
    struct CommonResource {
        CommonResource();
        Media::PixelShader line;
        std::shared_ptr<Platform::Gpu::Buffer> colorBuffer;
        // One line's quad, refilled for every line on the object thread.
        Media::VertexBufferCommon lineQuad{4, 28, 5};
    };

    CameraControl();
    void controlVideo(Render::RenderObjectContext& context) override;
    OutputView getOutputView(Render::RenderObjectContext& context) override;
    EffectItemLayerRange& getLayerRange() override { return layerRange; }

    // The cross at the target, the free-view icon of the first camera and
    // the orbit handle; in free view also the position handles; then the
    // handles of the camera effects.
    void outputAnchor(Render::RenderObjectContext& context, int32_t width, int32_t height) override;
    // The icon switches the free view; a right drag orbits, zooms or pans.
    bool anchorEvent(Anchor::AnchorEvent& event) override;
    // One step of a right drag on the orbit handle.
    void orbitAnchor(Anchor::AnchorEvent& event);
    // Whether the eye and target items may be set at a handle's point.
    bool isEditableAtTarget(int32_t targetId, const Edit::Object& object) const;

    // Bounds of the orbit: the pitch stays off the poles, the eye this
    // near its target at least, a free-view target this far from the eye.
    static constexpr float MinPitch = 0.001f, MaxPitch = 3.1405928f;
    static constexpr float MinDistance = 4.0f, MinFreeViewDistance = 256.0f;
    // Radians per pixel of an orbit, and units per pixel of a zoom.
    static constexpr float OrbitStep = 2.0f * 3.14159265f * 0.0005f, ZoomStep = 8.0f;

    Matrix4 getCameraMatrix() const override { return cameraMatrix; }
    Vector4 getCameraTarget() const override { return record.target; }
    Vector4 getViewDirection() const override { return viewDirection; }
    bool getScriptCamera(ScriptCamera& camera) const override;
    bool setScriptCamera(const ScriptCamera& camera) override;
    void setFocusPosition(const Vector4& position) override { focusPosition = position; }

    // The point looked at, at the context's time (w = 1).
    Vector4 computeTarget(Render::RenderObjectContext& context);
    // View (look-to), roll and projection of a record for a target of
    // width x height pixels. An eye on the target looks along +z.
    static Matrix4 buildViewMatrix(const CameraRecord& record);
    static Matrix4 buildCameraMatrix(const CameraRecord& record, float width, float height);
    // The view rays of the image corners, clockwise from the top left,
    // each pointing from the image plane back to the eye.
    static std::array<std::array<float, 3>, 4> cornerRays(const CameraRecord& record, float width, float height);
    // The scene's grid step and half width, the defaults standing in for
    // values out of the dialog's ranges.
    static float gridStep(const Edit::Scene& scene);
    static float gridRange(const Edit::Scene& scene);
    // The scene's free-view camera as a record.
    static CameraRecord freeViewRecord(const Edit::Scene& scene);

    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", -1024, -100000, 100000, 0.01};
    EffectItemNumberGroup position{items, {&x, &y, &z}};
    EffectItemNumber targetX{items, L"目標X", 0, -100000, 100000, 0.01};
    EffectItemNumber targetY{items, L"目標Y", 0, -100000, 100000, 0.01};
    EffectItemNumber targetZ{items, L"目標Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup targetOffset{items, {&targetX, &targetY, &targetZ}, true, L"Group2"};
    EffectItemLayerObject targetLayer{items, L"目標レイヤー", 0, 0, 1000, 1};
    EffectItemNumber tilt{items, L"傾き", 0, -3600, 3600, 0.01};
    EffectItemNumber fieldOfView{items, L"視野角", 0, 0, 120, 0.01};
    EffectItemLayerRange layerRange{items, L"対象レイヤー数", 0, 0, 1000};

    std::shared_ptr<CommonResource> resource;

    // The camera's own record, the one in use this frame, and what the
    // first pass derived from it.
    CameraRecord record;
    CameraRecord source;
    Matrix4 cameraMatrix = ViewMatrix::identity();
    Vector4 viewDirection{0, 0, 1024, 0};
    bool freeView = false;
    // Where the focused object stands (w = 0: none), for the axis lines.
    Vector4 focusPosition{0, 0, 0, 0};

private:
    void openCamera(Render::RenderObjectContext& context);
    void closeCamera(Render::RenderObjectContext& context);
    void drawOverlay(Render::RenderObjectContext& context, Media::RenderBuffer& target);
    void drawLine(const Vector4& p, const Vector4& q, float width, const std::array<float, 4>& color,
                  Media::RenderBuffer& target);
    // The translucent sides of the camera's view pyramid, from its eye to
    // the image rectangle's corners (top left, top right, bottom right,
    // bottom left).
    void drawCameraBody(const Vector4 (&corners)[4]);
};

} // namespace Effect
