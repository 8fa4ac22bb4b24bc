/*
 * Orders trainer code changes by the five bytes of the old code and names, for each record kind,
 * where a trainer code stands; a kind without one yields an empty span.
 */
#include "import/RbtreeCDCH.h"

namespace {
constexpr std::size_t SE[] = {85};
constexpr std::size_t NS[] = {77};
constexpr std::size_t Jockey[] = {251}; // the jockey's trainer in KS and NK
constexpr std::size_t Master[] = {11};  // CH and NC
} // namespace

int TRbtreeCDCH::Compare(const char* a, const char* b) const
{
    return CompareBytes(a + RecCD::OldCode.Offset, b + RecCD::OldCode.Offset, 5);
}

std::span<const std::size_t> TRbtreeCDCH::CodePositions(std::string_view kind) const
{
    if (kind == "SE") return SE;
    if (kind == "NS") return NS;
    if (kind == "KS" || kind == "NK") return Jockey;
    if (kind == "CH" || kind == "NC") return Master;
    return {};
}
