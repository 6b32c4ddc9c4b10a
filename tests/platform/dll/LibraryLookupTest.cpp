/*
 * Checks how a library name from a Windows program becomes something the system loader can find.
 * Known Lua names turn into the system's library names, a name with a folder just gets forward
 * slashes, and a bare name is looked for in the program's folder before it is left to the loader.
 * The last test checks that a failed symbol lookup names the symbol.
 */
#include "platform/dll/DynamicLibrary.h"
#include "platform/dll/LibraryLookup.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(LibraryLookup, LuaLibrariesStandForTheSystemOnes)
{
    EXPECT_EQ(Platform::Dll::systemLibraryName(L"lua.dll"), L"liblua5.1.so.0");
    EXPECT_EQ(Platform::Dll::systemLibraryName(L"luaJIT.dll"), L"libluajit-5.1.so.2");
    EXPECT_EQ(Platform::Dll::systemLibraryName(L"other.dll"), L"other.dll");
    // The system's copies are found by their bare names.
    EXPECT_EQ(Platform::Dll::libraryPath(L"lua.dll"), L"liblua5.1.so.0");
}

TEST(LibraryLookup, NameWithFolderKeptWithForwardSlashes)
{
    // The folder also switches off the renaming: lua.dll stays lua.dll here, while the bare name
    // above became liblua5.1.so.0.
    EXPECT_EQ(Platform::Dll::libraryPath(L"C:\\x\\lua.dll"), L"C:/x/lua.dll");
    EXPECT_EQ(Platform::Dll::libraryPath(L"/opt/lib/liblua.so"), L"/opt/lib/liblua.so");
}

TEST(LibraryLookup, ProgramFolderComesFirst)
{
    const std::wstring folder = Platform::Dll::programFolder();
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path beside = std::filesystem::path(folder) / "plomer2-lookup-test.so";
    ::Test::writeFile(beside, "x");
    // The file holds a single letter and is no library at all, so the lookup goes by its presence
    // and not by its content.
    EXPECT_EQ(Platform::Dll::libraryPath(L"plomer2-lookup-test.so"), beside.wstring());
    std::filesystem::remove(beside);
    // The same call now gives the bare name back, so the earlier answer must not be remembered.
    EXPECT_EQ(Platform::Dll::libraryPath(L"plomer2-lookup-test.so"), L"plomer2-lookup-test.so");
}

TEST(LibraryLookup, MissingSymbolGivesTheLoaderText)
{
    std::string error;
    void* library = Platform::Dll::loadLibrary(L"libm.so.6", error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_NE(Platform::Dll::findSymbol(library, "cos", error), nullptr);
    // The library is loaded and valid, so this failure concerns the symbol alone.
    EXPECT_EQ(Platform::Dll::findSymbol(library, "lua_pcall", error), nullptr);
    EXPECT_NE(error.find("lua_pcall"), std::string::npos) << error;
    EXPECT_TRUE(Platform::Dll::freeLibrary(library, error));
}

} // namespace
