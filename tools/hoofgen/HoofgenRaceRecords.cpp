#include "HoofgenRaceRecords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

// The race-bound records: race, runner, odds, payout, vote and the other kinds of a race.

namespace fs = std::filesystem;

namespace Hoofgen {

TRaceRecords::TRaceRecords(TFeedWriter& jv, TFeedWriter& nv, TRaceModel& model, const TPeopleNames& names,
                           const QDate& base, std::string root)
    : FJV(jv), FNV(nv), FModel(model), FNames(names), FBase(base), FRoot(std::move(root))
{
}

std::string TRaceRecords::RaceStamp(const TRaceInfo& r) const
{
    if (r.Date < FBase) return D8(r.Date) + (r.Central ? "180000" : "210000");
    if (r.Date == FBase) return Now(FBase, r.Central);
    if (!BeforeDraw(r)) return D8(r.Date.addDays(-1)) + "110000";
    return D8(r.Date.addDays(-3)) + "120000";
}

char TRaceRecords::EntryKubun(const TRaceInfo& r) const
{
    return r.Cancelled ? '9' : r.Finished ? '7' : BeforeDraw(r) ? '1' : '2';
}

void TRaceRecords::Write(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n,
                         const std::array<int, 18>& order, std::uint64_t seed, int winTime,
                         const std::vector<int>& courseJockeys, int notEntered)
{
    if (!r.Cancelled) AddKijunTime(r, seed, winTime);
    const std::string date = D8(r.Date);
    TFeedWriter& w = r.Central ? FJV : FNV;
    const std::string stamp = RaceStamp(r);
    // Final odds of the last two weeks, so that feeds of a week each, taken one after
    // the other, hold the same odds as one feed of their two weeks.
    const bool recent = r.Date >= FBase.addDays(-14) && r.Date <= FBase.addDays(1);
    const bool sokuhoDay = r.Date >= FBase.addDays(-1) && r.Date <= FBase.addDays(r.Central ? 2 : 3) && !BeforeDraw(r);

    RARecord(r, run, n, order);
    w.Add("RACE", date, stamp, FRec);
    if (sokuhoDay) w.Add("RT/0B15/" + date, date, stamp, FRec);
    if (r.Date == FBase && r.Finished) w.Add("RT/0B12/" + date, date, stamp, FRec);
    for (int i = 0; i < n; ++i) {
        SERecord(r, run, n, order, i);
        w.Add("RACE", date, stamp, FRec);
        if (sokuhoDay) w.Add("RT/0B15/" + date, date, stamp, FRec);
        if (r.Date == FBase && r.Finished) w.Add("RT/0B12/" + date, date, stamp, FRec);
    }
    if (r.Finished) {
        HRRecord(r, run, n);
        w.Add("RACE", date, stamp, FRec);
        if (sokuhoDay) w.Add("RT/0B15/" + date, date, stamp, FRec);
        if (r.Date == FBase) w.Add("RT/0B12/" + date, date, stamp, FRec);
        if (r.Date >= FBase.addDays(-2)) {
            VoteRecord(r, run, n, "H1");
            w.Add("RACE", date, stamp, FRec);
            VoteRecord(r, run, n, "H6");
            w.Add("RACE", date, stamp, FRec);
        }
    }
    if (recent && !r.Cancelled) {
        // Final odds of recent races go with the stored data; the odds of the base day
        // and later days come realtime.
        std::string folder = r.Date < FBase ? std::string("RACE") : "RT/0B30/" + RaceKey12(r);
        for (int kind = 1; kind <= 6; ++kind) {
            OddsRecord(r, run, n, kind);
            w.Add(folder, date, stamp, FRec);
        }
    }
    if (r.Central && r.Finished && r.Date >= FBase.addDays(-30)) FVideo.push_back(RaceKey12(r));
    if (r.Central && sokuhoDay) MiningRecords(r, run, n);
    if (r.Date == FBase) Realtime(r, run, n, courseJockeys);
    if (notEntered >= 0) {
        JGRecord(r, run[0], notEntered);
        w.Add("RACE", date, stamp, FRec);
    }
    if (r.Central && r.RaceNo == 11 && r.Date >= FBase.addDays(-7)) {
        TKRecord(r, run, n);
        QDate sat = r.Date.addDays(6 - r.Date.dayOfWeek());
        w.Add("TOKU", D8(sat), D8(r.Date.addDays(-3)) + "120000", FRec);
    }
    if (r.Central && r.RaceNo == 11 && r.Date.dayOfWeek() == 7 && r.Course == 5) {
        WFRecord(r);
        w.Add("RACE", date, stamp, FRec);
    }
    if (r.Central && r.RaceNo == 11) NoteRecord(r, run[order[0]]);
}

void TRaceRecords::Overseas(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n,
                            const std::array<int, 18>& order, const std::string& title)
{
    const std::string date = D8(r.Date), stamp = RaceStamp(r);
    // The race record of a race at home, then what a race abroad lacks: laps, prize
    // money in yen and the edition of a Japanese graded race.
    RARecord(r, run, n, order);
    FRec.Char(2, 'B');
    FRec.Put(32, title, 60);
    FRec.Put(572, title, 20);
    FRec.Put(592, title, 12);
    FRec.Num(611, 3, 0);
    for (int p = 0; p < 7 + 5 + 5 + 3; ++p)
        FRec.Num(713 + 8 * p, 8, 0);
    for (int i = 0; i < 25; ++i)
        FRec.Num(890 + 3 * i, 3, 0);
    FJV.Add("RACE", date, stamp, FRec);
    for (int i = 0; i < n; ++i) {
        const TRunner& h = run[i];
        if (h.BirthYear == 0) continue;
        SERecord(r, run, n, order, i);
        FRec.Char(2, 'B');
        // Not weighed, no betting at home, no prize in yen; corners not delivered.
        FRec.Num(324, 3, 0);
        FRec.Put(327, "    ");
        for (int c = 0; c < 4; ++c)
            FRec.Num(351 + 2 * c, 2, 0);
        FRec.Num(359, 4, 0);
        FRec.Num(363, 2, 0);
        FRec.Num(365, 16, 0);
        // A foreign partner has a name but no Japanese number.
        if (run[order[h.Order == 1 ? 1 : 0]].BirthYear == 0) FRec.Num(393, 10, 0);
        FJV.Add("RACE", date, stamp, FRec);
    }
}

void TRaceRecords::RaceHead(const TRaceInfo& r, const char* kind, char kubun)
{
    FRec.Begin(kind, kubun, MakeDate(r));
    FRec.Put(11, r.Key);
}

void TRaceRecords::RARecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n,
                            const std::array<int, 18>& order)
{
    RaceHead(r, "RA", EntryKubun(r));
    FRec.Num(27, 1, r.Date.dayOfWeek() == 7 ? 1 : r.Date.dayOfWeek() == 6 ? 2 : 0);
    if (Special(r)) {
        const std::string title = RaceTitle(r);
        FRec.Put(32, title, 60);
        FRec.Put(572, title, 20);
        FRec.Put(592, title, 12);
    }
    FRec.Num(611, 3, r.Edition);
    FRec.Char(614, r.Grade);
    FRec.Put(616, RaceType(r));
    FRec.Put(618, r.Fillies ? "020" : r.Entire ? "040" : "000");
    FRec.Char(621, r.WeightRule);
    // The central service gives the class of each age the race is open to (2, 3, 4,
    // 5 and up) and of the youngest; the local services name theirs in the text.
    for (int g = 0; g < 4; ++g) {
        const int age = 2 + g;
        const bool open = age >= r.MinAge && age <= r.MaxAge;
        FRec.Put(622 + 3 * g, r.Central && open ? r.Condition : "000");
    }
    FRec.Put(634, r.Condition);
    FRec.Put(637,
             r.Central ? Names::Sjis(r.Condition == "701"   ? "新馬"
                                     : r.Condition == "703" ? "未勝利"
                                     : r.Condition == "005" ? "１勝クラス"
                                     : r.Condition == "010" ? "２勝クラス"
                                     : r.Condition == "016" ? "３勝クラス"
                                     : r.Condition == "999" ? "オープン"
                                                            : "一般")
                       : LocalConditionName(r),
             60);
    FRec.Num(697, 4, r.Distance);
    FRec.Num(701, 4, 0);
    FRec.Num(705, 2, r.Track);
    FRec.Num(707, 2, 0);
    FRec.Put(709, "  ");
    static const int share[5] = {100, 40, 25, 15, 10};
    for (int p = 0; p < 7; ++p)
        FRec.Num(713 + 8 * p, 8, p < 5 ? r.Prize1 * share[p] / 100 : 0);
    for (int p = 0; p < 5 + 5 + 3; ++p)
        FRec.Num(769 + 8 * p, 8, 0);
    FRec.Num(873, 4, r.StartTime);
    FRec.Num(877, 4, 0);
    FRec.Num(881, 2, n);
    int stopped = 0;
    for (int i = 0; i < n; ++i)
        stopped += run[i].Abnormal == 4 ? 1 : 0;
    FRec.Num(883, 2, r.Finished ? TRaceModel::Starters(run, n) : 0);
    FRec.Num(885, 2, r.Finished ? TRaceModel::Starters(run, n) - stopped : 0);
    FRec.Num(887, 1, r.Weather);
    // A Banei course gives the moisture of its sand in the two going places, in
    // hexadecimal tenths of a percent.
    if (r.Banei) {
        FRec.Put(888, Fmt("%02llX", r.Moisture));
    } else {
        FRec.Num(888, 1, r.Turf ? r.Going : 0);
        FRec.Num(889, 1, r.Turf ? 0 : r.Going);
    }
    if (!r.Finished) {
        for (int i = 0; i < 25; ++i)
            FRec.Num(890 + 3 * i, 3, 0);
        return;
    }
    // Laps of 200 m (the first one shorter when the distance asks for it) adding up to
    // the winner's time; none in Banei races.
    for (int i = 0; i < 25; ++i)
        FRec.Num(890 + 3 * i, 3, r.Laps[static_cast<std::size_t>(i)]);
    int corners = r.Banei ? 0 : r.Distance <= 1400 ? 2 : 4;
    for (int s = 0; s < corners; ++s) {
        int corner = 4 - corners + s;
        std::size_t at = 981 + 72 * s;
        FRec.Num(at, 1, corner + 1);
        FRec.Num(at + 1, 1, 0);
        std::string text;
        for (int pos = 1; pos <= n; ++pos)
            for (int i = 0; i < n; ++i)
                if (run[i].Corner[corner] == pos) text += (text.empty() ? "" : ",") + std::to_string(run[i].Number);
        FRec.Put(at + 2, text, 70);
    }
}

