/*
 * Turns narrow, wide and exception texts into modal message boxes, or into stderr lines answered
 * with the default button where boxes are not shown. The blocking functions prepare their text,
 * most of them log it, and all end in runBox, which finds the owner and hands the box to runModal.
 * The two posting functions open no box themselves: they queue a command with the finished text or
 * the exception, so the calling thread touches no widget. The only state kept between calls is the
 * atomic flag that lets boxes appear without a screen.
 */
#include "dialog/MessageBox.h"

#include "dialog/ModalRun.h"
#include "event/EventService.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"
#include "window/Subclass.h"
#include "window/ToolTips.h"
#include "window/Translation.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace Dialog {

namespace {

// Counts the ending null, so 1023 units of text remain: wide characters in formatWide, but bytes
// in showErrorNarrow, where UTF-8 text of three-byte characters is full after 341 of them.
constexpr size_t formatBufferSize = 1024;
constexpr const char* exceptionNotice = "\n\nプロジェクトをバックアップしてアプリケーションを終了します";

std::atomic<bool> showWithoutScreen{false};

bool hasScreen()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

std::wstring formatWide(const wchar_t* format, va_list args)
{
    wchar_t buffer[formatBufferSize];
    // Unlike vsnprintf, vswprintf does not return the needed length when the text is too long but
    // a negative value, so the last slot is ended by hand and the cut text is still used.
    if (std::vswprintf(buffer, formatBufferSize, format, args) < 0)
        buffer[formatBufferSize - 1] = L'\0';
    return buffer;
}

// Runs one box over the main window (its other windows blocked while it is
// up) or, before the main window exists, without owner over the whole
// application. The result is the chosen button.
QMessageBox::StandardButton runBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    // Answering with the default button lets callers go on as after a click: a box with OK alone
    // yields Ok, and showConfirm yields the button that okIsDefault selected. The text goes to
    // stderr because not every caller has logged it.
    if (!qApp || !boxesAreShown()) {
        std::fprintf(stderr, "%s\n%s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        return defaultButton;
    }
    Window::ToolTips::hide();
    QWidget* owner = Window::findMainWindow();
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setObjectName("MessageBox");
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(defaultButton);
    // Dismissing the box with Escape gives Cancel where it is offered, so a question closed that
    // way is never taken as agreement; a box with OK alone reports Ok.
    box.setEscapeButton(buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::Ok);
    // runModal passes on what exec returned, which for a standard button is that button's enum
    // value, so the cast is exact.
    return static_cast<QMessageBox::StandardButton>(runModal(box, owner));
}

} // namespace

void setShowBoxesWithoutScreen(bool show)
{
    showWithoutScreen = show;
}

bool boxesAreShown()
{
    // qApp comes first because the platform name has a meaning only once the application object
    // exists; before that no box can be shown, even with the flag set.
    return qApp && (showWithoutScreen || hasScreen());
}

const char* applicationExceptionCaption()
{
    return "Plomer Gravon2 [2.0beta24a] : Application Exception";
}

int showErrorBox(const char* text, const char* caption)
{
    return runBox(QMessageBox::Critical, QString::fromUtf8(caption), QString::fromUtf8(text), QMessageBox::Ok,
                  QMessageBox::Ok);
}

void showErrorNarrow(const char* format, ...)
{
    char buffer[formatBufferSize];
    va_list args;
    va_start(args, format);
    // The arguments are formatted once into the buffer, and the log and the box both take that
    // result, so the two show the same text.
    System::String::vformatBounded(buffer, sizeof(buffer), format, args);
    va_end(args);
    System::Log::error("Dialog::showError", "show error dialog.\n%s", buffer);
    showErrorBox(buffer, productTitle);
}

void showErrorText(const std::wstring& source)
{
    std::wstring text = source;
    // Cutting comes before logging and translation, so a text of 1500 characters is logged and
    // looked up as its first 1023. A message table entry longer than that would not match.
    if (text.size() >= formatBufferSize)
        text.resize(formatBufferSize - 1);
    // The log receives the untranslated text, and as an argument to "%s", so percent signs in it
    // are not read as a format.
    System::Log::error("Dialog::showError", "show error dialog.\n%s", System::toUtf8(text).c_str());
    const std::wstring shown = Window::translate(Translate::TranslateMap::Message, text);
    runBox(QMessageBox::Critical, QString::fromUtf8(productTitle), QString::fromStdWString(shown), QMessageBox::Ok,
           QMessageBox::Ok);
}

void showError(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::wstring text = formatWide(format, args);
    va_end(args);
    showErrorText(text);
}

void showInformation(const std::wstring& text, const std::wstring& caption)
{
    System::Log::info("Dialog::showInformation", "show information dialog.\n%s", System::toUtf8(text).c_str());
    runBox(QMessageBox::Information, QString::fromStdWString(caption), QString::fromStdWString(text), QMessageBox::Ok,
           QMessageBox::Ok);
}

bool showConfirm(const std::wstring& text, bool okIsDefault)
{
    const std::wstring shown = Window::translate(Translate::TranslateMap::Message, text);
    const auto result =
        runBox(QMessageBox::Warning, QString::fromUtf8(productTitle), QString::fromStdWString(shown),
               QMessageBox::Ok | QMessageBox::Cancel, okIsDefault ? QMessageBox::Ok : QMessageBox::Cancel);
    // Without a screen the default button comes back, so the result then equals okIsDefault.
    // Callers asking about something destructive should pass false.
    return result == QMessageBox::Ok;
}

void showException(const std::exception& e)
{
    // The notice is joined on before logging, so the log holds it as well. Both parts are read as
    // UTF-8 when the box is built.
    const std::string text = std::string(e.what()) + exceptionNotice;
    System::Log::error("Dialog::showException", "show exception dialog.\n%s", text.c_str());
    runBox(QMessageBox::Critical, QString::fromUtf8(applicationExceptionCaption()), QString::fromUtf8(text),
           QMessageBox::Ok, QMessageBox::Ok);
}

void showExceptionBox(const std::exception& e)
{
    System::Log::error("Dialog::showException", "show exception dialog.\n%s", e.what());
    showErrorBox(e.what(), applicationExceptionCaption());
}

bool postError(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // Formatting has to happen here on the calling thread, because the arguments are valid only
    // during this call; the command then owns its text.
    std::wstring text = formatWide(format, args);
    va_end(args);
    auto* events = System::Singleton<Event::EventService>::instance();
    // Without the event service the text is dropped, neither shown nor logged, and false is the
    // caller's only sign of it.
    if (!events)
        return false;
    Event::EventCommand command;
    command.type = Event::EventCommandType::ShowError;
    command.text = std::move(text);
    events->postCommand(std::move(command));
    return true;
}

bool postException(std::exception_ptr exception)
{
    auto* events = System::Singleton<Event::EventService>::instance();
    if (!events || !exception)
        return false;
    Event::EventCommand command;
    command.type = Event::EventCommandType::ShowException;
    // The exception_ptr shares ownership of the exception object, which therefore outlives the
    // catch block of the thread that posts it. A null pointer was refused above, since rethrowing
    // one is undefined.
    command.exception = std::move(exception);
    events->postCommand(std::move(command));
    return true;
}

} // namespace Dialog
