// The camera control and its lights through the video render worker on the
// software device: objects placed at depth through the camera, hidden by
// nearer ones, lit against a CPU form of the lighting, shadowed, and the
// camera's matrices, light records and grid limits checked by value.
// Frames are compared with CPU references at 2e-3 (half floats) where
// only placement counts, at 1e-2 where the lighting's view rays are
// interpolated across the frame, and at 5e-3 for the bloom's repeated
// blurs.
#include "ProgramRenderFixture.h"

#include "effect/builtin/CameraControl.h"
#include "effect/builtin/CameraLights.h"
#include "effect/builtin/FigureLoad.h"
#include "media/RenderBuffer.h"

#include <cmath>

namespace {

using BuiltinTest::H;
using BuiltinTest::W;
using Effect::Matrix4;
using Effect::Vector4;
using FrameFixture::Pixel;

constexpr float LightingTolerance = 1e-2f;
constexpr float BloomTolerance = 5e-3f;

class CameraRender : public BuiltinTest::BuiltinRender {
protected:
    // An object drawn by the standard drawing at (x, y, z).
    Edit::ObjectPtr placeAt(int layer, std::shared_ptr<Effect::EffectBase> input, double x, double y, double z,
                            std::vector<std::shared_ptr<Effect::EffectBase>> filters = {}, int start = 0,
                            int end = 99)
    {
        auto object = place(*scene, layer, std::move(input), x, y, start, end);
        auto& drawing = dynamic_cast<Effect::BasicOutput&>(*object->effects[1]);
        drawing.z.setValueAt(z, 0);
        for (auto& filter : filters)
            object->effects.push_back(std::move(filter));
        return object;
    }

    std::shared_ptr<Effect::CameraControl> camera(std::vector<std::shared_ptr<Effect::EffectBase>> lights = {},
                                                  int start = 0, int end = 99)
    {
        auto made = std::dynamic_pointer_cast<Effect::CameraControl>(registry->createEffect(L"カメラ制御"));
        std::vector<std::shared_ptr<Effect::EffectBase>> effects{made};
        for (auto& light : lights)
            effects.push_back(std::move(light));
        auto object = scene->createObject(0, start, end);
        object->effects = std::move(effects);
        object->hasLayerRange = true;
        scene->updateLayers();
        return made;
    }

    std::shared_ptr<Effect::CameraLight> sun(double latitude, double longitude, double brightness, bool shadow)
    {
        auto made = std::dynamic_pointer_cast<Effect::CameraLight>(registry->createEffect(L"並行光源(カメラ制御)"));
        made->latitude.setValueAt(latitude, 0);
        made->longitude.setValueAt(longitude, 0);
        made->brightness.setValueAt(brightness, 0);
        made->castShadow.value = shadow ? 1 : 0;
        made->shadowRange.value = 1000;
        return made;
    }

