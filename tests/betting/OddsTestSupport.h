#pragma once

#include <string>
#include <vector>

#include "foundation/UnitGeneralFormat.h"
#include "store/ClassReadStructure.h"
#include "support/RaceFixture.h"

// Races of the odds view's tests, on the sample day, written by the real writers.
namespace OddsFixture
{
inline const std::string BigKey = "202401060611";    // 18 runners, odds of every bet type
inline const std::string SmallKey = "202401060601";  // 5 runners before the draw, no odds
inline const std::string TwelveKey = "202401060602"; // 12 runners, odds of every bet type
inline const std::string OverKey = "202401060603";   // 22 registered, numbers past 18

// The frames of an 18-runner field: six of two, then two of three.
inline int Frame18(int umaban)
{
    return umaban <= 12 ? (umaban + 1) / 2 : umaban <= 15 ? 7 : 8;
}

// An odds text of tenths as the grids write it ("%6.1f" unless told).
inline std::string Tenths(int tenths, int width = 6)
{
    return FormatFixed(tenths / 10.0, 1, width);
}
} // namespace OddsFixture

class TOddsStoreFixture : public TRaceStoreFixture
{
public:
    TOddsStoreFixture() { SetReadStructure(Rs.get()); }
    ~TOddsStoreFixture() { SetReadStructure(nullptr); }

    // The four races; with payout, the 18-runner race's HR record: win 7, a dead heat
    // of four in place, frames 1-2, quinella 1-2, wide 1-2 1-3 2-3, exacta 2-1, trio
    // 1-2-3, trifecta 2-1-3.
    void BuildOddsSample(bool payout = false)
    {
        using namespace RaceFixture;
        using namespace OddsFixture;
        std::vector<std::string> recs;
        auto race = [&](const std::string& key, int registered) {
            TRecordBuilder ra = RaceRA(key, registered);
            ra.Set(RecRA::Ryakusyo6, Utf8ToSjis("テスト記念"));
            recs.push_back(ra.Str());
        };
        race(BigKey, 18);
        for (int u = 1; u <= 18; ++u) {
            // Runner records of a run race carry the win popularity; horse 18 has none.
            TRecordBuilder se = RunnerSE(BigKey, Frame18(u), u, "20211" + Num(u, 5), "テストホース" + Num(u, 2), '7');
            if (u < 18) se.Set(RecSE::Ninki, Num(u, 2));
            recs.push_back(se.Str());
        }
        for (const char* kind : {"O1", "O2", "O3", "O4", "O5", "O6"}) {
            std::string line = FieldOdds(kind, BigKey, 18);
            // Horse 18 has no win odds.
            if (std::string(kind) == "O1") SetOddsEntry(line, RecOddsLine::Tansyo, 17, std::string(8, ' '));
            recs.push_back(line);
        }
        race(SmallKey, 5);
        for (int u = 1; u <= 5; ++u)
            recs.push_back(RunnerSE(SmallKey, 0, 0, "20212" + Num(u, 5), "ミドリ" + Num(u, 2)).Str());
        race(TwelveKey, 12);
        for (int u = 1; u <= 12; ++u)
            recs.push_back(RunnerSE(TwelveKey, WakuOf(12, u), u, "20213" + Num(u, 5), "アオ" + Num(u, 2)).Str());
        for (const char* kind : {"O1", "O2", "O3", "O4", "O5", "O6"})
            recs.push_back(FieldOdds(kind, TwelveKey, 12));
        race(OverKey, 22);
        for (int u = 1; u <= 17; ++u)
            recs.push_back(RunnerSE(OverKey, Frame18(u), u, "20214" + Num(u, 5), "オーバー" + Num(u, 2)).Str());
        recs.push_back(RunnerSE(OverKey, 8, 25, "2021400025", "オーバー18").Str());
        recs.push_back(RunnerSE(OverKey, 8, 26, "2021400026", "オーバー19").Str());
        if (payout) {
            TRecordBuilder hr("HR");
            hr.Kubun('2').Race(BigKey);
            hr.Set(RecHR::TorokuTosu, "18");
            hr.Set(RecHR::Tansyo.Kumi(0), "07");
            for (int i = 0; i < 4; ++i)
                hr.Set(RecHR::Fukusyo.Kumi(i), Num(i + 1, 2));
            hr.Set(RecHR::Wakuren.Kumi(0), "12");
            hr.Set(RecHR::Umaren.Kumi(0), "0102");
            hr.Set(RecHR::Wide.Kumi(0), "0102").Set(RecHR::Wide.Kumi(1), "0103").Set(RecHR::Wide.Kumi(2), "0203");
            hr.Set(RecHR::Wide.Kumi(3), "0000");
            hr.Set(RecHR::Umatan.Kumi(0), "0201");
            hr.Set(RecHR::Sanrenpuku.Kumi(0), "010203");
            hr.Set(RecHR::Sanrentan.Kumi(0), "020103");
            recs.push_back(hr.Str());
        }
        Store(recs);
    }

    std::string RA(const std::string& key)
    {
        std::string ra;
        Rs->LookupRA(key, ra);
        return ra;
    }
};
