#pragma once

#include <cstdint>

// How the platform layer reports: log lines go through one hook that the
// system's log installs when it gets its sink (the platform sits below the
// system library and cannot call it), and failures carry HRESULT-form
// numbers, as the system's error texts print them.
namespace Platform::Report {

enum class Level { Verbose, Info, Warn, Error };

using Handler = void (*)(Level level, const char* place, const char* text);

// Installs the destination of platform log lines; null discards them, as
// before any sink is installed. Safe from any thread.
void setHandler(Handler handler);

// printf-style; cut at 1023 bytes.
void log(Level level, const char* place, const char* format, ...) __attribute__((format(printf, 3, 4)));

// 0x8007xxxx with the errno value in the low 16 bits; zero and negative
// values pass unchanged.
int32_t hresultFromErrno(int error);

} // namespace Platform::Report
