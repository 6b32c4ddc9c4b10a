// Saving objects and effects as alias files in %Alias% and inserting them
// again.
#include "edit/EditCommand.h"

#include "edit/DialogText.h"
#include "edit/EditErrors.h"
#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/FileSections.h"
#include "edit/GroupNumberMap.h"
#include "edit/InlineScriptCheck.h"
#include "edit/LayerObjectManager.h"
#include "edit/ObjectList.h"
#include "edit/ObjectQueries.h"
#include "edit/ScriptTextGate.h"
#include "edit/SkippedObjects.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectService.h"
#include "platform/file/FileSystem.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/IniWriteObserver.h"
#include "system/Log.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"

#include <algorithm>
#include <cwctype>

namespace Edit {

namespace {

constexpr const wchar_t* saveFailed = L"エイリアスの保存に失敗しました";
constexpr const wchar_t* loadFailed = L"エイリアスの読み込みに失敗しました";
constexpr const wchar_t* overwriteQuestion = L"同名のエイリアスが存在しています\n上書きしますか？";

// The error of an alias that was not inserted: its first line, then each
// effect the alias names that the registry does not hold (a script moved
// out of its folder), once.
std::wstring aliasFailedText(const System::IniFile& file)
{
    std::wstring text = Translate::translateTableText(Translate::TranslateMap::Message, loadFailed);
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    if (!registry)
        return text;
    // A plain vector with a search keeps the names in the order in which they are first met.
    std::vector<std::wstring> missing;
    const auto look = [&](const std::string& base) {
        const std::wstring name = findMissingEffect(file, base, *registry);
        if (!name.empty() && std::find(missing.begin(), missing.end(), name) == missing.end())
            missing.push_back(name);
    };
    // The bases follow the forms the save commands write: "Effect" for an effect alias, "Object"
    // for a single object, then numbered sections for several objects. The numbers must run
    // without a gap, because the loop ends at the first section that has no keys: with 0, 1 and 3,
    // section 3 is not looked at.
    look("Effect");
    look("Object");
    for (int n = 0; !file.getSection(std::to_string(n)).keys().empty(); ++n)
        look(std::to_string(n));
    const std::wstring format =
        Translate::translateTableText(Translate::TranslateMap::Message, L"エフェクト「%ls」が見つかりません");
    for (const std::wstring& name : missing)
        text += L"\n" + System::String::format(format.c_str(), name.c_str());
    return text;
}

// The name becomes a file name in %Alias%: it must not leave the folder,
// hide the extension or break a line of the settings file.
bool isUsableAliasName(const std::wstring& name)
{
    if (name.empty())
        return false;
    // "%" is refused also because askAliasName expands the whole path, so a name could otherwise
    // bring in a variable. "Glow 2" passes, while "fx/glow" and "v1.2" do not.
    return std::none_of(name.begin(), name.end(), [](wchar_t c) {
        return c < 0x20 || c == 0x7f || std::wcschr(L"\\/:*?\"'<>|%=,.", c) != nullptr;
    });
}

// The label is a menu path kept in the settings file.
bool isUsableAliasLabel(const std::wstring& label)
{
    // An empty label passes, unlike an empty name.
    return std::none_of(label.begin(), label.end(), [](wchar_t c) { return c < 0x20 || c == 0x7f; });
}

// "layer" of a multi-object alias object, then the keys it shares with the
// single form.
void writeAliasObject(System::IniFile::Save& writer, const std::string& section, const Object& object,
                      GroupNumberMap* groups)
{
    // The section is opened first, as the keys written after it belong to it. A null `groups`
    // selects the single form, which has neither "layer" nor "group".
    writer.writeSection(section);
    if (groups)
        writer.writeText("layer", std::to_string(object.layer));
    LayerObjectManager::writeObjectFrames(writer, object);
    LayerObjectManager::writeObjectFlags(writer, object);
    // Number 0 means that the object has no group, and no key is written for it.
    if (groups)
        if (const int number = groups->getNumber(object.group()))
            writer.writeText("group", std::to_string(number));
    object.saveEffectIniFile(writer, section);
}

// Writes the file; a failure is shown and the command goes on.
template <typename Write>
void writeAliasFile(EditService& service, const std::wstring& path, Write write)
{
    try {
        // The digest is filled by the observer while the writer works, so it describes the values
        // that were written, without reading the file again. The observer is set up before the
        // writer and outlives it.
        ScriptTextDigest written;
        const System::IniWriteObserver observing(
            [&written](std::string_view section, std::string_view key, std::string_view value) {
                written.addValue(section, key, value);
            });
        System::IniFile::Save writer(path);
        write(writer);
        // Closed explicitly, so that the file is finished before projectSaved is told of its path
        // and digest.
        writer.close();
        // Text of the current project: it runs as the project's text does,
        // so loading it back asks nothing where the project is allowed.
        if (ProjectScriptLink* scripts = service.commandLinks.projectScripts)
            scripts->projectSaved(path, written.result());
    } catch (const std::exception&) {
        // The error exception has logged its text already.
        if (CommandDialogLink* dialog = service.commandLinks.dialog)
            dialog->showError(saveFailed);
        else
            postError(saveFailed);
    }
}

} // namespace

// On success the name and label also stay in aliasNameMemory, where registerSavedAlias reads them
// after the file is written. Without a dialog link nothing can be asked, which counts as
// cancelled.
bool EditCommand::askAliasName(const std::wstring& title, const wchar_t* extension, std::wstring& path)
{
    CommandDialogLink* dialog = service_.commandLinks.dialog;
    if (!dialog)
        return false;
    std::vector<std::wstring> labels;
    if (Effect::EffectService* registry = Effect::EffectService::getInstance())
        for (const std::wstring* label : registry->getEffectLabelList())
            labels.push_back(*label);
    AliasNameMemory& memory = service_.aliasNameMemory;
    for (;;) {
        // Each round starts from the remembered texts, so after a declined overwrite the dialog
        // shows what was just typed. The dialog works on copies, and cancelling leaves the memory
        // as it was.
        std::wstring name = memory.name;
        std::wstring label = memory.label;
        if (!dialog->inputNameLabel(title, translateDialogText(L"エイリアス名"), labels, name, label))
            return false;
        memory.name = name;
        memory.label = label;
        // The dialog refuses such texts itself; one that gets through anyway
        // is not used to name a file.
        if (!isUsableAliasName(name) || !isUsableAliasLabel(label)) {
            System::Log::warn("Edit::EditCommand::askAliasName", "%s", "alias name or label not usable.");
            return false;
        }
        // The name "Glow" with the extension "object" gives "%Alias%/Glow.object" before
        // expansion. The question is asked only when that file already exists; declining it starts
        // another round.
        path = System::FileName::makeExpandedPath(L"%Alias%/" + name + L"." + extension);
        if (!Platform::File::exists(System::toUtf8(path)) || dialog->showConfirm(overwriteQuestion, false))
            return true;
    }
}

void EditCommand::registerSavedAlias(const wchar_t* extension)
{
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    if (!registry)
        return;
    // The list has to be rebuilt first, or a newly saved file would have no entry yet to take the
    // label.
    registry->rebuildAliases();
    // By name and extension: an object alias and an effect alias may share
    // a name.
    const AliasNameMemory& memory = service_.aliasNameMemory;
    for (const auto& alias : registry->getAliases())
        if (alias->aliasName == memory.name && alias->extension == extension)
            alias->label = memory.label;
}

void EditCommand::saveObjectAlias()
{
    // Targets are fixed before the dialog opens, so the file holds the objects that were chosen
    // when the command began.
    const std::vector<ObjectPtr> objects = getTargets();
    if (objects.empty())
        return;
    std::wstring path;
    if (!askAliasName(translateDialogText(L"オブジェクト"), L"object", path))
        return;
    writeAliasFile(service_, path, [&](System::IniFile::Save& writer) {
        // A single object goes into the section "Object", which loadObjectAlias uses to recognise
        // this form. Several objects go into "0", "1" and so on, without gaps.
        if (objects.size() == 1) {
            writeAliasObject(writer, "Object", *objects.front(), nullptr);
            return;
        }
        // One map serves the whole file, so that objects of the same group are written with the
        // same number.
        GroupNumberMap groups;
        for (size_t n = 0; n < objects.size(); ++n)
            writeAliasObject(writer, std::to_string(n), *objects[n], &groups);
    });
    registerSavedAlias(L"object");
}

// Writes the object's flags and effects but not its frames, unlike saveObjectAlias, so the alias
// carries no position or length of its own.
void EditCommand::saveObjectEffectsAlias(const ObjectPtr& object)
{
    if (!object || object->effects.empty())
        return;
    std::wstring path;
    if (!askAliasName(translateDialogText(L"全体"), L"object", path))
        return;
    writeAliasFile(service_, path, [&](System::IniFile::Save& writer) {
        writer.writeSection("Object");
        LayerObjectManager::writeObjectFlags(writer, *object);
        object->saveEffectIniFile(writer, "Object");
    });
    registerSavedAlias(L"object");
}

void EditCommand::saveEffectAlias(const Object::EffectPtr& effect)
{
    if (!effect)
        return;
    std::wstring path;
    if (!askAliasName(effect->getDisplayName(), L"effect", path))
        return;
    writeAliasFile(service_, path, [&](System::IniFile::Save& writer) {
        // "Effect.0" is the only section; the loaders are given the matching "effect" extension to
        // tell this form from object aliases.
        writer.writeSection("Effect.0");
        effect->saveIniSectionParameter(writer);
    });
    registerSavedAlias(L"effect");
}

// Takes one of two ways after the checks: a single object or an effect file becomes one new object
// in a transaction opened here, while a numbered file goes through an ObjectList as a paste does.
// The checks throw inside the try block, so a bad layer, a bad frame and a failed load all end in
// the same posted error.
bool EditCommand::loadObjectAlias(const std::wstring& path, int layer, int frame)
{
    constexpr const char* place = "Edit::EditCommand::loadObjectAlias";
    System::Log::info(place, L"load object [%ls] layer=%d frame=%d", path.c_str(), layer, frame);
    System::IniFile file;
    try {
        Scene::checkLayerIndex(layer, place);
        if (frame < 0 || frame > Object::frameMax) {
            const std::string note = System::String::formatNarrow("frame=%d", frame);
            throw System::Exception::message(place, "frame out of range.", note.c_str());
        }
        file.loadFile(path);
        // Stands before any object is created, so an exception from here leaves the scene
        // unchanged.
        ScriptTextGate::admit(service_, {ScriptTextSource::File, System::FileName::makeExpandedPath(path)},
                              findInlineScripts(file));
        if (System::FileName::getExtension(path) == L"effect" || file.hasSection("Object")) {
            UpdateSection edit(&service_);
            edit.updateLayer = edit.refreshTimeSetting = edit.notifyObject = true;
            edit.beginUndo();
            Scene& current = *edit.scene;
            // The default length follows the timeline zoom: at zoom value 10000 the span is 80
            // frames, so an alias put at frame 100 gets 180 as its default last frame. The lower
            // bound of 1 prevents a division by zero, and the sum is formed in long long before it
            // is limited to frameMax.
            const long long span = 800000 / std::max<int>(current.zoom.value, 1);
            const int defaultLast = static_cast<int>(std::min<long long>(frame + span, Object::frameMax));
            const ObjectPtr object =
                System::FileName::getExtension(path) == L"effect"
                    ? LayerObjectManager::loadObjectAliasFileEffect(current, file, layer, frame, defaultLast)
                    : LayerObjectManager::loadObjectAliasFile(current, file, layer, frame, defaultLast, true);
            if (Undo::UndoService* undo = service_.undoService())
                undo->pushObjectCreate(object);
            // The new object takes the focus, and listeners are told only if that is a change.
            if (current.focusObject != object) {
                current.focusObject = object;
                edit.notifyFocusObject = true;
            }
            return true;
        }
        ObjectList list = ObjectList::loadObjectAliasFile(file);
        if (list.empty())
            throw System::Exception::message(place, "no object section.");
        list.calcRange();
        // checkLayerIndex has covered the lowest layer, so only the highest is left to check. A
        // list on layers 2 to 4 inserted at layer 10 has dl = 8 and reaches layer 12.
        const int dl = layer - list.minLayer;
        if (list.maxLayer + dl >= Scene::layerMax) {
            const std::string note = System::String::formatNarrow("layer=%d", list.maxLayer + dl);
            throw System::Exception::message(place, "layer index out of range.", note.c_str());
        }
        // Offsets are checked before each try, so that no frame of the list
        // passes the frame limit while it is pushed later.
        int df = frame - list.minStart;
        // canPlace raises df when something blocks, so the limit is tested again in each round. A
        // list from 50 to 90 inserted at frame 100 starts with df = 50 and would end at 140. The
        // loop ends with a free place or with the exception.
        do {
            if (static_cast<long long>(list.maxEnd) + df > Object::frameMax) {
                const std::string note = System::String::formatNarrow("frame=%d", frame);
                throw System::Exception::message(place, "frame out of range.", note.c_str());
            }
        } while (!list.canPlace(scene(), dl, df));
        list.pasteAt(service_, dl, df, false);
        return true;
    } catch (const std::exception&) {
        // The error exception has logged its text already.
        postError(aliasFailedText(file));
        return false;
    }
}

bool EditCommand::loadEffectAlias(const ObjectPtr& target, const std::wstring& path, const Object::EffectPtr& reference,
                                  bool replace)
{
    constexpr const char* place = "Edit::EditCommand::loadEffectAlias";
    // A missing target or one that has left its layer is turned down without a message.
    if (!target || target->layer < 0)
        return false;
    System::Log::info(place, L"load effect [%ls] layer=%d frame=%d", path.c_str(), target->layer, target->start);
    // The reference must be one of the target's own effects, since it is used below to find its
    // counterparts and may be removed.
    if (reference && std::find(target->effects.begin(), target->effects.end(), reference) == target->effects.end()) {
        System::Log::warn(place, "%s", "reference effect not in the object.");
        postError(loadFailed);
        return false;
    }
    System::IniFile file;
    // Reading and admitting happen outside the try block below: an exception from either goes to
    // the caller, before a transaction is open.
    file.loadFile(path);
    ScriptTextGate::admit(service_, {ScriptTextSource::File, System::FileName::makeExpandedPath(path)},
                          findInlineScripts(file));
    // Kept outside the inner scope, so that the error is posted only after the UpdateSection has
    // been destroyed and its update is over.
    bool failed = false;
    {
        UpdateSection edit(&service_);
        edit.rebuildSetting = edit.refreshTimeSetting = edit.refreshColorSetting = edit.refreshTextSetting = true;
        edit.notifyObject = true;
        edit.object = target;
        edit.beginUndo();
        Scene& current = *edit.scene;
        const std::vector<ObjectPtr>& selection = current.selection.objects;
        // Pairs each object with the effect that plays the part of the reference in it; without a
        // reference that effect may be null. The target comes first, followed by the matching
        // objects of the selection that still stand on a layer.
        std::vector<ObjectEffectPair> changing{{target, reference}};
        const std::vector<ObjectEffectPair> others =
            reference ? findSameEffectsInObjects(selection, *target, reference) : findSameObjects(selection, *target);
        for (const ObjectEffectPair& other : others)
            if (other.first->layer >= 0)
                changing.push_back(other);
        Undo::UndoService* undo = service_.undoService();
        try {
            for (const auto& [object, corresponding] : changing) {
                // Remembered before the change, because loading or removing effects can add or
                // take away the layer range. The index must be rebuilt in both cases: when a range
                // is gone as well as when one has appeared.
                const bool hadLayerRange = object->hasLayerRange;
                if (undo)
                    undo->pushObjectEffect(object);
                // The corresponding effect is removed only after loading, as loadEffectAliasFile
                // is given it as its reference and it must still be in the object then.
                object->loadEffectAliasFile(file, corresponding);
                if (replace && corresponding)
                    object->removeEffect(corresponding);
                // Runs once the effect list has its final content, after both the loading and the
                // removal.
                EffectManager(*object).updateOutputEffect();
                if (hadLayerRange || object->hasLayerRange)
                    if (LayerObjectList* slot = current.findLayer(object->layer)) {
                        slot->needRangeIndex = true;
                        edit.updateLayer = true;
                    }
            }
        } catch (const std::exception&) {
            // What changed before stays, recorded in the step.
            failed = true;
        }
    }
    if (failed)
        postError(aliasFailedText(file));
    return !failed;
}

} // namespace Edit
