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
    return app.exec();
}
