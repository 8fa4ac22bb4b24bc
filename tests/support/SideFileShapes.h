#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

// What may stand in a side file's place that is not a regular file, made for the tests of
// the program's side files (journals, counts, refuges, counters, stamps).
namespace SideFileShapes {
namespace fs = std::filesystem;

struct TShape
{
    const char* Name;
    // Puts the shape at path; outside: a file of the user's beyond the program folder.
    void (*Make)(const std::string& path, const std::string& outside);
};

inline void MakeFolder(const std::string& path, const std::string&)
{
    fs::create_directories(path + "/inside");
}
inline void MakeFifo(const std::string& path, const std::string&)
{
    fs::create_directories(fs::path(path).parent_path());
    ::mkfifo(path.c_str(), 0644);
}
inline void MakeLinkOut(const std::string& path, const std::string& outside)
{
    fs::create_directories(fs::path(path).parent_path());
    fs::create_symlink(outside, path);
}
inline void MakeNullLink(const std::string& path, const std::string&)
{
    fs::create_directories(fs::path(path).parent_path());
    fs::create_symlink("/dev/null", path);
}
inline void MakeDevice(const std::string& path, const std::string&)
{
    fs::create_directories(fs::path(path).parent_path());
    ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3));
}

// How the FIFO watch reads a thread's wait channel (where the kernel says it sleeps): the
// file's first line, empty where it cannot be read. The watch's own tests put in the reader
// of a kernel that tells none.
using TWaitChannelReader = std::string (*)(const std::string& path);
inline std::string ReadWaitChannel(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char name[128] = {};
    const ssize_t n = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    std::string out(name, n > 0 ? static_cast<std::size_t>(n) : 0);
    return out.substr(0, out.find('\n'));
}
// HOOF_TEST_NO_WAIT_CHANNELS=1 runs the tests as on a kernel whose wait channels read "0".
inline TWaitChannelReader& WaitChannelReader()
{
    static TWaitChannelReader reader = std::getenv("HOOF_TEST_NO_WAIT_CHANNELS")
                                           ? +[](const std::string&) { return std::string("0"); }
                                           : ReadWaitChannel;
    return reader;
}

