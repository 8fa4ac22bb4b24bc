#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// File helpers of the store's trees: whole-file reads, large sequential buffers, and
// the atomic replacement of a file by its rewritten copy.

// Files up to this size are sorted in memory: read whole, written out in key order.
std::uint64_t SortMemoryBudget();
// Tests lower the budget to reach the path for files that do not fit.
void SetSortMemoryBudget(std::uint64_t bytes);

// Size of a file; -1 when it does not exist or is not a plain file.
std::int64_t StoreFileSize(const std::string& path);
bool StoreFileExists(const std::string& path);

// Reads the whole file; throws std::runtime_error when it cannot be opened or read.
void ReadWholeFile(const std::string& path, std::vector<char>& out);

// A byte buffer that a run over many files keeps: it grows to the largest file it held
// and is neither cleared nor faulted in again for the next one (a vector would zero
// and fault in every file's bytes). Large buffers ask for huge pages.
class TSortBuffer
{
public:
    TSortBuffer() = default;
    ~TSortBuffer();
    TSortBuffer(const TSortBuffer&) = delete;
    TSortBuffer& operator=(const TSortBuffer&) = delete;

    char* Data() { return FData; }
    const char* Data() const { return FData; }
    std::size_t Size() const { return FSize; }
    std::size_t Capacity() const { return FCapacity; }
    // Room for bytes without keeping the contents; the size becomes 0.
    void Reserve(std::size_t bytes);
    void Clear() { FSize = 0; }
    // n more bytes at the end, keeping the contents (the room grows by doubling); the
    // new bytes are not cleared.
    char* Append(std::size_t n);
    // The same after the first keep bytes (at most the size), which stay.
    char* Room(std::size_t keep, std::size_t n)
    {
        FSize = keep;
        return Append(n);
    }
    void Release();
    // Reads the whole file in place of the contents; throws like ReadWholeFile.
    void ReadFile(const std::string& path);

private:
    void Map(std::size_t bytes);

    char* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};

// The buffers a sort run keeps across its files: the file in memory, the output, and
// the trees' entries, order and nodes.
struct TSortBuffers
{
    TSortBuffer File;
    TSortBuffer Output;
    TSortBuffer Entries;
    TSortBuffer Work;
    TSortBuffer Nodes;
};

// Sequential reader with a large buffer. Throws on open and read errors.
class TBlockReader
{
public:
    explicit TBlockReader(const std::string& path);
    ~TBlockReader();
    TBlockReader(const TBlockReader&) = delete;
    TBlockReader& operator=(const TBlockReader&) = delete;

    // Reads up to n bytes; gives the number read (short only at the end of the file).
    std::size_t Read(char* buf, std::size_t n);
    // Reads n bytes at an absolute position; gives the number read.
    std::size_t ReadAt(char* buf, std::size_t n, std::int64_t pos);

private:
    std::FILE* FFile = nullptr;
    std::string FPath;
    std::int64_t FPos = 0;
};

// Writes a file beside its target and puts it in the target's place on Commit, so a
// reader sees either the old file or the whole new one. Without Commit the temporary
// file is removed.
class TReplacingWriter
{
public:
    // temp: the temporary file's path, beside the target (target + ".sort" by default);
    // buffer: the write buffer to use (a run over many files keeps one), or null.
    explicit TReplacingWriter(const std::string& target, const std::string& temp = std::string(),
                              TSortBuffer* buffer = nullptr);
    ~TReplacingWriter();
    TReplacingWriter(const TReplacingWriter&) = delete;
    TReplacingWriter& operator=(const TReplacingWriter&) = delete;

    void Write(const char* data, std::size_t n);
    // Writes the pieces straight from where they lie, past what Write buffered.
    void WriteGather(const struct iovec* parts, int count);
    std::uint64_t Written() const { return FWritten; }
    // Flushes, syncs and renames over the target. Throws on failure (the target stays).
    void Commit();
    // Flushes and closes the temporary file, leaving it in place (not renamed).
    void Close();
    const std::string& TempPath() const { return FTemp; }

private:
    std::FILE* FFile = nullptr;
    std::unique_ptr<char[]> FOwnBuffer;
    std::string FTarget;
    std::string FTemp;
    std::uint64_t FWritten = 0;
    bool FDone = false;
};

// Renames from over to; throws std::runtime_error on failure.
void ReplaceStoreFile(const std::string& from, const std::string& to);
