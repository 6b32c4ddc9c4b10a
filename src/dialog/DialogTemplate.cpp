/*
 * Builds a modal Qt dialog from a list of items, runs it and reports whether it was confirmed. The
 * add functions fill items and extraButtons; create then opens a local window, layoutItems sizes
 * the form and makes the controls, and runModal blocks until the dialog ends. Enter, Escape, the
 * close box and buttons made by createButton all meet in command, which submits, cancels or runs
 * an extra button's action. submit ends the dialog only after each item has accepted its value.
 * window_ ties the template to the running window and is null again once create returns.
 */
#include "dialog/DialogTemplate.h"

#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemNumber.h"
#include "dialog/DialogItemStatic.h"
#include "dialog/DialogItemText.h"
#include "dialog/ModalRun.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "window/Menu.h"
#include "window/Subclass.h"
#include "window/ToolTips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace Dialog {

namespace {

constexpr const wchar_t* nameLabel = L"名前";
constexpr const wchar_t* labelLabel = L"ラベル";
// Not empty, so a static text's row gets a label too and its text starts in the control column, in
// line with the controls of labelled rows.
constexpr const wchar_t* staticLabel = L" ";
// The text whose height gives the row unit.
constexpr const char* rowUnitSample = "!#@/";
constexpr int rowUnitPadding = 4;
constexpr int buttonUnits = 4;
constexpr const char* commandProperty = "commandId";

// The dialog window: Enter, Escape and the close box become the engine's
// commands, and every other event is offered to the template.
class DialogWindow : public QDialog {
public:
    DialogWindow(DialogTemplate& owner, QWidget* parent) : QDialog(parent), owner_(owner)
    {
        setObjectName("DialogTemplate");
        setWindowModality(Qt::ApplicationModal);
        // A modal frame with a caption and a close box only: the window
        // manager offers no minimise or maximise box on a dialog of fixed size.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowCloseButtonHint);
        // A click on what does not take the keyboard (a list row, a label)
        // gives it to the dialog itself, as a list hands its focus on: a
        // button that had it no longer takes Return as its click.
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    // Gets the keys the focused control left unhandled. Return, Enter and Escape do not go on to
    // QDialog, whose own handling would click a default button or reject without passing through
    // command and procCommand.
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A focused push button takes Enter as its own click.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
                button->click();
                return;
            }
            owner_.command(DialogTemplate::enterCommand);
            return;
        case Qt::Key_Escape:
            owner_.command(DialogTemplate::cancelCommand);
            return;
        default:
            QDialog::keyPressEvent(event);
        }
    }

    void closeEvent(QCloseEvent* event) override
    {
        // The close box cancels through the engine's command.
        event->ignore();
        owner_.command(DialogTemplate::cancelCommand);
    }

    // Key presses and closing skip procMessage and reach the handlers above through
    // QDialog::event. Other events can arrive early: the title change in create comes before
    // window_ is set and before the items have controls, so an override of procMessage must cope
    // with both.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::Close && owner_.procMessage(event))
            return true;
        return QDialog::event(event);
    }

private:
    DialogTemplate& owner_;
};

} // namespace

DialogTemplate::~DialogTemplate() = default;

// The template is looked up at the click, through the dialogTemplate property that create sets on
// its window; on a widget without that property the click does nothing.
QPushButton* DialogTemplate::createButton(QWidget* dialog, const std::wstring& text, int id)
{
    auto* button = new QPushButton(QString::fromStdWString(DialogItem::dialogText(text)), dialog);
    button->setAutoDefault(false);
    button->setProperty(commandProperty, id);
    QPointer<QWidget> target = dialog;
    QObject::connect(button, &QPushButton::clicked, button, [target, id] {
        if (!target)
            return;
        auto* templ = static_cast<DialogTemplate*>(target->property("dialogTemplate").value<void*>());
        if (templ)
            templ->command(id);
    });
    return button;
}

void DialogTemplate::end(bool confirmed)
{
    if (window_)
        window_->done(confirmed ? QDialog::Accepted : QDialog::Rejected);
}

