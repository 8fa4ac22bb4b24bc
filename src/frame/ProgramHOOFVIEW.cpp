#include <memory>

#include <QApplication>

#include "foundation/ClassConfig.h"
#include "frame/ClassDownload.h"
#include "frame/FormMain.h"
#include "frame/UnitProgramLocks.h"
#include "frame/UnitRegisterWindows.h"
#include "foundation/UnitGeneral.h"
#include "platform/GuardedApplication.h"
#include "services/FormFeedSettings.h"
#include "platform/KeyStore.h"
#include "foundation/MessageBoxes.h"
#include "platform/SecretStore.h"
#include "platform/SingleInstance.h"

int main(int argc, char** argv)
{
    TGuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Hoofline"));

    InstallMessageBoxHandlers();
    TProgramLocks locks =
        AcquireProgramLocks(TSingleInstance::DefaultLockPath(), QString::fromStdString(GetProgramFolder()));
    switch (locks.Outcome) {
    case TProgramLocks::TOutcome::RaiseOther:
        // Another copy of this user runs: it comes forward, this one ends without a window.
        return 0;
    case TProgramLocks::TOutcome::StoreInUse:
    case TProgramLocks::TOutcome::CannotLock:
        ShowErrorBox(locks.Message);
        return 1;
    case TProgramLocks::TOutcome::Run:
        break;
    }
    TSingleInstance& instance = *locks.Instance;

    // The data-service controls open their own settings dialogs through these.
    InstallFeedDialogs();
    TfrmMain::SetConfigFactory([] {
        return std::make_unique<TConfig>(std::make_unique<TKeyStore>(TKeyStore::DefaultPath()), CreateSecretStore());
    });
    TfrmMain::SetBaseURLFetcher([] { return GetBaseURL(); });
    RegisterProgramWindows();

    int result = 0;
    auto* main = new TfrmMain;
    QObject::connect(&instance, &TSingleInstance::RaiseRequested, main, &TfrmMain::BringToFront);
    QObject::connect(main, &TfrmMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!main->TerminateRequested() && !main->IsClosed()) {
        main->show();
        result = app.exec();
    }
    // A loop ended some other way still closes properly; a start-up that asked to
    // terminate saves nothing.
    if (!main->TerminateRequested()) main->FormClose();
    delete main;
    return result;
}
