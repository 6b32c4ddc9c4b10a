/*
 * Puts the questions of the editing code and the module code to the user, through the methods of
 * EditDialogs and ModuleDialogs. Many of them hand over to functions and dialog classes of this
 * namespace; questions with their own set of answers build a QMessageBox or a DialogTemplate here.
 * Those first ask boxesAreShown and return their cautious answer when it says no. The scene,
 * number and frame length inputs replace the caller's values only after confirmation.
 */
#include "dialog/WindowLinks.h"

#include "dialog/DialogItem.h"
#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemNumber.h"
#include "dialog/DialogItemStatic.h"
#include "dialog/DialogItemText.h"
#include "dialog/FileDialog.h"
#include "dialog/FrameLengthDialog.h"
#include "dialog/ModalRun.h"
#include "dialog/NameLabelDialogs.h"
#include "dialog/MessageBox.h"
#include "dialog/SceneDialog.h"
#include "edit/EditService.h"
#include "translate/TranslateService.h"
#include "window/ToolTips.h"
#include "window/Translation.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include <cmath>

namespace Dialog {

namespace {

constexpr const wchar_t* overwriteButtonText = L"上書き保存";
constexpr const wchar_t* saveAsButtonText = L"別名で保存";

// Shared by the scene and project dialogs. Without withName the name pointer is null, so
// SceneDialog leaves out the name row and values.name is untouched. SceneDialog writes the sizes
// and rates straight into values; the colour goes through a local because values keeps it as four
// separate numbers.
bool sceneDialog(const wchar_t* title, Edit::SceneDialogValues& values, bool withName)
{
    SceneDialog dialog(title);
    Media::ColorRGBA background{values.background[0], values.background[1], values.background[2],
                                values.background[3]};
    if (!dialog.open(withName ? &values.name : nullptr, &values.width, &values.height, &values.videoRate,
                     &values.videoScale, &values.audioRate, &background))
        return false;
    values.background = {background.r, background.g, background.b, background.a};
    return true;
}

} // namespace

bool EditDialogs::showSceneDialog(const wchar_t* title, Edit::SceneDialogValues& values)
{
    return sceneDialog(title, values, true);
}

bool EditDialogs::showProjectDialog(Edit::SceneDialogValues& values)
{
    return sceneDialog(L"プロジェクトを新規作成", values, false);
}

bool EditDialogs::inputString(const wchar_t* title, std::wstring& text)
{
    // The Dialog:: prefix is required: unqualified, the name would find this method first and call
    // itself without end. Keep it in the other methods that are named like a Dialog function, too.
    return Dialog::inputString(title, text);
}

bool EditDialogs::confirmWarning(const wchar_t* text, bool okDefault)
{
    return Dialog::showConfirm(text, okDefault);
}

bool EditDialogs::showSaveFileDialog(std::wstring& path, const wchar_t* filter)
{
    return Dialog::showSaveFileDialog(path, filter, nullptr, nullptr, true, true);
}

bool EditDialogs::showOpenFileDialog(std::wstring& path, const wchar_t* filter)
{
    return Dialog::showOpenFileDialog(path, filter);
}

void EditDialogs::showToolTip(const std::wstring& text)
{
    Window::ToolTips::showAtCursor(text, -1);
}

Edit::DialogLink::Answer EditDialogs::askYesNoCancel(const wchar_t* text)
{
    // When boxes are not shown the answer is Cancel, the same as for a box closed without a
    // choice.
    if (!boxesAreShown())
        return Answer::Cancel;
    const std::wstring shown = Window::translate(Translate::TranslateMap::Message, text);
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(productTitle), QString::fromStdWString(shown),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, Window::findMainWindow());
    box.setObjectName("MessageBox");
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Cancel);
    const int answer = runModal(box, nullptr);
    switch (answer) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

Edit::DialogLink::ChangedFileAnswer EditDialogs::askOverwriteChangedFile(const wchar_t* text)
{
    if (!boxesAreShown())
        return ChangedFileAnswer::Cancel;
    const std::wstring shown = Window::translate(Translate::TranslateMap::Message, text);
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(productTitle), QString::fromStdWString(shown),
                    QMessageBox::Cancel, Window::findMainWindow());
    box.setObjectName("MessageBox");
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* overwrite =
        box.addButton(QString::fromStdWString(DialogItem::dialogText(overwriteButtonText)), QMessageBox::AcceptRole);
    overwrite->setObjectName(overwriteButtonName);
    QPushButton* saveAs =
        box.addButton(QString::fromStdWString(DialogItem::dialogText(saveAsButtonText)), QMessageBox::ActionRole);
    saveAs->setObjectName(saveAsButtonName);
    box.button(QMessageBox::Cancel)->setObjectName(cancelButtonName);
    // Nothing is written unless the user says so.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    runModal(box, nullptr);
    // The answer is read from the clicked button, because the value a box returns for added
    // buttons is not a standard button code. Escape and closing the window count as Cancel through
    // the escape button.
    if (box.clickedButton() == overwrite)
        return ChangedFileAnswer::Overwrite;
    if (box.clickedButton() == saveAs)
        return ChangedFileAnswer::SaveAs;
    return ChangedFileAnswer::Cancel;
}

void EditDialogs::showError(const wchar_t* text)
{
    Dialog::showErrorText(text);
}

