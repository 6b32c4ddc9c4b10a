#pragma once

#include "platform/process/ProcessIdentity.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace System {
class File;
}

namespace Plugin {

// The record of one run of the program: that it runs, and the plug-ins it
// has loaded so far. Each process keeps its own,
// "%AppData%/module.running.<process identity>", so that editors started on
// one data folder never take each other's: a record is read only once its
// process has ended. It goes at the program's own exit, when the program
// ends itself at once (its close past the stop limit, workers that would not
// stop: Platform::Process::endProcessByChoice), and when the crash handlers
// see the process end (they report the cause), so the record of a process
// that ended is a run that ended by what nothing in the process saw (a kill,
// an _exit()). It also carries how many runs before it ended so,
// in a row, and the plug-ins those had loaded: enough for a start to tell
// that the last two runs ended without a cause and which plug-ins were
// loaded then. Main thread only.
//
// The text, one item a line:
//   unexplained=<runs in a row before this one that ended without a cause>
//   earlier=<plug-in key>   (loaded by those runs)
//   loaded=<plug-in key>    (loaded by this run)
class PluginRunRecord {
public:
    // What the records of ended runs say.
    struct Previous {
        // Runs that ended without the program's exit and without a cause
        // to name: each record found, and the runs it counted before it.
        int unexplained = 0;
        // The plug-ins the runs of those records loaded.
        std::vector<std::wstring> loaded;
        // The plug-ins the runs they counted loaded.
        std::vector<std::wstring> earlier;
    };

    // The record of the process `process` (tests name another than this
    // one) under `basePath`.
    explicit PluginRunRecord(const std::wstring& basePath,
                             const Platform::Process::ProcessIdentity& process = Platform::Process::currentProcess());
    ~PluginRunRecord();
    PluginRunRecord(const PluginRunRecord&) = delete;
    PluginRunRecord& operator=(const PluginRunRecord&) = delete;

    // Takes the records of runs whose process has ended: read, then
    // removed, each counted by the one start that removed it; what writes
    // of their records left goes too. `explained`
    // holds the processes (identity texts) whose end was traced to a
    // plug-in: their records go uncounted. The files come from the data
    // folder, which anything may have written: a key that `isSafeKey`
    // refuses is left out, and a count out of range counts as none.
    Previous takeEnded(bool (*isSafeKey)(const std::wstring& key), const std::set<std::string>& explained);

    // This run's record, written whole.
    void begin(int unexplained, const std::vector<std::wstring>& earlier);
    // A plug-in this run loaded; each line is in the system's hands once
    // written, so the end of the process loses none of them.
    void addLoaded(const std::wstring& key);
    // The program ends by its own exit: the record goes.
    void end();

    const std::wstring& path() const { return path_; }

    // A file one run keeps beside others of its kind under `basePath`:
    // "<basePath>.<process identity>".
    static std::wstring runFilePath(const std::wstring& basePath, const Platform::Process::ProcessIdentity& process =
                                                                      Platform::Process::currentProcess());
    struct RunFile {
        std::wstring path;
        // The identity text of the process that kept it; empty for the file
        // under `basePath` itself, which a version that kept one for every
        // process left.
        std::string process;
    };
    // The files under `basePath` of processes that no longer run, and the
    // one under `basePath` itself.
    static std::vector<RunFile> endedRunFiles(const std::wstring& basePath);
    // Removes what writes of such files left when their process ended in
    // the middle (a kill while the file was written whole): the temporary
    // files named after the file of a process that no longer runs. Those of
    // running processes stay, being written. Returns how many went.
    static int removeEndedTemporaryFiles(const std::wstring& basePath);

    // The most runs in a row the record counts; any more are the same.
    static constexpr int maximumCount = 1000;
    // The largest record read: far more than the keys of every plug-in a
    // folder holds.
    static constexpr uint64_t maximumBytes = 1u << 20;

private:
    void appendLine(const std::string& line);

    std::wstring basePath_;
    std::wstring path_;
    std::unique_ptr<System::File> file_;
    bool begun_ = false;
};

} // namespace Plugin
