/*
 * Turns a group of objects into a scene seen in perspective, working in two passes that
 * controlVideo tells apart by whether the view already holds a camera object. The first pass reads
 * the items into record, lets the camera effects run, then derives source, cameraMatrix and
 * viewDirection; the second uses those fields for lighting, the edit overlay and the post effects,
 * so it depends on the first having run in the same frame. In free view, source comes from the
 * scene while record still describes the camera itself, which is then drawn as a visible shape.
 * The handle code publishes the orbit as pitch, yaw and distance, and each drag step turns these
 * back into an eye position, written either to the items or to the scene.
 */
#include "effect/builtin/CameraControl.h"
#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Layer.h"
#include "edit/LayerObjectList.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/KnownMovements.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Types.h"
#include "render/RenderObjectContext.h"
#include "render/RenderService.h"
#include "shader/ShaderList.h"
#include "shader/StateList.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Effect {

namespace {

using Platform::Gpu::ShaderStage;
namespace M = ViewMatrix;

constexpr const wchar_t* Category = L"オブジェクト制御";
constexpr const char* Place = "Effect::CameraControl::controlVideo";
constexpr float DefaultFocal = 1024;
// The near plane lies at this fraction of the focal distance.
constexpr float NearDivisor = 20;
// Below this length the up vector is parallel to the view direction and
// gives no sideways axis.
constexpr float ParallelEpsilon = 1e-6f;
constexpr size_t BlendOver = 0;
constexpr size_t RasterDefault = 0;
// Three floats of position, two for the place within the quad (along and across the line), then a
// constant 1 and 0. Seven floats are 28 bytes, which has to agree with the layout lineQuad is
// constructed with.
constexpr uint32_t LineVertexFloats = 7;
constexpr uint32_t LineVertexStride = LineVertexFloats * sizeof(float);
// Long enough to look endless; drawLine cuts off whatever part lies behind the near plane.
constexpr float AxisLength = 1000000;

using Color = std::array<float, 4>;
constexpr Color GridColor{0.4f, 0.4f, 0.4f, 0.8f};
constexpr Color AxisXColor{0.4f, 0.15f, 0.15f, 0.4f};
constexpr Color AxisZColor{0.15f, 0.15f, 0.4f, 0.4f};
constexpr Color AxisYColor{0.1f, 0.2f, 0.1f, 0.4f};
constexpr Color CameraColor{1, 1, 1, 0.8f};
constexpr Color CameraSideColor{0, 0, 0, 0.3f};
constexpr Color CameraBottomColor{1, 1, 1, 0.3f};
// Pixels to each side of the line's centre, so ThinLine covers 2 pixels and ThickLine 3.
constexpr float ThinLine = 1.0f, ThickLine = 1.5f;

struct Vec3 {
    float x, y, z;
};
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float length(Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// A vector of no length stays zero instead of becoming NaN; orbitAnchor tests for that result.
Vec3 normalise(Vec3 a)
{
    const float l = length(a);
    return l > 0 ? Vec3{a.x / l, a.y / l, a.z / l} : Vec3{0, 0, 0};
}
Vec3 xyz(const Vector4& v) { return {v[0], v[1], v[2]}; }

float valueAt(const EffectItemNumber& item, const Render::RenderObjectContext& context)
{
    return float(ShaderFilter::clampedValue(item, context));
}

// Treats p as a row vector, with the matrix stored row by row. In a product of matrices the left
// one therefore acts first, which is the order buildCameraMatrix relies on.
Vector4 transform(const Vector4& p, const Matrix4& m)
{
    Vector4 r{};
    for (int c = 0; c < 4; ++c)
        r[size_t(c)] = p[0] * m[size_t(c)] + p[1] * m[size_t(4 + c)] + p[2] * m[size_t(8 + c)] + p[3] * m[size_t(12 + c)];
    return r;
}

// Null while there is no render service. The pointer leads into the service itself, so it is
// fetched anew at each use and not kept.
const Render::RenderVideoWorker* videoWorker()
{
    Render::RenderService* render = System::Singleton<Render::RenderService>::instance();
    return render ? &render->video : nullptr;
}

// Every camera group starts from empty buffers and no lights: the depth
// and the transparent layer of an earlier camera group or frame must not
// hide this one's objects. Shadow maps stay allocated and start at 1.
void resetCameraScene(Media::RenderBuffer& target)
{
    auto& device = *target.Direct3D->context;
    const float zero[4] = {0, 0, 0, 0};
    const float emptyGeometry[4] = {0, 0, 0, -1};
    const float far[4] = {1, 1, 1, 1};
    // Buffers that were not allocated are skipped, and the view needed for clearing is created the
    // first time it is missing.
    auto clearThroughView = [&](std::unique_ptr<Media::ResourceBuffer>& image, const float* value) {
        if (!image)
            return;
        if (!image->unorderedAccessView)
            image->createUnorderedAccessView();
        device.clearUnorderedAccessViewFloat(image->unorderedAccessView, value);
    };
    // Zero is the farthest depth here: the projection yields near / distance, which is 1 at the
    // near plane and falls towards 0 with distance.
    clearThroughView(target.cameraDepthBuffer, zero);
    clearThroughView(target.cameraDepthBuffer2, zero);
    if (target.workBuffer)
        target.workBuffer->clear(zero);
    if (target.cameraGeometryBuffer)
        target.cameraGeometryBuffer->clear(emptyGeometry);
    if (target.cameraGeometryBuffer2)
        target.cameraGeometryBuffer2->clear(emptyGeometry);
    for (auto& map : target.shadowBuffers)
        clearThroughView(map, far);
    // Has to happen before the camera effects run in the first pass, since closeCamera lights the
    // scene with whatever was added after this point.
    target.lights.clear();
}

} // namespace

// ---------------------------------------------------------------- definition

CameraControl::CommonResource::CommonResource()
{
    ShaderFilter::load(line, "ps_camera_line");
    // Sixteen bytes, one colour; Direct3D wants constant buffer sizes in multiples of 16. drawLine
    // refills it for each line.
    Media::ConstantBufferCommon::create(colorBuffer, nullptr, sizeof(Color));
}

CameraControl::CameraControl() : SharedResourceEffectOf(Name, RoleControl, MediaVideo, MediaCamera, Category)
{
    positionGroup = &position;
    sizeItem = nullptr;
    targetLayer.zeroText = L"---";
    // An angle of 0 is a setting of its own: openCamera turns it into DefaultFocal instead of
    // computing a tangent.
    fieldOfView.zeroText = L"既定値";
}

// Works on a copy of the view, shifted by the camera's position items; context.view keeps its
// values.
OutputView CameraControl::getOutputView(Render::RenderObjectContext& context)
{
    OutputView view = context.view;
    view.positionX += valueAt(x, context);
    view.positionY += valueAt(y, context);
    view.positionZ += valueAt(z, context);
    return view;
}

// Reads record, the camera's own values, even while the free view is what gets drawn.
bool CameraControl::getScriptCamera(ScriptCamera& camera) const
{
    for (int i = 0; i < 3; ++i) {
        camera.eye[i] = record.eye[size_t(i)];
        camera.target[i] = record.target[size_t(i)];
        camera.up[i] = record.up[size_t(i)];
    }
    camera.tilt = record.tilt;
    camera.focal = record.focal;
    return true;
}

// A change reaches the picture only if it arrives before openCamera copies record into source. A
// focal distance that is zero, negative or not finite leaves the former one in place while the
// other fields are still stored. The fourth components of the vectors are not touched.
bool CameraControl::setScriptCamera(const ScriptCamera& camera)
{
    for (int i = 0; i < 3; ++i) {
        record.eye[size_t(i)] = camera.eye[i];
        record.target[size_t(i)] = camera.target[i];
        record.up[size_t(i)] = camera.up[i];
    }
    record.tilt = camera.tilt;
    // A focal distance of no length would project everything to a point.
    if (std::isfinite(camera.focal) && camera.focal > 0)
        record.focal = camera.focal;
    return true;
}

// ---------------------------------------------------------------- geometry

Vector4 CameraControl::computeTarget(Render::RenderObjectContext& context)
{
    const Vector4 offset{valueAt(targetX, context), valueAt(targetY, context), valueAt(targetZ, context), 0};
    // outputAnchor repeats this test for its relative flag. The two must agree, or a drag would
    // treat a target that moves with the camera as a fixed one.
    const bool still = !targetLayer.movement || targetLayer.movement == KnownMovements::noMove;
    // The item counts layers from 1 and objects count them from 0: an item value of 3 at scale 1
    // means the object layer 2. An empty list counts as 0, which gives -1 below.
    const int32_t firstLayer = targetLayer.values.empty() ? 0 : targetLayer.values.front() / targetLayer.scale;
    const bool ownLayer = context.object && firstLayer - 1 == context.object->layer;
    // The target rides along with the camera, and the offset alone sets the direction of view.
    // With an offset of zero it falls on the eye, which buildViewMatrix and openCamera resolve by
    // looking along +z.
    if (still && ownLayer)
        return {valueAt(x, context) + offset[0], valueAt(y, context) + offset[1], valueAt(z, context) + offset[2], 1};
    const std::array<float, 3> followed = targetLayer.getTargetPosition(context);
    return {followed[0] + offset[0], followed[1] + offset[1], followed[2] + offset[2], 1};
}

// Leaves out the roll, which buildCameraMatrix adds. The shift of a target lying on the eye is
// made on a copy, so the record keeps its values.
Matrix4 CameraControl::buildViewMatrix(const CameraRecord& record)
{
    Vector4 target = record.target;
    if (target[0] == record.eye[0] && target[1] == record.eye[1] && target[2] == record.eye[2])
        target[2] += 1;
    const Vector4 direction{target[0] - record.eye[0], target[1] - record.eye[1], target[2] - record.eye[2], 0};
    return lookToMatrix(record.eye, direction, record.up);
}

// Applies view, roll and projection in that order. The projection puts the view depth into w and
// the constant focal / 20 into z, so depth after division is near / distance. With a focal
// distance of 1024 the near plane lies at 51.2, and a point 1024 away gets depth 0.05. At the
// focal distance one unit covers one pixel.
Matrix4 CameraControl::buildCameraMatrix(const CameraRecord& record, float width, float height)
{
    const float t = record.tilt * M::DegreeToRadian;
    const float c = std::cos(t), s = std::sin(t);
    const Matrix4 roll{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float d = record.focal;
    // Keeps the divisions below defined for a target without size.
    const float w = width > 0 ? width : 1, h = height > 0 ? height : 1;
    // The minus sign turns the vertical axis over, so negative y in view space ends up at the top
    // of the image.
    const Matrix4 projection{2 * d / w, 0, 0, 0, 0, -2 * d / h, 0, 0, 0, 0, 0, 1, 0, 0, d / NearDivisor, 0};
    return M::multiply(M::multiply(buildViewMatrix(record), roll), projection);
}

// Places the corners on the plane at the focal distance, where units equal pixels, and carries
// them into the world with the inverse view. Negative y comes first because the projection shows
// it at the top.
std::array<std::array<float, 3>, 4> CameraControl::cornerRays(const CameraRecord& record, float width, float height)
{
    const Matrix4 inverseView = M::inverse(buildViewMatrix(record));
    const Vector4 eye = transform({0, 0, 0, 1}, inverseView);
    const float hw = width / 2, hh = height / 2, d = record.focal;
    const Vector4 corners[4] = {{-hw, -hh, d, 1}, {hw, -hh, d, 1}, {hw, hh, d, 1}, {-hw, hh, d, 1}};
    std::array<std::array<float, 3>, 4> rays{};
    for (size_t i = 0; i < 4; ++i) {
        const Vector4 world = transform(corners[i], inverseView);
        const Vec3 r = normalise(sub(xyz(eye), xyz(world)));
        rays[i] = {r.x, r.y, r.z};
    }
    return rays;
}

// A value outside the range is replaced by the default, not moved to the nearest bound: 0.5 gives
// 200, and so does 20000. The result is always positive and finite, which the grid loop in
// drawOverlay needs in order to end.
float CameraControl::gridStep(const Edit::Scene& scene)
{
    const float step = scene.gridStep;
    return std::isfinite(step) && step >= MinGridStep && step <= MaxGridStep ? step : DefaultGridStep;
}

float CameraControl::gridRange(const Edit::Scene& scene)
{
    const float range = scene.gridRange;
    return std::isfinite(range) && range >= MinGridRange && range <= MaxGridRange ? range : DefaultGridRange;
}

// Only eye and target come from the scene, in the order orbitAnchor stores them. Up direction,
// roll and focal distance stay at the record's defaults, so the camera's own angle and tilt do not
// affect the free view.
CameraRecord CameraControl::freeViewRecord(const Edit::Scene& scene)
{
    CameraRecord free;
    free.eye = {scene.camera[0], scene.camera[1], scene.camera[2], 1};
    free.target = {scene.camera[3], scene.camera[4], scene.camera[5], 1};
    return free;
}

// ---------------------------------------------------------------- passes

void CameraControl::controlVideo(Render::RenderObjectContext& context)
{
    // Objects under a camera are not moved by an enclosing group.
    context.view.groupObject.reset();
    // Both passes draw into this frame and take their size from it, so without one there is
    // nothing to do.
    if (!context.view.frameSizeSource)
        return;
    if (!context.view.cameraObject)
        openCamera(context);
    else
        closeCamera(context);
}

void CameraControl::openCamera(Render::RenderObjectContext& context)
{
    // Marks the group as open; this is what sends the next call with this view to closeCamera.
    context.view.cameraObject = context.object;
    // The section owns the frame; this object task is the only one
    // drawing into it while it runs.
    auto& target = const_cast<Media::RenderBuffer&>(*context.view.frameSizeSource);
    const Render::RenderVideoWorker* worker = videoWorker();
    // Has to be read before the end of this pass, where context.anchors is cleared.
    freeView = worker && worker->cameraFreeView != 0 && context.anchors;

    record = CameraRecord{};
    record.eye = {valueAt(x, context), valueAt(y, context), valueAt(z, context), 1};
    record.target = computeTarget(context);
    const float angle = valueAt(fieldOfView, context);
    // Half the image height over the tangent of half the angle: at a height of 1080 and an angle
    // of 90 degrees the focal distance is 540. A smaller angle gives a longer distance and a
    // larger picture.
    record.focal = angle <= 0 ? DefaultFocal
                              : (float(target.height) / 2) / std::tan(angle / 2 * M::DegreeToRadian);
    record.tilt = valueAt(tilt, context);

    if (target.texture)
        resetCameraScene(target);
    // Runs after the reset, so that lights added from here on survive, and after record is filled.
    // cameraMatrix and viewDirection still hold their earlier values during these calls.
    context.collectFilterObjects(MediaCamera);
    context.preInputVideo();

    // Copied only now, so that changes made to record through setScriptCamera up to this point
    // count.
    source = freeView && context.scene ? freeViewRecord(*context.scene) : record;
    // buildViewMatrix would handle this case by itself, but viewDirection below is taken straight
    // from source and would come out as zero.
    if (source.eye[0] == source.target[0] && source.eye[1] == source.target[1] && source.eye[2] == source.target[2])
        source.target[2] += 1;
    cameraMatrix = buildCameraMatrix(source, float(target.width), float(target.height));
    viewDirection = {source.target[0] - source.eye[0], source.target[1] - source.eye[1],
                     source.target[2] - source.eye[2], 0};
    // Forgets the focus of the frame before; setFocusPosition may fill it again before the overlay
    // is drawn.
    focusPosition = {0, 0, 0, 0};
    context.anchors = nullptr;
}

void CameraControl::closeCamera(Render::RenderObjectContext& context)
{
    auto& target = const_cast<Media::RenderBuffer&>(*context.view.frameSizeSource);
    if (!target.texture)
        return;
    // Lighting comes before the overlay, so the grid and the helper lines are not lit.
    if (!target.lights.empty())
        drawCameraLighting(context, target, cornerRays(source, float(target.width), float(target.height)));
    if (context.anchors)
        drawOverlay(context, target);
    // drawOverlay leaves no render target bound, so the targets have to be set again before the
    // post effects draw.
    bindCameraTargets(target);
    context.collectFilterObjects(MediaCamera);
    context.controlVideo();
}

// ---------------------------------------------------------------- overlay

void CameraControl::drawOverlay(Render::RenderObjectContext& context, Media::RenderBuffer& target)
{
    if (!resource || !shaderList)
        return;
    auto& device = *Direct3D->context;
    bindRenderTargets(target);
    Media::VertexShader& vertex = shaderList->fullScreenTexcoordVertexShader;
    Direct3D->bindShaders(vertex, resource->line);
    device.setConstantBuffer(ShaderStage::Pixel, 0, resource->colorBuffer);
    const auto& blend = (*blendStateList)[BlendOver].createResource();
    // The state last set is remembered on the shared device object. Setting a state without
    // updating that record would make later comparisons skip a change that is needed.
    if (Direct3D->currentBlendState != blend.get()) {
        device.omSetBlendState(blend, nullptr, 0xffffffff);
        Direct3D->currentBlendState = blend.get();
    }
    const auto& raster = (*rasterizerStateList)[RasterDefault].createResource();
    if (Direct3D->currentRasterizerState != raster.get()) {
        device.rsSetState(raster);
        Direct3D->currentRasterizerState = raster.get();
    }

    const Render::RenderVideoWorker* worker = videoWorker();
    // Without a video worker there is no setting to ask, and the grid is drawn.
    const bool grid = !worker || worker->cameraGrid != 0;
    if (grid && context.scene) {
        const float step = gridStep(*context.scene), range = gridRange(*context.scene);
        // Each value gives one line along z and one along x on the plane y = 0. The defaults, step
        // 200 and range 10000, give 101 values and so 202 lines, each a draw call of its own.
        for (float v = -range; v <= range; v += step) {
            drawLine({v, 0, -range, 1}, {v, 0, range, 1}, ThinLine, GridColor, target);
            drawLine({-range, 0, v, 1}, {range, 0, v, 1}, ThinLine, GridColor, target);
        }
    }

    // When the camera itself is the focused object, its target takes the place of any position set
    // earlier.
    if (context.scene && context.object && context.scene->focusObject == context.object)
        focusPosition = record.target;
    if (focusPosition[3] > 0) {
        const Vector4& f = focusPosition;
        drawLine({-AxisLength, f[1], f[2], 1}, {AxisLength, f[1], f[2], 1}, ThickLine, AxisXColor, target);
        drawLine({f[0], f[1], -AxisLength, 1}, {f[0], f[1], AxisLength, 1}, ThickLine, AxisZColor, target);
        drawLine({f[0], -AxisLength, f[2], 1}, {f[0], AxisLength, f[2], 1}, ThickLine, AxisYColor, target);
    }

    if (freeView) {
        // The camera itself: its view line, the image rectangle at the
        // focal distance and the lines from the eye to its corners.
        const Matrix4 inverseView = M::inverse(buildViewMatrix(record));
        const float hw = float(target.width) / 2, hh = float(target.height) / 2, d = record.focal;
        const Vector4 corners[4] = {transform({-hw, -hh, d, 1}, inverseView), transform({hw, -hh, d, 1}, inverseView),
                                    transform({hw, hh, d, 1}, inverseView), transform({-hw, hh, d, 1}, inverseView)};
        // The shape is built from record but projected with cameraMatrix, which comes from the
        // free view, so the camera is seen from outside.
        drawLine(record.eye, record.target, ThickLine, CameraColor, target);
        for (size_t i = 0; i < 4; ++i) {
            drawLine(corners[i], corners[(i + 1) % 4], ThinLine, CameraColor, target);
            drawLine(record.eye, corners[i], ThickLine, CameraColor, target);
        }
        drawCameraBody(corners);
    }
    device.omSetRenderTargets(0, nullptr);
}

void CameraControl::drawCameraBody(const Vector4 (&corners)[4])
{
    // The four sides of the view pyramid, translucent: dark, except the
    // lower one, light, so that the camera's up side can be told.
    const Vector4& eye = record.eye;
    const Vector4 &a = corners[0], &b = corners[1], &c = corners[2], &d = corners[3];
    const std::pair<std::array<const Vector4*, 3>, const Color*> sides[] = {
        {{&eye, &a, &b}, &CameraSideColor},
        {{&eye, &b, &c}, &CameraSideColor},
        {{&eye, &d, &a}, &CameraSideColor},
        {{&eye, &c, &d}, &CameraBottomColor},
    };
    Media::VertexListTrianglePosColor body;
    for (const auto& [points, color] : sides)
        for (const Vector4* p : points)
            body.vertices.push_back({(*p)[0], (*p)[1], (*p)[2], (*color)[0], (*color)[1], (*color)[2], (*color)[3]});
    // In the camera scene, against its depth and transparency buffers still
    // bound from the lines; the matrix as the objects are drawn with it.
    uploadDrawConstants(makeDrawConstants(cameraMatrix, 1.0f, 0));
    body.bindCameraShader();
    body.draw();
}

// Projects both ends, cuts the line at the near plane and widens it into a quad of constant pixel
// width, whatever the distance. Colour and vertices go through shared buffers that are overwritten
// each time, so each line is drawn before the next one is prepared.
void CameraControl::drawLine(const Vector4& p, const Vector4& q, float width, const Color& color,
                             Media::RenderBuffer& target)
{
    Vector4 a4 = transform(p, cameraMatrix), b4 = transform(q, cameraMatrix);
    // Clip w is the view depth and clip z the near distance, so this is the depth beyond the near
    // plane, measured in near distances: 0 on the plane, negative in front of it, 1 at twice the
    // distance.
    const float a = a4[2] != 0 ? a4[3] / a4[2] - 1 : -1;
    const float b = b4[2] != 0 ? b4[3] / b4[2] - 1 : -1;
    if (a <= 0 && b <= 0)
        return;
    // The end behind the near plane moves to where the line crosses it.
    auto crossing = [&](const Vector4& from, const Vector4& to) {
        // The share of the way from the first end to the second at which the measure reaches 0.
        // With a = -0.5 and b = 1.5 it is 0.25. Working before the division by w keeps the
        // interpolation linear.
        const float f = a / (a - b);
        return Vector4{from[0] - f * (from[0] - to[0]), from[1] - f * (from[1] - to[1]),
                       from[2] - f * (from[2] - to[2]), from[3] - f * (from[3] - to[3])};
    };
    if (a <= 0)
        a4 = crossing(a4, b4);
    else if (b <= 0)
        b4 = crossing(a4, b4);
    // Both ends now lie on or beyond the near plane, so w is positive and the division is defined.
    const float pw[3] = {a4[0] / a4[3], a4[1] / a4[3], a4[2] / a4[3]};
    const float qw[3] = {b4[0] / b4[3], b4[1] / b4[3], b4[2] / b4[3]};
    const float hw = float(target.width) / 2, hh = float(target.height) / 2;
    float gx = (qw[0] - pw[0]) * hw, gy = (qw[1] - pw[1]) * hh;
    const float gl = std::sqrt(gx * gx + gy * gy);
    // A line seen end-on has no direction on the screen. The negated test also drops a length that
    // is NaN.
    if (!(gl > 0))
        return;
    gx /= gl;
    gy /= gl;
    // The pixel direction turned by a right angle, scaled to the width and converted back to
    // normalised units. A horizontal line gets kx = 0 and ky = width / hh, which is width pixels
    // up and down.
    const float kx = width * -gy / hw, ky = width * gx / hh;
    const float vertices[4][LineVertexFloats] = {
        {pw[0] - kx, pw[1] - ky, pw[2], 0, 0, 1, 0},
        {pw[0] + kx, pw[1] + ky, pw[2], 0, 1, 1, 0},
        {qw[0] - kx, qw[1] - ky, qw[2], 1, 0, 1, 0},
        {qw[0] + kx, qw[1] + ky, qw[2], 1, 1, 1, 0},
    };
    ShaderFilter::upload(resource->colorBuffer, color.data());
    Media::VertexBufferCommon& quad = resource->lineQuad;
    quad.vertices.assign(reinterpret_cast<const uint8_t*>(vertices),
                         reinterpret_cast<const uint8_t*>(vertices) + sizeof(vertices));
    quad.update();
    Direct3D->drawVertexBuffer(quad);
}

// ---------------------------------------------------------------- handles

namespace {

// Icon kinds of the free-view switch: in free view, a camera whose eye and
// target may be edited here, and one that may not.
constexpr int32_t IconFreeView = Anchor::ImageCameraFreeView, IconEditable = Anchor::ImageCameraEditable,
                  IconLocked = Anchor::ImageCameraLocked;

// The largest value count of a group's members.
size_t largestCount(const EffectItemNumberGroup& group)
{
    size_t largest = 0;
    for (const EffectItemNumber* item : group.members)
        largest = std::max(largest, item->values.size());
    return largest;
}

// The eye an orbit of (pitch, yaw, distance) around a target gives.
Vec3 orbitEye(const Vec3& target, float pitch, float yaw, float distance)
{
    // Pitch is measured from the +y axis and yaw from +z towards +x, the exact reverse of the
    // angles outputAnchor computes. Pitch π/2, yaw π and distance 1024 around the origin give the
    // default eye at z = -1024.
    return {target.x + distance * std::sin(pitch) * std::sin(yaw), target.y + distance * std::cos(pitch),
            target.z + distance * std::sin(pitch) * std::cos(yaw)};
}

} // namespace

// Tells whether writing at this point has a value to land on. With three sections there are four
// points: a group holding two values can be set at points 0 and 3, but not at 1 or 2, and not for
// all points at once. A group with a single value can be set anywhere.
bool CameraControl::isEditableAtTarget(int32_t targetId, const Edit::Object& object) const
{
    const size_t points = size_t(object.sectionCount()) + 1;
    for (const EffectItemNumberGroup* group : {&position, &targetOffset}) {
        const size_t largest = largestCount(*group);
        if (targetId == EffectItemNumber::AllPoints && largest > 1)
            return false;
        if (targetId > 0 && targetId < object.sectionCount() && largest > 1 && largest != points)
            return false;
    }
    return true;
}

void CameraControl::outputAnchor(Render::RenderObjectContext& context, int32_t width, int32_t height)
{
    const std::shared_ptr<EffectBase> self = anchorSelf(context);
    if (!self)
        return;
    Anchor::AnchorList& list = *context.anchors;
    const Vector4 eye = source.eye, target = source.target;
    if (isFocusObject(context))
        Anchor::pushCrossAnchor(list, this, Anchor::transform(cameraMatrix, target[0], target[1], target[2]), nullptr);

    const Edit::Object& object = *context.object;
    int32_t point;
    // A handle edits one point only when the frame lies exactly on it: the object's end is the
    // last point, and the start of a section has that section's index. Between points it addresses
    // all of them.
    if (context.frame == object.end)
        point = object.sectionCount();
    else if (context.sectionTime.time == 0.0)
        point = context.sectionTime.index;
    else
        point = EffectItemNumber::AllPoints;
    if (context.firstCamera) {
        const bool editable = EffectItemNumber::isEditableAt(context, largestCount(position)) &&
                              EffectItemNumber::isEditableAt(context, largestCount(targetOffset));
        Anchor::pushImageAnchor(list, context.object, self, Anchor::TargetCameraView,
                                freeView ? IconFreeView : editable ? IconEditable : IconLocked);
    }

    // The orbit handle covers the whole view: any right drag reaches it.
    const Vec3 d = sub(xyz(eye), xyz(target));
    const float pitch = std::atan2(std::sqrt(d.x * d.x + d.z * d.z), d.y);
    const float yaw = std::atan2(d.x, d.z);
    const bool stillTarget = !targetLayer.movement || targetLayer.movement == KnownMovements::noMove;
    const int32_t firstLayer = targetLayer.values.empty() ? 0 : targetLayer.values.front() / targetLayer.scale;
    const bool relative = !freeView && stillTarget && firstLayer - 1 == object.layer;
    Anchor::AnchorItem& orbit =
        list.items.emplace_back(Anchor::KindArea, Anchor::FlagFreeDrag, context.object, self, point);
    orbit.matrix = cameraMatrix;
    // Holds the offset items while handleA holds the resulting target in the world. They differ
    // when a layer is followed, so orbitAnchor needs both.
    orbit.position = {valueAt(targetX, context), valueAt(targetY, context), valueAt(targetZ, context), 1};
    orbit.handleA = target;
    orbit.handleB = {pitch, yaw, length(d), relative ? 1.0f : 0.0f};

    // Through the camera itself the eye cannot be seen, so its position handles appear only from
    // outside.
    if (freeView)
        MoveEffect::outputAnchor(context, width, height);
    context.anchorFilterEffects(MediaCamera, width, height);
}

bool CameraControl::anchorEvent(Anchor::AnchorEvent& event)
{
    switch (event.mode) {
    case Anchor::AnchorEvent::ModePress:
        if (event.targetId == Anchor::TargetCameraView) {
            Edit::EditService* edit = Edit::EditService::instance();
            const Render::RenderVideoWorker* worker = videoWorker();
            // Asks for the opposite of the current state; the press is then still passed on to the
            // base class.
            if (edit && worker)
                Edit::EditCommand(*edit).setCameraFreeView(worker->cameraFreeView == 0);
        }
        return MoveEffect::anchorEvent(event);
    case Anchor::AnchorEvent::ModeRightDrag:
        orbitAnchor(event);
        // Counts as handled even when orbitAnchor refused the change.
        return true;
    default:
        return MoveEffect::anchorEvent(event);
    }
}

void CameraControl::orbitAnchor(Anchor::AnchorEvent& event)
{
    event.refused = false;
    if (!event.object)
        return;
    const int32_t dx = event.deltaX, dy = event.deltaY;
    const int32_t middlePoints = event.object->sectionCount() - 1;
    const bool editable = isEditableAtTarget(event.targetId, *event.object);
    auto pan = [&] {
        // The drag is negated, so the camera moves against the pointer and the picture goes with
        // it.
        const Vector4 moved = unprojectMoveDelta(event, {0, 0, 0, 1}, event.matrix, -dx, -dy);
        return Vec3{moved[0], moved[1], moved[2]};
    };
    auto addTo = [&](const std::array<EffectItemNumber*, 3>& items, Vec3 amount) {
        const float a[3] = {amount.x, amount.y, amount.z};
        // An axis without movement is not written at all.
        for (size_t i = 0; i < 3; ++i)
            if (a[i] != 0.0f)
                items[i]->applyAtTarget(event.targetId, middlePoints, a[i], true);
    };
    auto setTo = [&](const std::array<EffectItemNumber*, 3>& items, Vec3 value) {
        const float a[3] = {value.x, value.y, value.z};
        for (size_t i = 0; i < 3; ++i)
            items[i]->applyAtTarget(event.targetId, middlePoints, a[i], false);
    };
    const std::array<EffectItemNumber*, 3> eyeItems{&x, &y, &z};
    const std::array<EffectItemNumber*, 3> offsetItems{&targetX, &targetY, &targetZ};

    if (event.handleB[3] != 0.0f) {
        // The target follows the camera: the drag moves the camera with it.
        if (!editable) {
            event.refused = true;
            return;
        }
        if (event.control) {
            // The offset is the direction of view here. When it is zero the camera looks along +z,
            // so the zoom goes that way too. A dy of -10 moves the eye 80 units forward.
            Vec3 n = normalise(xyz(event.position));
            if (n.x == 0 && n.y == 0 && n.z == 0)
                n = {0, 0, 1};
            const float step = -float(dy) * ZoomStep;
            addTo(eyeItems, {n.x * step, n.y * step, n.z * step});
        } else {
            addTo(eyeItems, pan());
        }
        return;
    }

    // References into the event, so that the changed angles and distance are stored there along
    // with the moved target.
    float& pitch = event.handleB[0];
    float& yaw = event.handleB[1];
    float& distance = event.handleB[2];
    if (event.shift) {
        const Vec3 delta = pan();
        // Offset and world target move by the same amount, which keeps the followed layer's share
        // unchanged. With the layer at 100 and an offset of 20, a pan of 5 gives an offset of 25
        // and a target of 125.
        for (Vector4* stored : {&event.position, &event.handleA}) {
            (*stored)[0] += delta.x;
            (*stored)[1] += delta.y;
            (*stored)[2] += delta.z;
        }
    } else if (event.control) {
        distance = std::max(MinDistance, distance + float(dy) * ZoomStep);
    } else {
        yaw += float(dx) * OrbitStep;
        // At a pole the view would run parallel to the up direction and yaw would lose its
        // meaning. One pixel is about 0.00314 radians, so 500 pixels make a quarter turn.
        pitch = std::clamp(pitch + float(dy) * OrbitStep, MinPitch, MaxPitch);
    }
    Vec3 target = xyz(event.handleA);
    const Vec3 eye = orbitEye(target, pitch, yaw, distance);

    const Render::RenderVideoWorker* worker = videoWorker();
    // Comes before the test of editable: the free view writes no items, so it can be moved even
    // where the camera's values are locked.
    if (worker && worker->cameraFreeView != 0) {
        // The free view is the scene's own camera, kept with the scene and
        // outside the undo steps.
        Edit::EditService* edit = Edit::EditService::instance();
        if (!edit || !edit->currentScene())
            return;
        // Without a distance there would be no direction to extend below.
        if (target.x == eye.x && target.y == eye.y && target.z == eye.z)
            target.z += 1;
        // A free view looks at least this far ahead.
        if (length(sub(target, eye)) < MinFreeViewDistance) {
            // Pushes the target out along the same line, so the direction of view stays. An orbit
            // distance of 100 is stored as 256, while the event keeps 100 for the orbit itself.
            const Vec3 n = normalise(sub(target, eye));
            target = {eye.x + n.x * MinFreeViewDistance, eye.y + n.y * MinFreeViewDistance,
                      eye.z + n.z * MinFreeViewDistance};
        }
        edit->currentScene()->camera = {eye.x, eye.y, eye.z, target.x, target.y, target.z};
        return;
    }
    if (!editable) {
        event.refused = true;
        return;
    }
    setTo(eyeItems, eye);
    // Only a pan moves the target; orbit and zoom leave the offset items unwritten.
    if (event.shift)
        setTo(offsetItems, xyz(event.position));
}

} // namespace Effect
