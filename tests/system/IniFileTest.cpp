/*
 * Checks an ini model over its whole life: text is read into sections and keys, values are
 * converted or split, and the model is written back to disk. Tests that touch files work in a
 * temporary directory, put bytes there, load or save through IniFile, and compare the resulting
 * bytes, log lines or error texts exactly. Writing goes through IniFile::Save, either driven by
 * saveFile or used directly, and the old file has to survive a save that fails. Several tests rely
 * on destructors: a Save or a flagged IniFile does its writing at the end of its scope, so the
 * file is read only after the closing brace.
 */
#include "system/FileError.h"
#include "system/IniFile.h"
#include "system/Log.h"

#include "support/ErrorText.h"
#include "support/FileFaults.h"
#include "support/LogLines.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace System;
namespace fs = std::filesystem;

namespace {

std::wstring wide(const fs::path& p)
{
    // The load and save calls take wide paths, and getPath is compared with this same form.
    return p.wstring();
}

using ::Test::errorText;
using ::Test::LogLines;

// Looks the key up with find, which yields a null pointer for a missing key, so "<absent>" stays
// distinct from a key that is present with empty text.
std::string textOf(const IniFile& ini, const char* section, const char* key)
{
    const IniFile::VALUE* v = ini.getSection(section).keys().find(key);
    return v ? v->text : "<absent>";
}

} // namespace

// One text exercises each reading rule. The numbers beside the lines matter: they are the line
// numbers expected in the values and in the warnings below, so inserting a line shifts both
// tables.
TEST(IniFile, ReadingRules)
{
    const std::string text =
        "\xEF\xBB\xBF[bom]\r\n"        // 1: the mark belongs to the first line: malformed
        "orphan=1\n"                   // 2: before any section: malformed
        "[main]\r\n"                   // 3
        "key=value\r\n"                // 4
        " spaced = both \n"            // 5: nothing trimmed
        "a=b=c\n"                      // 6: split at the first "="
        "=empty key\n"                 // 7
        "empty=\n"                     // 8
        ";comment=no\n"                // 9
        "#hash=yes\n"                  // 10: not a comment
        "#hash only\n"                 // 11: malformed
        "\r\r\n"                       // 12: only CR: empty
        "\n"                           // 13
        "tail;x=1;2\n"                 // 14: ";" later is data
        "key=second\n"                 // 15: duplicate, first wins
        "[]\n"                         // 16: empty name
        "lost=1\n"                     // 17: malformed under the empty name
        " [x]\n"                       // 18: malformed
        "[y] \n"                       // 19: malformed
        "[we]ird]\n"                   // 20: a section named "we]ird"
        "k=1\n"                        // 21
        "[main]\n"                     // 22: named again: collects
        "later=1";                     // 23: no final line feed
    LogLines log;
    IniFile ini;
    ini.loadMemory(text);

    EXPECT_TRUE(ini.hasSection("main"));
    // An empty name still makes a section, and hasSection tells it apart from one that was never
    // named.
    EXPECT_TRUE(ini.hasSection(""));
    EXPECT_TRUE(ini.hasSection("we]ird"));
    EXPECT_FALSE(ini.hasSection("bom"));
    EXPECT_FALSE(ini.hasSection("x"));

    // Expected key, text and source line of what remains in [main]. Spaces are part of both key
    // and text, so " spaced = both " is found only under " spaced ".
    struct Case {
        const char* key;
        const char* text;
        int line;
    } cases[] = {
        {"key", "value", 4},   {" spaced ", " both ", 5}, {"a", "b=c", 6},    {"", "empty key", 7},
        {"empty", "", 8},      {"#hash", "yes", 10},      {"tail;x", "1;2", 14}, {"later", "1", 23},
    };
    IniFile::SectionRef main = ini.getSection("main");
    EXPECT_EQ(main.name(), "main");
    EXPECT_EQ(main.keys().size(), std::size(cases));
    for (const auto& c : cases) {
        const IniFile::VALUE& v = main.getValue(c.key);
        EXPECT_EQ(v.text, c.text) << c.key;
        EXPECT_EQ(v.line, c.line) << c.key;
        EXPECT_EQ(v.file, &ini);
        // A value read from a line has no parent; only pieces made by split point back to one.
        EXPECT_EQ(v.parent, nullptr);
    }
    EXPECT_FALSE(main.keys().contains(";comment"));
    // The name runs to the last bracket of the line, not to the first closing one, which keeps
    // "we]ird" whole.
    EXPECT_EQ(textOf(ini, "we]ird", "k"), "1");
    EXPECT_TRUE(ini.getSection("").keys().empty());

    // Keys keep the order in which they were read.
    std::vector<std::string> order;
    for (const auto& [key, value] : main.keys())
        order.push_back(key);
    // "later" comes last although its line follows a second [main] header: a repeated header
    // appends to the existing section instead of starting it afresh.
    EXPECT_EQ(order, (std::vector<std::string>{"key", " spaced ", "a", "", "empty", "#hash", "tail;x", "later"}));

    EXPECT_EQ(log.withLevel("WARN"), (std::vector<std::string>{
                                         "WARN|System::IniFile::loadMemory|illegal format. line=1",
                                         "WARN|System::IniFile::loadMemory|illegal format. line=2",
                                         "WARN|System::IniFile::loadMemory|illegal format. line=11",
                                         "WARN|System::IniFile::loadMemory|parameter duplicate key? line=15",
                                         "WARN|System::IniFile::loadMemory|illegal format. line=17",
                                         "WARN|System::IniFile::loadMemory|illegal format. line=18",
                                         "WARN|System::IniFile::loadMemory|illegal format. line=19",
                                     }));
}

