/*
 * Turns fixed-width master records into the display text of profile pages: one loader serves
 * jockeys and trainers, the other owners and breeders. A kind table supplies the field offsets and
 * the store's member functions, and the local flag picks which of its two masters is read. Each
 * loader clears the page, opens the store, searches one record into a string and passes slices of
 * it to the PersonText formatters. The slices are views, so that string must stay unchanged while
 * they are in use.
 */
#include "people/ClassPersonProfile.h"

#include <cstdio>
#include <ctime>

#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"

namespace
{
constexpr TRecordField MakeDate{3, 8};
constexpr TRecordField IssueDate{17, 8};
constexpr TRecordField WithdrawalDate{25, 8};
constexpr TRecordField BirthDate{33, 8};
constexpr TRecordField Name{41, 34};
constexpr TRecordField Sikaku{228, 1};
// Counted from the start of a results block, whereas the fields above are counted from the start
// of the record.
constexpr TRecordField Year{0, 4};
constexpr std::size_t Group = 36;

// Trimming comes first because TrimSjis works on the stored Shift-JIS bytes; after the conversion
// it would be given UTF-8.
std::string Trimmed(std::string_view bytes)
{
    return SjisToUtf8(TrimSjis(bytes));
}

std::string Rate(double rate, const char* suffix)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5.1f%%%s", rate, suffix);
    return buf;
}

// Takes running sums, not single places. With 3, 2 and 1 out of 9 the callers pass 3, 5 and 6,
// giving 33.3, 55.6 and 66.7. The closing bracket matches the one the callers print after the
// total.
std::string Rates(long long c1, long long c12, long long c123, long long total)
{
    return Rate(CalcRate(c1, total), "/") + Rate(CalcRate(c12, total), "/") + Rate(CalcRate(c123, total), ")");
}
} // namespace

namespace PersonText {
std::string Blue(const std::string& text)
{
    return std::string(BlueOpen) + text + BlueClose;
}

// Longer input is accepted and its first eight characters count. A day the month lacks, such as
// 20230230, returns false with that date already stored, so use out just on true.
bool ReadDate(std::string_view f, std::chrono::year_month_day& out)
{
    if (f.size() < 8) return false;
    for (std::size_t i = 0; i < 8; ++i)
        if (f[i] < '0' || f[i] > '9') return false;
    const int y = StrToIntDef(f.substr(0, 4), 0), m = StrToIntDef(f.substr(4, 2), 0), d = StrToIntDef(f.substr(6, 2), 0);
    // A field of zeros passes the digit check and stops here. The year needs its own test, since
    // chrono counts year 0 as valid.
    if (y < 1 || m < 1 || d < 1) return false;
    out = std::chrono::year_month_day{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                      std::chrono::day(static_cast<unsigned>(d))};
    return out.ok();
}

std::chrono::year_month_day Today()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return std::chrono::year_month_day{std::chrono::year(tm.tm_year + 1900),
                                       std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                                       std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
}

std::string FormatChakuKaisu(std::string_view group)
{
    TChakudosu c;
    ParseChakudosu(group, c);
    return Sprintf("%4d-", c.first) + Sprintf("%4d-", c.second) + Sprintf("%4d-", c.third) + Sprintf("%5d/", c.others) +
           Sprintf("%5d(", c.total) + Rates(c.first, c.first + c.second, c.first + c.second + c.third, c.total);
}

// The total is summed from the six counts. Counts 1, 1, 0, 0, 0 and 2 total 4, and the running
// sums 1, 2 and 2 give rates of 25, 50 and 50 percent.
std::string FormatChakuKaisu6(std::string_view group)
{
    long long c[6];
    long long total = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        // A count that is cut off or unreadable becomes 0: a group of 20 characters yields three
        // counts, since the fourth would need 24.
        c[i] = i * 6 + 6 <= group.size() ? StrToInt64Def(group.substr(i * 6, 6), 0) : 0;
        total += c[i];
    }
    std::string out;
    for (std::size_t i = 0; i < 5; ++i)
        out += Sprintf("%5lld-", c[i]);
    out += Sprintf("%5lld/", c[5]) + Sprintf("%5lld(", total);
    return out + Rates(c[0], c[0] + c[1], c[0] + c[1] + c[2], total);
}

