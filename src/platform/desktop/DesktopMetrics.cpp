/*
 * Gathers the metrics in one pass from sysconf, then from the style hints and primary screen of a
 * running QGuiApplication, keeping the struct's default wherever a source is missing.
 */
#include "platform/desktop/DesktopMetrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include <algorithm>
#include <climits>
#include <cmath>
#include <unistd.h>

namespace Platform::Desktop {

Metrics readMetrics()
{
    Metrics m;
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, which leaves the memory unknown. For example, 4194304 pages of
    // 4096 bytes give 16777216 KB.
    if (pages > 0 && pageSize > 0)
        m.installedMemoryKB = static_cast<int64_t>(pages) * pageSize / 1024;

    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return m;
    if (QStyleHints* hints = QGuiApplication::styleHints()) {
        // Qt gives repeats per second; the setting counts from 2 a second.
        int rate = hints->keyboardAutoRepeatRate();
        // A rate of 30 gives 28, and 33 or more gives 31.
        if (rate > 0)
            m.keyboardSpeed = std::clamp(rate - 2, 0, 31);
        // Qt gives the whole on-off cycle; the program times each phase.
        int flash = hints->cursorFlashTime();
        // A cycle of 1000 ms gives 500; a cycle of 1 ms would halve to 0, so it is raised to 1.
        m.caretBlinkTime = flash > 0 ? std::max(flash / 2, 1) : INT_MAX;
        m.dragWidth = m.dragHeight = std::max(hints->startDragDistance(), 1);
        if (hints->mouseDoubleClickInterval() > 0)
            m.doubleClickTime = hints->mouseDoubleClickInterval();
    }
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QSize size = screen->size();
        m.screenWidth = std::max(size.width(), 1);
        m.screenHeight = std::max(size.height(), 1);
        double dpi = screen->logicalDotsPerInch();
        if (dpi > 0)
            m.dpi = static_cast<int>(std::lround(dpi));
    }
    return m;
}

} // namespace Platform::Desktop
