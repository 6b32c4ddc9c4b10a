/*
 * Reports errors in a blocking message box, or on standard error when there is no application
 * object or no screen. The two exception reports write to the log first, so the record exists
 * before the box waits.
 */
#include "dialog/ErrorBox.h"

#include "system/Log.h"
#include "system/Strings.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <string>

namespace Dialog {

namespace {

bool headless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

} // namespace

void showErrorBox(const char* caption, const char* text)
{
    // qApp is null outside the application object's lifetime, when no widget may be created.
    if (!qApp || headless()) {
        std::fprintf(stderr, "%s\n%s\n", caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(caption), QString::fromUtf8(text), QMessageBox::Ok);
    box.exec();
}

const char* applicationExceptionCaption()
{
    return "Plomer Gravon2 [2.0beta24a] : Application Exception";
}

// Only announces the backup and the end of the program; neither happens here.
void showException(const std::exception& e)
{
    System::Log::error("Dialog::showException", "show exception dialog.\n%s", e.what());
    std::string text = std::string(e.what()) + "\n\nプロジェクトをバックアップしてアプリケーションを終了します";
    showErrorBox(applicationExceptionCaption(), text.c_str());
}

void showError(const std::wstring& text)
{
    showErrorBox("Plomer Gravon2", System::toUtf8(text).c_str());
}

void showExceptionBox(const std::exception& e)
{
    System::Log::error("Dialog::showException", "show exception dialog.\n%s", e.what());
    showErrorBox(applicationExceptionCaption(), e.what());
}

} // namespace Dialog
