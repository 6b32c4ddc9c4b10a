/*
 * Lists, creates and saves preset files of an effect, and runs the menu that picks one. The file
 * name carries the data: effect, optional group, preset name and extension, joined by dots, so the
 * listing code splits what makePresetPath joins. From the menu, control goes either to loading the
 * chosen file or to the dialog, whose choices become a path and a target list that
 * saveEffectPresetFile writes out. The items left unticked are kept in each effect's define and
 * give the next dialog its starting state.
 */
#include "effect/EffectPresetManager.h"

#include <algorithm>

#include "effect/EffectDefine.h"
#include "effect/EffectPresetLink.h"
#include "effect/EffectService.h"
#include "effect/Translation.h"
#include "effect/Utf16Order.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"

namespace Effect {

namespace {

// Without the dot, since both the search pattern and makePresetPath add their own.
constexpr const wchar_t* presetExtension = L"preset";
constexpr const wchar_t* createItemText = L"現在の設定でプリセットを作成";
constexpr const wchar_t* saveFailedText = L"プリセットの保存に失敗しました";
constexpr const wchar_t* overwriteText = L"同名のプリセットが存在しています\n変更しますか？";

// A part of a preset file name: not empty, and nothing that would split
// it into more parts, leave the folder or break a line.
bool isValidPart(const std::wstring& part)
{
    // A dot inside a part, as in "a.b", would make splitParts count one part too many and the file
    // would not be listed under its name.
    if (part.empty())
        return false;
    for (wchar_t c : part)
        if (c == L'.' || c == L'/' || c == L'\\' || c == L'\r' || c == L'\n' || c == L'\0')
            return false;
    return part != L"..";
}

// Letters outside A to Z, full-width ones included, pass through unchanged.
wchar_t foldAscii(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Preset folders match names with ASCII letters compared without case, so
// that presets saved on a case-blind file system are still found.
bool startsWithFolded(const std::wstring& text, const std::wstring& prefix)
{
    // This test keeps the loop below from reading past the end of a shorter text.
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (foldAscii(text[i]) != foldAscii(prefix[i]))
            return false;
    return true;
}

// The names of the preset files of an effect ("<effect>.*.preset"), sorted.
std::vector<std::wstring> listPresetNames(const EffectBase& effect)
{
    std::vector<std::wstring> names;
    const std::wstring effectName = effect.name;
    // An effect name with a dot or a path separator cannot form a valid preset name, so it has no
    // presets to look for.
    if (effectName.find_first_of(L"./\\\r\n") != std::wstring::npos)
        return names;
    // The dot belongs to the prefix: without it the effect "Blur" would also match
    // "BlurEdge.x.preset".
    const std::wstring prefix = effectName + L".";
    for (const System::File::FileEntry& entry :
         System::File::findFiles(std::wstring(L"%Preset%/*.") + presetExtension)) {
        if (startsWithFolded(entry.path, prefix))
            names.push_back(entry.path);
    }
    std::sort(names.begin(), names.end(), lessUtf16);
    return names;
}

// The dot-separated parts of a name when there are `count` of them, all
// non-empty.
bool splitParts(const std::wstring& name, size_t count, std::vector<std::wstring>& parts)
{
    // `parts` is overwritten even when the result is false, so callers read it only after a true
    // result. "E..N.preset" splits into four parts, one of them empty, and is refused.
    parts = System::String::split(name, L'.');
    if (parts.size() != count)
        return false;
    return std::none_of(parts.begin(), parts.end(), [](const std::wstring& p) { return p.empty(); });
}

std::wstring presetFolder()
{
    return System::FileName::makeExpandedPath(L"%Preset%");
}

// Gives the text as it is when no translation is active.
std::wstring translateMenuText(const wchar_t* text)
{
    return Translate::isActive() ? std::wstring(Translate::translateString(text)) : std::wstring(text);
}

} // namespace

std::vector<EffectPresetManager::PresetFile> EffectPresetManager::getPresetList(const EffectBase& effect)
{
    std::vector<PresetFile> list;
    const std::wstring folder = presetFolder();
    std::vector<std::wstring> parts;
    for (const std::wstring& fileName : listPresetNames(effect)) {
        PresetFile entry;
        // "E.G.N.preset" has four parts and gives group G and name N; "E.N.preset" has three and
        // leaves the group empty. Names with any other number of parts are not listed.
        if (splitParts(fileName, 4, parts)) {
            entry.name = parts[2];
            entry.group = parts[1];
        } else if (splitParts(fileName, 3, parts)) {
            entry.name = parts[1];
        } else {
            continue;
        }
        // The listed name itself, not a text expanded again: a name holding
        // a backslash still names this file of this folder.
        entry.path = folder + L"/" + fileName;
        list.push_back(std::move(entry));
    }
    return list;
}

std::vector<std::wstring> EffectPresetManager::getPresetGroupList(const EffectBase& effect)
{
    std::vector<std::wstring> groups;
    std::vector<std::wstring> parts;
    for (const std::wstring& fileName : listPresetNames(effect)) {
        if (!splitParts(fileName, 4, parts))
            continue;
        // Each group is kept once, in the order its first file has in the sorted list.
        if (std::find(groups.begin(), groups.end(), parts[1]) == groups.end())
            groups.push_back(parts[1]);
    }
    return groups;
}

// Builds the path that getPresetList can take apart again. Throws when a part is empty or holds a
// forbidden character; an empty group is allowed and leaves its part out.
std::wstring EffectPresetManager::makePresetPath(const EffectBase& effect, const std::wstring& name,
                                                 const std::wstring& group)
{
    const std::wstring effectName = effect.name;
    if (!isValidPart(effectName) || !isValidPart(name) || (!group.empty() && !isValidPart(group)))
        throw System::Exception::messageFormat("Effect::EffectPresetManager::makePresetPath", "invalid preset name.",
                                               L"%ls", name.c_str());
    std::wstring path = presetFolder() + L"/" + effectName;
    if (!group.empty())
        path += L"." + group;
    path += L"." + name + L"." + presetExtension;
    return path;
}

// Builds the dialog's list of effects from the chosen one to the chain's end, with a tick for each
// item that has a value to save.
EffectPresetTargetList EffectPresetManager::makeTargetList(const EffectList& effects, const EffectBase& effect)
{
    EffectPresetTargetList list;
    size_t start = 0;
    for (size_t i = 0; i < effects.size(); ++i)
        if (effects[i].get() == &effect) {
            start = i;
            break;
        }
    // An input's output follows it and belongs to its "self" range.
    const size_t rangeEnd = start + 1 + (effect.role == RoleInput ? 1 : 0);
    EffectService* registry = EffectService::getInstance();
    for (size_t i = start; i < effects.size(); ++i) {
        const EffectBase& current = *effects[i];
        const std::wstring name = current.name;
        // Effects are listed by name, so a second one with the same name shares the first one's
        // ticks, and `inRange` comes from the first.
        if (list.findTarget(name))
            continue;
        std::vector<std::wstring> excluded;
        // The names left unticked last time. Without a registry or a define the list stays empty
        // and every item starts ticked.
        if (EffectDefine* define = registry ? registry->findEffectIf(name) : nullptr)
            excluded = System::String::split(define->presetExclude, L'|');
        EffectPresetTargetList::Target target;
        target.name = name;
        target.inRange = i < rangeEnd ? 1 : 0;
        for (const EffectItem* item : current.items) {
            // Buttons, labels, number groups and hidden integers hold no
            // value of their own; a nameless item is never saved.
            if (item->kind >= 199 || item->name.empty())
                continue;
            const bool isExcluded = std::find(excluded.begin(), excluded.end(), item->name) != excluded.end();
            target.selection.emplace_back(item->name, !isExcluded);
        }
        list.targets.push_back(std::move(target));
    }
    return list;
}

// Writes the unticked items back to the defines as "A|B", the form makeTargetList splits. With
// everything ticked the text is empty, which clears an earlier choice.
void EffectPresetManager::storePresetExclude(const EffectPresetTargetList& targets)
{
    EffectService* registry = EffectService::getInstance();
    if (!registry)
        return;
    for (const EffectPresetTargetList::Target& target : targets.targets) {
        EffectDefine* define = registry->findEffectIf(target.name);
        if (!define)
            continue;
        std::wstring text;
        for (const auto& [itemName, included] : target.selection) {
            if (included)
                continue;
            if (!text.empty())
                text += L'|';
            text += itemName;
        }
        define->presetExclude = text;
    }
}

// Runs the dialog until it is cancelled, fails or leads to a save. Each way out stores the ticks
// first, so they are remembered even when no file is written. Returns true only when the file was
// saved.
bool EffectPresetManager::createPresetFile(const EffectList& effects, const std::shared_ptr<EffectBase>& effect,
                                           int targetAll)
{
    constexpr const char* place = "Effect::EffectPresetManager::createPresetFile";
    const std::vector<std::wstring> groups = getPresetGroupList(*effect);
    EffectPresetTargetList targets = makeTargetList(effects, *effect);
    // Both parts in the current language. The effect's own name, not its
    // display name: an input's display name names what the object shows (a
    // figure's shape, an image's file), not the effect the preset is for.
    const std::wstring title = translateDialogText(L"プリセットを作成") + L" - " + translateEffectName(effect->name);
    EffectPresetLink* link = getEffectPresetLink();
    std::wstring name;
    std::wstring group;
    int all = targetAll ? 1 : 0;
    for (;;) {
        // A missing link counts as a cancelled dialog.
        if (!link || !link->openPresetDialog(title, name, group, all, targets, groups)) {
            storePresetExclude(targets);
            return false;
        }
        std::wstring path;
        try {
            // A name that makes no valid path ends the command with an error box; the dialog is
            // not opened again.
            path = makePresetPath(*effect, name, group);
        } catch (const std::exception& e) {
            System::Log::warn(place, "%s", e.what());
            storePresetExclude(targets);
            showEffectError(saveFailedText);
            return false;
        }
        // The question is asked only when the file exists. On "no" the dialog opens again with the
        // name, group, range and ticks as the user left them.
        if (System::FileName::exists(path)
            && !askEffectConfirm(overwriteText))
            continue;
        storePresetExclude(targets);
        try {
            return saveEffectPresetFile(path, effects, *effect, all != 0, targets);
        } catch (const std::exception& e) {
            System::Log::warn(place, "%s", e.what());
            showEffectError(saveFailedText);
            return false;
        }
    }
}

// Writes the chosen effect and those after it up to the end of the range. Throws if the effect is
// not in the list, before the writer is created on the path; createPresetFile catches this and
// shows the error.
bool EffectPresetManager::saveEffectPresetFile(const std::wstring& path, const EffectList& effects,
                                               const EffectBase& effect, bool all,
                                               const EffectPresetTargetList& targets)
{
    size_t index = effects.size();
    for (size_t i = 0; i < effects.size(); ++i)
        if (effects[i].get() == &effect) {
            index = i;
            break;
        }
    if (index == effects.size())
        throw System::Exception::message("Effect::EffectPresetManager::saveEffectPresetFile", "invalid effect index");
    // An input without its output (not a chain the rules make) ends at the
    // chain's end.
    const size_t end =
        all ? effects.size() : std::min(effects.size(), index + 1 + (effect.role == RoleInput ? 1 : 0));

    System::IniFile::Save writer(path);
    writer.writeSection("Preset");
    writer.writeText("target", all ? "all" : "self");
    for (size_t j = index; j < end; ++j) {
        const EffectBase& current = *effects[j];
        if (!targets.findTarget(current.name))
            continue;
        // Numbers count from the chosen effect, not from the chain's start: with index 3 the
        // effect at 4 gets 1. The loader needs this, as it matches section 0 with the chosen
        // effect and stops at the first gap.
        writer.writeSection(System::String::formatNarrow("%s.%d", "Effect", static_cast<int>(j - index)));
        current.saveIniSectionParameter(writer, targets.getTarget(current.name).selection);
    }
    writer.close();
    return true;
}

// Shows the presets with the create command after them and carries out the choice. Does nothing
// without an object, an effect or a link.
void EffectPresetManager::showPresetMenu(const Edit::ObjectPtr& object, const std::shared_ptr<EffectBase>& effect,
                                         int targetAll)
{
    if (!object || !effect)
        return;
    const std::vector<PresetFile> entries = getPresetList(*effect);
    PresetMenu menu;
    for (const PresetFile& entry : entries) {
        if (!entry.group.empty() && std::find(menu.groups.begin(), menu.groups.end(), entry.group) == menu.groups.end())
            menu.groups.push_back(entry.group);
    }
    // Items go in exactly the order of `entries`, because the chosen index is used below to look
    // up the preset's path.
    for (const PresetFile& entry : entries)
        menu.items.push_back({entry.name, entry.group});
    menu.separatorBeforeLast = !entries.empty();
    menu.items.push_back({translateMenuText(createItemText), L""});

    EffectPresetLink* link = getEffectPresetLink();
    if (!link)
        return;
    const int chosen = link->showPresetMenu(menu);
    // With three presets, 0 to 2 load a file and 3 creates one; -1 and anything above 3 are
    // ignored.
    if (chosen < 0 || static_cast<size_t>(chosen) > entries.size())
        return;
    if (static_cast<size_t>(chosen) < entries.size())
        loadMultiEffectPresetFile(entries[chosen].path, object, effect);
    else
        createPresetFile(object->effects, effect, targetAll);
}

} // namespace Effect
