/*
 * Checks how paths are built from %Name% variables and how paths and file dialog filters are taken
 * apart. The variable table is shared state: initializeVariableList() builds it around a program
 * folder, choosing the data folder beside the program if there is one and the user's data folder
 * otherwise, and creates the subfolders on disk. Expansion then just looks names up, so the tests
 * prepare a temporary folder, initialize the table and expand, in that order. The tests of path
 * parts and filters work on plain strings and do not need the table.
 */
#include "system/FileName.h"

#include "system/File.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace System;
namespace fs = std::filesystem;

namespace {

// Points the variable table at a program folder of the test's own and puts
// the default table back afterwards, so that later tests of this process see
// the usual folders.
class PathVariables : public ::testing::Test {
protected:
    // By now the test's TempDir has been destroyed with the test body, so the table would
    // otherwise keep naming a folder that no longer exists.
    void TearDown() override { FileName::initializeVariableList(); }

    std::wstring wide(const fs::path& p) { return p.wstring(); }
};

// Each name serves twice: "Plugin" is the variable %Plugin% and the folder Plugin inside the data
// folder.
const wchar_t* const subfolderNames[] = {L"Plugin", L"Script", L"Default", L"Alias", L"Preset",
                                         L"Figure", L"Transition", L"Language", L"Backup", L"Log"};

} // namespace

TEST_F(PathVariables, DataFolderBesideProgramIsUsedAndFilled)
{
    ::Test::TempDir program;
    // Must exist before the table is built, because its presence decides which data folder is
    // chosen.
    fs::create_directory(program / "data");
    FileName::initializeVariableList(wide(program.path()));

    EXPECT_EQ(FileName::makeExpandedPath(L"%AppInstall%/plomer2"), wide(program.path()) + L"/plomer2");
    EXPECT_EQ(FileName::makeExpandedPath(L"%AppData%/plomer2.ini"), wide(program / "data") + L"/plomer2.ini");
    for (const wchar_t* name : subfolderNames) {
        std::wstring variable = std::wstring(L"%") + name + L"%";
        EXPECT_EQ(FileName::makeExpandedPath(variable), wide(program / "data") + L"/" + name);
        EXPECT_TRUE(fs::is_directory(program.path() / "data" / fs::path(name))) << fs::path(name);
    }
}

TEST_F(PathVariables, WritingIntoADeletedDataFolderMakesItAgain)
{
    ::Test::TempDir program;
    fs::create_directory(program / "data");
    FileName::initializeVariableList(wide(program.path()));
    // Removed after the table was built: the variables still name the old places, and opening for
    // writing has to bring back both data and Default.
    fs::remove_all(program / "data");

    File file;
    file.open(FileName::makeExpandedPath(L"%Default%/default.palette"), File::ModeWrite);
    file.write("0=ffffff\r\n", 10);
    file.close();
    EXPECT_EQ(::Test::readFile(program / "data" / "Default" / "default.palette"), "0=ffffff\r\n");

    // A folder that is not one of the data folders stays missing.
    EXPECT_THROW(file.open(wide(program / "other" / "x.txt"), File::ModeWrite), std::exception);
    EXPECT_FALSE(fs::exists(program / "other"));
    // Default exists again at this point, but "sub" below it is not one of the data folders, so
    // its absence is still an error.
    EXPECT_THROW(file.open(wide(program / "data" / "Default" / "sub" / "x.txt"), File::ModeWrite), std::exception);
    EXPECT_FALSE(fs::exists(program / "data" / "Default" / "sub"));
}

TEST_F(PathVariables, PlainFileNamedDataFallsBackToUserDataFolder)
{
    ::Test::TempDir program;
    ::Test::writeFile(program / "data", "not a folder");
    FileName::initializeVariableList(wide(program.path()));

    // XDG_DATA_HOME must be set for the test process, since a path cannot be made from the null
    // that getenv() returns otherwise.
    fs::path expected = fs::path(std::getenv("XDG_DATA_HOME")) / "plomer2";
    EXPECT_EQ(FileName::makeExpandedPath(L"%AppData%"), wide(expected));
    EXPECT_EQ(FileName::makeExpandedPath(L"%Log%"), wide(expected / "Log"));
    EXPECT_TRUE(fs::is_directory(expected / "Backup"));
}

