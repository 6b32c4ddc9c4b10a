/*
 * Checks how a Lua error message is turned into log text: the chunk name and line number are cut
 * off, and the script lines around the error are added. Tables of fixed messages cover the
 * parsing, then real errors from both Lua engines go through to the log.
 */
#include "plugin/ScriptError.h"
#include "support/LogLines.h"
#include "LuaTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct ErrorCase {
    const char* message;
    const char* text;
    const char* logged;
};

TEST(ScriptError, MessageWithLinesAround)
{
    const std::string text = "l1\nl2\r\nl3\rl4\nl5\n";
    const ErrorCase cases[] = {
        {"[string \"a\"]:3: boom", "", "boom"},
        {"[string \"a\"]:3: boom", "l1\nl2\r\nl3\rl4\nl5\n", "boom\r\n> l2\r\n> l3\r\n> l4"},
        {"[string \"a\"]:1: boom", "l1\nl2\r\nl3\rl4\nl5\n", "boom\r\n> l1\r\n> l2\r\n> l3"},
        {"[string \"a\"]:2: boom", "l1\nl2\r\nl3\rl4\nl5\n", "boom\r\n> l1\r\n> l2\r\n> l3"},
        {"[string \"a\"]:5: boom", "l1\nl2\r\nl3\rl4\nl5\n", "boom\r\n> l4\r\n> l5"},
        {"[string \"a\"]:9: boom", "l1\nl2\n", "boom"},
        {"[string \"a[1]\"]:  4 : near 'x'", "1\n2\n3\n4\n5", "near 'x'\r\n> 3\r\n> 4\r\n> 5"},
        {"[string \"a\"]:3:boom here", "1\n2\n3\n4", "here\r\n> 2\r\n> 3\r\n> 4"},
        {"[string \"a\"]:0: boom", "1\n2\n3\n4", "boom\r\n> 1\r\n> 2\r\n> 3"},
        {"[string \"a\"]:2x: boom", "1\n2\n3\n4", "boom\r\n> 1\r\n> 2\r\n> 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Plugin::scriptErrorText(c.message, c.text), c.logged) << c.message;
}

TEST(ScriptError, OtherMessagesUnchanged)
{
    const char* unchanged[] = {
        "attempt to call a nil value",   // no bracket
        "[string \"a\"] boom",           // no ':' behind the name
        "[string \"a\"]:3",              // no ':' behind the line
        "[string \"a\"]:3:",             // empty message
        "[string \"a\"]:x: boom",        // not a number
        "[string \"a\"]:3\n: boom",      // control character in the line
        "[unclosed:3: boom",
    };
    // The script text is not empty, so lines added by mistake would make the comparison fail.
    for (const char* message : unchanged)
        EXPECT_EQ(Plugin::scriptErrorText(message, "1\n2\n3\n4"), message) << message;
}

class ScriptErrorFromLua : public ::testing::TestWithParam<const char*> {};

TEST_P(ScriptErrorFromLua, RunTimeErrorLoggedWithItsLines)
{
    ::Test::ScriptServiceScope scripts;
    auto& engine = scripts.engine(GetParam());
    lua_State* L = engine.createLuaState();
    const std::string text = "local a = 1\nlocal b = 2\nlocal c = nil + a\nreturn c\n";
    const std::string message = ::Test::runChunk(engine, L, text);
    engine.releaseLuaState();
    ASSERT_FALSE(message.empty());

    ::Test::LogLines log;
    Plugin::formatScriptError(L"\u30c6\u30b9\u30c8.anm", message, text);
    ASSERT_EQ(log.lines.size(), 1u);
    const std::string& line = log.lines[0];
    EXPECT_EQ(line.rfind("SCRIPT|\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.anm|attempt to perform arithmetic", 0), 0u) << line;
    EXPECT_NE(line.find("\r\n> local b = 2\r\n> local c = nil + a\r\n> return c"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(BothRunTimes, ScriptErrorFromLua, ::testing::Values("lua", "luaJIT"));

} // namespace
