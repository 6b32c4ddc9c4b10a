#pragma once

namespace Window {

// The program's icon in the notification area with a balloon saying that a
// file export finished, shown for five seconds after an export the user may
// not be watching. The icon reacts to nothing. Main thread only.
class NotifyIcon {
public:
    static constexpr int shownMilliseconds = 5000;

    static void showOutputCompleted();
    static void remove();
    static bool isShown();
    // The balloon's title and text as last shown.
    static const wchar_t* balloonTitle();
    static const wchar_t* completedText();
};

} // namespace Window
