// Throughput of the ini reader and writer on a large settings text: 100,000
// keys in 1,000 sections, about 4.3 MB; and loading damaged files of 1 to
// 10 MB, which must stay linear.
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

// A damaged file: half of it one key repeated (each repetition is reported
// with its place) and half keys whose values no number reader takes (each
// refusal names its place). Both must stay linear in the file's size.
std::string damagedText(int64_t bytes)
{
    std::string t = "[repeated]\r\n";
    while (int64_t(t.size()) < bytes / 2)
        t += "same.key=1\r\n";
    t += "[refused]\r\n";
    char line[64];
    for (int k = 0; int64_t(t.size()) < bytes; ++k) {
        std::snprintf(line, sizeof line, "value.%d=not a number\r\n", k);
        t += line;
    }
    return t;
}

void BM_IniDamagedRepeatedAndRefused(benchmark::State& state)
{
    const std::string text = damagedText(state.range(0));
    for (auto _ : state) {
        System::IniFile ini;
        ini.loadMemory(text);
        int refused = 0;
        for (const auto& [key, value] : ini.getSection("refused").keys()) {
            try {
                (void)value.toInt();
            } catch (const std::exception&) {
                ++refused;
            }
        }
        benchmark::DoNotOptimize(refused);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_IniDamagedRepeatedAndRefused)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(10 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace
