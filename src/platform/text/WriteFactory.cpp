/*
 * Creates formats, layouts and trimming signs, and keeps one face library and one system font
 * collection for its callers to share.
 */
#include "platform/text/WriteFactory.h"

namespace Platform::Text {

WriteFactory::WriteFactory() : faces_(std::make_shared<FaceLibrary>())
{
}

std::shared_ptr<FontCollection> WriteFactory::systemFontCollection(bool checkForUpdates)
{
    // The lock covers both test and creation, so simultaneous first calls build one collection. An
    // update replaces only the pointer held here; earlier callers keep the collection they have.
    std::lock_guard lock(mutex_);
    if (!system_ || checkForUpdates)
        system_ = FontCollection::createSystem(faces_);
    return system_;
}

std::shared_ptr<TextFormat> WriteFactory::createTextFormat(const std::wstring& family, float size, int weight,
                                                           FontStyle style) const
{
    return std::make_shared<TextFormat>(family, size, weight, style);
}

std::shared_ptr<TextLayout> WriteFactory::createTextLayout(const std::shared_ptr<const TextFormat>& format,
                                                           const std::wstring& text, float maxWidth,
                                                           float maxHeight) const
{
    // The layout's constructor reads the format at once, so a null format gives a null layout.
    if (!format)
        return nullptr;
    return std::make_shared<TextLayout>(format, text, maxWidth, maxHeight);
}

std::shared_ptr<TrimmingSign> WriteFactory::createEllipsisTrimmingSign() const
{
    return std::make_shared<TrimmingSign>();
}

} // namespace Platform::Text