// Dividing hundreds of yen by 100 gives units of 10,000 yen and drops the remainder: 12345 becomes
// 123. An unreadable field shows as 0.
std::string FormatManYen(std::string_view prize)
{
    // Ten digits of hundreds of yen do not fit 32 bits.
    return Sprintf("%8lld", static_cast<long long>(StrToInt64Def(prize, 0) / 100)) + "万円";
}

// The parsed date serves the check and the age; the text is cut from the field itself, so leading
// zeros stay.
std::string BirthDateText(std::string_view birth, const std::chrono::year_month_day& today)
{
    std::chrono::year_month_day date;
    if (!ReadDate(birth, date)) return "不明";
    return std::string(birth.substr(0, 4)) + "年" + std::string(birth.substr(4, 2)) + "月" +
           std::string(birth.substr(6, 2)) + "日(" + std::to_string(CalcAge(date, today)) + "歳)";
}

std::string IssueYearText(std::string_view issue, std::string_view withdrawal, const std::chrono::year_month_day& today)
{
    std::chrono::year_month_day date;
    if (!ReadDate(issue, date)) return "不明";
    const std::string year = std::string(issue.substr(0, 4)) + "年";
    // A valid withdrawal date ends the count of years; a blank or zero one means the licence still
    // runs.
    if (ReadDate(withdrawal, date)) return year;
    // The year of issue counts as the first: issued in 2020 and viewed in 2024 gives 5. Months
    // play no part.
    const int years = static_cast<int>(today.year()) - StrToIntDef(issue.substr(0, 4), 0) + 1;
    return year + "(" + std::to_string(years) + "年目)";
}

std::string MakeDateText(std::string_view f)
{
    if (f.size() < 8) return {};
    return std::string(f.substr(0, 4)) + "年" + std::string(f.substr(4, 2)) + "月" + std::string(f.substr(6, 2)) + "日";
}
} // namespace PersonText

// The order is that of the record: an entry's index gives the offset of its counts in
// FillJRAChakuKaisu, so moving a name would put it beside another course's figures.
const std::array<const char*, 10> JRAJyoName = {"札幌", "函館", "福島", "新潟", "東京",
                                                "中山", "中京", "京都", "阪神", "小倉"};
// Tied to the record order in the same way, through FillNARChakuKaisu.
const std::array<const char*, 33> NARJyoName = {
    "門別", "北見", "岩見沢", "帯広", "旭川", "盛岡",     "水沢", "上山", "三条", "足利", "宇都宮",
    "高崎", "浦和", "船橋",   "大井", "川崎", "金沢",     "笠松", "名古屋", "紀三井寺", "園田", "姫路",
    "益田", "福山", "高知",   "佐賀", "荒尾", "中津",     "札幌", "函館", "新潟", "中京", "春木"};
const std::array<const char*, 6> KyoriName = {"芝～1600", "芝～2200", "芝～", "ダ～1600", "ダ～2200", "ダ～"};

// Values are matched to the struct by position. The block offsets of a side lie one block length
// apart: 1015 + 1052 = 2067 and 1135 + 1464 = 2599.
const TKisyuInfoKind KisyuInfoKind = {
    true,
    "騎手：",
    {109, 30},
    {1015, 2067, 3119},
    {1135, 2599, 4063},
    &TReadStructure::OpenKS,
    &TReadStructure::SearchKS,
    &TReadStructure::CloseKS,
    &TReadStructure::OpenNK,
    &TReadStructure::SearchNK,
    &TReadStructure::CloseNK,
    StoreWidth::KS,
    StoreWidth::NK,
};

const TKisyuInfoKind ChokyosiInfoKind = {
    false,
    "調教師：",
    {75, 30},
    {704, 1756, 2808},
    {704, 2168, 3632},
    &TReadStructure::OpenCH,
    &TReadStructure::SearchCH,
    &TReadStructure::CloseCH,
    &TReadStructure::OpenNC,
    &TReadStructure::SearchNC,
    &TReadStructure::CloseNC,
    StoreWidth::CH,
    StoreWidth::NC,
};

