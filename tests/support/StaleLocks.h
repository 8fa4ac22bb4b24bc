#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "store/StoreLock.h"

// Store lock files a copy that is gone may leave, by name: one of a process that ended
// (as a lock of this process reads, with the ended process's number), the same in a
// short form, and files cut off before or while their contents were written.
inline std::vector<std::pair<std::string, QByteArray>> StaleLockFiles()
{
    QByteArray own;
    {
        QTemporaryDir probe;
        TStoreLock lock(probe.path().toStdString());
        EXPECT_EQ(lock.TryAcquire(), TLockFile::TResult::Acquired);
        QFile file(QString::fromStdString(TStoreLock::LockPathFor(probe.path().toStdString())));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        own = file.readAll();
    }
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    EXPECT_TRUE(ended.waitForStarted());
    const QByteArray endedPid = QByteArray::number(ended.processId());
    EXPECT_TRUE(ended.waitForFinished());
    const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
    EXPECT_TRUE(own.startsWith(ownPid + "\n"));
    return {
        {"of a process that ended", endedPid + own.mid(ownPid.size())},
        {"of a process that ended, in the short form", endedPid + "\nhoofimport\n\n"},
        {"cut off before it was written", QByteArray()},
        {"cut off in its first line", endedPid.left(2)},
    };
}

// Puts the lock file in the program folder's lock's place.
inline void PlantStoreLock(const QString& programFolder, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(TStoreLock::LockPathFor(programFolder.toStdString())));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
