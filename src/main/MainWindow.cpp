/*
 * Sets the title and starting size, and lets a close go ahead only if the edit service, when one
 * exists, agrees.
 */
#include "main/MainWindow.h"

#include "edit/EditService.h"

#include <QCloseEvent>

namespace Main {

MainWindow::MainWindow()
{
    setWindowTitle("plomer2");
    resize(1280, 720);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    Edit::EditService* edit = Edit::EditService::instance();
    if (edit && !edit->confirmSaveProject()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace Main
