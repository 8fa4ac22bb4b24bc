#include "HoofgenGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

// The calendar and programmes: the meetings of each day and the races they hold.

namespace Hoofgen {

int TGenerator::CentralCourse(const QDate& d, int c)
{
    static const int byMonth[12][3] = {{6, 8, 7}, {5, 8, 10}, {6, 9, 7},  {6, 9, 3}, {5, 8, 3}, {5, 9, 1},
                                       {3, 7, 2}, {4, 10, 1}, {4, 10, 1}, {6, 9, 4}, {5, 8, 3}, {6, 9, 7}};
    return byMonth[d.month() - 1][c];
}

int TGenerator::CentralNichiji(const QDate& d)
{
    return std::min(12, ((d.day() - 1) / 7) * 2 + (d.dayOfWeek() == 7 ? 2 : 1));
}

// The racing schedule is published for the whole year at its start, so every feed
// of that year carries the same schedule, later days included.
void TGenerator::Schedules()
{
    for (int year = FStart.year(); year <= FBase.year(); ++year) {
        for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1)) {
            if (d.dayOfWeek() < 6) continue;
            for (int c = 0; c < 3; ++c) {
                TRaceInfo r;
                r.Date = d;
                r.Course = CentralCourse(d, c);
                r.Kaiji = (d.month() - 1) / 2 + 1;
                r.Nichiji = CentralNichiji(d);
                YSRecord(r);
            }
        }
        FJV.CloseAll();
    }
}

void TGenerator::CentralDay(const QDate& d)
{
    AssignCentralJockeys(d);
    for (int c = 0; c < 3; ++c) {
        for (int no = 1; no <= 12; ++no) {
            // Each race starts afresh: nothing of race 11 (grade, prize, title) passes on.
            TRaceInfo r;
            r.Central = true;
            r.Date = d;
            r.Course = CentralCourse(d, c);
            r.Kaiji = (d.month() - 1) / 2 + 1;
            r.Nichiji = CentralNichiji(d);
            r.RaceNo = no;
            Race(r);
        }
    }
}

void TGenerator::LocalDay(const QDate& d)
{
    int dayIndex = static_cast<int>(d.toJulianDay());
    int count = 3 + dayIndex % 2;
    for (int c = 0; c < count; ++c) {
        for (int no = 1; no <= 11; ++no) {
            TRaceInfo r;
            r.Central = false;
            r.Date = d;
            r.Course = LocalCourses[(dayIndex * 3 + c * 5) % LocalCourseCount];
            r.Kaiji = d.month();
            r.Nichiji = (d.day() - 1) % 6 + 1;
            r.RaceNo = no;
            Race(r);
        }
    }
}

// Banei racing on Saturdays and Sundays at Obihiro. Besides ordinary results its races carry the
// cases the statistics and race views must cope with: a scratched and a stopped
// runner (race 2), a dead heat for second (race 3) and a finished race without a
// payout record (race 6). Its horses and people's statistics stay apart from the
// other races', so nothing else in the feed changes.
void TGenerator::BaneiDay(const QDate& d)
{
    if (d.dayOfWeek() < 6) return;
    for (int no = 1; no <= 6; ++no) {
        TRaceInfo r;
        r.Central = false;
        r.Banei = true;
        r.Date = d;
        r.Course = BaneiCourse;
        r.Kaiji = d.month();
        r.Nichiji = ((d.day() - 1) / 7) * 2 + (d.dayOfWeek() == 7 ? 2 : 1);
        r.RaceNo = no;
        Race(r);
    }
}

