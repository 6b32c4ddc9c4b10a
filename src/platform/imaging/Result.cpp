/*
 * Maps a result code of the image layer to a fixed English text; the strings are literals, so the
 * caller never frees them.
 */
#include "platform/imaging/Result.h"

namespace Platform::Imaging {

const char* resultText(int32_t result)
{
    switch (result) {
    case Ok: return "no error";
    case OpenFailed: return "the file cannot be opened";
    case UnknownFormat: return "the image format is not supported";
    case DecodeFailed: return "the image data is damaged";
    case SizeRefused: return "the image size is not supported";
    case InvalidArgument: return "invalid argument";
    case EncodeFailed: return "the encoder refused the image";
    case WriteFailed: return "the file cannot be written";
    case ResourceMissing: return "the resource is not found";
    // Takes any number outside the enum, which the plain int32_t parameter allows, so the result
    // is never null.
    default: return "unknown imaging error";
    }
}

} // namespace Platform::Imaging