    std::shared_ptr<Effect::CameraLightAmbient> ambient(double brightness)
    {
        auto made =
            std::dynamic_pointer_cast<Effect::CameraLightAmbient>(registry->createEffect(L"環境光(カメラ制御)"));
        made->brightness.setValueAt(brightness, 0);
        return made;
    }
};

struct V3 {
    double x, y, z;
};
V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 scale(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 unit(V3 a) { return scale(a, 1.0 / std::sqrt(dot(a, a))); }
double saturate(double v) { return std::clamp(v, 0.0, 1.0); }

// The lighting of a white surface facing the camera (normal (0, 0, -1))
// at pixel (px, py): the ambient sum plus, for one directional light from
// `toLight`, its colour times the Fresnel, distribution and visibility
// terms of a surface of that gloss, seen along the view ray of the pixel
// (the corner rays spread linearly over the frame).
double litSurface(int px, int py, const std::array<std::array<float, 3>, 4>& corners, double ambientSum,
                  double lightColor, V3 toLight, double gloss)
{
    const double u = (px + 0.5) / W, v = (py + 0.5) / H;
    auto corner = [&](size_t i) { return V3{corners[i][0], corners[i][1], corners[i][2]}; };
    V3 ray = add(add(scale(corner(0), (1 - u) * (1 - v)), scale(corner(1), u * (1 - v))),
                 add(scale(corner(2), u * v), scale(corner(3), (1 - u) * v)));
    const V3 V = unit(ray), N{0, 0, -1}, L = toLight;
    const double a = (1 - gloss) * (1 - gloss), a2 = a * a;
    const V3 Hv = unit(add(V, L));
    const double F = 0.04 + 0.96 * std::pow(saturate(1 - dot(Hv, L)), 5);
    const double NL = saturate(dot(N, L)), NH = saturate(dot(N, Hv)), NV = saturate(dot(N, V));
    const double den = NH * NH * (a2 - 1) + 1;
    const double D = a2 / (den * den);
    const double vis = 0.5 / (NL * std::sqrt(NV * NV * (1 - a2) + a2) + NV * std::sqrt(NL * NL * (1 - a2) + a2) + 1e-5);
    return ambientSum + lightColor * ((1 - F) + F * D * vis) * NL;
}

} // namespace

// With its defaults the camera sees the plane z = 0 at its 2-D size; an
// object twice as far is half as large and half as far from the centre,
// and a nearer object hides a farther one whatever their layers.
TEST_F(CameraRender, PlacesObjectsAtDepthAndKeepsTheNearerOne)
{
    const Pixel red{1, 0, 0, 1}, green{0, 1, 0, 1};
    camera();
    placeAt(1, square(4, "ff0000"), 2, 0, 0);       // pixels 8..11 x 2..5
    placeAt(2, square(4, "00ff00"), -8, 0, 1024);   // 2 x 2 about (4, 4): 3..4 x 3..4
    placeAt(3, square(2, "0000ff"), 2, 0, 1024);    // behind the red one: hidden
    expectFrame(reference({{8, 2, 4, 4, red}, {3, 3, 2, 2, green}}), render(0), "camera at depth");
}

// The matrix maps world points to pixels as a pinhole of the focal
// distance: table of records and where two points land on a 16 x 8 frame.
TEST_F(CameraRender, CameraMatrixProjectsThroughTheFocalDistance)
{
    struct Case {
        const char* what;
        Effect::CameraRecord record;
        Vector4 point;
        float pixelX, pixelY; // after the divide, in pixels from the top left
    };
    Effect::CameraRecord standard;
    Effect::CameraRecord near = standard;
    near.focal = 512;
    Effect::CameraRecord rolled = standard;
    rolled.tilt = 90;
    Effect::CameraRecord down; // looking straight down from above
    down.eye = {0, -1000, 0, 1};
    down.target = {0, 0, 0, 1};
    Effect::CameraRecord same; // eye on the target: looks along +z
    same.eye = {0, 0, -1024, 1};
    same.target = {0, 0, -1024, 1};
    const Case cases[] = {
        {"default, plane z = 0", standard, {4, 2, 0, 1}, 12, 6},
        {"default, twice as far", standard, {4, 2, 1024, 1}, 10, 5},
        {"half the focal distance", near, {4, 2, 0, 1}, 10, 5},
        {"rolled a quarter turn", rolled, {2, 0, 0, 1}, 8, 6},
        {"straight down, the origin", down, {0, 0, 0, 1}, 8, 4},
        {"eye on the target", same, {0, 0, 0, 1}, 8, 4},
    };
    for (const Case& c : cases) {
        const Matrix4 m = Effect::CameraControl::buildCameraMatrix(c.record, float(W), float(H));
        const Vector4 p = Effect::ViewMatrix::transformPoint(m, c.point[0], c.point[1], c.point[2]);
        ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[3])) << c.what;
        ASSERT_GT(p[3], 0.0f) << c.what;
        const float x = (p[0] / p[3] + 1) * W / 2, y = (1 - p[1] / p[3]) * H / 2;
        EXPECT_NEAR(c.pixelX, x, 1e-3f) << c.what;
        EXPECT_NEAR(c.pixelY, y, 1e-3f) << c.what;
    }
    // Looking straight down, a point ahead on the ground (+z) is still
    // placed off centre instead of lost.
    const Matrix4 m = Effect::CameraControl::buildCameraMatrix(down, float(W), float(H));
    const Vector4 p = Effect::ViewMatrix::transformPoint(m, 0, 0, 100);
    EXPECT_TRUE(std::isfinite(p[1] / p[3]));
    EXPECT_GT(std::fabs(p[1] / p[3]), 0.01f);
}

