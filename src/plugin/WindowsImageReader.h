#pragma once

#include "plugin/InputFile.h"
#include "plugin/InputPlugin.h"

#include <memory>
#include <string>

namespace Plugin {

// The built-in reader of PNG, JPEG, BMP and GIF files through the image
// decoding service: the first frame as 8-bit RGBA. Decoding errors are
// thrown, not declined.
class WindowsImageReader : public InputPlugin {
public:
    class WindowsImageFile : public InputFile {
    public:
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override;

        std::wstring path;
    };

    WindowsImageReader();
    std::shared_ptr<InputFile> open(const std::wstring& path, uint32_t track) override;
};

} // namespace Plugin
