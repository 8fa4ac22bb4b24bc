#include "betting/ClassHaibun.h"

#include <cmath>
#include <stdexcept>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneralFormat.h"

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
        double s = 0;
        for (const _HaibunInfo& h : HaibunInfo)
            if (h.Selected) s += 1.0 / h.Odds;
        double w = 0;
        for (_HaibunInfo& h : HaibunInfo) {
            if (h.Selected) {
                h.Kingaku = 100;
                h.Share = (1.0 / h.Odds) / s - 100.0 / static_cast<double>(total);
            } else {
                h.Kingaku = 0;
                h.Share = 0;
            }
            if (h.Share > 0) w += 1.0 / h.Odds;
        }
        const std::int64_t r = total - c * 100;
        for (_HaibunInfo& h : HaibunInfo) {
            if (!(h.Share > 0)) continue;
            h.Share = (1.0 / h.Odds) / w;
            h.Kingaku = 100 + 100 * static_cast<std::int64_t>(std::floor(static_cast<double>(r) * h.Share / 100.0));
        }
        std::int64_t rest = total;
        for (const _HaibunInfo& h : HaibunInfo)
            rest -= h.Kingaku;
        // Each pass gives 100 yen to the row whose payout with it is the smallest; a
        // pass that finds no row (no share left, broken odds) ends the distribution.
        while (rest > 0) {
            _HaibunInfo* best = nullptr;
            std::int64_t lowest = 999999999999;
            for (_HaibunInfo& h : HaibunInfo) {
                if (!(h.Share > 0)) continue;
                const std::int64_t pay = CalcVirtualPayout(h.Kingaku + 100, h.Odds);
                if (pay < lowest) {
                    lowest = pay;
                    best = &h;
                }
            }
            if (!best) throw std::runtime_error("no row takes the rest");
            best->Kingaku += 100;
            rest -= 100;
        }
        return 0;
    } catch (const std::exception&) {
        if (ErrorLog) ErrorLog->WriteError(-999, Process, "資金配分例外エラー", "");
        return -999;
    }
}
