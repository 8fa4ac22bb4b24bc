#include "betting/ClassHaibun.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "foundation/ClassErrorLog.h"

namespace {

constexpr const char* Process = "資金配分クラス - 均等払戻配分";

} // namespace

void THaibun::SetCount(int count)
{
    HaibunInfo.assign(count > 0 ? static_cast<std::size_t>(count) : 0, _HaibunInfo{});
}

void THaibun::SetOdds(int index, bool selected, double odds)
{
    if (index < 0 || static_cast<std::size_t>(index) >= HaibunInfo.size()) return;
    _HaibunInfo& h = HaibunInfo[index];
    h.Selected = selected;
    if (odds > 0 && std::isfinite(odds))
        h.Odds = odds;
    else
        h.Selected = false;
}

std::int64_t THaibun::GetKingaku(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= HaibunInfo.size()) return 0;
    return HaibunInfo[index].Kingaku;
}

namespace {

// The payout of a stake at odds given in tenths, exactly: tenths × stake / 10.
std::int64_t Payout(std::int64_t stake, std::int64_t tenths)
{
    return static_cast<std::int64_t>(static_cast<__int128>(stake) * tenths / 10);
}

} // namespace

int THaibun::KintoHaibun(std::int64_t total)
{
    try {
        std::int64_t c = 0;
        for (const _HaibunInfo& h : HaibunInfo)
            c += h.Selected ? 1 : 0;
        if (c == 0) {
            if (ErrorLog) ErrorLog->WriteError(-900, Process, "配分すべき買い目がありません", "");
            return -900;
        }
        if (c * 100 >= total) {
            for (_HaibunInfo& h : HaibunInfo)
                if (h.Selected) h.Kingaku = 100;
            return 0;
        }
        // Stakes and payouts are whole yen in 64 bits, the odds whole tenths (as the
        // payout takes them); only the proportional shares are fractions.
        const std::size_t n = HaibunInfo.size();
        std::vector<std::int64_t> tenths(n, 0);
        std::vector<long double> share(n, 0.0L);
        long double s = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (HaibunInfo[i].Selected) {
                tenths[i] = std::max<std::int64_t>(1, std::llround(HaibunInfo[i].Odds * 10.0));
                s += 1.0L / HaibunInfo[i].Odds;
            }
        long double w = 0;
        for (std::size_t i = 0; i < n; ++i) {
            _HaibunInfo& h = HaibunInfo[i];
            h.Kingaku = h.Selected ? 100 : 0;
            share[i] = h.Selected ? (1.0L / h.Odds) / s - 100.0L / static_cast<long double>(total) : 0.0L;
            h.Share = static_cast<double>(share[i]);
            if (share[i] > 0) w += 1.0L / h.Odds;
        }
        const std::int64_t r = total - c * 100;
        std::int64_t hundreds = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!(share[i] > 0)) continue;
            share[i] = (1.0L / HaibunInfo[i].Odds) / w;
            HaibunInfo[i].Share = static_cast<double>(share[i]);
            const std::int64_t k =
                static_cast<std::int64_t>(std::floor(static_cast<long double>(r) * share[i] / 100.0L));
            HaibunInfo[i].Kingaku = 100 + 100 * std::clamp<std::int64_t>(k, 0, r / 100);
            hundreds += HaibunInfo[i].Kingaku / 100 - 1;
        }
        // A share rounded up past a whole hundred could hand out more than the rest:
        // such hundreds come back from the rows that would pay the most.
        while (hundreds > r / 100) {
            std::size_t top = n;
            for (std::size_t i = 0; i < n; ++i)
                if (share[i] > 0 && HaibunInfo[i].Kingaku > 100 &&
                    (top == n ||
                     Payout(HaibunInfo[i].Kingaku, tenths[i]) > Payout(HaibunInfo[top].Kingaku, tenths[top])))
                    top = i;
            HaibunInfo[top].Kingaku -= 100;
            --hundreds;
        }
        std::int64_t rest = total;
        for (const _HaibunInfo& h : HaibunInfo)
            rest -= h.Kingaku;
        // Each pass gives 100 yen to the row whose payout with it is the smallest, the
        // first such row on a tie.
        while (rest > 0) {
            std::size_t best = n;
            std::int64_t lowest = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (!(share[i] > 0)) continue;
                const std::int64_t pay = Payout(HaibunInfo[i].Kingaku + 100, tenths[i]);
                if (best == n || pay < lowest) {
                    lowest = pay;
                    best = i;
                }
            }
            if (best == n) throw std::runtime_error("no row takes the rest");
            HaibunInfo[best].Kingaku += 100;
            rest -= 100;
        }
        return 0;
    } catch (const std::exception&) {
        if (ErrorLog) ErrorLog->WriteError(-999, Process, "資金配分例外エラー", "");
        return -999;
    }
}
