#pragma once

#include "dialog/DialogItem.h"

#include <QIcon>

#include <string>

class QLabel;
class QPushButton;

namespace Dialog {

// A text (translated when shown) with an optional icon on its left.
class DialogItemStatic : public DialogItem {
public:
    static constexpr int baseIconSize = 32;
    static constexpr int iconGap = 8;
    static constexpr int borderPadding = 8;

    explicit DialogItemStatic(const std::wstring& text);

    void create(QWidget* dialog, int x, int y, int width, int height) override;
    bool submit() override { return true; }
    void update() override {}
    void measure(const QFontMetrics& metrics) override;

    int iconSize = baseIconSize;
    std::wstring text;
    bool bordered = false;
    QIcon icon;
    bool bold = false;
    QLabel* iconWindow = nullptr;
};

// The trust question's two buttons: the confirming one across the row
// (confirms like OK, all items submit) and the refusing one at its right
// end (cancels).
class DialogItemConfirmButton : public DialogItem {
public:
    static constexpr int buttonPadding = 32;
    static constexpr int heightPadding = 16;
    static constexpr const wchar_t* defaultConfirmText = L"このプラグイン・スクリプトを信頼して使用する";

    explicit DialogItemConfirmButton(const wchar_t* refuseText) : refuseText(ownedText(refuseText)) {}

    void create(QWidget* dialog, int x, int y, int width, int height) override;
    bool submit() override { return true; }
    void measure(const QFontMetrics& metrics) override;

    int buttonWidth = 64;
    std::wstring refuseText;
    std::wstring confirmText = defaultConfirmText;
    QPushButton* confirm = nullptr;
    QPushButton* refuse = nullptr;
};

// Empty space of the height hint.
class DialogItemMargin : public DialogItem {
public:
    explicit DialogItemMargin(int height) { heightHint = height; }

    void create(QWidget* dialog, int x, int y, int width, int height) override {}
    bool submit() override { return true; }
    void update() override {}
};

} // namespace Dialog
