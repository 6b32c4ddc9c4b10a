/*
 * Passes a local folder or a web address built from its parts to QDesktopServices, whose answer is
 * returned, after checking that a GUI application exists.
 */
#include "platform/desktop/DesktopOpen.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

namespace Platform::Desktop {

namespace {

bool hasGuiApplication()
{
    // The cast gives null both without an application and for a plain QCoreApplication.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

bool showFolder(const std::wstring& path)
{
    if (!hasGuiApplication() || path.empty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdWString(path)));
}

bool openWebAddress(const std::string& scheme, const std::string& host)
{
    // An empty host is not refused here, unlike showFolder's empty path.
    if (!hasGuiApplication())
        return false;
    QUrl url;
    url.setScheme(QString::fromStdString(scheme));
    url.setHost(QString::fromStdString(host));
    return QDesktopServices::openUrl(url);
}

} // namespace Platform::Desktop