// Loading from a file words its warnings differently from loading from memory: the path comes
// before the line, and a duplicate also names its section and key.
TEST(IniFile, LoadFileWarningsNameFileAndLine)
{
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "a.ini", "[s]\nk=1\nbad\nk=2\n");
    LogLines log;
    IniFile ini;
    std::wstring path = wide(dir / "a.ini");
    ini.loadFile(path);
    EXPECT_EQ(ini.getPath(), path);
    EXPECT_EQ(textOf(ini, "s", "k"), "1");
    std::string file = (dir / "a.ini").string();
    EXPECT_EQ(log.withLevel("WARN"),
              (std::vector<std::string>{
                  "WARN|System::IniFile::loadFile|ini file line illegal format. file=" + file + "(line 3)",
                  "WARN|System::IniFile::loadFile|ini file parameter duplicate key? file=" + file +
                      "(line 4) section=s key=k",
              }));
    // The count in the success message is of sections, here the single [s].
    EXPECT_EQ(log.withLevel("VERBOSE"),
              std::vector<std::string>{"VERBOSE|System::IniFile::loadFile|load ini file : " + file + " (section=1)"});
}

// The second argument of loadFile selects merging. The file loaded first has priority, so user
// settings are loaded before the program's defaults.
TEST(IniFile, MergingLoadFillsOnlyMissingKeys)
{
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "user.conf", "[Layout]\nFooterHeight=30\n");
    ::Test::writeFile(dir / "program.conf",
                      "[Layout]\nFooterHeight=24\nScrollBarSize=20\nScrollBarSize=99\n[Font]\nLog=9\n");
    LogLines log;
    IniFile ini;
    ini.loadFile(wide(dir / "user.conf"));
    ini.loadFile(wide(dir / "program.conf"), true);
    // The key was already there with 30, so the 24 of the second file is passed over.
    EXPECT_EQ(textOf(ini, "Layout", "FooterHeight"), "30");
    // Within the merged file the same rule applies: 20 fills the gap, and 99 then finds the key
    // present.
    EXPECT_EQ(textOf(ini, "Layout", "ScrollBarSize"), "20");
    EXPECT_EQ(textOf(ini, "Font", "Log"), "9");
    EXPECT_EQ(ini.getPath(), wide(dir / "user.conf")); // a merge keeps the path
    EXPECT_TRUE(log.withLevel("WARN").empty());         // merged duplicates are silent

    // A plain load of a missing file empties the model and takes the path,
    // quietly; a merging load of one changes nothing.
    ini.loadFile(wide(dir / "missing.conf"), true);
    // The merging load of a missing file is tried first, while there is still content that it
    // could destroy; the plain load afterwards clears everything.
    EXPECT_EQ(textOf(ini, "Font", "Log"), "9");
    ini.loadFile(wide(dir / "missing.conf"));
    EXPECT_EQ(ini.sectionCount(), 0u);
    EXPECT_EQ(ini.getPath(), wide(dir / "missing.conf"));
    EXPECT_TRUE(log.withLevel("ERROR").empty());
    EXPECT_TRUE(log.withLevel("WARN").empty());
}

