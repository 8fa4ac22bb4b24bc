/*
 * Finds the run a horse made before a given race and gathers the records that describe it.
 * OpenZensoFiles must come first, because race, payout, trainer and horse records are read only
 * while the flag of their file is set; the destructor closes what was opened. A lookup lists the
 * horse's SE records once, keeps them as short run entries per horse, walks back from the given
 * race to the nearest counted run, reads that run's full record and takes the other records from
 * its fields.
 */
#include "search/ClassRaceResultZenso.h"

#include <algorithm>

#include "foundation/UnitGeneralFormat.h"
#include "store/ClassReadStructure.h"
#include "store/UnitRecordTeigi.h"

namespace {

namespace SE {
constexpr TRecordField Kubun{2, 1}, Year{11, 4}, MonthDay{15, 4}, Course{19, 2}, RaceNum{25, 2}, Umaban{28, 2};
constexpr TRecordField Ketto{30, 10}, Syozoku{84, 1}, ChokyosiCode{85, 5}, Ijo{331, 1};
} // namespace SE

// Joins year (4), month and day (4), course (2) and race number (2) into the 12 characters that
// TRun::Key and the raceKey argument also use.
std::string RaceKey(std::string_view se)
{
    std::string key(SE::Year.Of(se));
    key.append(SE::MonthDay.Of(se)).append(SE::Course.Of(se)).append(SE::RaceNum.Of(se));
    return key;
}

} // namespace

TZensoFinder::TZensoFinder(TReadStructure& rs) : FRs(rs)
{
}

TZensoFinder::~TZensoFinder()
{
    CloseZensoFiles();
}

int TZensoFinder::OpenZensoFiles()
{
    FRA = FRs.OpenRA() == 0;
    if (!FRA) return 1;
    FHR = FRs.OpenHR() == 0;
    if (!FHR) return 2;
    // One horse file is enough: code 3 needs both to fail, and FindPrevious checks the flag of the
    // one it wants.
    FUM = FRs.OpenUM() == 0;
    FNU = FRs.OpenNU() == 0;
    if (!FUM && !FNU) return 3;
    FNC = FRs.OpenNC() == 0;
    return 0;
}

void TZensoFinder::CloseZensoFiles()
{
    if (FRA) FRs.CloseRA();
    if (FHR) FRs.CloseHR();
    if (FUM) FRs.CloseUM();
    if (FNU) FRs.CloseNU();
    if (FNC) FRs.CloseNC();
    FRA = FHR = FUM = FNU = FNC = false;
}

// The reference stays valid while other horses are added, since std::unordered_map does not move
// its elements. A horse without runs is kept too, as an empty vector.
const std::vector<TZensoFinder::TRun>& TZensoFinder::Runs(const std::string& ketto)
{
    auto it = FRuns.find(ketto);
    if (it != FRuns.end()) return it->second;
    std::vector<std::string> list;
    FRs.ListSE(ketto, list);
    std::vector<TRun> runs;
    runs.reserve(list.size());
    for (const std::string& se : list) {
        TRun r{};
        const std::string key = RaceKey(se);
        std::copy_n(key.begin(), std::min<size_t>(key.size(), 12), r.Key.begin());
        const std::string_view umaban = SE::Umaban.Of(se);
        std::copy_n(umaban.begin(), std::min<size_t>(umaban.size(), 2), r.Umaban.begin());
        const std::string_view kubun = SE::Kubun.Of(se);
        r.Kubun = kubun.empty() ? ' ' : kubun[0];
        const bool hasNumber = StrToIntDef(umaban, 0) != 0;
        const int ijo = StrToIntDef(SE::Ijo.Of(se), 0);
        r.Target = hasNumber && r.Kubun != '9';
        // With a horse number and kubun 7, ijo 4 counts and ijo 1 does not.
        r.Counted = hasNumber && r.Kubun != '1' && r.Kubun != '2' && r.Kubun != '9' && !(ijo >= 1 && ijo <= 3);
        runs.push_back(r);
    }
    FLastKetto = ketto;
    FLastList = std::move(list);
    return FRuns.emplace(ketto, std::move(runs)).first->second;
}

// Uses FLastList when this horse was listed last, else the index. The kubun is compared as well,
// because race key and horse number alone can fit two records.
bool TZensoFinder::ReadRun(const std::string& ketto, const TRun& run, std::string& se)
{
    auto matches = [&](std::string_view rec) {
        return RaceKey(rec) == std::string_view(run.Key.data(), 12) &&
               SE::Umaban.Of(rec) == std::string_view(run.Umaban.data(), 2) && SE::Kubun.Of(rec).size() == 1 &&
               SE::Kubun.Of(rec)[0] == run.Kubun;
    };
    if (ketto != FLastKetto) {
        // One lookup by key; a second run of the horse with the same key falls back to the list.
        const std::string key = ketto + std::string(run.Key.data(), 12) + std::string(run.Umaban.data(), 2);
        const std::int64_t row = FRs.FindSE(key);
        if (row >= 0 && FRs.OpenSE(ketto) == 0) {
            const int r = FRs.ReadSE(row, se);
            FRs.CloseSE();
            if (r == 0 && matches(se)) return true;
        }
        FLastList.clear();
        FRs.ListSE(ketto, FLastList);
        FLastKetto = ketto;
    }
    for (const std::string& rec : FLastList)
        if (matches(rec)) return se = rec, true;
    return false;
}

bool TZensoFinder::FindPrevious(const std::string& ketto, const std::string& raceKey, TZensoRecords& out)
{
    out = {};
    const std::vector<TRun>& runs = Runs(ketto);
    size_t i = 0;
    while (i < runs.size() && !(runs[i].Target && std::string_view(runs[i].Key.data(), 12) == raceKey))
        ++i;
    if (i == runs.size()) return false;
    const TRun* previous = nullptr;
    // The test comes before the decrement, so i = 0 ends the loop at once and the unsigned index
    // never wraps.
    for (size_t j = i; j-- > 0;)
        if (runs[j].Counted) {
            previous = &runs[j];
            break;
        }
    if (!previous || !ReadRun(ketto, *previous, out.SE)) return false;

    const std::string key = RaceKey(out.SE);
    if (!FRA) return false;
    const std::int64_t ra = FRs.FindRA(key);
    if (ra < 0 || FRs.ReadRA(ra, out.RA) != 0) return false;
    if (FHR) {
        const std::int64_t hr = FRs.FindHR(key);
        // A missing payout only leaves HR empty; the lookup goes on.
        if (hr < 0 || FRs.ReadHR(hr, out.HR) != 0) out.HR.clear();
    }
    if (SE::Syozoku.Of(out.SE) == "3" && FNC) {
        if (FRs.SearchNC(SE::ChokyosiCode.Of(out.SE), out.NC) != 0) out.NC.clear();
    }
    const std::string horse(SE::Ketto.Of(out.SE));
    // Course 05 takes the horse from UM, course 42 from NU.
    if (StrToIntDef(SE::Course.Of(out.SE), 0) > 10) {
        const std::int64_t row = FNU ? FRs.FindNU(horse) : -1;
        return row >= 0 && FRs.ReadNU(row, out.NU) == 0;
    }
    const std::int64_t row = FUM ? FRs.FindUM(horse) : -1;
    return row >= 0 && FRs.ReadUM(row, out.UM) == 0;
}
