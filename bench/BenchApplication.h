#pragma once

#include <QApplication>

// Benchmarks of windows and grids: an offscreen application for them, made once.
inline bool HaveApplication()
{
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "hoof_bench";
        static char* argv[] = {name, nullptr};
        // Left to the end of the process: destroyed among the exit handlers it would
        // outlive objects of Qt's own that it refers to.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}
