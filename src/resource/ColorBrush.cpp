/*
 * Turns colours, given directly or looked up in the style settings by key, into shared solid and
 * gradient brushes. Each style form reads the setting during the call and passes the colours to
 * the matching create, so a changed setting reaches a brush only when the form is called again.
 * The render target plays no part in building a brush, and null will do for it.
 */
#include "resource/ColorBrush.h"

#include "media/Color.h"
#include "resource/StyleSettings.h"

#include <algorithm>

namespace Resource {

Platform::Draw2D::ColorF toColorF(const Media::ColorRGBA& color)
{
    return {color.r, color.g, color.b, color.a};
}

std::shared_ptr<Platform::Draw2D::SolidColorBrush> ColorBrush::create(const Media::RenderTarget*,
                                                                      const Media::ColorRGBA& color)
{
    return std::make_shared<Platform::Draw2D::SolidColorBrush>(toColorF(color));
}

void ColorBrush::createFromStyle(const Media::RenderTarget* holder, std::string_view key,
                                 std::shared_ptr<Platform::Draw2D::SolidColorBrush>* out)
{
    *out = create(holder, StyleSettings::color(key));
}

void ColorBrush::createFromStyleList(const Media::RenderTarget* holder, std::string_view key, size_t index,
                                     std::shared_ptr<Platform::Draw2D::SolidColorBrush>* out)
{
    // Of three colours, index 5 gives the last, element 2. The clamp counts on the list holding at
    // least one colour.
    const auto colors = StyleSettings::colorList(key);
    *out = create(holder, colors[std::min(index, colors.size() - 1)]);
}

std::shared_ptr<Platform::Draw2D::LinearGradientBrush> GradientBrush::create(const Media::RenderTarget*,
                                                                             const Media::ColorRGBA& start,
                                                                             const Media::ColorRGBA& end)
{
    // The stops sit at the two ends of the gradient line, and Clamp continues the end colours
    // beyond them.
    return std::make_shared<Platform::Draw2D::LinearGradientBrush>(
        std::vector<Platform::Draw2D::GradientStop>{{0.0f, toColorF(start)}, {1.0f, toColorF(end)}},
        Platform::Draw2D::ExtendMode::Clamp);
}

void GradientBrush::createFromStyle(const Media::RenderTarget* holder, std::string_view key,
                                    std::shared_ptr<Platform::Draw2D::LinearGradientBrush>* out)
{
    // Colours between the first and the last are ignored, and a list of one gives both ends the
    // same colour.
    const auto colors = StyleSettings::colorList(key);
    *out = create(holder, colors.front(), colors.back());
}

void GradientBrush::createFadeFromStyle(const Media::RenderTarget* holder, std::string_view key, float factor,
                                        std::shared_ptr<Platform::Draw2D::LinearGradientBrush>* out)
{
    const Media::ColorRGBA end = StyleSettings::colorList(key).back();
    Media::ColorRGBA start = end;
    // Only the alpha changes, so the fade keeps its hue: an end alpha of 0.8 with factor 0.25
    // starts at 0.2.
    start.a *= factor;
    *out = create(holder, start, end);
}

} // namespace Resource
