/*
 * Tests the race search: typed box values become conditions, which are then tried on single race
 * records, on payout records and on a scan of the race index. A matcher is prepared by
 * InitConditions followed by SetConditions before a match call. Some tests build their records in
 * memory, while others put them in a temporary store and open its file before the lookup or scan.
 * Matching gives 0 for a hit, -900 for a miss and -904 for a race past the date range; a cancelled
 * scan gives -901. The input check is tested apart from matching, by its code, message and the box
 * to focus.
 */
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "races/ClassRaceSearchJoken.h"
#include "races/RaceSearchTestSupport.h"

namespace {

// The current year is passed in rather than read from the clock, so the expectations do not age.
// It is also the upper limit: with no date given, a race of 2025 ends the scan, and 2025 typed as
// a year is refused.
constexpr int ThisYear = 2024;

using TEditBoxes = std::function<void(TRaceSearchBoxes&)>;
using TEditRecord = std::function<void(TRecordBuilder&)>;

// One condition set tested against one race record.
struct TMatchCase
{
    // Printed when the case fails, as the table rows have no other identification.
    const char* Name;
    // A null function here or in Record leaves the default boxes or the default record unchanged.
    TEditBoxes Boxes;
    TEditRecord Record;
    // 0 is a match and -900 a miss after which the scan goes on. -904 means the race lies after
    // the date range, so nothing later in date order can match. A race before the range must
    // therefore give -900: for year 2023, 20221231 gives -900 but 20240101 gives -904.
    int Expected;
};

// Builds a new matcher and record on each call, so no condition leaks from one case into the next.
// The result is the plain return code of MatchRA, with no store or index involved.
int Match(const TComboMaster& combo, const TEditBoxes& editBoxes, const TEditRecord& editRecord,
          const TFukusuJoSet& courses = TFukusuJoSet::AllCourses())
{
    TRaceSearchBoxes boxes;
    // Calling an empty std::function throws, so the null entries of the table have to be skipped
    // here and below.
    if (editBoxes) editBoxes(boxes);
    TRaceSearchJoken joken;
    joken.InitConditions(ThisYear);
    joken.SetConditions(boxes, &combo, courses);
    // 12 May 2024, course 05, race 11. Together with the defaults set in RaceRecord, these are the
    // values that cases without a record edit are measured against.
    TRecordBuilder ra = RaceRecord("202405120511");
    if (editRecord) editRecord(ra);
    return joken.MatchRA(ra.Str());
}

// Makes a combo box selection. The remaining fields keep their defaults.
TRaceSearchCombo Item(int index, const char* caption)
{
    TRaceSearchCombo c;
    c.Index = index;
    c.Caption = caption;
    return c;
}

} // namespace

