// Commands on the view: moving the cursor to a time or a section boundary,
// the preview's display switches, starting text editing and emptying the
// media caches.
#include "edit/EditCommand.h"

#include "edit/DialogText.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectNames.h"
#include "system/Log.h"

#include <algorithm>
#include <cwchar>

namespace Edit {

namespace {

// The text item of an object whose first effect is the built-in text
// effect; an empty target otherwise.
EffectItemTarget findTextTarget(const ObjectPtr& object)
{
    EffectItemTarget target;
    if (object->effects.empty() || !object->effects[0] || !object->effects[0]->name
        || std::wcscmp(object->effects[0]->name, Effect::EffectName::Text) != 0)
        return target;
    const Object::EffectPtr& effect = object->effects[0];
    for (Effect::EffectItem* item : effect->items) {
        if (item->kind != Effect::EffectItem::KindText)
            continue;
        // The fields are filled together, so a null item alone tells callers that no text was
        // found.
        target.object = object;
        target.effect = effect;
        target.item = item;
        break;
    }
    return target;
}

// The focus object when it stands on a layer.
ObjectPtr focusOnLayer(const Scene& scene)
{
    return scene.focusObject && scene.focusObject->layer >= 0 ? scene.focusObject : ObjectPtr{};
}

} // namespace

void EditCommand::moveToSpecifiedTime()
{
    CommandDialogLink* dialog = service_.commandLinks.dialog;
    if (!dialog)
        return;
    const Scene& current = scene();
    // The cursor's frame goes in as the initial value and is overwritten by the entry; a false
    // return leaves the cursor alone.
    int frame = current.cursorFrame;
    const std::wstring title = translateDialogText(L"指定時間に移動");
    if (!dialog->inputFrameLength(title, current.videoRate, current.videoScale, frame))
        return;
    // This bound is the dialog's own range; setCurrentFrame clamps again to the scene's last
    // frame.
    service_.setCurrentFrame(std::clamp(frame, 0, CommandDialogLink::frameLengthMax));
}

// A cursor before the object goes to its start; otherwise it goes to the next section's first
// frame or, in the last section, to the object's end. With an object on 10 to 109 and sections
// beginning at 10, 35, 60 and 85, frame 40 goes to 60, 90 to 109, and 109 stays.
void EditCommand::moveNextSection()
{
    const Scene& current = scene();
    const ObjectPtr object = focusOnLayer(current);
    if (!object)
        return;
    const int c = current.cursorFrame;
    if (c < object->start) {
        service_.setCurrentFrame(object->start);
        return;
    }
    const int section = object->findSectionIndex(c);
    if (section + 1 < object->sectionCount())
        service_.setCurrentFrame(object->sectionFirstFrame(section + 1));
    else if (c != object->end)
        service_.setCurrentFrame(object->end);
}

// Mirrors moveNextSection, but inside a section it first returns to that section's start and steps
// to the previous one only from there. With sections beginning at 10, 35 and 60, frame 70 goes to
// 60, 60 to 35, and 10 stays.
void EditCommand::movePrevSection()
{
    const Scene& current = scene();
    const ObjectPtr object = focusOnLayer(current);
    if (!object)
        return;
    const int c = current.cursorFrame;
    if (c > object->end) {
        service_.setCurrentFrame(object->end);
        return;
    }
    const int section = object->findSectionIndex(c);
    const int first = object->sectionFirstFrame(section);
    if (first < c)
        service_.setCurrentFrame(first);
    else if (first == c && section > 0)
        service_.setCurrentFrame(object->sectionFirstFrame(section - 1));
}

// Shared by the four switches below: logs the state as 1 or 0 and stores it under key while the
// transaction is open. Without a render view, just the refresh is requested.
void EditCommand::setViewSwitch(const char* place, const wchar_t* logFormat, const char* key, bool enable)
{
    System::Log::info(place, logFormat, enable ? 1 : 0);
    // The render worker reads these under the shared edit lock.
    UpdateSection edit(&service_);
    edit.notifyObject = edit.refreshTimeSetting = true;
    if (RenderViewLink* view = service_.commandLinks.renderView)
        view->setVideoSetting(key, enable ? 1 : 0);
}

void EditCommand::setGridXY(bool enable)
{
    setViewSwitch("Edit::EditCommand::setGridXY", L"set xy grid enable=%d", "GridXY", enable);
}

void EditCommand::setCameraGrid(bool enable)
{
    setViewSwitch("Edit::EditCommand::setCameraGrid", L"set camera grid enable=%d", "CameraGrid", enable);
}

void EditCommand::setCameraFreeView(bool enable)
{
    setViewSwitch("Edit::EditCommand::setCameraFreeView", L"set camera free view enable=%d", "CameraFreeView",
                  enable);
}

void EditCommand::setVisibleClippingObjectView(bool enable)
{
    setViewSwitch("Edit::EditCommand::setVisibleClippingObjectView", L"set visible clipping object enable=%d",
                  "VisibleClippingObject", enable);
}

void EditCommand::editObjectText()
{
    const std::vector<ObjectPtr> targets = getTargets();
    if (targets.size() != 1)
        return;
    // The targets already sit in a local vector, so emptying the selection does not lose the
    // object. This happens before the text check, so a single target without a text item is
    // deselected too.
    service_.clearSelectObject(true);
    const EffectItemTarget target = findTextTarget(targets.front());
    if (!target.item)
        return;
    service_.setFocusObject(target.object);
    if (TextEditLink* editor = service_.commandLinks.textEdit)
        editor->startTextEdit(target);
}

void EditCommand::clearCache()
{
    const CommandLinks& links = service_.commandLinks;
    UpdateSection edit(&service_);
    edit.rebuildSettingWindows();
    edit.notifyObject = true;
    if (links.cache) {
        // Running tasks are waited for before the caches are emptied and the input files closed,
        // so they do not work on media that is being dropped.
        links.cache->waitAllTasks();
        links.cache->clearMediaCaches();
    }
    if (links.inputFile)
        links.inputFile->closeAllFiles();
    // The generation advances after both the caches and the files are gone; the cache is tested
    // again because the file link between the steps is independent of it.
    if (links.cache)
        links.cache->advanceMediaGeneration();
    if (links.scriptEffects)
        links.scriptEffects->registerScriptEffects();
}

} // namespace Edit
