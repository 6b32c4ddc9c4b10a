/*
 * Finds or creates a texture matching the size and format, fills it with the given rows and moves
 * it to the back of the list.
 */
#include "media/UploadTextures.h"

#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"

#include <algorithm>

namespace Media {

UploadTextures::UploadTextures() = default;

UploadTextures::~UploadTextures() = default;

ResourceBuffer& UploadTextures::upload(uint32_t width, uint32_t height, uint32_t format, const void* rows,
                                       uint32_t pitch)
{
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const std::unique_ptr<ResourceBuffer>& entry) {
        return entry->width == width && entry->height == height && entry->format == format;
    });
    std::unique_ptr<ResourceBuffer> texture;
    if (found != entries_.end()) {
        // Taking the entry out and appending it later keeps the list in order of use.
        texture = std::move(*found);
        entries_.erase(found);
    } else {
        // Makes room before creating, so the list never exceeds Kept.
        if (entries_.size() >= Kept)
            entries_.erase(entries_.begin());
        texture = ResourceBuffer::createWithFormat(width, height, format);
    }
    texture->Direct3D->context->updateSubresource(texture->texture, nullptr, rows, pitch);
    entries_.push_back(std::move(texture));
    // The reference lasts until the entry is evicted or cleared; vector moves do not disturb it.
    return *entries_.back();
}

void UploadTextures::clear()
{
    entries_.clear();
}

} // namespace Media
