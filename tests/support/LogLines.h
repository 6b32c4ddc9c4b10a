#pragma once

#include "system/Log.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Test {

// Records the log lines written on the test's thread while it exists, each
// as "TYPE|place|text".
struct LogLines {
    LogLines()
    {
        System::Log::setSink([this](const System::Log::Type& type, const char* place, const char* text) {
            lines.push_back(std::string(type.name) + "|" + place + "|" + text);
        });
    }
    ~LogLines() { System::Log::resetSink(); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    // Whether any line holds the text.
    bool contains(const std::string& part) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    // All lines, one per line, for failure messages.
    std::string text() const
    {
        std::string all;
        for (const auto& line : lines)
            all += line + "\n";
        return all;
    }

    std::vector<std::string> withLevel(const std::string& level) const
    {
        std::vector<std::string> result;
        for (const auto& line : lines)
            if (line.rfind(level + "|", 0) == 0)
                result.push_back(line);
        return result;
    }

    std::vector<std::string> lines;
};

} // namespace Test