// Items before the refusing one have already been submitted, so after a false return they can hold
// new values while the dialog stays open.
bool DialogTemplate::submit()
{
    for (const auto& item : items) {
        if (!item->submit())
            return false;
    }
    end(true);
    return true;
}

// Id 10002 runs the action at index 2 and returns without procCommand; an id past the end of the
// list falls through to procCommand. The built-in commands reach procCommand after their handling,
// even when submit refused or Enter is switched off.
void DialogTemplate::command(int id)
{
    if (id >= firstExtraButtonId) {
        const size_t index = static_cast<size_t>(id - firstExtraButtonId);
        if (index < extraButtons.size()) {
            // A copy: the action may change the button list.
            std::function<void()> action = extraButtons[index].action;
            if (action)
                action();
            return;
        }
    } else if (id == enterCommand) {
        if (!enterDoesNotSubmit)
            submit();
    } else if (id == okCommand) {
        submit();
    } else if (id == cancelCommand) {
        end(false);
    }
    procCommand(id);
}

// The window is local, so its controls die with this call and the results must be read from the
// items. The argument replaces any minimumWidth set beforehand, and minimumHeight restarts at 0.
bool DialogTemplate::create(int minimumWidthArgument, QWidget* owner)
{
    Window::ToolTips::hide();
    if (!owner)
        owner = Window::findMainWindow();

    minimumWidth = minimumWidthArgument;
    minimumHeight = 0;

    DialogWindow dialog(*this, owner);
    dialog.setProperty("dialogTemplate", QVariant::fromValue(static_cast<void*>(this)));
    std::wstring caption = DialogItem::dialogText(title);
    if (caption.size() > maxTitleLength)
        caption.resize(maxTitleLength);
    dialog.setWindowTitle(QString::fromStdWString(caption));
    dialog.setFont(QApplication::font());

    window_ = &dialog;
    // Declared after dialog, so it is destroyed first: window_ is null before the window goes,
    // also when an exception leaves create.
    struct Reset {
        QDialog*& window;
        ~Reset() { window = nullptr; }
    } reset{window_};

    layoutItems(&dialog, owner);
    return runModal(dialog, owner) == QDialog::Accepted;
}

