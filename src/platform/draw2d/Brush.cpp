/*
 * Turns the brushes' own colours, stops and opacity into Qt brushes. Each conversion builds a new
 * QBrush from the current fields, so later changes to a brush show only in the next one. Colour
 * parts and stop positions are brought into 0..1 on the way.
 */
#include "platform/draw2d/Brush.h"

#include <QBrush>
#include <QColor>
#include <QLinearGradient>

#include <algorithm>
#include <cmath>

namespace Platform::Draw2D {
namespace {

float unit(float value)
{
    if (!(value >= 0)) // negative or NaN
        return 0;
    return std::min(value, 1.0f);
}

QColor toQColor(const ColorF& color, float opacity)
{
    // Opacity scales alpha alone: alpha 0.5 at opacity 0.5 gives 0.25.
    return QColor::fromRgbF(unit(color.r), unit(color.g), unit(color.b), unit(color.a) * unit(opacity));
}

} // namespace

QBrush SolidColorBrush::toQBrush() const
{
    return QBrush(toQColor(color_, opacity()));
}

LinearGradientBrush::LinearGradientBrush(std::vector<GradientStop> stops, ExtendMode extend)
    : stops_(std::move(stops)), extend_(extend)
{
    // Qt expects stops in ascending order; stops at the same position keep the caller's order,
    // which decides the colours on either side of a hard edge.
    std::stable_sort(stops_.begin(), stops_.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
}

QBrush LinearGradientBrush::toQBrush() const
{
    QLinearGradient gradient(start_.x, start_.y, end_.x, end_.y);
    switch (extend_) {
    case ExtendMode::Wrap: gradient.setSpread(QGradient::RepeatSpread); break;
    case ExtendMode::Mirror: gradient.setSpread(QGradient::ReflectSpread); break;
    case ExtendMode::Clamp:
    default: gradient.setSpread(QGradient::PadSpread); break;
    }
    QGradientStops qstops;
    for (const GradientStop& stop : stops_)
        qstops.append({unit(stop.position), toQColor(stop.color, opacity())});
    // Without stops Qt would fall back to its black-to-white default.
    if (qstops.isEmpty())
        qstops.append({0.0, QColor(0, 0, 0, 0)});
    gradient.setStops(qstops);
    return QBrush(gradient);
}

} // namespace Platform::Draw2D
