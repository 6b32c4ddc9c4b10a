/*
 * Carries out the edits a plug-in asks for while its section runs: it creates, moves, renames and
 * removes objects, reads and writes their items as text, and sets the timeline's view and the
 * tempo grid. An edit starts from running(), which finds the service, the section and its scene;
 * object handles are then turned into live objects by the service before they are used. Edits
 * raise notify and refresh flags on the section, and the undo helpers record object and effect
 * changes. Functions that search a layer by frame call tidy first, since an earlier call in the
 * same section may have left its list unsorted.
 */
#include "plugin/CommonEditSection.h"

#include "edit/EditService.h"
#include "edit/InlineScriptCheck.h"
#include "edit/LayerObjectList.h"
#include "edit/LayerObjectManager.h"
#include "edit/Object.h"
#include "edit/ObjectList.h"
#include "edit/Scene.h"
#include "edit/ScriptTextGate.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/EffectService.h"
#include "platform/file/FileSystem.h"
#include "plugin/CommonPluginService.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <optional>

namespace Plugin {

namespace {

// The span of a new object whose length is not given, at the default zoom
// of 10000: 80 frames.
constexpr long long DefaultSpanZoom = 800000;
// Texts from a plug-in are read up to this length.
constexpr size_t MaxTextLength = 65536;

// The kinds of input items a dropped file is given to.
constexpr uint8_t FileItemKinds[] = {Effect::EffectItem::KindFile, Effect::EffectItem::KindFigure,
                                     Effect::EffectItem::KindMask, Effect::EffectItem::KindMediaFile};

// The references are plain ones and stay good only while the section runs, so a function fetches
// its own and keeps none.
struct Running {
    CommonPluginService& service;
    Edit::UpdateSection& section;
    Edit::Scene& scene;
};

// The running section; none outside one (the functions then do nothing).
std::optional<Running> running()
{
    // A missing service, section or scene ends in nullopt, so whoever holds a Running may use its
    // three references without further checks.
    CommonPluginService* service = CommonPluginService::instance();
    Edit::UpdateSection* section = service ? service->runningSection() : nullptr;
    if (!section || !section->scene)
        return std::nullopt;
    return Running{*service, *section, *section->scene};
}

// Null when the section has no edit service or that one has no undo service; the callers then make
// the change without a record.
Undo::UndoService* undoOf(const Running& run)
{
    return run.section.editService ? run.section.editService->undoService() : nullptr;
}

// Callers run this before they touch the object, so the undo service is handed it in its old
// state. The mark makes a second move or rename in the same section push nothing more.
void recordObjectUpdate(Running& run, const Edit::ObjectPtr& object)
{
    if (run.service.markRecorded(object.get()))
        return;
    if (Undo::UndoService* undo = undoOf(run))
        undo->pushObjectUpdate(object);
}

// The mark is keyed by the effect's own address, so an effect and the object that holds it are
// recorded independently.
void recordEffectUpdate(Running& run, const std::shared_ptr<Effect::EffectBase>& effect)
{
    if (run.service.markRecorded(effect.get()))
        return;
    if (Undo::UndoService* undo = undoOf(run))
        undo->pushEffectUpdate(effect);
}

// The mark is set and its answer ignored: a later move or rename of the new object in this section
// then finds it marked and pushes no update beside the create record.
void recordCreate(Running& run, const Edit::ObjectPtr& object)
{
    run.service.markRecorded(object.get());
    if (Undo::UndoService* undo = undoOf(run))
        undo->pushObjectCreate(object);
}

// Sorts and purges the slots the section changed, so that the searches by
// frame see them as they now are.
void tidy(Edit::Scene& scene) { scene.updateLayers(); }

// Null reads as an empty text. wcsnlen stops at the limit, so a text without a terminator within
// 65536 characters is cut there and not read further.
std::wstring readText(const wchar_t* text)
{
    return text ? std::wstring(text, wcsnlen(text, MaxTextLength)) : std::wstring();
}

// The limit counts bytes here, so a longer alias or value text is cut after 65536 bytes.
std::string readNarrow(const char* text) { return text ? std::string(text, strnlen(text, MaxTextLength)) : ""; }

// The effect of the object's chain that `effect` addresses, with an item of
// that name; null when there is none.
std::pair<std::shared_ptr<Effect::EffectBase>, Effect::EffectItem*> findItem(const Edit::Object& object,
                                                                            const wchar_t* effect,
                                                                            const wchar_t* item)
{
    // The raw item pointer is returned together with its effect, which setItemValueText needs for
    // the undo record and the script search.
    if (!effect || !item)
        return {};
    int index = 0;
    const std::wstring name = CommonEditSection::parseEffectName(effect, index);
    const std::wstring itemName = readText(item);
    for (const auto& candidate : object.effects) {
        if (!candidate || !candidate->isNamed(name.c_str()))
            continue;
        Effect::EffectItem* found = candidate->findItem(itemName);
        if (!found)
            continue;
        // The number counts only effects that match by name and also have the item. For "Blur:1"
        // with three effects of that name, the first of them lacking the item, the second lowers
        // index from 1 to 0 and the third is returned.
        if (index-- == 0)
            return {candidate, found};
    }
    return {};
}

// Where a new object of the layer goes from `frame`: with a length, exactly
// there; without one, the default span fitted between the objects in its
// way. An overlap with an object of the layer raises "object overlap".
std::pair<int, int> placeNewObject(Edit::Scene& scene, int layer, int frame, int length, const char* where)
{
    Edit::Scene::checkLayerIndex(layer, where);
    if (frame < 0 || frame > Edit::Object::frameMax)
        throw System::Exception::message(where, "frame out of range.");
    // The search by end frame below needs a sorted list, and earlier calls in this section may
    // have changed it.
    tidy(scene);
    // Wide arithmetic, because a frame plus a length near INT_MAX would overflow an int before the
    // range check below could refuse it.
    long long start = frame;
    long long end;
    const Edit::LayerObjectList& slot = scene.getLayer(layer);
    if (length <= 0) {
        // At zoom 10000, frame 100 gives end 180; at zoom 20000 it gives 140. The lower bound of 1
        // avoids a division by zero.
        end = start + DefaultSpanZoom / std::max<int>(scene.zoom.value, 1);
        for (size_t i = slot.lowerBoundByEnd(frame); i < slot.objects.size(); ++i) {
            const Edit::Object& other = *slot.objects[i];
            // The first object that begins after start closes the gap: the new one is cut to end
            // one frame before it, which still leaves at least one frame.
            if (other.start > start) {
                end = std::min<long long>(end, other.start - 1);
                break;
            }
            // An object covering start pushes the whole span behind itself. With 100 to 180 wanted
            // and an object at 90 to 120, end grows by 21 to 201 and start becomes 121. If the
            // next object begins at 150, the result is 121 to 149.
            end += other.end - start + 1;
            start = other.end + 1;
        }
    } else {
        // End frames are inclusive: frame 100 with length 30 covers 100 to 129.
        end = start + length - 1;
    }
    // Objects in the way may have pushed the fitted span past the last frame. Such a span is
    // refused, not shortened.
    if (end > Edit::Object::frameMax || start > end)
        throw System::Exception::message(where, "frame out of range.");
    // The fitted span already avoids the objects it walked past, so this matters for a given
    // length: 100 to 129 against an object that starts at 120 is refused.
    for (size_t i = slot.lowerBoundByEnd(int(start)); i < slot.objects.size(); ++i)
        if (slot.objects[i]->layer == layer && slot.objects[i]->start <= end)
            throw System::Exception::message(where, "object overlap");
    return {int(start), int(end)};
}

} // namespace

// Splits at the last colon, so a name may hold colons itself: "A:B:2" gives "A:B" and 2. When no
// valid number follows, as in "A:B", the whole text is the name and index stays 0.
std::wstring CommonEditSection::parseEffectName(const wchar_t* text, int& index)
{
    index = 0;
    const std::wstring whole = readText(text);
    const size_t colon = whole.rfind(L':');
    if (colon == std::wstring::npos)
        return whole;
    const std::wstring number = whole.substr(colon + 1);
    // wcstol would read the empty text after "name:" as 0, so that case has to be caught before
    // the parse.
    if (number.empty())
        return whole;
    // wcstol sets errno only on failure, so a value left by an earlier call must be cleared for
    // the ERANGE test to mean anything.
    errno = 0;
    wchar_t* end = nullptr;
    const long parsed = std::wcstol(number.c_str(), &end, 10);
    // The parse must have used up the whole text, so "name:2x" stays a name. The INT limits matter
    // where long is wider than int.
    if (errno == ERANGE || !end || *end != L'\0' || parsed < INT_MIN || parsed > INT_MAX)
        return whole;
    index = int(parsed);
    return whole.substr(0, colon);
}

// Text with an "Object" section makes a single object; other text is read as a list of objects and
// pasted as a group. An exception on either path is logged and gives null.
OBJECT_PTR CommonEditSection::createObjectFromAlias(const char* alias, int32_t layer, int32_t frame, int32_t length)
{
    constexpr const char* where = "Plugin::CommonEditSection::create_object_from_alias";
    auto run = running();
    if (!run || !alias)
        return nullptr;
    // Raised before the work starts, so a creation that fails part way still gets its refreshes.
    run->section.updateLayer = run->section.notifyObject = run->section.refreshTimeSetting = true;
    try {
        Edit::Scene::checkLayerIndex(layer, where);
        if (frame < 0 || frame > Edit::Object::frameMax)
            throw System::Exception::message(where, "frame out of range.");
        System::IniFile file;
        file.loadMemory(readNarrow(alias));
        // Inline scripts are reported to the gate before an object is made from the text;
        // runSection lets the gate decide once the section has closed.
        if (Edit::ScriptTextGate* scripts = run->service.runningScriptGate())
            scripts->enter(Edit::findInlineScripts(file));
        Edit::ObjectPtr object;
        if (file.hasSection("Object")) {
            // The distance from the first to the last frame: length 30 gives 29, so frame 100 ends
            // at 129. Without a length it is 80 at zoom 10000.
            const long long span = length > 0 ? length - 1 : DefaultSpanZoom / std::max<int>(run->scene.zoom.value, 1);
            // Unlike in placeNewObject, a span that reaches too far is clipped to frameMax here
            // and not refused.
            const int last = int(std::min<long long>(frame + span, Edit::Object::frameMax));
            tidy(run->scene);
            // The last argument tells the loader that the end comes from the default span and not
            // from the caller.
            object = Edit::LayerObjectManager::loadObjectAliasFile(run->scene, file, layer, frame, last, length <= 0);
            recordCreate(*run, object);
        } else {
            Edit::ObjectList list = Edit::ObjectList::loadObjectAliasFile(file);
            // The range and offsets below need at least one object, so text that holds none ends
            // here.
            if (list.empty())
                throw System::Exception::message(where, "no object section.");
            list.calcRange();
            // One layer offset and one frame offset shift the whole group, which keeps its inner
            // layout. With minLayer 2 and layer 5, dl is 3, and a group reaching down to layer 4
            // needs layer 7.
            const int dl = layer - list.minLayer;
            if (list.maxLayer + dl >= Edit::Scene::layerMax)
                throw System::Exception::message(where, "layer index out of range.");
            tidy(run->scene);
            const int wanted = frame - list.minStart;
            int df = wanted;
            // When the group does not fit, canPlace is what can move df, so the end is checked
            // again with the new offset on each pass. The exception also ends the search when no
            // room is left before frameMax.
            do {
                if (static_cast<long long>(list.maxEnd) + df > Edit::Object::frameMax)
                    throw System::Exception::message(where, "frame out of range.");
            } while (!list.canPlace(run->scene, dl, df));
            // A given length asks for exactly this frame, so a group that had to shift is refused.
            // The length is not otherwise applied to a group.
            if (length > 0 && df != wanted)
                return nullptr;
            // The paste records the new objects itself.
            object = list.pasteToScene(run->section, dl, df, false);
        }
        tidy(run->scene);
        return object.get();
    } catch (const std::exception& e) {
        System::Log::warn(where, "create object alias failed (%s)", e.what());
        return nullptr;
    }
}

// The INI writer works on a file, so the alias is written to a temporary one, read back and the
// file removed. The text goes to keepText because the plug-in receives a bare pointer and the
// local string ends with this function.
const char* CommonEditSection::getObjectAliasText(OBJECT_PTR handle)
{
    auto run = running();
    Edit::ObjectPtr object = run ? run->service.liveObject(handle) : nullptr;
    if (!object)
        return nullptr;
    const std::wstring path = System::FileName::makeExpandedPath(L"%AppData%/alias.tmp");
    const std::string file = System::toUtf8(path);
    try {
        {
            // The inner scope ends the writer before the stream below opens the same file.
            System::IniFile::Save writer(path);
            // createObjectFromAlias looks for this section name, so the text can be handed back to
            // it as a single object.
            writer.writeSection("Object");
            Edit::LayerObjectManager::writeObjectFrames(writer, *object);
            Edit::LayerObjectManager::writeObjectFlags(writer, *object);
            object->saveEffectIniFile(writer, "Object");
            writer.close();
        }
        std::ifstream in(file, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        int ignored = 0;
        Platform::File::remove(file, ignored);
        return run->service.keepText(std::move(text));
    } catch (const std::exception& e) {
        // The file is removed on failure too, so no half-written alias stays behind.
        int ignored = 0;
        Platform::File::remove(file, ignored);
        System::Log::warn("Plugin::CommonEditSection::get_object_alias_text", "%s", e.what());
        return nullptr;
    }
}

// The effect may be given as "name:N", as findItem resolves it. A dead handle, an unknown effect
// and an unknown item all give null.
const char* CommonEditSection::getItemValueText(OBJECT_PTR handle, const wchar_t* effect, const wchar_t* item)
{
    auto run = running();
    Edit::ObjectPtr object = run ? run->service.liveObject(handle) : nullptr;
    if (!object || object->effects.empty())
        return nullptr;
    auto [owner, found] = findItem(*object, effect, item);
    if (!found)
        return nullptr;
    return run->service.keepText(found->toString());
}

// True says that the item was found, not that the text was accepted: a parse error is logged and
// the result stays true.
bool CommonEditSection::setItemValueText(OBJECT_PTR handle, const wchar_t* effect, const wchar_t* item,
                                         const char* value)
{
    auto run = running();
    Edit::ObjectPtr object = run ? run->service.liveObject(handle) : nullptr;
    if (!object || !value)
        return false;
    auto [owner, found] = findItem(*object, effect, item);
    if (!found)
        return false;
    Edit::UpdateSection& section = run->section;
    section.notifyObject = section.refreshSetting = section.refreshTimeSetting = section.refreshColorSetting = true;
    // Has to come before fromString, which overwrites the value that undo must bring back.
    recordEffectUpdate(*run, owner);
    try {
        found->fromString(readNarrow(value));
    } catch (const std::exception& e) {
        // The item's own parsing decides; a refused text leaves the value.
        System::Log::warn("Plugin::CommonEditSection::set_item_value_text", "%s", e.what());
    }
    // Searched after the parse, so that the gate sees what the item now holds and not the text
    // that was passed in.
    if (Edit::ScriptTextGate* scripts = run->service.runningScriptGate())
        scripts->enter(Edit::findInlineScripts(*owner, *found));
    return true;
}

// Keeps the object's length. The target range is checked in full before the object or the undo
// history is touched, so a false result leaves both as they were.
bool CommonEditSection::moveObjectTo(OBJECT_PTR handle, int32_t layer, int32_t frame)
{
    auto run = running();
    Edit::ObjectPtr object = run ? run->service.liveObject(handle) : nullptr;
    if (!object || layer < 0 || frame < 0 || layer >= Edit::Scene::layerMax)
        return false;
    Edit::Scene& scene = run->scene;
    tidy(scene);
    // An object at 100 to 149 moved to frame 20 ends at 149 + 20 - 100 = 69.
    const long long end = static_cast<long long>(object->end) + frame - object->start;
    if (end > Edit::Object::frameMax)
        return false;
    if (const Edit::LayerObjectList* slot = scene.findLayer(layer)) {
        // The walk starts with the first object that ends at frame or later and stops at the first
        // one beyond the new end, so whatever is met between them overlaps. The object itself is
        // passed over, which lets it move by less than its own length.
        for (size_t i = slot->lowerBoundByEnd(frame); i < slot->objects.size(); ++i) {
            const Edit::ObjectPtr& other = slot->objects[i];
            if (other->start > end)
                break;
            if (other != object)
                return false;
        }
    }
    Edit::UpdateSection& section = run->section;
    section.notifyObject = section.refreshTimeSetting = section.resetSettingSection = true;
    recordObjectUpdate(*run, object);
    if (object->layer != layer)
        scene.setObjectLayer(object, layer);
    object->start = frame;
    object->end = int(end);
    // Looked up again, since the target layer may have had no list before the object was put
    // there.
    if (Edit::LayerObjectList* slot = scene.findLayer(layer)) {
        // Start and end were written directly, behind the list's back, so it must be told to sort
        // again in the tidy below.
        slot->needSort = true;
        if (object->hasLayerRange)
            slot->needRangeIndex = true;
    }
    tidy(scene);
    return true;
}

void CommonEditSection::removeObject(OBJECT_PTR handle)
{
    auto run = running();
    Edit::ObjectPtr object = run ? run->service.liveObject(handle) : nullptr;
    if (!object)
        return;
    run->section.notifyObject = run->section.refreshTimeSetting = true;
    // Pushed while the object is still in the scene. markRecorded is not asked, because an object
    // already moved in this section still needs its delete record.
    if (Undo::UndoService* undo = undoOf(*run))
        undo->pushObjectDelete(object);
    run->scene.removeObject(object);
    tidy(run->scene);
}

// Needs no running section. The flag picks one of two questions, while createObjectFromMediaFile
// requires both to be true.
bool CommonEditSection::canCreateObjectFromFile(const wchar_t* file, bool needInputEffect)
{
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    if (!file || !registry)
        return false;
    const std::wstring path = readText(file);
    return needInputEffect ? registry->getInputEffectName(path) != nullptr : registry->isInputFile(path);
}

OBJECT_PTR CommonEditSection::createObjectFromMediaFile(const wchar_t* file, int32_t layer, int32_t frame,
                                                        int32_t length)
{
    constexpr const char* where = "Plugin::CommonEditSection::create_object_from_media_file";
    auto run = running();
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    if (!run || !file || !registry)
        return nullptr;
    const std::wstring path = readText(file);
    const wchar_t* effect = registry->isInputFile(path) ? registry->getInputEffectName(path) : nullptr;
    if (!effect)
        return nullptr;
    run->section.updateLayer = run->section.notifyObject = run->section.refreshTimeSetting = true;
    try {
        const auto [start, end] = placeNewObject(run->scene, layer, frame, length, where);
        Edit::ObjectPtr object = run->scene.createObjectWithEffect(effect, layer, start, end);
        try {
            const auto& input = object->effects.front();
            // Only the first item of a file kind gets the path. An effect without such an item
            // still yields an object, just without the file.
            for (Effect::EffectItem* item : input->items)
                if (std::find(std::begin(FileItemKinds), std::end(FileItemKinds), item->kind) !=
                    std::end(FileItemKinds)) {
                    item->setFilePath(path.c_str());
                    break;
                }
        } catch (...) {
            // Nothing recorded yet: the object must not stay unrecorded.
            run->scene.removeObject(object);
            throw;
        }
        // Recorded after the path is set, so the undo service is handed the finished object.
        recordCreate(*run, object);
        tidy(run->scene);
        return object.get();
    } catch (const std::exception& e) {
        System::Log::warn(where, "create media file object failed (%s)", e.what());
        return nullptr;
    }
}

// The effect name is used whole, with no "name:N" form, as no existing effect is being addressed.
OBJECT_PTR CommonEditSection::createObject(const wchar_t* effect, int32_t layer, int32_t frame, int32_t length)
{
    constexpr const char* where = "Plugin::CommonEditSection::create_object";
    auto run = running();
    if (!run || !effect)
        return nullptr;
    run->section.updateLayer = run->section.notifyObject = run->section.refreshTimeSetting = true;
    try {
        const auto [start, end] = placeNewObject(run->scene, layer, frame, length, where);
        Edit::ObjectPtr object = run->scene.createObjectWithEffect(readText(effect), layer, start, end);
        recordCreate(*run, object);
        tidy(run->scene);
        return object.get();
    } catch (const std::exception& e) {
        System::Log::warn(where, "create object failed (%s)", e.what());
        return nullptr;
    }
}

void CommonEditSection::scrollTimelineTo(int32_t layer, int32_t frame)
{
    auto run = running();
    if (!run)
        return;
    Edit::Scene& scene = run->scene;
    // The highest first layer still fills the view: with 100 layers and 12 shown it would be 88.
    // The inner max keeps the upper bound from going below 0, which std::clamp does not allow.
    scene.displayLayer = std::clamp(layer, 0, std::max(Edit::Scene::layerMax - scene.displayLayerCount, 0));
    scene.displayFrame = std::clamp(frame, 0, std::max(Edit::Object::frameMax - scene.displayFrameCount, 0));
    run->section.notifyScene = true;
}

void CommonEditSection::setTempoGrid(float bpm, int32_t beat, float offset)
{
    auto run = running();
    // NaN and infinities are refused before anything is stored in the scene or the settings.
    if (!run || !std::isfinite(bpm) || !std::isfinite(offset))
        return;
    run->section.notifyObject = run->section.refreshTimeSetting = true;
    // No undo record is pushed for the grid, so the change is marked on the section directly.
    run->section.markModified();
    Edit::Scene& scene = run->scene;
    scene.tempoBpm = bpm;
    scene.tempoBeat = beat;
    scene.tempoOffset = offset;
    // The defaults of new scenes follow.
    if (auto* settings = System::Singleton<Setting::SettingService>::instance()) {
        settings->tempoBeatPerMinute = bpm;
        settings->tempoBeatTime = beat;
        settings->tempoOffsetTime = offset;
    }
}

void CommonEditSection::setObjectName(OBJECT_PTR handle, const wchar_t* name)
{
    auto run = running();
    Edit::ObjectPtr object = run ? run->service.liveObject(handle) : nullptr;
    if (!object)
        return;
    // A null name reads as empty and so clears the name; getObjectName then answers null.
    std::wstring text = readText(name);
    // A line break would split the object's line in the project file.
    if (text.find_first_of(L"\r\n") != std::wstring::npos)
        return;
    run->section.notifyObject = run->section.refreshTimeSetting = true;
    recordObjectUpdate(*run, object);
    object->name = std::move(text);
}

} // namespace Plugin