// The race type code by the ages the race is open to; Banei races are of none of the
// breeds the code book names.
std::string TRaceRecords::RaceType(const TRaceInfo& r)
{
    if (r.Banei) return "00";
    if (r.MinAge == r.MaxAge) return r.MinAge == 2 ? "11" : r.MinAge == 3 ? "12" : "43";
    return r.MinAge <= 3 ? "13" : "14";
}

// The local services name their classes themselves: the breed, the class by the
// horses' earnings, and the group of a class run in several races.
std::string TRaceRecords::LocalConditionName(const TRaceInfo& r)
{
    static const char* const flat[] = {"Ｃ３", "Ｃ３", "Ｃ２", "Ｃ２", "Ｃ１", "Ｃ１",
                                       "Ｂ３", "Ｂ２", "Ｂ１", "Ａ２", "Ａ１"};
    static const char* const banei[] = {"Ｃ２", "Ｃ１", "Ｂ４", "Ｂ２", "Ｂ１", "Ａ１"};
    static const char* const groups[] = {"", "　一組", "　二組", "　三組"};
    // The classes climb through the card to its main race.
    const int main = TCalendar::MainRaceNo(r);
    if (r.Banei) return Names::Sjis(std::string("重種系") + banei[std::min(5, (r.RaceNo - 1) * 6 / main)]);
    const int no = std::clamp(r.RaceNo + 11 - main, 1, 11);
    if (no == 1 && r.Date.month() >= 6) return Names::Sjis("サラ系２歳");
    const char* group = no <= 6 ? groups[(r.Date.day() + no + r.Course) % 4] : "";
    return Names::Sjis(std::string("サラ系") + flat[no - 1] + group);
}

