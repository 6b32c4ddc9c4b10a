#pragma once

#include "media/ComResource.h"

#include "platform/text/TextLayout.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Resource {

// An interface text laid out with a format; filled directly when made.
class TextLayout {
public:
    // A layout of the text (the first `length` characters; 0 = all) with
    // the largest box, 65536 × 65536.
    static std::shared_ptr<Platform::Text::TextLayout> create(
        const std::shared_ptr<Platform::Text::TextFormat>& format, const std::wstring& text, size_t length = 0);
    // The text's width without trailing space, rounded up.
    static int32_t getSize(const std::shared_ptr<Platform::Text::TextFormat>& format, const std::wstring& text);
    // The width of the widest text of a form: each '#' of `form` stands for
    // any one of `characters`, every other character for itself.
    static int32_t getWidestSize(const std::shared_ptr<Platform::Text::TextFormat>& format, const std::wstring& form,
                                 const std::wstring& characters);

    // Cuts the text at `width` with the sign, character by character.
    void setTrimming(int32_t width, const std::shared_ptr<Platform::Text::TrimmingSign>& sign);
    Platform::Text::TextMetrics getMetrics();

    Media::ComResource<Platform::Text::TextLayout> layout;
};

} // namespace Resource
