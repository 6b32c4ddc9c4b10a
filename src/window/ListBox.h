#pragma once

#include <QPoint>

#include <functional>
#include <string>

class QListWidget;
class QWidget;

namespace Window {

// The one drop-down choice list of the program: controls that offer choices
// (choice, font, file and scene selectors, bookmarks) empty it, add their
// choices each with its own action, and show it under themselves. The list
// follows the pointer, runs the action of the clicked item and closes; a
// Ctrl+click runs the action and keeps it open. Only one list is open at a
// time. Main thread only.
class ListBox {
public:
    // At least this many pixels tall before the main window's quarter
    // applies.
    static constexpr int minimumHeightLimit = 256;
    // The list window's border, top and bottom together.
    static constexpr int borderHeight = 4;

    // Makes the window on first use; always closes and empties the list.
    static QListWidget* initialize();
    static void addItem(const std::wstring& text, std::function<void()> action, bool current);
    // Shows the list at (x, y) of the parent's client area, `width` wide;
    // below the opener, or above the point when it would pass the bottom of
    // the screen. Nothing when the list is already open.
    static void show(QWidget* parent, int x, int y, int width, int openerHeight, const void* owner);
    static void close();
    static void runSelected();
    static void moveSelection(int delta);
    static bool isOpen();
    static bool isOpenFor(const void* owner);

    // The window whose quarter height limits the list's height; the shown
    // main window when none is set.
    static void setMainWindow(QWidget* window);
    static QListWidget* window();
    // Frees the window (after the main loop).
    static void destroy();
};

} // namespace Window
