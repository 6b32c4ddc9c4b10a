// Items ask the registered factory for the control class they are shown
// with; hidden items and kinds without controls ask for none.
#include "EffectTestSupport.h"

#include "effect/EffectItemFile.h"
#include "effect/EffectItemSelect.h"
#include "effect/SharedLists.h"
#include "system/FileFilters.h"

using namespace Effect;

namespace {

// Kept outside the test because the factory is a plain function and cannot carry a reference to a
// local list.
std::vector<ItemControlKind> asked;

// No real control is built: the empty pointer it returns has to be acceptable to every item that
// asks.
std::shared_ptr<Component::EffectItemBaseControl> recordingFactory(ItemControlKind kind, Control::LayoutControl&,
                                                                   const std::shared_ptr<EffectBase>&, EffectItem&)
{
    asked.push_back(kind);
    return {};
}

class ControlFactory : public EffectTest::RegistryTest {};

} // namespace

TEST_F(ControlFactory, ItemsAskForTheirControlClass)
{
    setItemControlFactory(&recordingFactory);
    EffectItemList items;
    EffectItemCheck check(items, L"a", false);
    EffectItemCheck hiddenCheck(items, L"b", false);
    // Hiding works for a check, so this one asks for nothing, while the button and the scene below
    // ignore the same setting.
    hiddenCheck.shown = 0;
    EffectItemCheckButton button(items, L"c", false, 0, 1);
    button.shown = 0; // buttons are always shown
    EffectItemInteger integer(items, L"d", 0, 0, 1);
    // Hidden by its kind rather than by the shown flag, and equally silent.
    EffectItemInteger silent(items, L"e", 0, 0, 1, EffectItem::KindHiddenInteger);
    EffectItemScene scene(items, L"f", 0, 0, 1);
    scene.shown = 0; // scenes are always shown
    EffectItemNumber number(items, L"g", 0, 0, 1, 1);
    EffectItemSelect select(items, L"h", 0, &getBlendModeList());
    EffectItemGroupLabel label(items, L"i");
    EffectItemFile file(items, L"j", L"", System::FileFilter::All);
    auto* layout = reinterpret_cast<Control::LayoutControl*>(&items); // never dereferenced
    std::shared_ptr<EffectBase> owner;
    asked.clear();
    for (EffectItem* item : items)
        item->createControl(*layout, owner);
    // The factory is registered outside this test's own objects, so it is taken out before the
    // check and later tests do not reach the recorder.
    setItemControlFactory(nullptr);
    // Ten items yield seven requests, in the order the items were built. The hidden check, the
    // hidden integer and the group label are the three that ask for none.
    EXPECT_EQ(asked, (std::vector<ItemControlKind>{ItemControlKind::Check, ItemControlKind::CheckButton,
                                                   ItemControlKind::Integer, ItemControlKind::Scene,
                                                   ItemControlKind::Number, ItemControlKind::Select,
                                                   ItemControlKind::File}));
}
