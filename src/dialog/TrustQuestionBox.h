#pragma once

namespace Plugin {
struct TrustQuestion;
}

namespace Dialog {

// The modal question whether a plug-in or script file from others may be
// used or installed: the warning icon, the heading, the file's key in a
// bordered line, the warnings, and the accepting and declining buttons.
// True only when the accepting button was pressed; where there is no
// screen to ask on, the file is declined.
bool askTrustQuestion(const Plugin::TrustQuestion& question);

} // namespace Dialog
