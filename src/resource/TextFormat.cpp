/*
 * Sets up the interface's text formats without creating them: the list's constructor only installs
 * a generator in each entry, and the style font is read when that generator runs. Line height and
 * trimming sign follow the same pattern, worked out on the first request and then kept in the
 * TextFormat.
 */
#include "resource/TextFormat.h"

#include "media/Direct2DService.h"
#include "resource/StyleSettings.h"
#include "resource/TextLayout.h"

namespace Resource {

std::shared_ptr<Platform::Text::TextFormat> TextFormat::create(const std::wstring& family, float size)
{
    return Media::Direct2DService::Get().writeFactory->createTextFormat(family, size, 400,
                                                                        Platform::Text::FontStyle::Normal);
}

float TextFormat::getLineHeight()
{
    // Zero marks a height not measured yet; the measurement below lays out an empty text with this
    // format.
    if (lineHeight != 0)
        return lineHeight;
    TextLayout layout;
    layout.layout.set(TextLayout::create(format.createResource(), L"", 0));
    lineHeight = layout.getMetrics().height;
    return lineHeight;
}

std::wstring TextFormat::getName()
{
    return format.createResource()->familyName();
}

const std::shared_ptr<Platform::Text::TrimmingSign>& TextFormat::getTrimmingSign()
{
    if (!trimmingSign)
        trimmingSign = Media::Direct2DService::Get().writeFactory->createEllipsisTrimmingSign();
    return trimmingSign;
}

TextFormatList::TextFormatList()
{
    // Indexed by TextFormatList::Index, so the order must match that enum.
    static const char* const keys[10] = {"Control",     "",         "EditControl", "LayerObject", "PreviewTime",
                                         "TimeGauge",   "LevelMeter", "Footer",    "TextEdit",    "Log"};
    for (size_t i = 0; i < formats.size(); ++i) {
        // Derived from Control when generated: a Control size of 15 gives 12. The lambda holds
        // this, so the list must stay at its address.
        if (i == ControlSmall) {
            formats[i].format.generator = [this](std::shared_ptr<Platform::Text::TextFormat>* out) {
                TextFormat& control = formats[Control];
                *out = TextFormat::create(control.getName(), control.format.createResource()->fontSize() * 0.8f);
            };
            continue;
        }
        formats[i].format.generator = [key = keys[i]](std::shared_ptr<Platform::Text::TextFormat>* out) {
            const StyleSettings::FontSpec fontSpec = StyleSettings::font(key);
            *out = TextFormat::create(fontSpec.family, fontSpec.size);
        };
    }
}

} // namespace Resource
