#pragma once

#include <QGuiApplication>

namespace Test {

// Interface text needs the GUI application (its fonts come from the
// offscreen platform in tests); one for the whole test program, made by
// the first test that needs it and kept to the end.
inline void ensureGuiApplication()
{
    if (QGuiApplication::instance() != nullptr)
        return;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

} // namespace Test
