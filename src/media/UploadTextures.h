#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

class ResourceBuffer;

// The textures CPU images go up through on their way into the pipeline's
// pixel format, one per size and format, kept from frame to frame: a video
// plays or exports by converting a frame of the same size every frame, and
// a new texture each time would cost its creation and, on a software
// device, fresh memory. The rows go up through the context's upload arena,
// whose chunks are kept too. The context orders each upload after the
// draws that read the texture's previous contents.
//
// Owned by the Direct3D service and released before its device. Used only
// by the thread issuing GPU work through the immediate context (the owner
// of the service's bound-state cache), so it has no lock of its own.
class UploadTextures {
public:
    // Sizes and formats kept at once; the least recently used goes first.
    static constexpr size_t Kept = 4;

    UploadTextures();
    ~UploadTextures();
    UploadTextures(const UploadTextures&) = delete;
    UploadTextures& operator=(const UploadTextures&) = delete;

    // The texture of this size and format holding `rows` (`pitch` bytes
    // apart, each at least width texels long), made on first use.
    ResourceBuffer& upload(uint32_t width, uint32_t height, uint32_t format, const void* rows, uint32_t pitch);

    size_t size() const { return entries_.size(); }
    void clear();

private:
    // Most recently used last.
    std::vector<std::unique_ptr<ResourceBuffer>> entries_;
};

} // namespace Media
