#include "effect/MediaImageSource.h"

#include "media/ResourceBuffer.h"

#include <atomic>

namespace Effect {

namespace {

// Set and cleared on the main thread at start-up and shutdown, read by the
// render workers in between.
std::atomic<MediaImageSource*> registered{nullptr};

} // namespace

MediaImageSource* MediaImageSource::current() { return registered.load(std::memory_order_acquire); }

// Without a store nothing is kept and every frame filters again.
std::unique_ptr<Media::ResourceBuffer> MediaImageSource::findFilteredResult(uint64_t, const std::wstring&)
{
    return nullptr;
}

void MediaImageSource::storeFilteredResult(uint64_t, const std::wstring&, const Media::ResourceBuffer&) {}

void MediaImageSource::setCurrent(MediaImageSource* source) { registered.store(source, std::memory_order_release); }

} // namespace Effect