namespace {

// The G1 races: each on its Sunday of the year (the nth Sunday of its month, from 0), at
// its course, over its distance, for its ages (0: three-year-olds and up, four and up
// until June) and sexes.
struct TBigRace
{
    int Month, Nth;
    const char* Name;
    int Course;
    bool Turf;
    int Distance, Age;
    bool Fillies;
};
constexpr TBigRace BigRaces[] = {
    {2, 3, "フェブラリーステークス", 5, false, 1600, 0, false},
    {3, 3, "高松宮記念", 7, true, 1200, 0, false},
    {4, 0, "大阪杯", 9, true, 2000, 0, false},
    {4, 1, "桜花賞", 9, true, 1600, 3, true},
    {4, 2, "皐月賞", 6, true, 2000, 3, false},
    {4, 3, "天皇賞（春）", 9, true, 3200, 0, false},
    {5, 0, "ＮＨＫマイルカップ", 5, true, 1600, 3, false},
    {5, 1, "ヴィクトリアマイル", 5, true, 1600, 0, true},
    {5, 2, "優駿牝馬", 5, true, 2400, 3, true},
    {5, 3, "東京優駿", 5, true, 2400, 3, false},
    {6, 0, "安田記念", 5, true, 1600, 0, false},
    {6, 3, "宝塚記念", 9, true, 2200, 0, false},
    {10, 0, "スプリンターズステークス", 6, true, 1200, 0, false},
    {10, 1, "秋華賞", 9, true, 2000, 3, true},
    {10, 3, "菊花賞", 9, true, 3000, 3, false},
    {11, 0, "天皇賞（秋）", 5, true, 2000, 0, false},
    {11, 1, "エリザベス女王杯", 8, true, 2200, 0, true},
    {11, 2, "マイルチャンピオンシップ", 8, true, 1600, 0, false},
    {11, 3, "ジャパンカップ", 5, true, 2400, 0, false},
    {12, 0, "チャンピオンズカップ", 7, false, 1800, 0, false},
    {12, 1, "阪神ジュベナイルフィリーズ", 9, true, 1600, 2, true},
    {12, 2, "朝日杯フューチュリティステークス", 9, true, 1600, 2, false},
    {12, 3, "有馬記念", 6, true, 2500, 0, false},
};

// The G1 race of a day at a course, if any.
const TBigRace* BigRaceOf(const QDate& d, int course)
{
    if (d.dayOfWeek() != 7) return nullptr;
    for (const TBigRace& b : BigRaces)
        if (b.Month == d.month() && b.Nth == (d.day() - 1) / 7 && b.Course == course) return &b;
    return nullptr;
}

// A race day's place in every year: month, its week and the day of the week. The
// calendar of the main races and their names follow it, so each comes once a year.
int YearSlot(const QDate& d)
{
    return d.month() * 100 + (d.day() - 1) / 7 * 10 + d.dayOfWeek();
}

// Words of the names of the special races.
constexpr const char* SpecialWords[] = {
    "若潮", "鎌倉",   "秩父",   "白井", "習志野", "館山",   "房総",   "九十九里", "南総", "幕張", "府中",   "多摩",
    "稲城", "相模湖", "八王子", "立川", "調布",   "国分寺", "町田",   "比叡",     "鞍馬", "嵐山", "桂川",   "宇治川",
    "大原", "清水",   "北野",   "醍醐", "二条",   "宝塚",   "須磨",   "舞子",     "明石", "六甲", "武庫川", "甲東",
    "夙川", "芦屋",   "西宮",   "犬山", "長良川", "木曽川", "香嵐渓", "豊明",     "知多", "渥美", "浜名湖", "岡崎",
};
constexpr const char* MonthWords[] = {"新春", "如月", "弥生", "卯月",   "若葉", "水無月",
                                      "文月", "葉月", "長月", "神無月", "霜月", "師走"};
constexpr const char* MainSuffixes[] = {"ステークス", "カップ",           "記念",       "大賞典",    "賞", "杯",
                                        "トロフィー", "チャレンジカップ", "メモリアル", "スプリント"};

// The races abroad that central horses run, each in its month.
struct TVenue
{
    const char* Code;
    const char* Title;
    int Distance;
    bool Turf;
    int Month;
};
constexpr TVenue Venues[] = {{"A4", "ペガサスワールドカップ", 1800, false, 1},
                             {"C2", "ドバイシーマクラシック", 2410, true, 3},
                             {"A8", "凱旋門賞", 2400, true, 10},
                             {"A4", "ブリーダーズカップクラシック", 2000, false, 11},
                             {"C0", "香港カップ", 2000, true, 12}};

} // namespace

