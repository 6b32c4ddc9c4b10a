/*
 * Produces an object's image from either a built-in figure or an SVG file. The sign of the figure
 * item's value picks the source: 0 or above is an index into the registry's figure list, below 0
 * means the item's path. Size and aspect are turned into two sides first, and the event handler
 * puts the item back on a listed figure when its file cannot be loaded.
 */
#include "effect/builtin/FigureLoad.h"
#include "edit/Scene.h"

#include "edit/EditErrors.h"
#include "effect/SharedLists.h"
#include "media/ResourceBuffer.h"
#include "media/SvgDocument.h"
#include "render/RenderObjectContext.h"
#include "system/FileFilters.h"
#include "system/FileName.h"
#include "system/Singleton.h"

#include <array>
#include <cmath>

namespace Effect {

namespace {

constexpr const wchar_t* unsupportedFile = L"このファイルには対応していません";

// The select item gets a valid list even without the registry; the empty one is static so that it
// outlives the items pointing to it.
const EffectItemSelect::SharedList* figureList(const Resource::FigureList* figures)
{
    static const EffectItemSelect::SharedList empty;
    return figures ? &figures->list : &empty;
}

const Resource::FigureList* registryFigures()
{
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    return resources ? &resources->figures : nullptr;
}

} // namespace

// The member figures must stay declared before figure, because figure's initializer already reads
// it.
FigureLoad::FigureLoad()
    : EffectOf(Name, RoleInput, MediaVideo, MediaVideo), figures(registryFigures()),
      figure(items, L"図形の種類", EffectItem::KindFigure, figureList(figures), System::FileFilter::Figure, CircleIndex)
{
    figure.notify = 1;
}

void FigureLoad::figureSize(double s, double m, double& width, double& height)
{
    // Size 200 with aspect 50 gives 100 by 200, and with aspect -25 gives 200 by 150. At 100 or
    // -100 one side becomes 0.
    width = height = s;
    if (m > 0)
        width = s * (100.0 - m) * 0.01;
    else if (m < 0)
        height = s * (m + 100.0) * 0.01;
}

ImagePointer FigureLoad::inputVideo(Render::RenderObjectContext& context)
{
    double width = 0, height = 0;
    figureSize(size.getValue(context), aspect.getValue(context), width, height);
    // Written as negated comparisons so that a NaN side is rejected as well.
    if (!(width >= 1.0) || !(height >= 1.0))
        return nullptr;
    // Fractions round up, so a side of 100.2 gets 101 pixels and is not cut off.
    const uint32_t w = uint32_t(std::ceil(width)), h = uint32_t(std::ceil(height));
    const std::array<float, 4> rgba = color.getColor(&context);
    const Media::ColorRGBA fill{rgba[0], rgba[1], rgba[2], rgba[3]};
    if (figure.value >= 0) {
        if (!figures)
            return nullptr;
        // The size is a local handed over by pointer, so it is valid only until this function
        // returns; null stands for no scene.
        const Resource::SceneSize sceneSize =
            context.scene ? Resource::SceneSize{context.scene->width, context.scene->height} : Resource::SceneSize{};
        return figures->createFigureImage(figure.value, context.scene ? &sceneSize : nullptr, w, h, fill, float(lineWidth.getValue(context)),
                                          rounded.value != 0);
    }
    if (figure.path.empty())
        return nullptr;
    // Line width and rounded corners have no effect on a file.
    return Media::SvgDocument::render(figure.path, w, h, fill, 0);
}

std::wstring FigureLoad::getDisplayName() const { return figure.getDisplayName(); }

bool FigureLoad::canAcceptFile(EffectItem*, const std::wstring& path)
{
    return Media::SvgDocument::isSvgFile(path);
}

bool FigureLoad::notifyEvent(const EffectEvent& event)
{
    switch (event.code) {
    case EffectEvent::FileCreated:
        if (const std::wstring* path = event.getPath(); path && !path->empty())
            figure.setFilePath(path->c_str());
        return true;
    case EffectEvent::ItemChanged:
        if (figure.value < 0 && !Media::SvgDocument::canLoadFile(figure.path)) {
            figure.path.clear();
            // The circle is preferred, but the list may lack it; its smallest value is then taken.
            figure.value = figure.list->hasValue(CircleIndex) ? CircleIndex : figure.list->smallestValue();
            Edit::postError(unsupportedFile);
            return false;
        }
        return true;
    default:
        return false;
    }
}

} // namespace Effect
