/*
 * Checks undo and redo on a real project model with objects, effects, layers and scenes. Except
 * for the last test, a change is recorded through step(): the undo items are pushed first, while
 * the model still has its old state, then the change is made, and the end of the update section
 * completes the step. After that, undo and redo are called and the model is compared with the
 * expected state. Each scene has its own history, so the current scene decides which steps are
 * affected.
 */
#include "../edit/ProjectFixture.h"

#include "edit/LayerUndo.h"
#include "edit/ObjectUndo.h"
#include "effect/EffectUndoUpdate.h"
#include "undo/UndoItemTemplate.h"

using namespace Edit;
using namespace ProjectTest;

namespace {

struct Records : ProjectFixture {
    // One recorded step around a change of the model.
    template <typename Push, typename Change>
    void step(Push&& push, Change&& change)
    {
        UpdateSection edit(&service);
        edit.updateLayer = true;
        // Comes before push(), since items pending when a step opens are dropped. The step is
        // completed when `edit` goes out of scope, so both callbacks have to run inside this
        // function.
        edit.beginUndo();
        push();
        change();
    }
    // The cast is unchecked: the object's first effect must be a RichInput, as it is for objects
    // made without a define in these tests.
    RichInput& input(const ObjectPtr& object) { return static_cast<RichInput&>(*object->effects[0]); }
};

} // namespace

