#pragma once

#include <string>

class QFileDialog;
class QPushButton;
class QWidget;

namespace Dialog {

// A panel of the caller's own controls under a save dialog (the settings of
// an output plug-in). The dialog makes the panel, calls procInitDialog once
// it exists, procSize when the dialog is resized, procDestroy before it
// goes, and procCommand for the panel's commands.
class FileDialogTemplate {
public:
    virtual ~FileDialogTemplate() = default;
    virtual void procInitDialog() {}
    virtual void procSize() {}
    virtual void procDestroy() {}
    virtual void procCommand(int id) {}

    // Set while the dialog runs.
    QWidget* hookDialog = nullptr;
    QFileDialog* fileDialog = nullptr;
    QPushButton* okButton = nullptr;
};

// Paths handed to the dialogs are cut to this many characters.
inline constexpr size_t maxDialogPath = 259;

// Filter lists are pairs of NUL-ended texts (display name, patterns "*.x"
// joined by ";"), ended by one more NUL. The filter holding the path's
// extension is chosen first. True when a file was chosen (path updated);
// the path is untouched on cancel.
bool showOpenFileDialog(std::wstring& path, const wchar_t* filter);
// `title` passes through the Dialog table; `setDefaultExtension` gives a
// name typed without extension the chosen filter's first one;
// `overwritePrompt` asks before replacing a file.
bool showSaveFileDialog(std::wstring& path, const wchar_t* filter, const wchar_t* title,
                        FileDialogTemplate* panel, bool setDefaultExtension, bool overwritePrompt);

// The Qt form of a filter list: "name (patterns);;name (patterns)".
std::wstring toNameFilters(const wchar_t* filter, int& count);

} // namespace Dialog
