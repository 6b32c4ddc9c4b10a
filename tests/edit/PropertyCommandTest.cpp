// Names, groups, effects, enabled and locked flags, movement settings and
// layer flags.
#include "CommandFixture.h"

#include "effect/EffectItemNumberGroup.h"

using namespace Edit;
using namespace ProjectTest;
using namespace CommandTest;

namespace {

using Frames = std::vector<std::pair<int, int>>;

inline constexpr wchar_t pointInput[] = L"テスト座標";

// An input whose X and Y move as one group when linked.
class PointInput : public Effect::EffectBase {
public:
    // Members are initialised in declaration order, whatever this list says: x and y must stay
    // declared before group, which takes their addresses. The base comes first, so items already
    // exists when x and y are handed it.
    PointInput()
        : EffectBase(pointInput, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo),
          x(items, L"X", 0.0, -10000.0, 10000.0, 0.1), y(items, L"Y", 0.0, -10000.0, 10000.0, 0.1),
          group(items, {&x, &y}, false, L"XY")
    {
    }
    // Builds a new PointInput instead of copying this one, so the new group points at its own x
    // and y and not at those of the prototype.
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<PointInput>(); }
    Effect::EffectItemNumber x;
    Effect::EffectItemNumber y;
    Effect::EffectItemNumberGroup group;
};

// A keyboard whose control key is set by the test through control. The other queries give fixed
// answers and the setter ignores its arguments.
struct FakeKeys : KeyWatchLink {
    bool control = false;
    bool hasKeyReleaseWatcher() const override { return false; }
    int keyReleaseWatcherCode() const override { return 0; }
    void setKeyReleaseWatcher(Window::WindowMouse*, int) override {}
    bool hasKeyboardCapture() const override { return false; }
    bool isControlKeyDown() const override { return control; }
};

struct PropertyCommands : CommandFixture {
    // Registration happens in the constructor so that a test can place an object with pointInput
    // from its first line.
    PropertyCommands() { registry.service.registerEffect<PointInput>(); }

    // The cast is unchecked: call it only for objects created with pointInput. The reference is
    // good only while that effect lives.
    PointInput& point(const ObjectPtr& object) { return static_cast<PointInput&>(*object->effects.at(0)); }

    // Gives out the registry's own pointer without ownership, so an item that stores it relies on
    // the registry outliving it.
    Effect::MovementBase* movement(const wchar_t* name)
    {
        return registry.service.findMovement(name).movement.get();
    }
};

} // namespace

TEST_F(PropertyCommands, RenameObjectTakesTheDialogText)
{
    ObjectPtr object = addObject(0, 0, 9);
    // Answers queued here are used up in order, one for each dialog the command opens.
    dialog.textAnswers = {L"新しい名前"};
    runWithUndo([&] { command().renameObject(object); });
    EXPECT_EQ(object->name, L"新しい名前");
    EXPECT_EQ(dialog.titles.back(), L"オブジェクト名を変更");
    EXPECT_EQ(dialog.shownTexts.back(), L"");

    // Cancelled, or a name with a line break: nothing changes.
    dialog.textAnswers = {std::nullopt, L"二\n行"};
    runUnchanged([&] { command().renameObject(object); });
    runUnchanged([&] { command().renameObject(object); });
    // The dialog offers the current name, so seeing the first name again shows that neither the
    // cancelled nor the two-line answer got through.
    EXPECT_EQ(dialog.shownTexts.back(), L"新しい名前");
}

TEST_F(PropertyCommands, SetGroupNeedsTwoSelectedObjects)
{
    ObjectPtr a = addObject(0, 0, 9);
    ObjectPtr b = addObject(1, 0, 9);
    ObjectPtr c = addObject(2, 0, 9);
    {
        // The inner scope ends the edit section before the command under test runs. b and c start
        // out in a shared group so that regrouping b has something to leave.
        UpdateSection edit(&service);
        auto old = Group::create();
        b->joinGroup(old);
        c->joinGroup(old);
    }
    select({a});
    // One selected object is not enough to form a group.
    runUnchanged([&] { command().setGroup(); });
    select({a, b});
    runWithUndo([&] { command().setGroup(); });
    ASSERT_TRUE(a->group());
    EXPECT_EQ(a->group(), b->group());
    // b has moved to the new group while c stays behind in the old one, so the new group counts a
    // and b only.
    EXPECT_NE(b->group(), c->group());
    EXPECT_EQ(a->group()->size(), 2u);

    runWithUndo([&] { command().clearGroup(); });
    EXPECT_FALSE(a->group());
    EXPECT_FALSE(b->group());
    ASSERT_TRUE(c->group());
    // Clearing touches the selected objects only: c keeps its group even though it is now the sole
    // member.
    EXPECT_EQ(c->group()->size(), 1u);
}

