#pragma once

#include "media/RenderTarget.h"

namespace Component {

// Shapes at exact positions inside a control, in its own coordinates and
// without the half-pixel shift of the integer drawing calls: curves, round
// marks and the handles drawn over them.
void drawExactLine(Media::RenderTarget& on, float x0, float y0, float x1, float y1,
                   const Platform::Draw2D::Brush& brush, float width = 1.0f);
void fillCircle(Media::RenderTarget& on, float x, float y, float radius, const Platform::Draw2D::Brush& brush);
void drawCircle(Media::RenderTarget& on, float x, float y, float radius, const Platform::Draw2D::Brush& brush,
                float width);

} // namespace Component
