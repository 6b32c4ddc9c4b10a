#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Plugin {

// A text as a Lua string literal in double quotes that reads back as the
// same bytes: backslash and quote escaped, every control character
// (CR, LF and NUL among them) and DEL written as \ddd. Nothing in it can
// end the literal early.
std::string quoteLuaString(std::string_view text);

// A value a user typed for a script parameter, accepted only when it is a
// plain literal: a number, a string, true, false, nil, or a table of
// these (nested up to a fixed depth). The result is the literal written
// afresh from what was read (strings quoted by quoteLuaString), so that
// nothing of the typed text reaches Lua as code. None for anything else.
std::optional<std::string> canonicalLuaLiteral(std::string_view text);

// A comma-separated number list written back as numbers only, up to the
// first piece that is no finite number.
std::string canonicalNumberList(std::string_view text);

} // namespace Plugin
