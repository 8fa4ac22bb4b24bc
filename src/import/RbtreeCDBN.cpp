/*
 * Fills in the owner code of "SE" records that carry "000000", using the owner's name.
 * ChangeRecord hands the name to FindByName, which searches with a prepared key, and a hit
 * supplies the new code. Other kinds and records with a code already set are left unchanged.
 */
#include "import/RbtreeCDBN.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::string_view NoCode = "000000";
constexpr TRecordField SEOwnerCode{98, 6};
constexpr TRecordField SEOwnerName{104, 64};

bool IsNoCode(const char* rec)
{
    return std::memcmp(rec + RecCD::OldCode.Offset, NoCode.data(), NoCode.size()) == 0;
}
} // namespace

TRbtreeCDBN::TRbtreeCDBN() : FKey(RecCD::Length, '0') {}

int TRbtreeCDBN::Compare(const char* a, const char* b) const
{
    int c = CompareBytes(a + RecCD::Name.Offset, b + RecCD::Name.Offset, RecCD::Name.Width);
    // If either side has no code, equal names are enough for a match; this lets a search with
    // "000000" meet an entry with a real old code.
    if (c != 0 || IsNoCode(a) || IsNoCode(b)) return c;
    return CompareBytes(a + RecCD::OldCode.Offset, b + RecCD::OldCode.Offset, RecCD::OldCode.Width);
}

const char* TRbtreeCDBN::FindByName(std::string_view code, std::string_view name)
{
    std::memset(FKey.data(), '0', FKey.size());
    std::memcpy(FKey.data() + RecCD::OldCode.Offset, code.data(), std::min(code.size(), RecCD::OldCode.Width));
    // Blanks pad a name shorter than 64 bytes.
    std::memset(FKey.data() + RecCD::Name.Offset, ' ', RecCD::Name.Width);
    std::memcpy(FKey.data() + RecCD::Name.Offset, name.data(), std::min(name.size(), RecCD::Name.Width));
    return Search(FKey.data())->Data;
}

int TRbtreeCDBN::ChangeRecord(std::string_view kind, char* record)
{
    if (!HasChanges() || kind != "SE") return 0;
    if (std::memcmp(record + SEOwnerCode.Offset, NoCode.data(), NoCode.size()) != 0) return 0;
    const char* e = FindByName(NoCode, std::string_view(record + SEOwnerName.Offset, SEOwnerName.Width));
    if (!IsFound(e)) return 0;
    std::memcpy(record + SEOwnerCode.Offset, e + RecCD::NewCode.Offset, SEOwnerCode.Width);
    return 1;
}
