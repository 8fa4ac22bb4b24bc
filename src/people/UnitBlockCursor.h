#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/StoreFile.h"

// Walks the fixed-width items of a store file forward from a position, reading them
// in blocks rather than one system call per item. Next gives the next whole item, or
// nullptr at the end of the file (a partial tail is never handed out).
class TBlockCursor
{
public:
    TBlockCursor(const TStoreFile& file, std::size_t width, std::int64_t first, std::size_t perBlock = 256)
        : FFile(file), FWidth(width), FNext(first < 0 ? 0 : first), FBlock(width * perBlock)
    {
    }

    const char* Next()
    {
        if (FAt == FHeld) {
            if (FEnded || FWidth == 0 || !FFile.IsOpen()) return nullptr;
            const std::size_t got = FFile.ReadAt(FNext * static_cast<std::int64_t>(FWidth), FBlock.data(), FBlock.size());
            FHeld = got / FWidth;
            FAt = 0;
            FEnded = got < FBlock.size();
            if (FHeld == 0) return nullptr;
        }
        ++FNext;
        return FBlock.data() + FWidth * FAt++;
    }
    // The position of the item Next gives next.
    std::int64_t Position() const { return FNext; }

private:
    const TStoreFile& FFile;
    std::size_t FWidth;
    std::int64_t FNext; // position of the item Next gives next
    std::vector<char> FBlock;
    std::size_t FHeld = 0, FAt = 0;
    bool FEnded = false;
};

// Walks the entries of an index forward from a position: from the in-memory image
// when the index holds one (the file lags behind it then), else from the file in
// blocks. Next gives the next entry, or nullptr past the last.
class TIndexCursor
{
public:
    TIndexCursor(TIndexFile& index, std::int64_t first)
        : FIndex(index), FPosition(first < 0 ? 0 : first), FBlocks(index.Stream(), index.Width(), FPosition, 1024)
    {
    }

    const char* Next()
    {
        if (FIndex.HasImage()) return FIndex.Entry(FPosition++);
        const char* entry = FBlocks.Next();
        if (entry) ++FPosition;
        return entry;
    }
    std::int64_t Position() const { return FPosition; }

private:
    TIndexFile& FIndex;
    std::int64_t FPosition;
    TBlockCursor FBlocks;
};
