#pragma once

#include <functional>
#include <string>

namespace Plugin {

// The text logged for a Lua error of a script run: for a message of the
// form `[chunk]:line: message` the message followed by up to three lines of
// the loaded text around that line, each after "\r\n> "; any other message
// unchanged. `text` is exactly what was given to luaL_loadstring.
std::string scriptErrorText(const std::string& message, const std::string& text);

// Logs that text at level SCRIPT with the script's name as the place, and
// tells the script error notice.
void formatScriptError(const std::wstring& scriptName, const std::string& message, const std::string& text);

// Told of every script error formatScriptError logs (the script's name and
// the logged text), on the thread that ran the script, with the global Lua
// lock held: it must only hand the error on. The window side installs it so
// that the user sees script errors; an empty one removes it.
using ScriptErrorNotice = std::function<void(const std::wstring& scriptName, const std::wstring& text)>;
void setScriptErrorNotice(ScriptErrorNotice notice);

} // namespace Plugin