TEST_F(PathVariables, ExpansionRules)
{
    ::Test::TempDir program;
    fs::create_directory(program / "data");
    FileName::initializeVariableList(wide(program.path()));
    std::wstring data = wide(program / "data");

    // The name at the start decides which variable is used, and then all its occurrences are
    // replaced. So "%AppData%/a/%AppData%" is expanded twice, while %Log% in the same position
    // stays as text because it is not the leading name.
    struct Case {
        std::wstring input;
        std::wstring expected;
    } cases[] = {
        {L"", L""},
        {L"plain/path.txt", L"plain/path.txt"},
        {L"%appdata%/x", L"%appdata%/x"},                       // names are case-sensitive
        {L"%Unknown%/x", L"%Unknown%/x"},                       // not a variable
        {L"%%/x", L"%%/x"},                                     // empty name
        {L"%AppData", L"%AppData"},                             // unterminated
        {L"dir/%AppData%/x", L"dir/%AppData%/x"},               // not at the start
        {L"%AppData%/a/%AppData%", data + L"/a/" + data},       // every occurrence
        {L"%AppData%/a/%Log%", data + L"/a/%Log%"},             // only the leading name
        {L"%AppData%\\sub\\file.plp2", data + L"/sub/file.plp2"}, // "\" becomes "/"
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileName::makeExpandedPath(c.input), c.expected) << fs::path(c.input);

    std::wstring inPlace = L"%Preset%\\a.preset";
    FileName::expandVariable(inPlace);
    EXPECT_EQ(inPlace, data + L"/Preset/a.preset");
}

TEST(FileNameParts, DirectoryBaseNameAndExtension)
{
    // The last separator, "/" or "\", ends the folder, and the last point after it starts the
    // extension: "archive.tar.GZ" splits into "archive.tar" and "gz". The root keeps its slash as
    // a folder, and a path ending in a separator has no base name.
    struct Case {
        std::wstring path, directory, baseName, extension;
    } cases[] = {
        {L"/a/b/name.plp2", L"/a/b", L"name", L"plp2"},
        {L"C:\\work\\Movie.PLP2", L"C:\\work", L"Movie", L"plp2"},
        {L"/a.b/name", L"/a.b", L"name", L""},          // point only in the folder
        {L"/a/archive.tar.GZ", L"/a", L"archive.tar", L"gz"},
        {L"/a/.hidden", L"/a", L"", L"hidden"},          // only point is the first character
        {L"name", L"", L"name", L""},
        {L"/root.txt", L"/", L"root", L"txt"},
        {L"/a/b/", L"/a/b", L"", L""},
        {L"/a/\u00C4BC.\u00C4XT", L"/a", L"\u00C4BC", L"\u00C4xt"}, // only A to Z lowered
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileName::getDirectory(c.path), c.directory) << fs::path(c.path);
        EXPECT_EQ(FileName::getBaseName(c.path), c.baseName) << fs::path(c.path);
        EXPECT_EQ(FileName::getExtension(c.path), c.extension) << fs::path(c.path);
    }
}

TEST(FileNameParts, DateTimeNameSortsByTime)
{
    std::wstring name = FileName::makeDateTimeName(L"/tmp/logs/", L"plomer2", L"log");
    // "/tmp/logs/plomer2_YYYY-MM-DD_hh-mm-ss-mmm.log"
    ASSERT_EQ(name.size(), std::wstring(L"/tmp/logs/plomer2_2024-01-02_03-04-05-678.log").size()) << fs::path(name);
    EXPECT_EQ(name.substr(0, 18), L"/tmp/logs/plomer2_");
    // Digits at fixed positions, from the year down to the milliseconds, make the alphabetical
    // order of names their order in time.
    const std::wstring shape = L"dddd-dd-dd_dd-dd-dd-ddd";
    for (size_t i = 0; i < shape.size(); ++i) {
        // In range because of the length asserted above: the last index read is 18 + 22 = 40, and
        // ".log" begins at 41.
        wchar_t c = name[18 + i];
        if (shape[i] == L'd')
            EXPECT_TRUE(c >= L'0' && c <= L'9') << fs::path(name);
        else
            EXPECT_EQ(c, shape[i]);
    }
    EXPECT_EQ(name.substr(name.size() - 4), L".log");
}

