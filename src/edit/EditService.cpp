/*
 * Keeps the current scene's cursor, focus and selection, and tells listeners when they change. The
 * setters work on currentScene_, which the constructor sets through setCurrentScene before they
 * can run, and send their notifications directly. Operations that touch more, such as refreshing
 * texts or layer ranges, open an UpdateSection and set flags for what is to be refreshed. The
 * callbacks given to the event and translate services capture this object, so the destructor takes
 * them back.
 */
#include "edit/EditService.h"

#include "edit/EffectAccess.h"
#include "edit/Group.h"
#include "event/EventService.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace Edit {

// The services are looked up first because both later steps use them: the callbacks go into the
// event service, and selecting scene 0 hands that scene's history to the undo service.
EditService::EditService()
    : eventService_(System::Singleton<Event::EventService>::instance()), undoService_(Undo::UndoService::instance()),
      mainThread_(std::this_thread::get_id())
{
    startLifeCycle();
    // A read section that ended while typed text waited for the lock asks
    // here for the next try.
    if (eventService_) {
        eventService_->targets().applyTypedEdits = [this] { typedEdits.trySettle(); };
        // Script text a field took in is asked about here when no edit
        // step's end asked first; never inside a step.
        eventService_->targets().decideScriptText = [this] {
            if (!isLockedByThisThread())
                ScriptTextGate::decideHeld(*this);
        };
    }
    UpdateSection edit(this);
    setCurrentScene(edit, 0);
    if (auto* translate = System::Singleton<Translate::TranslateService>::instance())
        translate->targets().refreshTexts = [this] { refreshTexts(); };
}

// Changes nothing in the project; it raises the refresh and notify flags together so that the
// windows fetch their texts again in the new language.
void EditService::refreshTexts()
{
    UpdateSection edit(this);
    edit.updateLayer = true;
    edit.rebuildSetting = true;
    edit.refreshSetting = true;
    edit.refreshTimeSetting = true;
    edit.refreshColorSetting = true;
    edit.refreshTextSetting = true;
    edit.notifyObject = true;
    edit.notifyObjectList = true;
    edit.notifyScene = true;
    edit.notifyFocusObject = true;
    edit.notifyCurrentFrame = true;
    edit.notifyCurrentLayer = true;
    // notifyScene is raised above, so the id of the scene to report is supplied here.
    if (edit.scene)
        edit.sceneId = edit.scene->id;
}

EditService::~EditService()
{
    if (auto* translate = System::Singleton<Translate::TranslateService>::instance())
        translate->targets().refreshTexts = nullptr;
    if (auto* events = System::Singleton<Event::EventService>::instance()) {
        events->targets().applyTypedEdits = nullptr;
        events->targets().decideScriptText = nullptr;
    }
    endLifeCycle();
    // The current scene's history goes with the scene: the undo service
    // must not point into it afterwards.
    if (undoService_ && currentScene_ && undoService_->history() == &currentScene_->undoSteps)
        undoService_->setHistory(nullptr);
}

EditService* EditService::instance()
{
    return System::Singleton<EditService>::instance();
}

// The cache leaves the old scene before the project's current id changes. The undo history lives
// inside the scene, so its pointer must be switched together with currentScene_.
void EditService::setCurrentScene(UpdateSection& edit, int sceneId)
{
    if (commandLinks.cache)
        commandLinks.cache->leaveScene();
    project.currentSceneId = sceneId;
    currentScene_ = project.getScene(sceneId);
    if (undoService_)
        undoService_->setHistory(&currentScene_->undoSteps);
}

void EditService::logCurrentScene(const char* place, const Scene& scene)
{
    System::Log::info(place, L"set current scnene [%ls](%d)", scene.name.c_str(), scene.id);
}

std::wstring EditService::getSceneName(int id) const
{
    ScenePtr scene = project.findScene(id);
    return scene ? scene->name : std::wstring();
}

// An unchanged focus is not announced; an empty object removes the focus.
void EditService::setFocusObject(const ObjectPtr& object)
{
    if (currentScene_->focusObject == object)
        return;
    currentScene_->focusObject = object;
    notifyFocusObject(object);
}

// Clamps to the existing layers, so with 100 layers a request for 120 selects layer 99. Returns
// true just when the cursor layer really changed.
bool EditService::setCurrentLayer(int layer)
{
    Scene& scene = *currentScene_;
    layer = std::clamp(layer, 0, scene.layerCount() - 1);
    if (layer == scene.cursorLayer)
        return false;
    scene.cursorLayer = layer;
    notifyCurrentLayer(layer);
    return true;
}

void EditService::setCurrentFrame(int frame)
{
    Scene& scene = *currentScene_;
    // The inner max keeps the upper bound at 0 when lastFrame is negative, since clamp needs a
    // lower bound no greater than the upper one.
    frame = std::clamp(frame, 0, std::max(scene.lastFrame, 0));
    scene.cursorFrame = frame;
    notifyCurrentFrame(frame);
    if (!settings.moveFrameFollowFocusObject)
        return;
    const ObjectPtr focus = scene.focusObject;
    if (!focus || (focus->start <= frame && frame <= focus->end))
        return;
    // The focus follows the cursor within its own layer. With the focus on frames 0 to 49 and
    // another object on 50 to 99, moving to 60 focuses the second; over a gap the old focus stays.
    ObjectPtr next = scene.getLayer(focus->layer).getObjectAtFrame(frame);
    if (next && next != focus) {
        scene.focusObject = next;
        notifyFocusObject(next);
    }
}

