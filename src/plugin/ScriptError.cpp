/*
 * Turns the messages of failed script runs into log text that shows the source lines around the
 * error, and counts the failed frames of an export. formatScriptError builds the text, hands it to
 * the installed notice and then logs it. It does not feed the tally: that takes separate calls of
 * note between open and close. Notice and tally are shared by all threads, each under its own
 * mutex.
 */
#include "plugin/ScriptError.h"

#include "system/Log.h"
#include "system/Strings.h"

#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

namespace Plugin {

namespace {

// The installed notice; set on the main thread, called from any thread.
std::mutex noticeMutex;
// The reference may be used only while noticeMutex is held, as both callers do.
ScriptErrorNotice& installedNotice()
{
    static ScriptErrorNotice notice;
    return notice;
}

struct OpenTally {
    std::mutex mutex;
    bool open = false;
    std::set<int> frames;
    std::string first;
};

OpenTally& tally()
{
    static OpenTally state;
    return state;
}

bool isControl(char c)
{
    // Where char is signed, the bytes of non-ASCII UTF-8 text are negative and would count as
    // control characters without the cast.
    return static_cast<unsigned char>(c) < 32;
}

// The lines from `first` (1-based) on, at most `count` of them; a line
// ends at CR LF, CR or LF.
std::string excerpt(const std::string& text, int first, int count)
{
    size_t position = 0;
    for (int skip = first - 1; skip > 0 && position < text.size(); --skip) {
        while (position < text.size() && text[position] != '\r' && text[position] != '\n')
            ++position;
        // Taking a CR and then an LF makes CR LF one line end: "a\r\n\r\nb" has three lines, the
        // middle one empty.
        if (position < text.size() && text[position] == '\r')
            ++position;
        if (position < text.size() && text[position] == '\n')
            ++position;
    }
    std::string lines;
    for (int taken = 0; taken < count && position < text.size(); ++taken) {
        const size_t start = position;
        while (position < text.size() && text[position] != '\r' && text[position] != '\n')
            ++position;
        lines += "\r\n> ";
        lines.append(text, start, position - start);
        if (position < text.size() && text[position] == '\r')
            ++position;
        if (position < text.size() && text[position] == '\n')
            ++position;
    }
    return lines;
}

} // namespace

std::string scriptErrorText(const std::string& message, const std::string& text)
{
    // Behind the chunk name in brackets, which may itself hold brackets.
    size_t position = 0;
    // For "[a[1]]:5: oops" the depth goes 1, 2, 1 and the loop stops at the last "]", with
    // position on the colon. Without a closing bracket it runs to the end and the message is
    // returned unchanged.
    int depth = 0;
    while (position < message.size()) {
        const char c = message[position++];
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (depth == 1)
                break;
            --depth;
        }
    }
    if (position >= message.size() || message[position] != ':')
        return message;
    ++position;
    while (position < message.size() && message[position] == ' ')
        ++position;

    const size_t tokenStart = position;
    while (position < message.size() && message[position] != ':' && !isControl(message[position]))
        ++position;
    if (position >= message.size() || message[position] != ':')
        return message;
    size_t tokenEnd = position;
    while (tokenEnd > tokenStart && message[tokenEnd - 1] == ' ')
        --tokenEnd;
    const std::string token = message.substr(tokenStart, tokenEnd - tokenStart);

    ++position;
    while (position < message.size() && message[position] != ' ' && !isControl(message[position]))
        ++position;
    if (position < message.size() && message[position] == ' ')
        ++position;
    const std::string proper = message.substr(position);
    if (proper.empty())
        return message;

    int line = 0;
    // stoi throws for a token that is no number or does not fit an int; one such as "12abc" counts
    // as 12.
    try {
        line = std::stoi(token, nullptr, 10);
    } catch (const std::exception&) {
        return message;
    }
    const int first = line - 2 > 0 ? line - 1 : 1;
    return proper + excerpt(text, first, 3);
}

void formatScriptError(const std::wstring& scriptName, const std::string& message, const std::string& text)
{
    const std::wstring logged = System::fromUtf8(scriptErrorText(message, text));
    // Told first, so that whoever sees the line also finds the notice
    // handed on.
    ScriptErrorNotice notice;
    {
        // Copied under the lock and called after its release, so a notice may itself call
        // setScriptErrorNotice without a deadlock. A notice replaced meanwhile can still get this
        // one call.
        std::lock_guard lock(noticeMutex);
        notice = installedNotice();
    }
    if (notice)
        notice(scriptName, logged);
    System::Log::script(scriptName.c_str(), L"%ls", logged.c_str());
}

void setScriptErrorNotice(ScriptErrorNotice notice)
{
    std::lock_guard lock(noticeMutex);
    installedNotice() = std::move(notice);
}

void ScriptErrorTally::open()
{
    OpenTally& state = tally();
    std::lock_guard lock(state.mutex);
    // Opening again drops whatever an earlier tally had gathered.
    state.open = true;
    state.frames.clear();
    state.first.clear();
}

ScriptErrorTally::Summary ScriptErrorTally::close()
{
    OpenTally& state = tally();
    std::lock_guard lock(state.mutex);
    Summary summary{state.frames.size(), std::move(state.first)};
    state.open = false;
    state.frames.clear();
    // A moved-from string holds an unspecified value, so it is cleared explicitly.
    state.first.clear();
    return summary;
}

void ScriptErrorTally::note(int frame, const std::string& message)
{
    OpenTally& state = tally();
    std::lock_guard lock(state.mutex);
    if (!state.open)
        return;
    // An empty set marks the first failure. Notes for frames 7, 7 and 3 give a count of 2 and the
    // first message of frame 7.
    if (state.frames.empty())
        state.first = message;
    state.frames.insert(frame);
}

} // namespace Plugin
