#pragma once

#include <QString>

namespace Main {

// Starts this executable again with "-restart", without a shell.
void restartSelf();

// The program restartSelf starts instead of this executable; empty: this
// executable. For tests, whose executable is no editor.
void setRestartProgram(const QString& program);

} // namespace Main
