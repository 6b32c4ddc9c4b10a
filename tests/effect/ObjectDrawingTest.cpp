// Where an object's view puts it, what the standard output's items do to
// the view, and how an object's sound is mixed.
#include "EffectTestSupport.h"

#include "effect/BasicOutputDrawing.h"
#include "effect/EffectItemSelect.h"
#include "effect/OutputAudioEffect.h"
#include "effect/OutputShaderEffect.h"
#include "effect/SharedLists.h"
#include "effect/ViewControlSource.h"
#include "effect/ViewMatrix.h"
#include "media/AudioBuffer.h"
#include "media/RenderBuffer.h"
#include "render/ViewMatrices.h"

#include <cmath>

using namespace Effect;

namespace {

Vector4 project(const Matrix4& m, float x, float y, float z)
{
    Vector4 p = ViewMatrix::transformPoint(m, x, y, z);
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}


// The screen matrix of a w x h frame as the view record computes it.
Matrix4 screen(const OutputView& view, uint32_t w, uint32_t h)
{
    return view.getScreenMatrix(w, h);
}

TEST(ViewMatrices, ScreenMatrixMapsPixelsAndPerspective)
{
    OutputView view;
    Matrix4 m = screen(view, 1920, 1080);
    auto corner = project(m, 960, 540, 0);
    EXPECT_NEAR(1.0f, corner[0], 1e-6);
    EXPECT_NEAR(-1.0f, corner[1], 1e-6);
    auto origin = project(m, 0, 0, 0);
    EXPECT_NEAR(0.0f, origin[0], 1e-6);
    EXPECT_NEAR(0.0f, origin[1], 1e-6);
    EXPECT_NEAR(0.05f, origin[2], 1e-6);

    // 1024 pixels behind the screen a point lands halfway towards the
    // view's own position, the vanishing point.
    view.positionX = 100;
    view.positionY = -60;
    Matrix4 shifted = screen(view, 1920, 1080);
    auto far = project(shifted, 500, 300, 1024);
    EXPECT_NEAR(2.0f * 300.0f / 1920.0f, far[0], 1e-5);  // x = (500 + 100) / 2
    EXPECT_NEAR(-2.0f * 120.0f / 1080.0f, far[1], 1e-5); // y = (300 - 60) / 2
    // At z = 0 the perspective changes nothing.
    auto near = project(shifted, 500, 300, 0);
    EXPECT_NEAR(2.0f * 500.0f / 1920.0f, near[0], 1e-5);
    EXPECT_NEAR(-2.0f * 300.0f / 1080.0f, near[1], 1e-5);
}

TEST(ViewMatrices, LocalMatrixMovesByCentreScalesTurnsAndPlaces)
{
    OutputView view;
    view.rotationZ = 90;
    auto turned = ViewMatrix::transformPoint(view.getLocalMatrix(), 1, 0, 0);
    EXPECT_NEAR(0.0f, turned[0], 1e-6);
    EXPECT_NEAR(1.0f, turned[1], 1e-6); // clockwise on screen

    view = OutputView{};
    view.centerX = 10;
    view.scaleX = 2;
    view.scaleY = 3;
    view.positionX = 100;
    view.positionY = 50;
    view.positionZ = 7;
    auto placed = ViewMatrix::transformPoint(view.getLocalMatrix(), 10, 0, 0);
    EXPECT_NEAR(100.0f, placed[0], 1e-5); // the centre lands on the position
    EXPECT_NEAR(50.0f, placed[1], 1e-5);
    EXPECT_NEAR(7.0f, placed[2], 1e-5);
    auto edge = ViewMatrix::transformPoint(view.getLocalMatrix(), 11, 1, 0);
    EXPECT_NEAR(102.0f, edge[0], 1e-5);
    EXPECT_NEAR(53.0f, edge[1], 1e-5);

    // Y then X: the rotations apply Z first, then Y, then X.
    view = OutputView{};
    view.rotationX = 90;
    view.rotationZ = 90;
    auto both = ViewMatrix::transformPoint(view.getLocalMatrix(), 1, 0, 0);
    EXPECT_NEAR(0.0f, both[0], 1e-6);
    EXPECT_NEAR(0.0f, both[1], 1e-6);
    EXPECT_NEAR(1.0f, both[2], 1e-6);
}

TEST(ViewMatrices, InverseAndLookTo)
{
    OutputView view;
    view.rotationY = 30;
    view.scaleX = 2;
    view.positionX = 40;
    Matrix4 m = view.getLocalMatrix();
    Matrix4 product = ViewMatrix::multiply(m, ViewMatrix::inverse(m));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(i % 5 == 0 ? 1.0f : 0.0f, product[size_t(i)], 1e-5) << i;
    // A collapsed object has no inverse: zeros, not infinities.
    view.scaleX = 0;
    for (float v : ViewMatrix::inverse(view.getLocalMatrix()))
        EXPECT_EQ(0.0f, v);

    // Looking along +z from (0, 0, -10): a point ahead keeps x and y and
    // gets its distance as z.
    Matrix4 look = lookToMatrix({0, 0, -10, 1}, {0, 0, 1, 0}, {0, 1, 0, 0});
    auto ahead = ViewMatrix::transformPoint(look, 3, 4, 5);
    EXPECT_NEAR(3.0f, ahead[0], 1e-6);
    EXPECT_NEAR(4.0f, ahead[1], 1e-6);
    EXPECT_NEAR(15.0f, ahead[2], 1e-6);
    // A zero direction normalises to zero instead of NaN.
    for (float v : lookToMatrix({0, 0, 0, 1}, {0, 0, 0, 0}, {0, 1, 0, 0}))
        EXPECT_FALSE(std::isnan(v));
}

// A camera and a group control as the views see them.
class TestCamera : public EffectBase, public CameraViewSource {
public:
    TestCamera() : EffectBase(L"試験カメラ", RoleControl, MediaCamera, MediaCamera) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<TestCamera>(); }
    Matrix4 getCameraMatrix() const override { return matrix; }
    Vector4 getCameraTarget() const override { return target; }
    Vector4 getViewDirection() const override { return {0, 0, 1, 0}; }
    Matrix4 matrix = ViewMatrix::scaling(2, 2, 2);
    Vector4 target{10, 20, 30, 1};
};

