/*
 * Moves text and images between the program and the desktop clipboard through the platform layer.
 * Each operation first builds a local Clipboard object, whose constructor throws when there is no
 * application, and then makes the one platform call. Failures become exceptions inside the
 * operation and end there as a false return, so callers of getText, setText and setImage see no
 * std::exception. The two writes also pass the exception to the registered display, while a failed
 * read stays silent apart from the log.
 */
#include "system/Clipboard.h"

#include "platform/clipboard/Clipboard.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace System {
namespace {

constexpr uint32_t formatBgra = 87; // DXGI_FORMAT_B8G8R8A8_UNORM
constexpr uint32_t formatBgrx = 88; // DXGI_FORMAT_B8G8R8X8_UNORM

// Building the exception also writes the log entry, so even a caller that swallows it leaves a
// trace.
std::runtime_error clipboardError(const char* call, const char* place, int32_t result)
{
    return Exception::hresultError(call, place, result, Platform::Clipboard::resultText(result));
}

// A failed write is shown at once, as the exception box of the main thread
// shows it; without the box (tests, start-up) it is logged the same way.
std::atomic<Clipboard::FailureDisplay> failureDisplay{nullptr};

void showFailure(const std::exception& e)
{
    // The pointer is loaded once, so the one tested is the one called even if setFailureDisplay
    // runs in between.
    if (Clipboard::FailureDisplay display = failureDisplay.load()) {
        display(e);
        return;
    }
    Log::error("Dialog::showException", "show exception dialog.\n%s", e.what());
}

// Copies bytes in the machine's own order, and works at any offset because memcpy needs no
// alignment.
void put32(char* p, uint32_t value)
{
    std::memcpy(p, &value, 4);
}

} // namespace

void Clipboard::setFailureDisplay(FailureDisplay display)
{
    failureDisplay.store(display);
}

Clipboard::Clipboard()
{
    // The desktop clipboard needs no opening, but it needs the GUI
    // application; without it nothing can be read or written.
    if (!Platform::Clipboard::isAvailable())
        throw clipboardError("OpenClipboard", "System::Clipboard::Clipboard", Platform::Clipboard::NoApplication);
}

Clipboard::~Clipboard() = default;

bool Clipboard::getText(std::wstring& text)
{
    // Asked before the Clipboard object is made, so that a clipboard without text returns false
    // with nothing logged.
    if (!Platform::Clipboard::hasText())
        return false;
    try {
        Clipboard clipboard;
        // Read into a local first: `text` is touched only after success.
        std::wstring value;
        const Platform::Clipboard::Result result = Platform::Clipboard::getText(value);
        if (result != Platform::Clipboard::Ok)
            throw clipboardError("GetClipboardData", "System::Clipboard::getText", result);
        text = std::move(value);
        return true;
    } catch (const std::exception&) {
        // Logged when it was built.
        return false;
    }
}

bool Clipboard::setText(const std::wstring& text)
{
    try {
        Clipboard clipboard;
        const Platform::Clipboard::Result result = Platform::Clipboard::setText(text);
        if (result != Platform::Clipboard::Ok)
            throw clipboardError("SetClipboardData", "System::Clipboard::setText", result);
        return true;
    } catch (const std::exception& e) {
        showFailure(e);
        return false;
    }
}

std::string Clipboard::makeBitmap(const Image& image)
{
    // An image without width or height gives an empty string too, not just a foreign format.
    if ((image.format != formatBgra && image.format != formatBgrx) || image.width == 0 || image.height == 0)
        return {};
    const uint32_t bytesPerPixel = image.format == formatBgra ? 4 : 3;
    // Rounds each row up to a multiple of 4 bytes. At 24 bits a width of 5 takes 15 bytes, and (15
    // + 3) & ~3 gives 16; at 32 bits the row is a multiple already.
    const size_t stride = (size_t(image.width) * bytesPerPixel + 3) & ~size_t(3);
    const size_t imageSize = stride * image.height;
    // Filled with zeros, so the header fields not set below and the padding at the row ends need
    // no writing.
    std::string bitmap(40 + imageSize, '\0');
    char* header = bitmap.data();
    put32(header, 40);
    put32(header + 4, image.width);
    put32(header + 8, image.height); // positive: rows bottom-up
    header[12] = 1;                  // planes
    // Only the low byte of the 16-bit field is set, which is enough for 24 and 32.
    header[14] = static_cast<char>(bytesPerPixel * 8);
    put32(header + 20, static_cast<uint32_t>(imageSize));
    for (uint32_t y = 0; y < image.height; ++y) {
        // Turns the image upside down: with height 3, output row 0 reads image row 2. Rows are
        // copied singly because the source pitch may differ from the output stride.
        const uint8_t* in = image.row(image.height - 1 - y);
        auto* out = reinterpret_cast<uint8_t*>(header + 40 + stride * y);
        if (bytesPerPixel == 4) {
            std::memcpy(out, in, size_t(image.width) * 4);
        } else {
            // Drops the fourth, unused byte of each source pixel and packs the other three.
            for (uint32_t x = 0; x < image.width; ++x) {
                out[x * 3 + 0] = in[x * 4 + 0];
                out[x * 3 + 1] = in[x * 4 + 1];
                out[x * 3 + 2] = in[x * 4 + 2];
            }
        }
    }
    return bitmap;
}

bool Clipboard::setImage(const Image& image)
{
    constexpr const char* place = "System::Clipboard::setImage";
    try {
        Clipboard clipboard;
        // Tested here although makeBitmap tests it as well, because makeBitmap answers with an
        // empty string, which could not be told from an image of zero size.
        if (image.format != formatBgra && image.format != formatBgrx)
            throw Exception::message(place, "image format not supported.");
        std::string bitmap;
        try {
            bitmap = makeBitmap(image);
        } catch (const std::bad_alloc&) {
            // Replaces bad_alloc with an exception that names the call and place and is logged
            // like the others.
            throw Exception::hresultError("GlobalAlloc", place, Exception::hresultFromErrno(ENOMEM));
        }
        const Platform::Clipboard::Result result = Platform::Clipboard::setBitmap(bitmap.data(), bitmap.size());
        if (result != Platform::Clipboard::Ok)
            throw clipboardError("SetClipboardData", place, result);
        return true;
    } catch (const std::exception& e) {
        showFailure(e);
        return false;
    }
}

} // namespace System
