#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

// The shapes this machine can make (a device node needs the right to make one).
inline std::vector<TShape> Shapes()
{
    std::vector<TShape> out{{"a folder", MakeFolder},
                            {"a FIFO", MakeFifo},
                            {"a link to a file outside", MakeLinkOut},
                            {"a link to /dev/null", MakeNullLink}};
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
class TFifoWatch
{
public:
    explicit TFifoWatch(const std::string& path)
    {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
        if (!SeesWaits()) {
            FProblem = "the threads' waits cannot be seen in /proc";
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

    // Whether this kernel tells where a thread sleeps.
    static bool SeesWaits() { return ::access("/proc/thread-self/wchan", R_OK) == 0; }

    int OpenToWrite() const
    {
        return ::open(("/proc/self/fd/" + std::to_string(FFd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }

    // Whether a thread of the process sleeps in a FIFO's open waiting for the other end.
    static bool AThreadWaitsToOpen(const std::string& process)
    {
        DIR* tasks = ::opendir(("/proc/" + process + "/task").c_str());
        if (!tasks) return false;
        bool waits = false;
        while (const dirent* task = ::readdir(tasks)) {
            if (task->d_name[0] == '.') continue;
            const std::string where = "/proc/" + process + "/task/" + std::string(task->d_name) + "/wchan";
            const int fd = ::open(where.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            char name[64] = {};
            const ssize_t n = ::read(fd, name, sizeof name - 1);
            ::close(fd);
            if (n > 0 && std::string(name, static_cast<std::size_t>(n)).rfind("wait_for_partner", 0) == 0) waits = true;
        }
        ::closedir(tasks);
        return waits;
    }

    // Looks at the threads until the watch ends. How often it looks changes only how soon a
    // waiting open is freed, not whether it is seen: the open waits until it is freed.
    void Watch()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        while (!FStop) {
            std::vector<std::string> processes{"self"};
            for (const pid_t process : FProcesses)
                processes.push_back(std::to_string(process));
            lock.unlock();
            if (std::any_of(processes.begin(), processes.end(), AThreadWaitsToOpen)) {
                FWaited = true;
                const int fd = OpenToWrite();
                if (fd >= 0) ::close(fd);
            }
            lock.lock();
            FStopped.wait_for(lock, std::chrono::milliseconds(5), [this] { return FStop; });
        }
    }

    int FFd = -1;
    std::string FProblem;
    std::atomic<bool> FWaited{false};
    bool FStop = false;
    std::vector<pid_t> FProcesses;
    std::mutex FMutex;
    std::condition_variable FStopped;
    std::thread FThread;
};

} // namespace SideFileShapes
