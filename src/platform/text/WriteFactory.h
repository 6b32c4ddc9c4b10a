#pragma once

#include "platform/text/FaceLibrary.h"
#include "platform/text/FontCollection.h"
#include "platform/text/TextFormat.h"
#include "platform/text/TextLayout.h"

#include <memory>
#include <mutex>

namespace Platform::Text {

// The text layer's entry point: the installed fonts (scanned once, on first
// request) and the interface text objects. Thread-safe.
class WriteFactory {
public:
    WriteFactory();

    // The installed fonts; scanned again only when `checkForUpdates` is set.
    std::shared_ptr<FontCollection> systemFontCollection(bool checkForUpdates = false);
    const std::shared_ptr<FaceLibrary>& faceLibrary() const { return faces_; }

    std::shared_ptr<TextFormat> createTextFormat(const std::wstring& family, float size, int weight = 400,
                                                 FontStyle style = FontStyle::Normal) const;
    std::shared_ptr<TextLayout> createTextLayout(const std::shared_ptr<const TextFormat>& format,
                                                 const std::wstring& text, float maxWidth, float maxHeight) const;
    std::shared_ptr<TrimmingSign> createEllipsisTrimmingSign() const;

private:
    std::shared_ptr<FaceLibrary> faces_;
    std::mutex mutex_;
    std::shared_ptr<FontCollection> system_;
};

} // namespace Platform::Text