std::string TRaceRecords::Margin(int gap)
{
    static const char* const codes[] = {"H  ", " 12", "1  ", "112", "2  ", "212", "3  ", "312", "4  ", "4  ",
                                        "5  ", "5  ", "6  ", "6  ", "7  ", "7  ", "8  ", "8  ", "9  ", "9  "};
    if (gap < 20) return codes[gap];
    return gap <= 25 ? "Z  " : "T  ";
}

void TRaceRecords::SERecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n,
                            const std::array<int, 18>& order, int i)
{
    const TRunner& h = run[i];
    RaceHead(r, "SE", EntryKubun(r));
    // Before the draw the runners have neither frame nor horse number.
    FRec.Num(27, 1, BeforeDraw(r) ? 0 : h.Frame);
    FRec.Num(28, 2, BeforeDraw(r) ? 0 : h.Number);
    FRec.Put(30, Ketto(h.Local, h.BirthYear, h.Serial));
    FRec.Put(40, Names::Horse(h.Seed), 36);
    FRec.Num(76, 2, SymbolOf(h.Seed, h.Banei));
    FRec.Num(78, 1, SexOf(h.Seed));
    // Banei horses are of a heavy breed and weighed in hexadecimal.
    FRec.Char(79, BreedOf(h.Banei));
    FRec.Num(80, 2, CoatOf(h.Seed));
    FRec.Num(82, 2, r.Date.year() - h.BirthYear);
    FRec.Num(84, 1, h.Local ? 3 : 1 + h.Trainer % 2);
    FRec.Put(85, TrainerCode(h.Local, h.Trainer));
    FRec.Put(90, FNames.TrainerShort(h.Local, h.Trainer), 8);
    FRec.Put(98, OwnerCode(h.Owner));
    FRec.Put(104, OwnerName(h.Local, h.Owner), 64);
    FRec.Put(168, Names::Silks(Mix(h.Local ? 23 : 13, h.Owner)), 60);
    const int apprentice = Allowance(r, h);
    // A Banei course reads the carried weight as hexadecimal kilograms.
    if (h.Banei)
        FRec.Put(288, Fmt("%03llX", h.Carried));
    else
        FRec.Num(288, 3, h.Carried - 10 * apprentice);
    FRec.Num(291, 3, 0);
    FRec.Num(294, 1, h.Seed % 9 == 0 ? 1 : 0);
    FRec.Put(296, JockeyCode(h.Local, h.Jockey));
    FRec.Num(301, 5, 0);
    FRec.Put(306, FNames.JockeyShort(h.Local, h.Jockey), 8);
    FRec.Num(322, 1, h.Banei ? 0 : apprentice);
    FRec.Num(323, 1, 0);
    FRec.Num(331, 1, h.Abnormal);
    if (!r.Finished) {
        FRec.Num(324, 3, 0);
        FRec.Num(332, 2, 0);
        FRec.Num(334, 2, 0);
        FRec.Num(338, 4, 0);
        for (int c = 0; c < 4; ++c)
            FRec.Num(351 + 2 * c, 2, 0);
        FRec.Num(359, 4, 0);
        FRec.Num(363, 2, 0);
        FRec.Num(365, 16, 0);
        FRec.Num(390, 3, 0);
        FRec.Put(531, "9999");
        return;
    }
    if (h.Abnormal == 1) {
        // Scratched: not weighed, and its bets were refunded.
        FRec.Num(324, 3, 0);
        FRec.Put(327, "    ");
    } else {
        FRec.Put(324, h.Banei ? Fmt("%03llX", h.Weight) : Fmt("%03lld", h.Weight));
        PutWeightChange(327, h);
    }
    FRec.Num(332, 2, h.Place);
    FRec.Num(334, 2, h.Place);
    FRec.Num(336, 2, 0);
    const bool finished = h.Abnormal == 0;
    FRec.Put(338, finished ? Fmt("%lld%02lld%lld", h.Time / 600, h.Time % 600 / 10, h.Time % 10) : "0000");
    if (finished && h.Order > 1) {
        const TRunner& ahead = run[order[h.Order - 2]];
        // Banei margins are told by the times alone.
        if (!h.Banei || h.Tie) FRec.Put(342, h.Tie ? "D  " : Margin(h.Time - ahead.Time), 3);
    }
    int corners = r.Distance <= 1400 ? 2 : 4;
    for (int c = 0; c < 4; ++c)
        FRec.Num(351 + 2 * c, 2, c >= 4 - corners ? h.Corner[c] : 0);
    FRec.Num(359, 4, h.Abnormal == 1 ? 0 : h.WinOdds);
    FRec.Num(363, 2, h.Abnormal == 1 ? 0 : h.WinPop);
    static const int share[5] = {100, 40, 25, 15, 10};
    FRec.Num(365, 8, h.Place >= 1 && h.Place <= 5 ? r.Prize1 * share[h.Place - 1] / 100 : 0);
    FRec.Num(373, 8, 0);
    FRec.Num(390, 3, finished ? h.Last3F : 0);
    const TRunner& partner = run[order[h.Order == 1 ? 1 : 0]];
    FRec.Put(393, Ketto(partner.Local, partner.BirthYear, partner.Serial));
    FRec.Put(403, Names::Horse(partner.Seed), 36);
    int diff = h.Order == 1 ? run[order[1]].Time - h.Time : h.Time - run[order[0]].Time;
    FRec.Char(531, h.Order == 1 ? '-' : '+');
    FRec.Num(532, 3, diff);
    if (!finished) FRec.Put(531, "9999");
    (void)n;
}

