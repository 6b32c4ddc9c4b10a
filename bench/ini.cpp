// Throughput of the ini reader and writer on a large settings text: 100,000
// keys in 1,000 sections, about 4.3 MB.
#include "system/IniFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int sectionCount = 1000;
constexpr int keysPerSection = 100;

const std::string& largeText()
{
    static const std::string text = [] {
        std::string t;
        char line[128];
        for (int s = 0; s < sectionCount; ++s) {
            std::snprintf(line, sizeof line, "[object.%d]\r\n", s);
            t += line;
            for (int k = 0; k < keysPerSection; ++k) {
                std::snprintf(line, sizeof line, "parameter.%d=%d.000000,%d,linear,0|%d\r\n", k, s * k, k * 7,
                              s + k);
                t += line;
            }
        }
        return t;
    }();
    return text;
}

// A scratch folder removed when the program ends.
struct Scratch {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("plomer2-bench-ini-" + std::to_string(getpid()));
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

std::filesystem::path scratchFolder()
{
    static Scratch scratch;
    std::filesystem::create_directories(scratch.folder);
    return scratch.folder;
}

void BM_IniParseMemory(benchmark::State& state)
{
    const std::string& text = largeText();
    for (auto _ : state) {
        System::IniFile ini;
        ini.loadMemory(text);
        benchmark::DoNotOptimize(ini.sectionCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IniParseMemory)->Unit(benchmark::kMillisecond);

void BM_IniLoadFile(benchmark::State& state)
{
    const std::string& text = largeText();
    auto path = scratchFolder() / "load.ini";
    std::ofstream(path, std::ios::binary) << text;
    for (auto _ : state) {
        System::IniFile ini;
        ini.loadFile(path.wstring());
        benchmark::DoNotOptimize(ini.sectionCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IniLoadFile)->Unit(benchmark::kMillisecond);

// Writes through the safe replacing writer: temporary file, flush to disk,
// rename.
void BM_IniSaveFile(benchmark::State& state)
{
    System::IniFile ini;
    ini.loadMemory(largeText());
    auto path = scratchFolder() / "save.ini";
    for (auto _ : state)
        ini.saveFile(path.wstring());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_IniSaveFile)->Unit(benchmark::kMillisecond);

} // namespace
