#pragma once

#include "dialog/DialogItem.h"

#include <string>

class QLineEdit;
class QPushButton;

namespace Dialog {

// One line of text; a required item refuses an empty text.
class DialogItemText : public DialogItem {
public:
    DialogItemText(const std::wstring& text, bool required) : text(text), required(required) {}

    void create(QWidget* dialog, int x, int y, int width, int height) override;
    bool submit() override;
    void update() override;
    QLineEdit* edit() const;

    std::wstring text;
    bool required = false;

protected:
    // The text rule; the refusal's tip is shown.
    bool readText();
};

// A name: no path or format characters.
class DialogItemNameText : public DialogItemText {
public:
    explicit DialogItemNameText(const std::wstring& text) : DialogItemText(text, true) {}
    bool submit() override;
};

// A length: frames, seconds with a fraction, or frames with "f".
class DialogItemMoveFrameText : public DialogItemText {
public:
    explicit DialogItemMoveFrameText(const std::wstring& text) : DialogItemText(text, true) {}
    bool submit() override;
};

// A path with a browse button at the right end; the button carries the
// dialog's command id `buttonId`, bound to an extra-button action.
class DialogItemFile : public DialogItemText {
public:
    static constexpr int buttonPadding = 32;

    DialogItemFile(const std::wstring& text, bool required, const wchar_t* buttonText, int buttonId)
        : DialogItemText(text, required), buttonText(ownedText(buttonText)), buttonId(buttonId)
    {}

    void create(QWidget* dialog, int x, int y, int width, int height) override;
    void measure(const QFontMetrics& metrics) override;

    std::wstring buttonText;
    int buttonWidth = 0;
    int buttonId = 0;
    QPushButton* button = nullptr;
};

} // namespace Dialog
