// Every input kept in the regression corpus (inputs that once crashed or
// hung a reader, and a sample of each fuzzing corpus) goes through its
// harness again in the normal build.
#include "fuzz/Harnesses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::filesystem::path corpusRoot = std::filesystem::path(PLOMER2_SOURCE_DIR) / "tests/fuzz/corpus";

std::vector<uint8_t> readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CorpusReplay : public ::testing::TestWithParam<Fuzz::Reader> {};

// The kept inputs of a reader; how many.
size_t replay(const Fuzz::Reader& reader)
{
    const std::filesystem::path folder = corpusRoot / reader.name;
    size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<uint8_t> bytes = readAll(entry.path());
        reader.run(bytes.data(), bytes.size());
        ++inputs;
    }
    return inputs;
}

TEST_P(CorpusReplay, EveryKeptInputIsReadOrRefused)
{
    const Fuzz::Reader& reader = GetParam();
    const std::filesystem::path folder = corpusRoot / reader.name;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    if (reader.ownProcess) {
        // A fresh process runs this test alone; a broken property aborts it.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(std::_Exit(replay(reader) > 0 ? 0 : 1), ::testing::ExitedWithCode(0), "")
            << "no kept input for " << reader.name << ", or one broke the harness";
        return;
    }
    EXPECT_GT(replay(reader), 0u) << "no kept input for " << reader.name;
}

INSTANTIATE_TEST_SUITE_P(Readers, CorpusReplay, ::testing::ValuesIn(Fuzz::readers().begin(), Fuzz::readers().end()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
