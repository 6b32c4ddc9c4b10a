// The popup menus built from menu definitions: labels name nested
// sub-menus (empty pieces included), hidden entries are left out with the
// sub-menus only they would fill, the current entry is marked (with its
// group when that is a direct child of the popup), and the switch menus
// list the entries of the current effect's label as radio items. Over the
// built-in effects, no builder and no menu-definition dialog offers the
// filter-object container.
#include "component/EffectPopupMenus.h"
#include "dialog/MenuDefineDialog.h"
#include "edit/Object.h"
#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/EffectNames.h"
#include "effect/EffectService.h"
#include "effect/builtin/BuiltinCatalogue.h"
#include "media/GpuServices.h"
#include "system/Strings.h"
#include "window/Menu.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

inline constexpr wchar_t inputA[] = L"InA";
inline constexpr wchar_t inputB[] = L"InB";
inline constexpr wchar_t inputC[] = L"InC";
inline constexpr wchar_t inputD[] = L"InD";
inline constexpr wchar_t filterA[] = L"FxA";
inline constexpr wchar_t filterB[] = L"FxB";
inline constexpr wchar_t filterC[] = L"FxC";

template <const wchar_t* Name, uint8_t Role>
class MenuEffect : public Effect::EffectBase {
public:
    MenuEffect() : EffectBase(Name, Role, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<MenuEffect>(); }
};

// The menu as text: entries by name, separated by commas; a sub-menu's
// entries in braces after its title; "(o)" for the radio look and "*" for
// the check mark.
std::string treeOf(const QMenu* menu)
{
    std::string text;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (!text.empty())
            text += ",";
        text += action->text().toStdString();
        if (action->actionGroup())
            text += "(o)";
        if (action->isChecked())
            text += "*";
        if (action->menu())
            text += "{" + treeOf(action->menu()) + "}";
    }
    return text;
}

enum class Builder {
    CreateObject,  // createObjectMenu, media objects
    ChooseInput,   // createFilterEffectMenu with the input role: the object's input is current
    SwitchInput,   // createSwitchInputMenu on the object's input
    SwitchFilter,  // createSwitchFilterMenu on the object's filter
};

struct Entry {
    const wchar_t* name;
    const wchar_t* label;
    int order;
    int hide = 0;
};

struct Case {
    const char* what;
    Builder builder;
    std::vector<Entry> entries;
    // The object's input (and, for the filter switch, its filter).
    const wchar_t* current;
    std::string expected;
};

class EffectPopupMenus : public ::testing::Test {
protected:
    EffectPopupMenus()
    {
        registry.registerEffect<MenuEffect<inputA, Effect::RoleInput>>();
        registry.registerEffect<MenuEffect<inputB, Effect::RoleInput>>();
        registry.registerEffect<MenuEffect<inputC, Effect::RoleInput>>();
        registry.registerEffect<MenuEffect<inputD, Effect::RoleInput>>();
        registry.registerEffect<MenuEffect<filterA, Effect::RoleFilter>>();
        registry.registerEffect<MenuEffect<filterB, Effect::RoleFilter>>();
        registry.registerEffect<MenuEffect<filterC, Effect::RoleFilter>>();
    }

    // Every definition the case leaves out is hidden.
    void apply(const std::vector<Entry>& entries)
    {
        for (const auto& [name, define] : registry.getEffects())
            const_cast<Effect::EffectDefine&>(define).hide = 1;
        for (const Entry& entry : entries) {
            Effect::EffectDefine& define = registry.findEffect(entry.name);
            define.label = entry.label;
            define.order = entry.order;
            define.hide = entry.hide;
        }
    }

    std::string build(const Case& c)
    {
        apply(c.entries);
        auto object = std::make_shared<Edit::Object>(0, 0, 99);
        const std::shared_ptr<Effect::EffectBase> input =
            registry.findEffect(c.builder == Builder::SwitchFilter ? inputA : c.current).createEffect();
        object->effects.push_back(input);
        std::shared_ptr<Effect::EffectBase> filter;
        if (c.builder == Builder::SwitchFilter) {
            filter = registry.findEffect(c.current).createEffect();
            object->effects.push_back(filter);
        }
        Window::PopupMenu popup;
        switch (c.builder) {
        case Builder::CreateObject: Component::createObjectMenu(popup, 0, 0, Component::ObjectMenuMedia); break;
        case Builder::ChooseInput:
            Component::createFilterEffectMenu(popup, object, Effect::RoleInput, 0, nullptr);
            break;
        case Builder::SwitchInput: Component::createSwitchInputMenu(popup, object, input); break;
        case Builder::SwitchFilter: Component::createSwitchFilterMenu(popup, object, filter); break;
        }
        return treeOf(popup.menu());
    }

