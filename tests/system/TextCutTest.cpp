// Every place that cuts a text to a number of bytes cuts between two
// characters: a long Japanese text keeps as many whole characters as fit.
#include "platform/encoding/Utf8.h"
#include "platform/report/Report.h"
#include "platform/sync/Thread.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

// あ: three bytes. The texts start with 0, 1 or 2 ASCII characters, so
// that every limit falls inside a character for one of them.
const std::string A = "\xE3\x81\x82";

std::string repeated(const std::string& unit, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += unit;
    return text;
}

// Whether `text` is whole UTF-8: decoding and encoding again gives it back
// (a cut character decodes as U+FFFD).
bool wholeUtf8(const std::string& text)
{
    return Platform::Encoding::toUtf8(Platform::Encoding::fromUtf8(text)) == text;
}

struct Row {
    const char* name;
    size_t limit; // the most bytes the place keeps
    std::function<std::string()> cut;
};

} // namespace

TEST(TextCut, EveryBoundedTextEndsOnAWholeCharacter)
{
  for (const std::string lead : {"", "x", "xy"}) {
    SCOPED_TRACE(lead.size());
    const std::string longText = lead + repeated(A, 1000);
    const std::wstring longWide = Platform::Encoding::fromUtf8(longText);
    std::string captured;
    System::Log::setSink([&](const System::Log::Type&, const char*, const char* text) { captured = text; });

    const Row rows[] = {
        {"log message, narrow", 1023,
         [&] { System::Log::error("P", "%s", longText.c_str()); return captured; }},
        {"log message, wide", 1023 * 3,
         [&] { System::Log::error("P", L"%ls", longWide.c_str()); return captured; }},
        {"log line", 1023, [&] { return System::Log::formatLine(System::Log::WARN, "P", longText.c_str()); }},
        {"log line with a long place", 1023,
         [&] { return System::Log::formatLine(System::Log::WARN, ("x" + longText).c_str(), "t"); }},
        {"platform report", 1023,
         [&] {
             Platform::Report::log(Platform::Report::Level::Error, "P", "%s", longText.c_str());
             return captured;
         }},
        {"narrow format", 1023, [&] { return System::String::formatNarrow("%s", longText.c_str()); }},
        {"error message", 1023,
         [&] { return std::string(System::Exception::message("P", longText.c_str()).what()); }},
        {"thread name", 15,
         [&] {
             std::string name;
             std::thread([&] {
                 Platform::Sync::setCurrentThreadName(longText.c_str());
                 name = Platform::Sync::currentThreadName();
             }).join();
             return name;
         }},
    };
    for (const Row& row : rows) {
        const std::string text = row.cut();
        EXPECT_TRUE(wholeUtf8(text)) << row.name;
        EXPECT_LE(text.size(), row.limit) << row.name;
        // As much as fits: no whole character more was dropped than needed.
        EXPECT_GT(text.size() + A.size(), std::min(row.limit, longText.size())) << row.name << " " << text.size();
    }
    System::Log::resetSink();
  }
}
