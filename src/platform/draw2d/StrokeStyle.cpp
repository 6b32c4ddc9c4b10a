#include "platform/draw2d/StrokeStyle.h"

#include <QPen>
#include <QVector>

namespace Platform::Draw2D {
namespace {

Qt::PenCapStyle toQt(CapStyle cap)
{
    switch (cap) {
    case CapStyle::Square: return Qt::SquareCap;
    case CapStyle::Round: return Qt::RoundCap;
    // Qt has no triangle cap; a square cap reaches as far.
    case CapStyle::Triangle: return Qt::SquareCap;
    case CapStyle::Flat:
    default: return Qt::FlatCap;
    }
}

Qt::PenJoinStyle toQt(LineJoin join)
{
    switch (join) {
    case LineJoin::Bevel: return Qt::BevelJoin;
    case LineJoin::Round: return Qt::RoundJoin;
    // Bevel where the miter would pass the limit.
    case LineJoin::MiterOrBevel: return Qt::SvgMiterJoin;
    // A miter clipped at the limit.
    case LineJoin::Miter:
    default: return Qt::MiterJoin;
    }
}

std::vector<float> predefinedDashes(DashStyle style)
{
    switch (style) {
    case DashStyle::Dash: return {2, 2};
    case DashStyle::Dot: return {0, 2};
    case DashStyle::DashDot: return {2, 2, 0, 2};
    case DashStyle::DashDotDot: return {2, 2, 0, 2, 0, 2};
    default: return {};
    }
}

} // namespace

StrokeStyle::StrokeStyle(const StrokeStyleProperties& properties, std::vector<float> dashes)
    : properties_(properties)
{
    if (properties.dashStyle == DashStyle::Custom) {
        dashes_ = std::move(dashes);
        for (float& length : dashes_) {
            if (!(length >= 0)) // negative or NaN lengths would stall the dasher
                length = 0;
        }
        if (dashes_.size() % 2 == 1) {
            auto copy = dashes_;
            dashes_.insert(dashes_.end(), copy.begin(), copy.end());
        }
        float total = 0;
        for (float length : dashes_)
            total += length;
        if (!(total > 0)) // a pattern of zero length draws as a solid line
            dashes_.clear();
    } else {
        dashes_ = predefinedDashes(properties.dashStyle);
    }
}

void StrokeStyle::applyTo(QPen& pen) const
{
    pen.setCapStyle(toQt(dashes_.empty() ? properties_.startCap : properties_.dashCap));
    pen.setJoinStyle(toQt(properties_.lineJoin));
    pen.setMiterLimit(properties_.miterLimit);
    if (dashes_.empty()) {
        pen.setStyle(Qt::SolidLine);
        return;
    }
    QVector<qreal> pattern;
    pattern.reserve(static_cast<int>(dashes_.size()));
    for (float length : dashes_) {
        // Qt ignores a zero-length entry; a tiny dash keeps dots visible with
        // round and square caps, as they should be.
        pattern.append(length > 0 ? length : 1e-4);
    }
    pen.setDashPattern(pattern);
    pen.setDashOffset(properties_.dashOffset);
}

void applyDefaultStroke(QPen& pen)
{
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10.0);
    pen.setStyle(Qt::SolidLine);
}

} // namespace Platform::Draw2D
