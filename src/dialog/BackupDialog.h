#pragma once

#include "dialog/DialogTemplate.h"

namespace Edit {
class EditService;
}

namespace Dialog {

// The edit resume, the automatic backup with its interval and file count,
// and the length of the recent-project list. On OK the values are stored,
// both histories trimmed to their new maximums (dropped backups deleted)
// and the backup timer started or stopped at once.
class BackupDialog : public DialogTemplate {
public:
    static constexpr int maximumInterval = 1000;
    static constexpr int maximumFiles = 100;

    using DialogTemplate::DialogTemplate;

    bool open(Edit::EditService& edit);
};

// The interface's high-DPI mode, applied at the next start.
class DisplaySettingDialog : public DialogTemplate {
public:
    using DialogTemplate::DialogTemplate;

    bool open();
};

} // namespace Dialog
