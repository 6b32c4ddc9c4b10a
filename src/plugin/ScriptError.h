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

// The frames whose script runs failed while an export ran: an export opens
// the tally when it starts and closes it at its end, so that it can say
// that frames lost a script's work although the file was written. Script
// runs on any thread note every run that ended with an error, and every run
// skipped because the same run of the same frame passed the time limit
// before. Nothing is kept while no tally is open.
class ScriptErrorTally {
public:
    struct Summary {
        // The frames with at least one failed script run.
        size_t frames = 0;
        // The error of the first failed run.
        std::string first;
    };
    static void open();
    static Summary close();
    static void note(int frame, const std::string& message);
};

} // namespace Plugin
