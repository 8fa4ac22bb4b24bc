#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/LargeMemory.h"

namespace {

// How many of the whole pages inside the bytes are in memory, and how many there are.
std::pair<std::size_t, std::size_t> ResidentPages(const void* p, std::size_t bytes)
{
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
    if (end <= start) return {0, 0};
    std::vector<unsigned char> in((end - start) / page);
    if (::mincore(reinterpret_cast<void*>(start), end - start, in.data()) != 0) return {0, in.size()};
    std::size_t resident = 0;
    for (unsigned char c : in)
        resident += c & 1;
    return {resident, in.size()};
}

// A block made ahead for work to come has its pages in memory, whether it is one mapped
// on its own or, below a huge page, one from the heap (here fresh pages of either size).
TEST(LargeMemoryTest, APopulatedBlockHasItsPagesInMemory)
{
    for (const std::size_t bytes : {LargeMemory::HugePage - 96, LargeMemory::HugePage, 3 * LargeMemory::HugePage}) {
        SCOPED_TRACE(bytes);
        const std::size_t size = LargeMemory::BlockSize(bytes);
        void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(block, MAP_FAILED);
        const auto before = ResidentPages(block, bytes);
        ASSERT_GT(before.second, 0u);
        EXPECT_EQ(before.first, 0u);
        LargeMemory::Populate(block, bytes);
        const auto after = ResidentPages(block, bytes);
        EXPECT_EQ(after.first, after.second);
        ::munmap(block, size);
    }
}

} // namespace