TEST_F(PropertyCommands, SetEffectWithReferenceReachesTheSameEffectsOfTheSelection)
{
    ObjectPtr a = addObject(0, 0, 9);
    ObjectPtr b = addObject(1, 0, 9);
    ObjectPtr c = addObject(2, 0, 9);
    for (const ObjectPtr& object : {a, b}) {
        UpdateSection edit(&service);
        // The chain already holds two effects, so the filter lands at index 2. c gets none and
        // serves as the object without a match.
        object->addEffectFromDefine(blurFilter);
        numberX(object, 2).setValueAt(5.0, 0);
    }
    select({a, b, c});
    // These copies keep the original filters identifiable by address after the chains shift or
    // drop them.
    const auto oldA = a->effects[2];
    const auto oldB = b->effects[2];
    // The reference belongs to a alone; the command has to find its counterpart in b. Both chains
    // grow from 3 to 4 effects, and c stays at 2 for lack of a counterpart.
    runWithUndo([&] { command().setEffect(a, blurFilter, a->effects[2], false); });
    ASSERT_EQ(a->effects.size(), 4u);
    ASSERT_EQ(b->effects.size(), 4u);
    EXPECT_EQ(c->effects.size(), 2u);
    // The new filter stands in front of the reference.
    EXPECT_EQ(a->effects[3], oldA);
    EXPECT_EQ(b->effects[3], oldB);

    // Replacing takes the reference's place.
    runWithUndo([&] { command().setEffect(a, blurFilter, oldA, true); });
    EXPECT_EQ(a->effects.size(), 4u);
    EXPECT_EQ(std::find(a->effects.begin(), a->effects.end(), oldA), a->effects.end());
    EXPECT_EQ(std::find(b->effects.begin(), b->effects.end(), oldB), b->effects.end());
}

TEST_F(PropertyCommands, SetEffectWithoutReferenceReachesObjectsOfTheSameInput)
{
    ObjectPtr a = addObject(0, 0, 9);
    ObjectPtr b = addObject(1, 0, 9);
    ObjectPtr sound = addObject(2, 0, 9, soundInput);
    select({a, b, sound});
    // With a null reference the objects are matched by their input: a and b grow from 2 to 3
    // effects, while the selected sound object is passed over.
    runWithUndo([&] { command().setEffect(a, blurFilter, nullptr, false); });
    EXPECT_EQ(a->effects.size(), 3u);
    EXPECT_EQ(b->effects.size(), 3u);
    EXPECT_EQ(sound->effects.size(), 2u);
}

TEST_F(PropertyCommands, SetEffectRefusedByTheRulesChangesNothing)
{
    ObjectPtr a = addObject(0, 0, 9);
    addObject(1, 0, 9);
    // The exception is caught inside the lambda, so runUnchanged still gets to compare the project
    // afterwards.
    runUnchanged([&] { EXPECT_THROW(command().setEffect(a, groupControl, nullptr, false), std::runtime_error); });
}

TEST_F(PropertyCommands, SetEffectOfAnotherInputDropsWhatNoLongerFits)
{
    ObjectPtr a = addObject(0, 0, 9);
    {
        UpdateSection edit(&service);
        a->addEffectFromDefine(blurFilter);
    }
    // Replacing effect 0 changes the input itself. Of the three effects the blur is dropped and
    // the output is exchanged for the sound one, which leaves two.
    runWithUndo([&] { command().setEffect(a, soundInput, a->effects[0], true); });
    ASSERT_EQ(a->effects.size(), 2u);
    EXPECT_EQ(std::wstring(a->effects[0]->name), soundInput);
    EXPECT_EQ(std::wstring(a->effects[1]->name), soundOutput);
}

