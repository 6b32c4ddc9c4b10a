/*
 * Lays a text out and returns its measured size, each side rounded up: 41.2 by 16.0 gives 42 by
 * 16.
 */
#include "window/TextSize.h"

#include "resource/TextLayout.h"

#include <cmath>

namespace Window {

TextSize measureText(const std::shared_ptr<Platform::Text::TextFormat>& format, const std::wstring& text)
{
    Resource::TextLayout layout;
    layout.layout.set(Resource::TextLayout::create(format, text));
    const Platform::Text::TextMetrics metrics = layout.getMetrics();
    return {static_cast<int32_t>(std::ceil(metrics.width)), static_cast<int32_t>(std::ceil(metrics.height))};
}

} // namespace Window
