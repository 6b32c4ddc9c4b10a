#pragma once

#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "shader/ShaderResource.h"

#include <mutex>

namespace Media {

class RenderBuffer;

// The 8-bit RGBA copy of the newest frame that the preview paints from.
// The render thread stores frames; painters read `image` under `mutex`,
// row by row with its pitch.
class PreviewImage : public Resource::ShaderResource, public Resource::ShaderStateResource {
public:
    PreviewImage() : Direct3D(Direct3DService::Get()), image(28) {}

    void setImage(RenderBuffer& buffer);

    Direct3DService* Direct3D;
    ImageBuffer image;
    std::mutex mutex;
};

} // namespace Media
