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

} // namespace Dialog
