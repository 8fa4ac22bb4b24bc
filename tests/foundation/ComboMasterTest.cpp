/*
 * Checks that TComboMaster fills Qt combo boxes with the right search choices and turns a chosen
 * index back into the value used for the search. The index is the only link between the two steps,
 * so filling and reading must agree on the list and its order. The list can depend on an area,
 * which is passed directly or looked up in the global Config by a search mode. Area names are
 * Shift-JIS, while captions are compared as UTF-8. QComboBox is a widget, so a QApplication must
 * exist before these tests run.
 */
#include <functional>
#include <string>

#include <QComboBox>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitSjis.h"
#include "foundation/ClassComboMaster.h"

namespace {

// The two flags matter for Kyushu, where they choose between two condition lists, so other areas
// can leave them false.
TComboArea Area(const char* utf8, bool jo55 = false, bool jo56 = false)
{
    return TComboArea{Utf8ToSjis(utf8), jo55, jo56};
}

std::string ItemText(const QComboBox& box, int index)
{
    // Gives UTF-8, which is what the captions in the tables are written in. Qt returns an empty
    // text for an index that does not exist, so the item count has to be checked separately.
    return box.itemText(index).toStdString();
}

// Points the settings at a fresh object for one test and restores them afterwards.
struct TConfigScope
{
    TConfig Object;
    // Member initialisers run before the constructor body, so the old pointer is saved before
    // Config is redirected.
    TConfig* Saved = Config;
    TConfigScope() { Config = &Object; }
    // Restoring in the destructor covers each way out of the test, so later tests do not see a
    // pointer to an object that is gone.
    ~TConfigScope() { Config = Saved; }
};

using TFill = std::function<void(const TComboMaster&, QComboBox&)>;
using TGet = std::function<void(const TComboMaster&, int, std::string&)>;

} // namespace

