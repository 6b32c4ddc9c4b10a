#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace System::Log {

struct Type {
    const char* name;
    int32_t level;
    uint32_t colour; // 0xRRGGBB, for the log panel
};

extern const Type ERROR;
extern const Type VERBOSE;
extern const Type INFO;
extern const Type WARN;
extern const Type PLUGIN;
extern const Type SCRIPT;

// The one process-wide destination of finished log texts (UTF-8).
using Sink = std::function<void(const Type& type, const char* place, const char* text)>;

// Installs a sink; an empty one restores the default sink, which formats the
// line and discards it.
void setSink(Sink sink);
void resetSink();

// Builds "[MM/DD hh:mm:ss] [TYPE] [place] text\n" in local time, cut at
// 1023 characters.
std::string formatLine(const Type& type, const char* place, const char* text);

// printf-style front ends; the place is the qualified name of the caller.
// Wide formats take %ls for wide string arguments.
void verbose(const char* place, const char* format, ...) __attribute__((format(printf, 2, 3)));
void verbose(const char* place, const wchar_t* format, ...);
void info(const char* place, const char* format, ...) __attribute__((format(printf, 2, 3)));
void info(const char* place, const wchar_t* format, ...);
void warn(const char* place, const char* format, ...) __attribute__((format(printf, 2, 3)));
void warn(const char* place, const wchar_t* format, ...);
void error(const char* place, const char* format, ...) __attribute__((format(printf, 2, 3)));
void error(const char* place, const wchar_t* format, ...);
void script(const wchar_t* scriptName, const char* format, ...) __attribute__((format(printf, 2, 3)));
void script(const wchar_t* scriptName, const wchar_t* format, ...);

// A finished text, no formatting (the plug-ins' log handles).
void write(const Type& type, const wchar_t* place, const wchar_t* text);

} // namespace System::Log
