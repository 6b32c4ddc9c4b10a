#pragma once

#include <exception>
#include <string>

namespace Dialog {

// The standard message boxes, owned by the main window once it is shown
// (its windows are blocked while a box is up), else without owner. Narrow
// texts are UTF-8. Main thread only, except the two posting functions.

inline constexpr const char* productTitle = "Plomer Gravon2";

// The caption of every exception report.
const char* applicationExceptionCaption();

// An error box with a narrow text; the box's result.
int showErrorBox(const char* text, const char* caption);
// Formats (at most 1023 characters), logs and shows the text untranslated.
void showErrorNarrow(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats (at most 1023 characters), logs and shows the text through the
// Message table.
void showError(const wchar_t* format, ...);
// The same for a finished text, which is never read as a format.
void showErrorText(const std::wstring& text);
// An information box with a finished text (shown as it stands) and its
// caption.
void showInformation(const std::wstring& text, const std::wstring& caption);
// OK and Cancel; Cancel is the default unless okIsDefault. True for OK.
bool showConfirm(const std::wstring& text, bool okIsDefault);
// The report of an exception that ends the program: its text and the notice
// that the project is backed up and the application ends.
void showException(const std::exception& e);
// The report of an exception that the program survives.
void showExceptionBox(const std::exception& e);

// Hands an error text (formatted, at most 1023 characters) to the main
// thread, which shows it in an error box. Any thread; false when it could
// not be posted.
bool postError(const wchar_t* format, ...);
// Hands an exception to the main thread for the exception box. Any thread.
bool postException(std::exception_ptr exception);

// Boxes on a platform without a screen (offscreen, minimal) would wait for
// a click nobody can give: there they are logged and answered with their
// default button, unless tests ask for them to be shown and driven.
void setShowBoxesWithoutScreen(bool show);
bool boxesAreShown();

} // namespace Dialog
