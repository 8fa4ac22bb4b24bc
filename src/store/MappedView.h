#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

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
    enum class TAccess
    {
        Populate,
        Random
    };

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

// A data file kept mapped between reads (the statistics keep the race, payout and horse
// files mapped from search to search: a page of a mapping costs a fault the first time
// it is looked at, nothing later). A reader holds the view while it reads.
struct TKeptView
{
    TMappedView View;
    // A reader has looked at its pages: those it looked at are in the page tables.
    std::atomic<bool> Looked{false};
};

// The mapping kept for the open file at the path, made anew unless the kept one is of the
// file as it stands (the same file, length, time of change and of status change); null
// when the file cannot be mapped.
std::shared_ptr<TKeptView> KeptMapping(const std::string& path, int fd);
// Lets go of what is kept of the file at the path (found by what it is, under any name):
// the store calls it before it cuts a file back or puts another in its place, since a
// page past the end of a cut file kills its reader (SIGBUS). A reader that holds the view
// keeps it until it is done; the store cuts no file while a search reads it (a search
// holds the main window's input, and an import starts from there).
void DropKeptMapping(const std::string& path);
// The same for the open file.
void DropKeptMapping(int fd);
