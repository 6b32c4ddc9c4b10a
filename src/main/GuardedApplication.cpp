/*
 * Puts a catch-all round Qt's event delivery, hands whatever it catches to storeLoopException, and
 * reports that event as not handled.
 */
#include "main/GuardedApplication.h"

#include "window/LoopException.h"

namespace Main {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        Window::storeLoopException(std::current_exception());
        return false;
    }
}

} // namespace Main
