// Reading an OBJ model of a 256 x 256 grid (131,072 triangles with texture
// coordinates and normals) from a temporary file.
#include "media/ModelLoaderObj.h"
#include "system/Strings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Writes (side + 1) squared positions, each with its own texture coordinate, then one shared
// normal and side times side four-cornered faces. side must be above zero, as the coordinates
// divide by it.
std::filesystem::path writeGrid(int side)
{
    auto path = std::filesystem::temp_directory_path() / "plomer2-bench-grid.obj";
    std::ofstream out(path, std::ios::binary);
    char line[96];
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            std::snprintf(line, sizeof(line), "v %.4f %.4f %.4f\nvt %.5f %.5f\n", x * 0.1, y * 0.1, (x ^ y) * 0.01,
                          double(x) / side, double(y) / side);
            out << line;
        }
    out << "vn 0 0 1\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // OBJ indices start at 1 and a row holds side + 1 vertices, so c and d lie one row on:
            // with side 256 the first cell gives 1, 2, 259, 258, in order around its edge.
            int a = y * (side + 1) + x + 1, b = a + 1, c = a + side + 2, d = a + side + 1;
            std::snprintf(line, sizeof(line), "f %d/%d/1 %d/%d/1 %d/%d/1 %d/%d/1\n", a, a, b, b, c, c, d, d);
            out << line;
        }
    return path;
}

void loadGrid(benchmark::State& state)
{
    auto path = writeGrid(256);
    std::wstring wide = System::fromUtf8(path.string());
    size_t vertices = 0;
    for (auto _ : state) {
        // A new loader per pass, so no pass starts with a loader already used.
        Media::ModelLoaderObj loader;
        auto model = loader.loadFromFile(wide, false);
        vertices = model->entries[0].vertices.size();
        benchmark::DoNotOptimize(model);
    }
    state.counters["vertices"] = double(vertices);
    // The size must be read before the file is removed.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}

BENCHMARK(loadGrid)->Unit(benchmark::kMillisecond);

} // namespace
