/*
 * Supplies the starting values and the default name of a new scene. Both functions look up a
 * service through its singleton at the time of the call and still give a usable result when there
 * is none. The values are copied, so later changes to the settings do not reach a SceneDefaults
 * already handed out.
 */
#include "edit/SceneDefaults.h"

#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "translate/TranslateService.h"

namespace Edit {

SceneDefaults SceneDefaults::current()
{
    SceneDefaults defaults;
    const Setting::SettingService* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings)
        return defaults;
    defaults.width = settings->projectWidth;
    defaults.height = settings->projectHeight;
    defaults.videoRate = settings->projectVideoRate;
    defaults.videoScale = settings->projectVideoScale;
    defaults.audioRate = settings->projectAudioRate;
    defaults.tempoBpm = settings->tempoBeatPerMinute;
    defaults.tempoBeat = settings->tempoBeatTime;
    defaults.tempoOffset = settings->tempoOffsetTime;
    defaults.gridWidth = settings->gridWidth;
    defaults.gridHeight = settings->gridHeight;
    defaults.gridX = settings->gridX;
    defaults.gridY = settings->gridY;
    defaults.gridStep = settings->gridStep;
    defaults.gridRange = settings->gridRange;
    return defaults;
}

std::wstring defaultSceneName(int id)
{
    // The English word is both the key for the lookup and the fallback when no translation is
    // found.
    const wchar_t* word = id == 0 ? L"Root" : L"Scene";
    if (Translate::isActive())
        if (const auto* service = System::Singleton<Translate::TranslateService>::instance())
            if (const wchar_t* translated = service->translateText(Translate::TranslateMap::Name, word))
                word = translated;
    // The id follows without a space, so id 3 gives "Scene3".
    return id == 0 ? std::wstring(word) : word + std::to_wstring(id);
}

} // namespace Edit