TEST_F(PropertyCommands, RemoveEffect)
{
    ObjectPtr a = addObject(0, 0, 9);
    {
        UpdateSection edit(&service);
        a->addEffectFromDefine(blurFilter);
    }
    // Index 2 is the added blur, behind the input and the output.
    runWithUndo([&] { command().removeEffect(a, a->effects[2]); });
    EXPECT_EQ(a->effects.size(), 2u);
    // The input of a media object stays.
    runUnchanged([&] { command().removeEffect(a, a->effects[0]); });
}

TEST_F(PropertyCommands, EnablingAFilterObjectReachesItsWholeChain)
{
    ObjectPtr media = addObject(0, 0, 9);
    ObjectPtr filter = addObject(1, 0, 9, blurFilter);
    {
        UpdateSection edit(&service);
        filter->addEffectFromDefine(blurFilter);
        // The media object gets a filter too, to show that disabling it leaves that filter's own
        // flag alone.
        media->addEffectFromDefine(blurFilter);
    }
    // For the media object only the flag of its first effect changes, whereas the filter object
    // has it set on both of its effects.
    runWithUndo([&] { command().setEnableObject({media, filter}, false); });
    EXPECT_EQ(media->effects[0]->disabled, 1);
    EXPECT_EQ(media->effects[1]->disabled, 0);
    EXPECT_EQ(media->effects[2]->disabled, 0);
    EXPECT_EQ(filter->effects[0]->disabled, 1);
    EXPECT_EQ(filter->effects[1]->disabled, 1);

    // Locking differs from disabling: it marks the whole chain of a media object as well. The
    // filter object is not passed in and stays unlocked.
    runWithUndo([&] { command().setLockObject({media}, true); });
    for (const auto& effect : media->effects)
        EXPECT_EQ(effect->locked, 1);
    EXPECT_EQ(filter->effects[0]->locked, 0);
}

TEST_F(PropertyCommands, ControlKeyAppliesToEveryTargetOnlyFromASelectedObject)
{
    FakeKeys keys;
    service.setKeyWatchLink(&keys);
    ObjectPtr a = addObject(0, 0, 9);
    ObjectPtr b = addObject(1, 0, 9);
    ObjectPtr outside = addObject(2, 0, 9);
    select({a, b});
    keys.control = true;
    // Control is held, but outside is not part of the selection, so the change stays with it and a
    // remains enabled.
    command().setEnableSelectObject(outside, false);
    EXPECT_EQ(outside->effects[0]->disabled, 1);
    EXPECT_EQ(a->effects[0]->disabled, 0);

    // Now the object given is selected, so the held key carries the change over to b.
    command().setEnableSelectObject(a, false);
    EXPECT_EQ(b->effects[0]->disabled, 1);

    keys.control = false;
    command().setLockSelectObject(a, true);
    EXPECT_EQ(a->effects[0]->locked, 1);
    EXPECT_EQ(b->effects[0]->locked, 0);
    keys.control = true;
    // a is locked already; repeating the call with the key held must still bring the lock to b.
    command().setLockSelectObject(a, true);
    EXPECT_EQ(b->effects[0]->locked, 1);
    // The service outlives the local keys object, so the link has to be cleared before this scope
    // ends. The checks above do not abort the test, so a failed one still gets here.
    service.setKeyWatchLink(nullptr);
}

TEST_F(PropertyCommands, MovementSettingsReachTheLinkedGroup)
{
    ObjectPtr object = addObject(0, 0, 99, pointInput);
    PointInput& p = point(object);
    for (Effect::EffectItemNumber* item : {&p.x, &p.y}) {
        item->movement = movement(L"ランダム移動");
        // An object without inner section starts has two values, one for each end.
        item->values = {0, 0};
        item->params = {15.0};
    }
    // The group is not linked yet, so 30 goes to X and Y keeps its 15.
    runWithUndo([&] { command().setMovementSettings(object, p.x, {30.0}); });
    EXPECT_EQ(p.x.params, std::vector<double>{30.0});
    EXPECT_EQ(p.y.params, std::vector<double>{15.0});

    p.group.linked = 1;
    // Set through Y this time: once linked, either item passes its parameters on to the other.
    runWithUndo([&] { command().setMovementSettings(object, p.y, {45.0}); });
    EXPECT_EQ(p.x.params, std::vector<double>{45.0});
    EXPECT_EQ(p.y.params, std::vector<double>{45.0});

    // The item's own list given as the parameters reaches the others only.
    p.x.params = {5.0};
    // The argument is the very list the command may write to. It must survive until Y has received
    // it, taking Y from 45 to 5.
    command().setMovementSettings(object, p.x, p.x.params);
    EXPECT_EQ(p.y.params, std::vector<double>{5.0});

    // An item of another object is refused.
    ObjectPtr other = addObject(1, 0, 99, pointInput);
    runUnchanged([&] { command().setMovementSettings(other, p.x, {1.0}); });
}

