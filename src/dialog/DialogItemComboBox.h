#pragma once

#include "dialog/DialogItem.h"

#include <functional>
#include <string>
#include <vector>

class QComboBox;

namespace Dialog {

// A text with suggestions: an editable drop-down whose choices are shown
// untranslated. A provider, when set, refills the choices on update.
class DialogItemComboBox : public DialogItem {
public:
    DialogItemComboBox(const std::wstring& text, bool required) : text(text), required(required) {}

    void create(QWidget* dialog, int x, int y, int width, int height) override;
    bool submit() override;
    void update() override;
    QComboBox* comboBox() const;

    std::wstring text;
    bool required = false;
    std::vector<std::wstring> choices;
    std::function<void(std::vector<std::wstring>& choices)> choiceProvider;

protected:
    bool readText();
};

class DialogItemNameComboBox : public DialogItemComboBox {
public:
    explicit DialogItemNameComboBox(const std::wstring& text) : DialogItemComboBox(text, false) {}
    bool submit() override;
};

// Folder levels joined by single backslashes.
class DialogItemNameFolderComboBox : public DialogItemComboBox {
public:
    explicit DialogItemNameFolderComboBox(const std::wstring& text) : DialogItemComboBox(text, false) {}
    bool submit() override;
};

// A fixed choice: a drop-down list of translated choices; the index of the
// chosen one.
class DialogItemListBox : public DialogItem {
public:
    explicit DialogItemListBox(int selected) : selected(selected) {}

    void create(QWidget* dialog, int x, int y, int width, int height) override;
    bool submit() override;
    void addString(const std::wstring& text) { choices.push_back(text); }
    // Selects the first choice equal to the text; unchanged when none is.
    void selectString(const std::wstring& text);
    QComboBox* comboBox() const;

    int selected = 0;
    std::vector<std::wstring> choices;
};

} // namespace Dialog
