#include <cstdio>
#include <memory>

#include <QApplication>

#include "foundation/ClassConfig.h"
#include "frame/ClassDownload.h"
#include "frame/FormMain.h"
#include "frame/UnitRegisterWindows.h"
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

    TSingleInstance instance;
    switch (instance.TryAcquire()) {
    case TSingleInstance::TAcquireResult::HeldByOther:
        // Another copy runs: let it come forward and end without a window.
        instance.AskRunningToRaise();
        return 0;
    case TSingleInstance::TAcquireResult::Unavailable:
        std::fprintf(stderr, "Hoofline: cannot create the lock %s; starting without it\n",
                     qPrintable(TSingleInstance::DefaultLockPath()));
        break;
    case TSingleInstance::TAcquireResult::Acquired:
        break;
    }

    InstallMessageBoxHandlers();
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
