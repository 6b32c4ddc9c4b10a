#pragma once

#include <string>

// Hands a folder or a web address to the desktop, which shows it in the
// user's file manager or browser. The desktop starts that program and does
// not wait for it. False when the desktop has no program for it (no
// launcher installed, a platform without desktop services): then nothing
// was shown. Main thread only, while a GUI application object exists.
namespace Platform::Desktop {

bool showFolder(const std::wstring& path);
bool openWebAddress(const std::string& scheme, const std::string& host);

} // namespace Platform::Desktop
