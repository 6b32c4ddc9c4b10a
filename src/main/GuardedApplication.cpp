#include "main/GuardedApplication.h"

namespace Main {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (!pending_)
            pending_ = std::current_exception();
        quit();
        return false;
    }
}

int GuardedApplication::execGuarded()
{
    int result = exec();
    if (pending_) {
        std::exception_ptr e = pending_;
        pending_ = nullptr;
        std::rethrow_exception(e);
    }
    return result;
}

} // namespace Main