// 視野角 sets the focal distance from the frame's height.
TEST_F(CameraRender, FieldOfViewSetsTheFocalDistance)
{
    auto made = camera();
    made->fieldOfView.setValueAt(90, 0);
    render(0);
    EXPECT_NEAR(float(H) / 2, made->source.focal, 1e-3f);
    made->fieldOfView.setValueAt(0, 0);
    render(0);
    EXPECT_FLOAT_EQ(1024.0f, made->source.focal);
}

// A white surface across the frame, lit by an ambient and a directional
// light, against the lighting formula; the material setting's gloss
// changes the highlight.
TEST_F(CameraRender, LightsShadeTheSurfaceAsTheLightingFormula)
{
    struct Case {
        const char* what;
        double longitude;
        double gloss; // "光沢度", or negative for no material setting
    } cases[] = {
        {"facing light, default gloss", 0, -1},
        {"facing light, matte", 0, 0},
        {"light from the side", 60, 50},
    };
    const double ambientLevel = 0.3, sunLevel = 0.2;
    // Each case lives on its own ten frames.
    int start = 0;
    for (const Case& c : cases) {
        auto made =
            camera({ambient(ambientLevel * 100), sun(0, c.longitude, sunLevel * 100, false)}, start, start + 9);
        std::vector<std::shared_ptr<Effect::EffectBase>> filters;
        if (c.gloss >= 0) {
            auto material =
                std::dynamic_pointer_cast<Effect::MaterialSetting>(registry->createEffect(L"材質設定(カメラ制御)"));
            material->gloss.setValueAt(c.gloss, 0);
            filters.push_back(material);
        }
        placeAt(1, square(64, "ffffff"), 0, 0, 0, filters, start, start + 9);
        const auto got = render(start);
        start += 10;
        const auto corners = Effect::CameraControl::cornerRays(made->source, float(W), float(H));
        const auto d = Effect::CameraLight::direction(0, float(c.longitude), 0);
        const double gloss = c.gloss >= 0 ? c.gloss / 100 : 0.7;
        ASSERT_EQ(size_t(W * H), got.size());
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px) {
                const double want = litSurface(px, py, corners, ambientLevel, sunLevel, {d[0], d[1], d[2]}, gloss);
                const Pixel& p = got[size_t(py * W + px)];
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(want, p[size_t(ch)], LightingTolerance) << c.what << " pixel " << px << "," << py;
                ASSERT_NEAR(1.0f, p[3], BuiltinTest::Tolerance) << c.what;
            }
    }
}

// A small square in front of a wall, lit from above, throws its shadow
// down onto the wall: the shadowed wall is darker than the open wall.
TEST_F(CameraRender, ShadowFallsBehindTheNearerObject)
{
    camera({ambient(20), sun(30, 0, 80, true)});
    placeAt(1, square(64, "ffffff"), 0, 0, 0);   // the wall
    placeAt(2, square(4, "ffffff"), -4, -3, -6); // over the wall's pixels 2..5 x 0..2
    const auto got = render(0);
    // Light from above at 30 degrees: the shadow lies about 3.5 pixels
    // below the square, over pixels 2..5 x 3..6.
    auto level = [&](int px, int py) { return got[size_t(py * W + px)][0]; };
    const float shadowed = level(4, 5), open = level(12, 5);
    EXPECT_LT(shadowed, open * 0.8f) << "shadow " << shadowed << " open " << open;
}