TEST_F(Records, EachSceneUndoesOnlyItsOwnSteps)
{
    ObjectPtr a = addObject(0, 0, 9);
    step([&] { undo.pushObjectUpdate(a); }, [&] { a->end = 19; });
    service.updateScene(1);
    ObjectPtr b = addObject(0, 0, 9);
    step([&] { undo.pushObjectUpdate(b); }, [&] { b->end = 29; });
    step([&] { undo.pushObjectUpdate(b); }, [&] { b->end = 39; });
    // Takes back only the last change of scene 1, from 39 to 29; the object in scene 0 keeps 19.
    undo.undo();
    EXPECT_EQ(b->end, 29);
    EXPECT_EQ(a->end, 19);
    service.updateScene(0);
    undo.undo();
    EXPECT_EQ(a->end, 9);
    // Scene 0 had a single step, so nothing is left to undo.
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(Records, UndoAndRedoNeitherMarkModifiedNorLogWithoutSteps)
{
    ObjectPtr a = addObject(0, 0, 9);
    std::vector<std::string> lines;
    System::Log::setSink([&](const System::Log::Type&, const char*, const char* text) { lines.push_back(text); });
    undo.undo();
    undo.redo();
    EXPECT_TRUE(lines.empty());
    step([&] { undo.pushObjectFlag(a); }, [&] { a->clipping = true; });
    // Recording the step has marked the project, so the mark is cleared to see whether undo or
    // redo sets it again.
    undo.setModified(false);
    undo.undo();
    EXPECT_FALSE(a->clipping);
    undo.redo();
    EXPECT_TRUE(a->clipping);
    // The sink writes to a local variable and must be gone before the test ends.
    System::Log::resetSink();
    EXPECT_FALSE(undo.isModified());
    EXPECT_EQ(lines, (std::vector<std::string>{"Undo: 1", "Redo: 1"}));
}

TEST_F(Records, AStepThatChangedNothingKeepsTheRedoableSteps)
{
    ObjectPtr a = addObject(0, 0, 9);
    step([&] { undo.pushObjectUpdate(a); }, [&] { a->end = 19; });
    undo.undo();
    undo.setModified(false);
    // Two items are pushed but nothing changes. The step is discarded, so the undone one can still
    // be redone.
    step([&] { undo.pushObjectUpdate(a); undo.pushEffectUpdate(a->effects[0]); }, [] {});
    EXPECT_TRUE(undo.canRedo());
    EXPECT_FALSE(undo.isModified());
}

TEST_F(Records, LongTextKeepsOnlyTheChangedMiddle)
{
    ObjectPtr a = addObject(0, 0, 9);
    const std::wstring head(500, L'a');
    const std::wstring tail(500, L'z');
    input(a).text.text = head + L"old" + tail;
    step([&] { undo.pushEffectUpdate(a->effects[0]); }, [&] { input(a).text.text = head + L"new!" + tail; });
    // steps.front() is the recorded step and its front() the first item. Casting to a reference
    // throws when the record has another type, which fails the test instead of reading wrong
    // memory.
    const auto& record = dynamic_cast<const Undo::UndoItemTemplate<Effect::EffectBase, Effect::EffectUndoUpdate>&>(
        *scene().undoSteps.steps.front().front());
    const auto& before = static_cast<const Effect::EffectItemText&>(*record.before().clones[4]);
    // "old" and "new!" share no first or last character, so the common head and tail of 500
    // characters each are cut off and just the differing middle is stored.
    EXPECT_EQ(before.text, L"old");
    // Unchanged items keep no clone.
    EXPECT_FALSE(record.before().clones[0]);
    undo.undo();
    // The stored middle is put back between the head and tail of the current text, which is why
    // the record depends on the text being as the step left it.
    EXPECT_EQ(input(a).text.text, head + L"old" + tail);
    undo.redo();
    EXPECT_EQ(input(a).text.text, head + L"new!" + tail);
}

TEST_F(Records, UndoTextTakesOnlySingleItemSteps)
{
    ObjectPtr a = addObject(0, 0, 9);
    Effect::EffectItem* text = &input(a).text;
    step([&] { undo.pushEffectUpdate(a->effects[0]); }, [&] { input(a).text.text = L"typed"; });
    // Changes the text and the size in one step, so undoText() must refuse it, although the text
    // is among the changes.
    step([&] { undo.pushEffectUpdate(a->effects[0]); },
         [&] {
             input(a).text.text = L"both";
             input(a).size.value = 5;
         });
    undo.undoText(text);
    EXPECT_EQ(input(a).text.text, L"both");
    undo.undo();
    // This step changes the effect itself and none of its items, so it is not a text step either.
    step([&] { undo.pushEffectUpdate(a->effects[0]); }, [&] { a->effects[0]->disabled = 1; });
    undo.undoText(text);
    EXPECT_EQ(a->effects[0]->disabled, 1);
    undo.undo();
    // Now the single text change is next.
    undo.undoText(text);
    EXPECT_EQ(input(a).text.text, L"");
    // The next redoable step belongs to the text, so asking with another item does nothing.
    undo.redoText(&input(a).size);
    EXPECT_EQ(input(a).text.text, L"");
    undo.redoText(text);
    EXPECT_EQ(input(a).text.text, L"typed");
}

TEST_F(Records, SectionCountChangesRestoreFramesThroughTheUpdateRecord)
{
    ObjectPtr a = addObject(0, 0, 99);
    step([&] { undo.pushObjectUpdate(a); },
         [&] {
             a->createSection(40, nullptr);
             a->end = 120;
         });
    // Only the frames are recorded: the point stays on undo.
    undo.undo();
    EXPECT_EQ(a->end, 99);
    // The step changed the number of sections, so the update record restores the end frame but
    // leaves the section starts alone.
    EXPECT_EQ(a->sectionStarts, std::vector<int>{40});
    // Recorded with pushObjectSection(), which does bring back a deleted section point.
    step([&] { undo.pushObjectSection(a); }, [&] { a->deleteSection(1); });
    undo.undo();
    EXPECT_EQ(a->sectionStarts, std::vector<int>{40});
    // The number of sections stays the same here, so the update record can restore the start from
    // 60 to 40.
    step([&] { undo.pushObjectUpdate(a); }, [&] { a->sectionStarts = {60}; });
    undo.undo();
    EXPECT_EQ(a->sectionStarts, std::vector<int>{40});
}

TEST_F(Records, EffectListFlagsGroupAndLayerRange)
{
    ObjectPtr a = addObject(0, 0, 9);
    ObjectPtr control = addObject(1, 0, 9, groupControl);
    // Copies the pointers, not the effects, so the later comparison demands the very same effect
    // objects after undo.
    const auto chain = a->effects;
    step(
        [&] {
            undo.pushObjectEffect(a);
            undo.pushObjectGroup(a);
            undo.pushObjectFlag(a);
            undo.pushObjectLayerRange(control);
        },
        [&] {
            a->addEffectFromDefine(blurFilter);
            a->joinGroup(Group::create());
            a->camera = false;
            static_cast<GroupControl&>(*control->effects[0]).range.value = 4;
        });
    // Four kinds of record share one step, so a single undo takes all of them back together.
    EXPECT_EQ(scene().undoSteps.steps.front().size(), 4u);
    undo.undo();
    EXPECT_EQ(a->effects, chain);
    EXPECT_FALSE(a->group());
    EXPECT_TRUE(a->camera);
    EXPECT_EQ(static_cast<GroupControl&>(*control->effects[0]).range.value, 0);
    // The layer's range index has to follow the control's value: 0 stands for reachAll, and 4
    // after the redo gives a reach of 4.
    EXPECT_EQ(scene().getLayer(1).rangeIndex.at(0).reach, Scene::reachAll);
    undo.redo();
    EXPECT_EQ(a->effects.size(), 3u);
    EXPECT_EQ(a->group()->size(), 1u);
    EXPECT_EQ(scene().getLayer(1).rangeIndex.at(0).reach, 4);
}

TEST_F(Records, LayerSettingsMovesAndDeletions)
{
    ObjectPtr a = addObject(0, 0, 9);
    addObject(1, 0, 9);
    // Holding the layer keeps it alive after its deletion and lets the test check that undo brings
    // back this object and not a copy.
    const std::shared_ptr<Layer> first = scene().layers[0]->layer;
    step([&] { undo.pushLayerUpdate(first); },
         [&] {
             first->name = L"named";
             first->volume = 20.0f;
         });
    step([&] { undo.pushLayerMove(first); }, [&] { scene().moveLayer(0, 1); });
    EXPECT_EQ(a->layer, 1);
    // Steps come back in reverse order: first the move, with the object's own layer number
    // following, then the name and volume.
    undo.undo();
    EXPECT_EQ(a->layer, 0);
    EXPECT_EQ(scene().layers[0]->layer, first);
    undo.undo();
    EXPECT_TRUE(first->name.empty());
    EXPECT_EQ(first->volume, 100.0f);

    step([&] { undo.pushLayerDelete(first); }, [&] { scene().deleteLayer(0); });
    undo.undo();
    EXPECT_EQ(scene().layers[0]->layer, first);
    // The index must be right again too, not only the layer's place in the list.
    EXPECT_EQ(first->index, 0);
}

TEST_F(Records, ChangedItemCountIsReported)
{
    ObjectPtr a = addObject(0, 0, 9);
    Effect::EffectUndoUpdate before;
    before.capture(*a->effects[0]);
    Effect::EffectUndoUpdate after;
    // Captures a different effect than `before`, one with another number of items, which does not
    // happen when both come from the same effect. commit() must report it instead of pairing the
    // wrong items.
    after.capture(*a->effects[1]);
    try {
        Effect::EffectUndoUpdate::commit(before, after);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // Searches for a part of the message, so other text around it does not matter.
        EXPECT_NE(std::string(e.what()).find("different number of items."), std::string::npos);
    }
}
