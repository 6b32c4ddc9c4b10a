#pragma once

#include "media/Color.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Platform::Svg {
class Document;
class Element;
} // namespace Platform::Svg

namespace Media {

class ResourceBuffer;

// An SVG figure drawn into GPU images. A figure whose solid fills all share
// one colour counts as monochrome and is repainted in the colour the user
// picks, each shape keeping its own opacity; a figure without any fill
// colour is given a white root fill first, so that it can be coloured too.
class SvgDocument {
public:
    // Loads the file; throws the error exception when it cannot be read or
    // is not an SVG document.
    explicit SvgDocument(const std::wstring& path);
    ~SvgDocument();
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;

    // The extension, in any case, is "svg".
    static bool isSvgFile(const std::wstring& path);
    // Whether the file loads as a document; never throws.
    static bool canLoadFile(const std::wstring& path);
    // The figure drawn into a new GPU image of width × height in `format`
    // (0: the Direct3D service's pixel format), monochrome figures in
    // `color`. None when the file cannot be drawn or a side is 0 or above
    // 16384; the error is logged, not passed on.
    static std::unique_ptr<ResourceBuffer> render(const std::wstring& path, uint32_t width, uint32_t height,
                                                  const ColorRGBA& color, uint32_t format);

    // Walks the element and its descendants in document order: true while
    // every colour fill has found's red, green and blue, found taking the
    // first colour met while its alpha is 0.
    bool checkMonochrome(const Platform::Svg::Element& element, ColorRGBA& found);
    // Every colour fill of the element and its descendants takes the
    // colour's red, green and blue, keeping its own alpha.
    void setColor(const Platform::Svg::Element& element, const ColorRGBA& color);
    // The root's "width" and "height".
    void setSize(float width, float height);

    // The drawing of the document as it now stands, into the image's own
    // size.
    void draw(ResourceBuffer& target);

    std::unique_ptr<Platform::Svg::Document> document;
    bool monochrome = false;
    bool hasSize = false;
};

} // namespace Media
