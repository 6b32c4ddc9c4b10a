// Copying a scene into another, and the scene information text.
#include "edit/Scene.h"

#include "edit/DialogText.h"
#include "edit/FrameRate.h"
#include "edit/GroupNumberMap.h"
#include "system/ShortDecimal.h"
#include "system/Strings.h"

#include <cmath>
#include <cstdlib>

namespace Edit {

// Copies settings, layers and objects, but not the scene's id or name. Nothing already in this
// scene is cleared, so clones are added to whatever its slots hold.
void Scene::copyFrom(const Scene& source)
{
    videoRate = source.videoRate;
    videoScale = source.videoScale;
    width = source.width;
    height = source.height;
    background = source.background;
    audioRate = source.audioRate;
    cursorFrame = source.cursorFrame;
    cursorLayer = source.cursorLayer;
    tempoBpm = source.tempoBpm;
    tempoBeat = source.tempoBeat;
    tempoOffset = source.tempoOffset;
    gridX = source.gridX;
    gridY = source.gridY;
    gridWidth = source.gridWidth;
    gridHeight = source.gridHeight;
    gridStep = source.gridStep;
    gridRange = source.gridRange;
    camera = source.camera;
    displayFrame = source.displayFrame;
    displayLayer = source.displayLayer;
    zoom = source.zoom;

    // One map serves the whole copy, since a group may have members on several layers; a new map
    // for each layer could split such a group.
    GroupNumberMap groups;
    for (int i = 0; i <= source.highestLayer && i < source.layerCount(); ++i) {
        const LayerObjectList& from = *source.layers[i];
        for (const ObjectPtr& original : from.objects) {
            // An entry whose layer differs has moved away or been removed and only awaits the
            // purge. Cloning it would copy a moved object twice or bring a deleted one back.
            if (original->layer != i)
                continue;
            ObjectPtr clone = createObject(i, original->start, original->end);
            clone->effectService = original->effectService;
            clone->clipping = original->clipping;
            clone->camera = original->camera;
            clone->sectionStarts = original->sectionStarts;
            original->copyEffects(*clone);
            if (clone->hasLayerRange)
                layers[i]->needRangeIndex = true;
            if (original->group())
                clone->joinGroup(groups.remap(original->group()));
        }
        // A slot without objects never went through createObject, so it may not exist here yet,
        // and its settings are copied all the same.
        ensureLayer(i);
        Layer& to = *layers[i]->layer;
        const Layer& settings = *from.layer;
        to.x = settings.x;
        to.y = settings.y;
        to.volume = settings.volume;
        to.balance = settings.balance;
        to.hide = settings.hide;
        to.name = settings.name;
        to.lock = settings.lock;
    }
    // The clones were only appended; this brings the slots up to date and recomputes highestLayer
    // and lastFrame.
    updateLayers();
}

std::wstring Scene::getInfoText() const
{
    // lastFrame is inclusive, hence the + 1: lastFrame 1799 at 30000/1001 is 1800 * 1001 / 30000 =
    // 60.06 seconds. A rate of zero would divide by zero, so it gives 0.
    const double seconds = videoRate > 0
        ? static_cast<double>(lastFrame + 1) * static_cast<double>(videoScale) / static_cast<double>(videoRate)
        : 0.0;
    // The fraction is dropped and the sign printed separately, so the divisions work on a
    // non-negative number: 3725 becomes 01:02:05.
    const long long whole = static_cast<long long>(std::trunc(std::fabs(seconds)));
    const std::wstring time = System::String::format(L"%ls%02d:%02d:%02d", seconds < 0 ? L"-" : L"",
                                                     static_cast<int>(whole / 3600), static_cast<int>(whole / 60 % 60),
                                                     static_cast<int>(whole % 60));
    // The labels go through the message table; the name is appended, never
    // formatted (it may hold "%").
    std::wstring text = name + L"\n" + translateMessageText(InfoText::TotalTime) + L": " + time + L"\n";
    text += translateMessageText(InfoText::Video) +
            System::String::format(L": %d x %d / %lsfps\n", width, height, formatFrameRate(videoRate, videoScale).c_str());
    text += translateMessageText(InfoText::Audio) +
            System::String::format(L": %lskhz\n", System::String::shortDecimal(audioRate / 1000.0).c_str());
    return text;
}

} // namespace Edit
