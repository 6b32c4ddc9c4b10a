/*
 * Passes the module service's requests on to the dialog functions, the edit service and Qt's event
 * queue.
 */
#include "main/ModuleDialog.h"

#include "dialog/MessageBox.h"
#include "dialog/TrustQuestionBox.h"
#include "edit/EditService.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace Main {

bool ModuleDialog::confirmTrust(const Plugin::TrustQuestion& question) { return Dialog::askTrustQuestion(question); }

void ModuleDialog::showExceptionBox(const std::exception& e) { Dialog::showExceptionBox(e); }

bool ModuleDialog::saveRestartProject(const std::wstring& path)
{
    // Without an edit service the result is false, so the caller cannot tell that from a failed
    // save.
    Edit::EditService* edit = Edit::EditService::instance();
    return edit && edit->saveProject(path, true);
}

void ModuleDialog::postQuit()
{
    // Queued, so that the drop handler that asked returns first.
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

} // namespace Main
