/*
 * Checks how the condition set turns typed texts into ranges, codes and names, and how its testers
 * then judge single field values against them. A range setter returns 0, or -900 with a warning
 * when the left value is above the right, and TJoken gathers those warnings. In the cases here a
 * blank or zero condition lets everything through. The last test puts a payout record into a store
 * and asks about it through a buffer that the caller keeps from one call to the next.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "search/ClassKensakuJoken.h"
#include "store/StoreTestSupport.h"
#include "support/RecordBuilder.h"

namespace {

constexpr int ThisYear = 2024;

std::string Sjis(const char* utf8)
{
    return Utf8ToSjis(utf8);
}

// A condition set whose warnings are kept.
struct TJoken
{
    TJoken()
    {
        // The callback holds this object's address, so a TJoken has to stay where it was made: a
        // copy's warnings would go to the list of the original.
        Set.SetWarning([this](const std::string& text) { Warnings.push_back(text); });
    }
    TKensakuJoken Set{ThisYear};
    std::vector<std::string> Warnings;
};

// A name field as a record holds it: padded with full-width blanks to its width.
std::string Field(const char* utf8, std::size_t width)
{
    std::string s = Sjis(utf8);
    // Full-width blanks are two bytes, so they are added only while a whole one fits: "武ア" is 4
    // bytes and gets two of them at width 8.
    while (s.size() + 2 <= width)
        s += "\x81\x40";
    // Fills the odd byte left over with a plain blank, and cuts a name longer than the field.
    s.resize(width, ' ');
    return s;
}

} // namespace

TEST(KensakuJoken, PayoutRangeSetters)
{
    struct
    {
        const char* Name;
        const char* From;
        const char* To;
        // When clear, the To text is ignored and a typed From is both ends: "1000" and "5000" give
        // 1000 to 1000. When set, a blank end takes its default, so "" and "500" give 0 to 500.
        bool Range;
        int Result;
        std::int32_t ExpFrom, ExpTo;
        // Stays 0 when the pair comes out as the full 0 to 99999999, whether typed or by default;
        // a narrower range gives 1.
        int Active;
    } cases[] = {
        {"both blank, flag clear", "", "", false, 0, 0, 99999999, 0},
        {"both blank, flag set", " ", "", true, 0, 0, 99999999, 0},
        {"0 to 99999999 typed", "0", "99999999", true, 0, 0, 99999999, 0},
        {"one value", "1000", "5000", false, 0, 1000, 1000, 1},
        {"only the to text", "", "500", true, 0, 0, 500, 1},
        {"not a number counts as the default", "x", "", true, 0, 0, 99999999, 0},
    };
    for (const auto& c : cases) {
        TJoken j;
        EXPECT_EQ(j.Set.SetHaitoRange(2, c.From, c.To, c.Range), c.Result) << c.Name;
        const _HaitoRange& h = j.Set.Joken.Haito[2];
        EXPECT_EQ(h.From, c.ExpFrom) << c.Name;
        EXPECT_EQ(h.To, c.ExpTo) << c.Name;
        EXPECT_EQ(h.Active, c.Active) << c.Name;
        EXPECT_TRUE(j.Warnings.empty()) << c.Name;
    }
    TJoken j;
    EXPECT_EQ(j.Set.SetHaitoRange(8, "5000", "100", true), -900);
    EXPECT_EQ(j.Warnings, std::vector<std::string>{"配当（３連単）欄の左側の値が右側の値より大きくなっています"});
}

TEST(KensakuJoken, RangeSettersAndTesters)
{
    TJoken j;
    EXPECT_EQ(j.Set.SetBirthYear("2010", "", false), 0);
    EXPECT_TRUE(j.Set.IsBirthYear("2010"));
    EXPECT_FALSE(j.Set.IsBirthYear("2011"));
    EXPECT_EQ(j.Set.SetBirthYear("", "", false), 0);
    EXPECT_TRUE(j.Set.IsBirthYear("1850")) << "the wildcard pair passes everything";
    EXPECT_TRUE(j.Set.IsBirthYear("    "));
    // With the flag set, a blank left year becomes 1900 and not 0.
    EXPECT_EQ(j.Set.SetBirthYear("", "2000", true), 0);
    EXPECT_EQ(j.Set.Joken.Kyosoba.BirthYearFrom, 1900);
    EXPECT_FALSE(j.Set.IsBirthYear("2001"));

    EXPECT_EQ(j.Set.SetBirthMonth("3", "2", true), -900);
    // Comparing the whole list also shows that the accepted birth years above left no warning.
    EXPECT_EQ(j.Warnings, std::vector<std::string>{"誕生月欄の左側の値が右側の値より大きくなっています"});
    EXPECT_EQ(j.Set.SetBirthMonth("", "", true), 0);
    EXPECT_TRUE(j.Set.IsBirthMonth("  ")) << "a blank month passes the wildcard";
    // The flag is clear, so 9 is dropped and only month 4 passes.
    EXPECT_EQ(j.Set.SetBirthMonth("4", "9", false), 0);
    EXPECT_TRUE(j.Set.IsBirthMonth("04"));
    EXPECT_FALSE(j.Set.IsBirthMonth("05"));

    EXPECT_EQ(j.Set.SetAge("5", "3", true), -900);
    // The month's warning is still in the list, so only the newest is compared.
    EXPECT_EQ(j.Warnings.back(), "馬齢欄の左側の値が右側の値より大きくなっています");
    EXPECT_EQ(j.Set.SetAge("3", "5", true), 0);
    EXPECT_TRUE(j.Set.IsAge("04"));
    EXPECT_FALSE(j.Set.IsAge("06"));
    EXPECT_EQ(j.Set.SetAge("", "", false), 0);
    EXPECT_TRUE(j.Set.IsAge("00"));
    EXPECT_EQ(j.Set.SetBirthYear("2015", "2010", true), -900);
}

TEST(KensakuJoken, CodesAndNames)
{
    TJoken j;
    // The blanks around the code are ignored, and 0 stands for no condition on sex.
    j.Set.SetSex(" 0 ");
    EXPECT_TRUE(j.Set.IsSex("1"));
    j.Set.SetSex("2");
    EXPECT_FALSE(j.Set.IsSex("1"));
    EXPECT_TRUE(j.Set.IsSex("2"));
    j.Set.SetKeiro("00");
    EXPECT_TRUE(j.Set.IsKeiro("03"));
    j.Set.SetTozai("1");
    EXPECT_FALSE(j.Set.IsTozai("2"));

    // Typed half-width kana must find full-width kana in the record, and the lower-case "a" below
    // must find a full-width capital.
    j.Set.SetKisyu(Sjis("ｱ"));
    EXPECT_TRUE(j.Set.IsKisyu(Field("武ア", 8)));
    j.Set.SetKisyu("a");
    EXPECT_TRUE(j.Set.IsKisyu(Field("Ａ騎手", 8)));
    EXPECT_FALSE(j.Set.IsKisyu(Field("武豊", 8)));
    j.Set.SetKisyu("");
    EXPECT_TRUE(j.Set.IsKisyu(Field("武豊", 8)));

    // A sire typed with a blank equals the stored name without one, padded to 36 bytes.
    j.Set.SetFather(Sjis("Deep Impact"));
    EXPECT_TRUE(j.Set.IsFather(Field("ＤｅｅｐＩｍｐａｃｔ", 36)));
    EXPECT_FALSE(j.Set.IsFather(Field("ＤｅｅｐＩｍｐａｃｔ２", 36))) << "equality, not containment";
    j.Set.SetSeisansya(Sjis("ノーザン"));
    EXPECT_TRUE(j.Set.IsSeisansya(Field("ノーザンファーム", 72)));
    // A part never matches across a double-byte character.
    j.Set.SetBanusi(Sjis("＜"));
    // In code page 932 "メア" is 83 81 83 41 and "＜" is 81 83. Those two bytes do occur in the name,
    // but start in the middle of a character, so a plain byte search would wrongly match.
    EXPECT_FALSE(j.Set.IsBanusi(Field("メア", 64)));
}

TEST(KensakuJoken, PayoutTestOverTheStore)
{
    TStoreFixture store;
    auto hr = [](const char* key) {
        TRecordBuilder b("HR");
        b.Race(key);
        return b;
    };
    // A dead heat for third: three place payouts, the last in range.
    std::string rec = hr("202405120511")
                          .Set(141, "03000000150")
                          .Set(154, "07000000210")
                          .Set(167, "11000000480")
                          .Set(603, "030711000123450")
                          .Str();
    store.AppendRecord(GetHRDatPath(), rec);
    store.Rs->SetIndexHR(rec);
    ASSERT_EQ(store.Rs->OpenHR(), 0);

    TJoken j;
    j.Set.SetReadStructure(store.Rs.get());
    std::string buffer;
    EXPECT_FALSE(j.Set.IsHaito("20240512", "05", "12", buffer)) << "no payout record, no active range";

    j.Set.SetHaitoRange(2, "400", "500", true);
    EXPECT_TRUE(j.Set.IsHaito("20240512", "05", "11", buffer)) << "any entry of a dead heat in range";
    j.Set.SetHaitoRange(2, "160", "200", true);
    // 150 lies below 160, and 210 and 480 lie above 200, so no entry passes.
    EXPECT_FALSE(j.Set.IsHaito("20240512", "05", "11", buffer));

    // The record stays in the buffer while the race stays: no second look-up.
    buffer.replace(143, 9, "000000170");
    // The first entry has its two-digit number at 141 and its amount from 143, so the edit turns
    // 150 into 170, inside 160 to 200. The stored record still says 150, so only the kept buffer
    // can give this answer.
    EXPECT_TRUE(j.Set.IsHaito("20240512", "05", "11", buffer));

    // A blank combination ends the bet type's list.
    j.Set.SetHaitoRange(2, "", "", false);
    j.Set.SetHaitoRange(8, "1000", "", true);
    EXPECT_TRUE(j.Set.IsHaito("20240512", "05", "11", buffer));
    // The one payout, 123450, is over 100. The range starts at 0, so a blank entry read as an
    // amount of zero would pass; the list has to end before it.
    j.Set.SetHaitoRange(8, "", "100", true);
    EXPECT_FALSE(j.Set.IsHaito("20240512", "05", "11", buffer));
    store.Rs->CloseHR();
}
