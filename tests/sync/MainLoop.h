#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <exception>

namespace Test {

// The process's one application object, made on first use (the offscreen
// platform is set by the test main). Like the program's own, it never lets
// an exception cross Qt's event loop: the first one is kept for
// takeLoopException and every running loop is asked to end.
QCoreApplication& application();

// The exception that ended a loop, once; null when none.
std::exception_ptr takeLoopException();

// Runs the main thread's event loop until done() is called, from any thread,
// an exception ends it, or the bound passes. The bound only stops a broken
// test from hanging.
class MainLoop {
public:
    MainLoop() : app_(application()) {}
    void done();
    // True when done() ended the loop (also when it was called before run).
    bool run(int boundMilliseconds = 20000);

private:
    QCoreApplication& app_;
    QEventLoop loop_;
    bool done_ = false;
};

} // namespace Test
