// The camera's target item: it follows the objects on the layers named at
// its points.
#include "EffectTestSupport.h"

#include "edit/Scene.h"
#include "effect/EffectItemLayerObject.h"

using namespace Effect;

namespace {

// An output whose view stands where its items say.
class PlacedOutput : public EffectBase {
public:
    PlacedOutput() : EffectBase(L"置き場所", RoleOutput, MediaVideo, MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<PlacedOutput>(); }
    // Only X goes through an item evaluated at the context's time; Y and Z are plain numbers that
    // stay the same at every frame.
    OutputView getOutputView(Render::RenderObjectContext& context) override
    {
        OutputView view;
        view.positionX = static_cast<float>(px.getValue(context));
        view.positionY = static_cast<float>(py);
        view.positionZ = static_cast<float>(pz);
        return view;
    }

    EffectItemNumber px{items, L"X", 0, -10000, 10000, 0.1};
    double py = 0;
    double pz = 0;
};

class Camera : public EffectBase {
public:
    Camera() : EffectBase(L"カメラ", RoleControl, MediaCamera, MediaCamera) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<Camera>(); }
    EffectItemLayerObject target{items, L"目標レイヤー", 0, 0, 100, 1};
};

class LayerObject : public EffectTest::RegistryTest {
protected:
    Edit::Scene scene{0, 0};

    // Takes the layer counted from 0, while the target item's text counts from 1: layer 1 here is
    // "2" there.
    std::shared_ptr<PlacedOutput> place(int layer, int start, int end, double x, double y, double z)
    {
        auto object = scene.createObject(layer, start, end);
        auto output = std::make_shared<PlacedOutput>();
        output->px.setValueAt(x, 0);
        output->py = y;
        output->pz = z;
        // The object shares ownership of the output, so callers may drop the returned pointer, as
        // the tests do.
        object->effects = {std::make_shared<EffectTest::SampleEffect>(), output};
        return output;
    }
};

} // namespace

TEST_F(LayerObject, FollowsTheNamedLayersBetweenPoints)
{
    place(1, 0, 200, 100, 50, 10);  // layer 2
    place(2, 0, 200, -40, 20, 0);   // layer 3
    Camera camera;
    auto& target = camera.target;
    // The point values are layer numbers: layer 2 at the start and layer 3 at the end.
    target.fromString("2,3,直線移動,0");

    EffectTest::Timeline line(0, 100, {}, 0);
    auto& start = line.at(0);
    // The layers are looked up in the context's scene, so it is set before the position is asked
    // for.
    start.scene = &scene;
    auto at = target.getTargetPosition(start);
    EXPECT_FLOAT_EQ(at[0], 100);
    EXPECT_FLOAT_EQ(at[1], 50);
    EXPECT_FLOAT_EQ(at[2], 10);

    auto& middle = line.at(50);
    middle.scene = &scene;
    at = target.getTargetPosition(middle);
    // Halfway, the positions are blended and not the layer numbers: (100 - 40) / 2 = 30, (50 + 20)
    // / 2 = 35 and (10 + 0) / 2 = 5.
    EXPECT_FLOAT_EQ(at[0], 30);
    EXPECT_FLOAT_EQ(at[1], 35);
    EXPECT_FLOAT_EQ(at[2], 5);
}

TEST_F(LayerObject, MissingTargetsStandAtTheOrigin)
{
    place(1, 0, 10, 100, 50, 10); // layer 2 ends at frame 10
    Camera camera;
    // Covers both ways to have no target: 0 at the first point, and at the second a layer whose
    // object has already ended.
    camera.target.fromString("0,2,直線移動,0");
    EffectTest::Timeline line(0, 100, {}, 0);
    auto& late = line.at(100); // nothing on layer 2 any more, and 0 names no layer
    late.scene = &scene;
    // The origin is the result in both cases; a missing target is no error.
    const auto at = camera.target.getTargetPosition(late);
    EXPECT_FLOAT_EQ(at[0], 0);
    EXPECT_FLOAT_EQ(at[1], 0);
    EXPECT_FLOAT_EQ(at[2], 0);
    // The target's own items are not the camera's.
    EXPECT_EQ(camera.items.size(), 1u);
}
