#pragma once

#include "system/Config.h"
#include "system/Log.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace System {

// The log's destinations, created early in start-up as a counted singleton
// (System::Singleton<System::LogService>). Its sink writes each line to up
// to three destinations, each with its own threshold from the section
// "Logger" of the global settings file: standard error (the debugger
// output), the view shown by the log panel, and a dated file in %Log%. A
// destination takes a line when its threshold is above 0 and the line's
// level is at least the threshold.
class LogService {
public:
    struct Entry {
        const Log::Type* type;
        std::string text;
    };

    // Loads "Logger" from the global settings file and installs the sink.
    LogService();
    // Restores the default sink, closes the file and saves "Logger".
    ~LogService();
    LogService(const LogService&) = delete;
    LogService& operator=(const LogService&) = delete;

    // Raised by one for every view entry added; the log panel polls it
    // without the lock, then copies entries under getMutex().
    uint32_t getRevision() const;
    std::mutex& getMutex() const;
    // Newest first; read under getMutex().
    const std::deque<Entry>& getView() const;
    // Empties the view list (the log panel's "clear"); later lines appear
    // again.
    void clearView();
    // Up to `count` of the newest entries, newest first.
    std::vector<Entry> copyView(size_t count = SIZE_MAX) const;
    // The log file of this run; empty until the first line went there.
    std::wstring getFilePath() const;

    // The settings, read on every line; change them on the main thread.
    int& maxViewLine();
    int& maxFileNum();
    int& viewLogLevel();
    int& fileLogLevel();
    int& debuggerLogLevel();

private:
    // Shared with the installed sink, so that a line being written on
    // another thread while the service goes never touches freed memory.
    struct State;

    std::shared_ptr<State> state_;
    Config::Section section_{"Logger"};
    Config::Int maxViewLineParameter_;
    Config::Int maxFileNumParameter_;
    Config::Int viewLogLevelParameter_;
    Config::Int fileLogLevelParameter_;
    Config::Int debuggerLogLevelParameter_;
    Config::SectionBinding binding_;
};

} // namespace System
