#include "platform/file/FileSystem.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>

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
    ASSERT_FALSE(relative.empty());
    EXPECT_EQ(relative.front(), '/');
    EXPECT_EQ(relative.substr(relative.size() - 2), "/y");
}

} // namespace
