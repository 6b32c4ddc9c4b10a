/*
 * Runs the file helpers mostly on real files, in a temporary folder that each such test makes for
 * itself. Copying, renaming, removing and setting permissions return false on failure and leave an
 * errno value in the caller's int, while the path helpers return their answer directly.
 */
#include "platform/file/FileSystem.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

using namespace Platform::File;

TEST(FileSystem, CopyFileReplacesTheTarget)
{
    ::Test::TempDir dir;
    const std::string from = (dir / "from.txt").string();
    const std::string to = (dir / "to.txt").string();
    ::Test::writeFile(from, "new");
    ::Test::writeFile(to, "older text");
    int error = 0;
    ASSERT_TRUE(copyFile(from, to, error));
    // The old text is the longer one: a copy that wrote over it without cutting it off would leave
    // "newer text".
    EXPECT_EQ(::Test::readFile(to), "new");
    EXPECT_EQ(::Test::readFile(from), "new");
}

TEST(FileSystem, CopyFileOfAMissingFileFails)
{
    ::Test::TempDir dir;
    int error = 0;
    EXPECT_FALSE(copyFile((dir / "missing").string(), (dir / "to").string(), error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(exists((dir / "to").string()));
}

TEST(FileSystem, RenameAndRemove)
{
    ::Test::TempDir dir;
    const std::string a = (dir / "a").string();
    const std::string b = (dir / "b").string();
    ::Test::writeFile(a, "x");
    int error = 0;
    ASSERT_TRUE(rename(a, b, error));
    EXPECT_FALSE(exists(a));
    EXPECT_TRUE(isFile(b));
    ASSERT_TRUE(remove(b, error));
    EXPECT_FALSE(exists(b));
    EXPECT_FALSE(remove(b, error));
    EXPECT_EQ(error, ENOENT);
}

TEST(FileSystem, AbsolutePathResolvesDotsByName)
{
    const struct {
        const char* path;
        const char* expected;
    } table[] = {
        {"/a/b/../c", "/a/c"},
        {"/a/./b", "/a/b"},
        {"/a//b", "/a/b"},
        {"/", "/"},
    };
    for (const auto& row : table)
        EXPECT_EQ(absolutePath(row.path), row.expected) << row.path;
    const std::string relative = absolutePath("x/../y");
    // The calls to front and substr below need a text that is not empty, so the test has to stop
    // here otherwise.
    ASSERT_FALSE(relative.empty());
    EXPECT_EQ(relative.front(), '/');
    EXPECT_EQ(relative.substr(relative.size() - 2), "/y");
}

TEST(FileSystem, LiesUnderResolvesLinksOfTheFolder)
{
    ::Test::TempDir dir;
    std::filesystem::create_directories(dir / "root" / "sub");
    std::filesystem::create_directories(dir / "other");
    std::filesystem::create_directory_symlink(dir / "other", dir / "root" / "link");
    const std::string root = (dir / "root").string();
    // No file is created in these rows, only folders and the link, so the answer cannot depend on
    // the file being there.
    EXPECT_TRUE(liesUnder((dir / "root" / "file").string(), root));
    EXPECT_TRUE(liesUnder((dir / "root" / "sub" / "file").string(), root));
    EXPECT_TRUE(liesUnder((dir / "root" / "sub" / ".." / "file").string(), root));
    // The path begins with the root's text, but the link leads to the sibling folder "other".
    EXPECT_FALSE(liesUnder((dir / "root" / "link" / "file").string(), root));
    EXPECT_FALSE(liesUnder((dir / "root" / ".." / "other" / "file").string(), root));
    // A bare comparison of leading characters would take "rootless" for a part of "root".
    EXPECT_FALSE(liesUnder((dir / "rootless" / "file").string(), root));
}

TEST(FileSystem, SetPermissionsReplacesTheBits)
{
    ::Test::TempDir dir;
    const std::string file = (dir / "f").string();
    ::Test::writeFile(file, "x");
    int error = 0;
    ASSERT_TRUE(setPermissions(file, 0600, error));
    // The whole set is compared, so a group or other bit left from the file's creation fails the
    // test.
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(setPermissions((dir / "missing").string(), 0644, error));
    EXPECT_EQ(error, ENOENT);
}

} // namespace