// The weight allowance of an apprentice in this race: none at a Banei course, in graded
// and listed races, nor in the central service's special races and handicaps.
int TRaceRecords::Allowance(const TRaceInfo& r, const TRunner& h)
{
    if (r.Banei || r.Grade != ' ' || Special(r) || (r.Central && r.WeightRule == '1')) return 0;
    return ApprenticeOf(h.Local, h.Jockey);
}

// The body-weight change as the runner records write it: a sign and three digits
// (hexadecimal at a Banei course), blanks at a horse's first run.
void TRaceRecords::PutWeightChange(std::size_t at, const TRunner& h)
{
    if (h.FirstRun) {
        FRec.Put(at, "    ");
        return;
    }
    FRec.Char(at, h.WeightDiff < 0 ? '-' : h.WeightDiff > 0 ? '+' : ' ');
    FRec.Put(at + 1, Fmt(h.Banei ? "%03llX" : "%03lld", std::abs(h.WeightDiff)));
}

void TRaceRecords::OddsRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, int kind)
{
    static const char* kinds[] = {"", "O1", "O2", "O3", "O4", "O5", "O6"};
    // Final odds once the race is run; odds during the sale before.
    RaceHead(r, kinds[kind], r.Finished ? '5' : '1');
    int hour = r.StartTime / 100, minute = r.StartTime % 100;
    FRec.Put(27, Fmt("%02lld%02lld", r.Date.month(), r.Date.day()) + Fmt("%02lld%02lld", hour, minute));
    FRec.Num(35, 2, n);
    FRec.Num(37, 2, n);
    // A combination of a runner that did not start is not on sale: its odds and
    // popularity read "----" when the runner was scratched before the sale, "****"
    // when it was excluded at the start, after the sale. Its stakes are refunded.
    const auto gone = [&](const TCombo& c, int type) {
        char mark = '-';
        for (int i = 0; i < n; ++i) {
            const bool in = type == 3 ? run[i].Frame == c.A || run[i].Frame == c.B
                                      : run[i].Number == c.A || run[i].Number == c.B || run[i].Number == c.C;
            if (in && run[i].Abnormal >= 2 && run[i].Abnormal <= 3) mark = '*';
        }
        return mark;
    };
    const auto value = [&](std::size_t pos, std::size_t width, long long v, bool off, char mark) {
        if (off)
            FRec.Put(pos, std::string(width, mark));
        else
            FRec.Num(pos, width, v);
    };
    if (kind == 1) {
        // 枠連 is sold in fields of nine or more only.
        FRec.Put(39, TRaceModel::BracketSold(n) ? "777" : "770");
        FRec.Char(42, TRaceModel::PlacePaid(FModel.PoolStarters(n)) == 2 ? '2' : '3');
        const std::vector<TCombo>& place = FModel.RankedPool(run, n, 2);
        for (int i = 0; i < n; ++i) {
            const TRunner& h = run[i];
            std::size_t at = 43 + 8 * (h.Number - 1);
            const TCombo& p = place[static_cast<std::size_t>(i)];
            const char mark = gone(p, 2);
            FRec.Num(at, 2, h.Number);
            value(at + 2, 4, h.WinOdds, p.Gone, mark);
            value(at + 6, 2, h.WinPop, p.Gone, mark);
            at = 267 + 12 * (h.Number - 1);
            FRec.Num(at, 2, h.Number);
            value(at + 2, 4, std::min(9999, p.Low), p.Gone, mark);
            value(at + 6, 4, std::min(9999, p.High), p.Gone, mark);
            value(at + 10, 2, p.Pop, p.Gone, mark);
        }
        const std::vector<TCombo>& frames = FModel.RankedPool(run, n, 3);
        for (std::size_t k = 0; k < frames.size() && k < 36 && TRaceModel::BracketSold(n); ++k) {
            const TCombo& c = frames[k];
            const char mark = gone(c, 3);
            std::size_t at = 603 + 9 * k;
            FRec.Num(at, 1, c.A);
            FRec.Num(at + 1, 1, c.B);
            value(at + 2, 5, c.Odds, c.Gone, mark);
            value(at + 7, 2, c.Pop, c.Gone, mark);
        }
        // Votes (the pools' totals) in hundreds of yen.
        for (int t = 0; t < 3; ++t)
            FRec.Num(927 + 11 * t, 11, t == 2 && !TRaceModel::BracketSold(n) ? 0 : TRaceModel::PoolVotes(r, t + 1));
        return;
    }
    FRec.Char(39, '7');
    static const int type[] = {0, 0, 4, 5, 6, 7, 8};
    static const std::size_t width[] = {0, 0, 13, 17, 13, 15, 17};
    std::size_t at = 40;
    for (const TCombo& c : FModel.RankedPool(run, n, type[kind])) {
        FRec.Num(at, 2, c.A);
        FRec.Num(at + 2, 2, c.B);
        std::size_t p = at + 4;
        if (kind >= 5) {
            FRec.Num(p, 2, kind == 5 || kind == 6 ? c.C : 0);
            p += 2;
        }
        const char mark = gone(c, type[kind]);
        if (kind == 3) {
            value(p, 5, c.Low, c.Gone, mark);
            value(p + 5, 5, c.High, c.Gone, mark);
            value(p + 10, 3, c.Pop, c.Gone, mark);
        } else if (kind == 6) {
            value(p, 7, c.Odds, c.Gone, mark);
            value(p + 7, 4, c.Pop, c.Gone, mark);
        } else {
            value(p, 6, c.Odds, c.Gone, mark);
            value(p + 6, 3, c.Pop, c.Gone, mark);
        }
        at += width[kind];
    }
    FRec.Num(FRec.Length() - 13, 11, TRaceModel::PoolVotes(r, type[kind]));
}

