#pragma once

#include <QApplication>

#include <exception>

namespace Main {

// An exception never crosses Qt's event loop: it is caught where Qt delivers
// the event, stored, the loop is asked to quit, and the main thread rethrows
// it once exec() has returned.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // exec(), then rethrow the first exception caught inside the loop.
    int execGuarded();

private:
    std::exception_ptr pending_;
};

} // namespace Main