    Effect::EffectService registry;
};

TEST_F(EffectPopupMenus, MenusFollowTheLabelsOrderHideFlagsAndCurrentEffect)
{
    using B = Builder;
    const std::vector<Case> cases{
        {"no entries: an empty popup", B::CreateObject, {}, inputA, ""},
        {"labels nest and share their sub-menus; order places groups among plain entries",
         B::CreateObject,
         {{inputA, L"A", 1}, {inputB, L"A\\B", 2}, {inputC, L"A", 3}, {inputD, L"", 0}},
         inputA,
         "InD,A{InA,B{InB},InC}"},
        {"a group takes the place of its first entry in the order", B::CreateObject,
         {{inputA, L"", 3}, {inputB, L"G", 1}, {inputC, L"", 2}, {inputD, L"G", 4}}, inputA, "G{InB,InD},InC,InA"},
        {"a leading backslash opens a sub-menu without a title", B::CreateObject, {{inputA, L"\\X", 1}}, inputA,
         "{X{InA}}"},
        {"a doubled backslash nests a sub-menu without a title", B::CreateObject, {{inputA, L"A\\\\B", 1}}, inputA,
         "A{{B{InA}}}"},
        {"a trailing backslash ends in a sub-menu without a title", B::CreateObject, {{inputA, L"A\\", 1}}, inputA,
         "A{{InA}}"},
        {"hidden entries are left out with the groups only they fill", B::CreateObject,
         {{inputA, L"Only", 1, 1}, {inputB, L"Kept", 2, 1}, {inputC, L"Kept", 3}, {inputD, L"", 4}}, inputA,
         "Kept{InC},InD"},
        {"all hidden: an empty popup", B::CreateObject, {{inputA, L"A", 1, 1}, {inputB, L"", 2, 1}}, inputA, ""},
        {"the current input is marked with its top-level group", B::ChooseInput,
         {{inputA, L"G", 1}, {inputB, L"G", 2}, {inputC, L"", 3}}, inputB, "G(o)*{InA,InB(o)*},InC"},
        {"deeper down only the entry is marked", B::ChooseInput, {{inputA, L"G\\H", 1}, {inputB, L"", 2}}, inputA,
         "G{H{InA(o)*}},InB"},
        {"a current input in the popup itself is marked there", B::ChooseInput,
         {{inputA, L"G", 1}, {inputB, L"", 2}}, inputB, "G{InA},InB(o)*"},
        {"the input switch lists the inputs of the current label, all as radio items", B::SwitchInput,
         {{inputA, L"G", 2}, {inputB, L"G", 1}, {inputC, L"H", 3}, {inputD, L"G", 4, 1}}, inputA, "InB(o),InA(o)*"},
        {"the input switch ignores label paths: only the same label counts", B::SwitchInput,
         {{inputA, L"G\\H", 1}, {inputB, L"G", 2}, {inputC, L"G\\H", 3}}, inputC, "InA(o),InC(o)*"},
        {"the filter switch lists the filters of the current label", B::SwitchFilter,
         {{filterA, L"F", 1}, {filterB, L"", 2}, {filterC, L"F", 3}, {inputA, L"F", 0}}, filterC,
         "FxA(o),FxC(o)*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build(c), c.expected) << c.what;
}

} // namespace

// ---- the built-in effects as start-up registers them ----

namespace {

// Every entry text of the menu and of its sub-menus.
void collectEntries(const QMenu* menu, std::set<std::wstring>& texts)
{
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu())
            collectEntries(action->menu(), texts);
        else
            texts.insert(action->text().toStdWString());
    }
}

// The effect dialog's rows as it loads them.
class EffectMenuRows : public Dialog::EffectMenuDialog {
public:
    EffectMenuRows() : EffectMenuDialog(L"オブジェクト追加メニューの設定") {}
    using EffectMenuDialog::loadItems;
};

class BuiltinEffectMenus : public ::testing::Test {
protected:
    // The built-in effects make their shaders when they register.
    GpuTest::GpuServices& gpu = GpuTest::GpuServices::get();

    static Effect::EffectService* makeRegistry()
    {
        Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects);
        auto* made = new Effect::EffectService();
        Effect::EffectService::setBuiltinRegistration(nullptr);
        return made;
    }
    std::unique_ptr<Effect::EffectService> registry{makeRegistry()};
};

