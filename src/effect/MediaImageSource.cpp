#include "effect/MediaImageSource.h"

#include <atomic>

namespace Effect {

namespace {

// Set and cleared on the main thread at start-up and shutdown, read by the
// render workers in between.
std::atomic<MediaImageSource*> registered{nullptr};

} // namespace

MediaImageSource* MediaImageSource::current() { return registered.load(std::memory_order_acquire); }

void MediaImageSource::setCurrent(MediaImageSource* source) { registered.store(source, std::memory_order_release); }

} // namespace Effect