// The wait channel this kernel shows for a thread asleep in a FIFO's open, waiting for the
// other end: learnt from a thread made to wait so, looked at once it sleeps. Empty where the
// kernel tells no wait channel ("0", empty or unreadable, as a kernel without symbols or a
// closed /proc gives).
inline std::string LearnFifoWaitName(TWaitChannelReader reader)
{
    char folder[] = "/tmp/hoof-fifo-probe-XXXXXX";
    if (!::mkdtemp(folder)) return {};
    const std::string fifo = std::string(folder) + "/probe";
    std::string name;
    if (::mkfifo(fifo.c_str(), 0600) == 0) {
        std::atomic<pid_t> tid{0};
        std::atomic<bool> opened{false};
        std::thread waiter([&] {
            tid = static_cast<pid_t>(::syscall(SYS_gettid));
            const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            opened = true;
        });
        while (tid == 0)
            std::this_thread::yield();
        const std::string task = "/proc/self/task/" + std::to_string(tid.load());
        // Asleep: the open is all the thread does. A generous time-out for a loaded machine.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int asleep = 0;
        while (std::chrono::steady_clock::now() < giveUp && asleep < 20) {
            std::string stat = ReadWaitChannel(task + "/stat");
            const std::size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') {
                ++asleep;
                const std::string wchan = reader(task + "/wchan");
                if (!wchan.empty() && wchan != "0") {
                    name = wchan;
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        while (!opened) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        waiter.join();
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return name;
}

// The same, learnt once per reader.
inline std::string FifoWaitName()
{
    static std::mutex mutex;
    static std::map<TWaitChannelReader, std::string> learnt;
    std::lock_guard<std::mutex> lock(mutex);
    const TWaitChannelReader reader = WaitChannelReader();
    auto it = learnt.find(reader);
    if (it == learnt.end()) it = learnt.emplace(reader, LearnFifoWaitName(reader)).first;
    return it->second;
}

// Why an open that waits on a FIFO cannot be seen here; empty where it can.
inline std::string FifoWaitsUnseen()
{
    if (!FifoWaitName().empty()) return {};
    return "this kernel tells no thread's wait channel (/proc/<pid>/task/<tid>/wchan unreadable, \"0\" or empty): "
           "an open waiting on a FIFO cannot be seen, so no FIFO is tried";
}

// Ends a test as skipped, with the reason, where it passed over its FIFOs because their waits
// cannot be seen here (Shapes() leaves the FIFO out, and a test that makes one asks first).
#define SKIP_WHERE_FIFO_WAITS_UNSEEN()                                                                                 \
    do {                                                                                                               \
        if (const std::string unseen = SideFileShapes::FifoWaitsUnseen(); !unseen.empty()) GTEST_SKIP() << unseen;     \
    } while (0)

// The shapes this machine can make and watch (a device node needs the right to make one; a
// FIFO, a kernel that tells where a thread sleeps: SKIP_WHERE_FIFO_WAITS_UNSEEN).
inline std::vector<TShape> Shapes()
{
    std::vector<TShape> out{{"a folder", MakeFolder}};
    if (FifoWaitsUnseen().empty()) out.push_back({"a FIFO", MakeFifo});
    out.push_back({"a link to a file outside", MakeLinkOut});
    out.push_back({"a link to /dev/null", MakeNullLink});
    if (::geteuid() == 0) out.push_back({"a device", MakeDevice});
    return out;
}

// Whether something stands at path (a dangling link included).
inline bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Whether path is a regular file (not a link to one).
inline bool IsRegular(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// While in scope, holds the FIFO at path (when one stands there) open for reading with a few
// bytes in it, so that what is done to it shows: a read takes bytes, a write adds some, and an
// open that waits for a writer leaves a thread asleep in the kernel's FIFO open. That sleep lasts
// until someone writes, so the watch sees it however slow the run, and frees the thread (a writer
// for an instant): the test fails instead of hanging. A look that opens the FIFO without waiting
// and reads nothing leaves no trace. Held for reading, the FIFO lets an open for writing through
// at once: such an open shows by what it writes. The FIFO is held, not its name: set aside under
// another name it stays watched.
// Where the kernel tells no wait channel the watch cannot see a wait: Unseen() says so, and the
// test must not let the code at the FIFO (SKIP_WHERE_FIFO_WAITS_UNSEEN). A wait the watch does
// not see (in a process it was not told of) is freed by its watchdog once the watch has been on
// for WatchdogSeconds(), and told: the test fails within seconds, not at CTest's time-out.
class TFifoWatch
{
public:
    explicit TFifoWatch(const std::string& path)
    {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
        FWaitName = FifoWaitName();
        if (FWaitName.empty()) {
            FProblem = FUnseen = FifoWaitsUnseen();
            return;
        }
        FFd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (FFd < 0) {
            FProblem = "the watch cannot open the FIFO";
            return;
        }
        const int put = OpenToWrite();
        const bool written = put >= 0 && ::write(put, Put, sizeof Put - 1) == static_cast<ssize_t>(sizeof Put - 1);
        if (put >= 0) ::close(put);
        if (!written) {
            FProblem = "the watch cannot fill the FIFO";
            return;
        }
        FThread = std::thread([this] { Watch(); });
    }
    ~TFifoWatch()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FStopped.notify_all();
        if (FThread.joinable()) FThread.join();
        if (FFd >= 0) ::close(FFd);
    }
    TFifoWatch(const TFifoWatch&) = delete;
    TFifoWatch& operator=(const TFifoWatch&) = delete;

    // How long the watch may be on before its watchdog frees any open on its FIFO. Long
    // beside what a watched run takes; the watch's own tests shorten it.
    static int& WatchdogSeconds()
    {
        static int seconds = 20;
        return seconds;
    }

    // Why this watch cannot see a wait on its FIFO (the code must not be let at it); empty
    // where it can, or where no FIFO stands at the path.
    const std::string& Unseen() const { return FUnseen; }

    // Watches the threads of a program the test started too: a wait there lasts as well, so
    // the program may be named once it runs.
    void Include(pid_t process)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FProcesses.push_back(process);
    }

    // What was done to the FIFO so far; empty when nothing waited on it, read it or wrote to it.
    std::string Touched() const
    {
        if (!FProblem.empty()) return FProblem;
        if (FFd < 0) return {};
        std::string out = FWaited ? "a thread waited to open it" : "";
        if (FFreedByWatchdog)
            out += std::string(out.empty() ? "" : "; ") + "the watch was still on after " +
                   std::to_string(WatchdogSeconds()) +
                   " s: its watchdog opened the FIFO's other end to free an open that may have waited on it";
        int left = 0;
        if (::ioctl(FFd, FIONREAD, &left) != 0) return "the watch cannot count the FIFO's bytes";
        const int put = static_cast<int>(sizeof Put - 1);
        if (left != put)
            out += std::string(out.empty() ? "" : "; ") + std::to_string(left) + " of its " + std::to_string(put) +
                   " bytes are left (" + (left < put ? "read" : "written to") + ")";
        return out;
    }

private:
    static constexpr char Put[] = "bytes that nobody may read";

    int OpenToWrite() const
    {
        return ::open(("/proc/self/fd/" + std::to_string(FFd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    // A writer for an instant: an open waiting for one goes on.
    void Free() const
    {
        const int fd = OpenToWrite();
        if (fd >= 0) ::close(fd);
    }

    // Whether a thread of the process sleeps in a FIFO's open waiting for the other end.
    bool AThreadWaitsToOpen(const std::string& process) const
    {
        DIR* tasks = ::opendir(("/proc/" + process + "/task").c_str());
        if (!tasks) return false;
        bool waits = false;
        const TWaitChannelReader reader = WaitChannelReader();
        while (const dirent* task = ::readdir(tasks)) {
            if (task->d_name[0] == '.') continue;
            if (reader("/proc/" + process + "/task/" + std::string(task->d_name) + "/wchan") == FWaitName) waits = true;
        }
        ::closedir(tasks);
        return waits;
    }

    // Looks at the threads until the watch ends. How often it looks changes only how soon a
    // waiting open is freed, not whether it is seen: the open waits until it is freed.
    void Watch()
    {
        const auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(WatchdogSeconds());
        std::unique_lock<std::mutex> lock(FMutex);
        while (!FStop) {
            std::vector<std::string> processes{"self"};
            for (const pid_t process : FProcesses)
                processes.push_back(std::to_string(process));
            lock.unlock();
            if (std::any_of(processes.begin(), processes.end(),
                            [this](const std::string& p) { return AThreadWaitsToOpen(p); })) {
                FWaited = true;
                Free();
            } else if (std::chrono::steady_clock::now() >= watchdog) {
                FFreedByWatchdog = true;
                Free();
            }
            lock.lock();
            FStopped.wait_for(lock, std::chrono::milliseconds(5), [this] { return FStop; });
        }
    }

    int FFd = -1;
    std::string FWaitName;
    std::string FProblem;
    std::string FUnseen;
    std::atomic<bool> FWaited{false};
    std::atomic<bool> FFreedByWatchdog{false};
    bool FStop = false;
    std::vector<pid_t> FProcesses;
    std::mutex FMutex;
    std::condition_variable FStopped;
    std::thread FThread;
};

} // namespace SideFileShapes
