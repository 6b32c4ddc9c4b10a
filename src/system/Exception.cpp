/*
 * Builds the exceptions the program throws, logging each one as it is made. The builders only
 * return the exception; throwing is up to the caller, and one that is built but not thrown is
 * still logged. Call failures all run through hresultError and formatted notes through message,
 * while systemText supplies the wording for codes. The log gets a one-line form and the exception
 * a longer one with headed parts, both from the same arguments.
 */
#include "system/Exception.h"

#include "platform/report/Report.h"

#include "system/Log.h"
#include "system/Strings.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

namespace System::Exception {

namespace {

constexpr const char* logPlace = "Exception";

} // namespace

int32_t hresultFromErrno(int error)
{
    return Platform::Report::hresultFromErrno(error);
}

const char* systemText(int32_t hresult)
{
    auto code = static_cast<uint32_t>(hresult);
    if (code == 0)
        return "Success";
    // The upper half marks a system error wrapped in an HRESULT and the lower half is the errno
    // value: 0x80070002 gives 2, whose text is that of ENOENT. The pointer returned is constant
    // text that callers must not free.
    if ((code & 0xFFFF0000u) == 0x80070000u) {
        int error = static_cast<int>(code & 0xFFFFu);
        // strerror describes unknown numbers as "Unknown error N".
        const char* text = strerrordesc_np(error);
        return text ? text : "unknown error";
    }
    return "unknown error";
}

std::runtime_error hresultError(const char* call, const char* place, int32_t hresult, const char* text)
{
    // A text from the caller wins, for codes that systemText would only call unknown.
    if (!text)
        text = systemText(hresult);
    auto code = static_cast<uint32_t>(hresult);
    Log::error(logPlace, "%s() failed in %s() [%s] (HRESULT: 0x%08X)", call, place, text, code);
    char buffer[1024];
    String::formatBounded(buffer, sizeof buffer, "%s() failed.\n\n[Note]\nHRESULT: 0x%08X\n%s\n\n[Place]\n%s()", call,
                          code, text, place);
    // runtime_error copies the text, so the local buffer may go out of scope.
    return std::runtime_error(buffer);
}

std::runtime_error win32Error(const char* call, const char* place)
{
    // errno is read before hresultError logs or formats anything, as either could change it.
    // Callers must likewise call this straight after the failing call.
    return hresultError(call, place, hresultFromErrno(errno));
}

std::runtime_error systemError(const char* place, int code)
{
    // The code goes through the HRESULT form only to share the wording of systemText; neither text
    // shows the number.
    const char* text = systemText(hresultFromErrno(code));
    Log::error(logPlace, "%s in %s()", text, place);
    char buffer[1024];
    String::formatBounded(buffer, sizeof buffer, "%s\n\n[Place]\n%s()", text, place);
    return std::runtime_error(buffer);
}

std::runtime_error message(const char* place, const char* message, const char* note)
{
    char buffer[1024];
    // Only a null note drops the [Note] part; an empty one still prints its heading.
    if (note) {
        Log::error(logPlace, "%s in %s() [%s]", message, place, note);
        String::formatBounded(buffer, sizeof buffer, "%s\n\n[Note]\n%s\n\n[Place]\n%s()", message, note, place);
    } else {
        Log::error(logPlace, "%s in %s()", message, place);
        String::formatBounded(buffer, sizeof buffer, "%s\n\n[Place]\n%s()", message, place);
    }
    return std::runtime_error(buffer);
}

std::runtime_error messageFormat(const char* place, const char* text, const wchar_t* noteFormat, ...)
{
    // Room for 1023 wide characters and the terminator. The UTF-8 form can be longer, and message
    // then cuts the whole text to its own buffer.
    wchar_t note[1024];
    va_list args;
    va_start(args, noteFormat);
    String::vformatBounded(note, 1024, noteFormat, args);
    va_end(args);
    std::string narrowNote = toUtf8(std::wstring(note));
    // Always passes a note, so the [Note] heading appears even when the format yields nothing.
    return message(place, text, narrowNote.c_str());
}

namespace {

// The fault address as the texts print it: 16 digits after their "0x".
unsigned long long addressDigits(const StructuredInfo& info)
{
    // Widened to unsigned long long because %llX expects exactly that type, whatever the pointer
    // size.
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(info.address));
}

} // namespace

// info.module is printed as a C string, so whoever fills it must end it with a zero within its 256
// bytes.
std::runtime_error structured(const char* call, const char* place, const StructuredInfo& info)
{
    Log::error(logPlace, "%s() structured exception in %s() [Code: 0x%08X Address: 0x%016llX Module: %s]", call, place,
               info.code, addressDigits(info), info.module);
    char buffer[1024];
    String::formatBounded(buffer, sizeof buffer,
                          "%s() structured exception\n\n[Note]\nCode: 0x%08X\nAddress 0x%016llX\nModule: %s\n\n[Place]\n%s()",
                          call, info.code, addressDigits(info), info.module, place);
    return std::runtime_error(buffer);
}

std::runtime_error structuredPlugin(const char* call, const char* place, const StructuredInfo& info,
                                    const wchar_t* pluginName)
{
    // A null plugin name becomes empty text, since std::wstring cannot be built from null. The
    // UTF-8 copy is a named variable so that its c_str() stays valid for both the log and the
    // exception text.
    std::string plugin = toUtf8(std::wstring(pluginName ? pluginName : L""));
    Log::error(logPlace, "%s() structured exception in %s() [Code: 0x%08X Address: 0x%016llX Module: %s Plugin: %s]", call,
               place, info.code, addressDigits(info), info.module, plugin.c_str());
    char buffer[1024];
    String::formatBounded(
        buffer, sizeof buffer,
        "%s() structured exception\n\n[Note]\nCode: 0x%08X\nAddress 0x%016llX\nModule: %s\n\n[Place]\n%s()\n\n[Plugin]\n%s",
        call, info.code, addressDigits(info), info.module, place, plugin.c_str());
    return std::runtime_error(buffer);
}

} // namespace System::Exception