bool TGenerator::IsOverseasDay(const QDate& d)
{
    if (d.dayOfWeek() != 7 || d.day() < 22 || d.day() > 28) return false;
    for (const TVenue& v : Venues)
        if (v.Month == d.month()) return true;
    return false;
}

// G1 races are run on their Sundays of the year, one a day, at the courses that hold them.
bool TGenerator::G1Sunday(const QDate& d)
{
    for (int c = 0; c < 3; ++c)
        if (BigRaceOf(d, CentralCourse(d, c))) return true;
    return false;
}

// The grade of the main race (race 11) of a central course-day: the day's G1, otherwise
// now and then a G2, G3 or listed race, the same on the same day of every year.
char TGenerator::MainRaceGrade(const QDate& d, int course)
{
    if (BigRaceOf(d, course)) return 'A';
    const int u =
        static_cast<int>(Mix(static_cast<std::uint64_t>(YearSlot(d)), static_cast<std::uint64_t>(course), 11) % 100);
    if (d.dayOfWeek() == 7) return u < 10 ? 'B' : u < 30 ? 'C' : u < 50 ? 'L' : ' ';
    return u < 6 ? 'B' : u < 22 ? 'C' : u < 40 ? 'L' : ' ';
}

// The name of a race from race 9 on (CP932): a G1's own; a central main race named for
// its course and its day of the year; special races with names of their own within the
// day.
std::string TGenerator::RaceTitle(const TRaceInfo& r)
{
    if (r.RaceNo < 9) return {};
    const std::string course = Names::CourseName(r.Course);
    if (!r.Central) return course + Names::Sjis(r.RaceNo == 11 ? "ステークス" : r.RaceNo == 10 ? "賞" : "特別");
    if (r.RaceNo == 11) {
        if (const TBigRace* b = BigRaceOf(r.Date, r.Course)) return Names::Sjis(b->Name);
        const int slot = (r.Date.day() - 1) / 7 * 2 + (r.Date.dayOfWeek() == 7 ? 1 : 0);
        return course + Names::Sjis(std::string(MonthWords[r.Date.month() - 1]) + MainSuffixes[slot % 10]);
    }
    int position = 0;
    for (int c = 0; c < 3; ++c)
        if (CentralCourse(r.Date, c) == r.Course) position = c;
    const int count = static_cast<int>(std::size(SpecialWords));
    const int word = (r.Date.dayOfYear() * 9 + position * 3 + (r.RaceNo == 12 ? 2 : r.RaceNo - 9)) % count;
    return Names::Sjis(std::string(SpecialWords[word]) + (r.Condition == "016" ? "ステークス" : "特別"));
}

