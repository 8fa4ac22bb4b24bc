/*
 * Checks the non-scanning half of the offspring search: the validation of the typed conditions,
 * their conversion to a condition record, and their round trip through the configuration. The
 * tests start from a default TSankuControls, change a few fields and compare the outcome. Control
 * text is UTF-8, while the record's and the configuration's names are Shift-JIS, so expected names
 * pass through Utf8ToSjis.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/UnitSjis.h"
#include "search/ClassSankuJoken.h"

namespace {

// One row of the validation table. Set changes default controls, so a row names just the fields
// that matter to it; Message and Focus both empty mean that the check passes.
struct TCheckCase
{
    const char* What;
    std::function<void(TSankuControls&)> Set;
    std::string Message; // lines without CR LF, joined by "|"
    std::string Focus;
};

// Turns the table's short form into the text the check returns, where the last line ends in CR LF
// too: "a|b" becomes "a\r\nb\r\n".
std::string Lines(const std::string& joined)
{
    // Without this exit the loop would turn an empty text into one bare CR LF, and the passing
    // rows would fail.
    if (joined.empty()) return "";
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = joined.find('|', start);
        out += joined.substr(start, bar == std::string::npos ? std::string::npos : bar - start) + "\r\n";
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

} // namespace

TEST(SankuJoken, ChecksListEveryFailureAndFocusTheFirst)
{
    const std::vector<TCheckCase> cases = {
        {"defaults pass", [](TSankuControls&) {}, "", ""},
        {"@ in two names",
         [](TSankuControls& c) {
             // Set in the opposite order to the expected lines: the messages follow the order of
             // the check, and the focus goes to the first failure, the horse's name.
             c.MotherName = "a@b";
             c.HorseName = "@";
         },
         "馬名欄に @ が入力されています。|母名欄に @ が入力されています。", "edtHorseName"},
        {"first month 13", [](TSankuControls& c) { c.BirthMonth1 = "13"; },
         "誕生月欄には1から12までの値を入力して下さい。", "edtBirthMonth1"},
        {"second month 13 with the range",
         [](TSankuControls& c) {
             c.BirthMonthRange = true;
             c.BirthMonth2 = "13";
         },
         "誕生月欄には1～12の範囲で入力して下さい。", "edtBirthMonth2"},
        {"months 5 to 3",
         [](TSankuControls& c) {
             c.BirthMonthRange = true;
             c.BirthMonth1 = "5";
             c.BirthMonth2 = "3";
         },
         "誕生月欄の左側の値が右側の値より大きくなっています。", "edtBirthMonth1"},
        {"hidden second month not examined",
         [](TSankuControls& c) {
             // The same 5 and 3 as the row above, but with the range off, so the order of the
             // months doesn't matter.
             c.BirthMonth1 = "5";
             c.BirthMonth2 = "3";
         },
         "", ""},
        {"dam's ages 10 and 5 without the range",
         [](TSankuControls& c) {
             // Unlike the birth months, the two ages are compared even with the range off.
             c.HahaBarei1 = "10";
             c.HahaBarei2 = "5";
         },
         "母馬齢欄の左側の値が右側の値より大きくなっています。", "edtHahaBarei1"},
        {"furlong 3 without a time",
         [](TSankuControls& c) {
             c.Hanro = true;
             c.FurlongIndex = 3;
         },
         "合計タイム「秒」は半角数値を入力して下さい。", "edtTime"},
        {"furlong and time both empty", [](TSankuControls& c) { c.Hanro = true; }, "", ""},
        {"acceleration without a furlong, hill training off", [](TSankuControls& c) { c.KasokuFurlong = true; },
         "加速「ハロン」を1～3から選択して下さい。", "cmbKasokuFurlong"},
        {"neither inbred nor outbred", [](TSankuControls& c) { c.Inbreed = c.Outbreed = false; },
         "インブリード・アウトブリードのチェック欄は一つはチェックを入れて下さい。", "chkInbreed"},
        {"relatives' highest only", [](TSankuControls& c) { c.KinsinMax = "1x"; },
         "近親最高賞金欄には半角数値を入力して下さい。", "edtKinsinMax"},
    };
    for (const TCheckCase& t : cases) {
        // Fresh controls for each row, so no setting leaks into the next one.
        TSankuControls c;
        t.Set(c);
        const TSankuCheckResult r = CheckSankuConditions(c);
        EXPECT_EQ(r.Message, Lines(t.Message)) << t.What;
        EXPECT_EQ(r.Focus, t.Focus) << t.What;
    }
}

TEST(SankuJoken, ConditionRecordFromTheControls)
{
    TSankuControls c;
    c.BirthMonth1 = "5";
    // With the range off this 3 is ignored and the record's months run from 5 to 5.
    c.BirthMonth2 = "3";
    c.HorseName = "ﾃｲｴﾑ ｵｰｼｬﾝ";
    c.SankuSyoukin = "0";
    c.HahaSyoukin = "0";
    // The blank first age becomes 1, giving 1 to 12.
    c.HahaBarei2 = "12";
    // A condition on the siblings' highest prize alone gives just the second of the four relative
    // columns a width.
    c.BrMax = "300";
    c.Rap = "abc"; // not examined without hill training; reads 0
    c.AndComment = "良血  ダート";
    c.Banei = true;
    c.TozaiIndex = 2;
    _Joken j = MakeSankuJoken(c);
    EXPECT_EQ(j.MonthFrom, 5);
    EXPECT_EQ(j.MonthTo, 5);
    EXPECT_EQ(j.HorseName, Utf8ToSjis("テイエムオーシャン"));
    EXPECT_EQ(j.Prize, 0);
    EXPECT_EQ(j.HahaPrize, 0);
    EXPECT_TRUE(j.HasHahaAge);
    EXPECT_EQ(j.HahaAgeFrom, 1);
    EXPECT_EQ(j.HahaAgeTo, 12);
    EXPECT_EQ(j.BrMax, 300);
    EXPECT_EQ((std::vector<int>(j.RelativeColumnWidth, j.RelativeColumnWidth + 4)), (std::vector<int>{0, 100, 0, 0}));
    EXPECT_EQ(j.Rap, 0);
    EXPECT_TRUE(j.WantComment);
    EXPECT_EQ(j.AndKeywords, (std::vector<std::string>{Utf8ToSjis("良血"), Utf8ToSjis("ダート")}));
    EXPECT_EQ(j.Tozai, 0) << "no affiliation with the Banei box";
    EXPECT_TRUE(j.NeedMaster);

    c.BirthMonthRange = true;
    // With the range on, a blank first month reads as 1, and the 3 ignored before now ends the
    // range.
    c.BirthMonth1 = "";
    c.Comment = true;
    j = MakeSankuJoken(c);
    EXPECT_EQ(j.MonthFrom, 1);
    EXPECT_EQ(j.MonthTo, 3);
    EXPECT_TRUE(j.AndKeywords.empty()) << "keywords only without the every-comment box";
}

TEST(SankuJoken, KeywordsSplitAtHalfWidthBlanksOnly)
{
    // The full-width blank stays inside the first keyword; the leading, doubled and trailing
    // half-width blanks yield no empty keywords.
    EXPECT_EQ(SplitKeywords(Utf8ToSjis(" 芝　ダート  良 ")),
              (std::vector<std::string>{Utf8ToSjis("芝　ダート"), Utf8ToSjis("良")}));
    // Names, unlike keywords, lose both kinds of blank. Letters become full-width capitals, and
    // half-width kana full-width ones, with ﾊ and its separate mark joined into パ.
    EXPECT_EQ(NormalizeSankuName(Utf8ToSjis("ｄｅｅｐ Impact　ｲﾝﾊﾟｸﾄ")), Utf8ToSjis("ＤＥＥＰＩＭＰＡＣＴインパクト"));
}

TEST(SankuJoken, LastConditionsGoThroughConfig)
{
    TConfig cfg;
    TSankuControls c;
    c.Year = "2022";
    c.HorseName = "ディープ";
    c.InbreedF1Index = 4;
    c.BrNasi = true;
    c.Comment = true;
    c.AndComment = "kept out";
    c.SaveTo(cfg);
    EXPECT_EQ(cfg.SearchSankuJokenHorseName, Utf8ToSjis("ディープ"));
    // A second, default object, so that what it holds after RestoreFrom can have come only from
    // the configuration. The comment box and its keywords don't make the trip.
    TSankuControls back;
    back.RestoreFrom(cfg);
    EXPECT_EQ(back.Year, "2022");
    EXPECT_EQ(back.HorseName, "ディープ");
    EXPECT_EQ(back.InbreedF1Index, 4);
    EXPECT_TRUE(back.BrNasi);
    EXPECT_FALSE(back.Comment);
    EXPECT_EQ(back.AndComment, "");
}
