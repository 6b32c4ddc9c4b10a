/*
 * Fills a path with one colour on a 16-bit picture in two passes. The first paints the shape in
 * black, moved to the origin, into an 8-bit scratch picture whose alpha then holds the coverage.
 * The second walks the same box in the target and blends the colour by that coverage. The scratch
 * picture is kept between calls, so one blender must not run two fills at once.
 */
#include "platform/draw2d/CoverageBlender.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace Platform::Draw2D {

void CoverageBlender::fill(QImage& target, const QPainterPath& path, const QTransform& transform,
                           const std::vector<DeviceClip>& clips, bool antialias, const QRgba64& color)
{
    if (path.isEmpty() || color.alpha() == 0)
        return;
    // The pixels the shape can touch: its control box, one pixel wider for
    // antialiasing, cut to the picture and the clips.
    QRectF reach = transform.mapRect(path.controlPointRect()).adjusted(-1, -1, 1, 1);
    for (const DeviceClip& clip : clips)
        reach = reach.intersected(clip.rect.adjusted(-1, -1, 1, 1));
    const QRect box = reach.toAlignedRect().intersected(target.rect());
    if (box.isEmpty())
        return;

    // Each side only grows: a 100x20 box followed by a 50x40 one leaves a 100x40 scratch picture.
    if (scratch_.width() < box.width() || scratch_.height() < box.height())
        scratch_ = QImage(std::max(box.width(), scratch_.width()), std::max(box.height(), scratch_.height()),
                          QImage::Format_ARGB32_Premultiplied);
    // Earlier fills leave their coverage behind, so the part used now is cleared, at 4 bytes a
    // pixel.
    for (int y = 0; y < box.height(); ++y)
        std::memset(scratch_.scanLine(y), 0, static_cast<size_t>(box.width()) * 4);
    {
        QPainter painter(&scratch_);
        painter.setRenderHint(QPainter::Antialiasing, antialias);
        // The scratch picture may be larger than the box; later clips intersect with this one.
        painter.setClipRect(QRect(0, 0, box.width(), box.height()));
        const QPointF shift(-box.x(), -box.y());
        for (const DeviceClip& clip : clips) {
            if (clip.aliased)
                painter.setClipRect(clip.rect.toRect().translated(shift.toPoint()), Qt::IntersectClip);
            else
                painter.setClipRect(clip.rect.translated(shift), Qt::IntersectClip);
        }
        // The shift comes after the shape's own transform, so it is in whole picture pixels and
        // keeps the antialiasing phase.
        painter.setTransform(transform * QTransform::fromTranslate(shift.x(), shift.y()));
        painter.fillPath(path, Qt::black);
    }

    const uint32_t r = color.red(), g = color.green(), b = color.blue(), a = color.alpha();
    for (int y = 0; y < box.height(); ++y) {
        const auto* coverage = reinterpret_cast<const QRgb*>(scratch_.constScanLine(y));
        auto* pixel = reinterpret_cast<QRgba64*>(target.scanLine(box.y() + y)) + box.x();
        for (int x = 0; x < box.width(); ++x) {
            const uint32_t c = qAlpha(coverage[x]);
            if (c == 0)
                continue;
            if (c == 255 && a == 65535) {
                pixel[x] = color;
                continue;
            }
            // Widens 0..255 to 0..65535 exactly, as 255 * 257 = 65535.
            const uint32_t c16 = c * 257;
            auto scale = [c16](uint32_t v) { return static_cast<uint32_t>((static_cast<uint64_t>(v) * c16 + 32767) / 65535); };
            const uint32_t sa = scale(a);
            const uint32_t keep = 65535 - sa;
            const QRgba64 d = pixel[x];
            // With premultiplied input no sum passes 65535. Coverage 128 of an opaque colour gives
            // sa 32896 and keep 32639, so an opaque pixel stays at 32896 + 32639 = 65535.
            auto over = [keep](uint32_t s, uint32_t dst) {
                return static_cast<uint16_t>(s + (static_cast<uint64_t>(dst) * keep + 32767) / 65535);
            };
            pixel[x] = QRgba64::fromRgba64(over(scale(r), d.red()), over(scale(g), d.green()), over(scale(b), d.blue()),
                                           over(sa, d.alpha()));
        }
    }
}

} // namespace Platform::Draw2D
