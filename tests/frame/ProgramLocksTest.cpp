#include <filesystem>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "frame/UnitProgramLocks.h"
#include "platform/SingleInstance.h"
#include "support/SideFileShapes.h"
#include "support/StaleLocks.h"

namespace {

namespace fs = std::filesystem;
using TOutcome = TProgramLocks::TOutcome;

} // namespace

TEST(ProgramLocks, OneStorePerProgramFolderWhateverTheRuntimeFolder)
{
    QTemporaryDir runtimeA, runtimeB, program;
    const QString lockA = runtimeA.path() + QStringLiteral("/Hoofline.lock");
    const QString lockB = runtimeB.path() + QStringLiteral("/Hoofline.lock");
    {
        TProgramLocks first = AcquireProgramLocks(lockA, program.path());
        ASSERT_EQ(first.Outcome, TOutcome::Run);
        EXPECT_TRUE(TStoreLock::IsHeld(program.path().toStdString()));

        // Another session (another runtime folder, or another user) on the same store.
        TProgramLocks second = AcquireProgramLocks(lockB, program.path());
        EXPECT_EQ(second.Outcome, TOutcome::StoreInUse);
        EXPECT_TRUE(second.Message.startsWith(QString::fromUtf8(StoreInUseMessage)));
        EXPECT_FALSE(second.Store->IsOwner());

        // The same user again: the first copy is asked to come forward.
        TProgramLocks again = AcquireProgramLocks(lockA, program.path());
        EXPECT_EQ(again.Outcome, TOutcome::RaiseOther);

        // Another folder is another store.
        QTemporaryDir otherProgram;
        EXPECT_EQ(AcquireProgramLocks(lockB, otherProgram.path()).Outcome, TOutcome::Run);
    }
    EXPECT_FALSE(TStoreLock::IsHeld(program.path().toStdString()));
    EXPECT_EQ(AcquireProgramLocks(lockB, program.path()).Outcome, TOutcome::Run);
}

TEST(ProgramLocks, AStoreThatCannotBeLockedIsNotOpened)
{
    // The user's own lock failing too does not let the program run unlocked.
    TProgramLocks locks = AcquireProgramLocks(QStringLiteral("/proc/hoofline-no-such-folder/Hoofline.lock"),
                                              QStringLiteral("/proc/hoofline-no-such-folder"));
    EXPECT_EQ(locks.Outcome, TOutcome::CannotLock);
    EXPECT_TRUE(locks.Message.startsWith(QString::fromUtf8(CannotLockMessage)));
}

TEST(ProgramLocks, TheFallbackFolderIsTheUsersOwn)
{
    QTemporaryDir temp;
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    const QString folder = TSingleInstance::FallbackFolder();
    EXPECT_TRUE(folder.startsWith(temp.path()));
    {
        TSingleInstance instance(folder + QStringLiteral("/Hoofline.lock"));
        EXPECT_EQ(instance.TryAcquire(), TSingleInstance::TAcquireResult::Acquired);
        struct stat st
        {
        };
        ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // Opened to others (or made by someone else first): not used.
    ::chmod(folder.toLocal8Bit().constData(), 0777);
    TSingleInstance instance(folder + QStringLiteral("/Hoofline.lock"));
    EXPECT_EQ(instance.TryAcquire(), TSingleInstance::TAcquireResult::Unavailable);
    if (saved.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
}

// A lock left by a copy that is gone does not keep anyone out, nor does it make the
// program ask a copy that does not exist to come forward.
TEST(ProgramLocks, AStaleStoreLockIsTakenOver)
{
    for (const auto& [name, bytes] : StaleLockFiles()) {
        SCOPED_TRACE(name);
        QTemporaryDir runtime, program;
        // The user's own lock left the same way.
        const QString userLock = runtime.path() + QStringLiteral("/Hoofline.lock");
        QFile user(userLock);
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write(bytes);
        user.close();
        EXPECT_FALSE(TSingleInstance::IsRunning(userLock));
        PlantStoreLock(program.path(), bytes);
        EXPECT_FALSE(TStoreLock::IsHeld(program.path().toStdString()));
        TProgramLocks locks = AcquireProgramLocks(userLock, program.path());
        EXPECT_EQ(locks.Outcome, TOutcome::Run) << locks.Message.toStdString();
        EXPECT_EQ(TStoreLock(program.path().toStdString()).TryAcquire(), TLockFile::TResult::HeldByOther);
    }
}

// Something other than a file at a lock's name is never waited on. At the store lock's
// name it keeps the store closed, and the user is told what stands where; at the user's
// own lock's name the store lock alone keeps the store safe and the program runs.
TEST(ProgramLocks, SomethingOtherThanAFileAtALocksNameIsToldNeverWaitedOn)
{
    using namespace SideFileShapes;
    std::vector<TShape> shapes = Shapes();
    shapes.push_back({"a link to nothing", [](const std::string& path, const std::string& outside) {
                          fs::create_symlink(outside + "-missing", path);
                      }});
    for (const TShape& shape : shapes) {
        SCOPED_TRACE(shape.Name);
        QTemporaryDir runtime, program, outside;
        const std::string storeLock = TStoreLock::LockPathFor(program.path().toStdString());
        shape.Make(storeLock, outside.path().toStdString() + "/file");
        const QString userLock = runtime.path() + QStringLiteral("/Hoofline.lock");
        {
            TFifoWatch watch(storeLock);
            TProgramLocks locks = AcquireProgramLocks(userLock, program.path());
            EXPECT_EQ(watch.Touched(), "");
            EXPECT_EQ(locks.Outcome, TOutcome::CannotLock);
            EXPECT_TRUE(locks.Message.startsWith(QString::fromUtf8(CannotLockMessage)));
            EXPECT_TRUE(locks.Message.contains(QString::fromStdString(storeLock))) << locks.Message.toStdString();
            EXPECT_TRUE(locks.Message.contains(QStringLiteral("はファイルではありません")))
                << locks.Message.toStdString();
            EXPECT_FALSE(TSingleInstance::IsRunning(userLock));
        }
        fs::remove_all(storeLock);
        // The user's lock file the first try left.
        fs::remove(userLock.toStdString());
        shape.Make(userLock.toStdString(), outside.path().toStdString() + "/file");
        TFifoWatch watch(userLock.toStdString());
        TProgramLocks locks = AcquireProgramLocks(userLock, program.path());
        EXPECT_EQ(watch.Touched(), "");
        EXPECT_EQ(locks.Outcome, TOutcome::Run) << locks.Message.toStdString();
        EXPECT_TRUE(TStoreLock::IsHeld(program.path().toStdString()));
        EXPECT_TRUE(SideFileShapes::Exists(userLock.toStdString()));
    }
    SKIP_WHERE_FIFO_WAITS_UNSEEN();
}
