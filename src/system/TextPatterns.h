#pragma once

#include <regex>

// Regular expressions (wide, ECMAScript) compiled once, on first use, and
// shared by every thread afterwards (matching does not change them).
namespace System::TextPattern {

// "{name}" in a text: group 1 is the name.
const std::wregex& braces();
// A script block embedded in a text, "<?...?>": group 1 is the script.
const std::wregex& embeddedScript();
// One character allowed in a typed extension list.
const std::wregex& extensionCharacter();
// A numbered file name: base name, number, extension (with its point).
const std::wregex& numberedFileName();

} // namespace System::TextPattern
