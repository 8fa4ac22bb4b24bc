#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/UnitSjis.h"
#include "store/ClassSortFileName.h"
#include "store/UnitRecordTeigi.h"

// Small helpers both the central and the local writer use alike.
namespace TableHelpers {

inline std::int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A record the writer cannot store because the index is out of step with its data
// file: the kind is flagged for the rebuild of the next import, the run does not count
// as whole (failed is set, so the from-time stays and the record comes again), and
// the record is refused with the reason.
[[noreturn]] inline void RaiseOutOfStep(const char* flag, const std::string& what, bool& failed)
{
    SetImportFlag(flag, true);
    failed = true;
    throw std::runtime_error(what + "; index " + flag + " flagged for rebuild");
}

// A record (CP932) as a log text: without its line end, in UTF-8.
inline std::string LogText(std::string_view cp932)
{
    while (!cp932.empty() && (cp932.back() == '\n' || cp932.back() == '\r'))
        cp932.remove_suffix(1);
    return SjisToUtf8(cp932);
}

inline bool IsOrdinaryKubun(std::string_view rec)
{
    return rec.size() > 2 && rec[2] >= '1' && rec[2] <= '9';
}

// The key fields of a record laid end to end in out; returns their length.
inline std::size_t ComposeKey(const char* rec, std::span<const TRecordField> keys, char* out)
{
    std::size_t n = 0;
    for (const TRecordField& f : keys) {
        std::memcpy(out + n, rec + f.Offset, f.Width);
        n += f.Width;
    }
    return n;
}

} // namespace TableHelpers
