#pragma once

#include "window/WindowService.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace Test {

// A menu bar item by its text (without the access key and the shortcut),
// searched through every menu and submenu, with the menu holding it.
inline QAction* findMenuBarAction(const QList<QAction*>& actions, const QString& text, QMenu** holder,
                                  QMenu* menu = nullptr)
{
    for (QAction* action : actions) {
        if (action->menu()) {
            if (QAction* found = findMenuBarAction(action->menu()->actions(), text, holder, action->menu()))
                return found;
            continue;
        }
        QString label = action->text();
        if (label.indexOf('\t') >= 0)
            label.truncate(label.indexOf('\t'));
        if (label.remove('&') == text) {
            *holder = menu;
            return action;
        }
    }
    return nullptr;
}

// Runs an item of the main window's menu bar as a click on it does: its
// menu opens (applying its conditions), then the enabled item runs.
inline bool runMenuBarItem(const std::wstring& text)
{
    Window::WindowService* service = Window::WindowService::instance();
    if (!service || !service->menuBar())
        return false;
    QMenu* holder = nullptr;
    QAction* action = findMenuBarAction(service->menuBar()->actions(), QString::fromStdWString(text), &holder);
    if (!action) {
        ADD_FAILURE() << "no menu item " << QString::fromStdWString(text).toStdString();
        return false;
    }
    if (holder)
        emit holder->aboutToShow();
    if (!action->isEnabled())
        return false;
    action->trigger();
    return true;
}

// Chooses the item of an open popup menu by its text with the keyboard, as
// a user does; false when the menu has no such item.
inline bool chooseInPopup(QWidget* popup, const QString& text)
{
    auto* menu = qobject_cast<QMenu*>(popup);
    if (!menu)
        return false;
    for (QAction* action : menu->actions()) {
        QString label = action->text();
        if (label.remove('&') != text)
            continue;
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        return true;
    }
    menu->close();
    return false;
}

} // namespace Test
