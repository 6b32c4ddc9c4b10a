#pragma once

#include <string>

namespace Effect {

// One script of a script file: its name and its text (UTF-8).
struct ScriptEntry {
    std::wstring name;
    std::string body;
};

} // namespace Effect
