#pragma once

#include "dialog/DialogItem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QEvent;
class QPushButton;

namespace Dialog {

class DialogItemText;
class DialogItemNameText;
class DialogItemMoveFrameText;
class DialogItemNameComboBox;
class DialogItemInteger;
class DialogItemNumber;
class DialogItemListBox;
class DialogItemStatic;
class DialogItemMargin;
class DialogItemConfirmButton;

// A modal dialog built at run time from a list of items: labels in a left
// column, controls in a right one, a row of buttons below. A concrete
// dialog adds its items, calls create once and reads the items' values
// when it returned true. The layout changes the template, so a template is
// shown once: to show a dialog again, build a new one filled with the
// values typed so far. Main thread only.
class DialogTemplate {
public:
    // Command ids of the dialog's own buttons and keys.
    static constexpr int enterCommand = 1;
    static constexpr int cancelCommand = 2;
    static constexpr int okCommand = 6;
    static constexpr int firstExtraButtonId = 10000;
    // Pixels between the form's edge and its rows, and between rows.
    static constexpr int margin = 12;
    static constexpr int rowGap = 6;
    static constexpr int labelGap = 8;
    static constexpr int firstRowMeasure = 18;
    static constexpr int minimumFormWidth = 300;
    static constexpr size_t maxTitleLength = 63;

    // The OK button is chosen automatically (mode 0), always shown (1),
    // never shown (2), or never shown with the dialog centred and Enter
    // never submitting (3).
    enum ButtonMode : int { AutomaticButtons = 0, OkButton = 1, NoOkButton = 2, NoOkButtonCentred = 3 };

    struct ExtraButton {
        // Empty: no button; the id only binds a button an item makes itself.
        std::wstring text;
        std::function<void()> action;
        // 0: four row units.
        int width = 0;
        int controlId = 0;
    };

    // The title is copied: callers often build it for the call.
    explicit DialogTemplate(std::wstring title) : title(std::move(title)) {}
    explicit DialogTemplate(const wchar_t* title) : title(title ? title : L"") {}
    virtual ~DialogTemplate();
    DialogTemplate(const DialogTemplate&) = delete;
    DialogTemplate& operator=(const DialogTemplate&) = delete;

    // Runs the dialog modally over the owner (the main window when null);
    // true when confirmed.
    bool create(int minimumWidth, QWidget* owner = nullptr);

    // Events of the dialog window the engine does not consume; true
    // consumes them.
    virtual bool procMessage(QEvent* event) { return false; }
    // Every command (button, Enter, Escape) after the engine handled it,
    // except the actions of extra buttons.
    virtual bool procCommand(int id) { return false; }
    // After the layout, once every control exists.
    virtual void procInitDialog() {}

    // The engine's command handling: Enter, OK, cancel and extra buttons.
    void command(int id);
    // Asks every item in order to take its value; the first refusal stops.
    bool submit();

    DialogItemText* addText(const std::wstring& text, bool required);
    DialogItemNameText* addNameText(const wchar_t* label, const std::wstring& text);
    DialogItemMoveFrameText* addMoveFrameText(const wchar_t* label, const std::wstring& text);
    DialogItemNameComboBox* addNameComboBox(const std::wstring& text);
    DialogItemInteger* addInteger(const wchar_t* label, int value, int minimum, int maximum);
    DialogItemNumber* addNumber(const wchar_t* label, double value, double minimum, double maximum);
    DialogItemNumber* addNumberFloat(const wchar_t* label, float value, double minimum, double maximum);
    DialogItemListBox* addListBox(const wchar_t* label, int selected);
    DialogItemStatic* addStatic(const std::wstring& text);
    DialogItemMargin* addMargin(int height);
    DialogItemConfirmButton* addConfirmButton(const wchar_t* refuseText);
    template <typename Item>
    Item* addItem(std::unique_ptr<Item> item)
    {
        Item* raw = item.get();
        items.push_back(std::move(item));
        return raw;
    }
    // Appends an extra button record (id 10000 + its index) and returns its
    // id.
    int addExtraButton(const wchar_t* text, std::function<void()> action, int width = 0);

    // A push button of the dialog that sends the command id.
    static QPushButton* createButton(QWidget* dialog, const std::wstring& text, int id);

    // The running dialog window, null outside create.
    QDialog* window() const { return window_; }
    // Ends the running dialog with the result.
    void end(bool confirmed);

    std::wstring title;
    // Empty: no note beside the buttons.
    std::wstring note;
    int minimumWidth = 0;
    int minimumHeight = 0;
    bool showOkButton = false;
    bool enterDoesNotSubmit = false;
    bool centred = false;
    int buttonMode = AutomaticButtons;
    std::vector<std::unique_ptr<DialogItem>> items;
    std::vector<ExtraButton> extraButtons;

private:
    void layoutItems(QDialog* dialog, QWidget* owner);

    QDialog* window_ = nullptr;
};

} // namespace Dialog