TEST_F(PropertyCommands, InputMovementSettingReplacesTheFirstParameter)
{
    ObjectPtr object = addObject(0, 0, 99, pointInput);
    PointInput& p = point(object);
    p.x.movement = movement(L"ランダム移動");
    p.x.values = {0, 0};
    p.x.params = {15.0};
    // The first run is cancelled and the second answers 60.
    dialog.numberAnswers = {std::nullopt, 60.0};
    runUnchanged([&] { command().inputMovementSetting(object, p.x); });
    runWithUndo([&] { command().inputMovementSetting(object, p.x); });
    // The title joins the movement's name and the setting's label with a bar, and the number
    // offered is the current first parameter, 15.
    EXPECT_EQ(dialog.titles.back(), L"ランダム移動|設定値");
    EXPECT_EQ(dialog.shownNumbers.back(), 15.0);
    EXPECT_EQ(p.x.params, std::vector<double>{60.0});

    // A movement without parameters asks nothing.
    p.y.movement = movement(L"直線移動");
    // The earlier dialogs are still recorded, so the count is compared and not expected to be
    // zero.
    const size_t asked = dialog.titles.size();
    command().inputMovementSetting(object, p.y);
    EXPECT_EQ(dialog.titles.size(), asked);
}

TEST_F(PropertyCommands, SwitchingTheGroupOnSharesTheItemsMovement)
{
    ObjectPtr object = addObject(0, 0, 99, pointInput);
    // One start at 50 cuts the object into two sections, hence three values in X: both ends and
    // the point between.
    object->sectionStarts = {50};
    PointInput& p = point(object);
    p.x.movement = movement(L"直線移動");
    p.x.values = {0, 100, 200};
    p.x.params = {};
    p.y.values = {7};
    // The last argument is the item whose movement is shared. Y goes from its single value to
    // three, to match the sections.
    runWithUndo([&] { command().toggleMovementGroup(object, p.group, p.x); });
    EXPECT_EQ(p.group.linked, 1);
    EXPECT_EQ(p.y.movement, p.x.movement);
    EXPECT_EQ(p.y.values.size(), 3u);

    // Switching off keeps the movements.
    runWithUndo([&] { command().toggleMovementGroup(object, p.group, p.x); });
    EXPECT_EQ(p.group.linked, 0);
    EXPECT_EQ(p.y.movement, p.x.movement);
}

TEST_F(PropertyCommands, LayerLockAndHideToggleTheCurrentLayer)
{
    addObject(0, 0, 9);
    addObject(2, 0, 9);
    scene().cursorLayer = 2;
    // Whole-project texts are kept from before and between the toggles, so each undo can be
    // checked against the exact earlier state.
    const std::string plain = saveText();
    runWithUndo([&] { command().toggleLayerLock(); });
    EXPECT_TRUE(scene().getLayer(2).layer->lock);
    const std::string locked = saveText();
    runWithUndo([&] { command().toggleLayerLock(); });
    EXPECT_FALSE(scene().getLayer(2).layer->lock);
    undo.undo();
    EXPECT_EQ(saveText(), locked);
    undo.undo();
    EXPECT_EQ(saveText(), plain);
    // Both toggles are redone, which leaves the layer unlocked again before the hide check.
    undo.redo();
    undo.redo();

    // A cursor beyond the slots is clamped to the last one.
    scene().cursorLayer = 50;
    runWithUndo([&] { command().toggleLayerHide(); });
    EXPECT_TRUE(scene().getLayer(scene().layerCount() - 1).layer->hide);
}
