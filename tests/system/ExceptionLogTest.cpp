/*
 * Checks the texts that exceptions and log calls produce. Making an exception also writes a log
 * line, so the tests compare two forms of one event: what() with its [Note] and [Place]
 * paragraphs, and a single line for the log. CaptureLog collects the lines by taking over the
 * log's sink, so it must exist before the call whose line is wanted; its end puts the usual sink
 * back.
 */
#include "system/Exception.h"
#include "system/Log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Captured {
    std::string type;
    std::string place;
    std::string text;
};

// Installs a capturing sink for the scope of a test.
class CaptureLog {
public:
    CaptureLog()
    {
        // The sink holds this object's address, so the object must not be copied or moved while
        // installed. The strings are copied into Captured, so the lines stay readable after the
        // sink returns.
        System::Log::setSink([this](const System::Log::Type& type, const char* place, const char* text) {
            lines.push_back({type.name, place, text});
        });
    }
    // The destructor body runs before lines is destroyed, so the sink is gone before the vector it
    // fills.
    ~CaptureLog() { System::Log::resetSink(); }
    std::vector<Captured> lines;
};

} // namespace

TEST(Exception, Win32ErrorFromErrno)
{
    CaptureLog log;
    // errno is the input of win32Error(), so nothing that might change it may come between. ENOENT
    // is 2, which appears as the low part of 0x80070002.
    errno = ENOENT;
    std::runtime_error e = System::Exception::win32Error("CreateFileW", "System::File::open");
    std::string what = e.what();
    EXPECT_EQ(what.rfind("CreateFileW() failed.\n\n[Note]\nHRESULT: 0x80070002\n", 0), 0u) << what;
    EXPECT_NE(what.find("\n\n[Place]\nSystem::File::open()"), std::string::npos);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].type, "ERROR");
    EXPECT_EQ(log.lines[0].place, "Exception");
    // The part in square brackets before the HRESULT is the system's wording, so the pattern asks
    // only that it is not empty.
    EXPECT_TRUE(std::regex_match(log.lines[0].text,
                                 std::regex(R"(CreateFileW\(\) failed in System::File::open\(\) \[.+\] \(HRESULT: 0x80070002\))")))
        << log.lines[0].text;

    errno = 0;
    std::string success = System::Exception::win32Error("Call", "Place").what();
    EXPECT_NE(success.find("HRESULT: 0x00000000\nSuccess\n"), std::string::npos) << success;
}

TEST(Exception, MessageForms)
{
    CaptureLog log;
    EXPECT_STREQ(System::Exception::message("A::b", "bad thing.").what(), "bad thing.\n\n[Place]\nA::b()");
    EXPECT_STREQ(System::Exception::message("A::b", "bad thing.", "why").what(),
                 "bad thing.\n\n[Note]\nwhy\n\n[Place]\nA::b()");
    // The wide format is filled first and the result turned into UTF-8: U+540D becomes the bytes
    // E5 90 8D.
    EXPECT_STREQ(System::Exception::messageFormat("A::b", "bad.", L"%ls=%d", L"\u540D", 3).what(),
                 "bad.\n\n[Note]\n\xE5\x90\x8D=3\n\n[Place]\nA::b()");
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0].text, "bad thing. in A::b()");
    EXPECT_EQ(log.lines[1].text, "bad thing. in A::b() [why]");
    // A name from a file is never used as a format.
    EXPECT_STREQ(System::Exception::message("P", "%s%n").what(), "%s%n\n\n[Place]\nP()");
}

TEST(Exception, LongNoteIsCut)
{
    CaptureLog log;
    std::string note(5000, 'n');
    std::string what = System::Exception::message("P", "m", note.c_str()).what();
    EXPECT_EQ(what.size(), 1023u);
    std::wstring wideNote(5000, L'w');
    what = System::Exception::messageFormat("P", "m", L"%ls", wideNote.c_str()).what();
    // For the wide note just the upper limit is fixed, so its text may be cut earlier than the
    // narrow one.
    EXPECT_LE(what.size(), 1023u);
}

