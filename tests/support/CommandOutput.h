#pragma once

// Running a command-line tool from a test: the exported files are read back
// by ffprobe and ffmpeg.
#include <cstdio>
#include <string>

namespace Test {

// Runs a shell command; `out` takes what it wrote to its standard output.
// False when it could not be started or ended with a failure.
inline bool runCommand(const std::string& command, std::string& out)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[65536];
    size_t n = 0;
    out.clear();
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    return pclose(pipe) == 0;
}

// Whether ffprobe and ffmpeg are installed (tools/install-deps.sh).
inline bool haveFfmpeg()
{
    std::string out;
    return runCommand("ffprobe -version >/dev/null 2>&1 && ffmpeg -version >/dev/null 2>&1", out);
}

} // namespace Test
