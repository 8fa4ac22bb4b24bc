/*
 * Checks that one holder at a time owns a lock path, that a second copy can ask the owner to raise
 * itself, and that what a dead copy leaves behind does not block the next. Both copies live in the
 * test process as two objects on one path. The request travels over a local socket named after
 * that path, so a test runs the event loop before it counts the owner's signals.
 */
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/SingleInstance.h"
#include "support/EventWait.h"

namespace {

using TResult = TSingleInstance::TAcquireResult;

// Counts raise requests and lets the event loop run until one arrives.
struct RaiseCounter
{
    int count = 0;
    explicit RaiseCounter(TSingleInstance& instance)
    {
        // The connection keeps this counter's address, so a counter must not be copied or moved
        // once it is made.
        QObject::connect(&instance, &TSingleInstance::RaiseRequested, [this] { ++count; });
    }
    bool wait()
    {
        // The condition is a count above 0, not a change in it, so a request counted earlier
        // satisfies it too.
        return RunEventsUntil([this] { return count > 0; });
    }
};

struct SingleInstanceTest : testing::Test
{
    // The test framework builds a new fixture for each test, so no test meets a lock left by
    // another.
    QTemporaryDir dir;
    QString lockPath() const { return dir.path() + QStringLiteral("/Hoofline.lock"); }
};

} // namespace

TEST_F(SingleInstanceTest, SecondCopyFindsTheFirstAndLockIsFreedWithIt)
{
    {
        TSingleInstance first(lockPath());
        ASSERT_EQ(first.TryAcquire(), TResult::Acquired);
        EXPECT_TRUE(first.IsOwner());
        EXPECT_TRUE(TSingleInstance::IsRunning(lockPath()));

        // Both objects share one process number, so the lock has to tell holders apart by object,
        // not by process.
        TSingleInstance second(lockPath());
        EXPECT_EQ(second.TryAcquire(), TResult::HeldByOther);
        EXPECT_FALSE(second.IsOwner());
        // Asking whether a copy runs must not take the lock away from it.
        EXPECT_TRUE(TSingleInstance::IsRunning(lockPath()));
    }
    EXPECT_FALSE(TSingleInstance::IsRunning(lockPath()));
    TSingleInstance next(lockPath());
    EXPECT_EQ(next.TryAcquire(), TResult::Acquired);
}

TEST_F(SingleInstanceTest, SecondCopyAsksTheFirstToRaise)
{
    TSingleInstance first(lockPath());
    ASSERT_EQ(first.TryAcquire(), TResult::Acquired);
    RaiseCounter raised(first);

    TSingleInstance second(lockPath());
    ASSERT_EQ(second.TryAcquire(), TResult::HeldByOther);
    EXPECT_TRUE(second.AskRunningToRaise(1000));
    EXPECT_TRUE(raised.wait());
    EXPECT_EQ(raised.count, 1);
}

TEST_F(SingleInstanceTest, ForeignMessagesDoNotRaise)
{
    TSingleInstance first(lockPath());
    ASSERT_EQ(first.TryAcquire(), TResult::Acquired);
    RaiseCounter raised(first);

    // One has a letter too many, one is 200 bytes without a line end, and one differs only in
    // case.
    for (const QByteArray& message : {QByteArray("raisex\n"), QByteArray(200, 'r'), QByteArray("RAISE\n")}) {
        QLocalSocket socket;
        socket.connectToServer(TSingleInstance::ServerNameFor(lockPath()));
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(message);
        // The first copy hangs up once it has judged what came.
        EXPECT_TRUE(RunEventsUntil([&socket] { return socket.state() == QLocalSocket::UnconnectedState; }))
            << message.toStdString();
    }
    EXPECT_EQ(raised.count, 0);
}

TEST_F(SingleInstanceTest, NoAnswerWhenNobodyListens)
{
    // For instance while the running copy is still starting: the second copy ends silently.
    TSingleInstance second(lockPath());
    EXPECT_FALSE(second.AskRunningToRaise(200));
}

TEST_F(SingleInstanceTest, LockOfACopyThatDiedIsTakenOver)
{
    // A lock file as a copy writes it, but naming a process that has ended.
    QByteArray content;
    {
        // The content is read while the probe holds the lock; the end of the block then frees it
        // before the file is rewritten.
        TSingleInstance probe(lockPath());
        ASSERT_EQ(probe.TryAcquire(), TResult::Acquired);
        QFile file(lockPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        content = file.readAll();
    }
    QProcess child;
    child.start(QStringLiteral("true"), {});
    ASSERT_TRUE(child.waitForStarted(2000));
    const qint64 deadPid = child.processId();
    // Waiting for the end also reaps the child, so its number no longer names a process.
    ASSERT_TRUE(child.waitForFinished(2000));
    // Only the first line changes: "4321" and the rest becomes "5000" and the same rest when the
    // child was 5000.
    content = QByteArray::number(deadPid) + content.mid(content.indexOf('\n'));
    {
        // The block closes the file, which flushes it before the lock is asked about.
        QFile file(lockPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A socket file left behind too.
    QFile(TSingleInstance::ServerNameFor(lockPath())).open(QIODevice::WriteOnly);

    EXPECT_FALSE(TSingleInstance::IsRunning(lockPath()));
    TSingleInstance next(lockPath());
    ASSERT_EQ(next.TryAcquire(), TResult::Acquired);
    RaiseCounter raised(next);
    TSingleInstance other(lockPath());
    // This copy never tries the lock; the answer shows that the new owner listens despite the
    // leftover socket file.
    EXPECT_TRUE(other.AskRunningToRaise(1000));
    EXPECT_TRUE(raised.wait());
}

TEST_F(SingleInstanceTest, UnwritableLockFolderIsReportedAsUnavailable)
{
    // Folders cannot be made under /proc, even by root, so this fails under any user.
    TSingleInstance instance(QStringLiteral("/proc/hoofline-no-such-folder/Hoofline.lock"));
    EXPECT_EQ(instance.TryAcquire(), TResult::Unavailable);
    EXPECT_FALSE(instance.IsOwner());
}
