#pragma once

#include <vector>

class QPen;

namespace Platform::Draw2D {

enum class CapStyle { Flat, Square, Round, Triangle };
enum class LineJoin { Miter, Bevel, Round, MiterOrBevel };
enum class DashStyle { Solid, Dash, Dot, DashDot, DashDotDot, Custom };

struct StrokeStyleProperties {
    CapStyle startCap = CapStyle::Flat;
    CapStyle endCap = CapStyle::Flat;
    CapStyle dashCap = CapStyle::Flat;
    LineJoin lineJoin = LineJoin::Miter;
    // Ratio of the miter length to half the stroke width.
    float miterLimit = 10.0f;
    DashStyle dashStyle = DashStyle::Solid;
    // In multiples of the stroke width.
    float dashOffset = 0.0f;

    bool operator==(const StrokeStyleProperties&) const = default;
};

// How lines are stroked: caps, joins and dashes. Dash and gap lengths are in
// multiples of the stroke width. Immutable once made.
class StrokeStyle {
public:
    // `dashes` is used only with DashStyle::Custom; an odd count repeats the
    // list, as the pattern must alternate dash and gap.
    explicit StrokeStyle(const StrokeStyleProperties& properties, std::vector<float> dashes = {});

    const StrokeStyleProperties& properties() const { return properties_; }
    // The dash and gap lengths in use (empty for solid lines).
    const std::vector<float>& dashes() const { return dashes_; }

    // Sets caps, join, miter limit and dash pattern of a pen.
    void applyTo(QPen& pen) const;

private:
    StrokeStyleProperties properties_;
    std::vector<float> dashes_;
};

// The pen of a stroke with no style: flat caps, miter joins, limit 10, solid.
void applyDefaultStroke(QPen& pen);

} // namespace Platform::Draw2D
