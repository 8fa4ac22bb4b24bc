#pragma once

#include <exception>
#include <functional>

#include <QApplication>

// The application object of the main program. No exception may cross Qt's event
// loop: handlers keep their own guards, and whatever still escapes one is caught
// here and shown in an error box, so the program goes on running.
class TGuardedApplication : public QApplication
{
public:
    TGuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs the delivery, showing the message of an exception that escapes it; false
    // when one escaped.
    static bool Guard(const std::function<bool()>& deliver);
    static void ShowUncaughtException(const std::exception_ptr& error);

    // Shows the message of an escaped exception. The program installs its own error
    // box; without one a plain critical box is shown.
    using TUncaughtHandler = std::function<void(const QString& text)>;
    static void SetUncaughtHandler(TUncaughtHandler handler);
};
