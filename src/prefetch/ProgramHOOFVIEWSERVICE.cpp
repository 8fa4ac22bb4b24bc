/*
 * Runs the prefetch once and returns its exit code without entering an event loop.
 */
#include <QCoreApplication>

#include "prefetch/UnitPrefetch.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Prefetch::TfrmMain frmMain(Prefetch::DefaultPrefetchHooks());
    return frmMain.FormCreate();
}
