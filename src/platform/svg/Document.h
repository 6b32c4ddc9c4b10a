#pragma once

#include "platform/svg/Paint.h"
#include "platform/svg/Result.h"

#include <QDomDocument>
#include <QDomElement>
#include <QImage>

#include <cstdint>
#include <string>

namespace Platform::Svg {

// One element of a document; a null element ends a walk.
class Element {
public:
    Element() = default;
    explicit Element(QDomElement element) : element_(std::move(element)) {}

    bool isNull() const { return element_.isNull(); }
    Element firstChild() const { return Element(element_.firstChildElement()); }
    Element nextSibling() const { return Element(element_.nextSiblingElement()); }

    // Whether the element gives the property, as an attribute or in its
    // "style" declarations.
    bool isSpecified(const char* name) const;
    // The property's text: the "style" declaration wins over the attribute,
    // as in CSS. Empty when not specified.
    std::string getValue(const char* name) const;
    // Sets the property where the element gives it: in its "style"
    // declarations when it is there, else as an attribute.
    Result setValue(const char* name, const std::string& value);
    Result setPaintColor(const char* name, const PaintColor& color);
    Result setFloat(const char* name, float value);

private:
    QDomElement element_;
};

// An SVG file held as its XML tree, which the caller may edit before it is
// drawn. References to other files are not followed: a figure draws from
// its own text alone.
class Document {
public:
    // Files above this size are refused before they are read.
    static constexpr int64_t MaxFileSize = int64_t(64) << 20;
    // Element nesting above this depth is refused (walks stay shallow).
    static constexpr int MaxDepth = 1000;
    static constexpr uint32_t MaxSide = 16384;

    Result loadFile(const std::wstring& path);
    Result loadData(const std::string& bytes);

    Element root() const { return Element(document_.documentElement()); }

    // Draws the document fitted to a viewport of width × height pixels
    // into a premultiplied 32-bit picture of that size.
    Result render(uint32_t width, uint32_t height, QImage& image) const;

    // The XML text as it stands.
    std::string toText() const;
    const std::string& errorText() const { return errorText_; }

private:
    QDomDocument document_;
    mutable std::string errorText_;
};

} // namespace Platform::Svg