class TestGroup : public EffectBase, public GroupViewSource, public GroupAudioSource {
public:
    TestGroup() : EffectBase(L"試験グループ", RoleControl, MediaVideoAudio, MediaVideoAudio) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<TestGroup>(); }
    Matrix4 getGroupMatrix() const override { return ViewMatrix::translation(5, 0, 0); }
    Matrix4 getGroupCameraMatrix() const override { return ViewMatrix::scaling(3, 3, 3); }
    float getLeftGain() const override { return 0.5f; }
    float getRightGain() const override { return 2.0f; }
};

std::shared_ptr<Edit::Object> controlObject(std::shared_ptr<EffectBase> effect)
{
    auto object = std::make_shared<Edit::Object>(0, 0, 10);
    object->effects = {std::move(effect)};
    return object;
}

class GovernedViews : public EffectTest::RegistryTest {};

TEST_F(GovernedViews, GroupAndCameraGovernTheMatrices)
{
    OutputView view;
    view.extraViewMatrix = std::make_shared<Matrix4>(ViewMatrix::translation(0, 0, 1));
    view.groupObject = controlObject(std::make_shared<TestGroup>());
    auto world = ViewMatrix::transformPoint(view.getWorldMatrix(), 1, 0, 0);
    EXPECT_NEAR(6.0f, world[0], 1e-6);
    // The group's camera matrix, then the extra view matrix.
    auto seen = ViewMatrix::transformPoint(view.getCameraMatrix(), 1, 1, 1);
    EXPECT_NEAR(3.0f, seen[0], 1e-6);
    EXPECT_NEAR(4.0f, seen[2], 1e-6);
    // A camera replaces both and ignores the extra matrix.
    view.cameraObject = controlObject(std::make_shared<TestCamera>());
    auto camera = ViewMatrix::transformPoint(view.getCameraMatrix(), 1, 1, 1);
    EXPECT_NEAR(2.0f, camera[0], 1e-6);
    EXPECT_NEAR(2.0f, camera[2], 1e-6);
    // A camera object whose first effect is no camera counts as none.
    view.cameraObject = controlObject(std::make_shared<EffectTest::OtherEffect>());
    EXPECT_NEAR(3.0f, ViewMatrix::transformPoint(view.getCameraMatrix(), 1, 1, 1)[0], 1e-6);
}

