#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include <sys/mman.h>

// Memory for large arrays filled at once. This kind of machine pays dearly for the first
// touch of each small page of fresh memory, so blocks of 2 MB and more are mapped on
// huge-page boundaries and offered huge pages (a hint: without them, small pages).
namespace LargeMemory {

constexpr std::size_t HugePage = std::size_t{1} << 21;

inline void* Allocate(std::size_t bytes)
{
    if (bytes < HugePage) return ::operator new(bytes);
    const std::size_t size = (bytes + HugePage - 1) & ~(HugePage - 1);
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
    if (bytes < HugePage)
        ::operator delete(p);
    else
        ::munmap(p, (bytes + HugePage - 1) & ~(HugePage - 1));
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
