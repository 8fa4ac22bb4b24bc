#include <filesystem>
#include <string>

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "store/StoreLock.h"
#include "support/PlantedTemporaries.h"
#include "support/SampleStore.h"
#include "support/SideFileShapes.h"
#include "support/StaleLocks.h"

namespace fs = std::filesystem;

namespace {

struct TImportRun
{
    int Exit = -1;
    std::string Err;
};

// A FIFO watch given watches the tool's threads too.
TImportRun ImportInto(const QString& program, const QString& feed, SideFileShapes::TFifoWatch* watch = nullptr)
{
    QProcess p;
    p.start(QString::fromStdString(SampleStore::Tool("hoofimport")),
            {"--program-folder", program, "--feed", feed, "--service", "central"});
    if (watch && p.processId() > 0) watch->Include(static_cast<pid_t>(p.processId()));
    TImportRun run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.Err = p.readAllStandardError().toStdString();
    return run;
}

} // namespace

// The import tool writes a program folder's store only with its lock, as HOOFVIEW takes
// it: while a running program holds it (this test stands for one) the tool writes
// nothing and says why; a lock left by one that is gone does not keep it out.
TEST(ImportLock, TheImportWritesOnlyAStoreNobodyElseHas)
{
    if (!fs::exists(SampleStore::Tool("hoofimport"))) GTEST_SKIP() << "the tools are not built";
    QTemporaryDir feed;
    {
        QTemporaryDir program;
        const fs::path folder = program.path().toStdString();
        TStoreLock running(program.path().toStdString());
        ASSERT_EQ(running.TryAcquire(), TLockFile::TResult::Acquired);
        const TImportRun run = ImportInto(program.path(), feed.path());
        EXPECT_EQ(run.Exit, 1) << run.Err;
        EXPECT_NE(run.Err.find(StoreInUseMessage), std::string::npos) << run.Err;
        EXPECT_FALSE(fs::exists(folder / "Data"));
        EXPECT_FALSE(fs::exists(folder / "hoofview.ini"));
        EXPECT_TRUE(running.IsOwner());
        EXPECT_TRUE(TStoreLock::IsHeld(program.path().toStdString()));
    }
    for (const auto& [name, bytes] : StaleLockFiles()) {
        SCOPED_TRACE(name);
        QTemporaryDir program;
        PlantStoreLock(program.path(), bytes);
        const TImportRun run = ImportInto(program.path(), feed.path());
        EXPECT_EQ(run.Exit, 0) << run.Err;
        EXPECT_TRUE(fs::is_directory(program.path().toStdString() + "/Data"));
        // Let go when the tool ends.
        EXPECT_FALSE(TStoreLock::IsHeld(program.path().toStdString()));
    }
}

// A FIFO, a folder or a link at the lock's name keeps the tool out at once, told what
// stands there (it is never waited on), and nothing is written.
TEST(ImportLock, SomethingOtherThanAFileAtTheLocksNameIsToldAtOnce)
{
    if (!fs::exists(SampleStore::Tool("hoofimport"))) GTEST_SKIP() << "the tools are not built";
    QTemporaryDir feed;
    for (const SideFileShapes::TShape& shape : SideFileShapes::Shapes()) {
        SCOPED_TRACE(shape.Name);
        QTemporaryDir program, outside;
        const std::string lock = TStoreLock::LockPathFor(program.path().toStdString());
        shape.Make(lock, outside.path().toStdString() + "/missing");
        SideFileShapes::TFifoWatch watch(lock);
        const TImportRun run = ImportInto(program.path(), feed.path(), &watch);
        EXPECT_EQ(watch.Touched(), "");
        EXPECT_EQ(run.Exit, 1) << run.Err;
        EXPECT_NE(run.Err.find(CannotLockMessage), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find(lock + " はファイルではありません"), std::string::npos) << run.Err;
        EXPECT_FALSE(fs::exists(fs::path(program.path().toStdString()) / "Data"));
        EXPECT_FALSE(fs::exists(outside.path().toStdString() + "/missing"));
    }
    SKIP_WHERE_FIFO_WAITS_UNSEEN();
}

// What stands at a temporary's name when the import tool opens the store never came into
// force: a plain file goes, anything else is set aside whole (never removed, nor what a
// link leads to) and told; the import runs on over the store as it was.
TEST(ImportLock, TheImportSetsAsideWhatStandsAtATemporarysName)
{
    if (!fs::exists(SampleStore::Tool("hoofimport"))) GTEST_SKIP() << "the tools are not built";
    namespace pt = PlantedTemporaries;
    QTemporaryDir feed, user;
    const fs::path outside = fs::path(user.path().toStdString()) / "own";
    for (const pt::TCase& c : pt::Cases()) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir program;
        const fs::path folder = program.path().toStdString();
        fs::remove_all(outside);
        pt::MakeStore(folder, outside);
        const auto store = pt::Tree(folder / "Data");
        c.Plant(folder / pt::Temporary, outside);
        const TImportRun run = ImportInto(program.path(), feed.path());
        EXPECT_EQ(run.Exit, 0) << run.Err;
        pt::ExpectSetAsideAndTold(c, folder / pt::Temporary, folder, outside, store, run.Err);
    }
}
