/*
 * Routes outside file events, drop tests and the settings-row binding of a script effect to one
 * target, the first file item in `items`, which is looked up afresh on each call.
 */
#include "effect/script/ScriptEffectDropFile.h"

#include "effect/EffectEvent.h"
#include "effect/EffectItemFile.h"
#include "effect/SettingControlLink.h"

namespace Effect {

bool ScriptEffectDropFile::notifyEvent(const EffectEvent& event)
{
    EffectItemFile* file = findFirstFileItem(items);
    if (!file)
        return false;
    switch (event.code) {
    case EffectEvent::FileCreated:
        // A creation event without a path leaves the item as it was, yet still counts as handled.
        if (const std::wstring* path = event.getPath())
            file->setFilePath(path->c_str());
        return true;
    case EffectEvent::FileAction:
        if (!file->path.empty())
            showFileActionTip(file->path);
        return true;
    default:
        return false;
    }
}

bool ScriptEffectDropFile::canAcceptFile(EffectItem*, const std::wstring&)
{
    return findFirstFileItem(items) != nullptr;
}

void ScriptEffectDropFile::setupControl(Component::EffectSetting& setting)
{
    bindFileAction(setting, findFirstFileItem(items));
}

} // namespace Effect
