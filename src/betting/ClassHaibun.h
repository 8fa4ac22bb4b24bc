#pragma once

#include <cstdint>
#include <vector>

// One row of the equal-payout distribution.
struct _HaibunInfo
{
    bool Selected = false;
    double Odds = 0.0;
    double Share = 0.0;
    std::int64_t Kingaku = 0; // yen
};

// Distributes a total stake over the points of the bet list so that each pays out
// about the same if it wins; stakes are multiples of 100 yen, at least 100 per point.
class THaibun
{
public:
    std::vector<_HaibunInfo> HaibunInfo;

    void SetCount(int count);
    // A row without odds above 0 never takes part.
    void SetOdds(int index, bool selected, double odds);
    // 0; -900 when no row takes part; -999 when an exception occurred. Both are
    // reported through the error log. Any total a stake input allows works, with odds
    // up to 9999.9: stakes and payouts are exact 64-bit yen.
    int KintoHaibun(std::int64_t total);
    std::int64_t GetKingaku(int index) const;
};