// The light records: direction from latitude and longitude, colour scaled
// by the brightness, the remainder factor and the shadow range.
TEST_F(CameraRender, LightRecordsCarryDirectionColourAndRemainder)
{
    struct Case {
        const char* what;
        double latitude, longitude, brightness;
        bool shadow;
        std::array<float, 3> direction;
        float color, remainder;
        int type;
    } cases[] = {
        {"defaults", 0, 0, 50, true, {0, 0, -1}, 0.5f, 0.5f, 2},
        {"latitude 30", 30, 0, 50, true, {0, -0.5f, -0.866025f}, 0.5f, 0.5f, 2},
        {"longitude 30", 0, 30, 50, false, {0.5f, 0, -0.866025f}, 0.5f, 0.5f, 1},
        {"dark", 0, 0, 0, true, {0, 0, -1}, 0, 1, 2},
        {"doubled", 0, 0, 200, true, {0, 0, -1}, 2, 0, 2},
    };
    Render::RenderObjectContext context;
    for (const Case& c : cases) {
        auto light = sun(c.latitude, c.longitude, c.brightness, c.shadow);
        light->shadowRange.value = 20000;
        const Media::LightRecord r = light->makeRecord(context);
        EXPECT_EQ(c.type, r.type) << c.what;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(c.direction[size_t(i)], r.position[i], 1e-5f) << c.what;
            EXPECT_NEAR(c.color, r.color[i], 1e-6f) << c.what;
        }
        EXPECT_NEAR(c.remainder, r.color[3], 1e-6f) << c.what;
        EXPECT_FLOAT_EQ(20000.0f, r.range) << c.what;
        EXPECT_FLOAT_EQ(20000.0f, r.depth) << c.what;
    }
    auto room = ambient(150);
    const Media::LightRecord r = room->makeRecord(context);
    EXPECT_EQ(0, r.type);
    EXPECT_FLOAT_EQ(1.5f, r.color[0]);
    EXPECT_FLOAT_EQ(0.0f, r.color[3]);
    EXPECT_FLOAT_EQ(0.0f, r.position[2]);

    // The shadow range is offered only while shadows are cast.
    auto light = sun(0, 0, 50, false);
    light->updateItems();
    EXPECT_EQ(0, light->shadowRange.shown);
    light->castShadow.value = 1;
    light->updateItems();
    EXPECT_EQ(1, light->shadowRange.shown);
}

// Grid values outside the settings dialog's ranges fall back to the
// defaults, so a broken scene file cannot make the grid loop run away.
TEST_F(CameraRender, GridStepAndRangeOutsideTheirLimitsFallBack)
{
    struct Case {
        float step, range, wantStep, wantRange;
    } cases[] = {
        {200, 10000, 200, 10000}, {1, 10, 1, 10},         {10000, 100000, 10000, 100000},
        {0, 5, 200, 10000},       {-3, 1e9f, 200, 10000}, {NAN, INFINITY, 200, 10000},
        {0.5f, 100001, 200, 10000},
    };
    for (const Case& c : cases) {
        scene->gridStep = c.step;
        scene->gridRange = c.range;
        EXPECT_FLOAT_EQ(c.wantStep, Effect::CameraControl::gridStep(*scene)) << c.step;
        EXPECT_FLOAT_EQ(c.wantRange, Effect::CameraControl::gridRange(*scene)) << c.range;
    }
}

