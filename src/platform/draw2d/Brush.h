#pragma once

#include "platform/draw2d/Types.h"

#include <vector>

class QBrush;

namespace Platform::Draw2D {

// What fills or strokes a shape. Brushes are independent of the target they
// were made for and may be shared between targets of one thread.
class Brush {
public:
    virtual ~Brush() = default;

    float opacity() const { return opacity_; }
    void setOpacity(float opacity) { opacity_ = opacity; }

    // The brush for the painter, with the opacity folded in.
    virtual QBrush toQBrush() const = 0;

private:
    float opacity_ = 1.0f;
};

class SolidColorBrush : public Brush {
public:
    explicit SolidColorBrush(const ColorF& color) : color_(color) {}

    const ColorF& color() const { return color_; }
    void setColor(const ColorF& color) { color_ = color; }

    QBrush toQBrush() const override;

private:
    ColorF color_;
};

struct GradientStop {
    float position = 0;
    ColorF color;
};

enum class ExtendMode { Clamp, Wrap, Mirror };

// Colours along a line from the start point to the end point; before the
// start and after the end the extend mode applies.
class LinearGradientBrush : public Brush {
public:
    LinearGradientBrush(std::vector<GradientStop> stops, ExtendMode extend);

    const std::vector<GradientStop>& stops() const { return stops_; }
    PointF startPoint() const { return start_; }
    PointF endPoint() const { return end_; }
    void setStartPoint(PointF point) { start_ = point; }
    void setEndPoint(PointF point) { end_ = point; }

    QBrush toQBrush() const override;

private:
    std::vector<GradientStop> stops_;
    ExtendMode extend_;
    PointF start_;
    PointF end_;
};

} // namespace Platform::Draw2D
