#include "resource/ImageFileSource.h"

#include <atomic>

namespace Resource {

namespace {

// Set and cleared on the main thread at start-up and shutdown, read by the
// render workers in between.
std::atomic<ImageFileSource*> registered{nullptr};

} // namespace

ImageFileSource* ImageFileSource::current() { return registered.load(std::memory_order_acquire); }

void ImageFileSource::setCurrent(ImageFileSource* source) { registered.store(source, std::memory_order_release); }

} // namespace Resource