TEST(RaceSearchJoken, RecordTestsFollowTheConditions)
{
    TComboMaster combo;
    // Captures the pointer, not the text, which is enough because the callers pass string
    // literals.
    auto date = [](const char* d) { return [d](TRecordBuilder& r) { r.Set(RecRace::Date, d); }; };
    // Names are stored as Shift-JIS, where a byte search could hit the middle of a character. "メア"
    // is 83 81 83 41 and "＜" is 81 83, which appears at the second byte, across both characters.
    // The boundary case below expects no match there.
    auto name = [](const char* n) { return [n](TRecordBuilder& r) { r.Set(572, Sjis(n)); }; };
    // Rows that edit nothing in the record rely on its defaults: meeting "02", day "04", 1600 m
    // and 16 starters. So a typed "2" has to match the stored "02", and 15 starters have to miss.
    const std::vector<TMatchCase> cases = {
        {"no date: a race of this year passes", nullptr, nullptr, 0},
        {"no date: a race of next year ends the scan", nullptr, date("20250105"), -904},
        {"year alone covers its last day", [](auto& b) { b.Year1 = "2023"; }, date("20231231"), 0},
        {"year alone ends at the next year", [](auto& b) { b.Year1 = "2023"; }, date("20240101"), -904},
        {"year alone starts at its first day", [](auto& b) { b.Year1 = "2023"; }, date("20221231"), -900},
        {"year and month cover day 30 of a 30-day month",
         [](auto& b) {
             // Without a day the condition covers the whole month: 20230630 still matches, and
             // 20230701 in the next group is already past the end.
             b.Year1 = "2023";
             b.Month1 = "6";
         },
         date("20230630"), 0},
        {"year and month end before the next month",
         [](auto& b) {
             b.Year1 = "2023";
             b.Month1 = "6";
         },
         date("20230701"), -904},
        {"range with a second year alone runs to its end",
         [](auto& b) {
             // The right-hand date may be less exact than a full date. 2022 alone stretches to its
             // last day, so 20221231 is inside the range.
             b.Year1 = "2020";
             b.YMDRange = true;
             b.Year2 = "2022";
         },
         date("20221231"), 0},
        {"kubun 9 never matches", nullptr, [](auto& r) { r.Kubun('9'); }, -900},
        {"kubun B never matches", nullptr, [](auto& r) { r.Kubun('B'); }, -900},
        {"meeting number", [](auto& b) { b.Kaiji = "3"; }, nullptr, -900},
        {"meeting number and day", [](auto& b) { b.Kaiji = "2", b.Nichiji = "04"; }, nullptr, 0},
        {"race number alone matches itself", [](auto& b) { b.RaceNum1 = "11"; }, nullptr, 0},
        {"race number alone matches no other", [](auto& b) { b.RaceNum1 = "5"; }, nullptr, -900},
        {"race number range with the second box only starts at 0",
         [](auto& b) {
             // An empty left box means a lower limit of 0, so race number "00" passes.
             b.RaceNumRange = true;
             b.RaceNum2 = "11";
         },
         [](auto& r) { r.Set(RecRace::RaceNum, "00"); }, 0},
        {"race number range upper end",
         [](auto& b) {
             // The default race number 11 is above the limit of 10.
             b.RaceNumRange = true;
             b.RaceNum2 = "10";
         },
         nullptr, -900},
        {"name part, half-width stored, full-width typed", [](auto& b) { b.Hondai = Sjis("ダービー"); },
         name("ﾀﾞｰﾋﾞｰｽﾃｰｸｽ"), 0},
        {"name part, half-width typed, full-width stored", [](auto& b) { b.Hondai = Sjis("ﾀﾞｰﾋﾞｰ"); },
         name("日本ダービー"), 0},
        {"exact name, blanks and case of the stored name ignored",
         [](auto& b) {
             // Typed in full-width small letters with a full-width blank, stored in half-width
             // with capitals. Both sides must be brought to one form before the exact comparison.
             b.Hondai = Sjis("ｊａｐａｎ　ｃｕｐ");
             b.KanzenIcchi = true;
         },
         name("Japan Cup"), 0},
        {"exact name refuses a longer name",
         [](auto& b) {
             // The typed text is a part of the stored name, so it would match if the exact flag
             // were not set.
             b.Hondai = Sjis("ダービー");
             b.KanzenIcchi = true;
         },
         name("日本ダービー"), -900},
        {"name never matches across a character boundary", [](auto& b) { b.Hondai = Sjis("＜"); }, name("メア"), -900},
        {"a name of blanks is no condition", [](auto& b) { b.Hondai = Sjis("　 "); }, name("皐月賞"), 0},
        {"blank edits are no condition",
         [](auto& b) {
             b.Kaiji = "  ";
             b.RaceNum1 = " ";
             b.Kyori1 = " ";
         },
         nullptr, 0},
        {"central graded without grade, central course", [](auto& b) { b.Grade = Item(4, "中央重賞（グレードなし）"); },
         [](auto& r) { r.Set(614, "D"); }, 0},
        {"central graded without grade never finds a local race",
         [](auto& b) { b.Grade = Item(4, "中央重賞（グレードなし）"); },
         [](auto& r) { r.Set(614, "D").Set(RecRace::JyoCD, "44"); }, -900},
        {"grade code outside the entry", [](auto& b) { b.Grade = Item(4, "中央重賞（グレードなし）"); },
         [](auto& r) { r.Set(614, "A"); }, -900},
        {"distance alone is exact", [](auto& b) { b.Kyori1 = "1600"; }, nullptr, 0},
        {"distance range",
         [](auto& b) {
             // An empty right box leaves the range open upwards. The record's 1600 m falls below
             // 1700.
             b.KyoriRange = true;
             b.Kyori1 = "1700";
         },
         nullptr, -900},
        {"starter range with both boxes empty passes 0 starters", [](auto& b) { b.TosuRange = true; },
         [](auto& r) { r.Set(883, "00"); }, 0},
        {"starter range with a bound refuses 0 starters",
         [](auto& b) {
             // Unlike the race number range, an empty left box does not let 0 through here: once
             // either bound is given, a race with 0 starters is refused.
             b.TosuRange = true;
             b.Tosu2 = "18";
         },
         [](auto& r) { r.Set(883, "00"); }, -900},
        {"starters alone are exact", [](auto& b) { b.Tosu1 = "15"; }, nullptr, -900},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure.
    for (const TMatchCase& c : cases)
        EXPECT_EQ(Match(combo, c.Boxes, c.Record), c.Expected) << c.Name;
}

TEST(RaceSearchJoken, AreaAndCoursesNarrowTheRaces)
{
    TComboMaster combo;
    TFukusuJoSet nankan = TFukusuJoSet::AllCourses();
    // The flags stay fully set, so the area name alone does the narrowing: course 44 belongs to it
    // and 46 does not.
    nankan.Area = Sjis("南関東");
    auto course = [](const char* c) { return [c](TRecordBuilder& r) { r.Set(RecRace::JyoCD, c); }; };
    EXPECT_EQ(Match(combo, nullptr, course("44"), nankan), 0);
    EXPECT_EQ(Match(combo, nullptr, course("46"), nankan), -900);

    // One flag off: only ticked courses among the 33; all on: courses outside them too.
    TFukusuJoSet noTokyo = TFukusuJoSet::AllCourses();
    // Flags are addressed by the position FukusuJoIndex gives for a course code, not by the code
    // itself.
    noTokyo.Flags[static_cast<size_t>(FukusuJoIndex("05"))] = false;
    EXPECT_EQ(Match(combo, nullptr, course("05"), noTokyo), -900);
    EXPECT_EQ(Match(combo, nullptr, course("06"), noTokyo), 0);
    EXPECT_EQ(Match(combo, nullptr, course("99"), noTokyo), -900);
    EXPECT_EQ(Match(combo, nullptr, course("99"), TFukusuJoSet::AllCourses()), 0);

    // "中央" counts a course that is no number as 99, "地方" as 0.
    TFukusuJoSet central = TFukusuJoSet::AllCourses();
    // Course "A1" has to miss both areas, which is why the two substitute numbers differ: 99 falls
    // outside the central courses and 0 outside the local ones.
    central.Area = Sjis("中央");
    EXPECT_EQ(Match(combo, nullptr, course("A1"), central), -900);
    TFukusuJoSet local = TFukusuJoSet::AllCourses();
    local.Area = Sjis("地方");
    EXPECT_EQ(Match(combo, nullptr, course("A1"), local), -900);
    EXPECT_EQ(Match(combo, nullptr, course("30"), local), 0);

    // A local area compares the 7th to 10th byte of the condition name, not the code.
    std::string code;
    // Asks the combo tables for the code of entry 1 in this area, so the test does not repeat a
    // table value.
    combo.GetJokenCode(1, TComboArea{nankan.Area, true, true}, code);
    // The code must fill exactly the 7th to 10th byte. With another length the records below would
    // prove nothing, so the test stops here.
    ASSERT_EQ(code.size(), 4u);
    // The caption is a dummy; the match below succeeds all the same, so the entry is found by its
    // index.
    auto joken = [](TRaceSearchBoxes& b) { b.Joken = Item(1, "x"); };
    // The condition name starts at 637, so its 7th byte is at 637 + 6 = 643. The "999" at 634 does
    // not stop the match.
    EXPECT_EQ(Match(
                  combo, joken, [&](auto& r) { r.Set(RecRace::JyoCD, "44").Set(634, "999").Set(643, code); }, nankan),
              0);
    // The same code at the start of the name, bytes 1 to 4, must not count.
    EXPECT_EQ(Match(
                  combo, joken, [&](auto& r) { r.Set(RecRace::JyoCD, "44").Set(634, "999").Set(637, code); }, nankan),
              -900);
}

TEST(RaceSearchJoken, PayoutRangesOverThePayoutRecord)
{
    TComboMaster combo;
    // Tests a payout record directly through MatchHRRecord, so no payout file or index is needed.
    auto hit = [&](const TEditBoxes& edit, const std::function<void(TRecordBuilder&)>& payouts) {
        TRaceSearchBoxes boxes;
        edit(boxes);
        TRaceSearchJoken joken;
        joken.InitConditions(ThisYear);
        joken.SetConditions(boxes, &combo, TFukusuJoSet::AllCourses());
        TRecordBuilder hr = PayoutRecord("202405120511");
        payouts(hr);
        return joken.MatchHRRecord(hr.Str());
    };
    // Writes place payouts one after another, 13 bytes apart: 143, 156, 169. The amounts have nine
    // digits, and entries not written stay as PayoutRecord left them.
    auto places = [](std::vector<const char*> amounts) {
        return [amounts](TRecordBuilder& r) {
            for (size_t i = 0; i < amounts.size(); ++i)
                r.Set(143 + 13 * i, amounts[i]);
        };
    };
    // Without the range box the amount must be equal, not merely reached, so one place paying 600
    // spoils the match.
    auto fukusho500 = [](TRaceSearchBoxes& b) { b.Haito1[1] = "500"; };
    EXPECT_EQ(hit(fukusho500, places({"000000500", "000000500", "000000500"})), 0);
    EXPECT_EQ(hit(fukusho500, places({"000000500", "000000500", "000000600"})), -900) << "every place payout counts";
    EXPECT_EQ(hit(fukusho500, places({"000000500", "000000500"})), 0) << "a blank entry ends the list";

    auto sanrentan = [](TRaceSearchBoxes& b) {
        // Only the left box is given, so this is a lower limit: 99990 misses and 1234560 passes.
        b.HaitoRange[7] = true;
        b.Haito1[7] = "100000";
    };
    EXPECT_EQ(hit(sanrentan, [](TRecordBuilder&) {}), 0) << "no 3連単 payout: the bet type passes";
    EXPECT_EQ(hit(sanrentan, [](TRecordBuilder& r) { r.Set(609, "000099990"); }), -900);
    EXPECT_EQ(hit(sanrentan, [](TRecordBuilder& r) { r.Set(609, "001234560"); }), 0);

    // Only the second box: 0 up to it.
    auto tanshoTo = [](TRaceSearchBoxes& b) {
        b.HaitoRange[0] = true;
        b.Haito2[0] = "300";
    };
    EXPECT_EQ(hit(tanshoTo, [](TRecordBuilder& r) { r.Set(104, "000000290"); }), 0);
    EXPECT_EQ(hit(tanshoTo, [](TRecordBuilder& r) { r.Set(104, "000000310"); }), -900);
}

TEST(RaceSearchJoken, PayoutLookupThroughTheStore)
{
    TRaceSearchStore store;
    const std::string withHR = RaceRecord("202405120511").Str();
    const std::string withoutHR = RaceRecord("202405120512").Str();
    store.AddRA(withHR);
    store.AddRA(withoutHR);
    store.AddHR(PayoutRecord("202405120511").Set(104, "000000250").Str());
    // The lookups below read through the open payout file, so going on after a failed open would
    // be pointless.
    ASSERT_EQ(store.Rs->OpenHR(), 0);

    TRaceSearchJoken joken;
    TRaceSearchBoxes boxes;
    boxes.Haito1[0] = "250";
    joken.InitConditions(ThisYear);
    joken.SetConditions(boxes, &store.Combo, TFukusuJoSet::AllCourses());
    EXPECT_EQ(joken.MatchHR(withHR, *store.Rs), 0);
    EXPECT_EQ(joken.MatchHR(withoutHR, *store.Rs), -900) << "no payout record never matches a payout range";

    // The next run without a payout range finds the race without a payout record.
    joken.InitConditions(ThisYear);
    // The matcher is reused on purpose: the payout condition of the first run must be gone after
    // InitConditions and SetConditions with empty boxes.
    joken.SetConditions(TRaceSearchBoxes{}, &store.Combo, TFukusuJoSet::AllCourses());
    EXPECT_EQ(joken.MatchHR(withoutHR, *store.Rs), 0);
    store.Rs->CloseHR();
}

TEST(RaceSearchJoken, InputChecksGiveTheirMessageAndFocus)
{
    struct
    {
        const char* Name;
        TEditBoxes Boxes;
        const char* Message; // null: accepted
        // Name of the edit box that should get the focus. It is not compared for accepted input.
        const char* Focus;
    } cases[] = {
        {"nothing given", [](auto&) {}, "検索条件を入力して下さい。", ""},
        {"a month without a year", [](auto& b) { b.Month1 = "5"; },
         "開催年月日欄は年のみまたは年月、あるいは年月日すべてを入力して下さい。", "edtYear1"},
        {"year 1985", [](auto& b) { b.Year1 = "1985"; }, "開催年欄には西暦４桁(1986～本年)を入力して下さい。",
         "edtYear1"},
        {"next year", [](auto& b) { b.Year1 = "2025"; }, "開催年欄には西暦４桁(1986～本年)を入力して下さい。",
         "edtYear1"},
        {"1986", [](auto& b) { b.Year1 = "1986"; }, nullptr, ""},
        {"this year", [](auto& b) { b.Year1 = "2024"; }, nullptr, ""},
        {"day 32", [](auto& b) { b.Year1 = "2024", b.Month1 = "1", b.Day1 = "32"; },
         "開催日欄には1から31までの値を入力して下さい。", "edtDay1"},
        {"second date shape under the range box",
         [](auto& b) {
             // A day without its year and month is refused on the right side too, and the focus
             // goes to the right-hand year box.
             b.Year1 = "2020";
             b.YMDRange = true;
             b.Day2 = "3";
         },
         "開催年月日欄は年のみまたは年月、あるいは年月日すべてを入力して下さい。", "edtYear2"},
        {"dates in the wrong order",
         [](auto& b) {
             // May 2020 to April 2020 is reversed. For dates the focus goes to the left year box,
             // while the reversed number ranges below send it to their right-hand box.
             b.Year1 = "2020", b.Month1 = "5";
             b.YMDRange = true;
             b.Year2 = "2020", b.Month2 = "4";
         },
         "開催日欄の左側の値が右側の値より大きくなっています。", "edtYear1"},
        {"race numbers 8 and 5 without the range box", [](auto& b) { b.RaceNum1 = "8", b.RaceNum2 = "5"; }, nullptr,
         ""},
        {"race numbers 8 and 5 with the range box",
         [](auto& b) {
             // The same pair is accepted in the case above, because the order is checked only when
             // the range box is ticked.
             b.RaceNum1 = "8", b.RaceNum2 = "5";
             b.RaceNumRange = true;
         },
         "レース番号欄の左側の値が右側の値より大きくなっています。", "edtRaceNum2"},
        {"race number 13", [](auto& b) { b.RaceNum1 = "13"; }, "レース番号欄には1から12までの値を入力して下さい。",
         "edtRaceNum1"},
        {"pasted letters in the meeting number", [](auto& b) { b.Kaiji = "1a"; },
         "開催回欄には半角数値を入力して下さい。", "edtKaiji"},
        {"distance 0", [](auto& b) { b.Kyori1 = "0"; }, "距離欄には1以上の値を入力して下さい。", "edtKyori1"},
        {"starters in the wrong order",
         [](auto& b) {
             b.TosuRange = true;
             b.Tosu1 = "10", b.Tosu2 = "8";
         },
         "出走頭数欄の左側の値が右側の値より大きくなっています。", "edtSyussoTosu2"},
        {"place range 500 to 100, win range box clear",
         [](auto& b) {
             b.HaitoRange[1] = true;
             b.Haito1[1] = "500", b.Haito2[1] = "100";
         },
         "複勝欄の左側の値が右側の値より大きくなっています。", "edtFukusho2"},
        {"place range 500 to 100, win range box ticked",
         [](auto& b) {
             // Ticking the win range with its boxes empty must not change which bet type is
             // reported: the result equals that of the previous case.
             b.HaitoRange[0] = true;
             b.HaitoRange[1] = true;
             b.Haito1[1] = "500", b.Haito2[1] = "100";
         },
         "複勝欄の左側の値が右側の値より大きくなっています。", "edtFukusho2"},
        {"a second payout box is not looked at without its range box",
         [](auto& b) { b.Haito1[7] = "500", b.Haito2[7] = "x"; }, nullptr, ""},
        {"a combo box on an item is a condition", [](auto& b) { b.Tenko = Item(1, "晴"); }, nullptr, ""},
        {"a box of blanks is no condition", [](auto& b) { b.Kaiji = "  "; }, "検索条件を入力して下さい。", ""},
    };
    for (const auto& c : cases) {
        TRaceSearchBoxes boxes;
        c.Boxes(boxes);
        const TRaceSearchCheck check = CheckRaceSearchBoxes(boxes, TFukusuJoSet::AllCourses(), ThisYear);
        // The continue also keeps the null Message out of the string comparison below.
        if (!c.Message) {
            EXPECT_EQ(check.Code, 0) << c.Name << ": " << check.Message;
            continue;
        }
        EXPECT_EQ(check.Code, -900) << c.Name;
        EXPECT_EQ(check.Message, c.Message) << c.Name;
        EXPECT_EQ(check.Focus, c.Focus) << c.Name;
    }

    // A racecourse set that narrows is a condition of its own.
    TFukusuJoSet set = TFukusuJoSet::AllCourses();
    // The boxes are empty, which the first case refuses with all courses chosen, so acceptance
    // here comes from the area alone. The second check does the same with one flag off.
    set.Area = Sjis("中央");
    EXPECT_EQ(CheckRaceSearchBoxes(TRaceSearchBoxes{}, set, ThisYear).Code, 0);
    set = TFukusuJoSet::AllCourses();
    set.Flags[0] = false;
    EXPECT_EQ(CheckRaceSearchBoxes(TRaceSearchBoxes{}, set, ThisYear).Code, 0);
}

TEST(RaceSearchJoken, ScanWalksTheDateRangeInIndexOrder)
{
    TRaceSearchStore store;
    // The keys are in ascending order and take index positions 0 to 4. The entry inserted at 2
    // moves the later ones up, so 202306010101 ends at position 4.
    for (const char* key : {"202305060101", "202305060102", "202305070101", "202306010101", "202401010101"})
        store.AddRA(RaceRecord(key).Str());
    // An entry whose record is missing from RA.DAT is skipped, not tested stale.
    store.Rs->fsRAIdx.Insert(2, MakeIndexEntry("202305060103", 99));

    TRaceSearchBoxes boxes;
    boxes.Year1 = "2023";
    boxes.Month1 = "5";
    TRaceSearchJoken joken;
    joken.InitConditions(ThisYear);
    joken.SetConditions(boxes, &store.Combo, TFukusuJoSet::AllCourses());
    ASSERT_EQ(store.Rs->OpenRA(), 0);
    std::vector<std::string> hits;
    // Starts at -1, which is no index position, so a scan that reports nothing cannot pass as one
    // that stopped at the first entry.
    std::int64_t last = -1;
    TRaceScanSink sink;
    // Shortens a hit to its date, 8 characters from offset 11, and its race number, 2 characters
    // from offset 25.
    sink.Hit = [&](const std::string& ra) { hits.push_back(ra.substr(11, 8) + ra.substr(25, 2)); };
    sink.Position = [&](std::int64_t p) { last = p; };
    EXPECT_EQ(ScanRaceIndex(*store.Rs, joken, false, TRunHooks{}, sink), 0);
    EXPECT_EQ(hits, (std::vector<std::string>{"2023050601", "2023050602", "2023050701"}));
    EXPECT_EQ(last, 4) << "the scan stops at the first race after the range";

    // A cancel keeps what was found before it.
    int polls = 0;
    TRunHooks hooks;
    // The first two polls let the scan run and the third stops it, by which time two races have
    // been found.
    hooks.cancelled = [&] { return ++polls > 2; };
    // The sink appends to the same vector, so the hits of the full scan must go first.
    hits.clear();
    EXPECT_EQ(ScanRaceIndex(*store.Rs, joken, false, hooks, sink), -901);
    EXPECT_EQ(hits.size(), 2u);
    store.Rs->CloseRA();
}

TEST(RaceSearchJoken, PayoutLookupFollowsTheScanAndCopesWithAnyOrder)
{
    TRaceSearchStore store;
    std::vector<std::string> races;
    // 28 days with two courses each give 56 races in ascending key order, with indexes 0 to 55.
    for (int day = 1; day <= 28; ++day)
        for (const char* course : {"05", "06"}) {
            // Twelve key characters and the terminating null.
            char key[13];
            std::snprintf(key, sizeof key, "202402%02d%s11", day, course);
            races.push_back(RaceRecord(key).Str());
            // Every third race has no payout record.
            if (races.size() % 3 != 0) store.AddHR(PayoutRecord(key).Set(104, "000000300").Str());
        }
    ASSERT_EQ(store.Rs->OpenHR(), 0);
    TRaceSearchBoxes boxes;
    boxes.Haito1[0] = "300";
    TRaceSearchJoken joken;
    joken.InitConditions(ThisYear);
    joken.SetConditions(boxes, &store.Combo, TFukusuJoSet::AllCourses());
    // In order, with far jumps, then backwards: each race finds its own record or none.
    std::vector<size_t> order;
    // One matcher and one store serve the whole sequence, so a position wrongly kept from one
    // lookup would show in a later one. After the ordered pass ends at 55, the jumps go to 50, 1,
    // 55 and 0.
    for (size_t i = 0; i < races.size(); ++i)
        order.push_back(i);
    for (size_t i : {size_t{50}, size_t{1}, size_t{55}, size_t{0}})
        order.push_back(i);
    // The race was counted before the payout was added, so index i is race i + 1. Index 50 is race
    // 51, divisible by 3 and without a payout, hence -900; index 55 is race 56 and matches.
    for (size_t i : order)
        EXPECT_EQ(joken.MatchHR(races[i], *store.Rs), (i + 1) % 3 != 0 ? 0 : -900) << i;
    store.Rs->CloseHR();
}
