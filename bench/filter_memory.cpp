// Exports a long scene of one figure under each built-in video filter, with
// every number of the filter moving over the scene, through the real output
// service and export job, and prints per filter the resident memory after
// the first frames, at the end, their difference and the peak. A filter that
// keeps something per frame (a cache keyed by a moving value, GPU objects
// never given back) shows as growth.
//
//   bench_filter_memory [--frames N] [--early N] [--size WxH] [--only NAME]... [--skip NAME]...
//   N frames per filter (3000 by default), the first reading after --early
//   frames (300 by default), scenes of W x H (320x240 by default); --only
//   measures the named filters alone, --skip leaves a filter out.
//
// Each filter runs in a process of its own (the program starts itself with
// --one NAME), so that peaks do not carry over from one filter to the next.
#include "ExportServices.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectNames.h"
#include "effect/ItemCast.h"
#include "platform/process/Memory.h"
#include "system/Strings.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr uint16_t FilterVideo = 0x103;
constexpr double MiB = 1024.0 * 1024.0;
// How far each number moves over the scene: this share of its range.
constexpr double MovedShare = 0.1;
// The figure's size in pixels.
constexpr int FigureSize = 100;

struct Options {
    int frames = 3000;
    int early = 300;
    int width = 320;
    int height = 240;
    std::string one;
    std::vector<std::string> only, skipped;
};

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: bench_filter_memory [--frames N] [--early N] [--size WxH] [--only NAME]... "
                         "[--skip NAME]...\n");
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                usage();
            return argv[++i];
        };
        if (arg == "--frames")
            options.frames = std::atoi(next().c_str());
        else if (arg == "--early")
            options.early = std::atoi(next().c_str());
        else if (arg == "--size") {
            if (std::sscanf(next().c_str(), "%dx%d", &options.width, &options.height) != 2)
                usage();
        } else if (arg == "--one")
            options.one = next();
        else if (arg == "--only")
            options.only.push_back(next());
        else if (arg == "--skip")
            options.skipped.push_back(next());
        else
            usage();
    }
    if (options.frames < 1 || options.early < 1 || options.early > options.frames || options.width < 1 ||
        options.height < 1)
        usage();
    return options;
}

// Rows that filter pixels: the basic transforms only move the view, and the
// script filter runs a script.
bool measured(const Effect::CatalogueEntry& entry)
{
    return entry.kind == FilterVideo && std::wcscmp(entry.category, L"基本効果") != 0 &&
           std::wcscmp(entry.name, Effect::EffectName::ScriptControl) != 0;
}

// Every number of the effect moves straight from its default by a share of
// its range, towards the side with room.
void moveNumbers(Effect::EffectBase& effect)
{
    for (Effect::EffectItem* item : effect.items) {
        auto* number = dynamic_cast<Effect::EffectItemNumber*>(item);
        if (!number || number->kind != Effect::EffectItem::KindNumber)
            continue;
        const double scale = number->scale > 0 ? double(number->scale) : 1.0;
        const double low = number->minimum / scale, high = std::max(number->minimum, number->maximum) / scale;
        const double from = std::clamp(number->getDefault(), low, high);
        const double span = (high - low) * MovedShare;
        const double to = from + span <= high ? from + span : std::max(low, from - span);
        char text[128];
        std::snprintf(text, sizeof text, "%.4f,%.4f,直線移動,0", from, to);
        number->fromString(text);
    }
}

struct Reading {
    double early = 0, last = 0, peak = 0;
    bool failed = false;
};

