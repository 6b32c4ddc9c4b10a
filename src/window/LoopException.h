#pragma once

#include <exception>

namespace Window {

// An exception never crosses Qt's event loop: where Qt delivers an event it
// is caught and kept here (the first one), the loop is asked to end, and the
// main loop throws it again once the loop has returned. Main thread only.
void storeLoopException(std::exception_ptr exception);
// Throws the kept exception, if any, and forgets it.
void rethrowLoopException();
// Whether an exception is kept (the loop is ending because of it).
bool hasLoopException();

} // namespace Window
