#pragma once

#include <cstdint>
#include <string>

#include "store/RbtreeBynaryIndex.h"

// Position index of the offspring records of an SK1 year file (4694 bytes), used by
// the deletion of old horses. One entry per pedigree number (bytes 0-9): of several
// records the newest stays, by the record's creation date (bytes 13-20), then the
// first day of the sale (4665-4672), then the sale record's date (4497-4504); a sale
// field that begins with a blank counts as 0. The entry keeps the creation date in
// MakeDate, the sale start in Day and the sale record's date in Code.
//
// Only BuildIndexExcept of this class fills the tree: call it on the class itself.
class TRbtreeBynaryIndexSG : public TRbtreeBynaryIndex
{
public:
    TRbtreeBynaryIndexSG();

    int CompareDate(const char* stored, const char* candidate) const override;

    // Fills the tree from the file, leaving out every record whose creation date lies
    // in [from, to]. The file is read once, front to back. A missing file raises.
    void BuildIndexExcept(const std::string& path, std::uint32_t from, std::uint32_t to);
    // Fills an entry from a whole record.
    void ParseKey(const char* record, TIndexEntry* entry) const;
};
