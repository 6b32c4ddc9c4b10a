#pragma once

#include <QApplication>

namespace Main {

// An exception never crosses Qt's event loop: it is caught where Qt delivers
// the event and kept, the loop is asked to quit, and the window service's
// main loop throws it again once the loop has returned.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace Main
