#pragma once

#include <exception>
#include <string>

namespace Dialog {

// A modal error message box. Where there is no screen to show it on (the
// offscreen and minimal platforms of headless runs) the text goes to the
// standard error stream instead of waiting for a click nobody can give.
void showErrorBox(const char* caption, const char* text);

// The caption of every exception report.
const char* applicationExceptionCaption();

// The report of an exception that ends the program: its text and the notice
// that the project is backed up and the application ends.
void showException(const std::exception& e);

// An error text handed to the main thread by another thread.
void showError(const std::wstring& text);

// The report of an exception that the program survives.
void showExceptionBox(const std::exception& e);

} // namespace Dialog
