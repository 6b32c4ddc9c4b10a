// Objects drawn into a small frame on the software device, checked pixel by
// pixel against a CPU reference (tolerance 2e-3: the frame holds half
// floats).
#include "media/GpuServices.h"
#include "render/BlendReference.h"
#include "render/FrameFixture.h"

#include "edit/Object.h"
#include "effect/EffectBase.h"
#include "effect/OutputShaderEffect.h"
#include "effect/ViewControlSource.h"
#include "effect/ViewMatrix.h"
#include "media/RenderBuffer.h"
#include "render/RenderObjectContext.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace {

using Effect::Matrix4;
using Effect::Vector4;
using Pixel = std::array<float, 4>;
using BlendReference::composite;

constexpr float Tolerance = 2e-3f;

class ObjectDraw : public ::testing::Test {
protected:
    GpuTest::GpuServices& services = GpuTest::GpuServices::get();
    Media::Direct3DService& d3d = *Media::Direct3DService::Get();
    Effect::OutputShaderEffect drawing;

    std::unique_ptr<Media::RenderBuffer> frame(int32_t w, int32_t h, Pixel fill = {0, 0, 0, 0})
    {
        return FrameFixture::frame(w, h, fill);
    }

    std::vector<Pixel> read(Media::RenderBuffer& target) { return FrameFixture::read(target); }

    static std::unique_ptr<Media::ResourceBuffer> image(uint32_t w, uint32_t h, const std::vector<Pixel>& texels)
    {
        return FrameFixture::image(w, h, texels);
    }

    static std::vector<Pixel> numbered(uint32_t w, uint32_t h)
    {
        std::vector<Pixel> texels;
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t i = 0; i < w; ++i)
                texels.push_back({0.1f + 0.2f * float(i), 0.1f + 0.3f * float(j), 0.5f, 1.0f});
        return texels;
    }

    Render::RenderObjectContext context(Media::RenderBuffer& target)
    {
        Render::RenderObjectContext c;
        c.view.frameSizeSource = &target;
        return c;
    }

    static void expectPixels(const std::vector<Pixel>& expected, const std::vector<Pixel>& got, const char* what)
    {
        ASSERT_EQ(expected.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(expected[i][size_t(c)], got[i][size_t(c)], Tolerance)
                    << what << " pixel " << i << " channel " << c;
    }
};

// ---------------------------------------------------------------- placement

// The texel a frame pixel shows when the view places a w x h image: the
// pixel centre taken back through position, rotation about Z, scale and
// centre.
Pixel placedTexel(const Effect::OutputView& view, const std::vector<Pixel>& texels, uint32_t w, uint32_t h,
                  int32_t frameW, int32_t frameH, int px, int py)
{
    double x = px + 0.5 - frameW / 2.0 - view.positionX;
    double y = py + 0.5 - frameH / 2.0 - view.positionY;
    double a = view.rotationZ * M_PI / 180.0;
    double c = std::cos(a), s = std::sin(a);
    double ux = x * c + y * s, uy = -x * s + y * c;
    double u = ux / view.scaleX + view.centerX + w / 2.0;
    double v = uy / view.scaleY + view.centerY + h / 2.0;
    if (u < 0 || v < 0 || u >= w || v >= h)
        return {0, 0, 0, 0};
    return texels[size_t(std::floor(v)) * w + size_t(std::floor(u))];
}

TEST_F(ObjectDraw, PlacesTheImageByPositionRotationScaleAndCentre)
{
    struct Case {
        float x, y, rotation, sx, sy, cx, cy;
    };
    // Pixel centres never fall on an image edge in these placements.
    const Case cases[] = {
        {0, 0, 0, 1, 1, 0, 0},
        {3, -2, 90, 1, 1, 1, 0},
        {-3, 1, 0, 2, 3, 0, 0},
        {2, 2, 180, 1, 2, -1, 0},
    };
    const uint32_t w = 4, h = 2;
    const auto texels = numbered(w, h);
    auto source = image(w, h, texels);
    for (const Case& k : cases) {
        auto target = frame(16, 16);
        auto c = context(*target);
        c.view.positionX = k.x;
        c.view.positionY = k.y;
        c.view.rotationZ = k.rotation;
        c.view.scaleX = k.sx;
        c.view.scaleY = k.sy;
        c.view.centerX = k.cx;
        c.view.centerY = k.cy;
        // Point sampling: each frame pixel shows exactly one texel.
        c.view.sampler = &(*services.samplers)[5];
        drawing.drawObject(c, *target, source.get());
        std::vector<Pixel> expected;
        for (int py = 0; py < 16; ++py)
            for (int px = 0; px < 16; ++px)
                expected.push_back(placedTexel(c.view, texels, w, h, 16, 16, px, py));
        expectPixels(expected, read(*target), "placement");
    }
}

