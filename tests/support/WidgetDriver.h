#pragma once

#include "support/Screenshots.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Test {

// Runs `drive` with the window once a modal window (a dialog or a message
// box) or a popup (a menu, the popup list) is up, from inside the nested
// loop that shows it. The wait is on the event loop, never on a sleep.
// The name of the timers that wait for such a window: a wait whose window
// never opened ends with its test (see cancelWindowWaits), so that it
// cannot drive a window of a later test.
inline constexpr const char* windowWaitName = "Test::whenWindowOpens";

inline void whenWindowOpens(std::function<QWidget*()> find, std::function<void(QWidget*)> drive)
{
    // How often the loop looks for the window; the nested loop runs between.
    constexpr int pollMilliseconds = 5;
    auto* timer = new QTimer(qApp);
    timer->setObjectName(windowWaitName);
    timer->setInterval(pollMilliseconds);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, find = std::move(find), drive = std::move(drive)] {
        QWidget* window = find();
        if (!window || !window->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        drive(window);
    });
    timer->start();
}

// Ends the waits for windows that did not open; the number ended.
inline int cancelWindowWaits()
{
    int cancelled = 0;
    if (!qApp)
        return cancelled;
    for (QTimer* timer : qApp->findChildren<QTimer*>(windowWaitName, Qt::FindDirectChildrenOnly)) {
        if (!timer->isActive())
            continue;
        timer->stop();
        timer->deleteLater();
        ++cancelled;
    }
    return cancelled;
}

inline void whenModalOpens(std::function<void(QWidget* window)> drive)
{
    whenWindowOpens([] { return QApplication::activeModalWidget(); }, std::move(drive));
}

inline void whenPopupOpens(std::function<void(QWidget* popup)> drive)
{
    whenWindowOpens([] { return QApplication::activePopupWidget(); }, std::move(drive));
}

// One wheel notch (or `delta` units) at a point of the widget; positive
// turns away from the user.
inline void turnWheel(QWidget* widget, QPoint at, int delta)
{
    const QPointF local(at);
    QWheelEvent wheel(local, widget->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// A double click as the desktop delivers it: press, release, then the
// double-click event in place of the second press, and its release.
inline void doubleClickAt(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// An earlier test's main window asked the application to quit when it
// went; until the application loop runs again every nested loop (a modal
// dialog's) would end at once. One turn of the application loop clears it.
inline void clearQuitRequest()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Files dragged onto a point of the widget and dropped there, through the
// window's drag and drop events; false when the point refused the drag.
inline bool dropOn(QWidget* widget, QPoint at, const std::vector<std::filesystem::path>& files)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& f : files)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.string())));
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted() || enter.dropAction() != Qt::CopyAction)
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    return true;
}

// What a drag carries (the URLs a file view gives it, say) brought onto a
// point of the widget and dropped there as the desktop delivers a drag:
// enter, move, drop. Whether the drop was taken.
inline bool dropDataOn(QWidget* widget, QPoint at, const QMimeData& data)
{
    if (!widget)
        return false;
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}

// The widget's picture into the reference-screenshot folder.
inline void saveScreenshot(QWidget* widget, const std::string& name)
{
    if (widget)
        saveScreenshot(widget->grab().toImage(), name);
}

} // namespace Test
