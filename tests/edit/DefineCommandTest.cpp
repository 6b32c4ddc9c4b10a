// Menu entries of effect definitions create objects and add effects through
// the edit commands, with one undo step each.
#include "CommandFixture.h"

#include "effect/EffectDefine.h"

#include <gtest/gtest.h>

using namespace ProjectTest;

namespace {

struct DefineCommands : CommandTest::CommandFixture {};

} // namespace

TEST_F(DefineCommands, CreateObjectFromTheDefinition)
{
    Effect::EffectDefine& define = registry.service.findEffect(richInput);
    // The checks below see the result of the last redo, because runWithUndo ends on one.
    runWithUndo([&] { define.createObject(2, 30, false); });
    ASSERT_EQ(scene().getLayer(2).objects.size(), 1u);
    const Edit::ObjectPtr& object = scene().getLayer(2).objects.front();
    EXPECT_EQ(object->start, 30);
    EXPECT_STREQ(object->effects.front()->name, richInput);
}

TEST_F(DefineCommands, AddEffectToAnObjectGivenByReference)
{
    Edit::ObjectPtr object = addObject(1, 0, 99);
    const size_t before = object->effects.size();
    Effect::EffectDefine& blur = registry.service.findEffect(blurFilter);
    // The object goes in by reference, so the command has to find its place in the scene itself.
    runWithUndo([&] { blur.addEffect(*object, nullptr, false); });
    EXPECT_EQ(object->effects.size(), before + 1);
}

TEST_F(DefineCommands, AnObjectNotInTheSceneIsRefused)
{
    // Set up before the call, because the recorder catches only lines written while it lives.
    CommandTest::LogRecorder log;
    // Built directly and never added, so no layer lists it, though its layer and frames look
    // ordinary.
    Edit::Object stray(1, 0, 9);
    Effect::EffectDefine& blur = registry.service.findEffect(blurFilter);
    // The throw is caught inside the lambda, so runUnchanged still gets to compare the project.
    runUnchanged([&] { EXPECT_THROW(blur.addEffect(stray, nullptr, false), std::runtime_error); });
    EXPECT_TRUE(log.contains("object not found."));
}
