#pragma once

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QRect>

class QMouseEvent;
class QWidget;

namespace Window {

// Resizes a window without a system frame from a band of `border` pixels
// along its edges: the pointer over the band shows the resize cursor of its
// edge, and a left press there resizes the window until the release, by the
// desktop's own resize where it offers one, else by following the pointer.
// Presses in the band reach nothing else. A maximised window is not resized.
// Watches the window it is made for; main thread only.
class FrameResizer : public QObject {
public:
    FrameResizer(QWidget* window, int border);

    // The edges of the band under a point of the window (none: inside).
    Qt::Edges edgesAt(QPoint at) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool press(QMouseEvent* event);
    void hover(QPoint at);

    QWidget* window_;
    int border_;
    // The resize followed here: the edges, the pointer and the window's
    // geometry at the press.
    Qt::Edges resizing_;
    QPoint pressPoint_;
    QRect pressGeometry_;
    // The cursor the band replaced while the pointer is over it.
    bool cursorSet_ = false;
    QCursor savedCursor_;
};

} // namespace Window
