/*
 * Loads an SVG file and paints it into a GPU image, recoloured when its plain fills share one
 * colour. The constructor parses the file and works out two facts, monochrome and hasSize, which
 * the static render() reads to decide whether to call setColor and setSize before draw. Both
 * change the parsed document, so they have to come before drawing. Failures inside travel as
 * exceptions built by svgError; render() and canLoadFile turn them into a null pointer or false.
 */
#include "media/SvgDocument.h"

#include "media/Direct3DService.h"
#include "media/RenderTargetDirect3D.h"
#include "media/ResourceBuffer.h"
#include "platform/svg/Document.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"

#include <QImage>

#include <vector>

namespace Media {
namespace {

// Builds the exception without throwing it, so callers write the throw themselves. The detail,
// when there is any, follows the result's text in brackets.
std::runtime_error svgError(const char* call, const char* place, int32_t result, const std::string& detail)
{
    std::string text = Platform::Svg::resultText(result);
    if (!detail.empty())
        text += " (" + detail + ")";
    return System::Exception::hresultError(call, place, result, text.c_str());
}

// Document order without recursion: a hostile file may nest deeply.
template <typename Visit>
bool walk(const Platform::Svg::Element& start, Visit visit)
{
    // Elements still to visit, the next one on top. A visitor returning false ends the whole walk,
    // not just its branch, and walk passes that false on.
    std::vector<Platform::Svg::Element> stack{start};
    while (!stack.empty()) {
        Platform::Svg::Element element = stack.back();
        stack.pop_back();
        if (element.isNull())
            continue;
        if (!visit(element))
            return false;
        std::vector<Platform::Svg::Element> children;
        for (auto child = element.firstChild(); !child.isNull(); child = child.nextSibling())
            children.push_back(child);
        // Pushed in reverse so that the first child is popped first: children A, B, C go on as C,
        // B, A, and A's own children are visited before B.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return true;
}

} // namespace

SvgDocument::SvgDocument(const std::wstring& path) : document(std::make_unique<Platform::Svg::Document>())
{
    constexpr const char* place = "Media::SvgDocument::SvgDocument";
    const Platform::Svg::Result loaded = document->loadFile(path);
    if (loaded == Platform::Svg::OpenFailed)
        throw svgError("SHCreateStreamOnFileEx", place, loaded, document->errorText());
    if (loaded != Platform::Svg::Ok)
        throw svgError("Direct3DService::Get().d2dContext->CreateSvgDocument", place, loaded, document->errorText());

    ColorRGBA found{0, 0, 0, 0};
    const Platform::Svg::Element root = document->root();
    monochrome = checkMonochrome(root, found);
    if (found.a <= 0) {
        // Nothing to colour yet: a white fill on the root makes every
        // unfilled shape colourable.
        Platform::Svg::Element writable = root;
        const Platform::Svg::Result result = writable.setPaintColor("fill", {1, 1, 1, 1});
        if (result != Platform::Svg::Ok)
            throw svgError("element->SetAttributeValue", place, result, {});
    }
    // One of the two attributes is enough; render() then sets both.
    hasSize = root.isSpecified("width") || root.isSpecified("height");
}

SvgDocument::~SvgDocument() = default;

bool SvgDocument::isSvgFile(const std::wstring& path)
{
    return System::FileName::getExtension(path) == L"svg";
}

bool SvgDocument::canLoadFile(const std::wstring& path)
{
    try {
        // Tests by a full load, so a file that opens but does not parse counts as not loadable
        // too.
        SvgDocument document(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Tells whether the plain colour fills agree, leaving the colour in `found`, whose alpha above 0
// marks that one has been recorded. From the initial zeros, a fill of (1, 0, 0, 1) is stored; a
// later (0, 0, 1, 1) then differs and ends the walk with false. Fills that are not plain colours
// have no say.
bool SvgDocument::checkMonochrome(const Platform::Svg::Element& element, ColorRGBA& found)
{
    return walk(element, [&found](const Platform::Svg::Element& item) {
        if (!item.isSpecified("fill"))
            return true;
        const Platform::Svg::Paint paint = Platform::Svg::Paint::parse(item.getValue("fill"));
        if (paint.type != Platform::Svg::Paint::Type::Color)
            return true;
        const Platform::Svg::PaintColor& c = paint.color;
        // Alpha is left out of the comparison: the same red at half opacity still counts as one
        // colour.
        if (c.r != found.r || c.g != found.g || c.b != found.b) {
            if (found.a > 0)
                return false;
            found = {c.r, c.g, c.b, c.a};
        }
        return true;
    });
}

void SvgDocument::setColor(const Platform::Svg::Element& element, const ColorRGBA& color)
{
    walk(element, [&color](Platform::Svg::Element item) {
        if (!item.isSpecified("fill"))
            return true;
        const Platform::Svg::Paint paint = Platform::Svg::Paint::parse(item.getValue("fill"));
        if (paint.type != Platform::Svg::Paint::Type::Color)
            return true;
        // Each fill keeps its own alpha and color.a is not used, so shading made from opacity
        // survives: a fill at 0.5 recoloured to (1, 0, 0, 1) becomes (1, 0, 0, 0.5).
        const Platform::Svg::Result result = item.setPaintColor("fill", {color.r, color.g, color.b, paint.color.a});
        if (result != Platform::Svg::Ok)
            throw svgError("paint->SetColor", "Media::SvgDocument::setColor", result, {});
        return true;
    });
}

void SvgDocument::setSize(float width, float height)
{
    Platform::Svg::Element root = document->root();
    Platform::Svg::Result result = root.setFloat("width", width);
    if (result == Platform::Svg::Ok)
        result = root.setFloat("height", height);
    if (result != Platform::Svg::Ok)
        throw svgError("element->SetAttributeValue", "Media::SvgDocument::setSize", result, {});
}

void SvgDocument::draw(ResourceBuffer& target)
{
    // The document is rasterised into a CPU picture for the target's pixel size, then drawn over
    // the whole target. The target is not cleared here; render() does that beforehand.
    QImage picture;
    const Platform::Svg::Result result = document->render(target.width, target.height, picture);
    if (result != Platform::Svg::Ok)
        throw svgError("Direct3DService::Get().d2dContext->DrawSvgDocument", "Media::SvgDocument::draw", result,
                       document->errorText());
    RenderTargetDirect3D drawing(target);
    RenderTargetDirect3D::DrawPass pass(drawing);
    const Platform::Draw2D::RectF whole{0, 0, static_cast<float>(target.width), static_cast<float>(target.height)};
    drawing.context().drawImage(picture, whole, Platform::Draw2D::InterpolationMode::NearestNeighbor);
    pass.end();
}

std::unique_ptr<ResourceBuffer> SvgDocument::render(const std::wstring& path, uint32_t width, uint32_t height,
                                                    const ColorRGBA& color, uint32_t format)
{
    // Sides from 1 to MaxSide are accepted; others give null before the file is opened or a
    // texture made.
    if (width == 0 || height == 0 || width > ResourceBuffer::MaxSide || height > ResourceBuffer::MaxSide)
        return nullptr;
    if (format == 0)
        format = Direct3DService::Get()->pixelFormat;
    // Made and cleared outside the try block, so a failure of the GPU image reaches the caller as
    // an exception, while a failure of the document gives null.
    auto buffer = ResourceBuffer::createWithFormat(width, height, format);
    const float transparent[4] = {0, 0, 0, 0};
    buffer->clear(transparent);
    try {
        SvgDocument document(path);
        if (document.monochrome)
            document.setColor(document.document->root(), color);
        // A root with neither width nor height is left as it is, and the size then reaches the
        // document through draw() alone.
        if (document.hasSize)
            document.setSize(static_cast<float>(width), static_cast<float>(height));
        document.draw(*buffer);
    } catch (const std::exception&) {
        // Already logged where it was raised; the caller draws nothing.
        return nullptr;
    }
    return buffer;
}

} // namespace Media
