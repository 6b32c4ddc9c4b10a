#pragma once

#include "edit/FrameZoom.h"
#include "window/WindowControl.h"

#include <functional>

namespace Control {

// A seek bar with a knob and two marked ranges (the player bar's). It
// never moves itself: presses and knob drags request a position through
// the position callback, and the owner sets the position again.
class TrackBarControl : public Window::WindowControlRenderTarget {
public:
    TrackBarControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h);

    void procPaint() override;
    void procMove() override;
    void procLButtonDown(int32_t x, int32_t y) override;

    // The range becomes min(n, 0)..max(n, 0).
    void setLength(int32_t n);
    void setFirstRange(int32_t start, int32_t end);
    void setSecondRange(int32_t start, int32_t end);
    // Asks for the position (clamped into the range) unless it is the
    // current one; `passThrough` goes to the callback unchanged.
    void requestPosition(int32_t position, int32_t passThrough = 0);

    class BarMouse : public Window::WindowMouse {
    public:
        explicit BarMouse(TrackBarControl& bar);
        void procLButtonDown(int32_t x, int32_t y) override;
        void procMouseDrag(int32_t dx, int32_t dy) override;
        void procMouseEnter() override { bar.procPaint(); }
        void procMouseLeave() override { bar.procPaint(); }
        void procPressEnd() override { bar.procPaint(); }

        TrackBarControl& bar;
        Window::Rect rect;
    };

    int32_t rangeMinimum = 0;
    int32_t rangeMaximum = 0;
    int32_t position = 0;
    int32_t firstStart = 0, firstEnd = 0;
    int32_t secondStart = 0, secondEnd = 0;
    int32_t usableWidth = 0;
    float knobHalfWidth = 0;
    float margin = 0;
    float positionFraction = 0;
    float knobX = 0;
    float firstStartFraction = 0, firstEndFraction = 0, secondStartFraction = 0, secondEndFraction = 0;
    float firstStartX = 0, firstEndX = 0, secondStartX = 0, secondEndX = 0;
    std::function<void(TrackBarControl*, int32_t, int32_t)> positionCallback;
    BarMouse knob;
    int32_t dragStartPosition = 0;

private:
    float fractionOf(int32_t value) const;
    void updateGeometry();
    void drawEndMark(float x);
};

// The row of cells that shows and sets the timeline's horizontal zoom: lit
// cells up to the current level; a press or drag picks the level under the
// pointer (between two levels in proportion), the wheel steps one level.
class ZoomGaugeControl : public Window::WindowControlRenderTarget {
public:
    ZoomGaugeControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h);

    void procPaint() override;
    void procMove() override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procMouseMove(int32_t x, int32_t y) override;
    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void procMouseEnter() override { procPaint(); }
    void procMouseLeave() override { procPaint(); }
    void procHover() override;

    // The zoom under a pointer x relative to the gauge.
    Edit::FrameZoom zoomAt(int32_t x) const;
    void applyZoom(const Edit::FrameZoom& zoom);

    // The owner's current zoom; the lit cells follow it here, so that no
    // owner can set the one and forget the other.
    void setZoom(int value);
    int zoomValue() const { return zoom.value; }
    int litCellCount() const { return litCells; }

    int32_t cellCount = static_cast<int32_t>(Edit::FrameZoom::levels.size()) - 1;
    int32_t cellWidth = 1;
    int32_t leftOffset = 0;
    std::function<void(ZoomGaugeControl*, const Edit::FrameZoom&)> zoomCallback;

private:
    Edit::FrameZoom zoom;
    // Cells lit from the left: the zoom's level index in the level table.
    int32_t litCells = 0;
};

} // namespace Control
