#pragma once

#include "system/Log.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace Test {

// Records the log lines written on every thread while it exists, each as
// "TYPE|place|text", kept under a lock for tests whose workers log on
// their own threads.
struct SharedLog {
    SharedLog()
    {
        System::Log::setSink([this](const System::Log::Type& type, const char* place, const char* text) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(std::string(type.name) + "|" + place + "|" + text);
        });
    }
    ~SharedLog() { System::Log::resetSink(); }
    SharedLog(const SharedLog&) = delete;
    SharedLog& operator=(const SharedLog&) = delete;

    // How many lines contain `part`.
    size_t count(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const auto& line : lines)
            n += line.find(part) != std::string::npos;
        return n;
    }

    std::mutex mutex;
    std::vector<std::string> lines;
};

} // namespace Test
