/*
 * Checks which effects an object's chain accepts, where they are placed, and which type number
 * EffectManager derives from the result. Chains are mostly built with addEffectFromDefine; where a
 * test needs a chain that this call would complete or refuse, it writes to the effects list
 * directly. Pointers are compared as well as names, to tell a kept effect from an equal new one.
 * The refusal helper works on the fixture's own object, so tests swap another object into that
 * member before calling it.
 */
#include "edit/EffectManager.h"
#include "edit/Scene.h"
#include "RegistryEffects.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Edit;
using namespace EditTest;

namespace {

// Members are initialised in the order declared, so the scene must stand before the object it
// creates. The object covers frames 0 to 99 on layer 0 and starts with no effects.
struct ChainFixture : testing::Test {
    Registry registry;
    Scene scene{0, 0};
    ObjectPtr object = scene.createObject(0, 0, 99);

    std::vector<std::wstring> names(const ObjectPtr& o) const
    {
        std::vector<std::wstring> out;
        for (const auto& e : o->effects)
            out.emplace_back(e->name);
        return out;
    }
    // The request must fail with exactly that message and leave the chain
    // as it was.
    void expectRefused(const wchar_t* name, const char* message)
    {
        // Copies the pointers, not the effects, so the comparison at the end also notices an
        // effect exchanged for an equal one.
        auto before = object->effects;
        try {
            object->addEffectFromDefine(name);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // The message may be surrounded by other text. An exception of another type is not
            // caught here and fails the test.
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        EXPECT_EQ(object->effects, before);
    }
};

} // namespace

TEST_F(ChainFixture, InputBringsItsOutput)
{
    object->addEffectFromDefine(videoInput);
    EXPECT_EQ(names(object), (std::vector<std::wstring>{videoInput, videoOutput}));
    EXPECT_EQ(EffectManager(*object).getObjectType(), 1);
    // The same input again changes nothing.
    auto first = object->effects[0];
    // Compare with a group control, where adding the same one again creates a new effect.
    object->addEffectFromDefine(videoInput);
    EXPECT_EQ(object->effects[0], first);
}

TEST_F(ChainFixture, VideoOutputOnAnEmptyObjectBringsItsInput)
{
    object->addEffectFromDefine(videoOutput);
    EXPECT_EQ(names(object), (std::vector<std::wstring>{videoInput, videoOutput}));
    // A fresh object is swapped in because the first one now has a chain. Unlike the video output,
    // the audio output does not bring an input and is refused on an empty object.
    ObjectPtr other = scene.createObject(1, 0, 9);
    std::swap(object, other);
    expectRefused(audioOutput, "not exist input effect.");
    EXPECT_TRUE(object->effects.empty());
}

TEST_F(ChainFixture, FiltersMustSuitTheInput)
{
    object->addEffectFromDefine(videoInput);
    object->addEffectFromDefine(bothFilter);
    // Input, the output it brought, and the filter. The three refused filters below must leave
    // this chain unchanged.
    EXPECT_EQ(object->effects.size(), 3u);
    expectRefused(cameraFilter, "different effect type.");
    expectRefused(sceneFilter, "different effect type.");
    expectRefused(audioFilter, "different effect type.");
}

TEST_F(ChainFixture, FilterOnAnEmptyObjectStandsFirst)
{
    object->addEffectFromDefine(videoFilter);
    EXPECT_EQ(names(object), std::vector<std::wstring>{videoFilter});
    EXPECT_EQ(EffectManager(*object).getObjectType(), 7);
    // A second input cannot go on a filter object.
    expectRefused(videoInput, "different effect type.");
}

TEST_F(ChainFixture, ReplacingTheInputDropsWhatNoLongerFits)
{
    object->addEffectFromDefine(audioInput);
    object->addEffectFromDefine(audioFilter);
    EXPECT_EQ(EffectManager(*object).getObjectType(), 2);
    object->addEffectFromDefine(videoInput);
    // The chain is compared only after this call, which brings the output in line with the new
    // input. The audio filter is gone by then as well.
    EffectManager(*object).updateOutputEffect();
    EXPECT_EQ(names(object), (std::vector<std::wstring>{videoInput, videoOutput}));
}

TEST_F(ChainFixture, ControlEffectsReplaceOnlyControlsOfTypeFive)
{
    object->addEffectFromDefine(groupControl);
    EXPECT_TRUE(object->hasLayerRange);
    EXPECT_EQ(EffectManager(*object).getObjectType(), 9);
    auto first = object->effects[0];
    object->addEffectFromDefine(groupControl);
    // The control is replaced rather than kept or doubled: a different pointer, but still one
    // effect.
    EXPECT_NE(object->effects[0], first);
    EXPECT_EQ(object->effects.size(), 1u);

    ObjectPtr plain = scene.createObject(1, 0, 9);
    plain->addEffectFromDefine(plainControl);
    EXPECT_FALSE(plain->hasLayerRange);
    // Two chains refuse the group control: one led by a plain control without a layer range, and
    // one led by a video input.
    std::swap(object, plain);
    expectRefused(groupControl, "can not change control effect.");
    ObjectPtr media = scene.createObject(2, 0, 9);
    media->addEffectFromDefine(videoInput);
    std::swap(object, media);
    expectRefused(groupControl, "can not change control effect.");
}

TEST_F(ChainFixture, FilterOrderMovesOnlyAmongFilters)
{
    object->addEffectFromDefine(videoInput);
    auto a = object->addEffectFromDefine(videoFilter);
    auto b = object->addEffectFromDefine(bothFilter);
    // The chain is input, output, a, b. Moving b up gives b, a behind the output, and moving it
    // down restores a, b.
    object->moveEffectUp(a); // behind the output: stays
    EXPECT_EQ(object->effects[2], a);
    object->moveEffectUp(b);
    EXPECT_EQ(object->effects[2], b);
    object->moveEffectDown(b);
    EXPECT_EQ(object->effects[3], b);
    // A new filter with a reference moves up through the filters and takes
    // the reference's place, in front of it.
    auto c = object->addEffectFromDefine(videoFilter, a);
    EXPECT_EQ(object->effects[2], c);
    EXPECT_EQ(object->effects[3], a);
    EXPECT_EQ(object->effects[4], b);
    // The reference is the output, which a filter cannot pass, so the new filter stops at index 2,
    // the first place behind it.
    auto d = object->addEffectFromDefine(videoFilter, object->effects[1]);
    EXPECT_EQ(object->effects[2], d);
}

TEST_F(ChainFixture, RemovingKeepsTheFirstElementUnlessTwoFiltersLead)
{
    object->addEffectFromDefine(videoInput);
    // Removing the input has no effect: input and output both stay.
    object->removeEffect(object->effects[0]);
    EXPECT_EQ(object->effects.size(), 2u);

    ObjectPtr filters = scene.createObject(1, 0, 9);
    auto first = filters->addEffectFromDefine(videoFilter);
    auto second = filters->addEffectFromDefine(bothFilter);
    // The first filter may go because another one can take the lead. The last one left cannot be
    // removed, so the chain does not become empty.
    filters->removeEffect(first);
    EXPECT_EQ(filters->effects, std::vector<Object::EffectPtr>{second});
    filters->removeEffect(second);
    EXPECT_EQ(filters->effects.size(), 1u);
}

TEST_F(ChainFixture, ObjectTypeErrors)
{
    EXPECT_THROW(EffectManager(*object).getObjectType(), std::runtime_error);
    // Pushed in directly, since addEffectFromDefine would bring the matching input along and the
    // chain would be valid.
    object->effects.push_back(registry.define(videoOutput).createEffect());
    try {
        EffectManager(*object).getObjectType();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("illegal top effect."), std::string::npos);
    }
    object->effects = {registry.define(filterObject).createEffect(), registry.define(videoFilter).createEffect()};
    EXPECT_EQ(EffectManager(*object).getObjectType(), 4);
}

