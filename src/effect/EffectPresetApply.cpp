// Applying preset files to objects.
#include "effect/EffectPresetManager.h"

#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/InlineScriptCheck.h"
#include "edit/ObjectQueries.h"
#include "edit/ScriptTextGate.h"
#include "edit/UpdateSection.h"
#include "effect/EffectDefine.h"
#include "effect/EffectPresetLink.h"
#include "effect/EffectService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"
#include "undo/UndoService.h"

namespace Effect {

namespace {

constexpr const wchar_t* loadFailedText = L"プリセットの読み込みに失敗しました";

// Compares addresses, not names, so that of two effects with the same name in one chain the right
// one is found; -1 when the object does not hold the effect.
int indexOf(const Edit::Object& object, const EffectBase& effect)
{
    for (size_t i = 0; i < object.effects.size(); ++i)
        if (object.effects[i].get() == &effect)
            return static_cast<int>(i);
    return -1;
}

// Tells whether the preset still has a section at some index; the loader takes the first one that
// fails this test as the end of the file's effects.
bool hasSection(const System::IniFile::SectionRef& section)
{
    return !section.name().empty() && !section.keys().empty();
}

// Whether a section's effect, which the chain does not hold at `index`, may
// be added there: later sections of a preset only bring filters (appended
// at the chain's end, which is `index` after the cut) or an output in an
// input's output slot. Anything else, from a damaged file, would replace
// the object's input or wipe its chain.
bool mayAddAt(const Edit::Object& object, size_t index, EffectDefine& define)
{
    const auto& chain = object.effects;
    const uint8_t role = define.getRole();
    // In the chain [input, output, filter] an output is accepted at index 1, where it takes the
    // place of the old output; at index 2 it is refused. With [input] alone, index 1 is the free
    // output slot.
    if (role == RoleOutput)
        return index == 1 && !chain.empty() && chain[0]->role == RoleInput
            && (chain.size() == 1 || chain[1]->role == RoleOutput);
    return role == RoleFilter && index == chain.size();
}

} // namespace

// Applies the preset to one object. Section n of the file goes to chain position start + n: an
// effect of the same name there is updated in place, any other is added if mayAddAt allows it.
// `end` is one past the chosen effect's own range. Failures are thrown, and whatever was applied
// before them stays in the chain.
void EffectPresetManager::loadEffectPresetFile(const System::IniFile& file, const Edit::ObjectPtr& object,
                                               size_t start, size_t end, bool all)
{
    constexpr const char* place = "Effect::EffectPresetManager::loadEffectPresetFile";
    Edit::EditService* service = Edit::EditService::instance();
    Undo::UndoService* undo = service ? service->undoService() : nullptr;
    auto& chain = object->effects;
    // The chain is recorded before anything is removed or added; values of effects that stay are
    // recorded one by one in the loop below.
    if (undo)
        undo->pushObjectEffect(object);

    // The first section must name the chosen effect; this is checked before
    // an "all" preset cuts the chain, so a preset that does not fit changes
    // nothing.
    const System::IniFile::SectionRef first = file.getSection("Effect", 0);
    if (!hasSection(first))
        return;
    const std::wstring firstName = System::fromUtf8(first.getValue("effect.name").text);
    if (start >= chain.size() || firstName != chain[start]->name)
        throw System::Exception::message(place, "different top effect");

    if (all) {
        // Cuts from the back down to the chosen effect's own range, so the sections that follow
        // append in file order. If a removal does not shrink the chain the loop stops, as it would
        // otherwise run forever.
        while (chain.size() > end) {
            const size_t before = chain.size();
            object->removeEffect(chain.back());
            if (chain.size() == before)
                break;
        }
    }

    // For "all" the file sets the length: the loop runs until a section is missing. Otherwise it
    // stops at `end`, even if the file holds more sections.
    for (size_t i = start; all || i < end; ++i) {
        const System::IniFile::SectionRef section = file.getSection("Effect", static_cast<int>(i - start));
        if (!hasSection(section))
            return;
        const std::wstring name = System::fromUtf8(section.getValue("effect.name").text);
        std::shared_ptr<EffectBase> target;
        // After the cut for "all" the chain is short, so positions from `end` on find no effect
        // here and go through the adding branch.
        if (i < chain.size() && name == chain[i]->name) {
            target = chain[i];
            if (undo)
                undo->pushEffectUpdate(target);
        } else if (i == start) {
            throw System::Exception::message(place, "different top effect");
        } else {
            EffectService* registry = EffectService::getInstance();
            if (!registry)
                throw System::Exception::message(place, "effect service not created.");
            EffectDefine& define = registry->findEffect(name);
            if (!mayAddAt(*object, i, define))
                throw System::Exception::messageFormat(place, "different effect.", L"%ls", name.c_str());
            target = Edit::EffectManager(*object).setEffectByDefine(define);
        }
        target->loadIniSectionParameter(section);
        // Follows the load, so that the items end with this object's section count whatever the
        // file's values brought.
        Edit::Object::setEffectSectionCount(target->items, object->sectionCount());
    }
    Edit::EffectManager(*object).updateOutputEffect();
}

// Reads and checks the whole file before opening an edit, then applies it to the object and to the
// selected objects that hold the same effect. Returns false if any step failed, even when some
// objects were already changed.
bool EffectPresetManager::loadMultiEffectPresetFile(const std::wstring& path, const Edit::ObjectPtr& object,
                                                    const std::shared_ptr<EffectBase>& effect)
{
    constexpr const char* place = "Effect::EffectPresetManager::loadMultiEffectPresetFile";
    bool failed = false;
    try {
        System::IniFile file;
        file.loadFile(path);
        const std::string& target = file.getSection("Preset").getValue("target").text;
        bool all = false;
        if (target == "all")
            all = true;
        else if (target != "self")
            throw System::Exception::message(place, "invalid preset target");
        Edit::EditService* service = Edit::EditService::instance();
        if (!service || !object || !effect)
            throw System::Exception::message(place, "invalid effect index");
        // The file's inline scripts are passed to the gate before the edit begins, so an exception
        // here leaves every object as it was.
        Edit::ScriptTextGate::admit(*service, {Edit::ScriptTextSource::File, System::FileName::makeExpandedPath(path)},
                                    Edit::findInlineScripts(file));

        // Opened after the checks, so a preset refused above starts no undo step. beginUndo comes
        // before the loads, which push their records into that step.
        Edit::UpdateSection edit(service);
        edit.rebuildSetting = edit.refreshTimeSetting = edit.refreshColorSetting = edit.refreshTextSetting = true;
        edit.notifyObject = true;
        edit.object = object;
        edit.beginUndo();
        try {
            const int k = indexOf(*object, *effect);
            if (k < 0)
                throw System::Exception::message(place, "invalid effect index");
            const size_t start = static_cast<size_t>(k);
            // A filter at index 3 gives the range 3 to 4; an input at index 0 gives 0 to 2, which
            // takes in its output.
            const size_t end = start + 1 + (effect->role == RoleInput ? 1 : 0);
            loadEffectPresetFile(file, object, start, end, all);
            if (edit.scene && !edit.scene->selection.empty()) {
                // The other objects get the same start and end as the first one. An exception for
                // one of them ends the loop, so the ones after it stay unchanged.
                for (const auto& [other, same] :
                     Edit::findSameEffectsInObjects(edit.scene->selection.objects, *object, effect))
                    if (other->layer >= 0)
                        loadEffectPresetFile(file, other, start, end, all);
            }
        } catch (const std::exception& e) {
            // What was applied stays, recorded in the step the transaction
            // commits.
            System::Log::warn(place, "%s", e.what());
            failed = true;
        }
    } catch (const std::exception& e) {
        System::Log::warn(place, "%s", e.what());
        failed = true;
    }
    // Shown once, after `edit` has gone out of scope, so the error box does not wait inside the
    // open edit.
    if (failed)
        showEffectError(loadFailedText);
    return !failed;
}

} // namespace Effect
