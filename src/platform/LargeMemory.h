#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

// Memory for large arrays filled at once. This kind of machine pays dearly for the first
// touch of fresh memory, so blocks of 2 MB and more are mapped on huge-page boundaries and
// offered huge pages (a hint: without them, small pages), and blocks freed are kept, up
// to a bound, for the next ones of their size: the same search again (a window's next
// search, or the next window's) finds its memory already in place.
namespace LargeMemory {

constexpr std::size_t HugePage = std::size_t{1} << 21;
constexpr std::size_t KeptAtMost = std::size_t{96} << 20;

struct TKept
{
    std::mutex Mutex;
    std::vector<std::pair<void*, std::size_t>> Blocks;
    std::size_t Bytes = 0;
};

inline TKept& Kept()
{
    static TKept* kept = new TKept; // never freed: blocks may be freed at the very end
    return *kept;
}

// The room a block of the bytes takes: whole huge pages.
constexpr std::size_t BlockSize(std::size_t bytes)
{
    return (bytes + HugePage - 1) & ~(HugePage - 1);
}

inline void* Allocate(std::size_t bytes)
{
    if (bytes < HugePage) return ::operator new(bytes);
    const std::size_t size = BlockSize(bytes);
    {
        TKept& kept = Kept();
        std::lock_guard lock(kept.Mutex);
        for (std::size_t i = 0; i < kept.Blocks.size(); ++i)
            if (kept.Blocks[i].second == size) {
                void* p = kept.Blocks[i].first;
                kept.Blocks.erase(kept.Blocks.begin() + static_cast<std::ptrdiff_t>(i));
                kept.Bytes -= size;
                return p;
            }
    }
    void* mapped = ::mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    // Keep the aligned part only.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + HugePage - 1) & ~(std::uintptr_t{HugePage} - 1);
    if (aligned > start) ::munmap(mapped, aligned - start);
    if (const std::size_t tail = start + size + HugePage - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* p = reinterpret_cast<void*>(aligned);
    ::madvise(p, size, MADV_HUGEPAGE);
    return p;
}

inline void Free(void* p, std::size_t bytes) noexcept
{
    if (!p) return;
    if (bytes < HugePage) {
        ::operator delete(p);
        return;
    }
    const std::size_t size = BlockSize(bytes);
    {
        TKept& kept = Kept();
        std::lock_guard lock(kept.Mutex);
        if (kept.Bytes + size <= KeptAtMost) {
            try {
                kept.Blocks.emplace_back(p, size);
                kept.Bytes += size;
                return;
            } catch (...) {
                // not kept
            }
        }
    }
    ::munmap(p, size);
}

// For std::vector.
template <class T> struct TAllocator
{
    using value_type = T;
    TAllocator() = default;
    template <class U> TAllocator(const TAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { Free(p, n * sizeof(T)); }
    template <class U> bool operator==(const TAllocator<U>&) const noexcept { return true; }
};

} // namespace LargeMemory