// The light bloom adds to the camera image its copy blurred ever wider:
// four additions of v = spread x strength / 800, after blurs of a
// sixteenth (twice), an eighth, a quarter and a half of the spread.
TEST_F(CameraRender, LightBloomAddsWideningBlursOfTheImage)
{
    auto bloom =
        std::dynamic_pointer_cast<Effect::CameraLightBloom>(registry->createEffect(L"ライトブルーム(カメラ制御)"));
    bloom->strength.setValueAt(400, 0);
    bloom->spread.setValueAt(16, 0);
    camera({bloom});
    placeAt(1, square(4, "ffffff"), 0, 0, 0);
    const auto got = render(0);

    // The frame before the bloom: the square over the opaque background.
    using Image = std::vector<Pixel>;
    Image frame = reference({{6, 2, 4, 4, {1, 1, 1, 1}}});
    Image a = frame;
    auto box = [](const Image& in, int axis, int r) {
        Image out(in.size(), Pixel{});
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                Pixel sum{};
                for (int k = -r; k <= r; ++k) {
                    const int tx = x + (axis == 0 ? k : 0), ty = y + (axis == 1 ? k : 0);
                    if (tx < 0 || ty < 0 || tx >= W || ty >= H)
                        continue;
                    for (size_t c = 0; c < 4; ++c)
                        sum[c] += in[size_t(ty * W + tx)][c];
                }
                for (size_t c = 0; c < 4; ++c)
                    out[size_t(y * W + x)][c] = sum[c] / float(2 * r + 1);
            }
        return out;
    };
    auto blur = [&](int r) {
        if (r > 0)
            a = box(box(a, 0, r), 1, r);
    };
    const float v = 16 * 4.0f / 800;
    const auto radii = Effect::CameraLightBloom::radii(16);
    EXPECT_EQ((std::array<int32_t, 4>{1, 2, 4, 8}), radii);
    blur(radii[0]);
    for (int32_t r : radii) {
        blur(r);
        for (size_t i = 0; i < frame.size(); ++i) {
            for (size_t c = 0; c < 3; ++c)
                frame[i][c] += a[i][c] * v;
            frame[i][3] = a[i][3] * v + frame[i][3] * (1 - a[i][3]);
        }
    }
    // Each blur is stored in half floats before the next: 5e-3.
    ASSERT_EQ(frame.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            ASSERT_NEAR(frame[i][c], got[i][c], BloomTolerance) << "pixel " << i % W << "," << i / W << " channel " << c;
}

// In the edit preview the camera draws its ground grid: seen from above
// the plane y = 0, grey lines cross the empty frame; a frame rendered for
// export shows none. A scene whose grid step is out of range still gets
// the default grid instead of an endless loop.
TEST_F(CameraRender, PreviewDrawsTheGroundGrid)
{
    auto made = camera();
    made->y.setValueAt(-400, 0);
    made->z.setValueAt(-400, 0);
    scene->gridStep = 0;
    auto preview = [&] {
        std::vector<Pixel> out;
        std::promise<void> done;
        worker->requestRenderingFrame(Render::RenderTaskType::EditPreview, 0,
                                      [&](int32_t, Media::RenderBuffer& target, Anchor::AnchorList*) {
                                          out = FrameFixture::read(target);
                                          done.set_value();
                                      });
        done.get_future().wait();
        worker->objectThread().waitAllTasks();
        return out;
    };
    auto greyPixels = [](const std::vector<Pixel>& frame) {
        size_t count = 0;
        for (const Pixel& p : frame)
            count += p[0] > 0.05f && std::fabs(p[0] - p[1]) < 1e-3f && std::fabs(p[1] - p[2]) < 1e-3f ? 1 : 0;
        return count;
    };
    EXPECT_GT(greyPixels(preview()), 0u);
    EXPECT_EQ(greyPixels(render(0)), 0u);
}

// With the free view switched on, the edit preview looks through the
// scene's free-view camera; renders for export never do.
class CameraFreeView : public BuiltinTest::ProgramRender {};