namespace
{
// substr throws when its start lies past the end, so a record too short for the block gives an
// empty view; a block that is cut off gives what there is.
std::string_view Block(const std::string& rec, std::size_t offset, std::size_t length)
{
    return offset < rec.size() ? std::string_view(rec).substr(offset, length) : std::string_view();
}

std::string_view GroupAt(std::string_view block, std::size_t offset)
{
    return offset < block.size() ? block.substr(offset, Group) : std::string_view();
}

// Row 2 stays blank to part the two sums from the ten courses in rows 3 to 12. Each course spans
// 72 characters, of which the first 36 are shown; 116 + 72 * 10 = 836 is where the distances
// begin.
void FillJRAChakuKaisu(std::string_view block, std::vector<TLabelRow>& jyo, std::vector<TLabelRow>& kyori)
{
    using PersonText::Blue;
    jyo.assign(13, {});
    jyo[0] = {Blue("平地"), PersonText::FormatChakuKaisu(GroupAt(block, 44))};
    jyo[1] = {Blue("障害"), PersonText::FormatChakuKaisu(GroupAt(block, 80))};
    for (std::size_t i = 0; i < JRAJyoName.size(); ++i)
        jyo[3 + i] = {JRAJyoName[i], PersonText::FormatChakuKaisu(GroupAt(block, 116 + 72 * i))};
    kyori.assign(6, {});
    for (std::size_t i = 0; i < KyoriName.size(); ++i)
        kyori[i] = {KyoriName[i], PersonText::FormatChakuKaisu(GroupAt(block, 836 + 36 * i))};
}

// One sum, a blank row 1, then the 33 courses in rows 2 to 34. Courses are 36 apart here, so 60 +
// 36 * 33 = 1248 starts the distances.
void FillNARChakuKaisu(std::string_view block, std::vector<TLabelRow>& jyo, std::vector<TLabelRow>& kyori)
{
    jyo.assign(35, {});
    jyo[0] = {PersonText::Blue("平地"), PersonText::FormatChakuKaisu(GroupAt(block, 24))};
    for (std::size_t i = 0; i < NARJyoName.size(); ++i)
        jyo[2 + i] = {NARJyoName[i], PersonText::FormatChakuKaisu(GroupAt(block, 60 + 36 * i))};
    kyori.assign(6, {});
    for (std::size_t i = 0; i < KyoriName.size(); ++i)
        kyori[i] = {KyoriName[i], PersonText::FormatChakuKaisu(GroupAt(block, 1248 + 36 * i))};
}
} // namespace

