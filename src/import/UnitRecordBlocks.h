#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/RunHooks.h"
#include "store/StoreFile.h"

// Reads an open data file from its start in large blocks and hands each whole record
// to fn(std::string_view record), in file order; a partial tail is never handed out.
// The yield hook runs before each record. fn may return false to end the walk early
// (a void fn walks to the end). Gives the number of records handed out. The blocks are
// read into the caller's buffer, kept for the next walk (no fresh memory per file).
template <class Fn>
std::int64_t ForEachStoreRecordIn(std::vector<char>& block, const TStoreFile& file, std::size_t width,
                                  const TRunHooks& hooks, Fn&& fn, std::size_t recordsPerBlock = 256)
{
    if (!file.IsOpen() || width == 0) return 0;
    block.resize(width * recordsPerBlock);
    std::int64_t offset = 0, count = 0;
    for (;;) {
        const std::size_t got = file.ReadAt(offset, block.data(), block.size());
        const std::size_t whole = got / width;
        for (std::size_t k = 0; k < whole; ++k) {
            hooks.Yield();
            ++count;
            const std::string_view rec(block.data() + k * width, width);
            if constexpr (std::is_same_v<decltype(fn(rec)), bool>) {
                if (!fn(rec)) return count;
            } else {
                fn(rec);
            }
        }
        if (got < block.size()) break;
        offset += static_cast<std::int64_t>(got);
    }
    return count;
}

// The same through a buffer of its own.
template <class Fn>
std::int64_t ForEachStoreRecord(const TStoreFile& file, std::size_t width, const TRunHooks& hooks, Fn&& fn,
                                std::size_t recordsPerBlock = 256)
{
    std::vector<char> block;
    return ForEachStoreRecordIn(block, file, width, hooks, std::forward<Fn>(fn), recordsPerBlock);
}
