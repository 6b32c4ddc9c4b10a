/*
 * Turns an errno value into two messages: a log line that names the system call, and an exception
 * text with the action in the user's words, the reason and the place. The code travels on in the
 * exception, so reason() can look up the same system text again for a later message. reasonOf()
 * does this for callers that hold only a std::exception.
 */
#include "system/FileError.h"

#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

namespace System {

namespace {

constexpr const char* logPlace = "Exception";
// Texts are cut as every error text is.
constexpr size_t textLimit = 1024;

} // namespace

const char* FileError::actionText(FileAction action)
{
    switch (action) {
    case FileAction::Read: return "ファイルの読み込みに失敗しました";
    case FileAction::Write: return "ファイルの書き込みに失敗しました";
    case FileAction::Seek: return "ファイルの読み書き位置の移動に失敗しました";
    case FileAction::Size: return "ファイルサイズの取得に失敗しました";
    case FileAction::Flush: return "ファイルの内容をディスクに書き込めませんでした";
    case FileAction::Close: return "ファイルを閉じられませんでした";
    case FileAction::Rename: return "名前の変更に失敗しました";
    case FileAction::Copy: return "ファイルのコピーに失敗しました";
    case FileAction::CreateFolder: return "フォルダの作成に失敗しました";
    case FileAction::FindFolder: return "データフォルダが見つかりません";
    }
    // Reached only by a value outside the enumerators; with no default label, a compiler can warn
    // about an action that has no text.
    return "ファイルの操作に失敗しました";
}

FileError FileError::failure(FileAction action, const char* call, const char* place, int code)
{
    const char* reason = Exception::systemText(Exception::hresultFromErrno(code));
    Log::error(logPlace, "%s() failed in %s() [%s] (errno %d)", call, place, reason, code);
    char buffer[textLimit];
    String::formatBounded(buffer, sizeof buffer, "%s\n\n[Note]\n%s\n\n[Place]\n%s()", actionText(action), reason,
                          place);
    return FileError(std::runtime_error(buffer), code);
}

std::wstring FileError::reason() const
{
    return fromUtf8(Exception::systemText(Exception::hresultFromErrno(code_)));
}

std::wstring FileError::reasonOf(const std::exception& error)
{
    const auto* fileError = dynamic_cast<const FileError*>(&error);
    return fileError ? fileError->reason() : std::wstring();
}

} // namespace System