TEST(IniFile, AnsiLinesAreConverted)
{
    ::Test::TempDir dir;
    // [テスト] / 名=値 in CP932.
    ::Test::writeFile(dir / "old.gvo", "[\x83\x65\x83\x58\x83\x67]\r\n\x96\xbc=\x92\x6c\r\n");
    IniFile ini;
    // The second argument false keeps this a plain load; the third asks for conversion from the
    // ANSI code page.
    ini.loadFile(wide(dir / "old.gvo"), false, true);
    // Section name, key and text are all converted: the expected bytes are the UTF-8 forms of the
    // same characters, three bytes each.
    EXPECT_EQ(textOf(ini, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "\xE5\x90\x8D"), "\xE5\x80\xA4");
}

// Covers each conversion with and without a default. A default stands in for a value that is
// absent or empty, but does not hide text that cannot be parsed.
TEST(IniFile, ConversionsAndTheirErrors)
{
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "v.ini", "[S]\n"
                                     "int= 12 \n"       // 2
                                     "trail=12abc\n"    // 3
                                     "letters=abc\n"    // 4
                                     "big=99999999999\n" // 5
                                     "float=1.5e1\n"    // 6
                                     "inf=inf\n"        // 7
                                     "red=ff0000\n"     // 8
                                     "rgba= 00ff0080 \n" // 9
                                     "badrgb=ff00\n"    // 10
                                     "text=\xE6\x97\xA5\n"  // 11
                                     "empty=\n");       // 12
    IniFile ini;
    ini.loadFile(wide(dir / "v.ini"));
    IniFile::SectionRef s = ini.getSection("S");
    const std::string file = (dir / "v.ini").string();

    // Blanks around the number are skipped, and in the next case parsing stops at the first
    // character that is no digit, so "12abc" gives 12.
    EXPECT_EQ(s.getValue("int").toInt(), 12);
    EXPECT_EQ(s.getValue("trail").toInt(), 12);
    // findValue does not throw for a missing key but returns an empty value, whose conversion then
    // yields the default.
    EXPECT_EQ(s.findValue("absent").toInt(24), 24);
    EXPECT_EQ(s.getValue("empty").toInt(7), 7);
    EXPECT_FLOAT_EQ(s.getValue("float").toFloat(), 15.0f);
    EXPECT_DOUBLE_EQ(s.getValue("int").toDouble(), 12.0);
    EXPECT_TRUE(std::isinf(s.getValue("inf").toFloat()));
    EXPECT_EQ(s.findValue("absent").toFloat(2.5f), 2.5f);
    EXPECT_EQ(s.getValue("text").toString(), L"\u65E5");
    EXPECT_EQ(s.getValue("empty").toString(L"def"), L"def");
    // Six hex digits carry no alpha, which becomes 1. Each pair is divided by 255, so ff gives
    // exactly 1.0.
    ColorRGBA red = s.getValue("red").toRGBA();
    EXPECT_EQ(red.r, 1.0f);
    EXPECT_EQ(red.g, 0.0f);
    EXPECT_EQ(red.b, 0.0f);
    EXPECT_EQ(red.a, 1.0f);
    // Eight digits end in alpha: 80 is 128, and 128/255 is about 0.502. The all-zero default is
    // not used because the text parses.
    ColorRGBA half = s.getValue("rgba").toRGBA({0, 0, 0, 0});
    EXPECT_EQ(half.g, 1.0f);
    EXPECT_NEAR(half.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(s.findValue("absent").toRGBA({0.5f, 0, 0, 1}).r, 0.5f);

    // Builds the place of a value as the errors show it: file and line first, then section and
    // key.
    auto note = [&](int line, const char* key) {
        return "file=" + file + "(line " + std::to_string(line) + ") section=S key=" + key;
    };
    // Puts together the full error text: the message, then the note and the throwing method under
    // their own headings, with blank lines between.
    auto error = [](const std::string& message, const std::string& note, const std::string& place) {
        return message + "\n\n[Note]\n" + note + "\n\n[Place]\n" + place + "()";
    };
    // The wording depends on the call: "or undefined" appears only when no default was passed.
    // "big" holds 99999999999, above the int maximum of 2147483647, and fails even with a default.
    // A missing key has no file or line to report, and an absent section shows an empty name.
    struct Case {
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {[&] { s.getValue("letters").toInt(); },
         error("ini file parameter invalid format(int) or undefined.", note(4, "letters"),
               "System::IniFile::VALUE::toInt")},
        {[&] { s.getValue("letters").toInt(24); },
         error("ini file parameter invalid format(int).", note(4, "letters"), "System::IniFile::VALUE::toInt")},
        {[&] { s.getValue("big").toInt(0); },
         error("ini file parameter invalid format(int).", note(5, "big"), "System::IniFile::VALUE::toInt")},
        {[&] { s.getValue("empty").toInt(); },
         error("ini file parameter invalid format(int) or undefined.", note(12, "empty"),
               "System::IniFile::VALUE::toInt")},
        {[&] { s.getValue("letters").toFloat(); },
         error("ini file parameter invalid format(float) or undefined.", note(4, "letters"),
               "System::IniFile::VALUE::toFloat")},
        {[&] { s.getValue("letters").toFloat(1.0f); },
         error("ini file parameter invalid format(float).", note(4, "letters"), "System::IniFile::VALUE::toFloat")},
        {[&] { s.getValue("letters").toDouble(); },
         error("ini file parameter invalid format(double) or undefined.", note(4, "letters"),
               "System::IniFile::VALUE::toDouble")},
        {[&] { s.getValue("empty").toString(); },
         error("ini file parameter invalid format(UTF8) or undefined.", note(12, "empty"),
               "System::IniFile::VALUE::toString")},
        {[&] { s.getValue("badrgb").toRGBA(); },
         error("ini file parameter invalid format(RGB) or undefined.", note(10, "badrgb"),
               "System::IniFile::VALUE::toRGBA")},
        {[&] { s.getValue("letters").toRGBA({}); },
         error("ini file parameter invalid format(RGB).", note(4, "letters"), "System::IniFile::VALUE::toRGBA")},
        {[&] { s.getValue("missing"); },
         error("ini file parameter undefined.", " section=S key=missing", "System::IniFile::SectionRef::getValue")},
        {[&] { ini.getSection("Absent").getValue("k"); },
         error("ini file parameter undefined.", " section= key=k", "System::IniFile::SectionRef::getValue")},
        // The shared empty value has no place at all.
        {[&] { s.findValue("missing").toInt(); },
         "ini file parameter invalid format(int) or undefined.\n\n[Place]\nSystem::IniFile::VALUE::toInt()"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorText(c.call), c.expected);
}

TEST(IniFile, SectionsValuesAndSplitting)
{
    IniFile ini;
    ini.loadMemory("[scene.3]\nGridX=16,-16\nlist=a,,b,\n[scene]\nx=1\n");
    // The number is appended after a dot, so ("scene", 3) finds the section "scene.3".
    EXPECT_EQ(ini.getSection("scene", 3).name(), "scene.3");
    // No section "scene.4" exists; the lookup does not throw but gives a reference with an empty
    // name, and does not fall back to "scene".
    EXPECT_EQ(ini.getSection("scene", 4).name(), "");
    EXPECT_EQ(ini.getSection("scene").findValue("x").text, "1");

    // Must be a reference: each piece keeps the address of the value it was split from, and the
    // parent check below compares that address.
    const IniFile::VALUE& grid = ini.getSection("scene.3").getValue("GridX");
    auto pieces = grid.split(",");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].text, "16");
    EXPECT_EQ(pieces[1].toInt(), -16);
    EXPECT_EQ(pieces[1].parent, &grid);
    EXPECT_EQ(pieces[1].line, 2);
    // A piece reports the section and key of its origin, so an error in one points to the right
    // entry. The text came from memory, hence no file in the place.
    EXPECT_EQ(pieces[1].getPlaceText(), L" section=scene.3 key=GridX");

    // The separators are a set of single characters, not one string: "/;" cuts "1/2;3" at both.
    // Empty pieces are kept, also after a final separator, so "a,,b," gives four, and empty text
    // gives one empty piece.
    struct Case {
        const char* text;
        const char* separators;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,,b,", ",", {"a", "", "b", ""}},
        {"", ",", {""}},
        {"1/2;3", "/;", {"1", "2", "3"}},
        {"abc", ",", {"abc"}},
    };
    for (const auto& c : cases) {
        // A value built by hand, belonging to no file, can be split as well.
        IniFile::VALUE v;
        v.text = c.text;
        std::vector<std::string> got;
        for (auto& p : v.split(c.separators))
            got.push_back(p.text);
        EXPECT_EQ(got, c.pieces) << c.text;
    }

    IniFile::VALUE& created = ini.getOrCreateValue("new", "key");
    EXPECT_TRUE(created.text.empty());
    EXPECT_EQ(created.file, &ini);
    EXPECT_EQ(created.line, 0);
    created.text = "v";
    // A second call returns the same object, so it neither adds a duplicate nor resets the text
    // that was set through the first reference.
    EXPECT_EQ(&ini.getOrCreateValue("new", "key"), &created);
    EXPECT_EQ(ini.getSection("new").getValue("key").text, "v");
    ini.getOrCreateSection("bare");
    EXPECT_TRUE(ini.hasSection("bare"));
}