// The payouts of a race as the payout record lays them out: every winning
// combination in its own entry, so a dead heat pays the combinations of both
// arrangements; the bets on a runner that did not start are refunded, with the
// refund flags of the bet types, its horse number, and its frame when the frame lost
// its last runner (or its same-frame pair).
void TRaceRecords::HRRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n)
{
    RaceHead(r, "HR", '2');
    const int starters = TRaceModel::Starters(run, n);
    FRec.Num(27, 2, n);
    FRec.Num(29, 2, starters);
    FRec.Num(31, 9, 0);
    FRec.Num(40, 9, 0);
    FRec.Num(49, 9, 0);
    FRec.Num(58, 28, 0);
    FRec.Num(86, 8, 0);
    FRec.Num(94, 8, 0);
    for (int i = 0; i < n; ++i) {
        if (!TRaceModel::NotStarted(run[i])) continue;
        // win, place, bracket quinella, quinella, wide, (unused), exacta, trio, trifecta
        FRec.Put(49, TRaceModel::BracketSold(n) ? "111110111" : "110110111");
        FRec.Char(58 + static_cast<std::size_t>(run[i].Number - 1), '1');
        int inFrame = 0, running = 0;
        for (int k = 0; k < n; ++k)
            if (run[k].Frame == run[i].Frame) {
                ++inFrame;
                running += TRaceModel::NotStarted(run[k]) ? 0 : 1;
            }
        const std::size_t frame = static_cast<std::size_t>(run[i].Frame - 1);
        if (running == 0 && TRaceModel::BracketSold(n)) FRec.Char(86 + frame, '1');
        if (inFrame >= 2 && running < 2 && TRaceModel::BracketSold(n)) FRec.Char(94 + frame, '1');
    }
    auto entry = [&](std::size_t at, std::string combo, long long tenths, int pop, int popWidth) {
        FRec.Put(at, combo);
        FRec.Num(at + combo.size(), 9, tenths * 10);
        FRec.Num(at + combo.size() + 9, popWidth, pop);
    };
    // The arrangements of the first three that the places allow: places never fall
    // along the arrangement, and the k-th runner holds a place of at most k.
    std::vector<std::array<int, 3>> trifectas;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            for (int c = 0; c < n; ++c) {
                const int pa = run[a].Place, pb = run[b].Place, pc = run[c].Place;
                if (a == b || b == c || a == c || pa != 1 || pb < 1 || pb > 2 || pc < 1 || pc > 3) continue;
                if (pb < pa || pc < pb) continue;
                trifectas.push_back({a, b, c});
            }
    std::vector<std::pair<int, int>> exactas, quinellas, wides, frames;
    std::vector<std::array<int, 3>> trios;
    auto addPair = [](std::vector<std::pair<int, int>>& v, int x, int y) {
        if (std::find(v.begin(), v.end(), std::make_pair(x, y)) == v.end()) v.emplace_back(x, y);
    };
    for (const auto& t : trifectas) {
        const int a = run[t[0]].Number, b = run[t[1]].Number, c = run[t[2]].Number;
        addPair(exactas, a, b);
        addPair(quinellas, std::min(a, b), std::max(a, b));
        const int fa = run[t[0]].Frame, fb = run[t[1]].Frame;
        addPair(frames, std::min(fa, fb), std::max(fa, fb));
        std::array<int, 3> sorted{a, b, c};
        std::sort(sorted.begin(), sorted.end());
        if (std::find(trios.begin(), trios.end(), sorted) == trios.end()) trios.push_back(sorted);
        addPair(wides, sorted[0], sorted[1]);
        addPair(wides, sorted[0], sorted[2]);
        addPair(wides, sorted[1], sorted[2]);
    }
    std::sort(exactas.begin(), exactas.end());
    std::sort(quinellas.begin(), quinellas.end());
    std::sort(wides.begin(), wides.end());
    std::sort(frames.begin(), frames.end());
    std::sort(trios.begin(), trios.end());

    std::vector<int> byNumber(static_cast<std::size_t>(n));
    std::iota(byNumber.begin(), byNumber.end(), 0);
    int slot = 0;
    for (int i : byNumber)
        if (run[i].Place == 1 && slot < 3)
            entry(102 + 13 * slot++, Fmt("%02lld", run[i].Number), run[i].WinOdds, run[i].WinPop, 2);
    const int paid = TRaceModel::PlacePaid(starters);
    // The place and wide pools share out among their winning tickets: the payout of
    // each lies within the range its odds showed.
    double placeWinning = 0, wideWinning = 0;
    for (int i = 0; i < n; ++i)
        if (run[i].Place >= 1 && run[i].Place <= paid) placeWinning += FModel.PlaceStake(run, n, i);
    for (const auto& w : wides)
        wideWinning += FModel.WideStake(run, n, w.first, w.second);
    slot = 0;
    for (int i : byNumber) {
        const TRunner& h = run[i];
        if (h.Place < 1 || h.Place > paid || slot >= 5) continue;
        const auto [odds, pop] = FModel.ComboOdds(run, n, 2, h.Number, 0, 0);
        (void)odds;
        entry(141 + 13 * slot++, Fmt("%02lld", h.Number),
              FModel.SharePayout(2, static_cast<std::size_t>(i), placeWinning, paid), pop, 2);
    }
    // The pair bets: entries from `at`, `width` bytes each, at most `most` of them.
    auto pairs = [&](std::size_t at, std::size_t width, int most, int type,
                     const std::vector<std::pair<int, int>>& list, const char* format, int popWidth) {
        for (std::size_t k = 0; k < list.size() && k < static_cast<std::size_t>(most); ++k) {
            auto [odds, pop] = FModel.ComboOdds(run, n, type, list[k].first, list[k].second, 0);
            if (type == 5)
                odds = FModel.SharePayout(5, TRaceModel::WideIndex(n, list[k].first, list[k].second), wideWinning, 3);
            entry(at + width * k, Fmt(format, list[k].first, list[k].second), odds, pop, popWidth);
        }
    };
    if (TRaceModel::BracketSold(n)) pairs(206, 13, 3, 3, frames, "%lld%lld", 2);
    pairs(245, 16, 3, 4, quinellas, "%02lld%02lld", 3);
    pairs(293, 16, 7, 5, wides, "%02lld%02lld", 3);
    pairs(453, 16, 6, 6, exactas, "%02lld%02lld", 3);
    for (std::size_t k = 0; k < trios.size() && k < 3; ++k) {
        auto [odds, pop] = FModel.ComboOdds(run, n, 7, trios[k][0], trios[k][1], trios[k][2]);
        entry(549 + 18 * k, Fmt("%02lld%02lld%02lld", trios[k][0], trios[k][1], trios[k][2]), odds, pop, 3);
    }
    for (std::size_t k = 0; k < trifectas.size() && k < 6; ++k) {
        const int a = run[trifectas[k][0]].Number, b = run[trifectas[k][1]].Number, c = run[trifectas[k][2]].Number;
        auto [odds, pop] = FModel.ComboOdds(run, n, 8, a, b, c);
        entry(603 + 19 * k, Fmt("%02lld%02lld%02lld", a, b, c), odds, pop, 4);
    }
}

