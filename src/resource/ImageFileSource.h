#pragma once

#include <memory>
#include <string>

namespace Media {
class ImageBuffer;
}

namespace Resource {

// The image cache as the drawing resources reach it (the pictures of the
// image wipes). The cache service is built above this library; it registers
// itself when it is made and clears the registration before it goes.
// Called from the render workers.
class ImageFileSource {
public:
    virtual ~ImageFileSource() = default;

    // The decoded image of a file; null when it cannot be read.
    virtual std::shared_ptr<Media::ImageBuffer> getImageFile(const std::wstring& path) = 0;

    // The registered source, or null.
    static ImageFileSource* current();
    static void setCurrent(ImageFileSource* source);
};

} // namespace Resource
