/*
 * Routes FFmpeg's log callback into the program's log: a message at warning level or worse is
 * formatted into a fixed buffer, stripped of its line ends and passed on unless nothing is left.
 */
#include "platform/codec/Logging.h"

#include "platform/encoding/Utf8Cut.h"
#include "platform/report/Report.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstring>
#include <mutex>

namespace Platform::Codec {

namespace {

void forward(void* object, int level, const char* format, va_list args)
{
    // FFmpeg's levels fall as messages grow graver, so a higher number is chatter, dropped before
    // the cost of formatting it.
    if (level > AV_LOG_WARNING)
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(object, level, format, args, line, sizeof line, &prefix);
    // A line longer than the buffer is cut between two characters.
    size_t length = Platform::Encoding::withoutCutCharacter(line, std::strlen(line));
    line[length] = '\0';
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
    if (length > 0)
        Platform::Report::log(Platform::Report::Level::Verbose, "Platform::Codec", "%s", line);
}

} // namespace

void installLogging()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(forward); });
}

} // namespace Platform::Codec
