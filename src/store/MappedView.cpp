#include "store/MappedView.h"

#include <sys/mman.h>
#include <sys/stat.h>

TMappedView::~TMappedView()
{
    Unmap();
}

bool TMappedView::Map(int fd)
{
    Unmap();
    struct stat st {};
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
    if (access == TAccess::Random) ::madvise(p, bytes, MADV_RANDOM);
    FData = static_cast<const char*>(p);
    FSize = bytes;
    return true;
}

void TMappedView::Unmap()
{
    if (FData) ::munmap(const_cast<char*>(FData), FSize);
    FData = nullptr;
    FSize = 0;
}
