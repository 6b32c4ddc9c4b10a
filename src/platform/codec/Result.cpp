/*
 * Turns result codes into text and builds the layer's own refusals from errno values, which
 * AVERROR makes negative.
 */
#include "platform/codec/Result.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

namespace Platform::Codec {

const char* resultText(Result result)
{
    // A thread's next lookup overwrites its own text only.
    thread_local char text[AV_ERROR_MAX_STRING_SIZE];
    if (result == Ok)
        return "success";
    if (av_strerror(result, text, sizeof text) < 0)
        return "unknown error";
    return text;
}

Result invalidArgument()
{
    return AVERROR(EINVAL);
}

Result notSupported()
{
    return AVERROR(ENOTSUP);
}

Result outOfMemory()
{
    return AVERROR(ENOMEM);
}

} // namespace Platform::Codec
