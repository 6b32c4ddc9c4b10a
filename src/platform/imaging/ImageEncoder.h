#pragma once

#include "platform/imaging/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform::Imaging {

// How the caller's pixel rows are laid out.
enum class PixelLayout {
    Rgba,              // straight R, G, B, A bytes
    Bgrx,              // B, G, R and an ignored byte
    PremultipliedBgra, // B, G, R premultiplied by A, then A
};

enum class Container { Png, Jpeg };

struct EncodeRequest {
    const void* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t pitch = 0;
    PixelLayout layout = PixelLayout::Bgrx;
    Container container = Container::Png;
    // JPEG quality 0..100; negative for the encoder's default.
    int quality = -1;
    // Pixels per inch written into the file.
    double resolution = 72;
};

// Writes one frame to `path` (UTF-32). The bytes go to a temporary file in
// the same folder that replaces the target only once it is whole, so a
// failure at any step leaves the old file (or none) as it was. `errorText`
// receives the encoder's or the file system's words on failure: OpenFailed
// when the file cannot be created, EncodeFailed when the encoder refuses,
// WriteFailed when the bytes cannot be written or put in place.
Result encodeImage(const std::wstring& path, const EncodeRequest& request, std::string& errorText);
// The same encoding into memory, for writers that put the bytes in place
// themselves: Qt's save file takes a write the disk cuts short (a full
// disk) as done, leaving a cut image behind and reporting success.
Result encodeImageToMemory(const EncodeRequest& request, std::string& bytes, std::string& errorText);

} // namespace Platform::Imaging
