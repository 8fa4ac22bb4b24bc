/*
 * Maps files read-only and keeps some mappings between reads in one list for the whole process,
 * guarded by a mutex. KeptMapping checks an entry against the open file and reuses or replaces it;
 * the DropKeptMapping pair takes entries out. The list holds one reference to a view and each
 * reader another, so the pages are unmapped when the last of them lets go.
 */
#include "store/MappedView.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <vector>

TMappedView::~TMappedView()
{
    Unmap();
}

bool TMappedView::Map(int fd)
{
    // The old view goes first, so a false return leaves none behind.
    Unmap();
    struct stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) return false;
    return Map(fd, static_cast<std::size_t>(st.st_size), TAccess::Populate);
}

bool TMappedView::Map(int fd, std::size_t bytes, TAccess access)
{
    Unmap();
    if (fd < 0 || bytes == 0) return false;
    const int flags = access == TAccess::Populate ? MAP_SHARED | MAP_POPULATE : MAP_SHARED;
    void* p = ::mmap(nullptr, bytes, PROT_READ, flags, fd, 0);
    if (p == MAP_FAILED) return false;
    // Only a hint to the kernel, so its result is not checked.
    if (access == TAccess::Random) ::madvise(p, bytes, MADV_RANDOM);
    FData = static_cast<const char*>(p);
    FSize = bytes;
    return true;
}

void TMappedView::Unmap()
{
    // munmap needs the length that was mapped, hence FSize is cleared only afterwards.
    if (FData) ::munmap(const_cast<char*>(FData), FSize);
    FData = nullptr;
    FSize = 0;
}

namespace {

struct TKept
{
    std::string Path;
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = 0;
    timespec Changed{}, StatusChanged{};
    std::shared_ptr<TKeptView> View;

    // Device and inode reveal another file put under the same path; the status change time reveals
    // a write whose modification time was set back.
    bool Same(const struct stat& st) const
    {
        return Dev == st.st_dev && Ino == st.st_ino && Size == st.st_size && Changed.tv_sec == st.st_mtim.tv_sec &&
               Changed.tv_nsec == st.st_mtim.tv_nsec && StatusChanged.tv_sec == st.st_ctim.tv_sec &&
               StatusChanged.tv_nsec == st.st_ctim.tv_nsec;
    }
};

struct TKeptList
{
    std::mutex Lock;
    std::vector<TKept> Files;
};

TKeptList& Kept()
{
    static TKeptList* kept = new TKeptList; // never freed: mappings may be let go at the very end
    return *kept;
}

} // namespace

std::shared_ptr<TKeptView> KeptMapping(const std::string& path, int fd)
{
    struct stat st = {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return nullptr;
    TKeptList& kept = Kept();
    // Declared before the lock guard, so it is destroyed after it: locals go in reverse order.
    std::vector<std::shared_ptr<TKeptView>> dropped; // unmapped outside the lock
    std::lock_guard<std::mutex> hold(kept.Lock);
    auto it = std::find_if(kept.Files.begin(), kept.Files.end(), [&](const TKept& k) { return k.Path == path; });
    if (it != kept.Files.end()) {
        if (it->Same(st)) return it->View;
        dropped.push_back(std::move(it->View));
        kept.Files.erase(it);
    }
    // Nor is a mapping kept of a file no longer under its name (a store removed or moved).
    for (auto k = kept.Files.begin(); k != kept.Files.end();) {
        struct stat now = {};
        // Only identity is compared here. A file that merely changed keeps its entry until it is
        // asked for again.
        if (::stat(k->Path.c_str(), &now) != 0 || now.st_dev != k->Dev || now.st_ino != k->Ino) {
            dropped.push_back(std::move(k->View));
            k = kept.Files.erase(k);
        } else {
            ++k;
        }
    }
    // Comes after the clearing above, so a file emptied since loses its old mapping too.
    if (st.st_size <= 0) return nullptr;
    auto view = std::make_shared<TKeptView>();
    // Records are met in no order the kernel could guess: no read-ahead past them.
    if (!view->View.Map(fd, static_cast<std::size_t>(st.st_size), TMappedView::TAccess::Random)) return nullptr;
    // These values were taken before mapping, so a later change to the file makes the next Same
    // fail.
    kept.Files.push_back({path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, view});
    return view;
}

namespace {

// Lets go of the kept mappings of the file at the path or of what the identity names.
void Drop(const std::string& path, const struct stat* st)
{
    std::vector<std::shared_ptr<TKeptView>> dropped; // unmapped outside the lock
    TKeptList& kept = Kept();
    std::lock_guard<std::mutex> hold(kept.Lock);
    for (auto it = kept.Files.begin(); it != kept.Files.end();) {
        // The descriptor variant passes an empty path, and st is null when the path could not be
        // examined; either test alone is enough.
        if ((!path.empty() && it->Path == path) || (st && it->Dev == st->st_dev && it->Ino == st->st_ino)) {
            dropped.push_back(std::move(it->View));
            it = kept.Files.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

void DropKeptMapping(const std::string& path)
{
    struct stat st = {};
    // With the file already gone, its entry is still found by path.
    Drop(path, ::stat(path.c_str(), &st) == 0 ? &st : nullptr);
}

void DropKeptMapping(int fd)
{
    struct stat st = {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) Drop({}, &st);
}