void TRaceRecords::VoteRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n, const char* kind)
{
    RaceHead(r, kind, '4');
    FRec.Num(27, 2, n);
    FRec.Num(29, 2, n);
    FRec.Put(31, TRaceModel::BracketSold(n) ? "7777777" : "7707777");
    long long total = 0;
    for (int i = 0; i < n; ++i) {
        // The win pool's stakes, which its odds came from.
        long long votes = static_cast<long long>(FModel.WinStake(run[i], i) * 5000000);
        total += votes;
        if (kind[1] == '1') {
            std::size_t at = 38 + 15 * i;
            FRec.Num(at, 2, run[i].Number);
            FRec.Num(at + 2, 11, votes);
            FRec.Num(at + 13, 2, run[i].WinPop);
        }
    }
    FRec.Num(FRec.Length() - 13, 11, total);
}

void TRaceRecords::MiningRecords(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n)
{
    const std::string date = D8(r.Date);
    // Forecasts follow the draw, on the morning before the race.
    const std::string stamp = D8(r.Date.addDays(-1)) + "120000";
    RaceHead(r, "DM", '1');
    FRec.Put(27, "1900");
    for (int i = 0; i < n; ++i) {
        std::size_t at = 31 + 15 * i;
        FRec.Num(at, 2, run[i].Number);
        int t = static_cast<int>(r.Distance / 16.2 * 10) + std::max(0, run[i].WinPop - 1) * 2;
        FRec.Put(at + 2, Fmt("%lld%02lld%lld", t / 600, t % 600 / 10, t % 10) + "0");
        FRec.Num(at + 7, 4, 15);
        FRec.Num(at + 11, 4, 12);
    }
    FJV.Add("MING", date, stamp, FRec);
    FJV.Add("RT/0B13/" + date, date, stamp, FRec);
    RaceHead(r, "TM", '1');
    FRec.Put(27, "1900");
    for (int i = 0; i < n; ++i) {
        FRec.Num(31 + 6 * i, 2, run[i].Number);
        FRec.Num(33 + 6 * i, 4, static_cast<long long>(run[i].P * 1000));
    }
    FJV.Add("MING", date, stamp, FRec);
    FJV.Add("RT/0B17/" + date, date, stamp, FRec);
}

