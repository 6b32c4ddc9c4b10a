/*
 * Checks how objects are looked up in a scene by layer, frame and media kind, and how matching
 * effects and objects are picked from a list. Each test builds its chains from registered effects
 * through the fixture, then queries them, in the first test also after changing flags directly.
 */
#include "edit/ObjectQueries.h"
#include "edit/Scene.h"
#include "RegistryEffects.h"

#include <gtest/gtest.h>

using namespace Edit;
using namespace EditTest;

namespace {
struct QueryFixture : testing::Test {
    // Declared before scene, so it is built first and destroyed last, after the objects that use
    // its effects.
    Registry registry;
    Scene scene{0, 0};
    // Covers frames 0 to 9 and appends the effects directly, so the caller alone decides the
    // chain.
    ObjectPtr place(int layer, std::initializer_list<const wchar_t*> chain)
    {
        ObjectPtr object = scene.createObject(layer, 0, 9);
        for (const wchar_t* name : chain)
            object->effects.push_back(registry.define(name).createEffect());
        return object;
    }
};
} // namespace

TEST_F(QueryFixture, EnabledObjectMatchesMediaAndSkipsHiddenOrDisabled)
{
    ObjectPtr video = place(0, {videoInput, videoOutput});
    ObjectPtr filters = place(1, {videoFilter, bothFilter});
    ObjectPtr both = place(2, {bothFilter});
    ObjectPtr audio = place(3, {audioInput, audioOutput});
    scene.updateLayers();

    // Kind 0 accepts any object and 3 accepts video as well as audio, while 1 and 2 tell them
    // apart. Layer 9 holds nothing.
    struct Case {
        int layer, kind;
        bool found;
    } cases[] = {
        {0, 1, true}, {0, 0, true}, {0, 3, true}, {0, 2, false}, {0, 5, false}, {3, 2, true}, {3, 3, true},
        {3, 1, false}, {2, 1, true}, {2, 2, true}, {2, 4, false}, {1, 1, true}, {9, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene.findEnabledObject(c.layer, 5, c.kind) != nullptr, c.found) << c.layer << " " << c.kind;
    // Frame 10 is the first one past the object's end.
    EXPECT_FALSE(scene.findEnabledObject(0, 10, 1));

    // A filter object counts while any of its effects is on; media from its
    // first effect.
    filters->effects[0]->disabled = 1;
    EXPECT_TRUE(scene.findEnabledObject(1, 5, 1));
    filters->effects[1]->disabled = 1;
    EXPECT_FALSE(scene.findEnabledObject(1, 5, 0));
    video->effects[0]->disabled = 1;
    EXPECT_FALSE(scene.findEnabledObject(0, 5, 1));
    scene.layers[3]->layer->hide = true;
    EXPECT_FALSE(scene.findEnabledObject(3, 5, 2));
}

TEST_F(QueryFixture, SameEffectsAtTheSamePosition)
{
    ObjectPtr a = place(0, {videoInput, videoOutput, videoFilter});
    ObjectPtr b = place(1, {videoInput, videoOutput, videoFilter});
    ObjectPtr c = place(2, {videoInput, videoOutput, bothFilter});
    ObjectPtr d = place(3, {audioInput, audioOutput});
    ObjectVector list{a, b, c, d};
    // Only b qualifies: a itself is left out, c has another filter at index 2, and d has no third
    // effect.
    auto same = findSameEffectsInObjects(list, *a, a->effects[2]);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].first, b);
    EXPECT_EQ(same[0].second, b->effects[2]);
    EXPECT_EQ(findSameEffects(list, *a, b->effects[2]).size(), 0u); // not in a
    EXPECT_EQ(findSameObjects(list, *a).size(), 2u);
    EXPECT_EQ(findEffectIndex(*c, [](const Object::EffectPtr& e) { return e->role == Effect::RoleFilter; }), 2);
    // The result keeps the order of the list.
    EXPECT_EQ(filterObjects(list, [](const Object& o) { return o.layer >= 2; }), (ObjectVector{c, d}));
}
