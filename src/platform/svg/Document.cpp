/*
 * Loads SVG text into an editable XML tree and draws that tree into an image. Loading from a path
 * ends in loadData, which checks size, nesting and well-formedness before it builds the tree and
 * replaces the held one only after the last check. An Element is a handle onto the shared tree, so
 * what its setters change shows in the next toText or render, both of which serialise the tree
 * afresh. Calls report a Result code, and loading and drawing may add details in the error text.
 */
#include "platform/svg/Document.h"

#include "platform/file/FileSystem.h"

#include <QFile>
#include <QString>
#include <QXmlStreamReader>

// GLib names a structure member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <cairo.h>
#include <librsvg/rsvg.h>
#pragma pop_macro("signals")

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <vector>

namespace Platform::Svg {
namespace {

struct Declaration {
    QString name;
    QString value;
};

// Splits at semicolons, then at the first colon of each part: "fill:red; stroke : url(a:b)" gives
// fill "red" and stroke "url(a:b)". Parts with no colon or nothing before it are dropped. Order
// and duplicates are kept, which getValue relies on.
std::vector<Declaration> parseStyle(const QString& style)
{
    std::vector<Declaration> declarations;
    for (const QString& part : style.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(u':');
        if (colon <= 0)
            continue;
        declarations.push_back({part.left(colon).trimmed(), part.mid(colon + 1).trimmed()});
    }
    return declarations;
}

// The spacing of the source text is not restored: "fill: red; stroke: blue;" comes back as
// "fill:red;stroke:blue".
QString formatStyle(const std::vector<Declaration>& declarations)
{
    QString text;
    for (const Declaration& declaration : declarations) {
        if (!text.isEmpty())
            text += u';';
        text += declaration.name + u':' + declaration.value;
    }
    return text;
}

// Nesting and well-formedness first, with the streaming reader, so that the
// tree is never built (nor torn down, which recurses) for a document nested
// deeper than any drawing needs.
bool checkStructure(const QByteArray& bytes, std::string& errorText)
{
    QXmlStreamReader reader(bytes);
    int depth = 0;
    // atEnd() also turns true after a parse error, so malformed text ends the loop too and
    // hasError() below tells the two apart.
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The root counts as depth 1, so 1000 nested elements pass and the 1001st is refused.
            if (++depth > Document::MaxDepth) {
                errorText = "elements nested too deeply";
                return false;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError()) {
        errorText = QStringLiteral("%1 (line %2, column %3)")
                        .arg(reader.errorString())
                        .arg(reader.lineNumber())
                        .arg(reader.columnNumber())
                        .toStdString();
        return false;
    }
    return true;
}

bool isSvgRoot(const QDomElement& root)
{
    // Only the tag as written is compared, so a prefixed root such as "svg:svg" passes; the
    // namespace itself is not looked up.
    const QString name = root.tagName();
    return name == u"svg" || name.endsWith(u":svg");
}

} // namespace

bool Element::isSpecified(const char* name) const
{
    // The second test catches an attribute that is present but empty, which getValue cannot tell
    // from a missing one.
    return !getValue(name).empty() || element_.hasAttribute(QString::fromUtf8(name));
}

std::string Element::getValue(const char* name) const
{
    if (element_.isNull() || name == nullptr)
        return {};
    const QString key = QString::fromUtf8(name);
    if (element_.hasAttribute(QStringLiteral("style"))) {
        const auto declarations = parseStyle(element_.attribute(QStringLiteral("style")));
        // Searched from the back because the last of several equal declarations wins:
        // "fill:red;fill:blue" gives "blue".
        for (auto it = declarations.rbegin(); it != declarations.rend(); ++it)
            if (it->name == key)
                return it->value.toStdString();
    }
    return element_.attribute(key).toStdString();
}

Result Element::setValue(const char* name, const std::string& value)
{
    if (element_.isNull() || name == nullptr || *name == '\0')
        return InvalidArgument;
    const QString key = QString::fromUtf8(name);
    const QString text = QString::fromStdString(value);
    // getValue prefers the style declaration, so when one exists it must be changed there; a new
    // attribute would stay hidden behind it. Duplicates are all set to the same text.
    if (element_.hasAttribute(QStringLiteral("style"))) {
        auto declarations = parseStyle(element_.attribute(QStringLiteral("style")));
        bool found = false;
        for (Declaration& declaration : declarations) {
            if (declaration.name == key) {
                declaration.value = text;
                found = true;
            }
        }
        if (found) {
            element_.setAttribute(QStringLiteral("style"), formatStyle(declarations));
            return Ok;
        }
    }
    element_.setAttribute(key, text);
    return Ok;
}

Result Element::setPaintColor(const char* name, const PaintColor& color)
{
    return setValue(name, Paint::formatColor(color));
}

Result Element::setFloat(const char* name, float value)
{
    // Infinity and NaN have no form as an SVG number, so they are refused before any text is made.
    if (!std::isfinite(value))
        return InvalidArgument;
    char text[64];
    // Nine significant digits are enough to read the same float back; 0.1f is written as
    // 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return setValue(name, text);
}

Result Document::loadFile(const std::wstring& path)
{
    errorText_.clear();
    // Opened by the file layer, which refuses pipes and devices instead of
    // waiting at them; the file object takes the handle over.
    int error = ENOENT;
    // An empty path skips File::open and keeps the ENOENT set above, so it is reported like a
    // missing file.
    const int handle = path.empty() ? File::invalidHandle
                                    : File::open(QString::fromStdWString(path).toStdString(), File::OpenKind::Read, error);
    if (handle < 0) {
        errorText_ = std::strerror(error);
        return OpenFailed;
    }
    QFile file;
    if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // A failed open has not taken the handle over, so it is closed here; after a successful
        // open the QFile closes it on every return.
        File::close(handle);
        errorText_ = file.errorString().toStdString();
        return OpenFailed;
    }
    // Tested before readAll so that an oversized file is never brought into memory; loadData tests
    // the size again on the bytes actually read.
    if (file.size() > MaxFileSize) {
        errorText_ = "the file is larger than 64 MB";
        return ParseFailed;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        errorText_ = file.errorString().toStdString();
        return OpenFailed;
    }
    return loadData(bytes.toStdString());
}

