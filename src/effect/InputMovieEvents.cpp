// The edits of the media inputs: keeping the play range when an object is
// trimmed, setting and reloading the file, fitting the object to the media.
#include "effect/InputMovieEffect.h"

#include <algorithm>
#include <cmath>

#include "edit/EditErrors.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/KnownMovements.h"
#include "system/Log.h"
#include "undo/UndoService.h"

namespace Effect {

namespace {

constexpr const wchar_t* unsupportedFile = L"このファイルには対応していません";
// Below 10 % the fitted object would be more than ten times the media: the
// length is left alone. The bound is 0.1 as single precision rounds it.
constexpr double slowestFittedSpeed = 0.09999989718198776;

Edit::Scene* sceneOf(const EffectEvent& event)
{
    if (event.edit && event.edit->scene)
        return event.edit->scene.get();
    Edit::EditService* edit = Edit::EditService::instance();
    return edit ? edit->currentScene().get() : nullptr;
}

// Frames per second of a scene, 0 when it has no usable rate.
double framesPerSecond(const Edit::Scene* scene)
{
    if (!scene || scene->videoRate <= 0 || scene->videoScale <= 0)
        return 0.0;
    return static_cast<double>(scene->videoRate) / static_cast<double>(scene->videoScale);
}

// The shared owner of the event's object, found in the transaction or on
// its layer; empty for an object that stands on no layer of the scene.
Edit::ObjectPtr sharedObject(const EffectEvent& event)
{
    if (!event.object)
        return {};
    if (event.edit && event.edit->object.get() == event.object)
        return event.edit->object;
    const Edit::Scene* scene = sceneOf(event);
    if (!scene)
        return {};
    for (const auto& object : scene->getLayer(event.object->layer).objects)
        if (object.get() == event.object)
            return object;
    return {};
}

// The nearest whole number of frames, at least 1; the frame limits bound it
// later, so a huge or broken value only needs to stay finite here.
double nearestFrames(double frames)
{
    if (!std::isfinite(frames))
        return static_cast<double>(Edit::Object::frameMax);
    return std::clamp(std::round(frames), 1.0, static_cast<double>(Edit::Object::frameMax));
}

} // namespace

void InputMovieEffect::markObjectChanged(const EffectEvent& event)
{
    if (!event.edit)
        return;
    event.edit->updateLayer = true;
    event.edit->refreshSetting = true;
    event.edit->notifyObject = true;
}

void InputMovieEffect::recordObjectUndo(const EffectEvent& event)
{
    if (!event.edit)
        return;
    const Edit::ObjectPtr object = sharedObject(event);
    if (!object)
        return;
    event.edit->beginUndo();
    if (Undo::UndoService* undo = Undo::UndoService::instance())
        undo->pushObjectUpdate(object);
}

void InputMovieEffect::applyObjectLength(const EffectEvent& event, double frames, bool keepEnd)
{
    Edit::Scene* scene = sceneOf(event);
    Edit::Object& object = *event.object;
    // The object's frames stay within 0 .. frameMax whichever edge stays.
    const double limit = keepEnd ? static_cast<double>(object.end) + 1.0
                                 : static_cast<double>(Edit::Object::frameMax) - object.start + 1.0;
    const int length = static_cast<int>(std::clamp(frames, 1.0, std::max(limit, 1.0)));
    if (scene)
        scene->setObjectLength(object, length, keepEnd);
}

bool InputMovieEffect::onSectionChanged(const EffectEvent& event)
{
    if (!isPositionStill() || !isSpeedStill() || isLooping())
        return false;
    const bool isRange = positionItem->movement == KnownMovements::movieRange;
    const bool isDrag = event.code == EffectEvent::BeginDragged || event.code == EffectEvent::EndDragged;
    const Edit::EditService* editService = Edit::EditService::instance();
    if (isRange && isDrag && editService && editService->settings.fixedMovieTimeRange)
        return false;
    if (!event.object || !updateMediaInfo())
        return false;
    const Edit::Object& object = *event.object;

    ObjectLayout old;
    switch (event.code) {
    case EffectEvent::FramesChanged: {
        const ObjectFrameState* frames = event.getFrames();
        if (!frames)
            return false;
        old.start = frames->frameBegin;
        old.end = frames->frameEnd;
        old.midFrames = frames->sectionFrames;
        break;
    }
    case EffectEvent::BeginDragged:
        old = ObjectLayout::of(object);
        old.start = event.getInt(object.start);
        break;
    case EffectEvent::EndDragged:
        old = ObjectLayout::of(object);
        old.end = event.getInt(object.end);
        break;
    default:
        return false;
    }

    const Edit::Scene* scene = sceneOf(event);
    const double length = getFacts().mediaLength;
    const auto [a, b] = getPlayRange();
    const bool startChanged = object.start != old.start;
    const bool endChanged = object.end != old.end;
    auto P = [&](double frame) { return calcPlayPosition(scene, old, frame); };
    double S = isRange ? a : positionItem->getPointValue(0);
    double E = b;
    if (!isRange) {
        // One value: where the object's first frame is in the media. It
        // follows the start edge in both directions; the end edge moves
        // nothing (reverse play counts from the end of the media, which an
        // edge does not change).
        if (startChanged)
            S = P(object.start);
    } else if (speedFactor(0) < 0.0) {
        // Reverse: the media at frame f is P(f) + (b - a). The new range
        // begins where the new last frame ends and ends where the new first
        // frame is; both worked out from the range before the change.
        const double shift = b - a;
        if (endChanged)
            S = P(static_cast<double>(object.end) + 1.0) + shift;
        if (startChanged)
            E = P(object.start) + shift;
    } else {
        if (startChanged)
            S = P(object.start);
        E = endChanged ? P(static_cast<double>(object.end) + 1.0) : b;
    }

    if (isDrag) {
        if (event.edit && event.effect) {
            event.edit->beginUndo();
            if (Undo::UndoService* undo = Undo::UndoService::instance())
                undo->pushEffectUpdate(event.effect);
        }
        markObjectChanged(event);
    }
    const double lengthBound = std::max(length, 0.0);
    const double first = std::clamp(S, 0.0, lengthBound);
    positionItem->setValueAt(first, 0);
    if (isRange)
        positionItem->setValueAt(std::clamp(E, first, lengthBound), 1);
    if (isDrag)
        fitObjectLength(event, false);
    return true;
}

bool InputMovieEffect::setFile(const EffectEvent& event, const std::wstring& path)
{
    if (!fileItem)
        return false;
    // A path with a line break could not be written into a project file.
    if (path.find_first_of(L"\r\n") != std::wstring::npos) {
        Edit::postError(unsupportedFile);
        return false;
    }
    {
        std::lock_guard lock(factsLock_);
        infoGeneration = 0;
    }
    fileItem->setFilePath(path.c_str());
    fitObjectLength(event, true);
    return true;
}

bool InputMovieEffect::reloadFile(const EffectEvent& event)
{
    {
        std::lock_guard lock(factsLock_);
        infoGeneration = 0;
    }
    if (!fileItem || fileItem->path.empty())
        return false;
    if (updateMediaInfo()) {
        fitObjectLength(event, true);
        return true;
    }
    System::Log::info("Effect::InputMovieEffect::reloadFile", L"unsupported file [%ls]", fileItem->path.c_str());
    fileItem->path.clear();
    Edit::postError(unsupportedFile);
    return false;
}

bool InputMovieEffect::fitObjectLength(const EffectEvent& event, bool resetRange)
{
    if (!event.object || !isPositionStill() || !isSpeedStill() || isLooping() ||
        !event.object->sectionStarts.empty() || !updateMediaInfo())
        return false;
    const double fps = framesPerSecond(sceneOf(event));
    if (fps <= 0.0)
        return false;
    const double length = getFacts().mediaLength;
    const bool isRange = positionItem->movement == KnownMovements::movieRange;
    const auto [a, b] = getPlayRange();
    double start = isRange ? a : positionItem->getPointValue(0);
    double end = b;
    if (resetRange) {
        // The whole media.
        if (isRange) {
            positionItem->setValueAt(std::min(length, 0.0), 0);
            positionItem->setValueAt(length, 1);
        } else {
            positionItem->setValueAt(0.0, 0);
        }
        start = 0.0;
        end = length;
    }
    const double speed = speedFactor(0);
    if (std::fabs(speed) <= slowestFittedSpeed)
        return false;
    const double frames = nearestFrames(std::fabs((end - start) / speed) * fps);
    const Edit::Object& object = *event.object;
    const double current = static_cast<double>(object.end) - object.start + 1.0;
    // Without a reset a fit only ever shortens the object.
    if (!resetRange && !(frames < current))
        return false;
    if (event.code != EffectEvent::FileCreated) {
        if (event.code != EffectEvent::BeginDragged && event.code != EffectEvent::EndDragged)
            recordObjectUndo(event);
        markObjectChanged(event);
    }
    applyObjectLength(event, frames, event.code == EffectEvent::BeginDragged);
    return true;
}

bool InputMovieEffect::setObjectLengthToMedia(const EffectEvent& event)
{
    if (!event.object || !isPositionStill() || !isSpeedStill() || isLooping() ||
        !event.object->sectionStarts.empty() || !updateMediaInfo())
        return false;
    const double fps = framesPerSecond(sceneOf(event));
    const double speed = speedFactor(0);
    if (fps <= 0.0 || std::fabs(speed) <= slowestFittedSpeed)
        return false;
    const auto [a, b] = getPlayRange();
    const double frames = nearestFrames(std::fabs((b - a) / speed) * fps);
    recordObjectUndo(event);
    markObjectChanged(event);
    applyObjectLength(event, frames, false);
    return true;
}

} // namespace Effect
