#include "edit/SceneDefaults.h"

#include "setting/SettingService.h"
#include "system/Singleton.h"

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
    if (id == 0)
        return L"Root";
    return L"Scene" + std::to_wstring(id);
}

} // namespace Edit
