#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "betting/UnitIpatUtility.h"
#include "betting/UnitKaimeIchiran.h"

// Turning a composed bet (bet type, buying method, multi, up to three rows of marked
// numbers) into single points, as the bet list inserts them.

// One row of marks: index x - 1 is non-zero when number x is marked. For 枠連 the
// numbers are frames, and index 8 of row 1 is the "ｿﾞﾛ" mark (pairs within a frame).
using TBanRow = std::array<std::uint8_t, 18>;

// Buying method codes, as the bet input hands them over.
enum THoshikiCode : int
{
    hsBox = 0,
    hsNagashi1 = 1,     // one axis, limited partners
    hsSoNagashi1 = 2,   // one axis, every running partner
    hsNagashi2 = 3,     // two axes (３連複) or first and second place (３連単), limited
    hsSoNagashi2 = 4,   // the same with every running partner
    hsNagashi2nd = 5,   // 馬単: the axis second, limited
    hsSoNagashi2nd = 6, // 馬単: the axis second, every running partner
    hsFormation = 7,
};

inline constexpr const char* NoKaimeMessage = "買い目が指定されていないか、または有効な買い目がありません";

// The registered runners the rows can name: at most the 18 numbers of a row.
int KaimeHorseCount(const _RaceInfo& race);
// Runs unless its abnormality code is 1, 2 or 3 (cancelled, excluded, scratched).
bool KaimeHorseRuns(const _RaceInfo& race, int horse);

// Each gives its points in key order (first number, then second, then third), every
// combination once. Numbers a bet type does not have are 0.
std::vector<TTohyoPoint> ExpandTanFuku(const TKaimeRace& race, int betType, const TBanRow& row1);
std::vector<TTohyoPoint> ExpandWakuren(const TKaimeRace& race, int code, const TBanRow& row1, const TBanRow& row2);
// 馬連 and ワイド.
std::vector<TTohyoPoint> ExpandUmaren(const TKaimeRace& race, int betType, int code, const TBanRow& row1,
                                      const TBanRow& row2);
std::vector<TTohyoPoint> ExpandUmatan(const TKaimeRace& race, int code, bool multi, const TBanRow& row1,
                                      const TBanRow& row2);
std::vector<TTohyoPoint> ExpandSanrenpuku(const TKaimeRace& race, int code, const TBanRow& row1, const TBanRow& row2,
                                          const TBanRow& row3);
std::vector<TTohyoPoint> ExpandSanrentan(const TKaimeRace& race, int code, bool multi, const TBanRow& row1,
                                         const TBanRow& row2, const TBanRow& row3);

// The routine of the bet type; no point for a bet type outside 1 to 8.
std::vector<TTohyoPoint> ExpandKaimePoints(const TKaimeRace& race, int betType, int code, bool multi,
                                           const TBanRow& row1, const TBanRow& row2, const TBanRow& row3);
