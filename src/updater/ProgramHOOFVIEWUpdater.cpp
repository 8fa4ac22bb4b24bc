#include <QApplication>

#include "foundation/MessageBoxes.h"
#include "platform/GuardedApplication.h"
#include "updater/FormMain.h"

int main(int argc, char** argv)
{
    TGuardedApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Hoofline アップデータ"));
    InstallMessageBoxHandlers();
    Updater::TfrmMain frmMain;
    frmMain.show();
    const int result = app.exec();
    // A failed update ends the run as a failure, for whoever started it.
    return result != 0 ? result : (frmMain.UpdateFailed() ? 1 : 0);
}
