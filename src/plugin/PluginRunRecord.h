#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace System {
class File;
}

namespace Plugin {

// The record of one run of the program ("%AppData%/module.running"): that
// it runs, and the plug-ins it has loaded so far. It goes at the program's
// own exit, and when the crash handlers see the process end (they report
// the cause), so a record found at start-up is a run that ended by what
// nothing in the process saw (a kill, an _exit()). It also carries how many
// runs before it ended so, in a row, and the plug-ins the last of those had
// loaded: enough for a start to tell that the last two runs ended without
// a cause and which plug-ins were loaded then. Main thread only.
//
// The text, one item a line:
//   unexplained=<runs in a row before this one that ended without a cause>
//   earlier=<plug-in key>   (loaded by the last of those runs)
//   loaded=<plug-in key>    (loaded by this run)
class PluginRunRecord {
public:
    // What the record of an earlier run says.
    struct Previous {
        // A record was there: that run did not end by the program's exit.
        bool found = false;
        int unexplainedBefore = 0;
        std::vector<std::wstring> loaded;
        std::vector<std::wstring> earlier;
    };

    explicit PluginRunRecord(std::wstring path);
    ~PluginRunRecord();
    PluginRunRecord(const PluginRunRecord&) = delete;
    PluginRunRecord& operator=(const PluginRunRecord&) = delete;

    // Reads the record an earlier run left. The file comes from the data
    // folder, which anything may have written: a key that `isSafeKey`
    // refuses is left out, and a count out of range counts as none.
    Previous readPrevious(bool (*isSafeKey)(const std::wstring& key)) const;

    // This run's record in place of the earlier one, replaced whole.
    void begin(int unexplained, const std::vector<std::wstring>& earlier);
    // A plug-in this run loaded; each line is in the system's hands once
    // written, so the end of the process loses none of them.
    void addLoaded(const std::wstring& key);
    // The program ends by its own exit: the record goes.
    void end();

    // The most runs in a row the record counts; any more are the same.
    static constexpr int maximumCount = 1000;
    // The largest record read: far more than the keys of every plug-in a
    // folder holds.
    static constexpr uint64_t maximumBytes = 1u << 20;

private:
    void appendLine(const std::string& line);

    std::wstring path_;
    std::unique_ptr<System::File> file_;
    bool begun_ = false;
};

} // namespace Plugin