// One filter's export in this process; prints "early last peak" in MiB.
int runOne(const Options& options)
{
    Platform::Process::returnLargeBlocksToSystem();
    std::setlocale(LC_ALL, "C.UTF-8");
    Bench::ExportServices services;
    // The scene as a project file holds it, read as the program reads one.
    const std::filesystem::path project =
        std::filesystem::temp_directory_path() / ("plomer2-filter-memory-" + std::to_string(getpid()) + ".plp2");
    {
        std::ofstream file(project, std::ios::binary);
        file << "[project]\nversion=2002401\n[scene.0]\nscene=0\nname=Bench\nvideo.width=" << options.width
             << "\nvideo.height=" << options.height
             << "\nvideo.rate=30\nvideo.scale=1\nvideo.background=000000\naudio.rate=48000\n[0]\nlayer=0\nframe=0,"
             << options.frames - 1 << "\n[0.0]\neffect.name=" << System::toUtf8(Effect::EffectName::Figure)
             << "\nサイズ=" << FigureSize << "\n色=ffffff\n[0.1]\neffect.name=" << options.one
             << "\n[0.2]\neffect.name=" << System::toUtf8(Effect::EffectName::VideoOutput) << "\n";
    }
    Edit::EditService& editing = *services.edit.instance();
    const bool loaded = editing.loadProject(System::fromUtf8(project.string()), false, true, false);
    std::filesystem::remove(project);
    const std::vector<Edit::ObjectPtr> objects =
        loaded ? editing.currentScene()->getObjectsAtFrame(0) : std::vector<Edit::ObjectPtr>{};
    if (objects.size() != 1 || objects.front()->effects.size() != 3) {
        std::fprintf(stderr, "cannot load the scene of %s\n", options.one.c_str());
        return 1;
    }
    moveNumbers(*objects.front()->effects[1]);

    std::atomic<uint64_t> early{0};
    Plugin::OutputService& service = *services.output.instance();
    service.registerPlugin("Bench::DiscardOutput", [&early, &options] {
        return std::make_shared<Bench::DiscardOutput>([&early, &options](int done) {
            if (done == options.early)
                early = Platform::Process::residentBytes();
        });
    });
    Bench::BenchWindow window(L"");
    service.setWindowLink(&window);
    service.outputFile(int(service.plugins().size()) - 1);
    if (!service.isExporting()) {
        std::fprintf(stderr, "the export did not start\n");
        return 1;
    }
    service.worker().waitAllTasks();
    const uint64_t last = Platform::Process::residentBytes();
    service.outputFileEnd();
    service.setWindowLink(nullptr);
    if (!window.error.empty()) {
        std::fprintf(stderr, "export failed: %s\n", System::toUtf8(window.error).c_str());
        return 1;
    }
    std::printf("%.1f %.1f %.1f\n", double(early.load()) / MiB, double(last) / MiB,
                double(Platform::Process::peakResidentBytes()) / MiB);
    return 0;
}

// Runs the program on one filter in a child process and reads its line.
Reading runChild(const Options& options, const std::string& name)
{
    Reading reading;
    int pipe[2];
    if (::pipe(pipe) != 0) {
        reading.failed = true;
        return reading;
    }
    const std::string frames = std::to_string(options.frames), early = std::to_string(options.early),
                      size = std::to_string(options.width) + "x" + std::to_string(options.height);
    std::vector<std::string> arguments = {"bench_filter_memory", "--frames", frames, "--early", early,
                                          "--size", size, "--one", name};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string output;
    char buffer[256];
    ssize_t n = 0;
    while (spawned == 0 && (n = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(n));
    ::close(pipe[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(output.c_str(), "%lf %lf %lf", &reading.early, &reading.last, &reading.peak) != 3)
        reading.failed = true;
    return reading;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    if (!options.one.empty())
        return runOne(options);

    std::setlocale(LC_ALL, "C.UTF-8");
    std::printf("| filter | MiB after %d frames | MiB after %d | growth MiB | peak MiB |\n|---|---:|---:|---:|---:|\n",
                options.early, options.frames);
    std::fflush(stdout);
    int failures = 0;
    for (const Effect::CatalogueEntry& entry : Effect::builtinCatalogue()) {
        const std::string name = System::toUtf8(entry.name);
        if (!measured(entry) || !entry.add ||
            std::find(options.skipped.begin(), options.skipped.end(), name) != options.skipped.end() ||
            (!options.only.empty() && std::find(options.only.begin(), options.only.end(), name) == options.only.end()))
            continue;
        const Reading reading = runChild(options, name);
        if (reading.failed) {
            ++failures;
            std::printf("| %s | failed | | | |\n", name.c_str());
        } else {
            std::printf("| %s | %.1f | %.1f | %+.1f | %.1f |\n", name.c_str(), reading.early, reading.last,
                        reading.last - reading.early, reading.peak);
        }
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