Result Document::loadData(const std::string& text)
{
    errorText_.clear();
    if (static_cast<int64_t>(text.size()) > MaxFileSize) {
        errorText_ = "the document is larger than 64 MB";
        return ParseFailed;
    }
    const QByteArray bytes = QByteArray::fromStdString(text);
    if (!checkStructure(bytes, errorText_))
        return ParseFailed;
    // Built in a local, so a failed parse or a root that is not svg leaves the earlier document in
    // place.
    QDomDocument document;
    QString message;
    int line = 0, column = 0;
    // Without namespace processing, prefixed names ("xlink:href") are kept
    // as written and written back the same way.
    if (!document.setContent(bytes, false, &message, &line, &column)) {
        errorText_ = QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column).toStdString();
        return ParseFailed;
    }
    if (!isSvgRoot(document.documentElement())) {
        errorText_ = "the root element is not svg";
        return NotSvg;
    }
    document_ = std::move(document);
    return Ok;
}

std::string Document::toText() const
{
    // An indent of -1 adds no whitespace; added line breaks could change how text content is
    // drawn.
    return document_.toByteArray(-1).toStdString();
}

Result Document::render(uint32_t width, uint32_t height, QImage& image) const
{
    errorText_.clear();
    if (width == 0 || height == 0 || width > MaxSide || height > MaxSide || document_.isNull())
        return InvalidArgument;
    const QByteArray bytes = document_.toByteArray(-1);

    // No base file: the renderer cannot reach other files.
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, void (*)(gpointer)> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.constData()),
                                  static_cast<gsize>(bytes.size()), &error),
        g_object_unref);
    if (!handle) {
        // The message belongs to the GError, so it is copied before the error is freed.
        errorText_ = error != nullptr ? error->message : "";
        if (error != nullptr)
            g_error_free(error);
        return RenderFailed;
    }
    // Physical units need a resolution: at 96 dpi a length of 1in is 96 pixels.
    rsvg_handle_set_dpi(handle.get(), 96.0);

    QImage picture(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) {
        errorText_ = "out of memory";
        return RenderFailed;
    }
    // A new QImage has uninitialised pixels, and the drawing need not cover all of them.
    picture.fill(Qt::transparent);
    // Cairo's ARGB32 is Qt's premultiplied ARGB32: the same 32-bit words.
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_image_surface_create_for_data(picture.bits(), CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                            static_cast<int>(height), static_cast<int>(picture.bytesPerLine())),
        cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> context(cairo_create(surface.get()), cairo_destroy);
    // cairo_create returns a context in an error state rather than null, and takes over the error
    // of a bad surface, so this one check covers both calls.
    if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
        errorText_ = cairo_status_to_string(cairo_status(context.get()));
        return RenderFailed;
    }
    const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    const gboolean drawn = rsvg_handle_render_document(handle.get(), context.get(), &viewport, &error);
    // The surface writes straight into the pixels of `picture`, so the context and then the
    // surface are released before the picture is moved out.
    context.reset();
    cairo_surface_flush(surface.get());
    surface.reset();
    if (!drawn) {
        errorText_ = error != nullptr ? error->message : "";
        if (error != nullptr)
            g_error_free(error);
        return RenderFailed;
    }
    // Assigned only here, so the caller's image is untouched on failure.
    image = std::move(picture);
    return Ok;
}

} // namespace Platform::Svg
