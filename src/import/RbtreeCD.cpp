/*
 * Collects code-change records in a tree ordered by old code, then name, and overwrites codes
 * inside data-file records. Add passes a record to Merge; ChangeRecord takes the places to rewrite
 * from CodePositions and asks Find about each. The base class gives no positions, so derived
 * classes must supply them before anything is rewritten.
 */
#include "import/RbtreeCD.h"

#include <cstring>

#include "foundation/UnitSjis.h"
#include "platform/RunHooks.h"

TRbtreeCD::TRbtreeCD() : TRbtree(RecCD::Length, '0'), FKey(RecCD::Length, '0') {}

int TRbtreeCD::Compare(const char* a, const char* b) const
{
    int c = CompareBytes(a + RecCD::OldCode.Offset, b + RecCD::OldCode.Offset, RecCD::OldCode.Width);
    if (c != 0) return c;
    return CompareBytes(a + RecCD::Name.Offset, b + RecCD::Name.Offset, RecCD::Name.Width);
}

void TRbtreeCD::CopyData(char* target, const char* source) const
{
    std::memcpy(target, source, RecCD::Length);
}

// Equal and later stored dates both give 0; the sign of CompareBytes is reduced to "older" or "not
// older".
int TRbtreeCD::CompareDate(const char* stored, const char* candidate) const
{
    const TRecordField& d = RecHeader::MakeDate;
    return CompareBytes(stored + d.Offset, candidate + d.Offset, d.Width) < 0 ? -1 : 0;
}

void TRbtreeCD::VisitNode(TNode* node)
{
    if (!Hooks()) return;
    const std::string_view rec(node->Data, RecCD::Length);
    Hooks()->Log(std::string(RecCD::OldCode.Of(rec)));
    Hooks()->Log(std::string(RecCD::NewCode.Of(rec)));
    Hooks()->Log(SjisToUtf8(TrimSjis(RecCD::Name.Of(rec))));
}

const char* TRbtreeCD::Add(const char* record)
{
    return Merge(record)->Data;
}

const char* TRbtreeCD::Find(std::string_view code)
{
    std::memset(FKey.data(), '0', FKey.size());
    std::memcpy(FKey.data() + RecCD::OldCode.Offset, code.data(), std::min(code.size(), RecCD::OldCode.Width));
    return Search(FKey.data())->Data;
}

std::span<const std::size_t> TRbtreeCD::CodePositions(std::string_view) const
{
    return {};
}

int TRbtreeCD::ChangeRecord(std::string_view kind, char* record)
{
    if (!HasChanges()) return 0;
    int written = 0;
    const std::size_t width = CodeWidth();
    for (std::size_t x : CodePositions(kind)) {
        const char* e = Find(std::string_view(record + x, width));
        if (!IsFound(e)) continue;
        // Copies just the code width, so with five bytes the record's following byte stays as it
        // was.
        std::memcpy(record + x, e + RecCD::NewCode.Offset, width);
        ++written;
    }
    return written;
}
