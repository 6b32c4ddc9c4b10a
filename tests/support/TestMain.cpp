// Every test process runs headless and away from the user's data: a fresh
// temporary folder stands for XDG_DATA_HOME and HOME, Qt uses the offscreen
// platform and Vulkan the software device. The device's cache of compiled
// shaders is the test's own and starts empty (the driver finds the user's
// cache through the password database, not HOME), so that every test meets
// its shaders as at their first use, never compiled by an earlier run.
#include "support/EndOfTests.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv)
{
    static Test::TempDir dataHome("plomer2-test-home");
    setenv("XDG_DATA_HOME", (dataHome.path() / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dataHome.path() / "config").c_str(), 1);
    setenv("HOME", dataHome.path().c_str(), 1);
    setenv("MESA_SHADER_CACHE_DIR", (dataHome.path() / "shader-cache").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    if (std::filesystem::exists("/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"))
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    Test::runEndOfTests();
    return result;
}