// An entered horse that did not make the field.
void TRaceRecords::JGRecord(const TRaceInfo& r, const TRunner& h, int serial)
{
    RaceHead(r, "JG", '1');
    FRec.Put(27, Ketto(h.Local, h.BirthYear, serial));
    FRec.Put(37, Names::Horse(Mix(1, h.BirthYear, serial)), 36);
    FRec.Num(73, 3, 19);
    FRec.Char(76, '1');
    FRec.Char(77, '1');
}

void TRaceRecords::TKRecord(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n)
{
    RaceHead(r, "TK", '1');
    FRec.Put(32, RaceTitle(r), 60);
    FRec.Num(697, 4, r.Distance);
    FRec.Num(705, 2, r.Track);
    FRec.Num(721, 3, n);
    for (int i = 0; i < n; ++i) {
        std::size_t at = 724 + 70 * i;
        FRec.Num(at, 3, i + 1);
        FRec.Put(at + 3, Ketto(run[i].Local, run[i].BirthYear, run[i].Serial));
        FRec.Put(at + 13, Names::Horse(run[i].Seed), 36);
    }
}

void TRaceRecords::WFRecord(const TRaceInfo& r)
{
    FRec.Begin("WF", '1', MakeDate(r));
    FRec.Put(11, D8(r.Date));
    FRec.Num(19, 2, 0);
}

void TRaceRecords::YSRecord(const TRaceInfo& r)
{
    FRec.Begin("YS", '1', Fmt("%04lld0101", r.Date.year()));
    FRec.Put(11, D8(r.Date) + Fmt("%02lld%02lld%02lld", r.Course, r.Kaiji, r.Nichiji));
    FRec.Num(25, 1, r.Date.dayOfWeek() == 7 ? 1 : 2);
    FJV.Add("YSCH", Fmt("%04lld9999", r.Date.year()), Fmt("%04lld0101000000", r.Date.year()), FRec);
}

// Course records: the fastest winning time of each course, distance and track.
void TRaceRecords::NoteRecord(const TRaceInfo& r, const TRunner& winner)
{
    long long key = r.Course * 1000000LL + r.Distance * 100 + r.Track;
    auto it = FRecords.find(key);
    if (it == FRecords.end() || winner.Time < it->second.second) FRecords[key] = {RaceKey12(r), winner.Time};
}

void TRaceRecords::Realtime(const TRaceInfo& r, const std::array<TRunner, 18>& run, int n,
                            const std::vector<int>& courseJockeys)
{
    TFeedWriter& w = r.Central ? FJV : FNV;
    const std::string date = D8(r.Date);
    const std::string stamp = date + "090000";
    const std::string md = Fmt("%02lld%02lld", r.Date.month(), r.Date.day());
    // Body weights of every race, before the race.
    RaceHead(r, "WH", '1');
    FRec.Put(27, md + "0900");
    for (int i = 0; i < n; ++i) {
        std::size_t at = 35 + 45 * i;
        FRec.Num(at, 2, run[i].Number);
        FRec.Put(at + 2, Names::Horse(run[i].Seed), 36);
        // Hexadecimal at a Banei course, as in the runner record.
        FRec.Put(at + 38, Fmt(r.Banei ? "%03llX" : "%03lld", run[i].Weight));
        PutWeightChange(at + 41, run[i]);
    }
    w.Add("RT/0B11/" + date, date, stamp, FRec);
    // Weather and going of the course as announced: the morning state before the first
    // race, and a change ten minutes before the race it comes at.
    const TCourseDay day = CourseDayOf(r.Date, r.Course, r.Races);
    const auto announce = [&](int kind, int k, const std::string& time) {
        FRec.Begin("WE", '1', date);
        FRec.Put(11, r.Key.substr(0, 14));
        FRec.Put(25, md + time);
        FRec.Num(33, 1, kind);
        FRec.Num(34, 1, day.Weather[k]);
        if (r.Banei) {
            FRec.Put(35, Fmt("%02llX", day.Moisture[k]));
        } else {
            FRec.Num(35, 1, day.Turf[k]);
            FRec.Num(36, 1, day.Dirt[k]);
        }
        FRec.Put(37, "000");
        w.Add("RT/0B14/" + date, date, stamp, FRec);
    };
    if (r.RaceNo == 1) announce(1, 0, "0830");
    if (r.RaceNo == day.Change) {
        const int before = r.StartTime / 100 * 60 + r.StartTime % 100 - 10;
        const std::string time = Clock(before);
        if (day.Weather[1] != day.Weather[0]) announce(2, 1, time);
        announce(3, 1, time);
    }
    if (r.Finished) return;
    auto head = [&](const char* kind, char kubun) {
        RaceHead(r, kind, kubun);
        FRec.Put(27, md + "0930");
    };
    if (r.RaceNo == 7) {
        head("AV", '1');
        FRec.Num(35, 2, run[n - 1].Number);
        FRec.Put(37, Names::Horse(run[n - 1].Seed), 36);
        FRec.Put(73, "001");
        w.Add("RT/0B14/" + date, date, stamp, FRec);
    }
    if (r.RaceNo == 8) {
        head("JC", '1');
        // The new jockey rides at this course today and in no other runner of the race.
        const TRunner& h = run[0];
        int other = -1;
        for (int j : courseJockeys) {
            bool rides = false;
            for (int i = 0; i < n; ++i)
                rides = rides || run[i].Jockey == j;
            if (!rides) {
                other = j;
                break;
            }
        }
        if (other < 0) return;
        FRec.Num(35, 2, h.Number);
        FRec.Put(37, Names::Horse(h.Seed), 36);
        FRec.Num(73, 3, h.Carried);
        FRec.Put(76, JockeyCode(h.Local, other));
        FRec.Put(81, FNames.JockeyShort(h.Local, other), 34);
        FRec.Num(115, 1, 0);
        FRec.Num(116, 3, h.Carried);
        FRec.Put(119, JockeyCode(h.Local, h.Jockey));
        FRec.Put(124, FNames.JockeyShort(h.Local, h.Jockey), 34);
        FRec.Num(158, 1, 0);
        w.Add("RT/0B14/" + date, date, stamp, FRec);
    }
    if (r.RaceNo == 9) {
        head("TC", '1');
        int later = r.StartTime + 10;
        FRec.Num(35, 4, later % 100 >= 60 ? later + 40 : later);
        FRec.Num(39, 4, r.StartTime);
        w.Add("RT/0B14/" + date, date, stamp, FRec);
    }
    if (r.RaceNo == 10 && r.Central && r.Turf) {
        head("CC", '1');
        FRec.Num(35, 4, r.Distance);
        FRec.Num(39, 2, r.Track == 17 ? 18 : 12);
        FRec.Num(41, 4, r.Distance);
        FRec.Num(45, 2, r.Track);
        FRec.Num(47, 1, 1);
        w.Add("RT/0B14/" + date, date, stamp, FRec);
    }
}