int LoadKisyuInfoPage(const TKisyuInfoKind& kind, TReadStructure& rs, std::string_view code, bool local,
                      const std::chrono::year_month_day& today, TKisyuInfoPage& page)
{
    page = TKisyuInfoPage();
    auto open = local ? kind.OpenNAR : kind.OpenJRA;
    auto search = local ? kind.SearchNAR : kind.SearchJRA;
    auto closeOwn = local ? kind.CloseNAR : kind.CloseJRA;
    // The other side's master serves the affiliation lookup. Its open result is not looked at, so
    // a failure there does not end the load.
    auto openOther = local ? kind.OpenJRA : kind.OpenNAR;
    auto closeOther = local ? kind.CloseJRA : kind.CloseNAR;
    if (int r = (rs.*open)()) {
        (rs.*closeOwn)();
        return r;
    }
    (rs.*openOther)();
    auto closeBoth = [&] {
        (rs.*closeOwn)();
        (rs.*closeOther)();
    };
    std::string rec;
    try {
        if (int r = (rs.*search)(code, rec)) {
            closeBoth();
            return r;
        }
        page.Caption = kind.CaptionPrefix + Trimmed(Name.Of(rec));
        const std::string_view kana = kind.Kana.Of(rec);
        // The field holds two halves of 15 bytes, trimmed apart and joined with two wide spaces.
        // The size test keeps substr from throwing on a short field.
        page.NameKana = Trimmed(kana.substr(0, 15)) + "　　" + Trimmed(kana.size() > 15 ? kana.substr(15) : "");
        page.NameKanji = Trimmed(Name.Of(rec));
        page.Birth = PersonText::BirthDateText(BirthDate.Of(rec), today);
        page.IssueYear = PersonText::IssueYearText(IssueDate.Of(rec), WithdrawalDate.Of(rec), today);

        // The affiliation lookups take a record of each side; the side without one gets a
        // NUL-filled string of its full record length.
        const std::string zeros(local ? kind.JRALength : kind.NARLength, '\0');
        const std::string& jra = local ? zeros : rec;
        const std::string& nar = local ? rec : zeros;
        std::string syozoku, trainer;
        if (kind.Jockey) {
            rs.GetKisyuName(jra, nar, local ? 1 : 0, syozoku, trainer);
            // syozoku is used as it comes, while trainer still needs converting. An empty or
            // unknown affiliation stands alone; otherwise the trainer follows, or フリー when that is
            // blank.
            if (!syozoku.empty() && syozoku != "不明")
                page.Syozoku = syozoku + "：" + (TrimSjis(trainer).empty() ? std::string("フリー") : Trimmed(trainer));
            else
                page.Syozoku = syozoku;
            TourokuStatusToText(Sikaku.Of(rec), WithdrawalDate.Of(rec), page.Sikaku);
        } else {
            rs.GetChokyosiName(jra, nar, local ? 1 : 0, syozoku);
            page.Syozoku = syozoku;
        }
        page.MakeDate = PersonText::MakeDateText(MakeDate.Of(rec));

        const std::size_t* blocks = local ? kind.NARBlocks : kind.JRABlocks;
        // Both lengths follow from the layout: 116 + 10 * 72 + 6 * 36 = 1052 and 60 + 33 * 36 + 6
        // * 36 = 1464.
        const std::size_t length = local ? 1464 : 1052;
        const std::string_view honnen = Block(rec, blocks[0], length);
        const std::string_view zennen = Block(rec, blocks[1], length);
        const std::string_view career = Block(rec, blocks[2], length);
        page.HeichiRuikei = PersonText::FormatChakuKaisu(GroupAt(career, local ? 24 : 44));
        if (!local) page.SyogaiRuikei = PersonText::FormatChakuKaisu(GroupAt(career, 80));

        const std::string y = std::string(Year.Of(honnen)) + "年";
        const std::string_view made = MakeDate.Of(rec);
        // A block from the year the record was made is still running, so it gets an as-of date:
        // made 20240310, block 2024 reads 2024年成績(03月10日現在). Made in 2025, the same block reads
        // 2024年全成績.
        if (y != std::string(made.substr(0, 4)) + "年")
            page.HonnenHeading = y + "全成績";
        else
            page.HonnenHeading = y + "成績(" + std::string(made.substr(4, 2)) + "月" + std::string(made.substr(6, 2)) +
                                 "日現在)";
        page.ZennenHeading = std::string(Year.Of(zennen)) + "年全成績";
        if (local) {
            FillNARChakuKaisu(honnen, page.HonnenJyo, page.HonnenKyori);
            FillNARChakuKaisu(zennen, page.ZennenJyo, page.ZennenKyori);
        } else {
            FillJRAChakuKaisu(honnen, page.HonnenJyo, page.HonnenKyori);
            FillJRAChakuKaisu(zennen, page.ZennenJyo, page.ZennenKyori);
        }
    } catch (...) {
        // closeBoth is a plain lambda, not a guard, so unwinding alone would not call it.
        closeBoth();
        throw;
    }
    closeBoth();
    return 0;
}

// ---------------------------------------------------------------------------------------

const TBanusiInfoKind BanusiInfoKind = {
    true,
    "馬主データ【",
    "馬主コード:",
    {11, 6},
    {17, 64},
    {81, 64},
    {145, 50},
    {195, 100},
    {0, 0},
    355,
    475,
    &TReadStructure::OpenBN,
    &TReadStructure::SearchBN,
    &TReadStructure::CloseBN,
    &TReadStructure::OpenNN,
    &TReadStructure::SearchNN,
    &TReadStructure::CloseNN,
};

// Both results blocks start at 423, right behind the address (403 + 20), as no colour fields lie
// between.
const TBanusiInfoKind SeisansyaInfoKind = {
    false,
    "生産者データ【",
    "生産者コード:",
    {11, 8},
    {19, 72},
    {91, 72},
    {163, 72},
    {235, 168},
    {403, 20},
    423,
    423,
    &TReadStructure::OpenBR,
    &TReadStructure::SearchBR,
    &TReadStructure::CloseBR,
    &TReadStructure::OpenNB,
    &TReadStructure::SearchNB,
    &TReadStructure::CloseNB,
};

