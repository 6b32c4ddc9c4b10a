/*
 * One shared slot carries an exception from an event handler past the loop to the code that
 * rethrows it.
 */
#include "window/LoopException.h"

#include <QCoreApplication>

namespace Window {

namespace {
std::exception_ptr pending;
}

void storeLoopException(std::exception_ptr exception)
{
    if (!pending)
        pending = exception;
    QCoreApplication::exit(0);
}

void rethrowLoopException()
{
    if (pending) {
        std::exception_ptr e = pending;
        // Emptied first, since the throw leaves the function.
        pending = nullptr;
        std::rethrow_exception(e);
    }
}

bool hasLoopException()
{
    return pending != nullptr;
}

} // namespace Window
