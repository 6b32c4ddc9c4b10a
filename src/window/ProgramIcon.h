#pragma once

#include <QIcon>

namespace Window {

// The program's icon (resource 107): the main window, the floating windows
// and the notification icon show it. Made from the built-in picture on each
// call (a small PNG), so no picture outlives the application object; main
// thread, once the application object exists.
QIcon programIcon();

} // namespace Window