int LoadBanusiInfoPage(const TBanusiInfoKind& kind, TReadStructure& rs, std::string_view key, bool local,
                       TBanusiInfoPage& page, std::array<std::string, 2>* fukuRaw)
{
    page = TBanusiInfoPage();
    // Cleared before the open, so the caller gets empty slots on failure as well.
    if (fukuRaw) *fukuRaw = {};
    auto close = local ? kind.CloseNAR : kind.CloseJRA;
    if (int r = (rs.*(local ? kind.OpenNAR : kind.OpenJRA))()) {
        (rs.*close)();
        return r;
    }
    std::string rec;
    try {
        if (int r = (rs.*(local ? kind.SearchNAR : kind.SearchJRA))(key, rec)) {
            (rs.*close)();
            return r;
        }
        page.Caption = kind.CaptionPrefix + Trimmed(kind.Name.Of(rec)) + "】";
        page.NameKana = Trimmed(kind.Kana.Of(rec));
        page.NameCo = Trimmed(kind.NameCo.Of(rec));
        const std::string eng = Trimmed(kind.Eng.Of(rec));
        if (!eng.empty()) page.NameEng = "(" + eng + ")";
        page.Code = std::string(kind.Code.Of(rec));
        page.MakeDate = PersonText::MakeDateText(MakeDate.Of(rec));
        if (kind.Address.Width) page.Syozai = "(所在地)　" + Trimmed(kind.Address.Of(rec));
        if (kind.Owner) {
            // Colours fill the slots in record order; an empty first leaves the second in slot 1.
            const TRecordField fields[] = {{295, 60}, {355, 60}};
            std::size_t slot = 0;
            // The JRA record has one colour field, 295 to 354, and its results block starts at
            // 355. The other record has a second field there and its block at 475.
            for (std::size_t i = 0; i < (local ? 2u : 1u); ++i) {
                const std::string_view text = fields[i].Of(rec);
                // The single JRA colour takes slot 1 even when blank.
                if (local && TrimSjis(text).empty()) continue;
                page.FukuText[slot] = SjisToUtf8(text);
                if (fukuRaw) (*fukuRaw)[slot] = std::string(text);
                ++slot;
            }
        }
        const std::string heading = PersonText::Blue(" １着- ２着- ３着- ４着- ５着- 着外/ 合計(　勝率/連対率/複勝率)");
        const std::string prizeHeading = PersonText::Blue("　　賞金");
        page.Rows.push_back({"", heading, prizeHeading});
        if (!local) {
            // A block is a year at 0, a prize at 4 and a count group at 24, ending at 24 + 36 =
            // 60. The current year comes first in the record, but the career row goes first in the
            // table.
            const std::string_view current = Block(rec, kind.JRABlock, 60), career = Block(rec, kind.JRABlock + 60, 60);
            page.Rows.push_back(
                {"全成績", PersonText::FormatChakuKaisu6(GroupAt(career, 24)), PersonText::FormatManYen(career.substr(4, 10))});
            page.Rows.push_back({std::string(Year.Of(current)) + "年", PersonText::FormatChakuKaisu6(GroupAt(current, 24)),
                                 PersonText::FormatManYen(current.substr(4, 10))});
        } else {
            // Prizes at 4 and 14 and count groups at 44 and 80 end the block at 80 + 36 = 116. The
            // first of each pair is flat racing, the second ばんえい.
            const std::string_view current = Block(rec, kind.NARBlock, 116),
                                   career = Block(rec, kind.NARBlock + 116, 116);
            const std::string year(Year.Of(current));
            page.Rows.push_back({"全成績(平地)", PersonText::FormatChakuKaisu6(GroupAt(career, 44)),
                                 PersonText::FormatManYen(career.substr(4, 10))});
            page.Rows.push_back({"全成績(ばんえい)", PersonText::FormatChakuKaisu6(GroupAt(career, 80)),
                                 PersonText::FormatManYen(career.substr(14, 10))});
            page.Rows.push_back({year + "年(平地)", PersonText::FormatChakuKaisu6(GroupAt(current, 44)),
                                 PersonText::FormatManYen(current.substr(4, 10))});
            page.Rows.push_back({year + "年(ばんえい)", PersonText::FormatChakuKaisu6(GroupAt(current, 80)),
                                 PersonText::FormatManYen(current.substr(14, 10))});
        }
    } catch (...) {
        (rs.*close)();
        throw;
    }
    (rs.*close)();
    return 0;
}
