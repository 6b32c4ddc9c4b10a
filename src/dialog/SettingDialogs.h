#pragma once

#include "dialog/DialogTemplate.h"

namespace Dialog {

// The logger's levels for the log window, the log file and the debugger
// output, the log window's line count and the number of log files kept.
// Stores the values on OK; Cancel changes nothing.
class LogSettingDialog : public DialogTemplate {
public:
    static constexpr int maximumViewLines = 10000;
    static constexpr int maximumFiles = 100;

    using DialogTemplate::DialogTemplate;

    bool open();
};

// The sizes of the five caches, the number of open media files kept and
// the playback buffering time; the caches take their new limits at once.
class CacheSizeDialog : public DialogTemplate {
public:
    // Bounds of the settings that do not depend on the memory installed.
    static constexpr int maximumVramMegabytes = 65536;
    static constexpr int minimumFileHandles = 5;
    static constexpr int maximumFileHandles = 200;
    static constexpr int minimumBufferTime = 100;
    static constexpr int maximumBufferTime = 30000;

    using DialogTemplate::DialogTemplate;

    bool open();
};

// Frame-range selection on frame moves, Enter in dialogs, Alt+left drag as
// right drag, and the four custom frame moves.
class GeneralSettingDialog : public DialogTemplate {
public:
    using DialogTemplate::DialogTemplate;

    bool open();
};

// The sound played when a file output completes, and the YUV colour space
// and range of file output.
class OutputFileSettingDialog : public DialogTemplate {
public:
    using DialogTemplate::DialogTemplate;

    bool open();
};

// The interface language: "Default" (the program's own texts) or one of
// the language files.
class LanguageDialog : public DialogTemplate {
public:
    using DialogTemplate::DialogTemplate;

    bool open();
};

// The current scene's grid: its size and its free X and Y lines, also kept
// as the start of new scenes.
class GridDialog : public DialogTemplate {
public:
    static constexpr int minimumGrid = 8;
    static constexpr int maximumGrid = 10000;

    using DialogTemplate::DialogTemplate;

    bool open();
};

} // namespace Dialog
