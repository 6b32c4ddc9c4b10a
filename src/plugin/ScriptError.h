#pragma once

#include <string>

namespace Plugin {

// The text logged for a Lua error of a script run: for a message of the
// form `[chunk]:line: message` the message followed by up to three lines of
// the loaded text around that line, each after "\r\n> "; any other message
// unchanged. `text` is exactly what was given to luaL_loadstring.
std::string scriptErrorText(const std::string& message, const std::string& text);

// Logs that text at level SCRIPT with the script's name as the place.
void formatScriptError(const std::wstring& scriptName, const std::string& message, const std::string& text);

} // namespace Plugin
