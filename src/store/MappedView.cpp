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
    const auto size = static_cast<std::size_t>(st.st_size);
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) return false;
    FData = static_cast<const char*>(p);
    FSize = size;
    return true;
}

void TMappedView::Unmap()
{
    if (FData) ::munmap(const_cast<char*>(FData), FSize);
    FData = nullptr;
    FSize = 0;
}
