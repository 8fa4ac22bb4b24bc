#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "store/UnitRecordTeigi.h"
#include "store/Rbtree.h"

// The code-change record CD of the local service (91 bytes with CR LF): the kind of
// code changed ("KS" jockey, "CH" trainer, "BN" owner), the new and the old code and
// the name. Jockey and trainer codes use the first five of the six bytes.
namespace RecCD {
inline constexpr std::size_t Length = 91;
inline constexpr TRecordField CodeKind{11, 2};
inline constexpr TRecordField NewCode{13, 6};
inline constexpr TRecordField OldCode{19, 6};
inline constexpr TRecordField Name{25, 64};
} // namespace RecCD

// The code changes of one kind of code, collected during the local code update, and
// the rewriting of those codes inside the records of the stored data files. One
// record per old code: a later creation date replaces, on equal dates the first stays.
class TRbtreeCD : public TRbtree
{
public:
    TRbtreeCD();

    // Old codes, then names.
    int Compare(const char* a, const char* b) const override;
    void CopyData(char* target, const char* source) const override;
    // -1 when the stored record is older than the candidate.
    int CompareDate(const char* stored, const char* candidate) const override;
    // Three log lines: old code, new code, name.
    void VisitNode(TNode* node) override;
    std::string ClassName() const override { return "TRbtreeCD"; }

    // Adds a CD record (at least 91 bytes); gives the record now stored under its key.
    const char* Add(const char* record);
    // The stored record whose old code matches (six bytes given), or the sentinel's
    // block (see IsFound).
    const char* Find(std::string_view code);
    bool IsFound(const char* entry) const { return entry != Sentinel()->Data; }
    bool HasChanges() const { return Count() > 0; }

    // Rewrites this tree's codes inside one record of a data file of the kind ("SE"
    // for SE and SD files, "NS", "KS", "NK", "CH", "NC"), in memory. Gives the number
    // of codes written; 0 for an empty tree or a kind without positions.
    virtual int ChangeRecord(std::string_view kind, char* record);

protected:
    // Where this tree's codes stand in a record of the kind.
    virtual std::span<const std::size_t> CodePositions(std::string_view kind) const;
    // Bytes of a code: five for jockeys and trainers, six for owners.
    virtual std::size_t CodeWidth() const { return 5; }

private:
    std::string FKey; // search block
};