// Each table once: the filled box shows the caption at the index, and the getter
// turns that index back into the value the search compares with records.
TEST(ComboMaster, EveryTableFillsAndReadsBack)
{
    struct
    {
        const char* Table;
        TFill Fill;
        TGet Get; // null: the box has no getter
        // The number of items includes the blank one at the front: the sex box has three choices
        // and a count of 4.
        int Count;
        // An index is a position in the list, not the code itself: entry 12 of the coat colours is
        // code 30, since 1 to 11 come first and the codes then jump.
        int Index;
        std::string Caption;
        // The form of the value varies by table. Plain codes are ASCII, the conditions of local
        // areas are Shift-JIS names, and race symbols give back the UTF-8 caption itself.
        std::string Value;
    } cases[] = {
        {"Grade", [](auto& m, auto& b) { m.FillGrade(b); }, [](auto& m, int i, auto& r) { m.GetGradeCode(i, r); }, 19,
         4, "中央重賞（グレードなし）", "D"},
        {"Syubetu", [](auto& m, auto& b) { m.FillSyubetu(b); }, [](auto& m, int i, auto& r) { m.GetSyubetuCode(i, r); },
         30, 11, "混合２歳", "01"},
        {"JokenJRA", [](auto& m, auto& b) { m.FillJoken(b, Area("中央")); },
         [](auto& m, int i, auto& r) { m.GetJokenCode(i, Area("中央"), r); }, 20, 1, "新　馬", "701"},
        {"JokenHokkaido", [](auto& m, auto& b) { m.FillJoken(b, Area("北海道")); },
         [](auto& m, int i, auto& r) { m.GetJokenCode(i, Area("北海道"), r); }, 23, 22, "Ｄ４", Utf8ToSjis("Ｄ４")},
        {"JokenBanei", [](auto& m, auto& b) { m.FillJoken(b, Area("ばんえい")); },
         [](auto& m, int i, auto& r) { m.GetJokenCode(i, Area("ばんえい"), r); }, 19, 4, "受賞", Utf8ToSjis("受賞")},
        {"JokenIwate", [](auto& m, auto& b) { m.FillJoken(b, Area("岩手")); },
         [](auto& m, int i, auto& r) { m.GetJokenCode(i, Area("岩手"), r); }, 12, 3, "Ａ　", Utf8ToSjis("Ａ　")},
        {"JokenUtsunomiya", [](auto& m, auto& b) { m.FillJoken(b, Area("宇都宮")); },
         [](auto& m, int i, auto& r) { m.GetJokenCode(i, Area("宇都宮"), r); }, 12, 11, "Ｃ５", Utf8ToSjis("Ｃ５")},
        {"JokenMinamiKanto", [](auto& m, auto& b) { m.FillJoken(b, Area("南関東")); },
         [](auto& m, int i, auto& r) { m.GetJokenCode(i, Area("南関東"), r); }, 14, 3, "未出", Utf8ToSjis("未出")},
        {"JokenKanazawa", [](auto& m, auto& b) { m.FillJoken(b, Area("金沢")); },
         [](auto& m, int i, auto& r) { m.GetJokenCode(i, Area("金沢"), r); }, 14, 2, "認未", Utf8ToSjis("認未")},
        {"JokenTokai", [](auto& m, auto& b) { m.FillJoken(b, Area("東海")); },
         [](auto& m, int i, auto& r) { m.GetJokenCode(i, Area("東海"), r); }, 6, 5, "Ｃ　", Utf8ToSjis("Ｃ　")},
        {"JokenFukuyama", [](auto& m, auto& b) { m.FillJoken(b, Area("福山")); },
         [](auto& m, int i, auto& r) { m.GetJokenCode(i, Area("福山"), r); }, 17, 16, "全馬", Utf8ToSjis("全馬")},
        {"JokenHyogo", [](auto& m, auto& b) { m.FillJoken(b, Area("兵庫")); },
         [](auto& m, int i, auto& r) { m.GetJokenCode(i, Area("兵庫"), r); }, 41, 40, "Ｓ１", Utf8ToSjis("Ｓ１")},
        {"JokenKochi", [](auto& m, auto& b) { m.FillJoken(b, Area("高知")); },
         [](auto& m, int i, auto& r) { m.GetJokenCode(i, Area("高知"), r); }, 11, 7, "Ｆ　", Utf8ToSjis("Ｆ　")},
        {"JokenSaga", [](auto& m, auto& b) { m.FillJoken(b, Area("九州", true, true)); },
         [](auto& m, int i, auto& r) { m.GetJokenCode(i, Area("九州", true, true), r); }, 13, 4, "未勝",
         Utf8ToSjis("未勝")},
        {"JokenArao", [](auto& m, auto& b) { m.FillJoken(b, Area("九州", false, true)); },
         [](auto& m, int i, auto& r) { m.GetJokenCode(i, Area("九州", false, true), r); }, 5, 4, "Ｃ　",
         Utf8ToSjis("Ｃ　")},
        {"RaceCode1JRA", [](auto& m, auto& b) { m.FillRaceCode1(b, Area("中央")); },
         [](auto& m, int i, auto& r) { m.GetRaceCode1(i, Area("中央"), r); }, 15, 1, "(混合)", "(混合)"},
        {"RaceCode2JRA", [](auto& m, auto& b) { m.FillRaceCode2(b, Area("")); },
         [](auto& m, int i, auto& r) { m.GetRaceCode2(i, Area(""), r); }, 5, 4, "(牡・牝)", "(牡・牝)"},
        {"RaceCode3JRA", [](auto& m, auto& b) { m.FillRaceCode3(b, Area("中央")); },
         [](auto& m, int i, auto& r) { m.GetRaceCode3(i, Area("中央"), r); }, 5, 2, "若手騎手", "若手騎手"},
        {"RaceCode1NAR", [](auto& m, auto& b) { m.FillRaceCode1(b, Area("地方")); },
         [](auto& m, int i, auto& r) { m.GetRaceCode1(i, Area("地方"), r); }, 21, 5, "奨励馬・抽選馬",
         "奨励馬・抽選馬"},
        {"RaceCode2NAR", [](auto& m, auto& b) { m.FillRaceCode2(b, Area("南関東")); },
         [](auto& m, int i, auto& r) { m.GetRaceCode2(i, Area("南関東"), r); }, 7, 6, "(選定牝馬)", "(選定牝馬)"},
        {"RaceCode3NAR", [](auto& m, auto& b) { m.FillRaceCode3(b, Area("岩手")); },
         [](auto& m, int i, auto& r) { m.GetRaceCode3(i, Area("岩手"), r); }, 35, 34, "九州交流", "九州交流"},
        {"RaceCode1Banei", [](auto& m, auto& b) { m.FillRaceCode1(b, Area("ばんえい")); },
         [](auto& m, int i, auto& r) { m.GetRaceCode1(i, Area("ばんえい"), r); }, 8, 7, "選抜混合", "選抜混合"},
        {"RaceCode2Banei", [](auto& m, auto& b) { m.FillRaceCode2(b, Area("ばんえい")); },
         [](auto& m, int i, auto& r) { m.GetRaceCode2(i, Area("ばんえい"), r); }, 5, 1, "牡", "牡"},
        {"RaceCode3Banei", [](auto& m, auto& b) { m.FillRaceCode3(b, Area("ばんえい")); },
         [](auto& m, int i, auto& r) { m.GetRaceCode3(i, Area("ばんえい"), r); }, 21, 20, "釧路産駒選抜",
         "釧路産駒選抜"},
        {"Jyuryo", [](auto& m, auto& b) { m.FillJyuryo(b); }, [](auto& m, int i, auto& r) { m.GetJyuryoCode(i, r); }, 8,
         5, "騎手ハンデ", "6"},
        {"TrackDetail", [](auto& m, auto& b) { m.FillTrackDetail(b); },
         [](auto& m, int i, auto& r) { m.GetTrackDetailCode(i, r); }, 31, 3, "平地　芝  　左回り  外回り", "12"},
        {"Track", [](auto& m, auto& b) { m.FillTrack(b); }, [](auto& m, int i, auto& r) { m.GetTrackCode(i, r); }, 4, 2,
         "ダート", "2"},
        {"Baba", [](auto& m, auto& b) { m.FillBaba(b); }, [](auto& m, int i, auto& r) { m.GetBabaCode(i, r); }, 5, 4,
         "不良", "4"},
        {"Tenko", [](auto& m, auto& b) { m.FillTenko(b); }, [](auto& m, int i, auto& r) { m.GetTenkoCode(i, r); }, 7, 6,
         "小雪", "6"},
        {"Sex", [](auto& m, auto& b) { m.FillSex(b); }, [](auto& m, int i, auto& r) { m.GetSexCode(i, r); }, 4, 3, "ｾﾝ",
         "3"},
        {"Keiro", [](auto& m, auto& b) { m.FillKeiro(b); }, [](auto& m, int i, auto& r) { m.GetKeiroCode(i, r); }, 22,
         12, "栗駁毛", "30"},
        {"Tozai", [](auto& m, auto& b) { m.FillTozai(b); }, [](auto& m, int i, auto& r) { m.GetTozaiCode(i, r); }, 5, 4,
         "外国", "4"},
        {"Kyakusitu", [](auto& m, auto& b) { m.FillKyakusitu(b); }, nullptr, 5, 4, "追込", ""},
    };

    const TComboMaster master;
    for (const auto& c : cases) {
        QComboBox box;
        // The stray item proves that filling clears the box first; without that, each count below
        // would be one too high.
        box.addItem("left over");
        c.Fill(master, box);
        // The checks below index into the box, so a wrong count ends the test here, and the tables
        // after this one are not tried.
        ASSERT_EQ(box.count(), c.Count) << c.Table;
        EXPECT_EQ(box.currentIndex(), 0) << c.Table;
        EXPECT_EQ(ItemText(box, 0), "") << c.Table;
        EXPECT_EQ(ItemText(box, c.Index), c.Caption) << c.Table;
        // A std::function made from nullptr is empty and tests as false, which is how the
        // Kyakusitu row skips the reading half.
        if (!c.Get) continue;
        // The other way: from the caption the user picks to the value.
        const int picked = box.findText(QString::fromStdString(c.Caption));
        // The marker shows whether the getter wrote anything. If the caption was not found, picked
        // is -1, the marker stays, and the comparison fails.
        std::string value = "<unset>";
        c.Get(master, picked, value);
        EXPECT_EQ(value, c.Value) << c.Table;
        // Every entry reads back: the last one too, and nothing past it.
        value = "<unset>";
        c.Get(master, c.Count - 1, value);
        EXPECT_NE(value, "<unset>") << c.Table;
        value = "<unset>";
        // Valid indexes end at the count minus one, so this is the first one past the end. The
        // getter must leave the string alone, as it must for -1, the index Qt reports when nothing
        // is selected.
        c.Get(master, c.Count, value);
        EXPECT_EQ(value, "<unset>") << c.Table;
        c.Get(master, -1, value);
        EXPECT_EQ(value, "<unset>") << c.Table;
    }
}

