#pragma once

#include <cstdint>

namespace Platform::Imaging {

// Result codes of the image-file layer, reported where the callers format a
// failing call's code.
enum Result : int32_t {
    Ok = 0,
    OpenFailed = -1,        // the file cannot be opened for reading
    UnknownFormat = -2,     // no decoder recognises the data
    DecodeFailed = -3,      // the data is damaged or truncated
    SizeRefused = -4,       // a side outside 1..16384, or more pixels than may be held
    InvalidArgument = -5,   // a null, empty or inconsistent argument
    EncodeFailed = -6,      // the encoder refused the pixels
    WriteFailed = -7,       // the file could not be written or put in place
    ResourceMissing = -8,   // the program holds no resource of that id and type
};

// A short English description of a result code.
const char* resultText(int32_t result);

} // namespace Platform::Imaging
