#include "races/UnitRaceWalk.h"

#include "store/ClassReadStructure.h"

int WalkRaceSD(TReadStructure& rs, std::string_view raceKey,
               const std::function<bool(const char* entry, std::int64_t row)>& visit)
{
    raceKey = raceKey.substr(0, 12);
    // A key of the race alone sorts before every 24-byte entry of the race, so the
    // lower bound never lands on an exact hit.
    std::int64_t n = rs.LocateSD(raceKey);
    if (n < 0) return -902;
    int visited = 0;
    for (const char* e; (e = rs.fsSDIdx.Entry(n)) != nullptr; ++n) {
        std::string_view entry(e, IdxLayout::SD.Width);
        if (IdxSD::RaceKey.Of(entry) != raceKey) break;
        if (!IdxSD::Row.IsDigits(entry)) break;
        ++visited;
        if (!visit(e, IdxSD::Row.AsInt(entry))) break;
    }
    return visited == 0 ? -902 : visited;
}