// The filter-object container is made only through a filter placed as a
// filter object: no popup and no menu-definition dialog offers it itself,
// whatever the role code, and it is the only built-in effect kept out.
TEST_F(BuiltinEffectMenus, TheFilterObjectContainerIsListedByNoBuilderAndNoDialog)
{
    const std::wstring container = Effect::EffectName::FilterObject;
    std::vector<std::wstring> excluded;
    for (const auto& [name, define] : registry->getEffects())
        if (define.isMenuExcluded())
            excluded.push_back(name);
    EXPECT_EQ(excluded, std::vector<std::wstring>{container});

    // An object holding a figure and a blur, and a filter object holding a
    // blur: the hosts of the object settings window's menus.
    auto figureObject = std::make_shared<Edit::Object>(0, 0, 99);
    figureObject->effects.push_back(registry->findEffect(L"図形").createEffect());
    figureObject->effects.push_back(registry->findEffect(L"ぼかし").createEffect());
    auto filterObject = std::make_shared<Edit::Object>(1, 0, 99);
    const std::shared_ptr<Effect::EffectBase> containerEffect = registry->findEffect(container).createEffect();
    filterObject->effects.push_back(containerEffect);
    filterObject->effects.push_back(registry->findEffect(L"ぼかし").createEffect());
    // The container's own label is shared by other controls here, so a
    // switch from it would list it if it were not kept out.
    Effect::EffectDefine& cameraControl = registry->findEffect(L"カメラ制御");
    const std::wstring cameraLabel = cameraControl.label;
    cameraControl.label = registry->findEffect(container).label;

    using Build = std::function<void(Window::PopupMenu&)>;
    const std::vector<std::pair<const char*, Build>> builders{
        {"object menu, media objects", [](auto& m) { Component::createObjectMenu(m, 0, 0, 200); }},
        {"object menu, filter effects", [](auto& m) { Component::createObjectMenu(m, 0, 0, 201); }},
        {"object menu, filter objects", [](auto& m) { Component::createObjectMenu(m, 0, 0, 202); }},
        {"object menu, filters in a filter object", [](auto& m) { Component::createObjectMenu(m, 0, 0, 203); }},
        {"object menu, every role", [](auto& m) { Component::createObjectMenu(m, 0, 0, 0); }},
        {"object menu, controls", [](auto& m) { Component::createObjectMenu(m, 0, 0, 4); }},
        {"effect menu, every role",
         [&](auto& m) { Component::createFilterEffectMenu(m, figureObject, 0, 0, nullptr); }},
        {"effect menu, inputs", [&](auto& m) { Component::createFilterEffectMenu(m, figureObject, 1, 0, nullptr); }},
        {"effect menu, outputs", [&](auto& m) { Component::createFilterEffectMenu(m, figureObject, 2, 0, nullptr); }},
        {"effect menu, controls", [&](auto& m) { Component::createFilterEffectMenu(m, figureObject, 4, 0, nullptr); }},
        {"effect menu, filter effects",
         [&](auto& m) { Component::createFilterEffectMenu(m, figureObject, 201, 1, nullptr); }},
        {"effect menu, filters in a filter object",
         [&](auto& m) { Component::createFilterEffectMenu(m, filterObject, 203, 3, nullptr); }},
        {"filter switch in a filter object",
         [&](auto& m) { Component::createSwitchFilterMenu(m, filterObject, filterObject->effects[1]); }},
        {"control switch from the container",
         [&](auto& m) { Component::createSwitchControlMenu(m, filterObject, containerEffect); }},
        {"input switch", [&](auto& m) { Component::createSwitchInputMenu(m, figureObject, figureObject->effects[0]); }},
    };
    for (const auto& [what, build] : builders) {
        Window::PopupMenu popup;
        build(popup);
        std::set<std::wstring> texts;
        collectEntries(popup.menu(), texts);
        EXPECT_FALSE(texts.empty()) << what << ": the builder listed nothing, so the check says nothing";
        EXPECT_EQ(texts.count(container), 0u) << what;
    }
    cameraControl.label = cameraLabel;

    std::set<std::wstring> rows;
    for (Menu::MenuDefineBase* define : EffectMenuRows().loadItems())
        rows.insert(define->getName());
    EXPECT_EQ(rows.count(container), 0u);
    EXPECT_EQ(rows.size(), registry->getEffects().size() - 1 + registry->getAliases().size());
}

} // namespace
