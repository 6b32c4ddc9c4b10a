/*
 * Filters one window's events and turns its border band into a resize handle. While no resize is
 * in progress, moves only update the cursor. A left press in the band first asks the desktop to
 * resize; if that is not possible, the edges, pointer and geometry are recorded. From then on a
 * non-empty resizing_ makes each move compute a new geometry from that record, until a button
 * release clears it.
 */
#include "window/FrameResizer.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace Window {

namespace {

// Expects at least one edge; an empty set would give the vertical cursor.
Qt::CursorShape shapeFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // Top-left and bottom-right share the falling diagonal.
        const bool falling = bool(edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

FrameResizer::FrameResizer(QWidget* window, int border) : QObject(window), window_(window), border_(border)
{
    // Without tracking, Qt sends moves only while a button is held, so hovering would go unseen.
    window_->setMouseTracking(true);
    window_->installEventFilter(this);
}

Qt::Edges FrameResizer::edgesAt(QPoint at) const
{
    Qt::Edges edges;
    if (window_->isMaximized() || window_->isFullScreen())
        return edges;
    // With border 4 and width 800, x up to 3 is left and x from 796 is right.
    if (at.x() < border_)
        edges |= Qt::LeftEdge;
    else if (at.x() >= window_->width() - border_)
        edges |= Qt::RightEdge;
    if (at.y() < border_)
        edges |= Qt::TopEdge;
    else if (at.y() >= window_->height() - border_)
        edges |= Qt::BottomEdge;
    return edges;
}

void FrameResizer::hover(QPoint at)
{
    const Qt::Edges edges = edgesAt(at);
    if (edges) {
        // Saved only on entry: moving from an edge to a corner would otherwise save a resize
        // cursor.
        if (!cursorSet_) {
            savedCursor_ = window_->cursor();
            cursorSet_ = true;
        }
        window_->setCursor(shapeFor(edges));
    } else if (cursorSet_) {
        cursorSet_ = false;
        window_->setCursor(savedCursor_);
    }
}

bool FrameResizer::press(QMouseEvent* event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if (!edges)
        return false;
    if (event->button() != Qt::LeftButton)
        return true;
    // The desktop resizes the window itself where it can, as it would from
    // its own frame.
    if (QWindow* handle = window_->windowHandle(); handle && handle->startSystemResize(edges))
        return true;
    resizing_ = edges;
    pressPoint_ = event->globalPosition().toPoint();
    pressGeometry_ = window_->geometry();
    return true;
}

bool FrameResizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return press(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (!resizing_) {
            hover(move->position().toPoint());
            return false;
        }
        const QPoint d = move->globalPosition().toPoint() - pressPoint_;
        // Starting from the geometry at the press keeps the edge aligned with the pointer after a
        // drag past the minimum size.
        QRect r = pressGeometry_;
        const QSize least = window_->minimumSize();
        // QRect's right is left + width - 1: with left 100, right 399 and least width 200, left
        // stops at 200.
        if (resizing_ & Qt::LeftEdge)
            r.setLeft(std::min(r.left() + d.x(), r.right() + 1 - least.width()));
        if (resizing_ & Qt::RightEdge)
            r.setRight(std::max(r.right() + d.x(), r.left() - 1 + least.width()));
        if (resizing_ & Qt::TopEdge)
            r.setTop(std::min(r.top() + d.y(), r.bottom() + 1 - least.height()));
        if (resizing_ & Qt::BottomEdge)
            r.setBottom(std::max(r.bottom() + d.y(), r.top() - 1 + least.height()));
        window_->setGeometry(r);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // The release of a press made elsewhere still reaches its receiver.
        if (!resizing_)
            return false;
        resizing_ = {};
        return true;
    case QEvent::Leave:
        // A point just inside the band counts as no edge, so the saved cursor returns.
        hover(QPoint(border_, border_));
        return false;
    default:
        return false;
    }
}

} // namespace Window