// Distance, classes, ages, weight rule, start time and prize of a race.
void TGenerator::SetUpRace(TRaceInfo& r, TRandom& rnd) const
{
    int minAge = 3, maxAge = r.Central ? 7 : 9;
    int minutes = 0;
    if (r.Central) {
        const bool spring = r.Date.month() <= 5, summer = r.Date.month() >= 6 && r.Date.month() <= 8;
        if (r.RaceNo == 11) r.Grade = MainRaceGrade(r.Date, r.Course);
        const TBigRace* big = r.Grade == 'A' ? BigRaceOf(r.Date, r.Course) : nullptr;
        r.Turf = big ? big->Turf : rnd.Below(100) < 55;
        int count = 0;
        const int* list = DistancesOf(r.Course, r.Turf, count);
        if (big) {
            r.Distance = big->Distance;
        } else {
            // The longest distances are for the main races, the maidens' end at 2000 m.
            int usual = r.RaceNo == 11 || count <= 3 ? count : count - 1;
            if (r.RaceNo <= 4)
                while (usual > 1 && list[usual - 1] > 2000)
                    --usual;
            r.Distance = list[rnd.Below(usual)];
        }
        const bool left = r.Course == 4 || r.Course == 5 || r.Course == 7;
        r.Track = r.Turf ? (left ? 11 : 17) : (left ? 23 : 24);
        const bool sunday = r.Date.dayOfWeek() == 7;
        if (r.RaceNo <= 4) {
            // Maiden races of one age: three-year-olds until the summer, then the
            // two-year-olds' (their newcomer races from July, their maiden races from August).
            const bool young =
                (summer && ((r.RaceNo == 1 && r.Date.month() >= 7) || (r.RaceNo == 4 && r.Date.month() >= 8))) ||
                r.Date.month() >= 9;
            // The last three-year-olds that never ran get their newcomer races in January.
            const bool debut = r.RaceNo == 1 && (young || r.Date.month() == 1);
            r.Class = debut ? ClassUnraced : ClassMaiden;
            r.Condition = debut ? "701" : "703";
            // Fillies have maiden races of their own among the three-year-olds, who are many.
            r.Fillies = !young && !sunday && r.RaceNo == 3;
            minAge = maxAge = young ? 2 : 3;
            r.WeightRule = '3';
        } else if (r.RaceNo == 11) {
            r.Condition = "999";
            r.WeightRule = r.Grade == 'A' ? '4' : Mix(r.Date.toJulianDay(), r.Course, 13) % 3 == 0 ? '1' : '2';
            if (big && big->Age != 0) {
                minAge = maxAge = big->Age;
                r.WeightRule = '3';
            }
            r.Fillies = big && big->Fillies;
        } else {
            // The classes climb through the day: 1勝クラス first, then 2勝 and 3勝クラス,
            // about as many races of each as the horses of the class can fill.
            static const int saturday[13] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 3, ClassOpen, 3};
            static const int sundays[13] = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, ClassOpen, 2};
            r.Class = (sunday ? sundays : saturday)[r.RaceNo];
            r.Fillies = r.RaceNo == 9 && !sunday;
            r.WeightRule = '4';
            // In spring the three-year-olds race among themselves, in the 1勝クラス.
            if (spring && (r.RaceNo == 7 || r.RaceNo == 9)) {
                minAge = maxAge = 3;
                r.WeightRule = '3';
                r.Class = 1;
            }
            r.Condition = r.Class == 1 ? "005" : r.Class == 2 ? "010" : "016";
        }
        // Until June the races of older horses are for four-year-olds and up.
        if (minAge != maxAge && spring) minAge = 4;
        // Each course starts at its own minute; a lunch break after race 4, longer waits
        // before the main race and the last.
        minutes = 9 * 60 + 50 + 5 * (r.Course % 4) + (r.RaceNo - 1) * 30 + (r.RaceNo >= 5 ? 20 : 0) +
                  (r.RaceNo >= 11 ? 5 : 0) + (r.RaceNo >= 12 ? 5 : 0);
        static const std::int64_t prize[] = {70000, 55000, 77000, 100000, 140000, 180000};
        r.Prize1 = r.Condition == "701"   ? prize[0]
                   : r.Condition == "703" ? prize[1]
                   : r.Condition == "005" ? prize[2]
                   : r.Condition == "010" ? prize[3]
                   : r.Condition == "016" ? prize[4]
                                          : prize[5];
        if (r.Grade == 'A')
            r.Prize1 = 2000000;
        else if (r.Grade == 'B')
            r.Prize1 = 600000;
        else if (r.Grade == 'C')
            r.Prize1 = 400000;
        else if (r.Grade == 'L')
            r.Prize1 = 250000;
    } else if (r.Banei) {
        r.Turf = false;
        r.Distance = 200;
        r.Track = 24;
        r.Condition = "000";
        r.WeightRule = '1';
        minAge = 2;
        maxAge = 8;
        minutes = 14 * 60 + 40 + (r.RaceNo - 1) * 25;
        r.Prize1 = r.RaceNo == 6 ? 15000 : 3000;
    } else {
        int count = 0;
        const int* list = DistancesOf(r.Course, false, count);
        r.Turf = false;
        r.Distance = list[rnd.Below(count)];
        r.Track = 24;
        r.Condition = "000";
        r.WeightRule = '1';
        if (r.RaceNo == 1 && r.Date.month() >= 6) minAge = maxAge = 2;
        minutes = 14 * 60 + 30 + (r.RaceNo - 1) * 30;
        r.Prize1 = r.RaceNo == 11 ? 20000 : 5000;
    }
    r.StartTime = std::stoi(Clock(minutes));
    DayWeather(r);
    // A race for one age is for that age only; the others are open to older horses.
    r.MinAge = minAge;
    r.MaxAge = minAge == maxAge ? maxAge : 99;
    r.DrawMaxAge = maxAge;
}