TEST(IniFile, SaveWritesSectionsAndKeysInOrder)
{
    ::Test::TempDir dir;
    IniFile ini;
    ini.loadMemory("[b]\nz=1\na=\n[a]\nk=\xE6\x97\xA5\n");
    ini.getOrCreateSection("empty");
    // The explicit length 8 keeps the NUL and "here" inside the string; without it the literal
    // would already end at "cut". On saving, the text is cut at the NUL.
    ini.getOrCreateValue("b", "m").text = std::string("cut\0here", 8);
    LogLines log;
    ini.saveFile(wide(dir / "out.ini"));
    // "m" was added last but is written with its section [b], before [a]. Sections stand in the
    // order they were first made, a section without keys keeps its header, and lines end in CR LF
    // although the input had bare line feeds.
    EXPECT_EQ(::Test::readFile(dir / "out.ini"),
              "[b]\r\nz=1\r\na=\r\nm=cut\r\n[a]\r\nk=\xE6\x97\xA5\r\n[empty]\r\n");
    EXPECT_EQ(log.withLevel("VERBOSE"),
              std::vector<std::string>{"VERBOSE|System::IniFile::Save::Save|saveFile : " + (dir / "out.ini").string()});

    // The text reads back into the same model.
    IniFile back;
    back.loadFile(wide(dir / "out.ini"));
    EXPECT_EQ(textOf(back, "b", "m"), "cut");
    EXPECT_EQ(textOf(back, "a", "k"), "\xE6\x97\xA5");
    EXPECT_TRUE(back.hasSection("empty"));

    // The writer on its own: wide values become UTF-8.
    {
        // There is no call to close here: the file is completed when the Save leaves this scope,
        // so it is read only afterwards.
        IniFile::Save save(wide(dir / "direct.ini"));
        save.writeSection("s");
        save.writeValue("name", L"\u65E5\u672C");
        save.writeValue("none", L"");
    }
    EXPECT_EQ(::Test::readFile(dir / "direct.ini"), "[s]\r\nname=\xE6\x97\xA5\xE6\x9C\xAC\r\nnone=\r\n");
}

