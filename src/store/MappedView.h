#pragma once

#include <cstddef>

// A read-only view of a whole open file, mapped at once with its pages made present
// (one call instead of a fault per page or a read per record). Writes made through other
// handles show in it, as they do in reads. Size is the file's size when mapped.
class TMappedView
{
public:
    TMappedView() = default;
    ~TMappedView();
    TMappedView(const TMappedView&) = delete;
    TMappedView& operator=(const TMappedView&) = delete;

    // How the pages are reached: all at once, or a few scattered ones (searches).
    enum class TAccess { Populate, Random };

    // False (and no view) when the file is empty or cannot be mapped: read it instead.
    bool Map(int fd);
    // The first bytes of the file only.
    bool Map(int fd, std::size_t bytes, TAccess access);
    void Unmap();
    bool IsMapped() const { return FData != nullptr; }
    const char* Data() const { return FData; }
    std::size_t Size() const { return FSize; }

private:
    const char* FData = nullptr;
    std::size_t FSize = 0;
};
