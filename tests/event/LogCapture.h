/*
 * While a capture is alive, the log's sink appends to its list under a mutex, and readers get
 * copies taken under that same mutex.
 */
#pragma once

#include "system/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace Test {

// Records the log lines written while it exists, from any thread.
class LogCapture {
public:
    struct Line {
        std::string type;
        std::string place;
        std::string text;
    };

    LogCapture()
    {
        // The sink keeps this object's address, so the destructor has to reset it.
        System::Log::setSink([this](const System::Log::Type& type, const char* place, const char* text) {
            std::lock_guard lock(mutex_);
            lines_.push_back(Line{type.name, place, text});
        });
    }
    ~LogCapture() { System::Log::resetSink(); }

    std::vector<Line> lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    std::vector<Line> linesAt(const std::string& type)
    {
        std::vector<Line> out;
        // Filters a copy: lines() takes the lock itself, so mutex_ must not be held here.
        for (auto& line : lines())
            if (line.type == type)
                out.push_back(line);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<Line> lines_;
};

} // namespace Test
