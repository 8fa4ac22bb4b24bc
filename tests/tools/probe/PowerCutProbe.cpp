// A program for the power-cut layer's tests, run with the layer preloaded.
//   PowerCutProbe race FOLDER   a file synced whole, rewritten, synced again in a second
//                               thread while this one's next sync cuts the power as soon
//                               as the layer starts on the durable copy
//   PowerCutProbe drop FOLDER remove|unlink|rename
//                               a file synced, then its name taken away that way
// Each prints the inode of the file it watched.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t Size = 32u << 20;

int WriteAll(const std::string& path, char fill, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) return -1;
    const std::vector<char> bytes(size, fill);
    if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return -1;
    return fd;
}

// What the layer has written so far: names with inode, size and time.
using TListing = std::map<std::string, std::tuple<ino_t, off_t, long long>>;

TListing List(const fs::path& folder)
{
    TListing listing;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        struct stat st
        {
        };
        if (::lstat(e.path().c_str(), &st) == 0)
            listing[e.path().filename().string()] = {st.st_ino, st.st_size,
                                                     st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return listing;
}

ino_t Inode(int fd)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

int Race(const fs::path& folder)
{
    const char* dir = std::getenv("HOOF_POWERCUT_DIR");
    if (!dir) return 2;
    const int big = WriteAll((folder / "big.dat").string(), 'A', Size);
    const int small = WriteAll((folder / "small.dat").string(), 'S', 16);
    if (big < 0 || small < 0 || ::fsync(big) != 0) return 2;
    std::printf("%lu\n", static_cast<unsigned long>(Inode(big)));
    std::fflush(stdout);
    if (WriteAll((folder / "big.dat").string(), 'B', Size) < 0) return 2;
    const fs::path files = fs::path(dir) / "files";
    const TListing before = List(files);
    std::atomic<bool> done{false};
    std::thread second([&] {
        ::fsync(big);
        done = true;
    });
    // The power goes once the layer has begun to take the second copy (or has taken it).
    while (!done && List(files) == before) {
    }
    ::fsync(small);
    second.join();
    return 0;
}

int Drop(const fs::path& folder, const std::string& how)
{
    const std::string path = (folder / "a.dat").string();
    const int fd = WriteAll(path, 'A', 16);
    if (fd < 0 || ::fsync(fd) != 0) return 2;
    std::printf("%lu\n", static_cast<unsigned long>(Inode(fd)));
    ::close(fd);
    if (how == "remove") return std::remove(path.c_str()) == 0 ? 0 : 2;
    if (how == "unlink") return ::unlink(path.c_str()) == 0 ? 0 : 2;
    const std::string other = (folder / "b.dat").string();
    const int b = WriteAll(other, 'B', 16);
    if (b < 0) return 2;
    ::close(b);
    return std::rename(other.c_str(), path.c_str()) == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "race") return Race(argv[2]);
    if (mode == "drop" && argc > 3) return Drop(argv[2], argv[3]);
    std::fprintf(stderr, "usage: PowerCutProbe race FOLDER | drop FOLDER remove|unlink|rename\n");
    return 2;
}
