/*
 * Draws a two-channel level meter on a scale of -60 to 0 decibels. procMove turns the control's
 * size and the colour thresholds into cached pixel positions; procPaint combines those with the
 * public level record, and drawBar paints one channel from a pointer into that record. Levels and
 * thresholds are both counted in pixels upward from the bottom edge, so they compare directly. A
 * changed threshold takes effect at the next procMove, a new record at the next procPaint.
 */
#include "component/LevelMeterControl.h"

#include "render/Nearest.h"
#include "resource/TextLayout.h"
#include "window/StyleBrushList.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Component {

namespace {

constexpr float Range = 60.0f;
constexpr int32_t LeftBarX = 2;
// Added to the left bar's width, so it covers the 2 pixels before that bar and the 2 pixels
// between the bars.
constexpr int32_t BarGap = 4;
constexpr int32_t SideMargins = 6;
// One mark pixel per 200 meter pixels, but at least this many.
constexpr int32_t MarkDivisor = 200;
constexpr int32_t SmallestMark = 4;
constexpr int32_t SmallMark = 3;
constexpr int32_t ScaleStep = 5;

int32_t nearestInt(double x)
{
    return Render::nearest(x);
}

} // namespace

LevelMeterControl::LevelMeterControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w,
                                     int32_t h)
    : WindowControlRenderTarget(container, x, y, w, h)
{
    procMove();
}

int32_t LevelMeterControl::levelPosition(int32_t length, float decibel)
{
    // The clamp keeps the result within 0 .. length: on a length of 600, -20 gives 400, -90 gives
    // 0 and +6 gives 600.
    const double fraction = std::clamp((double(decibel) + Range) / Range, 0.0, 1.0);
    return nearestInt(double(length) * fraction);
}

void LevelMeterControl::reset()
{
    level = Render::LevelRecord{};
}

void LevelMeterControl::procMove()
{
    const int32_t height = controlRect.height;
    meterLength = height < 2 ? 1 : height;
    // At a width of 26 each bar gets 10 pixels: the left one covers 2 .. 12, the right one 14 ..
    // 24.
    barWidth = std::max((controlRect.width - SideMargins) / 2, 1);
    rightBarX = barWidth + BarGap;
    markHeight = height / MarkDivisor;
    // A quotient below 4 becomes 3: a height of 600 gives 3, 800 gives 4, 1000 gives 5.
    if (markHeight < SmallestMark)
        markHeight = SmallMark;
    // Without a movie player, a length of 600 puts yellow at 400 and red at 570.
    const int red = moviePlayer ? moviePlayer->levelMeterThresholdRed : -3;
    const int yellow = moviePlayer ? moviePlayer->levelMeterThresholdYellow : -20;
    auto zone = [this](int threshold) {
        return nearestInt(double(meterLength) * (std::clamp(threshold, -60, 0) + Range) / Range);
    };
    yellowPosition = zone(yellow);
    redPosition = zone(red);
}

void LevelMeterControl::drawBar(int32_t x, const float* values)
{
    using Window::StyleBrush;
    auto& brushes = *styleBrushes;
    const int32_t hc = controlRect.height, l = meterLength;
    const int32_t y = yellowPosition, r = redPosition;
    const int32_t p = levelPosition(l, values[Render::LevelRecord::Level]);
    auto segment = [&](int32_t from, int32_t to, StyleBrush brush) {
        // From `from` to `to` pixels above the bottom edge.
        if (to > from)
            fillRectangle(float(x), float(hc - to), float(x + barWidth), float(hc - from), brushes[brush]);
    };
    // First brushes paint up to the level, Second brushes the rest, and the zone holding the level
    // is split. With zones at 400 and 570 on a length of 600, a level at 500 paints 0-400,
    // 400-500, 500-570 and 570-600.
    if (p < y) {
        segment(0, p, StyleBrush::LevelMeterGreenFirst);
        segment(p, y, StyleBrush::LevelMeterGreenSecond);
        segment(y, r, StyleBrush::LevelMeterYellowSecond);
        segment(r, l, StyleBrush::LevelMeterRedSecond);
    } else if (p < r) {
        segment(0, y, StyleBrush::LevelMeterGreenFirst);
        segment(y, p, StyleBrush::LevelMeterYellowFirst);
        segment(p, r, StyleBrush::LevelMeterYellowSecond);
        segment(r, l, StyleBrush::LevelMeterRedSecond);
    } else {
        segment(0, y, StyleBrush::LevelMeterGreenFirst);
        segment(y, r, StyleBrush::LevelMeterYellowFirst);
        segment(r, p, StyleBrush::LevelMeterRedFirst);
        segment(p, l, StyleBrush::LevelMeterRedSecond);
    }
    // Cuts one-pixel lines through the bar at -5, -10 and so on to -55; the two ends of the scale
    // get none.
    for (int32_t n = -ScaleStep; n > -int32_t(Range); n -= ScaleStep) {
        const int32_t at = hc - levelPosition(l, float(n));
        fillRectangle(float(x), float(at), float(x + barWidth), float(at + 1), brushes[StyleBrush::Background]);
    }
    auto mark = [&](float decibel, StyleBrush brush) {
        const int32_t v = levelPosition(l, decibel);
        // The mark hangs down from its level and is cut at the bottom edge, so a value at -60 or
        // lower draws nothing.
        fillRectangle(float(x), float(hc - v), float(x + barWidth), float(hc - std::max(v - markHeight, 0)),
                      brushes[brush]);
    };
    const int32_t hold = levelPosition(l, values[Render::LevelRecord::Peak]);
    mark(values[Render::LevelRecord::Peak], hold < y   ? StyleBrush::LevelMeterGreenFirst
                                            : hold < r ? StyleBrush::LevelMeterYellowFirst
                                                       : StyleBrush::LevelMeterRedFirst);
    // Drawn last and in the background colour, so the RMS appears as a notch, even across the held
    // peak.
    mark(values[Render::LevelRecord::Rms], StyleBrush::Background);
}

void LevelMeterControl::procPaint()
{
    if (!canPaint())
        return;
    using Window::StyleBrush;
    ControlScope scope(*this);
    fillRectangle(0, 0, float(controlRect.width), float(controlRect.height), (*styleBrushes)[StyleBrush::Background]);
    drawBar(LeftBarX, &level.levels[0]);
    drawBar(rightBarX, &level.levels[Render::LevelRecord::RightOffset]);
    if (!hovered || !moviePlayer || !moviePlayer->isPlaying())
        return;
    auto format = textFormats->formats[Resource::TextFormatList::LevelMeter].format.createResource();
    for (int32_t n = 0; n > -int32_t(Range); n -= ScaleStep) {
        const std::wstring text = std::to_wstring(n);
        Resource::TextLayout layout;
        layout.layout.set(Resource::TextLayout::create(format, text));
        const auto metrics = layout.getMetrics();
        const int32_t x = controlRect.width - int32_t(std::ceil(metrics.width)) - 1;
        // The text's top edge sits at its level, which keeps the 0 inside the control.
        const int32_t y = controlRect.height - levelPosition(meterLength, float(n));
        const auto& platformLayout = *layout.layout.createResource();
        auto draw = [&](int32_t dx, int32_t dy, StyleBrush brush) {
            target->drawTextLayout({float(origin.x + x + dx), float(origin.y + y + dy)}, platformLayout,
                                   (*styleBrushes)[brush]);
        };
        // Four copies shifted by one pixel form an outline against the lit bars; the text itself
        // has to follow them.
        for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
            draw(dx, dy, StyleBrush::Background);
        draw(0, 0, StyleBrush::Text);
    }
}

} // namespace Component
