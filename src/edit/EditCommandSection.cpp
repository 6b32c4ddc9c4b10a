// Commands on the frames of objects: creating an object, adding and deleting
// section points, closing the gap before objects, inserting empty frames and
// changing the length of objects and sections.
#include "edit/EditCommand.h"

#include "edit/DialogText.h"
#include "edit/EditService.h"
#include "edit/InlineScriptCheck.h"
#include "edit/Scene.h"
#include "edit/ScriptTextGate.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectEvent.h"
#include "effect/EffectItemNumber.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"
#include "undo/UndoService.h"

#include <algorithm>

namespace Edit {

namespace {

// The frames a new object spans at a timeline zoom: 80 at the default.
int defaultSpan(const Scene& scene)
{
    // A zoom of 10000 gives 80 and 20000 gives 40. The max keeps a zoom of 0 or less from dividing
    // by zero or giving a negative span.
    return 800000 / std::max<int>(scene.zoom.value, 1);
}

// Adds a section point at the frame (or the first later place that takes
// one), every number item getting its value there as the new point's value.
void addSectionPoint(Undo::UndoService* undo, const ObjectPtr& object, int frame)
{
    // The record comes before the new point, which changes the section list and the items' values.
    if (undo)
        undo->pushObjectSection(object);
    // Values are read inside the object: a frame beyond it would extrapolate.
    const int at = std::clamp(frame, object->start, object->end);
    // The values are read before the point exists, so they are those of the undivided section.
    // Only this reading uses the clamped frame; createSection receives the frame as given.
    const Effect::SectionValueTable snapshot = toSectionValueTable(object->getItemValuesAtFrame(object, at, false));
    object->createSection(frame, &snapshot);
}

// Must run before a slot is searched by end frame, since that search needs sorted entries without
// purged ones. The test looks at one layer, but the update covers the whole scene.
void sortIfNeeded(Scene& scene, int layer)
{
    const LayerObjectList& slot = scene.getLayer(layer);
    if (slot.needSort || slot.needPurge)
        scene.updateLayers();
}

// Asks for a frame count; false when cancelled or no dialog can be shown.
bool askFrames(EditService& service, const wchar_t* title, int& frames)
{
    // The count passed in is what the dialog starts with, and it receives the answer. Callers that
    // show a current length therefore fill it beforehand.
    CommandDialogLink* dialog = service.commandLinks.dialog;
    if (!dialog)
        return false;
    const Scene& scene = *service.currentScene();
    if (!dialog->inputFrameLength(translateDialogText(title), scene.videoRate, scene.videoScale, frames))
        return false;
    // The result can be 0, so each caller decides what that means: inserting frames stops, while
    // the length commands raise it to 1.
    frames = std::clamp(frames, 0, CommandDialogLink::frameLengthMax);
    return true;
}

} // namespace

// Creates the object through createObject and lets its first effect take up the file while the
// transaction is still open. The scripts found in the object are entered at the gate there, but
// the decision waits until createObject has returned and its UpdateSection is gone. If creation
// throws, no decision is made.
ObjectPtr EditCommand::createObjectFromFile(const std::wstring& effectName, int layer, int frame,
                                            const std::wstring& path)
{
    // What the file gives the object (a text file's text) is outside text.
    ScriptTextGate gate(service_, {ScriptTextSource::File, System::FileName::makeExpandedPath(path)});
    const ObjectPtr created =
        createObject(effectName, layer, frame, [&path, &gate](const ObjectPtr& object, UpdateSection& edit) {
            // An object without a first effect has nobody to receive the path; it is still
            // created, but nothing is entered at the gate.
            if (object->effects.empty() || !object->effects[0])
                return;
            Effect::EffectEvent event;
            event.code = Effect::EffectEvent::FileCreated;
            event.edit = &edit;
            event.object = object.get();
            event.effect = object->effects[0];
            event.argument = &path;
            object->effects[0]->notifyEvent(event);
            // The search must follow the event, because only then does the object hold what it
            // took from the file.
            gate.enter(findInlineScripts(std::vector<ObjectPtr>{object}));
        });
    gate.decide();
    return created;
}

// Places a new object at the frame, or in the first free place behind it if that frame is taken.
// The optional setup runs inside the transaction before the creation is recorded. A bad layer or
// frame throws before the transaction opens; lack of room behind the frame throws later.
ObjectPtr EditCommand::createObject(const std::wstring& effectName, int layer, int frame, const ObjectSetup& setup)
{
    constexpr const char* place = "Edit::EditCommand::createObject";
    Scene::checkLayerIndex(layer, place);
    if (frame < 0 || frame > Object::frameMax) {
        const std::string note = System::String::formatNarrow("frame=%d", frame);
        throw System::Exception::message(place, "frame out of range.", note.c_str());
    }
    System::Log::info(place, L"create object [%ls] layer=%d frame=%d", effectName.c_str(), layer, frame);
    UpdateSection edit(&service_);
    edit.updateLayer = edit.notifyObject = edit.refreshTimeSetting = true;
    edit.beginUndo();
    Scene& current = *edit.scene;
    // The slot must exist before it is sorted and searched.
    current.ensureLayer(layer);
    sortIfNeeded(current, layer);
    // 64 bits: a span pushed behind objects near the frame limit must not
    // wrap around.
    long long s = frame;
    // The end is inclusive: at the default zoom, frame 100 gives 100..180.
    long long e = s + defaultSpan(current);
    const LayerObjectList& slot = *current.layers[layer];
    // Looks for room from the frame onwards. With 90..120 and 150..200 on the layer and a start of
    // 100..180, the first object covers frame 100, so the end grows by 21 to 201 and the start
    // becomes 121. The second starts later, so the end is cut to 149 and the result is 121..149.
    for (size_t i = slot.lowerBoundByEnd(frame); i < slot.objects.size(); ++i) {
        const Object& other = *slot.objects[i];
        // The other object starts after s here, so its start minus 1 is at least s and the new
        // object keeps at least one frame.
        if (other.start > s) {
            e = std::min<long long>(e, other.start - 1);
            break;
        }
        // The end moves by as much as the start does on the next line, so the span survives the
        // jump. It has to be computed before s is overwritten.
        e += other.end - s + 1;
        s = other.end + 1;
    }
    // An object that would pass the limit is refused, not shortened. After this test both ends fit
    // into an int.
    if (e > Object::frameMax) {
        const std::string note = System::String::formatNarrow("layer=%d frame=%d", layer, frame);
        throw System::Exception::message(place, "frame out of range.", note.c_str());
    }
    ObjectPtr object = current.createObjectWithEffect(effectName, layer, static_cast<int>(s), static_cast<int>(e));
    // The setup may throw, which is why the creation is recorded only after it.
    if (setup) {
        try {
            setup(object, edit);
        } catch (...) {
            // Nothing recorded yet: the object must not stay behind unrecorded.
            current.removeObject(object);
            throw;
        }
    }
    if (Undo::UndoService* undo = service_.undoService())
        undo->pushObjectCreate(object);
    // The new object takes the focus, and the notification is requested only if the focus really
    // changes.
    if (current.focusObject != object) {
        current.focusObject = object;
        edit.notifyFocusObject = true;
    }
    return object;
}

// Adds a point to the given object alone, whatever is selected. A null object or one that is off
// its layer is ignored.
void EditCommand::createSection(const ObjectPtr& object, int frame)
{
    if (!object || object->layer < 0)
        return;
    System::Log::info("Edit::EditCommand::createSection", "create section layer=%d frame=%d", object->layer, frame);
    UpdateSection edit(&service_);
    edit.rebuildSettingWindows();
    edit.notifyObject = true;
    edit.object = object;
    edit.beginUndo();
    addSectionPoint(service_.undoService(), object, frame);
}

// One target that takes a point at the frame is enough; the command below passes over the others.
bool EditCommand::canCreateSection(int frame) const
{
    const std::vector<ObjectPtr> targets = getTargets();
    return std::any_of(targets.begin(), targets.end(),
                       [frame](const ObjectPtr& object) { return object->canCreateSection(frame); });
}

void EditCommand::createSection(int frame)
{
    // The objects are collected before the transaction opens, so a frame at which no target takes
    // a point leaves no undo step.
    std::vector<ObjectPtr> changing;
    for (const ObjectPtr& object : getTargets())
        if (object->canCreateSection(frame))
            changing.push_back(object);
    if (changing.empty())
        return;
    System::Log::info("Edit::EditCommand::createSection", "create section frame=%d num=%d", frame,
                      static_cast<int>(changing.size()));
    UpdateSection edit(&service_);
    edit.rebuildSettingWindows();
    edit.notifyObject = true;
    edit.beginUndo();
    for (const ObjectPtr& object : changing)
        addSectionPoint(service_.undoService(), object, frame);
}

// Removes one section point of the given object, addressed by its index. An index that the object
// does not allow to be removed ends the command before anything is recorded.
void EditCommand::deleteSection(const ObjectPtr& object, int section)
{
    if (!object || object->layer < 0 || !object->isRemovableSectionPoint(section))
        return;
    System::Log::info("Edit::EditCommand::deleteSection", "delete section layer=%d frame=%d section=%d",
                      object->layer, object->start, section);
    UpdateSection edit(&service_);
    edit.rebuildSettingWindows();
    edit.notifyObject = true;
    edit.object = object;
    edit.beginUndo();
    if (Undo::UndoService* undo = service_.undoService())
        undo->pushObjectSection(object);
    object->deleteSection(section);
}

// 0 stands for no removable point at the frame, so a result other than 0 is the index of one.
bool EditCommand::canDeleteSection(int frame) const
{
    const std::vector<ObjectPtr> targets = getTargets();
    return std::any_of(targets.begin(), targets.end(),
                       [frame](const ObjectPtr& object) { return object->removableSectionPointAt(frame) != 0; });
}

void EditCommand::deleteSection(int frame)
{
    // Each object is kept with its own index, because the same frame can be a different section
    // point in each of them.
    std::vector<std::pair<ObjectPtr, int>> changing;
    for (const ObjectPtr& object : getTargets())
        if (const int section = object->removableSectionPointAt(frame))
            changing.emplace_back(object, section);
    if (changing.empty())
        return;
    System::Log::info("Edit::EditCommand::deleteSection", "delete section frame=%d num=%d", frame,
                      static_cast<int>(changing.size()));
    UpdateSection edit(&service_);
    edit.rebuildSettingWindows();
    edit.notifyObject = true;
    edit.beginUndo();
    Undo::UndoService* undo = service_.undoService();
    // The indices stay valid during the loop, since deleting a point in one object does not
    // renumber those of another.
    for (const auto& [object, section] : changing) {
        if (undo)
            undo->pushObjectSection(object);
        object->deleteSection(section);
    }
}

// Treats the empty frames before each target as removed ranges and leaves the move to closeGaps.
// With a predecessor ending at 30 and a target at 50..60, the gap is 31..49 and the target moves
// by 19 to 31..41. Later objects on the layer follow by the same amount.
void EditCommand::removeObjectLeftGap()
{
    const std::vector<ObjectPtr> targets = getTargets();
    if (targets.empty())
        return;
    Scene& current = scene();
    std::vector<RemovedRange> ranges;
    for (const ObjectPtr& object : targets) {
        sortIfNeeded(current, object->layer);
        const LayerObjectList& slot = current.getLayer(object->layer);
        // Objects of a slot do not overlap: the one before the first whose
        // end reaches the object's start is its predecessor.
        const size_t i = slot.lowerBoundByEnd(object->start);
        // Without a predecessor the gap reaches back to frame 0.
        const int gapStart = i > 0 ? slot.objects[i - 1]->end + 1 : 0;
        // No range arises if the object directly follows its predecessor or starts at frame 0,
        // where the comparison is 0 <= -1.
        if (gapStart <= object->start - 1)
            ranges.push_back({object->layer, gapStart, object->start - 1});
    }
    System::Log::info("Edit::EditCommand::removeObjectLeftGap", "remove left gap num=%d",
                      static_cast<int>(targets.size()));
    UpdateSection edit(&service_);
    edit.resetSettingSection = edit.notifyObject = edit.refreshTimeSetting = edit.updateLayer = true;
    edit.beginUndo();
    // The selection is cleared even if no gap was found.
    clearSelection();
    if (!ranges.empty())
        closeGaps(ranges);
}

// Moves the objects that start at or after the frame to the right by the entered count, on all
// layers up to the highest used one, locked ones included. An object that starts earlier and
// reaches across the frame is neither split nor moved.
void EditCommand::insertNullFrame(int frame)
{
    int frames = 0;
    if (!askFrames(service_, L"空のフレームを挿入", frames) || frames <= 0)
        return;
    Scene& current = scene();
    // The moved objects must stay within the frame range.
    long long latest = -1;
    // Looks for the last end among the objects that would move, with the same conditions as the
    // moving loop below; the two must stay in step.
    for (int i = 0; i <= current.highestLayer && i < current.layerCount(); ++i)
        for (const ObjectPtr& object : current.layers[i]->objects)
            if (object->layer == i && object->start >= frame)
                latest = std::max<long long>(latest, object->end);
    // The test comes before the first change, so either all the objects move or none does. With
    // the latest end 5 frames before the limit, 5 frames still fit and 6 are refused.
    if (latest + frames > Object::frameMax) {
        System::Log::warn("Edit::EditCommand::insertNullFrame", "%d frames would move objects beyond frame %d.",
                          frames, Object::frameMax);
        return;
    }
    System::Log::info("Edit::EditCommand::insertNullFrame", "insert null frame length=%d", frames);
    UpdateSection edit(&service_);
    edit.notifyObject = edit.updateLayer = edit.resetSettingSection = edit.refreshTimeSetting = true;
    edit.beginUndo();
    Undo::UndoService* undo = service_.undoService();
    for (int i = 0; i <= current.highestLayer && i < current.layerCount(); ++i) {
        LayerObjectList& slot = *current.layers[i];
        for (const ObjectPtr& object : slot.objects) {
            if (object->layer != i || object->start < frame)
                continue;
            // Start and end are recorded before they change.
            if (undo)
                undo->pushObjectUpdate(object);
            object->start += frames;
            object->end += frames;
            // The slot is only marked, so its order stays put while the loop runs over it.
            slot.needSort = true;
            if (object->hasLayerRange)
                slot.needRangeIndex = true;
        }
    }
}

// Gives all targets the same length, starting the dialog from that of the first target. Each
// object is limited by the frame range separately, so one near the limit may come out shorter than
// the others.
void EditCommand::changeObjectLength()
{
    const std::vector<ObjectPtr> targets = getTargets();
    if (targets.empty())
        return;
    // Both ends belong to the object, hence the 1: 10..19 has 10 frames.
    int length = targets.front()->end - targets.front()->start + 1;
    if (!askFrames(service_, L"オブジェクトの長さを変更", length))
        return;
    // An object keeps at least one frame, so an answer of 0 counts as 1.
    length = std::max(length, 1);
    System::Log::info("Edit::EditCommand::changeObjectLength", "change object length num=%d length=%d",
                      static_cast<int>(targets.size()), length);
    UpdateSection edit(&service_);
    edit.notifyObject = edit.updateLayer = edit.resetSettingSection = edit.refreshTimeSetting = true;
    edit.beginUndo();
    Scene& current = *edit.scene;
    Undo::UndoService* undo = service_.undoService();
    for (const ObjectPtr& object : targets) {
        // An object may have left its layer since the targets were collected.
        if (object->layer < 0)
            continue;
        if (undo)
            undo->pushObjectUpdate(object);
        // The end stays within the frame range.
        const int fitting = static_cast<int>(std::min<long long>(length, 1LL + Object::frameMax - object->start));
        current.resizeObject(*object, fitting);
    }
}

// Changes one section of the object; the index runs from 0 up to and including the number of
// section starts, because 2 dividing points make 3 sections.
void EditCommand::changeSectionLength(const ObjectPtr& object, int section)
{
    if (!object || object->layer < 0 || section < 0 || section > static_cast<int>(object->sectionStarts.size()))
        return;
    // The old length serves twice: as the dialog's starting value and for working out the room
    // below.
    const int old = object->sectionMeasure(section);
    int length = old;
    if (!askFrames(service_, L"区間の長さを変更", length))
        return;
    // The object may have changed while the dialog was open, so layer and index are tested again
    // before they are used.
    if (object->layer < 0 || section > static_cast<int>(object->sectionStarts.size()))
        return;
    length = std::max(length, 1);
    // The end moves by the change and must stay within the frame range.
    const long long room = static_cast<long long>(Object::frameMax) - object->end + old;
    length = static_cast<int>(std::min<long long>(length, room));
    System::Log::info("Edit::EditCommand::changeSectionLength", "change section length section=%d length=%d", section,
                      length);
    UpdateSection edit(&service_);
    edit.notifyObject = edit.updateLayer = edit.resetSettingSection = edit.refreshTimeSetting = true;
    edit.beginUndo();
    // Recorded before setSectionLength changes the object's frames.
    if (Undo::UndoService* undo = service_.undoService())
        undo->pushObjectUpdate(object);
    edit.scene->setSectionLength(*object, section, length);
}

} // namespace Edit
