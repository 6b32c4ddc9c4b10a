/*
 * Builds a numbered list of figures in the constructor and renders one of them into a new image on
 * request. A figure comes from a built-in path or from an SVG file, and its position in entries is
 * the number that the text list and both create functions use. Those functions check the index and
 * meet in renderFigure, which settles the size, hands SVG figures on, and otherwise strokes or
 * fills the path. The path data and stroke styles are kept by pointer, so they must outlive this
 * object.
 */
#include "resource/FigureList.h"

#include "media/Color.h"
#include "media/Direct3DService.h"
#include "media/RenderTargetDirect3D.h"
#include "media/ResourceBuffer.h"
#include "media/SvgDocument.h"
#include "resource/ColorBrush.h"
#include "resource/StrokeStyleList.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <cmath>

namespace Resource {
namespace {

// The colour as the pipeline holds it: premultiplied, as drawing writes it.
void premultiplied(const Media::ColorRGBA& color, float out[4])
{
    // Only the alpha is clamped. Red 1 at alpha 0.5 gives 0.5, 0, 0, 0.5, while a colour value
    // above 1 stays above 1.
    const float a = std::clamp(color.a, 0.0f, 1.0f);
    out[0] = color.r * a;
    out[1] = color.g * a;
    out[2] = color.b * a;
    out[3] = a;
}

} // namespace

FigureList::FigureList(const PathDataList& paths, StrokeStyleList& strokeStyles) : strokeStyles_(&strokeStyles)
{
    entries.reserve(6);
    // Shares the square path with the rectangle below; the kind is what lets it take the scene's
    // size. The order of these entries fixes their numbers, 0 to 7, and files follow from 8.
    entries.push_back({L"背景", &paths[PathDataList::Square], {}, Background});
    entries.push_back({L"円", &paths[PathDataList::Circle], {}, Circle});
    entries.push_back({L"四角形", &paths[PathDataList::Square], {}, Rectangle});
    entries.push_back({L"三角形", &paths[PathDataList::Triangle], {}, Shape});
    entries.push_back({L"五角形", &paths[PathDataList::Pentagon], {}, Shape});
    entries.push_back({L"六角形", &paths[PathDataList::Hexagon], {}, Shape});
    entries.push_back({L"星型", &paths[PathDataList::Star], {}, Shape});
    entries.push_back({L"ハート", &paths[PathDataList::Heart], {}, Shape});

    const auto files = System::File::findFilesByPattern(L"%Figure%/*.svg");
    for (const System::File::FileEntry* file : System::File::sortFileList(files)) {
        std::wstring name = System::FileName::getBaseName(file->path);
        // A name with a line break could not be written into a project file.
        if (name.empty() || System::String::hasLineBreak(file->path)) {
            // A skipped file takes no number, so the files after it move up by one.
            System::Log::warn("Resource::FigureList::FigureList", L"figure file skipped [%ls]", file->path.c_str());
            continue;
        }
        // The null path marks the figure as an SVG file for renderFigure.
        entries.push_back({std::move(name), nullptr, file->path, Shape});
    }

    for (size_t i = 0; i < entries.size(); ++i)
        list.addText(static_cast<int32_t>(i), entries[i].name);
}

std::unique_ptr<Media::ResourceBuffer> FigureList::createFigureImage(int32_t index, const SceneSize* scene,
                                                                     uint32_t width, uint32_t height,
                                                                     const Media::ColorRGBA& color, float lineWidth,
                                                                     bool rounded) const
{
    if (index < 0 || static_cast<size_t>(index) >= entries.size())
        return nullptr;
    // Format 0 stands for the service's pixelFormat when a built-in path is drawn.
    return renderFigure(entries[static_cast<size_t>(index)], scene, width, height, color, lineWidth, rounded, 0);
}

std::unique_ptr<Media::ResourceBuffer> FigureList::createFigureMask(int32_t index, const SceneSize* scene,
                                                                    uint32_t width, uint32_t height) const
{
    if (index < 0 || static_cast<size_t>(index) >= entries.size())
        return nullptr;
    // Opaque black leaves the colour channels at 0 inside and outside the figure, so the shape
    // shows in the alpha alone.
    return renderFigure(entries[static_cast<size_t>(index)], scene, width, height, {0, 0, 0, 1}, FillLineWidth,
                        false, Media::Direct3DService::Get()->maskFormat);
}

std::unique_ptr<Media::ResourceBuffer> FigureList::renderFigure(const Entry& entry, const SceneSize* scene,
                                                                uint32_t width, uint32_t height,
                                                                const Media::ColorRGBA& color, float lineWidth,
                                                                bool rounded, uint32_t format) const
{
    if (entry.kind == Background && scene != nullptr) {
        // A negative scene side becomes 0 and is turned away by the check below, where a plain
        // cast would wrap it to a huge number.
        width = static_cast<uint32_t>(std::max(scene->width, 0));
        height = static_cast<uint32_t>(std::max(scene->height, 0));
    }
    if (width == 0 || height == 0 || width > Media::ResourceBuffer::MaxSide || height > Media::ResourceBuffer::MaxSide)
        return nullptr;
    // Line width and rounding end here: they have no effect on an SVG figure.
    if (entry.path == nullptr)
        return Media::SvgDocument::render(entry.svgFile, width, height, color, format);

    if (format == 0)
        format = Media::Direct3DService::Get()->pixelFormat;
    auto image = Media::ResourceBuffer::createWithFormat(width, height, format);
    // NaN would pass every comparison below as false; a negative width
    // draws nothing sensible either.
    const float lw = std::isfinite(lineWidth) ? std::max(lineWidth, 0.0f) : FillLineWidth;

    // Either side is enough: with a line of 20 in a 100 x 40 image, the top and bottom lines meet,
    // as 2 * 20 >= 40.
    if ((entry.kind == Background || entry.kind == Rectangle)
        && (2 * lw >= static_cast<float>(width) || 2 * lw >= static_cast<float>(height))) {
        // An outline that thick is the whole rectangle.
        float fill[4];
        // The clear writes its values as they are, so they are multiplied here; the brush further
        // down takes the colour unmultiplied.
        premultiplied(color, fill);
        image->clear(fill);
        return image;
    }

    const float transparent[4] = {0, 0, 0, 0};
    image->clear(transparent);
    // A circle has no corners to round: ticked or not, it draws the same.
    // Rounding would take its fill for an outline around an empty path.
    if (entry.kind == Circle)
        rounded = false;

    float W = static_cast<float>(width), H = static_cast<float>(height), o = 0;
    if (entry.kind == Circle) {
        // A half pixel from the border, so the edge is not cut.
        W -= 1;
        H -= 1;
        o = 0.5f;
    }
    const float f = entry.path->inset;

    Media::RenderTargetDirect3D target(*image);
    Media::RenderTargetDirect3D::DrawPass pass(target);
    const auto brush = ColorBrush::create(nullptr, color);
    float C = 0;
    // The widest stroke the shorter side has room for: at inset 1, a 100 x 60 image gives 60. It
    // stays 0 for a path without inset, which is then filled.
    if (f > 0)
        C = std::min(H * f, W * f);
    // An unrounded figure is filled once its line reaches half of C, while a rounded one is
    // stroked at any width, because the round joins come from the stroke style.
    if (f > 0 && (rounded || C > 2 * lw)) {
        // The stroke's outer edge lands on the image border: the path is
        // inset by half the stroke, widened by the shape's corner factor.
        const float e = std::min(lw, C);
        const float d = e / f;
        const float g = d * 0.5f + o;
        const auto geometry = entry.path->createPathGeometry(g, g, W - d, H - d);
        const Platform::Draw2D::StrokeStyle* style =
            rounded ? strokeStyles_->get(StrokeStyleList::Round).get() : nullptr;
        target.context().drawGeometry(*geometry, *brush, e, style);
    } else {
        // The fill takes the whole box, without regard to the line width. A circle in a 100 pixel
        // image spans 0.5 to 99.5.
        const auto geometry = entry.path->createPathGeometry(o, o, W, H);
        target.context().fillGeometry(*geometry, *brush);
    }
    pass.end();
    return image;
}

} // namespace Resource
