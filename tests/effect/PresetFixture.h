/*
 * Builds the environment the tests run in and takes it down again, in an order fixed by the
 * members of EditFixture: folders emptied, effects registered, undo and edit services created,
 * then the scripted links hooked in. A test queues its answers in the links, calls a manager or
 * command, and reads back from the same links what was asked, shown or reported. The effect
 * classes are as small as the tests allow, but their names, item order and start values appear in
 * the expected results. Edits to objects go through an UpdateSection, which the helpers open
 * themselves.
 */
#pragma once

// A running edit service over a registry of small effects, with scripted
// answers for the dialogs and the preset menu, for the preset and palette
// tests. Files go to the test process's own data folder; the fixture
// empties the preset folder and the palette files before and after each
// test.
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit/CommandLinks.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemText.h"
#include "effect/EffectPresetLink.h"
#include "effect/EffectService.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"

namespace PresetTest {

// Named arrays and not literals, because Filter takes its name as a template argument, which a
// string literal can't be. The names also appear in preset file names and texts, so changing one
// means changing those too.
inline constexpr wchar_t videoInput[] = L"図形入力";
inline constexpr wchar_t videoOutput[] = L"標準描画";
inline constexpr wchar_t filterA[] = L"ぼかしA";
inline constexpr wchar_t filterB[] = L"ぼかしB";
inline constexpr wchar_t filterC[] = L"ぼかしC";
inline constexpr wchar_t soundFilter[] = L"音量B";
inline constexpr wchar_t otherInput[] = L"別入力";

// An input with a number group, a label and a button besides its values.
class VideoInput : public Effect::EffectBase {
public:
    // The name is a parameter so that OtherInput can reuse the items under its own name.
    VideoInput(const wchar_t* name = videoInput) : EffectBase(name, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<VideoInput>(name); }

    // The items enter the effect's list in the order they are declared, and presets list and save
    // them in that order: X, Y, then the text.
    Effect::EffectItemNumber x{items, L"X", 0, -1000, 1000, 0.1};
    Effect::EffectItemNumber y{items, L"Y", 0, -1000, 1000, 0.1};
    Effect::EffectItemNumberGroup position{items, {&x, &y}};
    Effect::EffectItemGroupLabel label{items, L"見出し"};
    Effect::EffectItemButton button{items, L"参照"};
    Effect::EffectItemText text{items, L"テキスト", L""};
};

class OtherInput : public VideoInput {
public:
    OtherInput() : VideoInput(otherInput) {}
    // Needed although the items are the same: the inherited version would make a plain VideoInput
    // that only carries the other name.
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<OtherInput>(); }
};

class VideoOutput : public Effect::EffectBase {
public:
    VideoOutput() : EffectBase(videoOutput, Effect::RoleOutput, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<VideoOutput>(); }
    Effect::EffectItemNumber zoom{items, L"拡大率", 100, 0, 5000, 0.01};
};

// Registration takes nothing but a type, so every name has to be a type of its own. Media serves
// as both input and output kind, which is all that sets the sound filter apart from the picture
// filters.
template <const wchar_t* Name, uint8_t Media>
class Filter : public Effect::EffectBase {
public:
    Filter() : EffectBase(Name, Effect::RoleFilter, Media, Media) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<Filter>(); }
    // Starts at 10, the value the tests look for when a filter must have been left alone or
    // undone.
    Effect::EffectItemNumber amount{items, L"強さ", 10, 0, 500, 1};
    Effect::EffectItemCheck check{items, L"反転", false};
};

using FilterA = Filter<filterA, Effect::MediaVideo>;
using FilterB = Filter<filterB, Effect::MediaVideo>;
using FilterC = Filter<filterC, Effect::MediaVideo>;
using SoundFilter = Filter<soundFilter, Effect::MediaAudio>;

struct Registry {
    // Constructed before the registrations below, by which time the fixture has already emptied
    // the palette files.
    Effect::EffectService service;
    Registry()
    {
        service.registerEffect<VideoInput>();
        service.registerEffect<OtherInput>();
        service.registerEffect<VideoOutput>();
        service.registerEffect<FilterA>();
        service.registerEffect<FilterB>();
        service.registerEffect<FilterC>();
        service.registerEffect<SoundFilter>();
    }
};

// Answers the dialogs of the editing commands: confirmations from a queue
// (none left: no), errors recorded.
struct ScriptedDialog : Edit::CommandDialogLink {
    std::deque<bool> confirmAnswers;
    std::vector<std::wstring> questions;
    std::vector<std::wstring> errors;

    // The input dialogs act as cancelled and leave their output arguments alone.
    bool inputFrameLength(const std::wstring&, int, int, int&) override { return false; }
    bool inputText(const std::wstring&, std::wstring&) override { return false; }
    bool inputNumber(const std::wstring&, const std::wstring&, double&, double, double) override { return false; }
    bool inputNameLabel(const std::wstring&, const std::wstring&, const std::vector<std::wstring>&, std::wstring&,
                        std::wstring&) override
    {
        return false;
    }
    bool showConfirm(const std::wstring& text, bool) override
    {
        // Recorded before the queue is looked at, so a question without a scripted answer still
        // shows up in the test.
        questions.push_back(text);
        if (confirmAnswers.empty())
            return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    void showError(const std::wstring& text) override { errors.push_back(text); }
};

// One answer of the preset dialog; an empty optional cancels.
struct DialogAnswer {
    std::wstring name;
    std::wstring group;
    // Handed back as the dialog's target choice: 0 for the effect itself, other values for all
    // from it on.
    int all = 0;
    // Item names to untick, by target name.
    std::vector<std::pair<std::wstring, std::wstring>> untick;
};

struct ScriptedPresetLink : Effect::EffectPresetLink {
    // Returned for every menu shown: an index into its items, or -1 for no choice.
    int menuChoice = -1;
    std::vector<Effect::PresetMenu> menus;
    std::deque<std::optional<DialogAnswer>> answers;
    std::vector<std::wstring> titles;
    std::vector<int> shownTargets;
    std::vector<Effect::EffectPresetTargetList> shownLists;
    std::vector<std::vector<std::wstring>> shownGroups;

