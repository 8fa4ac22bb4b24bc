/*
 * Orders jockey code changes by the old code's five bytes and lists the code positions per record
 * kind: two in SE and NS, none for unlisted kinds.
 */
#include "import/RbtreeCDKS.h"

namespace {
constexpr std::size_t SE[] = {296, 301};
constexpr std::size_t NS[] = {93, 98};
constexpr std::size_t Master[] = {11}; // KS and NK
} // namespace

int TRbtreeCDKS::Compare(const char* a, const char* b) const
{
    return CompareBytes(a + RecCD::OldCode.Offset, b + RecCD::OldCode.Offset, 5);
}

std::span<const std::size_t> TRbtreeCDKS::CodePositions(std::string_view kind) const
{
    if (kind == "SE") return SE;
    if (kind == "NS") return NS;
    if (kind == "KS" || kind == "NK") return Master;
    return {};
}