// The standard times of the sample's races, as the store keeps them: one year file
// "KijunTime/yyyy.DAT" of 19-byte records (flag "0", race key, time m ss f, CR LF)
// sorted by key. The maker's service delivers them by download; the sample puts them
// beside the feed so that an installation can take them as they are.
bool TRaceRecords::WriteKijunTimes()
{
    const std::string folder = FRoot + "/KijunTime";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return false;
    for (auto& [year, lines] : FKijun) {
        std::sort(lines.begin(), lines.end(),
                  [](const std::string& a, const std::string& b) { return a.compare(1, 12, b, 1, 12) < 0; });
        std::ofstream out(folder + "/" + std::to_string(year) + ".DAT", std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines)
            out << line;
        if (!out) return false;
    }
    return true;
}

// The standard time of a race: near the winner's time, drawn from the race's own
// seed so that the other records keep their bytes.
void TRaceRecords::AddKijunTime(const TRaceInfo& r, std::uint64_t seed, int winTime)
{
    const int t = winTime + static_cast<int>(Mix(seed, 991) % 11) - 5;
    FKijun[r.Date.year()].push_back("0" + RaceKey12(r) + Fmt("%lld%02lld%lld", t / 600, t % 600 / 10, t % 10) + "\r\n");
}

void TRaceRecords::CourseRecords()
{
    const std::string make = D8(FBase.addDays(-1));
    const int baseYear = FBase.year();
    for (const auto& [key, value] : FRecords) {
        FRec.Begin("RC", '1', make);
        FRec.Char(11, '1');
        FRec.Put(12, value.first.substr(0, 8));
        FRec.Put(20, value.first.substr(8, 2));
        FRec.Put(22, "0101");
        FRec.Put(26, value.first.substr(10, 2));
        FRec.Num(95, 4, key / 100 % 10000);
        FRec.Num(99, 2, key % 100);
        FRec.Char(101, '1');
        int t = value.second;
        FRec.Put(102, Fmt("%lld%02lld%lld", t / 600, t % 600 / 10, t % 10));
        FJV.Add("DIFN", Fmt("%04lld9999", baseYear), make + "200000", FRec);
    }
    // Course descriptions of every central course: four of the turf courses it holds.
    for (int course = 1; course <= 10; ++course) {
        int count = 0;
        const int* list = DistancesOf(course, true, count);
        for (int k = 0; k < std::min(count, 4); ++k) {
            const int d = list[k];
            FRec.Begin("CS", '1', make);
            FRec.Num(11, 2, course);
            FRec.Num(13, 4, d);
            FRec.Num(17, 2, 17);
            FRec.Put(19, Fmt("%04lld0101", baseYear - 1));
            FRec.Put(27,
                     Names::CourseName(course) + Names::Sjis("芝") + Names::Sjis(std::to_string(d)) +
                         Names::Sjis("ｍ。スタートから最初のコーナーまでの距離が長く、紛れの少ないコースです。"),
                     6800);
            FJV.Add("COMM", Fmt("%04lld9999", baseYear), make + "200000", FRec);
        }
    }
}

bool TRaceRecords::WriteVideoList()
{
    std::ofstream out(FRoot + "/JV" + "/VideoList.txt", std::ios::binary | std::ios::trunc);
    for (const std::string& key : FVideo)
        out << key << "\r\n";
    out.flush();
    return out.good();
}

bool TRaceRecords::Finish()
{
    const bool video = WriteVideoList();
    return WriteKijunTimes() && video;
}

} // namespace Hoofgen
