/*
 * Runs a stored procedure ahead of one widget's event handling by way of a Qt event filter, and
 * finds the visible main window. Registering again first detaches from the former widget.
 */
#include "window/Subclass.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWidget>

namespace Window {

void Subclass::registerProc(QWidget* widget, Procedure procedure)
{
    removeProc();
    procedure_ = std::move(procedure);
    widget_ = widget;
    if (widget)
        widget->installEventFilter(this);
}

void Subclass::removeProc()
{
    if (widget_)
        widget_->removeEventFilter(this);
    // The procedure is kept, since it may call this on its own Subclass while it is still running.
    widget_ = nullptr;
}

bool Subclass::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != widget_ || !procedure_)
        return false;
    if (event->type() == QEvent::Destroy) {
        removeProc();
        return false;
    }
    return procedure_(*this, static_cast<QWidget*>(watched), event);
}

QWidget* findMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace Window