TEST_F(ChainFixture, FilterObjectOfTheControlRoleTakesTheFilterObjectKinds)
{
    // The built-in filter object is a control effect of both media.
    using ControlFilterObject = TestEffect<filterObject, 4, 3, 3>;
    object->effects = {std::make_shared<ControlFilterObject>()};
    // Alone it gives type 6. With a filter behind it, that filter's medium decides: 4 for video, 5
    // for audio.
    EXPECT_EQ(EffectManager(*object).getObjectType(), 6);
    object->effects.push_back(registry.define(videoFilter).createEffect());
    EXPECT_EQ(EffectManager(*object).getObjectType(), 4);
    object->effects.back() = registry.define(audioFilter).createEffect();
    EXPECT_EQ(EffectManager(*object).getObjectType(), 5);
    // Another control effect stays kind 9.
    object->effects = {registry.define(plainControl).createEffect()};
    EXPECT_EQ(EffectManager(*object).getObjectType(), 9);
}

TEST_F(ChainFixture, NewEffectsTakeOneValuePerPoint)
{
    // Two points make three sections. An item with movement needs a value at every section border,
    // start and end included, hence four values below.
    object->sectionStarts = {30, 60};
    auto input = object->addEffectFromDefine(videoInput);
    EXPECT_EQ(numberX(input).values.size(), 1u); // "no movement" keeps one value
    numberX(input).setMovement(registry.service.findMovement(L"直線移動").movement.get());
    // The movement is set first; the section count then brings the number of values into line with
    // it.
    Object::setEffectSectionCount(input->items, object->sectionCount());
    EXPECT_EQ(numberX(input).values.size(), 4u);
}

TEST_F(ChainFixture, UnknownEffectNameLeavesNoObjectBehind)
{
    EXPECT_THROW(scene.createObjectWithEffect(L"存在しない", 2, 0, 9), std::runtime_error);
    // The layers are brought up to date before they are read, so an object left over from the
    // failed creation would show up here.
    scene.updateLayers();
    EXPECT_TRUE(scene.getLayer(2).objects.empty());
    ObjectPtr created = scene.createObjectWithEffect(groupControl, 2, 0, 9);
    scene.updateLayers();
    // The group control gives its object a layer range, which puts it in the layer's range index.
    EXPECT_EQ(scene.getLayer(2).rangeIndex.size(), 1u);
    EXPECT_EQ(created->effects.size(), 1u);
}