TEST(ViewMatrices, ShadowMatrixLooksFromTheLightAtTheCameraTarget)
{
    OutputView view;
    view.cameraObject = controlObject(std::make_shared<TestCamera>());
    Media::LightRecord light;
    light.type = 2;
    light.position[2] = -1; // from the viewer's side
    light.range = 200;
    light.depth = 1000;
    Matrix4 m = Render::getCameraOrthoMatrix(view, light);
    // The target sits in the middle of the map, one unit ahead of the eye.
    auto target = ViewMatrix::transformPoint(m, 10, 20, 30);
    EXPECT_NEAR(0.0f, target[0], 1e-5);
    EXPECT_NEAR(0.0f, target[1], 1e-5);
    EXPECT_NEAR(1.0f / 1000.0f + 0.5f, target[2], 1e-5);
    // 100 pixels to the right reaches the map's edge; down is up in clip y.
    auto edge = ViewMatrix::transformPoint(m, 110, 120, 30);
    EXPECT_NEAR(1.0f, edge[0], 1e-5);
    EXPECT_NEAR(-1.0f, edge[1], 1e-5);
    // A light without range or depth still gives a finite matrix.
    light.range = 0;
    light.depth = 0;
    for (float v : Render::getCameraOrthoMatrix(view, light))
        EXPECT_TRUE(std::isfinite(v));
}

// ---------------------------------------------------------------- the output's items

