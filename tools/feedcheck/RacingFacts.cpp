/*
 * Holds fixed facts about racecourses, prizes, classes and big races, and small tests that read
 * codes out of raw race and runner records. Nothing here keeps state that changes: the tables are
 * constant, and each answer depends on the arguments alone. The record tests build on one another,
 * a class code being read first and then turned into a level or a name. What the tables do not
 * know is answered with a fallback value, such as true, 18, 0 or an empty string, which callers
 * have to tell from a real answer.
 */
#include "FeedCheckCommon.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string_view>

#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "services/SimulatedFeed.h"
#include "store/UnitRecordTeigi.h"

namespace FeedCheck {

namespace {

// One racecourse, looked up by its Course code. An empty Turf list means that no turf distance is
// accepted there, not that the distances are unknown.
struct TCourseTable
{
    int Course;
    int FieldLimit;
    std::vector<int> Turf, Dirt;
};

// The distances of the racecourses (the rare ones of rebuilt or moved meetings included)
// and the most runners a race of the course takes.
const std::vector<TCourseTable>& Courses()
{
    // Built on the first call and never changed after that, so the pointers FindCourse hands out
    // stay valid for the rest of the run.
    static const std::vector<TCourseTable> courses{
        {1, 16, {1000, 1200, 1500, 1800, 2000, 2600}, {1000, 1700, 2400}},                                     // 札幌
        {2, 16, {1000, 1200, 1800, 2000, 2600}, {1000, 1700, 2400}},                                           // 函館
        {3, 16, {1000, 1200, 1700, 1800, 2000, 2600}, {1000, 1150, 1700, 2400}},                               // 福島
        {4, 18, {1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400}, {1200, 1800, 2500}},                         // 新潟
        {5, 18, {1400, 1600, 1800, 2000, 2300, 2400, 2500, 3400}, {1300, 1400, 1600, 2100, 2400}},             // 東京
        {6, 18, {1200, 1600, 1800, 2000, 2200, 2500, 3600}, {1000, 1200, 1800, 2400, 2500}},                   // 中山
        {7, 18, {1200, 1400, 1600, 2000, 2200, 3000}, {1200, 1400, 1800, 1900}},                               // 中京
        {8, 18, {1100, 1200, 1400, 1600, 1800, 2000, 2200, 2400, 3000, 3200}, {1100, 1200, 1400, 1800, 1900}}, // 京都
        {9, 18, {1200, 1400, 1600, 1800, 2000, 2200, 2400, 2600, 3000, 3200}, {1200, 1400, 1800, 2000}},       // 阪神
        {10, 18, {1000, 1200, 1700, 1800, 2000, 2600}, {1000, 1700, 2400}},                                    // 小倉
        {30, 16, {}, {1000, 1100, 1200, 1500, 1600, 1700, 1800, 2000, 2600}},                                  // 門別
        {35, 16, {1000, 1600, 1700, 2400}, {1000, 1200, 1400, 1600, 1800, 2000, 2500}},                        // 盛岡
        {36, 12, {}, {850, 1300, 1400, 1600, 1800, 1900, 2000, 2500}},                                         // 水沢
        {42, 12, {}, {800, 1300, 1400, 1500, 1600, 1900, 2000}},                                               // 浦和
        {43, 14, {}, {1000, 1200, 1500, 1600, 1700, 1800, 2200, 2400}},                                        // 船橋
        {44, 16, {}, {1000, 1200, 1400, 1500, 1600, 1650, 1700, 1800, 2000, 2400, 2600}},                      // 大井
        {45, 14, {}, {900, 1400, 1500, 1600, 2000, 2100}},                                                     // 川崎
        {46, 12, {}, {900, 1300, 1400, 1500, 1700, 1900, 2000, 2100, 2300, 2600}},                             // 金沢
        {47, 12, {}, {800, 1400, 1600, 1800, 1900, 2500}},                                                     // 笠松
        {48, 12, {}, {800, 920, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100, 2500}}, // 名古屋
        {50, 12, {}, {820, 1230, 1400, 1700, 1870, 2400}},                              // 園田
        {51, 12, {}, {800, 1400, 1500, 1800, 2000}},                                    // 姫路
        {54, 12, {}, {800, 1300, 1400, 1600, 1800, 1900, 2100, 2400}},                  // 高知
        {55, 12, {}, {900, 1300, 1400, 1750, 1800, 1860, 2000, 2500}},                  // 佐賀
        {81, 10, {}, {200}},                                                            // 北見
        {82, 10, {}, {200}},                                                            // 岩見沢
        {83, 10, {}, {200}},                                                            // 帯広
        {84, 10, {}, {200}},                                                            // 旭川
    };
    return courses;
}

// Returns nullptr for a code without a row; both public lookups turn that into their lenient
// answer.
const TCourseTable* FindCourse(int course)
{
    for (const TCourseTable& c : Courses())
        if (c.Course == course) return &c;
    return nullptr;
}

} // namespace

// The grade decides first, and the condition counts only when the grade has no case of its own:
// grade 'A' with condition 999 gives 6000 to 60000, not the 1200 to 4000 of an open race. On
// false, low and high are left untouched, so the result must be tested before they are used.
bool CentralPrizeRange(char grade, int condition, int& low, int& high)
{
    switch (grade) {
    case 'A':
        low = 6000, high = 60000;
        return true; // G1: 2-year-old races to the richest
    case 'B':
        low = 3000, high = 15000;
        return true; // G2
    case 'C':
        low = 2500, high = 6000;
        return true; // G3
    case 'D':
        low = 2000, high = 6000;
        return true; // ungraded stakes
    case 'L':
        low = 1800, high = 4000;
        return true; // listed
    case 'F':
        low = 4000, high = 20000;
        return true; // J-G1
    case 'G':
        low = 2500, high = 8000;
        return true; // J-G2
    case 'H':
        low = 2000, high = 6000;
        return true; // J-G3
    default:
        break;
    }
    // Only the top code of each band is matched here, whereas ClassLevel takes whole bands:
    // condition 8 has no prize range but is level 2.
    switch (condition) {
    case 701:
    case 702:
        low = 400, high = 1200;
        return true; // 新馬, 未出走
    case 703:
        low = 300, high = 1200;
        return true; // 未勝利
    case 5:
        low = 500, high = 1500;
        return true; // 1勝クラス (500万下)
    case 10:
        low = 700, high = 2000;
        return true; // 2勝クラス (1000万下)
    case 16:
        low = 1000, high = 2500;
        return true; // 3勝クラス (1600万下)
    case 999:
        low = 1200, high = 4000;
        return true; // open
    default:
        return false;
    }
}

// 'D' counts as graded here, while the listed grade 'L' does not; jump grades have their own test
// below.
bool IsGraded(char grade)
{
    return grade == 'A' || grade == 'B' || grade == 'C' || grade == 'D';
}

bool IsJumpGraded(char grade)
{
    return grade == 'F' || grade == 'G' || grade == 'H';
}

// Maps a condition code to a step from 0 to 4 that can be compared, higher being the better class.
// Codes 6 to 10 all give 2, for example, and 999 gives 4. Codes between the bands, such as 0 or
// 17, give -1.
int ClassLevel(int code)
{
    if (code >= 701 && code <= 703) return 0;
    if (code >= 1 && code <= 5) return 1;
    if (code >= 6 && code <= 10) return 2;
    if (code >= 11 && code <= 16) return 3;
    return code == 999 ? 4 : -1;
}

// The clamp keeps the index inside the array, but it also gives the -1 of ClassLevel the lowest
// class name, so an unknown class has to be sorted out before the call.
const char* ClassName(int level)
{
    static const char* const names[] = {"未勝利", "1勝クラス", "2勝クラス", "3勝クラス", "オープン"};
    return names[std::clamp(level, 0, 4)];
}

// The class fields are indexed 0 to 3 for ages 2, 3, 4 and 5 or more: a horse of seven is clamped
// to 5 and reads field 3. If that field holds no positive code, the race's code for its youngest
// runners is used instead.
int RunnerClassCode(std::string_view ra, int age)
{
    const int code = Digits(ra, Field::AgeClass(std::clamp(age, 2, 5) - 2));
    return code > 0 ? code : Digits(ra, RecRA::JyokenCDYoungest);
}

// Looks at the second character of the field alone. The view is indexed without a bounds check, so
// it must hold the record at least that far.
bool FilliesOnly(std::string_view ra)
{
    const char c = ra[RecRA::KigoCD.Offset + 1];
    return c == '2' || c == 'A' || c == 'B';
}

// Gives the course where a G1 race is expected on a date written as yyyymmdd, or 0 for a name not
// in the table. The name must match in full, full-width characters and brackets included. The
// start of each loan period is included and its end is not: 秋華賞 gives 8 on 20201018, 菊花賞 gives 9
// on 20211024, and 宝塚記念 gives 8 on 20240623. The classic flag is written on every path, false for
// an unknown name.
int G1Course(const std::string& name, int date, bool& classic)
{
    struct TG1
    {
        const char* Name;
        int Course;
        bool Classic;
    };
    static const TG1 races[] = {
        {"フェブラリーステークス", 5, false},
        {"高松宮記念", 7, false},
        {"大阪杯", 9, false},
        {"桜花賞", 9, true},
        {"皐月賞", 6, true},
        {"天皇賞（春）", 8, false},
        {"ＮＨＫマイルカップ", 5, false},
        {"ヴィクトリアマイル", 5, false},
        {"優駿牝馬", 5, true},
        {"東京優駿", 5, true},
        {"安田記念", 5, false},
        {"宝塚記念", 9, false},
        {"スプリンターズステークス", 6, false},
        {"秋華賞", 8, false},
        {"菊花賞", 8, true},
        {"天皇賞（秋）", 5, false},
        {"エリザベス女王杯", 8, false},
        {"マイルチャンピオンシップ", 8, false},
        {"ジャパンカップ", 5, false},
        {"チャンピオンズカップ", 7, false},
        {"阪神ジュベナイルフィリーズ", 9, false},
        {"朝日杯フューチュリティステークス", 9, false},
        {"ホープフルステークス", 6, false},
        {"有馬記念", 6, false},
    };
    for (const TG1& g : races) {
        if (name != g.Name) continue;
        classic = g.Classic;
        // 京都 was rebuilt from November 2020 to April 2023, 阪神 renovated from June 2024
        // to February 2025: each lent its G1 races to the other.
        if (g.Course == 8 && date >= 20201101 && date < 20230422) return 9;
        if (g.Course == 9 && date >= 20240601 && date < 20250301) return 8;
        return g.Course;
    }
    classic = false;
    return 0;
}

// Names a race limited to a single age of two or three, and gives an empty string for every other
// race. Ages 2 to 2 with code 701 give "2歳新馬", ages 3 to 3 with code 5 give "3歳1勝クラス", and code 10
// gives nothing, since classes above the first win are not named here.
std::string YoungRaceKind(std::string_view ra)
{
    int youngest = 0, oldest = 0;
    if (!RaceTypeAges(Digits(ra, RecRA::SyubetuCD), youngest, oldest) || youngest != oldest ||
        (youngest != 2 && youngest != 3))
        return {};
    const int code = RunnerClassCode(ra, youngest);
    const char* const kind = code == 701 || code == 702 ? "新馬"
                             : code == 703              ? "未勝利"
                             : ClassLevel(code) == 1    ? "1勝クラス"
                                                        : nullptr;
    // The pointer is null for the classes left out, so it has to be tested before it is joined to
    // the age.
    return kind ? std::to_string(youngest) + "歳" + kind : std::string();
}

bool IsJushoGrade(char grade)
{
    return IsGraded(grade) || IsJumpGraded(grade);
}

// Goes by the third byte of the record, right after the two letters of its kind. The view must
// hold at least three bytes.
bool Delivered(std::string_view se)
{
    const char kubun = se[2];
    return (kubun >= '3' && kubun <= '7') || kubun == 'A' || kubun == 'B';
}

// Codes 1 to 3 mean that the horse did not run, while 0 and anything from 4 up count as a start. A
// negative result of Digits is no start either.
bool Ran(std::string_view se)
{
    const int code = Digits(se, RecSE::IJyoCD);
    return Delivered(se) && (code == 0 || code >= 4);
}

// Slot 0 holds the "?" that any code outside 1 to 4 falls back to.
std::string GoingName(int going)
{
    static const char* const names[] = {"?", "良", "稍重", "重", "不良"};
    return names[going >= 1 && going <= 4 ? going : 0];
}

bool Wet(int weather)
{
    return weather >= 3 && weather <= 6;
}

// Gives the months, both included, in which a race abroad may be held; ドバイターフ gives 3 and 4. No
// row runs over the year's end, so first <= month <= last is a sufficient test. On false both
// outputs keep their old values.
bool AbroadMonths(const std::string& name, int& first, int& last)
{
    static const struct
    {
        const char* Name;
        int First, Last;
    } races[] = {{"凱旋門賞", 10, 10},
                 {"香港カップ", 12, 12},
                 {"香港ヴァーズ", 12, 12},
                 {"香港マイル", 12, 12},
                 {"香港スプリント", 12, 12},
                 {"クイーンエリザベス２世カップ", 4, 5},
                 {"ドバイワールドカップ", 3, 4},
                 {"ドバイシーマクラシック", 3, 4},
                 {"ドバイターフ", 3, 4},
                 {"サウジカップ", 2, 2},
                 {"ブリーダーズカップクラシック", 10, 11},
                 {"ブリーダーズカップターフ", 10, 11},
                 {"コックスプレート", 10, 10},
                 {"メルボルンカップ", 11, 11}};
    for (const auto& r : races)
        if (name == r.Name) {
            first = r.First;
            last = r.Last;
            return true;
        }
    return false;
}

} // namespace FeedCheck

using namespace FeedCheck;

// Any surface other than 1 is looked up in the dirt list, which is also where the 200 of courses
// 81 to 84 stands. At course 5, 2400 on turf is held and 1700 is not; at course 42 every turf
// distance is refused, as its list is empty.
bool CourseHoldsDistance(int course, int surface, int distance)
{
    const TCourseTable* c = FindCourse(course);
    if (!c) return true;
    const std::vector<int>& list = surface == 1 ? c->Turf : c->Dirt;
    return std::find(list.begin(), list.end(), distance) != list.end();
}

// The fallback of 18 equals the largest limit in the table, so an unknown course is never held to
// a tighter limit than a known one.
int CourseFieldLimit(int course)
{
    const TCourseTable* c = FindCourse(course);
    return c ? c->FieldLimit : 18;
}
