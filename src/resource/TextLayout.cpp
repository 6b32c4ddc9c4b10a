/*
 * Lays out text to measure or trim it. The static functions build on each other: create makes a
 * layout in a 65536-wide box, getSize reads the width from one, and getWidestSize calls getSize
 * for each candidate character and once more for the completed form. Trimming and metrics work on
 * the layout the object holds.
 */
#include "resource/TextLayout.h"

#include "media/Direct2DService.h"
#include "system/Exception.h"

#include <algorithm>
#include <cmath>

namespace Resource {

std::shared_ptr<Platform::Text::TextLayout> TextLayout::create(
    const std::shared_ptr<Platform::Text::TextFormat>& format, const std::wstring& text, size_t length)
{
    // A length beyond the end of the text takes the whole text, since substr stops there.
    const std::wstring part = length == 0 ? text : text.substr(0, length);
    auto layout = Media::Direct2DService::Get().writeFactory->createTextLayout(format, part, 65536, 65536);
    if (!layout)
        throw System::Exception::hresultError("Direct2DService::Get().writeFactory->CreateTextLayout",
                                              "Resource::TextLayout::create", -1, "no text format");
    return layout;
}

int32_t TextLayout::getSize(const std::shared_ptr<Platform::Text::TextFormat>& format, const std::wstring& text)
{
    auto layout = create(format, text);
    // Rounding up keeps the last fraction of a pixel: 41.2 becomes 42.
    return static_cast<int32_t>(std::ceil(layout->metrics().width));
}

int32_t TextLayout::getWidestSize(const std::shared_ptr<Platform::Text::TextFormat>& format, const std::wstring& form,
                                  const std::wstring& characters)
{
    // The widest character in every place.
    wchar_t widest = characters.empty() ? L' ' : characters.front();
    // Below any real width, so the first character is taken even if it measures 0; on a tie the
    // earlier one stays.
    int32_t widestWidth = -1;
    for (const wchar_t c : characters) {
        const int32_t width = getSize(format, std::wstring(1, c));
        if (width > widestWidth) {
            widestWidth = width;
            widest = c;
        }
    }
    // With the form "##:##" and digits of which 8 is widest, "88:88" is measured.
    std::wstring text = form;
    std::replace(text.begin(), text.end(), L'#', widest);
    return getSize(format, text);
}

void TextLayout::setTrimming(int32_t width, const std::shared_ptr<Platform::Text::TrimmingSign>& sign)
{
    auto& object = layout.createResource();
    object->setTrimming(Platform::Text::TrimmingGranularity::Character, sign);
    object->setMaxWidth(static_cast<float>(std::max(width, 0)));
}

Platform::Text::TextMetrics TextLayout::getMetrics()
{
    return layout.createResource()->metrics();
}

} // namespace Resource
