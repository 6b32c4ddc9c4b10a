#pragma once

#include "media/Color.h"

#include "platform/draw2d/Brush.h"

#include <memory>
#include <string_view>

namespace Media {
class RenderTarget;
}

namespace Resource {

// Solid brushes, from a colour or from the [Color] style settings. The
// holder is the window whose drawing the brush serves; the style forms store
// the brush through a generator's out pointer.
struct ColorBrush {
    static std::shared_ptr<Platform::Draw2D::SolidColorBrush> create(const Media::RenderTarget* target,
                                                                     const Media::ColorRGBA& color);
    static void createFromStyle(const Media::RenderTarget* holder, std::string_view key,
                                std::shared_ptr<Platform::Draw2D::SolidColorBrush>* out);
    // The element at `index` of the key's list, the last one past its end.
    static void createFromStyleList(const Media::RenderTarget* holder, std::string_view key, size_t index,
                                    std::shared_ptr<Platform::Draw2D::SolidColorBrush>* out);
};

// Two-colour linear gradients; the drawing code sets the end points.
struct GradientBrush {
    static std::shared_ptr<Platform::Draw2D::LinearGradientBrush> create(const Media::RenderTarget* target,
                                                                         const Media::ColorRGBA& start,
                                                                         const Media::ColorRGBA& end);
    // From the key's first to its last colour.
    static void createFromStyle(const Media::RenderTarget* holder, std::string_view key,
                                std::shared_ptr<Platform::Draw2D::LinearGradientBrush>* out);
    // From the key's last colour with its alpha times `factor` to that colour.
    static void createFadeFromStyle(const Media::RenderTarget* holder, std::string_view key, float factor,
                                    std::shared_ptr<Platform::Draw2D::LinearGradientBrush>* out);
};

Platform::Draw2D::ColorF toColorF(const Media::ColorRGBA& color);

} // namespace Resource
