// Random sequences of the editing commands on a real project. After every
// step the model must hold its invariants (objects inside their layer and
// frame range, no overlap on a layer, groups and selection consistent),
// and every step that recorded an undo item must give back the exact saved
// project text of before on undo and of after on redo.
//
// The normal suite replays a fixed seed; PLOMER2_EDIT_FUZZ_STEPS and
// PLOMER2_EDIT_FUZZ_SEED run longer or other sequences (tools/fuzz.sh).
#include "CommandFixture.h"

#include "edit/EditCommand.h"
#include "edit/Group.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

using namespace Edit;
using namespace ProjectTest;

namespace {

// Bounds for the random picks only: layers are drawn from 0 to 7 and frames from 0 to 600, both
// ends included.
constexpr int Layers = 8;
constexpr int Frames = 600;
constexpr uint64_t DefaultSteps = 2000;
constexpr uint64_t DefaultSeed = 20261214;

// Only an unset or empty variable gives the fallback; other text is read as a decimal number.
uint64_t fromEnvironment(const char* name, uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// Every random choice draws from the one engine, so a seed fixes the whole sequence. Adding,
// removing or reordering a draw changes all later steps of that seed, and a failure noted earlier
// no longer replays.
struct EditFuzz : CommandTest::CommandFixture {
    std::mt19937_64 random;
    // What ran, for the report of a failure.
    std::vector<std::string> history;

    // Both bounds are included, and low must not be above high, so callers rule out empty ranges
    // first.
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    // The draw is 0 to 99, so chance(60) holds for 0 to 59.
    bool chance(int percent) { return uniform(0, 99) < percent; }

    std::vector<ObjectPtr> liveObjects()
    {
        std::vector<ObjectPtr> all;
        for (int layer = 0; layer < scene().layerCount(); ++layer)
            for (const ObjectPtr& object : scene().getLayer(layer).objects)
                all.push_back(object);
        return all;
    }

    // The empty check comes first because uniform(0, -1) would be an invalid range. Callers must
    // expect null.
    ObjectPtr anyObject()
    {
        const std::vector<ObjectPtr> all = liveObjects();
        return all.empty() ? nullptr : all[size_t(uniform(0, int(all.size()) - 1))];
    }

    // Compares addresses, not contents, and checks the layer number before getLayer uses it as an
    // index.
    static bool stands(const Scene& scene, const Object* object)
    {
        if (!object || object->layer < 0 || object->layer >= scene.layerCount())
            return false;
        for (const ObjectPtr& placed : scene.getLayer(object->layer).objects)
            if (placed.get() == object)
                return true;
        return false;
    }

    // The invariants of the model; an empty text when they hold.
    std::string brokenInvariant()
    {
        // Faults are collected instead of stopping at the first one, so one failure report shows
        // all that broke in the step.
        const Scene& s = scene();
        std::ostringstream out;
        for (int layer = 0; layer < s.layerCount(); ++layer) {
            // Starts anew on each layer, since objects on different layers may share frames.
            const Object* previous = nullptr;
            for (const ObjectPtr& object : s.getLayer(layer).objects) {
                if (object->layer != layer)
                    out << "object on layer " << layer << " says layer " << object->layer << "; ";
                // The end frame belongs to the object, so an equal start and end is a valid object
                // of one frame.
                if (object->start < 0 || object->end < object->start)
                    out << "object frames " << object->start << "-" << object->end << "; ";
                // Relies on the list being sorted by start, and so also catches a wrong order.
                // After an object 0-30 the next may start at 31 but not at 30; a list holding
                // 40-70 before 0-30 fails too, as 70 >= 0.
                if (previous && previous->end >= object->start)
                    out << "overlap on layer " << layer << " at " << object->start << "; ";
                if (object->group() && !object->group()->members().contains(object.get()))
                    out << "object missing from its group; ";
                previous = object.get();
            }
        }
        // Objects taken off their layer may stay selected (commands skip
        // them, and undo puts them back selected); the others stand where
        // their layer says.
        for (const ObjectPtr& selected : s.selection.objects) {
            if (selected->layer >= 0 && !stands(s, selected.get()))
                out << "selected object not where its layer says; ";
            if (!selected->selected)
                out << "selected object without its flag; ";
        }
        // A focus object with a negative layer is off the scene and passes, as in the selection
        // check above.
        if (s.focusObject && s.focusObject->layer >= 0 && !stands(s, s.focusObject.get()))
            out << "focus object not where its layer says; ";
        return out.str();
    }

    // Runs one random command and names it.
    std::string step()
    {
        EditCommand commands = command();
        // Drawn before the switch even for commands that ignore it; null when the scene has no
        // objects, which each case using it must handle.
        const ObjectPtr target = anyObject();
        switch (uniform(0, 15)) {
        case 0: {
            static const wchar_t* const names[] = {richInput, soundInput, movieInput, groupControl};
            // Two declarators are evaluated in order. Written as two arguments of one call, the
            // draws could swap between compilers and change the sequence.
            const int layer = uniform(0, Layers - 1), frame = uniform(0, Frames);
            commands.createObject(names[uniform(0, 3)], layer, frame);
            return "create " + std::to_string(layer) + "@" + std::to_string(frame);
        }
        case 1:
            if (!target)
                return "select none";
            // Without the clear, selections add up over several steps, so later commands also meet
            // more than one selected object.
            if (chance(50))
                service.clearSelectObject(false);
            service.addSelectObject(target, false);
            return "select";
        case 2:
            // The target may be null here, which takes the focus away.
            scene().focusObject = target;
            service.clearSelectObject(false);
            return "focus";
        case 3:
            commands.deleteObject();
            return "delete";
        case 4: {
            // A frame taken from a standing object, its first and last included, hits something
            // far more often than one drawn from the whole range.
            const int frame = target ? uniform(target->start, target->end) : uniform(0, Frames);
            commands.splitObject(frame);
            return "split " + std::to_string(frame);
        }
        case 5: {
            const bool close = chance(50);
            commands.cutObject(close);
            return close ? "cut closing the gap" : "cut";
        }
        case 6: {
            const int layer = uniform(0, Layers - 1), frame = uniform(0, Frames);
            commands.copyObject();
            commands.pasteObject(layer, frame);
            return "copy and paste " + std::to_string(layer) + "@" + std::to_string(frame);
        }
        case 7:
            commands.duplicateObject();
            return "duplicate";
        case 8:
            if (!target)
                return "section none";
            if (chance(50)) {
                const int frame = uniform(target->start, target->end);
                commands.createSection(target, frame);
                return "section at " + std::to_string(frame);
            }
            commands.deleteSection(target, uniform(0, 3));
            return "delete section";
        case 9:
            if (chance(50)) {
                commands.setGroup();
                return "group";
            }
            commands.clearGroup();
            return "ungroup";
        case 10:
            if (!target)
                return "effect none";
            // The size test keeps the removal below in range: it needs a second effect. Index 0 is
            // never drawn, so the first effect always stays; with three effects the pick is 1 or
            // 2.
            if (chance(60) || target->effects.size() < 2) {
                commands.setEffect(target, blurFilter, nullptr, false);
                return "add effect";
            }
            commands.removeEffect(target, target->effects[size_t(uniform(1, int(target->effects.size()) - 1))]);
            return "remove effect";
        case 11: {
            const int frame = uniform(0, Frames);
            commands.insertNullFrame(frame);
            return "insert frames at " + std::to_string(frame);
        }
        case 12:
            commands.removeObjectLeftGap();
            return "remove left gap";
        case 13: {
            const int a = uniform(0, Frames), b = uniform(0, Frames);
            // The two frames come in either order, so they are sorted first. The range is reset
            // after the command so that later steps do not work on it.
            selectFrames(std::min(a, b), std::max(a, b));
            if (chance(50))
                commands.trimObject();
            else
                commands.cutSelectRange(chance(50));
            selectFrames(-1, -1);
            return "trim or cut range " + std::to_string(std::min(a, b)) + "-" + std::to_string(std::max(a, b));
        }
        case 14:
            undo.undo();
            // The test compares the history with exactly this word and "redo" to leave these steps
            // out of its own undo check, so the texts must match there.
            return "undo";
        default:
            undo.redo();
            return "redo";
        }
    }

    std::string recentHistory() const
    {
        std::string text;
        // Shows the last 12 entries: with 20 of them, 8 to 19. The size is compared before
        // subtracting because an unsigned difference would wrap for a short history.
        const size_t first = history.size() > 12 ? history.size() - 12 : 0;
        for (size_t i = first; i < history.size(); ++i)
            text += "\n  " + std::to_string(i) + ": " + history[i];
        return text;
    }
};

TEST_F(EditFuzz, RandomCommandsKeepTheModelWholeAndUndoExact)
{
    const uint64_t steps = fromEnvironment("PLOMER2_EDIT_FUZZ_STEPS", DefaultSteps);
    // Seeded before the first objects are placed, since their layers are drawn as well.
    random.seed(fromEnvironment("PLOMER2_EDIT_FUZZ_SEED", DefaultSeed));
    for (int i = 0; i < 12; ++i)
        addObject(uniform(0, Layers - 1), i * 40, i * 40 + 30);

    for (uint64_t i = 0; i < steps; ++i) {
        // Both are taken before the step, as a refused command is held to them just like an undone
        // one.
        const std::string before = modelText();
        const size_t undoSteps = scene().undoSteps.steps.size();
        try {
            // step() runs before anything is pushed, so a throw leaves no entry and the handler
            // adds exactly one.
            history.push_back(step());
        } catch (const std::exception& error) {
            // A command may refuse (a video filter on a sound object, say)
            // with its error message, but then it changes nothing.
            history.push_back(std::string("refused: ") + error.what());
            ASSERT_EQ(modelText(), before) << "a refused command changed the project" << recentHistory();
            ASSERT_EQ(scene().undoSteps.steps.size(), undoSteps) << recentHistory();
            continue;
        }
        const std::string broken = brokenInvariant();
        ASSERT_TRUE(broken.empty()) << broken << recentHistory();
        // Steps that add no undo item, such as a selection, have nothing to take back. Those that
        // do are undone once only, so a case in step() may record at most one item.
        const bool recorded = scene().undoSteps.steps.size() > undoSteps && history.back() != "undo" &&
                              history.back() != "redo";
        if (!recorded)
            continue;
        const std::string after = modelText();
        undo.undo();
        ASSERT_EQ(modelText(), before) << "undo differs" << recentHistory();
        undo.redo();
        ASSERT_EQ(modelText(), after) << "redo differs" << recentHistory();
        // Equal text does not compare the selection flags and object pointers held in memory, so
        // these are checked again. The next step goes on from the redone state.
        ASSERT_TRUE(brokenInvariant().empty()) << recentHistory();
    }
}

} // namespace
