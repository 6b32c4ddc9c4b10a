/*
 * Sets up a sound file as an object's input and reacts to edits of its items. Shared events go to
 * the base class's handler first; of the rest only item changes matter. A speed change refits the
 * object's length, while other changes reset infoGeneration and, for the file or track, look the
 * media up again if a path is set.
 */
#include "effect/builtin/AudioLoad.h"

#include "edit/EditErrors.h"
#include "plugin/InputService.h"

namespace Effect {

namespace {

constexpr const wchar_t* unsupportedFile = L"このファイルには対応していません";

const wchar_t* audioFileFilter()
{
    auto* input = Plugin::InputService::instance();
    return input ? input->audioFilter().c_str() : L"";
}

} // namespace

AudioLoad::AudioLoad()
    : EffectOf(Name, MediaAudio, ModeAudio), file(items, L"ファイル", L"", audioFileFilter())
{
    speed.notify = file.notify = track.notify = 1;
    positionItem = &position;
    speedItem = &speed;
    fileItem = &file;
    loopItem = &loop;
    trackItem = &track;
    setupPlayPosition();
}

bool AudioLoad::notifyEvent(const EffectEvent& event)
{
    bool handled = false;
    const bool result = onCommonEvent(event, handled);
    if (handled)
        return result;
    if (event.code != EffectEvent::ItemChanged)
        return false;
    EffectItem* item = event.getItem();
    if (item == &speed)
        return setObjectLengthToMedia(event);
    {
        std::lock_guard lock(factsLock_);
        infoGeneration = 0;
    }
    if (item == &track) {
        if (!file.path.empty())
            updateMediaInfo();
        return true;
    }
    if (item == &file && !file.path.empty()) {
        if (updateMediaInfo()) {
            fitObjectLength(event, true);
            return true;
        }
        // When the lookup fails the path is emptied, so the item does not keep the rejected file.
        file.path.clear();
        Edit::postError(unsupportedFile);
        return false;
    }
    return true;
}

} // namespace Effect