// Takes two passes over the items, since the form width and label column must be known before the
// first control is placed. Both must add the same heights: firstRowMeasure 18 is margin 12 plus
// rowGap 6, so the measured y equals the top of the button row. With one row and a unit of 20, y
// becomes 18 + 20 + 6 = 44 and the form 44 + 12 + 20 = 76 high; the create pass puts the buttons
// at 12 + 20 + 6 + 6 = 44, leaving 12 below.
void DialogTemplate::layoutItems(QDialog* dialog, QWidget* owner)
{
    const QFontMetrics metrics(dialog->font());
    const int measured = metrics.boundingRect(QString::fromLatin1(rowUnitSample)).height();
    const int unit = measured > 0 ? measured + rowUnitPadding : 0;

    // Measure pass.
    int y = firstRowMeasure;
    int width = minimumFormWidth;
    int labelWidth = 0;
    // In automatic mode only a dialog with at most one item, and that of default height, goes
    // without OK; a showOkButton set beforehand is kept.
    if (items.size() > 1)
        showOkButton = true;
    for (const auto& item : items) {
        item->measure(metrics);
        width = std::max(width, item->widthHint);
        // A height hint of 0 asks for one row unit. The filled-in value stays in the item, where
        // the create pass reads it.
        if (item->heightHint != 0)
            showOkButton = true;
        else
            item->heightHint = unit;
        y += item->heightHint + rowGap;
        if (!item->label.empty())
            labelWidth = std::max(labelWidth, metrics.horizontalAdvance(
                                                  QString::fromStdWString(DialogItem::dialogText(item->label))));
    }
    const QString noteText = note.empty() ? QString() : QString::fromStdWString(DialogItem::dialogText(note));
    const int noteWidth = note.empty() ? 0 : metrics.horizontalAdvance(noteText);

    const int labelColumn = labelWidth > 0 ? labelWidth + labelGap : 0;
    // Without labels, 300 + 24 gives 324. A widest label of 50 adds 50 + 8 for 382, and the create
    // pass again leaves 300 for the controls.
    int formWidth = width + 2 * margin + labelColumn;

    if (buttonMode != AutomaticButtons)
        showOkButton = buttonMode == OkButton;
    const bool buttonRow = showOkButton || !extraButtons.empty() || !note.empty();
    int formHeight = buttonRow ? y + margin + unit : y;

    // Both flags are only switched on here, so values set by the caller survive. Without a
    // settings service the setting counts as 0, and Enter then does not submit a dialog that shows
    // OK. A NoOkButton dialog skips this and opens at the menu point or pointer unless centred was
    // set beforehand.
    if (showOkButton || buttonMode == NoOkButtonCentred) {
        centred = true;
        const auto* settings = System::Singleton<Setting::SettingService>::instance();
        const int enableEnterSubmit = settings ? settings->enableEnterSubmit : 0;
        if (buttonMode == NoOkButtonCentred || enableEnterSubmit == 0)
            enterDoesNotSubmit = true;
    }

    formWidth = std::max(formWidth, minimumWidth);
    formHeight = std::max(formHeight, minimumHeight);
    minimumWidth = formWidth;
    minimumHeight = formHeight;
    dialog->setFixedSize(formWidth, formHeight);

    // Placement: centred on the owner, or at the point where the popup menu
    // opened (while its command runs) or the pointer, pulled inside the
    // owner's right and bottom edges. Running it then keeps it wholly on the
    // screen, however tall it is beside its owner.
    QRect parent = owner ? owner->frameGeometry() : QRect();
    if (parent.isEmpty()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        parent = screen ? screen->availableGeometry() : QRect(0, 0, formWidth, formHeight);
    }
    QPoint position;
    if (centred) {
        position = QPoint(parent.x() + (parent.width() - formWidth) / 2, parent.y() + (parent.height() - formHeight) / 2);
    } else {
        // For an owner starting at x 100 and 1000 wide and a form of 324, a pointer at 900 gives
        // min(900, 1100 - 324) = 776.
        const QPoint anchor = Window::isPopupMenuActive() ? Window::getPopupMenuPoint() : QCursor::pos();
        position = QPoint(std::min(anchor.x(), parent.x() + parent.width() - formWidth),
                          std::min(anchor.y(), parent.y() + parent.height() - formHeight));
    }
    dialog->move(position);

    // Create pass.
    y = margin;
    for (const auto& item : items) {
        int x = margin;
        int columnWidth = std::max(0, formWidth - 2 * margin);
        if (!item->label.empty()) {
            auto* label = new QLabel(QString::fromStdWString(DialogItem::dialogText(item->label)), dialog);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            DialogItem::placeControl(label, margin, y, labelColumn, unit);
            x = margin + labelColumn;
            columnWidth = std::max(0, formWidth - labelColumn - 2 * margin);
        }
        item->create(dialog, x, y, columnWidth, item->heightHint);
        y += item->heightHint + rowGap;
    }

    // Button row.
    const int rowY = y + rowGap;
    int x = margin;
    if (!note.empty()) {
        auto* noteLabel = new QLabel(noteText, dialog);
        noteLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        DialogItem::placeControl(noteLabel, margin, rowY, noteWidth, unit);
        x = noteWidth + 2 * margin;
    }
    // A record without text makes no button but keeps its place in the list, since command finds
    // actions by index.
    for (const ExtraButton& extra : extraButtons) {
        if (extra.text.empty())
            continue;
        const int buttonWidth = extra.width != 0 ? extra.width : buttonUnits * unit;
        QPushButton* button = createButton(dialog, extra.text, extra.controlId);
        // Buttons run left to right after the note, held inside the right margin: with a unit of
        // 20 in a form of 324, x is at most 324 - 80 - 12 = 232.
        DialogItem::placeControl(button, std::min(x, formWidth - buttonWidth - margin), rowY, buttonWidth, unit);
        x += buttonWidth + margin;
    }
    if (showOkButton) {
        QPushButton* ok = createButton(dialog, L"OK", okCommand);
        ok->setObjectName("OK");
        DialogItem::placeControl(ok, std::max(margin, formWidth - buttonUnits * unit - margin), rowY,
                                 buttonUnits * unit, unit);
    }

    // The first item's control that takes the keyboard gets it; without
    // one the dialog itself keeps it. Never a button of the row: Return
    // there would click it and confirm a dialog the setting keeps open.
    QWidget* keyboard = dialog;
    for (const auto& item : items) {
        if (item->controlWindow && item->controlWindow->focusPolicy() != Qt::NoFocus) {
            keyboard = item->controlWindow;
            break;
        }
    }
    keyboard->setFocus();
    // Comes after the focus is set, so an override can move it.
    procInitDialog();
}

