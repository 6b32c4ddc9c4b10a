#pragma once

namespace Window {

// Qt's own interface texts (the standard buttons of message boxes, the
// labels and buttons of the file dialogs, the menus of Qt's text fields)
// follow the interface language: Japanese while the program shows its own
// texts, Qt's English while a language file is applied. Called once the
// application object and the translation service exist, and again after
// every language change; `clearSystemTextLanguage` before the application
// object goes. Main thread only.
void applySystemTextLanguage();
void clearSystemTextLanguage();

} // namespace Window