bool EditService::addSelectObject(const ObjectPtr& object, bool notify)
{
    Scene& scene = *currentScene_;
    if (object->selected)
        return false;
    scene.selectObject(object);
    if (notify)
        notifySelection();
    return true;
}

void EditService::clearSelectObject(bool notify)
{
    Selection& selection = currentScene_->selection;
    if (selection.empty())
        return;
    selection.clear();
    if (notify)
        notifySelection();
}

void EditService::selectObject(Window::WindowMouse* control, const ObjectPtr& object, bool withGroup)
{
    if (withGroup) {
        if (!currentScene_->selectObjectGroup(object))
            return;
        notifySelection();
    } else if (!addSelectObject(object, true)) {
        return;
    }
    // A watcher that is already set is left in place; otherwise the release of Control is watched
    // from the first selection on.
    if (keyWatch_ && !keyWatch_->hasKeyReleaseWatcher())
        keyWatch_->setKeyReleaseWatcher(control, KeyWatchLink::keyControl);
}

// The selection survives a click while Control is down or the keyboard is captured, provided the
// watcher is free or already waits for that same condition. A free watcher is claimed on the way.
// In other cases, or without a key watch link, the selection is emptied at once.
void EditService::clearSelectObjectByClick(Window::WindowMouse* control)
{
    if (currentScene_->selection.empty())
        return;
    if (keyWatch_) {
        if (keyWatch_->isControlKeyDown()) {
            if (!keyWatch_->hasKeyReleaseWatcher()) {
                keyWatch_->setKeyReleaseWatcher(control, KeyWatchLink::keyControl);
                return;
            }
            if (keyWatch_->keyReleaseWatcherCode() == KeyWatchLink::keyControl)
                return;
        }
        if (keyWatch_->hasKeyboardCapture()) {
            if (!keyWatch_->hasKeyReleaseWatcher()) {
                keyWatch_->setKeyReleaseWatcher(control, KeyWatchLink::keyCapture);
                return;
            }
            if (keyWatch_->keyReleaseWatcherCode() == KeyWatchLink::keyCapture)
                return;
        }
    }
    clearSelectObject(true);
}

// A plain number means seconds and a trailing f means frames; other text is ignored. At rate 30000
// and scale 1001, "1.5" gives 45000 / 1001 = 44.96, rounded to 45 frames, while "10f" gives 10.
// The direction multiplies the step, so -1 moves back.
void EditService::moveCustomFrame(const std::wstring& step, int direction)
{
    static const std::wregex pattern(L"^([0-9]+)([.]?[0-9]+|f)?$");
    std::wsmatch match;
    if (!std::regex_match(step, match, pattern))
        return;
    const Scene& scene = *currentScene_;
    long long frames = 0;
    // A successful conversion does not reset errno, so it is cleared here for the ERANGE test
    // below to reflect this call alone.
    errno = 0;
    if (match[2].matched && match[2].str() == L"f") {
        frames = std::wcstoll(match[1].str().c_str(), nullptr, 10);
    } else {
        const double seconds = System::String::parseDouble(step.c_str(), nullptr);
        if (scene.videoScale == 0)
            return;
        frames = std::llround(seconds * scene.videoRate / scene.videoScale);
    }
    if (errno == ERANGE)
        return;
    const long long target = static_cast<long long>(scene.cursorFrame) + direction * frames;
    // The sum is narrowed to int only after clamping to its range; setCurrentFrame then limits it
    // to the scene.
    setCurrentFrame(static_cast<int>(std::clamp<long long>(target, INT32_MIN, INT32_MAX)));
}

void EditService::adjustTargetLayerRange()
{
    {
        const Selection& selection = currentScene_->selection;
        // Checked before the transaction opens, so a selection with nothing to align starts no
        // undo step.
        if (!selection.hasLayerRange || selection.objects.size() < 2)
            return;
    }
    UpdateSection edit(this);
    edit.updateLayer = edit.notifyObject = edit.refreshSetting = true;
    edit.refreshTimeSetting = edit.refreshColorSetting = true;
    edit.beginUndo();
    Scene& scene = *edit.scene;
    const int maxLayer = scene.selection.maxLayer;
    for (const ObjectPtr& object : scene.selection.objects) {
        if (!object->hasLayerRange || object->layer >= maxLayer)
            continue;
        // The old range must be recorded before it is overwritten, or undo would restore the new
        // one.
        if (undoService_)
            undoService_->pushObjectLayerRange(object);
        // The range is the distance to the selection's lowest layer: with maxLayer 5, an object on
        // layer 2 gets 3. Objects already on layer 5 were skipped above.
        setLayerRangeValue(*object, maxLayer - object->layer);
        if (LayerObjectList* slot = scene.findLayer(object->layer))
            slot->needRangeIndex = true;
    }
    System::Log::info("Edit::EditService::adjustTargetLayerRange", "%s", "adjust target layer range");
}

} // namespace Edit
