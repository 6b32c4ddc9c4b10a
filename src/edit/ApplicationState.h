#pragma once

#include <atomic>
#include <map>
#include <string>

namespace Edit {

// The two process-wide flags that start-up, the edit service and the plug-in
// installer share. They outlive every service: start-up reads them after
// the last service has gone. Atomic because crash recovery may set the
// crash flag on whichever thread failed.
struct ApplicationFlags {
    // Crash recovery has started, or an exception ended the message loop:
    // no resume file and no automatic backup from now on.
    std::atomic<bool> crash{false};
    // The installer saved the project to the restart file and asked for a
    // restart: the save question answers yes without asking.
    std::atomic<bool> restart{false};
};
ApplicationFlags& applicationFlags();

// The options of the command line, as EditService::parseCommandLine
// returns them.
enum class CommandLineOption : int {
    ProjectFile = 1, // the last argument ending in "plp2", unexpanded
    Restart = 2,     // "-restart"
    Restored = 3,    // set by start-up after restoring a crashed project
};
using CommandLineOptions = std::map<CommandLineOption, std::wstring>;

// The files of crash recovery, resume and restart (path variables unexpanded).
inline constexpr const wchar_t* recoverFilePath = L"%AppData%/recover.plp2";
inline constexpr const wchar_t* resumeFilePath = L"%AppData%/resume.plp2";
inline constexpr const wchar_t* restartFilePath = L"%AppData%/restart.plp2";

} // namespace Edit
