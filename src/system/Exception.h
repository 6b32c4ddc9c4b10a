#pragma once

#include <cstdint>
#include <stdexcept>

// Failures travel as std::runtime_error (caught everywhere as std::exception)
// whose text these builders make: the failing call or message, an optional
// note, and the place (the qualified name of the detecting function). Each
// builder writes the short form to the log at ERROR first, then returns the
// exception for the caller to throw:
//
//     throw System::Exception::message("Edit::EditService::loadProject", "invalid file.");
//
// Texts are UTF-8 and cut at 1023 characters.
namespace System::Exception {

struct StructuredInfo {
    void* address = nullptr;
    uint32_t code = 0;
    char module[256] = "unknown";
};

// The last system error of this thread (errno) as a failing call.
std::runtime_error win32Error(const char* call, const char* place);

// A failing call with its result code. `systemText` describes the code; when
// null, a 0x8007xxxx code is described by the errno text of its low 16 bits,
// 0 by the text for success, anything else as "unknown error".
std::runtime_error hresultError(const char* call, const char* place, int32_t hresult,
                                const char* systemText = nullptr);

// A system error code (errno value) without a call name.
std::runtime_error systemError(const char* place, int code);

std::runtime_error message(const char* place, const char* message, const char* note = nullptr);
std::runtime_error messageFormat(const char* place, const char* message, const wchar_t* noteFormat, ...);

std::runtime_error structured(const char* call, const char* place, const StructuredInfo& info);
std::runtime_error structuredPlugin(const char* call, const char* place, const StructuredInfo& info,
                                    const wchar_t* pluginName);

// errno (or a 0x8007xxxx code) to the HRESULT form printed in texts.
int32_t hresultFromErrno(int error);
// The description of an HRESULT as used by hresultError.
const char* systemText(int32_t hresult);

} // namespace System::Exception