// The writer knows what it wrote without reading the file back: its digest
// is that of the file's bytes, however the writes were cut into blocks.
TEST(IniFile, TheWriterKnowsTheDigestOfWhatItWrote)
{
    ::Test::TempDir dir;
    ContentDigest::Value written;
    {
        IniFile::Save save(wide(dir / "large.ini"));
        // Text lengths run from 0 to 96 and start over, so the ends of lines do not keep step with
        // any block size.
        for (int n = 0; n < 20000; ++n) {
            save.writeSection(std::to_string(n));
            save.writeText("key", std::string(size_t(n % 97), 'x'));
        }
        // The digest is taken after close, when the writer has nothing left to put out.
        save.close();
        written = save.written();
    }
    const std::string bytes = ::Test::readFile(dir / "large.ini");
    // Makes sure the output is longer than four blocks of 64 KiB, so that the comparison really
    // spans several of them.
    ASSERT_GT(bytes.size(), 4u * 64 * 1024);
    EXPECT_EQ(written, ContentDigest::of(bytes));
    EXPECT_EQ(written.size, bytes.size());

    // Feeds the same bytes in pieces from one byte up to 100000, including just below and exactly
    // 65536. The digest must depend on the bytes alone, not on how add was called.
    for (const size_t piece : {size_t(1), size_t(7), size_t(4096), size_t(65535), size_t(65536), size_t(100000)}) {
        SCOPED_TRACE(piece);
        ContentDigest digest;
        for (size_t at = 0; at < bytes.size(); at += piece)
            digest.add(std::string_view(bytes).substr(at, piece));
        EXPECT_EQ(digest.value(), written);
    }
    // One byte other, or one byte less, is another digest.
    std::string other = bytes;
    // Flipping one bit leaves the size equal, so only the content part of the digest can show the
    // difference.
    other[other.size() / 2] ^= 1;
    EXPECT_NE(ContentDigest::of(other), written);
    EXPECT_NE(ContentDigest::of(std::string_view(bytes).substr(0, bytes.size() - 1)), written);
}