TEST(FileNameFilters, ExtensionListIndexAndFirstExtension)
{
    // Display name, patterns; the list ends with one more NUL.
    const wchar_t projectFilter[] = L"Project (*.plp2)\0*.PLP2\0All files (*.*)\0*.*\0";
    // "Odd" holds patterns that give no extension: "*." has nothing after the point, "*.*" stands
    // for all files and "?.abc" does not start with "*.". The literal's own NUL is the extra one
    // that ends the list.
    const wchar_t mediaFilter[] =
        L"Images\0*.png;*.JPG;*.jpeg\0Movies\0*.avi;*.mp4;x.txt\0Odd\0*.;*.*;?.abc\0Audio\0*.wav\0";

    EXPECT_EQ(FileName::getFilterExtensionList(projectFilter), std::vector<std::wstring>{L"plp2"});
    EXPECT_EQ(FileName::getFilterExtensionList(mediaFilter),
              (std::vector<std::wstring>{L"png", L"jpg", L"jpeg", L"avi", L"mp4", L"wav"}));

    // This index counts from 1, so clip.MP4 in the second filter gives 2, and 0 means that no
    // filter matched. The calls further down count filters from 0.
    struct Case {
        const wchar_t* list;
        std::wstring file;
        int index;
    } cases[] = {
        {mediaFilter, L"/v/clip.MP4", 2},
        {mediaFilter, L"/v/photo.jpg", 1},
        {mediaFilter, L"/v/sound.wav", 4},
        {mediaFilter, L"/v/readme.txt", 0},
        {projectFilter, L"/v/other.xyz", 0}, // "*.*" never matches
        {projectFilter, L"/v/p.plp2", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileName::findFilterIndex(c.list, c.file), c.index) << fs::path(c.file);

    EXPECT_EQ(FileName::getFilterExtension(mediaFilter, 0), L"png");
    EXPECT_EQ(FileName::getFilterExtension(mediaFilter, 1), L"avi");
    // Filter 2 starts with "*.", which leaves nothing; filter 4 lies past the end of the list and
    // also gives an empty text.
    EXPECT_EQ(FileName::getFilterExtension(mediaFilter, 2), L"");
    EXPECT_EQ(FileName::getFilterExtension(mediaFilter, 3), L"wav");
    EXPECT_EQ(FileName::getFilterExtension(mediaFilter, 4), L"");
    // Taking "*." off "*.*" leaves "*", whereas getFilterExtensions() drops this pattern
    // altogether.
    EXPECT_EQ(FileName::getFilterExtension(projectFilter, 1), L"*");

    // All extensions of one filter, lowered, without "*." and "*.*".
    EXPECT_EQ(FileName::getFilterExtensions(mediaFilter, 0), (std::vector<std::wstring>{L"png", L"jpg", L"jpeg"}));
    EXPECT_EQ(FileName::getFilterExtensions(mediaFilter, 1), (std::vector<std::wstring>{L"avi", L"mp4"}));
    EXPECT_TRUE(FileName::getFilterExtensions(mediaFilter, 2).empty());
    EXPECT_EQ(FileName::getFilterExtensions(mediaFilter, 3), std::vector<std::wstring>{L"wav"});
    EXPECT_TRUE(FileName::getFilterExtensions(mediaFilter, 4).empty());
    EXPECT_TRUE(FileName::getFilterExtensions(projectFilter, 1).empty());
}

TEST(FileNameFilters, TruncatedListsStopAtTheEnd)
{
    // A display name without a pattern list, and a last pattern that is not
    // "*.": the walk must end at the list's final NUL.
    const wchar_t nameOnly[] = L"Name\0";
    const wchar_t lastPlain[] = L"Name\0abc\0";
    // With the literal's own NUL, nameOnly is "Name" and two NULs: the final one stands where the
    // patterns should begin. Stepping over it as if it were a pattern list would read past the
    // array.
    EXPECT_TRUE(FileName::getFilterExtensionList(nameOnly).empty());
    EXPECT_TRUE(FileName::getFilterExtensionList(lastPlain).empty());
    EXPECT_EQ(FileName::findFilterIndex(nameOnly, L"a.abc"), 0);
    EXPECT_EQ(FileName::getFilterExtension(lastPlain, 0), L"");
    EXPECT_TRUE(FileName::getFilterExtensionList(nullptr).empty());
}
