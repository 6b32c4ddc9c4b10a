#pragma once

class QDialog;
class QWidget;

namespace Dialog {

// Runs a dialog or box modally, wholly on a screen: playback stops and the
// editor's windows are disabled while it runs; afterwards `owner` (when
// given) comes back to the front, since only the dialog was in front while
// it ran. Returns the dialog's result. Main thread only.
int runModal(QDialog& dialog, QWidget* owner);

} // namespace Dialog
