#pragma once

#include "plugin/InputFile.h"
#include "plugin/InputPlugin.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Plugin {

// The built-in reader of uncompressed 24- and 32-bit BMP and TGA files.
// Anything else it declines, so that the next reader of the extension is
// tried. Files hold no handle: every read opens the file again.
class ImageFileReader : public InputPlugin {
public:
    class InputBmpImageFile : public InputFile {
    public:
        // Reads the headers; false when the file is not one this reader
        // takes.
        bool parse(const std::wstring& path);
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override;

        std::wstring path;
        uint32_t dataOffset = 0;
        bool topDown = false;
    };

    class InputTgaImageFile : public InputFile {
    public:
        bool parse(const std::wstring& path);
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override;

        std::wstring path;
        uint32_t dataOffset = 0;
        uint32_t imageByteCount = 0;
        int32_t rowByteCount = 0;
        int32_t rowDirection = -1; // +1: the first stored row is the top row
    };

    ImageFileReader();
    std::shared_ptr<InputFile> open(const std::wstring& path, uint32_t track) override;
};

} // namespace Plugin