    int showPresetMenu(const Effect::PresetMenu& menu) override
    {
        menus.push_back(menu);
        return menuChoice;
    }
    // Works in two steps: first it records what the manager offered, then it edits the arguments
    // the way a user would. The manager reads the result from those same arguments.
    bool openPresetDialog(const std::wstring& title, std::wstring& name, std::wstring& group, int& all,
                          Effect::EffectPresetTargetList& targets, const std::vector<std::wstring>& groups) override
    {
        titles.push_back(title);
        shownTargets.push_back(all);
        // Copied before anything is unticked, so this list shows what the dialog opened with and
        // not what it returned.
        shownLists.push_back(targets);
        shownGroups.push_back(groups);
        std::optional<DialogAnswer> answer;
        // An empty queue acts like a cancel, so a dialog that opens once too often can't hang the
        // test.
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (!answer)
            return false;
        // The bindings are references, so clearing the flag changes the manager's own list. A
        // target or item name that isn't there is skipped silently.
        for (const auto& [targetName, itemName] : answer->untick)
            if (auto* target = targets.findTarget(targetName))
                for (auto& [item, included] : target->selection)
                    if (item == itemName)
                        included = false;
        name = answer->name;
        group = answer->group;
        all = answer->all;
        return true;
    }
};

// Expands the folder variables the same way the program does, so tests and managers meet at the
// same files.
inline std::filesystem::path dataPath(const std::wstring& path)
{
    return std::filesystem::path(System::toUtf8(System::FileName::makeExpandedPath(path)));
}

// Removes the preset files and the palette files of the data folder.
inline void clearPresetFolders()
{
    // With an error code a missing folder simply gives no entries instead of an exception, which
    // matters because this also runs from a destructor.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dataPath(L"%Preset%"), error))
        std::filesystem::remove_all(entry.path(), error);
    // Here only palettes go; other files in this folder stay, while the preset folder is emptied
    // completely.
    for (const auto& entry : std::filesystem::directory_iterator(dataPath(L"%Default%"), error))
        if (entry.path().extension() == ".palette")
            std::filesystem::remove(entry.path(), error);
}

// Ties the clearing to the lifetime of a member, so it also happens when a test stops early.
struct ClearedFolders {
    ClearedFolders() { clearPresetFolders(); }
    ~ClearedFolders() { clearPresetFolders(); }
};

struct EditFixture : testing::Test {
    // Has to be the first member: it clears before the registry starts, which then writes the
    // default palette, and clears again after everything else is gone.
    ClearedFolders cleared;
    Registry registry;
    System::Singleton<Undo::UndoService> undoScope;
    System::Singleton<Edit::EditService> editScope;
    // Must follow the two scopes above, since the instances exist only once those are constructed.
    Edit::EditService& service = *Edit::EditService::instance();
    Undo::UndoService& undo = *Undo::UndoService::instance();
    ScriptedDialog dialog;
    ScriptedPresetLink link;

    EditFixture()
    {
        service.commandLinks.dialog = &dialog;
        Effect::setEffectPresetLink(&link);
    }
    ~EditFixture() override
    {
        // The links are members and are destroyed right after this body, before the services.
        // Without unhooking them here, the services would be left with pointers to dead objects.
        Effect::setEffectPresetLink(nullptr);
        service.commandLinks = {};
    }

    Edit::Scene& scene() { return *service.currentScene(); }

    // An object with the input (or the filter as a filter-only object) and
    // then the filters given.
    Edit::ObjectPtr addObject(int layer, const wchar_t* first, std::vector<const wchar_t*> filters = {})
    {
        // An input brings its output along, so the chain is input, output, filters: with an input
        // first, filters[0] ends up at index 2, the index used throughout the tests.
        Edit::UpdateSection edit(&service);
        edit.updateLayer = true;
        Edit::ObjectPtr object = edit.scene->createObjectWithEffect(first, layer, 0, 99);
        for (const wchar_t* filter : filters)
            object->addEffectFromDefine(filter);
        return object;
    }

    void select(std::initializer_list<Edit::ObjectPtr> objects)
    {
        // Replaces the selection; objects selected before don't stay.
        service.clearSelectObject(false);
        for (const Edit::ObjectPtr& object : objects)
            service.addSelectObject(object, false);
    }

    static Effect::EffectItemNumber& number(const Edit::ObjectPtr& object, size_t effect, const wchar_t* item)
    {
        // The cast is unchecked: the item must exist and be a number. Only a bad effect index is
        // caught, by at().
        return *static_cast<Effect::EffectItemNumber*>(object->effects.at(effect)->findItem(item));
    }

    static std::vector<std::wstring> names(const Edit::ObjectPtr& object)
    {
        std::vector<std::wstring> list;
        for (const auto& effect : object->effects)
            list.emplace_back(effect->name);
        return list;
    }

    // Sets a number item inside a transaction of its own (no undo step).
    void setNumber(const Edit::ObjectPtr& object, size_t effect, const wchar_t* item, double value)
    {
        Edit::UpdateSection edit(&service);
        number(object, effect, item).setValueAt(value, 0);
    }
};

} // namespace PresetTest