TEST(IniFile, LineBreaksAreRefusedNotWritten)
{
    ::Test::TempDir dir;
    fs::path target = dir / "history.ini";
    ::Test::writeFile(target, "[project]\n0=/old.plp2\n");

    // A name holding a line feed would forge a section on reload.
    {
        // The Save is opened on an existing file whose old content must still be there after the
        // refusal.
        IniFile::Save save(wide(target));
        save.writeSection("project");
        // Only the key goes into the note, not the refused value.
        std::string text = errorText([&] { save.writeValue("0", L"/evil\r\n[Inject]\r\nx=1.plp2"); });
        EXPECT_EQ(text, "ini file text contains a line break.\n\n[Note]\n0\n\n[Place]\n"
                        "System::IniFile::Save::writeValue()");
        save.writeValue("1", L"/after.plp2"); // ignored: the save is abandoned
        // Further plain writes are ignored after the refusal, but a name with a line break still
        // throws.
        EXPECT_THROW(save.writeSection("bad\nname"), std::runtime_error);
    }
    // Not even the valid [project] header written before the refusal reaches the file.
    EXPECT_EQ(::Test::readFile(target), "[project]\n0=/old.plp2\n");

    // A whole model leaves such a key out and keeps the rest.
    LogLines log;
    IniFile ini;
    ini.getOrCreateValue("project", "0").text = "/a.plp2";
    ini.getOrCreateValue("project", "1").text = "/b\n[x]\ny=1";
    ini.getOrCreateValue("project\r", "0").text = "/c";
    // Unlike the direct writer, saveFile does not throw for a line break. It drops key "1" and the
    // section whose name ends in CR, which accounts for the two warnings.
    ini.saveFile(wide(target));
    EXPECT_EQ(::Test::readFile(target), "[project]\r\n0=/a.plp2\r\n");
    EXPECT_EQ(log.withLevel("WARN").size(), 2u);
}

