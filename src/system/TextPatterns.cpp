/*
 * Holds each shared pattern in a function-local static and returns a reference to it, so the cost
 * of compiling is paid once.
 */
#include "system/TextPatterns.h"

namespace System::TextPattern {

const std::wregex& braces()
{
    static const std::wregex pattern(L"\\{(.+?)\\}");
    return pattern;
}

const std::wregex& embeddedScript()
{
    // The class excludes only the null character, so unlike '.' it also matches line breaks and a
    // script may span several lines.
    static const std::wregex pattern(L"<\\?([^\\x00]*?)\\?>");
    return pattern;
}

const std::wregex& extensionCharacter()
{
    static const std::wregex pattern(L"[0-9a-zA-Z,_-]");
    return pattern;
}

const std::wregex& numberedFileName()
{
    // The base is matched as short as possible, which leaves the whole digit run to the second
    // group: "img007.png" gives "img", "007" and ".png".
    static const std::wregex pattern(L"^(.+?)([0-9]+)(\\.[^.]+)$");
    return pattern;
}

} // namespace System::TextPattern