TEST_F(CameraFreeView, PreviewLooksThroughTheScenesFreeViewCamera)
{
    auto made = std::dynamic_pointer_cast<Effect::CameraControl>(registry->createEffect(L"カメラ制御"));
    auto object = scene->createObject(0, 0, 99);
    object->effects = {made};
    object->hasLayerRange = true;
    scene->updateLayers();
    scene->camera = {4, 0, -1024, 4, 0, 0};
    Render::RenderVideoWorker& video = service.instance()->video;
    video.cameraFreeView = 1;
    auto preview = [&] {
        std::promise<void> done;
        video.requestRenderingFrame(Render::RenderTaskType::EditPreview, 0,
                                    [&](int32_t, Media::RenderBuffer&, Anchor::AnchorList*) { done.set_value(); });
        done.get_future().wait();
        video.objectThread().waitAllTasks();
    };
    preview();
    EXPECT_TRUE(made->freeView);
    EXPECT_FLOAT_EQ(4.0f, made->source.eye[0]);
    EXPECT_FLOAT_EQ(0.0f, made->record.eye[0]) << "the camera's own record stays";
    renderProgram(0);
    EXPECT_FALSE(made->freeView);
    EXPECT_FLOAT_EQ(0.0f, made->source.eye[0]);
    video.cameraFreeView = 0;
    preview();
    EXPECT_FALSE(made->freeView);
}

// Seen through a free view straight behind it, the camera's own view
// pyramid (eye (0, 0, -1024), image rectangle of the frame's size at the
// focal distance 1024, so at z = 0) projects onto a rectangle a quarter of
// the frame's size around the centre, its four sides onto the four
// triangles between the rectangle's diagonals: the upper, right and left
// ones 30 % black, the lower one 30 % white, each over the background;
// outside the rectangle the background stays.
TEST_F(CameraFreeView, PreviewDrawsTheCamerasTranslucentSidesInFreeView)
{
    constexpr int Width = 256, Height = 128;
    scene->width = Width;
    scene->height = Height;
    scene->background = {0.5f, 0.5f, 0.5f, 1};
    auto made = std::dynamic_pointer_cast<Effect::CameraControl>(registry->createEffect(L"カメラ制御"));
    auto object = scene->createObject(0, 0, 99);
    object->effects = {made};
    object->hasLayerRange = true;
    scene->updateLayers();
    // Four times the focal distance behind the camera's eye.
    scene->camera = {0, 0, -4096, 0, 0, 0};
    Render::RenderVideoWorker& video = service.instance()->video;
    video.cameraFreeView = 1;
    const int grid = video.cameraGrid;
    video.cameraGrid = 0;
    std::vector<Pixel> frame;
    std::promise<void> done;
    video.requestRenderingFrame(Render::RenderTaskType::EditPreview, 0,
                                [&](int32_t, Media::RenderBuffer& target, Anchor::AnchorList*) {
                                    frame = FrameFixture::read(target);
                                    done.set_value();
                                });
    done.get_future().wait();
    video.objectThread().waitAllTasks();
    video.cameraFreeView = 0;
    video.cameraGrid = grid;
    ASSERT_EQ(frame.size(), size_t(Width * Height));

    const float dark = 0.5f * 0.7f, light = 0.3f + 0.5f * 0.7f;
    struct Probe {
        const char* side;
        int x, y;
        float grey;
    };
    // Half way between the centre and each side of the rectangle (x 96 to
    // 160, y 48 to 80), clear of the lines along its diagonals and edges.
    const Probe probes[] = {
        {"upper", Width / 2, Height / 2 - 8, dark},     {"right", Width / 2 + 16, Height / 2, dark},
        {"left", Width / 2 - 16, Height / 2, dark},     {"lower", Width / 2, Height / 2 + 8, light},
        {"above", Width / 2, Height / 2 - 24, 0.5f},    {"beside", Width / 2 + 40, Height / 2, 0.5f},
    };
    for (const Probe& p : probes) {
        const Pixel& got = frame[size_t(p.y * Width + p.x)];
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], p.grey, 2e-3f) << p.side << " channel " << c;
        EXPECT_NEAR(got[3], 1.0f, 2e-3f) << p.side;
    }
}
