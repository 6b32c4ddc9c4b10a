#pragma once

#include "media/ImageBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Media {

// Images handed out as shared pointers whose last owner gives the image,
// with its grown pixel memory, back to the pool instead of freeing it. A
// read-back every frame would otherwise take fresh pixel memory every
// frame, paying a page fault per page on the thread that renders.
// Thread-safe: images come back on whichever thread drops them last. The
// images out share the pool, so it lives until the last of them is back.
class ImageBufferPool : public std::enable_shared_from_this<ImageBufferPool> {
public:
    // Enough for the frames an export asks for ahead of the one it writes.
    static constexpr size_t Kept = 4;

    static std::shared_ptr<ImageBufferPool> create();

    // An image of `format` with no size yet (allocate() sets it, reusing
    // the returned image's memory when large enough).
    std::shared_ptr<ImageBuffer> take(uint32_t format);

    size_t spareCount();

private:
    ImageBufferPool() = default;
    void giveBack(ImageBuffer* image);

    std::mutex mutex_;
    std::vector<std::unique_ptr<ImageBuffer>> spare_;
};

} // namespace Media
