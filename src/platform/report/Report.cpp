/*
 * Hands printf-style log lines to one process-wide handler and turns errno values into
 * HRESULT-form numbers.
 */
#include "platform/report/Report.h"

#include "platform/encoding/Utf8Cut.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace Platform::Report {

namespace {

std::atomic<Handler> installed{nullptr};

} // namespace

void setHandler(Handler handler)
{
    installed.store(handler, std::memory_order_release);
}

void log(Level level, const char* place, const char* format, ...)
{
    // Loaded once, so the null check and the call below use the same pointer even if setHandler
    // runs meanwhile.
    Handler handler = installed.load(std::memory_order_acquire);
    if (handler == nullptr)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the uncut length, so 1024 or more means the text was cut.
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length < 0)
        text[0] = '\0';
    else if (static_cast<size_t>(length) >= sizeof text)
        Platform::Encoding::endBeforeCutCharacter(text, sizeof text - 1);
    va_end(args);
    handler(level, place, text);
}

int32_t hresultFromErrno(int error)
{
    // ENOENT (2) becomes 0x80070002.
    if (error > 0)
        return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu));
    return error;
}

} // namespace Platform::Report