TEST(IniFile, WrittenTextsEndAtANulAndOnlyABreakBeforeItIsRefused)
{
    ::Test::TempDir dir;
    // An empty "written" can stand for a refusal because every accepted case writes at least its
    // section header.
    struct Case {
        std::string key;
        std::string value;
        std::string written; // empty: refused
    };
    // Lengths are explicit so that the NULs stay in the strings. In "a", NUL, line feed, "b" the
    // break lies behind the cut and "k=a" is written; in "a", line feed, "b", NUL it lies before
    // the cut and is refused.
    const std::vector<Case> cases = {
        {"k", std::string("a\0\nb", 4), "[s]\r\nk=a\r\n"},
        {std::string("k\0\r", 3), "v", "[s]\r\nk=v\r\n"},
        {"k", std::string("a\nb\0", 4), ""},
        {"k\n", "v", ""},
        {"k", "plain", "[s]\r\nk=plain\r\n"},
    };
    for (const Case& c : cases) {
        const fs::path target = dir / "case.ini";
        ::Test::writeFile(target, "old");
        // Refusal is noted from the exception, whether it comes from writing or from close, and is
        // then checked together with the state of the file.
        bool refused = false;
        try {
            IniFile::Save save(wide(target));
            save.writeSection("s");
            save.writeText(c.key, c.value);
            save.close();
        } catch (const std::runtime_error&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.written.empty()) << c.value;
        EXPECT_EQ(::Test::readFile(target), refused ? "old" : c.written) << c.value;
    }
}

