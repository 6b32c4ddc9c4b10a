// Separating the sound of a media object into objects of its own.
#include "edit/EditCommand.h"

#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectEvent.h"
#include "effect/EffectNames.h"
#include "system/Log.h"
#include "undo/UndoService.h"

#include <algorithm>

namespace Edit {

namespace {

// Whether any object standing on the layer touches [first, last]. The slot
// may be unsorted mid-transaction, so every entry is looked at.
bool isOccupied(const Scene& scene, int layer, int first, int last)
{
    const LayerObjectList& slot = scene.getLayer(layer);
    return std::any_of(slot.objects.begin(), slot.objects.end(), [&](const ObjectPtr& o) {
        // Both ranges include their last frame, so 10..20 and 20..30 touch: 10 <= 30 and 20 >= 20.
        // The layer test skips entries still listed in the slot that no longer carry its number.
        return o->layer == layer && o->start <= last && o->end >= first;
    });
}

} // namespace

// True for exactly one target whose chain starts with an input effect for video and audio,
// followed by a second effect of the same media. The size is tested first because entries 0 and 1
// are read without a further check.
bool EditCommand::canSeparateAudioObject() const
{
    const std::vector<ObjectPtr> targets = getTargets();
    if (targets.size() != 1)
        return false;
    const auto& chain = targets.front()->effects;
    return chain.size() >= 2 && chain[0]->role == Effect::RoleInput && chain[0]->media == Effect::MediaVideoAudio
        && chain[1]->media == Effect::MediaVideoAudio && chain[0]->queryMedia(0) != 0;
}

void EditCommand::separateAudioObject()
{
    // The conditions are tested again here, so a call without a prior check does nothing on an
    // unsuitable selection.
    if (!canSeparateAudioObject())
        return;
    const ObjectPtr media = getTargets().front();
    System::Log::info("Edit::EditCommand::separateAudioObject", "separate audio layer=%d", media->layer);
    UpdateSection edit(&service_);
    edit.object = media;
    edit.rebuildSettingWindows();
    edit.updateLayer = edit.notifyObject = true;
    edit.beginUndo();
    Scene& current = scene();
    Undo::UndoService* undo = service_.undoService();
    // An answer below 1 still yields one sound object.
    const int tracks = std::max(1, media->effects[0]->queryMedia(1));
    // The search starts at the media object's own layer, which that object occupies itself, so the
    // first sound lands further down. The layer is not reset between tracks: with the media on
    // layer 2 and layer 3 taken in these frames, three tracks go to 4, 5 and 6.
    int layer = media->layer;
    for (int track = 0; track < tracks; ++track) {
        while (isOccupied(current, layer, media->start, media->end))
            ++layer;
        ObjectPtr sound = current.createObject(layer, media->start, media->end);
        sound->effectService = media->effectService;
        sound->clipping = media->clipping;
        sound->camera = media->camera;
        sound->sectionStarts = media->sectionStarts;
        // The copy takes the chain while the media object still has its original output; that one
        // is changed only after the loop.
        media->copyEffects(*sound);
        // Only with several tracks is the copy told which one it stands for, counted from 0.
        if (tracks > 1 && !sound->effects.empty()) {
            Effect::EffectEvent event;
            event.code = Effect::EffectEvent::AudioSeparated;
            event.edit = &edit;
            event.object = sound.get();
            event.effect = sound->effects[0];
            event.argument = static_cast<int32_t>(track);
            sound->effects[0]->notifyEvent(event);
        }
        if (undo) {
            undo->pushObjectCreate(sound);
            undo->pushObjectEffect(sound);
        }
        // The undo records come before the output is changed; the same order holds for the media
        // object below.
        sound->addEffectFromDefine(Effect::EffectName::AudioOutput);
        EffectManager(*sound).updateOutputEffect();
    }
    if (undo)
        undo->pushObjectEffect(media);
    media->addEffectFromDefine(Effect::EffectName::VideoOutput);
    EffectManager(*media).updateOutputEffect();
}

} // namespace Edit
