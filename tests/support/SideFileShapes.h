#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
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

// While in scope, frees any reader that waits on a FIFO at one of the paths (by opening
// it for writing and closing it at once) and remembers that one waited: code that opens
// a FIFO blocking then fails its test instead of hanging it.
class TFifoWatch
{
public:
    explicit TFifoWatch(std::vector<std::string> paths) : FPaths(std::move(paths))
    {
        FThread = std::thread([this] {
            while (!FStop) {
                for (const std::string& p : FPaths) {
                    const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd < 0) continue;
                    struct stat st;
                    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) FWaited = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    }
    ~TFifoWatch()
    {
        FStop = true;
        FThread.join();
    }
    bool Waited() const { return FWaited; }

private:
    std::vector<std::string> FPaths;
    std::atomic<bool> FStop{false}, FWaited{false};
    std::thread FThread;
};

} // namespace SideFileShapes
