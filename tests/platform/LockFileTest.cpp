#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/LockFile.h"
#include "support/SideFileShapes.h"

namespace fs = std::filesystem;

namespace {

// What the takers of one round saw, in memory the forked takers share.
struct TRound
{
    std::atomic<int> Holding;
    std::atomic<int> MostHolding;
    std::atomic<int> Winners;
};

// Forks `takers` processes that wait at one gate, opened for all at once, and then
// take the lock at `path`. A winner holds it until every taker has tried: each taker
// closes its end of `tried` once it has, so the winner's read ends when the last one has.
void RunRound(const std::string& path, int takers, TRound& round)
{
    int gate[2], tried[2];
    ASSERT_EQ(::pipe(gate), 0);
    ASSERT_EQ(::pipe(tried), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < takers; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
            TLockFile lock(path);
            const bool won = lock.TryAcquire() == TLockFile::TResult::Acquired;
            if (won) {
                const int now = ++round.Holding;
                int most = round.MostHolding.load();
                while (now > most && !round.MostHolding.compare_exchange_weak(most, now)) {
                }
                ++round.Winners;
            }
            ::close(tried[1]);
            if (won) {
                while (::read(tried[0], &c, 1) < 0 && errno == EINTR) {
                }
                --round.Holding;
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(tried[0]);
    ::close(tried[1]);
    ::close(gate[0]);
    // Closing the gate wakes every taker at the same instant.
    ::close(gate[1]);
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

} // namespace

// Takers started at one instant on a lock that does not exist yet (the first start in a
// folder), and again on the file a holder left: exactly one holds it, every time.
TEST(LockFile, TakersStartedAtOneInstantLeaveExactlyOneHolder)
{
    constexpr int Rounds = 24;
    constexpr int Takers = 4;
    QTemporaryDir dir;
    auto* rounds = static_cast<TRound*>(
        ::mmap(nullptr, sizeof(TRound) * Rounds, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(rounds, MAP_FAILED);
    int doubleHolders = 0, withoutHolder = 0;
    for (int r = 0; r < Rounds; ++r) {
        new (&rounds[r]) TRound{};
        // Half the rounds meet a file left by an earlier holder.
        const std::string path = dir.path().toStdString() + "/HOOFVIEW" + std::to_string(r % 2 ? r - 1 : r) + ".lock";
        RunRound(path, Takers, rounds[r]);
        doubleHolders += rounds[r].MostHolding.load() > 1 || rounds[r].Winners.load() > 1;
        withoutHolder += rounds[r].Winners.load() == 0;
        // The file stays when its holder ends.
        EXPECT_TRUE(fs::is_regular_file(path));
    }
    ::munmap(rounds, sizeof(TRound) * Rounds);
    EXPECT_EQ(doubleHolders, 0);
    EXPECT_EQ(withoutHolder, 0);
}

TEST(LockFile, HeldUntilReleasedAndItsFileStaysForTheNext)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/HOOFVIEW.lock";
    TLockFile first(path);
    ASSERT_EQ(first.TryAcquire(), TLockFile::TResult::Acquired);
    // A probe takes nothing from the holder.
    EXPECT_TRUE(TLockFile::IsHeld(path));
    EXPECT_TRUE(TLockFile::IsHeld(path));
    TLockFile second(path);
    EXPECT_EQ(second.TryAcquire(), TLockFile::TResult::HeldByOther);
    EXPECT_FALSE(second.IsOwner());
    struct stat held
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &held), 0);
    // The holder's number, for messages.
    std::string text(64, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY);
    text.resize(static_cast<size_t>(std::max<ssize_t>(0, ::read(fd, text.data(), text.size()))));
    ::close(fd);
    EXPECT_EQ(text.substr(0, text.find('\n')), std::to_string(::getpid()));

    first.Release();
    EXPECT_FALSE(TLockFile::IsHeld(path));
    struct stat left
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &left), 0);
    EXPECT_EQ(left.st_ino, held.st_ino);
    EXPECT_EQ(second.TryAcquire(), TLockFile::TResult::Acquired);
}

// Whatever else stands at the lock's name is named to the user and never waited on,
// read, written through or followed; a probe finds nobody holding it.
TEST(LockFile, SomethingOtherThanAFileAtItsNameIsToldNotWaitedOn)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string target = root + "/target";
    const std::string missing = root + "/missing";
    {
        const int fd = ::open(target.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    struct TCase
    {
        const char* name;
        const char* kind;
        std::function<void(const std::string&)> plant;
    } cases[] = {
        {"fifo", "FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"folder", "フォルダ", [](const std::string& p) { fs::create_directory(p); }},
        {"link", "シンボリックリンク", [&](const std::string& p) { fs::create_symlink(target, p); }},
        {"dangling", "リンク先のないシンボリックリンク", [&](const std::string& p) { fs::create_symlink(missing, p); }},
        {"socket", "ソケット",
         [](const std::string& p) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             ASSERT_LT(p.size(), sizeof addr.sun_path);
             std::copy(p.begin(), p.end(), addr.sun_path);
             ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ::close(s);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.kind) == "FIFO" && !SideFileShapes::FifoWaitsUnseen().empty()) continue;
        const std::string path = root + "/" + c.name + ".lock";
        c.plant(path);
        TLockFile lock(path);
        SideFileShapes::TFifoWatch watch(path);
        EXPECT_EQ(lock.TryAcquire(), TLockFile::TResult::NotAFile);
        EXPECT_FALSE(TLockFile::IsHeld(path));
        EXPECT_EQ(watch.Touched(), "");
        EXPECT_FALSE(lock.IsOwner());
        EXPECT_NE(lock.Problem().find(path), std::string::npos) << lock.Problem();
        EXPECT_NE(lock.Problem().find(std::string("（") + c.kind + "）"), std::string::npos) << lock.Problem();
        EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
    }
    // Nothing was made or written where a link leads.
    EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
    EXPECT_EQ(fs::file_size(target), 0u);
    // A missing folder is no such thing: the lock cannot be made there.
    TLockFile nowhere(root + "/no-such-folder/HOOFVIEW.lock");
    EXPECT_EQ(nowhere.TryAcquire(), TLockFile::TResult::Unavailable);
    EXPECT_NE(nowhere.Problem().find("no-such-folder"), std::string::npos);
    SKIP_WHERE_FIFO_WAITS_UNSEEN();
}