void TGenerator::OverseasRace(const QDate& d)
{
    const TVenue* found = nullptr;
    for (const TVenue& v : Venues)
        if (v.Month == d.month()) found = &v;
    if (!found) return;
    const TVenue& v = *found;
    const std::uint64_t seed = Mix(static_cast<std::uint64_t>(d.toJulianDay()), 99, 11);
    TRandom rnd(seed);
    const std::vector<TRunner> japanese = AbroadRunners(d);
    if (japanese.empty()) return;

    TRaceInfo r;
    r.Central = true;
    r.Date = d;
    r.RaceNo = 11;
    r.Distance = v.Distance;
    r.Turf = v.Turf;
    r.Track = v.Turf ? 17 : 24;
    r.Condition = "999";
    r.Grade = 'A';
    r.Finished = true;
    r.Key = D8(d) + v.Code + "0000" + "11";
    r.StartTime = 2340;
    r.Weather = 1 + rnd.Below(2);
    r.Going = 1 + rnd.Below(2);
    // The whole field, foreign horses included, for the places, times and margins.
    const int n = rnd.Range(10, 14);
    std::array<TRunner, 18> run{};
    for (int i = 0; i < n; ++i) {
        run[i].Number = i + 1;
        run[i].Score = rnd.Unit();
    }
    std::array<int, 18> order{};
    std::iota(order.begin(), order.begin() + n, 0);
    std::sort(order.begin(), order.begin() + n, [&](int a, int b) { return run[a].Score > run[b].Score; });
    const int winTime = static_cast<int>(std::lround(r.Distance / (r.Turf ? 16.6 : 16.2) * 10));
    for (int k = 0, t = winTime; k < n; ++k) {
        TRunner& h = run[order[k]];
        h.Order = h.Place = k + 1;
        if (k > 0) t += rnd.Below(k < 3 ? 4 : 7);
        h.Time = t;
        h.Last3F = (r.Turf ? 340 : 365) + rnd.Below(12) + (h.Time - winTime) / 3;
        h.Seed = Mix(seed, static_cast<std::uint64_t>(k), 7); // foreign horses: names only
    }
    const std::string date = D8(d), stamp = RaceStamp(r);
    const std::string title = Names::Sjis(v.Title);

    // The race record of a race at home, then what a race abroad lacks: laps, prize
    // money in yen and the edition of a Japanese graded race.
    // Run before the feed's first day, it counts in the careers only.
    const bool shown = d >= FStart;
    if (shown) {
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
    }

    for (std::size_t j = 0; j < japanese.size(); ++j) {
        // The Japanese horse takes the place of a field member drawn for it.
        int slot = rnd.Below(n);
        while (run[slot].BirthYear != 0)
            slot = (slot + 1) % n;
        TRunner& h = run[slot];
        const TRunner& star = japanese[j];
        h.BirthYear = star.BirthYear;
        h.Serial = star.Serial;
        h.Seed = star.Seed;
        h.Local = false;
        h.Frame = TRaceModel::FrameOf(h.Number, n);
        h.Jockey = star.Jockey;
        if (shown) Listed(h).Listed = true;
        FBook->AddAbroad(h);
        h.Trainer = static_cast<int>(h.Seed % CHCount);
        h.Owner = static_cast<int>((h.Seed / 7) % BNCount);
        h.Breeder = static_cast<int>((h.Seed / 11) % BRCount);
        h.Carried = 570;
    }
    if (!shown) return;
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
    ++FRaces;
    FRunnerCount += static_cast<std::int64_t>(japanese.size());
}

} // namespace Hoofgen
