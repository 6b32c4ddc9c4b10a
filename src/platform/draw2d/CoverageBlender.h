#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>

#include <vector>

namespace Platform::Draw2D {

// A clip rectangle in picture pixels; aliased clips keep whole pixels.
struct DeviceClip {
    QRectF rect;
    bool aliased = true;
};

// Solid fills on 16-bit pictures, done as the painter would but without its
// per-fill cost on deep pictures (which hands every fill of more than a few
// spans to a thread pool): the shape's coverage is rasterised by the same
// rasteriser into the alpha of an 8-bit scratch picture (the one layout whose
// solid fills stay on the calling thread), then the colour is blended
// source-over in 16 bits.
class CoverageBlender {
public:
    // `target` is RGBA64 premultiplied; `color` is premultiplied, 0..65535.
    void fill(QImage& target, const QPainterPath& path, const QTransform& transform,
              const std::vector<DeviceClip>& clips, bool antialias, const QRgba64& color);

private:
    QImage scratch_;
};

} // namespace Platform::Draw2D
