// Scenes shaped after media files: a new scene holding a dropped file, and
// the current scene taking the settings of a movie file.
#include "edit/EditService.h"

#include "edit/EditCommand.h"
#include "edit/EditErrors.h"
#include "effect/EffectBase.h"
#include "effect/EffectEvent.h"
#include "effect/EffectNames.h"
#include "effect/EffectService.h"
#include "system/FileName.h"
#include "system/Log.h"

#include <algorithm>
#include <cwchar>

namespace Edit {

namespace {

constexpr const wchar_t* unsupportedFile = L"このファイルには対応していません";
// The largest side of an image the program handles.
constexpr int sideMax = 16384;

// Settings taken from a file, each only when the file gives a usable value:
// a damaged header must not produce a scene of size 0 or rate 0.
struct SceneShape {
    int width;
    int height;
    int videoRate;
    int videoScale;
    int audioRate;

    void take(const MediaFileInfo& info)
    {
        if (info.hasVideo) {
            if (info.width > 0)
                width = std::min(info.width, sideMax);
            if (info.height > 0)
                height = std::min(info.height, sideMax);
            if (info.videoRate > 0 && info.videoScale > 0) {
                videoRate = info.videoRate;
                videoScale = info.videoScale;
            }
        }
        if (info.hasAudio && info.audioRate > 0)
            audioRate = info.audioRate;
    }
};

// The file name without its folder and last extension; line breaks (which
// a file name may hold here) become spaces, since a scene name keeps none.
std::wstring sceneNameOf(const std::wstring& path)
{
    std::wstring name = System::FileName::getBaseName(System::FileName::makeExpandedPath(path));
    std::replace_if(name.begin(), name.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
    return name;
}

} // namespace

bool EditService::createSceneFromFile(const std::wstring& path, int before)
{
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    const wchar_t* found = registry ? registry->getInputEffectName(path) : nullptr;
    if (!found) {
        postError(unsupportedFile);
        return false;
    }
    const std::wstring effectName = found;
    const Scene& current = *currentScene_;
    SceneShape shape{32, 32, 1, 1, current.audioRate};
    if (System::FileName::getExtension(path) == L"svg") {
        shape.width = shape.height = 256;
    } else {
        MediaFileInfo info;
        InputFileLink* input = commandLinks.inputFile;
        if (!input || !input->getMediaFile(path, info)) {
            postError(unsupportedFile);
            return false;
        }
        shape.take(info);
    }
    if (!createScene(sceneNameOf(path), shape.width, shape.height, shape.videoRate, shape.videoScale, shape.audioRate,
                     current.background, before))
        return false;
    // A file the input effect refuses is bad input, not a fault of the
    // program: it is reported, and the new scene stays empty.
    try {
        EditCommand(*this).createObjectFromFile(effectName, 0, 0, path);
    } catch (const std::exception&) {
        postError(unsupportedFile);
        return false;
    }
    return true;
}

void EditService::updateSceneSetting(const std::wstring& path)
{
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    const wchar_t* found = registry ? registry->getInputEffectName(path) : nullptr;
    if (!found || std::wcscmp(found, Effect::EffectName::Movie) != 0)
        return;
    MediaFileInfo info;
    InputFileLink* input = commandLinks.inputFile;
    if (!input || !input->getMediaFile(path, info))
        return;
    const Scene& current = *currentScene_;
    SceneShape shape{current.width, current.height, current.videoRate, current.videoScale, current.audioRate};
    shape.take(info);
    UpdateSection edit(this);
    edit.notifyScene = true;
    edit.sceneId = currentScene_->id;
    edit.markModified();
    Scene& scene = *currentScene_;
    scene.width = shape.width;
    scene.height = shape.height;
    scene.videoRate = shape.videoRate;
    scene.videoScale = shape.videoScale;
    scene.audioRate = shape.audioRate;
    System::Log::info("Edit::EditService::updateSceneSetting", L"update scnene setting");
}

} // namespace Edit