TEST(IniFile, FailedSaveKeepsTheOldFile)
{
    ::Test::TempDir dir;
    fs::path target = dir / "plomer2.ini";
    ::Test::writeFile(target, "[Old]\nk=1\n");
    IniFile ini;
    ini.getOrCreateValue("New", "k").text = std::string(200000, 'x');

    // An exception in the middle of a writer leaves the old file.
    try {
        IniFile::Save save(wide(target));
        save.writeSection("New");
        // The Save is destroyed while this exception unwinds. It must then discard its output
        // instead of replacing the target with half a file.
        throw std::runtime_error("writer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(::Test::readFile(target), "[Old]\nk=1\n");

    // The target cannot be replaced: the error reaches the caller.
    fs::path blocked = dir / "blocked.ini";
    // Held by pointer so that the failing close and the destruction are separate steps; deleting
    // it after the failure must not throw again.
    IniFile::Save* save = new IniFile::Save(wide(blocked));
    save->writeSection("s");
    // Turns the target path into a directory with something in it, after the Save was opened, so
    // that only the final replacement can fail.
    fs::create_directories(blocked / "x");
    EXPECT_THROW(save->close(), std::runtime_error);
    delete save;
    EXPECT_TRUE(fs::is_directory(blocked));
    // Just "plomer2.ini" and "blocked.ini" are left, so the failed save leaves no temporary file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

    // A writer that just lets its Save go still hears of the failure.
    fs::path late = dir / "late.ini";
    // Without a call to close, the error can only come out of the destructor at the end of the
    // inner block. It may throw there because no other exception is under way.
    EXPECT_THROW(
        {
            IniFile::Save scoped(wide(late));
            scoped.writeValue("k", L"v");
            fs::create_directories(late / "x");
        },
        std::runtime_error);
    EXPECT_TRUE(fs::is_directory(late / "x"));
}

TEST(IniFile, SaveFlagWritesBackOnDestruction)
{
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "g.ini", "[Edit]\nGridWidth=100\n");
    {
        IniFile ini;
        ini.loadFile(wide(dir / "g.ini"));
        // With the flag set, the destructor writes the model back to the path taken from loadFile,
        // so no explicit save follows.
        ini.setSaveFlag(true);
        ini.getOrCreateValue("Edit", "GridWidth").text = "300";
        ini.getOrCreateValue("Logger", "MaxFileNum").text = "5";
    }
    EXPECT_EQ(::Test::readFile(dir / "g.ini"), "[Edit]\r\nGridWidth=300\r\n[Logger]\r\nMaxFileNum=5\r\n");
    {
        IniFile ini;
        ini.loadFile(wide(dir / "g.ini"));
        // The same kind of edit without the flag: the change dies with the object and the file
        // keeps 300.
        ini.getOrCreateValue("Edit", "GridWidth").text = "1";
    }
    EXPECT_EQ(::Test::readFile(dir / "g.ini"), "[Edit]\r\nGridWidth=300\r\n[Logger]\r\nMaxFileNum=5\r\n");
}

TEST(IniFile, AFileThatCannotBeReadIsNeverSavedOver)
{
    using Platform::File::Call;
    ::Test::TempDir dir;
    const std::string text = "[Edit]\nGridWidth=100\n";
    ::Test::writeFile(dir / "g.ini", text);
    // The two ways a read can fail: the file cannot be opened, or it opens and reading it breaks
    // off.
    for (auto [call, error] : {std::pair{Call::Open, EACCES}, std::pair{Call::Read, EIO}}) {
        SCOPED_TRACE(error);
        {
            ::Test::FileFaults faults({{call, "g.ini", error, 5}});
            IniFile ini;
            // The lenient load does not throw; it leaves an empty model. If the flag were simply
            // obeyed, the later write would replace the real settings with this one key.
            ini.loadFile(wide(dir / "g.ini"));
            ini.setSaveFlag(true);
            EXPECT_EQ(ini.sectionCount(), 0u);
            ini.getOrCreateValue("Edit", "GridWidth").text = "300";
            // The strict load says why.
            IniFile strict;
            // Starts at 0, so a strict load that failed to throw would show up as a mismatch with
            // the injected error code.
            int code = 0;
            try {
                strict.loadWholeFile(wide(dir / "g.ini"));
            } catch (const FileError& e) {
                code = e.code();
            }
            EXPECT_EQ(code, error);
        }
        // Compared after the inner scope, since the write-back would have happened when the model
        // was destroyed.
        EXPECT_EQ(::Test::readFile(dir / "g.ini"), text);
    }
    // A missing file is no failure: the settings start from the defaults
    // and are written at the end.
    {
        IniFile ini;
        ini.loadFile(wide(dir / "new.ini"));
        ini.setSaveFlag(true);
        ini.getOrCreateValue("Edit", "GridWidth").text = "300";
    }
    EXPECT_EQ(::Test::readFile(dir / "new.ini"), "[Edit]\r\nGridWidth=300\r\n");
}

TEST(IniFile, DamagedAndCutShortTextIsCounted)
{
    // For each text, the number of malformed lines and whether the last line lacks its line feed.
    struct Case {
        std::string text;
        int malformed;
        bool cut;
    };
    // Only a line feed ends a line, so "k=1" followed by a lone CR still counts as cut. The
    // damaged text has two bad lines, one without "=" and one header without its closing bracket.
    // Comments and blank lines are not counted, and empty text is not cut.
    const Case cases[] = {
        {"[a]\r\nk=1\r\n", 0, false},
        {"[a]\r\nk=1", 0, true},
        {"[a]\r\nk=1\r", 0, true},
        {"[a]\r\n\x01\xff garbage\r\nk=1\r\n[b\r\n", 2, false},
        {"; comment\n\n[a]\nk=\n", 0, false},
        {"", 0, false},
    };
    ::Test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ::Test::writeFile(dir / "t.ini", c.text);
        IniFile ini;
        ini.loadWholeFile(wide(dir / "t.ini"));
        EXPECT_EQ(ini.malformedLineCount(), c.malformed);
        EXPECT_EQ(ini.endsWithinLine(), c.cut);
        IniFile plain;
        plain.loadFile(wide(dir / "t.ini"));
        // The lenient load has to count the same malformed lines as the strict one.
        EXPECT_EQ(plain.malformedLineCount(), c.malformed);
    }
}
