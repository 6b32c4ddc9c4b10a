#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace Window {

// Every floating window and every dialog or box of the program lies wholly
// inside the available area of a screen, the frame the desktop draws around
// it included, so that its title bar and its edges can always be reached.
// This is the one home of that rule; main thread only.

// The frame the desktop draws around the top-level window: its own once the
// desktop framed it, or the one the desktop announced it will give it;
// before that, the frame the desktop gave the program's other windows that
// it did not maximise (title bar included); none for a frameless window.
QMargins desktopFrameMargins(const QWidget* window);

// The top-left corner of the frame the desktop drew around the shown
// window: the place the window is put back at (see placeFrameAt). The
// window's own corner while the desktop reports no frame around it.
QPoint frameCorner(const QWidget* window);

// The frame rectangle moved into the area and, where it is larger, shrunk to
// it, but not below the least frame size. A frame larger than the area even
// at its least size keeps its top-left corner (and so its title bar) inside.
QRect fitFrameInto(const QRect& frame, const QRect& area, const QSize& leastFrame);

// Puts the top-level window, its desktop frame included, inside the
// available area of the screen its frame's centre is on (else of the
// screen it belongs to), shrinking it where it may be resized. The frame's
// top-left corner stays where it is when the whole frame fits. Nothing for a
// maximised, full-screen or minimised window, which the desktop places.
void keepOnScreen(QWidget* window);

// Keeps the window on screen from now on: each time it is shown, after Qt
// sized and centred it and before the desktop maps it (so that the window
// manager never has to move it), and again each time the desktop frames it
// or changes its frame, should the frame differ from the one expected. A
// window whose platform window is made before it shows has the desktop asked
// then what frame it will get.
void keepOnScreenWhenShown(QWidget* window);

// Puts the window so that the frame the desktop draws around it has its
// top-left corner at the point (a place kept from frameCorner), kept on
// screen as keepOnScreen does. Before the desktop says what frame the
// window gets, the window is placed for the frame expected and the corner
// is kept: once the window's own frame is known (it shows, or the desktop
// announces or changes the frame, or it comes back from maximised), the
// window is put again for that frame, so that a guess never moves it.
void placeFrameAt(QWidget* window, const QPoint& corner);

} // namespace Window
