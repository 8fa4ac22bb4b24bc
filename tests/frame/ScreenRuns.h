#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"

// Runs the tests of a filter of this test program again on an offscreen screen of each
// size users have (a laptop's 1366 x 768, a desktop's 1920 x 1080; the screen is the
// platform's, fixed when the program starts), the variable screenVariable naming the
// screen, with the further variables given. Their output goes to ours; a run that fails
// fails the calling test. The screens' settings are written into folder. The platform
// draws no frame of its own: a window manager's is the one a test assumes
// (SetAssumedWindowFrame).
inline void RunOnScreensUsersHave(const std::string& folder, const char* screenVariable, const QString& filter,
                                  const std::vector<std::pair<QString, QString>>& variables = {})
{
    for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
        const QString name = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        SCOPED_TRACE(name.toStdString());
        const QString config = QString::fromStdString(folder + "/screen-") + name + QStringLiteral(".json");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                  "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}], "
                                  "\"windowFrameMargins\": false}")
                       .arg(screen.width())
                       .arg(screen.height())
                       .toUtf8());
        file.close();
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The run takes every test of the filter, whichever share of the tests this one is.
        for (const char* sharding : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
            env.remove(QString::fromLatin1(sharding));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QString::fromLatin1(screenVariable), name);
        for (const auto& [variable, value] : variables)
            env.insert(variable, value);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=") + filter, QStringLiteral("--gtest_brief=1")});
        ASSERT_TRUE(run.waitForFinished(540000)) << "the run did not end";
        const QByteArray out = run.readAll();
        std::printf("on %s:\n%s", qPrintable(name), out.constData());
        std::fflush(stdout);
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << "windows out of reach or cut";
    }
}

// The tests of the filter, which start over the sample store, run on each screen users
// have: the store named to them by storeVariable. Run by the outer test only: inside a
// run on one screen (screenVariable set) the outer test skips.
inline void RunOverSampleStoreOnScreens(const char* screenVariable, const char* storeVariable, const QString& filter)
{
    if (!qEnvironmentVariableIsEmpty(screenVariable)) GTEST_SKIP() << "the run on one screen";
    if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    ASSERT_TRUE(SampleStore::Sample().Ready);
    TTempProgramFolder folder;
    RunOnScreensUsersHave(folder.Path(), screenVariable, filter,
                          {{QString::fromLatin1(storeVariable), QString::fromStdString(SampleStore::Sample().Root)}});
}
