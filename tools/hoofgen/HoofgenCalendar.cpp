#include "HoofgenCalendar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <tuple>
#include <vector>

// The calendar and programmes: the meetings of each day and the races they hold.

namespace Hoofgen {

namespace {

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

constexpr TVenue Venues[] = {{"A4", "ペガサスワールドカップ", 1800, false, 1},
                             {"C2", "ドバイシーマクラシック", 2410, true, 3},
                             {"A8", "凱旋門賞", 2400, true, 10},
                             {"A4", "ブリーダーズカップクラシック", 2000, false, 11},
                             {"C0", "香港カップ", 2000, true, 12}};

// The months each local course races in (bit m for month m); the Banei course races
// all year.
struct TLocalSeason
{
    int Course;
    int Months;
};
constexpr int AllYear = 0x1FFE;
constexpr int MonthsFrom(int first, int last)
{
    int bits = 0;
    for (int m = first; m <= last; ++m)
        bits |= 1 << m;
    return bits;
}
constexpr TLocalSeason LocalSeasons[] = {
    {30, MonthsFrom(4, 11)},                    // 門別: April to November
    {35, MonthsFrom(4, 11)},                    // 盛岡: spring to autumn
    {36, MonthsFrom(3, 12) | MonthsFrom(1, 1)}, // 水沢: the winter break from January to March
    {42, AllYear},
    {43, AllYear},
    {44, AllYear},
    {45, AllYear},
    {46, MonthsFrom(3, 12)}, // 金沢: March to December
    {47, AllYear},
    {48, AllYear},
    {50, AllYear},
    {51, MonthsFrom(1, 3)}, // 姫路: the winter meetings of 兵庫
    {54, AllYear},
    {55, AllYear},
};

// The first prizes of the races without a grade by their condition, units of 100 yen.
std::int64_t ConditionPrize(const std::string& condition)
{
    return condition == "701"   ? 70000
           : condition == "703" ? 55000
           : condition == "005" ? 77000
           : condition == "010" ? 100000
           : condition == "016" ? 140000
                                : 180000;
}

// The ages of a main race without a G1 (0: older horses) and whether it is for fillies:
// the three-year-olds' trials in spring, the two-year-olds' races from July, now and
// then a race of fillies and mares; the same on the same day of every year.
std::pair<int, bool> MainAges(const QDate& d, int course)
{
    const std::uint64_t h = Mix(static_cast<std::uint64_t>(YearSlot(d)), static_cast<std::uint64_t>(course), 17);
    const int u = static_cast<int>(h % 100), v = static_cast<int>(h / 100 % 100);
    const int month = d.month();
    if (month <= 5 && u < 35) return {3, v < 40};
    if (month >= (u < 8 ? 7 : 9) && u < 25) return {2, v < 30};
    return {0, v < 12};
}

// The day's position (0 to 2) of a central course.
int Position(const QDate& d, int course)
{
    for (int c = 0; c < 3; ++c)
        if (TCalendar::CentralCourse(d, c) == course) return c;
    return 0;
}

} // namespace

int TCalendar::CentralCourse(const QDate& d, int c)
{
    static const int byMonth[12][3] = {{6, 8, 7}, {5, 8, 10}, {6, 9, 7},  {6, 9, 3}, {5, 8, 3}, {5, 9, 1},
                                       {3, 7, 2}, {4, 10, 1}, {4, 10, 1}, {6, 9, 4}, {5, 8, 3}, {6, 9, 7}};
    const int month = d.month();
    int course = byMonth[month - 1][c];
    // 東京 and 京都 open their spring meetings in the last week of April and their autumn
    // ones in the second week of October.
    if (c < 2 && ((month == 4 && d.day() >= 22) || (month == 10 && d.day() >= 8))) course = c == 0 ? 5 : 8;
    return HostOf(course, d);
}

int TCalendar::CentralNichiji(const QDate& d)
{
    return std::min(12, ((d.day() - 1) / 7) * 2 + (d.dayOfWeek() == 7 ? 2 : 1));
}

int TCalendar::HostOf(int course, const QDate& d)
{
    if (course == 8 && d >= QDate(2020, 11, 1) && d < QDate(2023, 4, 22)) return 9;
    if (course == 9 && d >= QDate(2024, 6, 1) && d < QDate(2025, 3, 1)) return 8;
    return course;
}

const std::vector<TBigRace>& TCalendar::BigRaces()
{
    static const std::vector<TBigRace> races{
        {2, 3, 7, "フェブラリーステークス", 5, false, 1600, 0, false, false, 12000, 17, 1},
        {3, 3, 7, "高松宮記念", 7, true, 1200, 0, false, false, 17000, 30, 1},
        {4, 0, 7, "大阪杯", 9, true, 2000, 0, false, false, 30000, 44, 1},
        {4, 1, 7, "桜花賞", 9, true, 1600, 3, true, true, 15000, 60, 1},
        {4, 2, 7, "皐月賞", 6, true, 2000, 3, false, true, 20000, 60, 1},
        {4, 3, 7, "天皇賞（春）", 8, true, 3200, 0, false, false, 30000, 121, 2},
        {5, 0, 7, "ＮＨＫマイルカップ", 5, true, 1600, 3, false, false, 13000, 5, 1},
        {5, 1, 7, "ヴィクトリアマイル", 5, true, 1600, 0, true, false, 13000, -5, 1},
        {5, 2, 7, "優駿牝馬", 5, true, 2400, 3, true, true, 15000, 61, 1},
        {5, 3, 7, "東京優駿", 5, true, 2400, 3, false, true, 30000, 67, 1},
        {6, 0, 7, "安田記念", 5, true, 1600, 0, false, false, 18000, 50, 1},
        {6, 3, 7, "宝塚記念", 9, true, 2200, 0, false, false, 22000, 41, 1},
        {10, 0, 7, "スプリンターズステークス", 6, true, 1200, 0, false, false, 17000, 34, 1},
        {10, 1, 7, "秋華賞", 8, true, 2000, 3, true, false, 11000, 5, 1},
        {10, 3, 7, "菊花賞", 8, true, 3000, 3, false, true, 20000, 61, 1},
        {11, 0, 7, "天皇賞（秋）", 5, true, 2000, 0, false, false, 30000, 122, 2},
        {11, 1, 7, "エリザベス女王杯", 8, true, 2200, 0, true, false, 13000, 25, 1},
        {11, 2, 7, "マイルチャンピオンシップ", 8, true, 1600, 0, false, false, 18000, 17, 1},
        {11, 3, 7, "ジャパンカップ", 5, true, 2400, 0, false, false, 50000, 20, 1},
        {12, 0, 7, "チャンピオンズカップ", 7, false, 1800, 0, false, false, 12000, 1, 1},
        {12, 1, 7, "阪神ジュベナイルフィリーズ", 9, true, 1600, 2, true, false, 6500, 52, 1},
        {12, 2, 7, "朝日杯フューチュリティステークス", 9, true, 1600, 2, false, false, 7000, 52, 1},
        {12, 3, 6, "ホープフルステークス", 6, true, 2000, 2, false, false, 7000, 17, 1},
        {12, 3, 7, "有馬記念", 6, true, 2500, 0, false, false, 50000, 45, 1},
    };
    return races;
}

int TCalendar::BigRaceCourse(const TBigRace& b, const QDate& d)
{
    return HostOf(b.Course, d);
}

const TBigRace* TCalendar::BigRaceOf(const QDate& d, int course)
{
    for (const TBigRace& b : BigRaces())
        if (b.Month == d.month() && b.Nth == (d.day() - 1) / 7 && b.Weekday == d.dayOfWeek() &&
            BigRaceCourse(b, d) == course)
            return &b;
    return nullptr;
}

char TCalendar::MainRaceGrade(const QDate& d, int course)
{
    if (BigRaceOf(d, course)) return 'A';
    const int u =
        static_cast<int>(Mix(static_cast<std::uint64_t>(YearSlot(d)), static_cast<std::uint64_t>(course), 11) % 100);
    if (d.dayOfWeek() == 7) return u < 10 ? 'B' : u < 30 ? 'C' : u < 50 ? 'L' : ' ';
    return u < 6 ? 'B' : u < 22 ? 'C' : u < 40 ? 'L' : ' ';
}

bool TCalendar::MainRaceAdmits(const QDate& d, int course, int age, bool filly)
{
    int ages = 0;
    bool fillies = false;
    if (const TBigRace* b = BigRaceOf(d, course)) {
        ages = b->Age;
        fillies = b->Fillies;
    } else {
        std::tie(ages, fillies) = MainAges(d, course);
    }
    if (fillies && !filly) return false;
    return ages != 0 ? age == ages : age >= (d.month() <= 5 ? 4 : 3);
}

int TCalendar::Edition(const TRaceInfo& r)
{
    if (r.Grade == ' ') return 0;
    const int year = r.Date.year();
    if (const TBigRace* b = r.Grade == 'A' ? BigRaceOf(r.Date, r.Course) : nullptr)
        return std::max(1, b->Edition2000 + b->PerYear * (year - 2000));
    // The others were first run in a year of their own between 1951 and 2000.
    const int first =
        1951 + static_cast<int>(
                   Mix(static_cast<std::uint64_t>(YearSlot(r.Date)), static_cast<std::uint64_t>(r.Course), 19) % 50);
    return std::max(1, year - first + 1);
}

std::string TCalendar::RaceTitle(const TRaceInfo& r)
{
    if (r.RaceNo < 9) return {};
    const std::string course = Names::CourseName(r.Course);
    if (!r.Central) {
        // The main race and the two before it bear names, and a last race after the main.
        static const char* const suffixes[] = {"カップ", "ステークス", "賞", "特別"};
        const int before = MainRaceNo(r) - r.RaceNo;
        return before < -1 || before > 2 ? std::string() : course + Names::Sjis(suffixes[before + 1]);
    }
    if (r.RaceNo == 11) {
        if (const TBigRace* b = BigRaceOf(r.Date, r.Course)) return Names::Sjis(b->Name);
        const int slot = (r.Date.day() - 1) / 7 * 2 + (r.Date.dayOfWeek() == 7 ? 1 : 0);
        return course + Names::Sjis(std::string(MonthWords[r.Date.month() - 1]) + MainSuffixes[slot % 10]);
    }
    const int position = Position(r.Date, r.Course);
    const int count = static_cast<int>(std::size(SpecialWords));
    const int word = (r.Date.dayOfYear() * 9 + position * 3 + (r.RaceNo == 12 ? 2 : r.RaceNo - 9)) % count;
    const bool stakes = r.Condition == "016" || r.Condition == "999";
    return Names::Sjis(std::string(SpecialWords[word]) + (stakes ? "ステークス" : "特別"));
}

std::int64_t TCalendar::PlacePrize(const TRaceInfo& r, int place)
{
    static const int share[5] = {100, 40, 25, 15, 10};
    return place >= 1 && place <= 5 ? r.Prize1 * share[place - 1] / 100 : 0;
}

std::int64_t TCalendar::ClassPrize(int cls)
{
    static const char* const conditions[ClassOpen + 1] = {"703", "005", "010", "016", "999"};
    return ConditionPrize(conditions[std::clamp(cls, ClassMaiden, ClassOpen)]);
}

void TCalendar::Programme(TRaceInfo& r, TRandom& rnd)
{
    int minAge = 3, maxAge = 9;
    int minutes = 0;
    if (r.Central) {
        const int month = r.Date.month();
        const bool spring = month <= 5, summer = month >= 6 && month <= 8;
        const bool sunday = r.Date.dayOfWeek() == 7;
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
        // The two-year-olds' races of the day after the maidens': their open race (race
        // 10 on Sundays from September, at the third course) and their 1勝クラス (race 5
        // on Sundays at the first course in October, at every course and on Saturdays
        // too from November), as their winners grow many and rested. In spring the third
        // course's race 10 is the three-year-olds' open race.
        const int position = Position(r.Date, r.Course);
        const bool youngOpen = r.RaceNo == 10 && sunday && position == 2 && (month >= 9 || spring);
        const bool youngWinners = r.RaceNo == 5 && (month >= 11 || (month == 10 && sunday && position == 0));
        if (r.RaceNo <= 4) {
            // Maiden races of one age: three-year-olds until the summer, then the
            // two-year-olds' (their newcomer races from June, at the first course only in
            // its first week, when few are ready; their maiden races from July).
            const bool firstWeek = month == 6 && r.Date.day() <= 7 && position != 0;
            const bool young =
                (summer && ((r.RaceNo == 1 && month >= 6 && !firstWeek) || (r.RaceNo == 4 && month >= 7))) ||
                month >= 9;
            // The last three-year-olds that never ran get their newcomer races in the
            // first three weeks of January.
            const bool debut = r.RaceNo == 1 && (young || (month == 1 && r.Date.day() <= 21));
            r.Class = debut ? ClassUnraced : ClassMaiden;
            r.Condition = debut ? "701" : "703";
            // Fillies have maiden races of their own among the three-year-olds, who are many.
            r.Fillies = !young && !sunday && r.RaceNo == 3;
            minAge = maxAge = young ? 2 : 3;
            r.WeightRule = '3';
        } else if (r.RaceNo == 11 || youngOpen) {
            r.Condition = "999";
            r.Class = ClassOpen;
            r.WeightRule = r.Grade == 'A' ? '4' : Mix(r.Date.toJulianDay(), r.Course, 13) % 3 == 0 ? '1' : '2';
            int age = 0;
            bool fillies = false;
            if (big) {
                age = big->Age;
                fillies = big->Fillies;
                r.Entire = big->Entire;
            } else if (r.RaceNo == 11) {
                std::tie(age, fillies) = MainAges(r.Date, r.Course);
            } else {
                age = spring ? 3 : 2;
            }
            if (age != 0) {
                minAge = maxAge = age;
                r.WeightRule = age == 2 || big ? '3' : r.WeightRule == '1' ? '2' : r.WeightRule;
            }
            r.Fillies = fillies;
        } else if (youngWinners) {
            r.Class = 1;
            r.Condition = "005";
            r.WeightRule = '3';
            minAge = maxAge = 2;
        } else {
            // The classes climb through the day: 1勝クラス first, then 2勝 and 3勝クラス,
            // about as many races of each as the horses of the class can fill.
            static const int saturday[13] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 3, ClassOpen, 3};
            static const int sundays[13] = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, ClassOpen, 2};
            r.Class = (sunday ? sundays : saturday)[r.RaceNo];
            r.Fillies = r.RaceNo == 9 && !sunday;
            r.WeightRule = '4';
            // In spring the three-year-olds race among themselves, in the 1勝クラス: a
            // special race every day, another on Sundays, as many as their winners fill.
            if (spring && ((r.RaceNo == 7 && sunday) || r.RaceNo == 9)) {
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
        r.Prize1 = ConditionPrize(r.Condition);
        // The young horses' graded and open races pay less than the older horses'.
        const bool young = minAge == maxAge && minAge <= 3;
        if (big)
            r.Prize1 = static_cast<std::int64_t>(big->Prize) * 100;
        else if (r.Grade == 'B')
            r.Prize1 = young ? 500000 : 600000;
        else if (r.Grade == 'C')
            r.Prize1 = young ? 330000 : 400000;
        else if (r.Grade == 'L')
            r.Prize1 = young ? 220000 : 250000;
        else if (r.Condition == "999" && young)
            r.Prize1 = 160000;
    } else if (r.Banei) {
        r.Turf = false;
        r.Distance = 200;
        r.Track = 24;
        r.Condition = "000";
        r.WeightRule = '1';
        minAge = 2;
        maxAge = 8;
        minutes = 14 * 60 + 40 + (r.RaceNo - 1) * 25;
        r.Prize1 = r.RaceNo == MainRaceNo(r) ? 15000 : 3000;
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
        r.Prize1 = r.RaceNo == MainRaceNo(r) ? 20000 : 5000;
    }
    r.StartTime = std::stoi(Fmt("%02lld%02lld", minutes / 60, minutes % 60));
    r.Edition = Edition(r);
    // A race for one age is for that age only; the others are open to older horses.
    r.MinAge = minAge;
    r.MaxAge = minAge == maxAge ? maxAge : 99;
    r.DrawMaxAge = maxAge;
}

int TCalendar::CardRaces(const QDate& d, int course)
{
    // Most cards run 11 races; a short day runs 10, a full one 12.
    const int u = static_cast<int>(Mix(static_cast<std::uint64_t>(d.toJulianDay()), static_cast<std::uint64_t>(course), 29) % 100);
    return course == BaneiCourse ? (u < 30 ? 10 : u < 70 ? 11 : 12) : (u < 35 ? 10 : u < 75 ? 11 : 12);
}

int TCalendar::MainRaceNo(const TRaceInfo& r)
{
    return r.Central ? 11 : std::min(11, r.Races);
}

bool TCalendar::LocalSeason(int course, int month)
{
    for (const TLocalSeason& s : LocalSeasons)
        if (s.Course == course) return (s.Months >> month & 1) != 0;
    return true;
}

// Three or four local courses a day, of those in their season.
std::vector<int> TCalendar::LocalCoursesOn(const QDate& d)
{
    std::vector<int> open;
    for (int course : LocalCourses)
        if (LocalSeason(course, d.month())) open.push_back(course);
    const int dayIndex = static_cast<int>(d.toJulianDay());
    const int size = static_cast<int>(open.size());
    const int count = std::min(size, 3 + dayIndex % 2);
    int stride = 5;
    while (std::gcd(stride, size) != 1)
        ++stride;
    std::vector<int> out;
    for (int c = 0; c < count; ++c)
        out.push_back(open[static_cast<std::size_t>((dayIndex * 3 + c * stride) % size)]);
    return out;
}

std::vector<int> TCalendar::LocalCircuit(int course)
{
    // 盛岡 and 水沢 share the horses of 岩手, 園田 and 姫路 those of 兵庫.
    if (course == 35 || course == 36) return {35, 36};
    if (course == 50 || course == 51) return {50, 51};
    return {course};
}

std::vector<int> TCalendar::LocalRegion(int course)
{
    // 南関東's four courses and 東海's two enter each other's races when short.
    if (course >= 42 && course <= 45) return {42, 43, 44, 45};
    if (course == 47 || course == 48) return {47, 48};
    return LocalCircuit(course);
}

const TVenue* TCalendar::VenueOf(int month)
{
    for (const TVenue& v : Venues)
        if (v.Month == month) return &v;
    return nullptr;
}

bool TCalendar::IsOverseasDay(const QDate& d)
{
    return d.dayOfWeek() == 7 && d.day() >= 22 && d.day() <= 28 && VenueOf(d.month());
}

} // namespace Hoofgen