class ItemOutput : public EffectBase {
public:
    ItemOutput() : EffectBase(L"試験出力", RoleOutput, MediaVideo, MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<ItemOutput>(); }
    OutputView getOutputView(Render::RenderObjectContext& context) override
    {
        return BasicOutputDrawing::getOutputView(*this, context);
    }

    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumber cx{items, L"中心X", 0, -5000, 5000, 0.01};
    EffectItemNumber cy{items, L"中心Y", 0, -5000, 5000, 0.01};
    EffectItemNumber cz{items, L"中心Z", 0, -5000, 5000, 0.01};
    EffectItemNumber rx{items, L"X軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber ry{items, L"Y軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rz{items, L"Z軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber zoom{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.001};
    EffectItemNumber clear{items, L"透明度", 0, 0, 100, 0.01};
    EffectItemSelect blend{items, L"合成モード", 0, &getBlendModeList()};
};

class OutputItems : public EffectTest::RegistryTest {
protected:
    std::shared_ptr<ItemOutput> output = std::make_shared<ItemOutput>();
    EffectTest::Timeline line{0, 100};

    void SetUp() override { line.object->effects = {std::make_shared<EffectTest::SampleEffect>(), output}; }
    OutputView view() { return line.at(10).getOutputView(); }
};

TEST_F(OutputItems, AddToTheContextsOwnView)
{
    line.context.view.positionX = 5;
    line.context.view.rotationZ = 10;
    line.context.view.alpha = 0.8f;
    line.context.view.gloss = 0.3f;
    line.context.view.blendMode = 4;
    output->x.setValueAt(20, 0);
    output->y.setValueAt(-30, 0);
    output->z.setValueAt(7, 0);
    output->rz.setValueAt(15, 0);
    output->cx.setValueAt(3, 0);
    output->clear.setValueAt(25, 0);
    OutputView v = view();
    EXPECT_FLOAT_EQ(25.0f, v.positionX);
    EXPECT_FLOAT_EQ(-30.0f, v.positionY);
    EXPECT_FLOAT_EQ(7.0f, v.positionZ);
    EXPECT_FLOAT_EQ(25.0f, v.rotationZ);
    EXPECT_FLOAT_EQ(3.0f, v.centerX);
    EXPECT_FLOAT_EQ(0.6f, v.alpha);
    EXPECT_FLOAT_EQ(0.3f, v.gloss);
    EXPECT_EQ(4, v.blendMode); // option 0 keeps the incoming mode
    EXPECT_FLOAT_EQ(1.0f, v.scaleX);

    line.context.skipPosition = 1;
    EXPECT_FLOAT_EQ(5.0f, view().positionX);
}

TEST_F(OutputItems, ZoomAspectOpacityAndBlendMode)
{
    struct Case {
        double zoom, aspect;
        float sx, sy, sz;
    };
    const Case cases[] = {
        {100, 0, 1, 1, 1}, {0, 0, 0, 0, 0}, {200, 50, 1, 2, 2}, {200, -50, 2, 1, 2}, {50, 100, 0, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        output->zoom.setValueAt(c.zoom, 0);
        output->aspect.setValueAt(c.aspect, 0);
        OutputView v = view();
        EXPECT_FLOAT_EQ(c.sx, v.scaleX) << c.zoom << " " << c.aspect;
        EXPECT_FLOAT_EQ(c.sy, v.scaleY) << c.zoom << " " << c.aspect;
        EXPECT_FLOAT_EQ(c.sz, v.scaleZ) << c.zoom << " " << c.aspect;
    }
    output->clear.setValueAt(100, 0);
    EXPECT_FLOAT_EQ(0.0f, view().alpha);
    line.context.view.blendMode = 20;
    output->blend.value = 3;
    EXPECT_EQ(3, view().blendMode);
}

TEST_F(OutputItems, ContextWithoutOutputKeepsItsView)
{
    line.object->effects = {std::make_shared<EffectTest::SampleEffect>()};
    line.context.view.positionX = 12;
    EXPECT_FLOAT_EQ(12.0f, view().positionX);
}

// ---------------------------------------------------------------- sound

Media::AudioBuffer stereo(std::vector<float> left, std::vector<float> right)
{
    Media::AudioBuffer buffer;
    buffer.allocate(uint32_t(left.size()), 2);
    std::copy(left.begin(), left.end(), buffer.getChannel(false));
    std::copy(right.begin(), right.end(), buffer.getChannel(true));
    return buffer;
}

TEST(AudioMix, GainsMultiplyPerChannel)
{
    struct Case {
        bool group, extra;
        float left, right;
    };
    // Context gains 0.8 / 0.3; the group 0.5 / 2; the extra pair 0.25 / 4.
    const Case cases[] = {
        {false, false, 0.8f, 0.3f},
        {true, false, 0.4f, 0.6f},
        {false, true, 0.2f, 1.2f},
        {true, true, 0.1f, 2.4f},
    };
    const float extra[2] = {0.25f, 4.0f};
    for (const Case& c : cases) {
        Render::RenderObjectContext context;
        context.leftGain = 0.8f;
        context.rightGain = 0.3f;
        if (c.group)
            context.groupAudioObject = controlObject(std::make_shared<TestGroup>());
        if (c.extra)
            context.extraGain = extra;
        auto output = stereo({0.1f, 0.2f, -0.3f}, {0.0f, 0.5f, 0.25f});
        auto input = stereo({1.0f, -0.5f, 0.25f}, {0.5f, 0.125f, -1.0f});
        OutputAudioEffect mixer;
        mixer.mixAudio(context, output, input);
        const float baseLeft[3] = {0.1f, 0.2f, -0.3f}, baseRight[3] = {0.0f, 0.5f, 0.25f};
        const float inLeft[3] = {1.0f, -0.5f, 0.25f}, inRight[3] = {0.5f, 0.125f, -1.0f};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(baseLeft[i] + inLeft[i] * c.left, output.getChannel(false)[i], 1e-6);
            EXPECT_NEAR(baseRight[i] + inRight[i] * c.right, output.getChannel(true)[i], 1e-6);
        }
    }
}

TEST(AudioMix, MonoSourceFeedsBothChannels)
{
    Render::RenderObjectContext context;
    context.leftGain = 0.5f;
    context.rightGain = 1.5f;
    auto output = stereo({0, 0}, {0, 0});
    Media::AudioBuffer mono;
    mono.allocate(2, 1);
    mono.getChannel(false)[0] = 0.4f;
    mono.getChannel(false)[1] = -0.2f;
    OutputAudioEffect().mixAudio(context, output, mono);
    EXPECT_NEAR(0.2f, output.getChannel(false)[0], 1e-6);
    EXPECT_NEAR(-0.3f, output.getChannel(true)[1], 1e-6);
}

} // namespace

// Draws that never shrink the image take one sample per pixel; any
// shrinking, turn or perspective keeps the footprint average.
TEST(ViewMatrices, OneSamplePerPixelOnlyWhereNothingShrinks)
{
    struct Case {
        float scaleX, scaleY, rotationZ, rotationX, positionZ;
        bool direct;
    } cases[] = {
        {1.0f, 1.0f, 0, 0, 0, true},       // as it is
        {3.0f, 3.0f, 0, 0, 0, true},       // enlarged
        {0.98f, 0.98f, 0, 0, 0, true},     // under the shader's own one-sample limit
        {0.5f, 0.5f, 0, 0, 0, false},      // halved
        {2.0f, 0.5f, 0, 0, 0, false},      // squeezed along one axis
        {1.0f, 1.0f, 45, 0, 0, false},     // a turn widens the footprint to 1.41
        {1.5f, 1.5f, 45, 0, 0, true},      // ... unless the image is enlarged enough
        {1.0f, 1.0f, 0, 30, 0, false},     // perspective: no single footprint
        {1.0f, 1.0f, 0, 0, 512, false},    // farther away, so smaller
        {2.0f, 2.0f, 0, 0, 512, true},     // farther but enlarged to 4/3
        {0.0f, 1.0f, 0, 0, 0, false},      // no area
    };
    for (const Case& c : cases) {
        OutputView view;
        view.scaleX = c.scaleX;
        view.scaleY = c.scaleY;
        view.rotationZ = c.rotationZ;
        view.rotationX = c.rotationX;
        view.positionZ = c.positionZ;
        const Matrix4 m = ViewMatrix::multiply(view.getLocalMatrix(), view.getScreenMatrix(1920, 1080));
        EXPECT_EQ(c.direct, OutputShaderEffect::neverShrinks(m, 1920, 1080))
            << c.scaleX << " " << c.scaleY << " " << c.rotationZ << " " << c.rotationX << " " << c.positionZ;
    }
}

// Draws that shrink each axis to between a third and about a whole take
// the written-out 2 x 2 grid; anything nearer a limit, or with more or
// fewer samples on an axis, keeps the footprint loop.
TEST(ViewMatrices, TwoByTwoGridOnlyWhereEveryPixelTakesIt)
{
    struct Case {
        float scaleX, scaleY, rotationZ, rotationX;
        bool quad;
    } cases[] = {
        {0.5f, 0.5f, 0, 0, true},      // halved: footprint 2
        {0.9f, 0.9f, 0, 0, true},      // footprint 1.11
        {0.34f, 0.34f, 0, 0, true},    // footprint 2.94
        {0.5f, 0.98f, 0, 0, true},     // one axis halved, the other within one pixel
        {0.98f, 0.98f, 0, 0, false},   // one sample
        {1.0f, 1.0f, 0, 0, false},     // as it is
        {0.333f, 0.333f, 0, 0, false}, // footprint 3.003: three samples
        {0.3f, 0.5f, 0, 0, false},     // three samples across
        {0.5f, 2.0f, 0, 0, false},     // enlarged along y: one sample down
        {1.0f, 1.0f, 45, 0, true},     // a turn widens the footprint to 1.41
        {0.5f, 0.5f, 45, 0, true},     // ... halved as well: 2.83
        {0.4f, 0.4f, 45, 0, false},    // ... or shrunk further: 3.54, three samples
        {0.5f, 0.5f, 0, 30, false},    // perspective: no single footprint
        {0.0f, 0.5f, 0, 0, false},     // no area
    };
    for (const Case& c : cases) {
        OutputView view;
        view.scaleX = c.scaleX;
        view.scaleY = c.scaleY;
        view.rotationZ = c.rotationZ;
        view.rotationX = c.rotationX;
        const Matrix4 m = ViewMatrix::multiply(view.getLocalMatrix(), view.getScreenMatrix(1920, 1080));
        EXPECT_EQ(c.quad, OutputShaderEffect::samplesTwoByTwo(m, 1920, 1080))
            << c.scaleX << " " << c.scaleY << " " << c.rotationZ << " " << c.rotationX;
        // The two fast draws never overlap.
        EXPECT_FALSE(OutputShaderEffect::samplesTwoByTwo(m, 1920, 1080) &&
                     OutputShaderEffect::neverShrinks(m, 1920, 1080));
    }
}
