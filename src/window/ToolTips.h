#pragma once

#include <QPoint>

#include <string>

class QLabel;
class QWidget;

namespace Window {

// The one tooltip of the program, shared by panels, controls, anchors and
// dialog items: a label window of the tooltip kind shown at a screen point.
// A time-out of 0 keeps it up until its owner replaces or hides it; a
// positive one hides it after that many milliseconds; a negative one at the
// next mouse movement to a new position or the next button press. Whatever
// the time-out, the tip goes when the pointer leaves the window it belongs
// to and when that window is deactivated, minimised, hidden or closed. Main
// thread only.
class ToolTips {
public:
    static constexpr int maxTextLength = 1023;
    static constexpr int invalidInputTimeout = 3000;

    // Shows or moves the tip; `point` is moved left when the tip had to be
    // pulled inside the screen's right edge.
    // The tip belongs to the window under the pointer (else the active one).
    static void show(QPoint& point, const std::wstring& text, int timeout);
    // The tip belongs to the window of `owner` (none: as above).
    static void show(QPoint& point, const std::wstring& text, int timeout, QWidget* owner);
    // At the pointer, moved down by the cursor's height.
    static void showAtCursor(const std::wstring& text, int timeout);
    // The message (through the Message table), a blank and the detail, one
    // pixel under the widget's lower-left corner, for three seconds.
    static void showUnder(QWidget* widget, const std::wstring& message, const std::wstring& detail = {});
    static void hide();

    static bool isShown();
    // The shown text (at most 1023 characters) and the label window.
    static std::wstring text();
    static QLabel* window();
    // How many times the label's text was replaced (unchanged text is not).
    static int textUpdateCount();
    // Destroys the window (after the main loop).
    static void destroy();
};

} // namespace Window