bool EditDialogs::inputFrameLength(const std::wstring& title, int videoRate, int videoScale, int& frames)
{
    FrameLengthDialog dialog(title.c_str(), videoRate, videoScale);
    const int maximum = Edit::CommandDialogLink::frameLengthMax;
    // The longest time in seconds that stays within the frame limit: at 30000/1001, for example,
    // 30000 frames last 30000 * 1001 / 30000 = 1001 seconds. The cast makes the product a double,
    // so it cannot overflow an int, and a rate of 0 gives 0 without a division.
    const double secondsMaximum = videoRate > 0 ? static_cast<double>(maximum) * videoScale / videoRate : 0.0;
    dialog.addSeconds(0.0, 0.0, secondsMaximum);
    dialog.addFrames(frames, 0, maximum);
    if (!dialog.create(0))
        return false;
    frames = dialog.frames();
    return true;
}

bool EditDialogs::inputText(const std::wstring& title, std::wstring& text)
{
    return Dialog::inputString(title.c_str(), text);
}

bool EditDialogs::inputNumber(const std::wstring& title, const std::wstring& label, double& value, double minimum,
                              double maximum)
{
    DialogTemplate dialog(title.c_str());
    DialogItemNumber* item = dialog.addNumber(label.c_str(), value, minimum, maximum);
    if (!dialog.create(0))
        return false;
    value = item->value;
    return true;
}

bool EditDialogs::inputNameLabel(const std::wstring& title, const std::wstring& nameLabel,
                                 const std::vector<std::wstring>& labels, std::wstring& name, std::wstring& label)
{
    // The edit commands ask for alias names only; the title names what
    // becomes the alias.
    AliasDialog dialog(title);
    return dialog.show(nameLabel.c_str(), name, label, labels);
}

bool EditDialogs::showConfirm(const std::wstring& text, bool okDefault)
{
    return Dialog::showConfirm(text, okDefault);
}

void EditDialogs::showError(const std::wstring& text)
{
    Dialog::showErrorText(text);
}

// Builds the question row by row: the heading with its icon, the bordered key, then the warnings
// that have a text. When boxes are not shown, the answer is no.
bool ModuleDialogs::confirmTrust(const Plugin::TrustQuestion& question)
{
    if (!boxesAreShown())
        return false;
    DialogTemplate dialog(question.title.c_str());
    // Centred over the main window; Return does not accept.
    dialog.buttonMode = DialogTemplate::NoOkButtonCentred;
    DialogItemStatic* heading = dialog.addStatic(question.heading);
    heading->label.clear();
    heading->icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    heading->bold = true;
    DialogItemStatic* key = dialog.addStatic(question.key);
    key->label.clear();
    key->bordered = true;
    // That it ended a start comes first: it is why the question is back.
    for (const std::wstring* text : {&question.crashed, &question.risk, &question.advice, &question.note}) {
        // An empty text gets no row, so without a crash text the warnings start with the risk. The
        // loop goes over pointers, which avoids copying the strings.
        if (text->empty())
            continue;
        dialog.addStatic(*text)->label.clear();
    }
    DialogItemConfirmButton* buttons = dialog.addConfirmButton(question.decline.c_str());
    // An empty accept text leaves the button's own confirm text in place.
    if (!question.accept.empty())
        buttons->confirmText = question.accept;
    return dialog.create(0);
}

void ModuleDialogs::showExceptionBox(const std::exception& e)
{
    Dialog::showExceptionBox(e);
}

bool ModuleDialogs::saveRestartProject(const std::wstring& path)
{
    Edit::EditService* edit = Edit::EditService::instance();
    // A missing edit service is reported as a failed save.
    return edit && edit->saveProject(path, true);
}

// Yes gives TurnOff and No gives Load; anything else, Escape included, gives OffThisStart. With
// plugins false the box has only an Ok button, whose value also falls to the default case. The
// text is shown as it comes, without the translation step of the edit questions above.
Plugin::ModuleDialogLink::UnexplainedEndAnswer ModuleDialogs::askAfterUnexplainedEnds(const std::wstring& text,
                                                                                      bool plugins)
{
    if (!boxesAreShown())
        return UnexplainedEndAnswer::OffThisStart;
    const QMessageBox::StandardButtons buttons =
        plugins ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel : QMessageBox::StandardButtons(QMessageBox::Ok);
    // Asked before the main window exists, when it has no owner.
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(productTitle), QString::fromStdWString(text), buttons,
                    Window::findMainWindow());
    box.setObjectName("MessageBox");
    box.setWindowModality(Qt::ApplicationModal);
    // Only the three-button box has a Cancel button to make the default and escape button.
    if (plugins) {
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    switch (runModal(box, nullptr)) {
    case QMessageBox::Yes:
        return UnexplainedEndAnswer::TurnOff;
    case QMessageBox::No:
        return UnexplainedEndAnswer::Load;
    default:
        return UnexplainedEndAnswer::OffThisStart;
    }
}

void ModuleDialogs::postQuit()
{
    // Queued, so the quit runs from the event loop and not inside the caller. A direct quit before
    // the loop has started would have no effect.
    QMetaObject::invokeMethod(qApp, [] { QApplication::quit(); }, Qt::QueuedConnection);
}

} // namespace Dialog
