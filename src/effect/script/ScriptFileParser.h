#pragma once

#include "effect/script/ScriptEntry.h"

#include <string>
#include <vector>

namespace Effect {

// Splits a script file into its scripts.
class ScriptFileParser {
public:
    // One entry named by the file's base name holding the whole text; or,
    // for a multi-entry file (`multi`, or a base name beginning with "@"),
    // one entry per line beginning with "@": the text after the "@" (spaces
    // trimmed) followed by the base name (empty with `multi`) names the
    // lines that follow it. `ansi` converts the bytes from the ANSI code
    // page first. A file that cannot be read is logged and gives the
    // entries collected so far.
    static std::vector<ScriptEntry> loadScriptFile(const std::wstring& path, bool ansi, bool multi);
};

} // namespace Effect