// A draw at half size averages a 2 x 2 grid of bilinear samples over each
// pixel's footprint, wherever the image lands between pixels; the frame
// stays empty outside the image.
TEST_F(ObjectDraw, HalvedImageAveragesEachPixelsFootprint)
{
    const uint32_t w = 8, h = 8;
    std::vector<Pixel> texels;
    for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i)
            texels.push_back({float(i) / 8, float(j) / 8, float((i * 3 + j * 5) % 7) / 7, 1.0f});
    auto texel = [&](int i, int j) {
        return i < 0 || j < 0 || i >= int(w) || j >= int(h) ? Pixel{} : texels[size_t(j) * w + size_t(i)];
    };
    // The sampler's bilinear read at (x, y) in texels, transparent outside.
    auto bilinear = [&](double x, double y) {
        x -= 0.5;
        y -= 0.5;
        const double fx = std::floor(x), fy = std::floor(y), ax = x - fx, ay = y - fy;
        const int i = int(fx), j = int(fy);
        Pixel out{};
        for (size_t c = 0; c < 4; ++c)
            out[c] = float((texel(i, j)[c] * (1 - ax) + texel(i + 1, j)[c] * ax) * (1 - ay) +
                           (texel(i, j + 1)[c] * (1 - ax) + texel(i + 1, j + 1)[c] * ax) * ay);
        return out;
    };
    const int32_t size = 12;
    // Image edges never fall on pixel centres in these placements.
    for (auto [x, y] : {std::pair{0.0f, 0.0f}, std::pair{0.25f, -0.75f}, std::pair{1.7f, 2.2f}}) {
        auto target = frame(size, size);
        auto c = context(*target);
        c.view.positionX = x;
        c.view.positionY = y;
        c.view.scaleX = c.view.scaleY = 0.5f;
        drawing.drawObject(c, *target, image(w, h, texels).get());
        std::vector<Pixel> expected;
        for (int py = 0; py < size; ++py)
            for (int px = 0; px < size; ++px) {
                // The pixel centre in image texels; one frame pixel spans two.
                const double u = (px + 0.5 - size / 2.0 - x) * 2 + w / 2.0;
                const double v = (py + 0.5 - size / 2.0 - y) * 2 + h / 2.0;
                Pixel sum{};
                if (u >= 0 && v >= 0 && u < w && v < h)
                    for (double dy : {-0.5, 0.5})
                        for (double dx : {-0.5, 0.5})
                            for (size_t k = 0; k < 4; ++k)
                                sum[k] += bilinear(u + dx, v + dy)[k] / 4;
                expected.push_back(sum);
            }
        expectPixels(expected, read(*target), ("halved at " + std::to_string(x) + ", " + std::to_string(y)).c_str());
    }
}

// ---------------------------------------------------------------- opacity and blend modes

TEST_F(ObjectDraw, OpacityAndEveryBlendModeOverTheFrame)
{
    const Pixel s = {0.3f, 0.15f, 0.05f, 0.5f};
    const Pixel d = {0.2f, 0.6f, 0.7f, 0.8f};
    auto source = image(2, 2, {s, s, s, s});
    // 13 has no name and draws like a source on its own; 20 and above are
    // for buffers only and draw as 0 into the frame.
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20, 23}) {
        auto target = frame(2, 2, d);
        auto c = context(*target);
        c.view.alpha = 0.6f;
        c.view.blendMode = mode;
        drawing.drawObject(c, *target, source.get());
        const int used = mode >= 20 ? 0 : mode;
        Pixel expected = composite(used, s, 0.6f, d);
        std::string what = "mode " + std::to_string(mode);
        expectPixels({expected, expected, expected, expected}, read(*target), what.c_str());
    }
}

