#include "effect/InputFileSource.h"

#include <atomic>

namespace Effect {

namespace {

// Set and cleared on the main thread at start-up and shutdown, read by the
// render workers in between.
std::atomic<InputFileSource*> registered{nullptr};

} // namespace

InputFileSource* InputFileSource::current()
{
    return registered.load(std::memory_order_acquire);
}

void InputFileSource::setCurrent(InputFileSource* source)
{
    registered.store(source, std::memory_order_release);
}

} // namespace Effect
