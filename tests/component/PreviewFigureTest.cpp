// Figures as the preview renders them: "角を丸くする" rounds corners, and a
// figure without corners (the circle) draws with it ticked exactly as
// without.
#include "PreviewFixture.h"

#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Test::PreviewFixture;

// The figure list's circle.
constexpr int CircleFigure = 1;

// The number of pixels of the frame brighter than the background.
int litPixels(const QImage& frame)
{
    int lit = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            lit += qGray(frame.pixel(x, y)) > 128;
    return lit;
}

} // namespace

TEST(PreviewFigure, ACircleWithRoundedCornersTickedDrawsAsWithout)
{
    struct Case {
        const char* name;
        double aspect;
        double lineWidth;
    };
    const Case cases[] = {
        {"filled", 0, 4000},
        {"filled, narrowed", 40, 4000},
        {"outlined", 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewFixture fx;
        const Edit::ObjectPtr object = fx.addSquare(0, "ffffff", 100);
        auto& figure = dynamic_cast<Effect::FigureLoad&>(*object->effects.at(0));
        figure.figure.value = CircleFigure;
        figure.aspect.setValueAt(c.aspect, 0);
        figure.lineWidth.setValueAt(c.lineWidth, 0);
        figure.rounded.value = 0;
        const QImage plain = fx.directRender(0);
        figure.rounded.value = 1;
        const QImage rounded = fx.directRender(0);
        ::Test::saveScreenshot(rounded, std::string("figure-circle-rounded-") + c.name);
        // The circle is there, and the tick changes no pixel of it.
        const int plainLit = litPixels(plain);
        EXPECT_GT(plainLit, 0);
        EXPECT_EQ(litPixels(rounded), plainLit);
        EXPECT_TRUE(rounded == plain) << "the ticked circle differs";
        // The frame's centre is inside the circle's fill or its hole.
        const QRgb centre = rounded.pixel(rounded.width() / 2, rounded.height() / 2);
        EXPECT_EQ(qGray(centre) > 128, c.lineWidth > 50) << std::hex << centre;
    }
}
