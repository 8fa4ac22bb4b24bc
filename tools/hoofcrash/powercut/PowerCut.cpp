// The power-cut layer of the crash test, preloaded (LD_PRELOAD) into an import: it
// records what the disk would hold after a power cut and cuts the power at a chosen
// moment. The model: a file's bytes are durable as of its last fsync, and a name in a
// folder as of the folder's last fsync; everything else is lost at the cut. An fsync
// that another thread's cut interrupts counts as not done.
//
//   HOOF_POWERCUT_ROOT  the program folder; only files below it are followed
//   HOOF_POWERCUT_DIR   where the durable copies go (below the same file system)
//   HOOF_POWERCUT_AT    the cut comes before the N-th event (fsync, rename, unlink,
//                       remove);
//                       0 counts the events only (written to DIR/events at exit)
//   HOOF_POWERCUT_TRACE  a file that gets one line per event: its number, the call
//                       and the path (to find which step of a run an event number is)
//
// At every fsync of a file below the root its bytes are copied to DIR/files/<inode>;
// at every fsync of a folder its names are listed in DIR/folders/<inode> ("name TAB
// inode TAB d|f" lines). Inodes a rename or unlink would free are kept alive by a link
// in DIR/keep, so a number never names two files. hoofcrash rebuilds the store the
// cut leaves from these and from the store before the run.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

struct TState
{
    std::string Root = Env("HOOF_POWERCUT_ROOT");
    std::string Dir = Env("HOOF_POWERCUT_DIR");
    long long At = std::atoll(Env("HOOF_POWERCUT_AT").c_str());
    std::string Trace = Env("HOOF_POWERCUT_TRACE");
    std::atomic<long long> Events{0};
    std::mutex Mutex;
    bool Active() const { return !Root.empty() && !Dir.empty(); }
};

TState& State()
{
    static TState* s = new TState; // never destroyed: syncs may run to the very end
    return *s;
}

template <class F> F Real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool Below(const std::string& path)
{
    const std::string& root = State().Root;
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

std::string PathOfFd(int fd)
{
    char link[64], buf[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::string Absolute(int dirfd, const char* path)
{
    if (path[0] == '/') return path;
    if (dirfd == AT_FDCWD) {
        char cwd[4096];
        return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : std::string(path);
    }
    return PathOfFd(dirfd) + "/" + path;
}

void TraceEvent(long long n, const char* call, const std::string& path)
{
    const std::string line = std::to_string(n) + "\t" + call + "\t" + path + "\n";
    const int out = ::open(State().Trace.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) return;
    if (::write(out, line.data(), line.size()) < 0) {
    }
    ::close(out);
}

// One more event; the power goes before the chosen one.
void Event(const char* call, const std::function<std::string()>& path)
{
    TState& s = State();
    if (!s.Active()) return;
    const long long n = ++s.Events;
    if (!s.Trace.empty()) TraceEvent(n, call, path());
    if (s.At > 0 && n == s.At) ::kill(::getpid(), SIGKILL);
}

// The durable copy goes beside its place and takes it only once whole: the power may go
// (another thread's event) in the middle of a copy, and a sync that never finished
// leaves what the last finished one made durable, never a cut copy.
template <class F> void WriteWhole(const std::string& to, F fill)
{
    static auto realRename = Real<int (*)(const char*, const char*)>("rename");
    const std::string part = to + ".part";
    const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return;
    const bool whole = fill(out);
    ::close(out);
    if (!whole || realRename(part.c_str(), to.c_str()) != 0) ::unlink(part.c_str());
}

void CopyFile(int from, const std::string& to)
{
    WriteWhole(to, [from](int out) {
        char buf[1 << 16];
        off_t at = 0;
        for (ssize_t n; (n = ::pread(from, buf, sizeof buf, at)) != 0; at += n)
            if (n < 0 || ::write(out, buf, static_cast<std::size_t>(n)) != n) return false;
        return true;
    });
}

// The durable copy of what fd names, before its real sync.
void Record(int fd)
{
    TState& s = State();
    if (!s.Active()) return;
    const std::string path = PathOfFd(fd);
    if (!Below(path)) return;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) return;
    std::lock_guard<std::mutex> lock(s.Mutex);
    const std::string ino = std::to_string(st.st_ino);
    if (S_ISDIR(st.st_mode)) {
        DIR* d = ::opendir(path.c_str());
        if (!d) return;
        std::string text;
        while (dirent* e = ::readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            struct stat es
            {
            };
            if (::fstatat(::dirfd(d), e->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0) continue;
            text += std::string(e->d_name) + "\t" + std::to_string(es.st_ino) + "\t" +
                    (S_ISDIR(es.st_mode) ? "d" : "f") + "\n";
        }
        ::closedir(d);
        WriteWhole(s.Dir + "/folders/" + ino,
                   [&text](int out) { return ::write(out, text.data(), text.size()) == ssize_t(text.size()); });
    } else if (S_ISREG(st.st_mode)) {
        // The descriptor may be open for writing only: read through a new one.
        const int in = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return;
        CopyFile(in, s.Dir + "/files/" + ino);
        ::close(in);
    }
}

// Keeps the inode a name stands for alive before the name goes.
void Keep(const std::string& path)
{
    TState& s = State();
    if (!s.Active() || !Below(path)) return;
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    ::link(path.c_str(), (s.Dir + "/keep/" + std::to_string(st.st_ino)).c_str());
}

} // namespace

extern "C" {

int fsync(int fd)
{
    static auto real = Real<int (*)(int)>("fsync");
    Event("fsync", [fd] { return PathOfFd(fd); });
    Record(fd);
    return real(fd);
}

int fdatasync(int fd)
{
    static auto real = Real<int (*)(int)>("fdatasync");
    Event("fdatasync", [fd] { return PathOfFd(fd); });
    Record(fd);
    return real(fd);
}

int rename(const char* from, const char* to)
{
    static auto real = Real<int (*)(const char*, const char*)>("rename");
    Event("rename", [to] { return Absolute(AT_FDCWD, to); });
    Keep(Absolute(AT_FDCWD, to));
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    Event("renameat", [toDir, to] { return Absolute(toDir, to); });
    Keep(Absolute(toDir, to));
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    static auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    Event("renameat2", [toDir, to] { return Absolute(toDir, to); });
    Keep(Absolute(toDir, to));
    return real(fromDir, from, toDir, to, flags);
}

int unlink(const char* path)
{
    static auto real = Real<int (*)(const char*)>("unlink");
    Event("unlink", [path] { return Absolute(AT_FDCWD, path); });
    Keep(Absolute(AT_FDCWD, path));
    return real(path);
}

// The C library's remove does not go through unlink: without this the inode of a file
// removed by it could come back as another file's.
int remove(const char* path)
{
    static auto real = Real<int (*)(const char*)>("remove");
    Event("remove", [path] { return Absolute(AT_FDCWD, path); });
    Keep(Absolute(AT_FDCWD, path));
    return real(path);
}

int unlinkat(int dir, const char* path, int flags)
{
    static auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    Event("unlinkat", [dir, path] { return Absolute(dir, path); });
    if (!(flags & AT_REMOVEDIR)) Keep(Absolute(dir, path));
    return real(dir, path, flags);
}

__attribute__((destructor)) static void WriteEvents()
{
    TState& s = State();
    if (!s.Active()) return;
    const std::string text = std::to_string(s.Events.load()) + "\n";
    const int out = ::open((s.Dir + "/events").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return;
    if (::write(out, text.data(), text.size()) < 0) {
    }
    ::close(out);
}
}