TEST_F(ObjectDraw, TransparentObjectLeavesTheFrameAlone)
{
    const Pixel d = {0.2f, 0.6f, 0.7f, 0.8f};
    auto source = image(2, 2, {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    for (float alpha : {0.0f, -0.5f}) {
        auto target = frame(2, 2, d);
        auto c = context(*target);
        c.view.alpha = alpha;
        c.view.blendMode = 1;
        drawing.drawObject(c, *target, source.get());
        expectPixels({d, d, d, d}, read(*target), "transparent");
    }
    // No image and no geometry: nothing to draw, and no failure.
    auto target = frame(2, 2, d);
    auto c = context(*target);
    drawing.drawObject(c, *target, nullptr);
    expectPixels({d, d, d, d}, read(*target), "no image");
}

// ---------------------------------------------------------------- pasted images

TEST_F(ObjectDraw, SimpleDrawPastesAtWholePixels)
{
    struct Case {
        float x, y, cx, cy;
        int ox, oy; // image pixel (p + offset) lands on frame pixel p
    };
    const Case cases[] = {
        {0, 0, 0, 0, -3, -3},    // (3 - 8) / 2 = -2.5 rounds away from zero
        {2, -1, 0.6f, 0, -4, -2}, // -3.9 and -1.5
    };
    const auto texels = numbered(3, 3);
    auto source = image(3, 3, texels);
    for (const Case& k : cases) {
        auto target = frame(8, 8);
        auto c = context(*target);
        c.view.positionX = k.x;
        c.view.positionY = k.y;
        c.view.centerX = k.cx;
        c.view.centerY = k.cy;
        c.simpleDraw = 1;
        drawing.drawSimple(c, *target, source.get());
        std::vector<Pixel> expected;
        for (int py = 0; py < 8; ++py)
            for (int px = 0; px < 8; ++px) {
                int i = px + k.ox, j = py + k.oy;
                bool inside = i >= 0 && j >= 0 && i < 3 && j < 3;
                expected.push_back(inside ? texels[size_t(j * 3 + i)] : Pixel{0, 0, 0, 0});
            }
        expectPixels(expected, read(*target), "simple");
    }

    // With a blend mode the image composites with the frame under it.
    const Pixel s = {0.3f, 0.15f, 0.05f, 0.5f};
    const Pixel d = {0.2f, 0.6f, 0.7f, 0.8f};
    auto half = image(2, 2, {s, s, s, s});
    auto target = frame(2, 2, d);
    auto c = context(*target);
    c.view.blendMode = 1;
    c.view.alpha = 0.5f;
    drawing.drawSimple(c, *target, half.get());
    Pixel expected = composite(1, s, 0.5f, d);
    expectPixels({expected, expected, expected, expected}, read(*target), "simple add");
}

TEST_F(ObjectDraw, ScriptDrawingIntoABufferSwitchesBlendingOffForBufferModes)
{
    const Pixel s = {0.3f, 0.15f, 0.05f, 0.5f};
    const Pixel d = {0.2f, 0.6f, 0.7f, 0.8f};
    auto source = image(2, 2, {s, s, s, s});
    auto buffer = image(2, 2, {d, d, d, d});
    Effect::OutputView view;
    view.blendMode = 20; // "alpha_add": (s + d) scaled to min(a + da, 1)
    drawing.drawScriptObject(view, *buffer, source.get(), nullptr);
    auto got = GpuTest::pixels(*buffer);
    const float total = s[3] + d[3];
    for (int c = 0; c < 4; ++c) {
        float t = s[size_t(c)] + d[size_t(c)];
        EXPECT_NEAR(t / total * std::min(total, 1.0f), got[size_t(c)], Tolerance) << c;
    }
}

// ---------------------------------------------------------------- camera

// A camera at (0, 0, -1024) looking along +z with a focal distance of 1024
// pixels, as the camera control builds it.
class FixedCamera : public Effect::EffectBase, public Effect::CameraViewSource {
public:
    FixedCamera(float w, float h)
        : EffectBase(L"固定カメラ", Effect::RoleControl, Effect::MediaCamera, Effect::MediaCamera)
    {
        Matrix4 view = Effect::lookToMatrix({0, 0, -1024, 1}, {0, 0, 1, 0}, {0, 1, 0, 0});
        const float d = 1024;
        Matrix4 projection = {2 * d / w, 0, 0, 0, 0, -2 * d / h, 0, 0, 0, 0, 0, 1, 0, 0, d / 20, 0};
        matrix = Effect::ViewMatrix::multiply(view, projection);
    }
    std::shared_ptr<Effect::EffectBase> createInstance() const override { return nullptr; }
    Matrix4 getCameraMatrix() const override { return matrix; }
    Vector4 getCameraTarget() const override { return {0, 0, 0, 1}; }
    Vector4 getViewDirection() const override { return {0, 0, 1024, 0}; }
    Matrix4 matrix;
};

TEST_F(ObjectDraw, CameraKeepsTheNearerObjectWhateverTheOrder)
{
    const Pixel red = {1, 0, 0, 1}, blue = {0, 0, 1, 1};
    auto far = image(8, 8, std::vector<Pixel>(64, red));   // at z = 0: fills the 8 x 8 frame
    auto near = image(2, 2, std::vector<Pixel>(4, blue));  // at z = -512: twice as large, 4 x 4
    auto camera = std::make_shared<Edit::Object>(0, 0, 10);
    camera->effects = {std::make_shared<FixedCamera>(8.0f, 8.0f)};
    for (bool nearFirst : {false, true}) {
        auto target = frame(8, 8);
        auto c = context(*target);
        c.view.cameraObject = camera;
        // Point sampling keeps the edges opaque: partly clear pixels would
        // go to the camera's transparent layer instead.
        c.view.sampler = &(*services.samplers)[5];
        auto drawAt = [&](Media::ResourceBuffer& img, float z) {
            c.view.positionZ = z;
            drawing.drawObject(c, *target, &img);
        };
        if (nearFirst) {
            drawAt(*near, -512);
            drawAt(*far, 0);
        } else {
            drawAt(*far, 0);
            drawAt(*near, -512);
        }
        auto got = read(*target);
        auto depth = GpuTest::pixels(target->getCameraDepthBuffer());
        for (int py = 0; py < 8; ++py)
            for (int px = 0; px < 8; ++px) {
                bool centre = px >= 2 && px < 6 && py >= 2 && py < 6;
                const Pixel& want = centre ? blue : red;
                size_t i = size_t(py * 8 + px);
                for (int ch = 0; ch < 4; ++ch)
                    EXPECT_NEAR(want[size_t(ch)], got[i][size_t(ch)], Tolerance)
                        << (nearFirst ? "near first" : "far first") << " pixel " << px << "," << py;
                // Depth (focal / 20) / distance: larger is nearer.
                EXPECT_NEAR(centre ? 51.2f / 512.0f : 51.2f / 1024.0f, depth[i], 1e-5f) << px << "," << py;
            }
    }
}

TEST_F(ObjectDraw, FacingTheCameraMarksThePointAnchor)
{
    auto source = image(2, 2, std::vector<Pixel>(4, {1, 1, 1, 1}));
    auto target = frame(8, 8);
    auto c = context(*target);
    c.view.orientation = 3;
    drawing.drawObject(c, *target, source.get());
    EXPECT_EQ(0, c.pointAnchor); // without a camera nothing turns
    auto camera = std::make_shared<Edit::Object>(0, 0, 10);
    camera->effects = {std::make_shared<FixedCamera>(8.0f, 8.0f)};
    c.view.cameraObject = camera;
    c.view.rotationY = 60; // turned away, then faced back to the camera
    drawing.drawObject(c, *target, source.get());
    EXPECT_EQ(1, c.pointAnchor);
}

TEST_F(ObjectDraw, LitCameraDrawFillsGeometryCastsShadowsAndLights)
{
    auto source = image(8, 8, std::vector<Pixel>(64, {1, 1, 1, 1}));
    auto camera = std::make_shared<Edit::Object>(0, 0, 10);
    camera->effects = {std::make_shared<FixedCamera>(8.0f, 8.0f)};
    auto target = frame(8, 8);
    Media::LightRecord ambient;
    ambient.type = 0;
    ambient.color[0] = 0.25f;
    ambient.color[3] = 0.0f;
    Media::LightRecord sun;
    sun.type = 2;
    sun.position[2] = -1;
    sun.color[0] = sun.color[1] = sun.color[2] = 1.0f;
    sun.color[3] = 0.5f;
    sun.range = sun.depth = 4096;
    target->lights = {ambient, sun};
    auto c = context(*target);
    c.view.cameraObject = camera;
    c.view.sampler = &(*services.samplers)[5];
    c.view.gloss = 0.5f;
    drawing.drawObject(c, *target, source.get());

    // The surface faces the viewer: its normal and gloss reach the geometry
    // buffer.
    auto geometry = GpuTest::pixels(target->getCameraGeometryBuffer());
    EXPECT_NEAR(-1.0f, geometry[size_t(4 * 8 + 4) * 4 + 2], Tolerance);
    EXPECT_NEAR(0.5f, geometry[size_t(4 * 8 + 4) * 4 + 3], Tolerance);
    // Only the shadow-casting light has a map, and the object is in it.
    ASSERT_EQ(2u, target->shadowBuffers.size());
    EXPECT_EQ(nullptr, target->shadowBuffers[0]);
    ASSERT_NE(nullptr, target->shadowBuffers[1]);
    auto map = GpuTest::pixels(*target->shadowBuffers[1]);
    float nearest = 1.0f;
    for (size_t i = 0; i < map.size(); i += 2)
        nearest = std::min(nearest, map[i]);
    EXPECT_LT(nearest, 1.0f);

    // Ambient: the kind-0 colours plus the product of the remainders.
    auto block = Effect::OutputShaderEffect::buildLightingConstants(*target, Effect::ViewMatrix::identity(), c.view);
    float ambientSum[3];
    int32_t count;
    std::memcpy(&count, block.data() + 896, 4);
    std::memcpy(ambientSum, block.data() + 900, 12);
    EXPECT_EQ(2, count);
    EXPECT_FLOAT_EQ(0.25f + 0.0f, ambientSum[0]);
    EXPECT_FLOAT_EQ(0.0f, ambientSum[1]);

    std::array<std::array<float, 3>, 4> corners = {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}};
    drawing.drawCameraLighting(c, *target, corners);
    drawing.bindCameraTargets(*target);
    auto lit = read(*target);
    for (const Pixel& p : lit)
        for (float v : p)
            EXPECT_TRUE(std::isfinite(v));
}

TEST_F(ObjectDraw, OnlyTheFirstEightLightsCastShadows)
{
    auto source = image(2, 2, std::vector<Pixel>(4, {1, 1, 1, 1}));
    auto camera = std::make_shared<Edit::Object>(0, 0, 10);
    camera->effects = {std::make_shared<FixedCamera>(4.0f, 4.0f)};
    auto target = frame(4, 4);
    Media::LightRecord sun;
    sun.type = 2;
    sun.position[2] = -1;
    sun.range = sun.depth = 4096;
    target->lights.assign(9, sun);
    auto c = context(*target);
    c.view.cameraObject = camera;
    c.view.blendMode = 1; // a blended object casts no shadow
    drawing.drawObject(c, *target, source.get());
    for (const auto& map : target->shadowBuffers)
        EXPECT_EQ(nullptr, map);
    c.view.blendMode = 0;
    drawing.drawObject(c, *target, source.get());
    ASSERT_EQ(9u, target->shadowBuffers.size());
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NE(nullptr, target->shadowBuffers[i]) << i;
    EXPECT_EQ(nullptr, target->shadowBuffers[8]);
}

} // namespace
