/*
 * Turns dropped files into scene objects, deciding by extension or by input effect how each is
 * loaded. The test for a usable file and the placing itself use the same two checks, alias
 * extension first and effect second.
 */
#include "component/DroppedFiles.h"

#include "dialog/MessageBox.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "effect/EffectService.h"
#include "system/FileName.h"
#include "window/Translation.h"

namespace Component {

namespace {

constexpr wchar_t ObjectAliasExtension[] = L"object";

bool isEmptyScene(const Edit::Scene& scene)
{
    return scene.lastFrame <= 0 && scene.highestLayer <= 0 &&
           (scene.layerCount() == 0 || scene.getLayer(0).objects.empty());
}

} // namespace

bool isObjectSourceFile(const std::wstring& file)
{
    if (System::FileName::getExtension(file) == ObjectAliasExtension)
        return true;
    const Effect::EffectService* effects = Effect::EffectService::getInstance();
    // Without an effect service just the alias extension counts.
    return effects && effects->isInputFile(file);
}

void adjustSceneToDroppedFile(Edit::EditService& edit, const std::vector<std::wstring>& files)
{
    if (edit.settings.adjustSceneByDropFile && files.size() == 1 && isEmptyScene(*edit.currentScene()))
        edit.updateSceneSetting(files.front());
}

bool placeDroppedFiles(Edit::EditService& edit, const std::vector<std::wstring>& files, int32_t layer,
                       int32_t frame)
{
    Effect::EffectService* effects = Effect::EffectService::getInstance();
    for (const std::wstring& file : files) {
        // Tested before each file, since the layer moves down by one per placed file.
        if (layer >= Edit::Scene::layerMax)
            break;
        // Constructed inside the loop, so the step of one file closes before the next begins.
        Edit::EditCommand command(edit);
        if (System::FileName::getExtension(file) == ObjectAliasExtension) {
            command.loadObjectAlias(file, layer, frame);
        } else {
            const wchar_t* effect = effects ? effects->getInputEffectName(file) : nullptr;
            if (!effect) {
                // The translated text goes in as an argument, so a percent sign in it is not read
                // as a format.
                Dialog::postError(L"%ls", Window::translate(Translate::TranslateMap::Message,
                                                            L"このファイルには対応していません")
                                              .c_str());
                return false;
            }
            command.createObjectFromFile(effect, layer, frame, file);
            // Asked after the creation, because the answer concerns the new object.
            if (edit.settings.separateVideoAudio != 0 && command.canSeparateAudioObject())
                command.separateAudioObject();
        }
        ++layer;
    }
    return true;
}

} // namespace Component