// The id follows from the length of the list, so records should only be appended: removing one
// shifts the actions found for the ids after it.
int DialogTemplate::addExtraButton(const wchar_t* text, std::function<void()> action, int width)
{
    const int id = firstExtraButtonId + static_cast<int>(extraButtons.size());
    extraButtons.push_back(ExtraButton{DialogItem::ownedText(text), std::move(action), width, id});
    return id;
}

DialogItemText* DialogTemplate::addText(const std::wstring& text, bool required)
{
    auto* item = addItem(std::make_unique<DialogItemText>(text, required));
    item->label = nameLabel;
    return item;
}

DialogItemNameText* DialogTemplate::addNameText(const wchar_t* label, const std::wstring& text)
{
    auto* item = addItem(std::make_unique<DialogItemNameText>(text));
    item->label = DialogItem::ownedText(label);
    return item;
}

DialogItemMoveFrameText* DialogTemplate::addMoveFrameText(const wchar_t* label, const std::wstring& text)
{
    auto* item = addItem(std::make_unique<DialogItemMoveFrameText>(text));
    item->label = DialogItem::ownedText(label);
    return item;
}

DialogItemNameComboBox* DialogTemplate::addNameComboBox(const std::wstring& text)
{
    auto* item = addItem(std::make_unique<DialogItemNameComboBox>(text));
    item->label = labelLabel;
    return item;
}

DialogItemInteger* DialogTemplate::addInteger(const wchar_t* label, int value, int minimum, int maximum)
{
    auto* item = addItem(std::make_unique<DialogItemInteger>(value, minimum, maximum));
    item->label = DialogItem::ownedText(label);
    return item;
}

DialogItemNumber* DialogTemplate::addNumber(const wchar_t* label, double value, double minimum, double maximum)
{
    auto* item = addItem(std::make_unique<DialogItemNumber>(value, minimum, maximum));
    item->label = DialogItem::ownedText(label);
    return item;
}

// Widening keeps the float's exact value, so 0.1f arrives as about 0.10000000149 rather than 0.1.
DialogItemNumber* DialogTemplate::addNumberFloat(const wchar_t* label, float value, double minimum, double maximum)
{
    return addNumber(label, static_cast<double>(value), minimum, maximum);
}

DialogItemListBox* DialogTemplate::addListBox(const wchar_t* label, int selected)
{
    auto* item = addItem(std::make_unique<DialogItemListBox>(selected));
    item->label = DialogItem::ownedText(label);
    return item;
}

DialogItemStatic* DialogTemplate::addStatic(const std::wstring& text)
{
    auto* item = addItem(std::make_unique<DialogItemStatic>(text));
    item->label = staticLabel;
    return item;
}

DialogItemMargin* DialogTemplate::addMargin(int height)
{
    return addItem(std::make_unique<DialogItemMargin>(height));
}

DialogItemConfirmButton* DialogTemplate::addConfirmButton(const wchar_t* refuseText)
{
    return addItem(std::make_unique<DialogItemConfirmButton>(refuseText));
}

} // namespace Dialog