// Looks at the entries whose value does not single out one code: the blank first entry and the
// last four grade entries.
TEST(ComboMaster, WildcardsAndSharedGradeCodes)
{
    const TComboMaster master;
    std::string sex, keiro, tozai, grade;
    master.GetSexCode(0, sex);
    master.GetKeiroCode(0, keiro);
    master.GetTozaiCode(0, tozai);
    EXPECT_EQ(sex, "0");
    EXPECT_EQ(keiro, "00");
    EXPECT_EQ(tozai, "0");
    // Entries 15 to 18 share one string of eight grade letters, unlike entry 4, which gives just
    // "D". The value alone therefore cannot tell which of the four was picked.
    for (int i = 15; i <= 18; ++i) {
        master.GetGradeCode(i, grade);
        EXPECT_EQ(grade, "ABCDPQRS") << i;
    }
    // The string still holds the letters from the loop, so the empty result proves that the getter
    // clears it for the blank entry.
    master.GetGradeCode(0, grade);
    EXPECT_EQ(grade, "");
}

// The race search compares the chosen caption with the code book's text of the
// record's symbol, so every symbol the book knows must be in the box, and nothing else.
TEST(ComboMaster, RaceSymbolBoxesHoldExactlyTheCodeBookTexts)
{
    using TPosition = void (*)(char, std::string_view, std::string&);
    // The three functions share a signature, so the loop below can pick one by position.
    const TPosition positions[] = {RaceKigo1ToText, RaceKigo2ToText, RaceKigo3ToText};
    // Each area is paired with a course that must select the same set of symbol tables, because
    // the box goes by area and the code book by course.
    struct
    {
        const char* Area;
        const char* Course;
    } areas[] = {{"中央", "05"}, {"南関東", "44"}, {"ばんえい", "83"}};
    const TComboMaster master;
    for (const auto& a : areas) {
        for (int p = 0; p < 3; ++p) {
            QComboBox box;
            const TComboArea area = Area(a.Area);
            if (p == 0)
                master.FillRaceCode1(box, area);
            else if (p == 1)
                master.FillRaceCode2(box, area);
            else
                master.FillRaceCode3(box, area);
            int known = 0;
            // Tries each ASCII code from 1 to 127 instead of a fixed list, so a symbol added to
            // the code book but not to the box is caught.
            for (int c = 1; c < 128; ++c) {
                std::string text;
                positions[p](static_cast<char>(c), a.Course, text);
                if (text.empty()) continue;
                ++known;
                const int index = box.findText(QString::fromStdString(text));
                // Index 0 is the blank entry and -1 means not found, so only a positive index is a
                // real match. The getter below would have nothing to read otherwise, hence the
                // early stop.
                ASSERT_GT(index, 0) << a.Area << " position " << p + 1 << " code " << char(c);
                std::string caption;
                if (p == 0)
                    master.GetRaceCode1(index, area, caption);
                else if (p == 1)
                    master.GetRaceCode2(index, area, caption);
                else
                    master.GetRaceCode3(index, area, caption);
                EXPECT_EQ(caption, text);
            }
            // The extra one is the blank entry. Together with the search above, this rules out
            // captions the code book does not produce: the central box for position 3 has 5 items,
            // so 4 codes must be known.
            EXPECT_EQ(box.count(), known + 1) << a.Area << " position " << p + 1;
        }
    }
}

