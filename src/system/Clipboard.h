#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace System {

// Text and images on the desktop clipboard, from the main thread only:
// other threads ask the event service to copy an image. An object holds the
// clipboard open for one operation; the operations open it themselves.
class Clipboard {
public:
    // A CPU image as the clipboard reads it: rows of pixels in a DXGI
    // format, top row first, `pitch` bytes apart.
    struct Image {
        uint32_t format = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        size_t pitch = 0;
        const uint8_t* pixels = nullptr;

        const uint8_t* row(uint32_t y) const { return pixels + pitch * y; }
    };

    // Shows a failed read or write: the exception box, registered at
    // start-up on the main thread. Without one the failure is logged.
    using FailureDisplay = void (*)(const std::exception& e);
    static void setFailureDisplay(FailureDisplay display);

    // Throws the error exception ("OpenClipboard") when there is no
    // clipboard (no GUI application).
    Clipboard();
    ~Clipboard();
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    // The clipboard's text. False, leaving `text` as it was, when there is
    // none (quietly) or reading failed (logged).
    static bool getText(std::wstring& text);
    // False after a failure, which is shown in the exception box.
    static bool setText(const std::wstring& text);
    // The image as a device-independent bitmap: 32 bits per pixel from
    // format 87 (B, G, R, A), 24 from format 88 (B, G, R, unused); other
    // formats are refused as a failure. False after a failure, which is
    // shown in the exception box.
    static bool setImage(const Image& image);

    // The bitmap setImage hands over: the 40-byte header, then the rows
    // bottom-up, each padded to a multiple of 4 bytes. Empty for formats
    // other than 87 and 88.
    static std::string makeBitmap(const Image& image);
};

} // namespace System
