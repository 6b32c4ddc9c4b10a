/*
 * Turns printf-style messages and finished texts into UTF-8 and hands them to one process-wide
 * sink. The front ends format into a fixed stack buffer, reports from the platform layer are
 * mapped to one of the types defined here, and all of them meet in toSink. The default sink is in
 * place until setSink is called, and that call also connects the platform layer's reports.
 */
#include "system/Log.h"

#include "platform/report/Report.h"
#include "system/Strings.h"

#include <cstdarg>
#include <ctime>
#include <memory>
#include <mutex>

namespace System::Log {

// The second value is the level that thresholds are compared with. PLUGIN and SCRIPT share INFO's
// 2, so a threshold of 3 drops all three and still passes WARN and ERROR. View entries keep the
// address of a type, so these objects must live as long as the process.
const Type ERROR{"ERROR", 4, 0xff7f7f};
const Type VERBOSE{"VERBOSE", 1, 0xcccccc};
const Type INFO{"INFO", 2, 0xffffff};
const Type WARN{"WARN", 3, 0xffff7f};
const Type PLUGIN{"PLUGIN", 2, 0x7fff7f};
const Type SCRIPT{"SCRIPT", 2, 0x7fff7f};

namespace {

void defaultSink(const Type& type, const char* place, const char* text)
{
    (void)formatLine(type, place, text);
}

// The sink is swapped only at start-up and shutdown; the shared_ptr copy
// keeps a sink alive while a call on another thread still runs it.
std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<Sink>& sinkSlot()
{
    // The slot starts filled and setSink always stores a new object, so it is never null; toSink
    // relies on that and calls through it unchecked.
    static std::shared_ptr<Sink> slot = std::make_shared<Sink>(defaultSink);
    return slot;
}

void toSink(const Type& type, const char* place, const char* text)
{
    std::shared_ptr<Sink> sink;
    {
        // The lock covers only the pointer copy. Running the sink under it would deadlock as soon
        // as the sink logged something itself, because the mutex is not recursive.
        std::lock_guard lock(sinkMutex());
        sink = sinkSlot();
    }
    (*sink)(type, place, text);
}

void narrow(const Type& type, const char* place, const char* format, va_list args)
{
    char buffer[1024];
    String::vformatBounded(buffer, sizeof buffer, format, args);
    toSink(type, place, buffer);
}

void wide(const Type& type, const char* place, const wchar_t* format, va_list args)
{
    wchar_t buffer[1024];
    // The size here counts wchar_t elements, not bytes, so sizeof would overstate the room. The
    // temporary UTF-8 string in the next statement lives until toSink returns, which keeps its
    // c_str() valid for the sink.
    String::vformatBounded(buffer, 1024, format, args);
    toSink(type, place, toUtf8(std::wstring(buffer)).c_str());
}

// The platform layer's lines join the same sink.
void fromPlatform(Platform::Report::Level level, const char* place, const char* text)
{
    using Platform::Report::Level;
    // Every branch names a namespace-level constant, so the reference binds to that constant and
    // not to a temporary; the sink may keep its address. A level other than the three tested
    // becomes VERBOSE.
    const Type& type = level == Level::Error ? ERROR
                       : level == Level::Warn ? WARN
                       : level == Level::Info ? INFO
                                              : VERBOSE;
    toSink(type, place, text);
}

} // namespace

void setSink(Sink sink)
{
    Platform::Report::setHandler(fromPlatform);
    std::lock_guard lock(sinkMutex());
    // Calling an empty std::function throws, so the default takes its place.
    sinkSlot() = std::make_shared<Sink>(sink ? std::move(sink) : Sink(defaultSink));
}

void resetSink()
{
    setSink({});
}

std::string formatLine(const Type& type, const char* place, const char* text)
{
    time_t now = time(nullptr);
    // localtime_r fills this local struct, so threads that log at the same time do not share a
    // result buffer. Months count from 0, hence the + 1 below: March is held as 2 and printed as
    // 03.
    struct tm local {};
    localtime_r(&now, &local);
    char line[1024];
    String::formatBounded(line, sizeof line, "[%02d/%02d %02d:%02d:%02d] [%s] [%s] %s\n", local.tm_mon + 1,
                          local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, type.name, place, text);
    return line;
}

#define PLOMER2_LOG_FRONT(fn, TYPE)                                                                         \
    void fn(const char* place, const char* format, ...)                                                     \
    {                                                                                                       \
        va_list args;                                                                                       \
        va_start(args, format);                                                                             \
        narrow(TYPE, place, format, args);                                                                  \
        va_end(args);                                                                                       \
    }                                                                                                       \
    void fn(const char* place, const wchar_t* format, ...)                                                  \
    {                                                                                                       \
        va_list args;                                                                                       \
        va_start(args, format);                                                                             \
        wide(TYPE, place, format, args);                                                                    \
        va_end(args);                                                                                       \
    }

PLOMER2_LOG_FRONT(verbose, VERBOSE)
PLOMER2_LOG_FRONT(info, INFO)
PLOMER2_LOG_FRONT(warn, WARN)
PLOMER2_LOG_FRONT(error, ERROR)

#undef PLOMER2_LOG_FRONT

void script(const wchar_t* scriptName, const char* format, ...)
{
    // Constructing a wstring from null is undefined, so a null name becomes an empty place. The
    // string is a named local because narrow receives only a raw pointer into it.
    std::string place = toUtf8(std::wstring(scriptName ? scriptName : L""));
    va_list args;
    va_start(args, format);
    narrow(SCRIPT, place.c_str(), format, args);
    va_end(args);
}

void script(const wchar_t* scriptName, const wchar_t* format, ...)
{
    std::string place = toUtf8(std::wstring(scriptName ? scriptName : L""));
    va_list args;
    va_start(args, format);
    wide(SCRIPT, place.c_str(), format, args);
    va_end(args);
}

// The text never serves as a format, so a percent sign in it stays as it is.
void write(const Type& type, const wchar_t* place, const wchar_t* text)
{
    std::string p = toUtf8(std::wstring(place ? place : L""));
    std::string t = toUtf8(std::wstring(text ? text : L""));
    toSink(type, p.c_str(), t.c_str());
}

} // namespace System::Log