// Walks one box through changes of settings to show which key each mode reads and what happens
// when no list fits.
TEST(ComboMaster, AreaOfTheSearchChoosesTheConditionList)
{
    const TComboMaster master;
    TConfigScope config;
    // TComboMaster reaches this same object through Config, so each assignment below takes effect
    // at the next call.
    auto& c = config.Object;
    QComboBox box;

    // Statistics search (mode 3): Kyushu by the two course flags.
    c.SearchRaceResultJokenJoArea = Utf8ToSjis("九州");
    c.SearchRaceResultJokenJo55 = true;
    c.SearchRaceResultJokenJo56 = true;
    master.FillJoken(box, 3);
    EXPECT_EQ(box.count(), 13);
    c.SearchRaceResultJokenJo55 = false;
    master.FillJoken(box, 3);
    EXPECT_EQ(box.count(), 5);
    // A successful fill goes back to entry 0, so selecting 3 first makes it visible that the next
    // fill touches neither the items nor the selection.
    box.setCurrentIndex(3);
    c.SearchRaceResultJokenJo56 = false;
    master.FillJoken(box, 3);
    EXPECT_EQ(box.count(), 5) << "no list fits: the box keeps its items";
    EXPECT_EQ(box.currentIndex(), 3);
    std::string value = "<kept>";
    master.GetJokenCode(3, 3, value);
    EXPECT_EQ(value, "<kept>");

    // This area has no condition list, although the race symbol boxes accept it. The box still
    // shows the previous items, but the getter goes by the area and writes nothing.
    c.SearchRaceResultJokenJoArea = Utf8ToSjis("地方");
    master.FillJoken(box, 3);
    EXPECT_EQ(box.count(), 5);
    master.GetJokenCode(3, 3, value);
    EXPECT_EQ(value, "<kept>");

    // Race search (mode 2) reads its own keys.
    c.SearchRaceJokenJoArea = Utf8ToSjis("南関東");
    master.FillJoken(box, 2);
    EXPECT_EQ(box.count(), 14);
    master.GetJokenCode(3, 2, value);
    EXPECT_EQ(value, Utf8ToSjis("未出"));

    // Only the setting changes here and the box is not refilled, yet entry 3 now reads "003"
    // instead of "未出". The getter follows the current settings, not the box, so the area must not
    // change between filling and reading.
    c.SearchRaceJokenJoArea = Utf8ToSjis("中央");
    master.GetJokenCode(3, 2, value);
    EXPECT_EQ(value, "003");

    // Any other mode is central whatever the settings hold.
    c.SearchRaceResultJokenJoArea = Utf8ToSjis("兵庫");
    // Both keys name an area whose condition list has 41 items, so the count of 20 below can only
    // come from the central list.
    c.SearchRaceJokenJoArea = Utf8ToSjis("兵庫");
    master.FillJoken(box, 1);
    EXPECT_EQ(box.count(), 20);
    master.GetJokenCode(3, 0, value);
    EXPECT_EQ(value, "003");
    master.FillRaceCode1(box, 7);
    EXPECT_EQ(box.count(), 15);
}

TEST(ComboMaster, RaceSymbolFillersEnableTheBox)
{
    const TComboMaster master;
    TConfigScope config;
    QComboBox box;
    // Starting from a disabled box shows that the filler itself switches it on.
    box.setEnabled(false);
    config.Object.SearchRaceResultJokenJoArea = Utf8ToSjis("地方");
    master.FillRaceCode1(box, 3);
    EXPECT_TRUE(box.isEnabled());
    EXPECT_EQ(box.count(), 21);
    EXPECT_EQ(box.currentIndex(), 0);

    // The other key still names "地方", which gives 21 items, so the count of 8 proves that mode 2
    // reads this one.
    config.Object.SearchRaceJokenJoArea = Utf8ToSjis("ばんえい");
    box.setEnabled(false);
    master.FillRaceCode1(box, 2);
    EXPECT_TRUE(box.isEnabled());
    EXPECT_EQ(box.count(), 8);
}