TEST(Exception, StructuredTexts)
{
    CaptureLog log;
    System::Exception::StructuredInfo info;
    info.code = 0xC0000005;
    // An address that lies in no loaded module, which gives the "Module: unknown" line.
    info.address = reinterpret_cast<void*>(0x1234);
    std::string what = System::Exception::structuredPlugin("func", "Plugin::call", info, L"my.plx2").what();
    EXPECT_NE(what.find("func() structured exception\n\n[Note]\nCode: 0xC0000005\nAddress 0x"), std::string::npos);
    EXPECT_NE(what.find("Module: unknown\n\n[Place]\nPlugin::call()\n\n[Plugin]\nmy.plx2"), std::string::npos);
    // The log line writes "Address: 0x" with a colon, while the box text above has "Address 0x"
    // without one.
    EXPECT_NE(log.lines[0].text.find("Address: 0x"), std::string::npos);
    EXPECT_NE(log.lines[0].text.find("Plugin: my.plx2]"), std::string::npos);
}

// The address is 16 hexadecimal digits after the text's own "0x", in the
// box and in the log line, with and without a plug-in name, null included.
TEST(Exception, StructuredAddressIsSixteenDigits)
{
    struct Case {
        void* address;
        const char* digits;
    } cases[] = {
        {reinterpret_cast<void*>(uintptr_t(0x1234abcd)), "000000001234ABCD"},
        {nullptr, "0000000000000000"},
        {reinterpret_cast<void*>(uintptr_t(0xffffffffffffffffull)), "FFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        System::Exception::StructuredInfo info;
        info.code = 0xC0000005;
        info.address = c.address;
        // A new capture for each case starts with no lines, so the count below is 2: one from
        // structured(), one from structuredPlugin().
        CaptureLog log;
        const std::string box = System::Exception::structured("func", "Edit::call", info).what();
        const std::string pluginBox = System::Exception::structuredPlugin("func", "Plugin::call", info, L"p").what();
        // The newline after the digits, like the blank in the log check, keeps a longer number
        // from matching; 0x1234ABCD needs eight zeros in front.
        EXPECT_NE(box.find(std::string("\nAddress 0x") + c.digits + "\n"), std::string::npos) << box;
        EXPECT_NE(pluginBox.find(std::string("\nAddress 0x") + c.digits + "\n"), std::string::npos) << pluginBox;
        ASSERT_EQ(log.lines.size(), 2u);
        for (const auto& line : log.lines)
            EXPECT_NE(line.text.find(std::string("Address: 0x") + c.digits + " "), std::string::npos) << line.text;
    }
}

TEST(Log, FrontEndsAndLineFormat)
{
    CaptureLog log;
    System::Log::info("Edit::A::b", "%d items", 3);
    System::Log::warn("Edit::A::b", L"%ls", L"\u3042");
    System::Log::script(L"script.anm2", "x=%d", 1);
    System::Log::write(System::Log::PLUGIN, L"plug", L"done");
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0].type, "INFO");
    EXPECT_EQ(log.lines[0].text, "3 items");
    EXPECT_EQ(log.lines[1].text, "\xE3\x81\x82");
    // For script() the script's name takes the place's position in the line.
    EXPECT_EQ(log.lines[2].place, "script.anm2");
    EXPECT_EQ(log.lines[3].type, "PLUGIN");

    std::string line = System::Log::formatLine(System::Log::WARN, "P::q", "hello");
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\d\d/\d\d \d\d:\d\d:\d\d\] \[WARN\] \[P::q\] hello\n)"))) << line;
    std::string longLine = System::Log::formatLine(System::Log::ERROR, "P", std::string(3000, 'z').c_str());
    EXPECT_EQ(longLine.size(), 1023u);
    // The cut at 1023 bytes takes the end of the line with it, the newline included, so a reader
    // cannot count on one after a very long message.
    EXPECT_NE(longLine.back(), '\n');
    EXPECT_NE(longLine.find("] [ERROR] [P] zzz"), std::string::npos);
}
