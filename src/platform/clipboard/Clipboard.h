#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The desktop clipboard through the GUI application's clipboard. Main
// thread only, and only while a GUI application object exists.
namespace Platform::Clipboard {

enum Result : int32_t {
    Ok = 0,
    NoApplication = -1, // no GUI application, so no clipboard
    NoText = -2,        // the clipboard holds no text
    InvalidBitmap = -3, // the bitmap header and size do not agree
};

// A short English description of a result code.
const char* resultText(int32_t result);

// Whether there is a clipboard (a GUI application exists).
bool isAvailable();
bool hasText();
Result getText(std::wstring& text);
// Replaces the clipboard's contents with the text.
Result setText(const std::wstring& text);
// Replaces the clipboard's contents with a device-independent bitmap: a
// 40-byte header, then bottom-up rows of 24 or 32 bits, each padded to 4
// bytes. Offered as an image and as "image/bmp" (the bitmap with a file
// header).
Result setBitmap(const void* bitmap, size_t size);

} // namespace Platform::Clipboard
