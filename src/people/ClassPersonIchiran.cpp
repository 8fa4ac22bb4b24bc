/*
 * Builds the rows of the jockey, trainer, breeder and owner lists from fixed-width master records,
 * then ranks and filters them. A kind table tells the two fill functions which files to open and
 * where the fields lie, so each function serves two lists. A fill reads a whole master through
 * ForEachRecord and formats the columns as text; RankRows later reads the counts back from those
 * padded cells. FailsGentei depends on the "抹消" mark that SetCareerCells leaves in the rank cell
 * and RankRows keeps.
 */
#include "people/ClassPersonIchiran.h"

#include <algorithm>
#include <cstdio>

#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "people/ClassPersonProfile.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"

namespace
{
constexpr TRecordField Code5{11, 5};
constexpr TRecordField IssueDate{17, 8};
constexpr TRecordField DeletionDate{25, 8};
constexpr TRecordField BirthDate{33, 8};
// Counted from the start of a year block, not of a record, unlike the fields above.
constexpr TRecordField Year{0, 4};
constexpr const char* Massyo = "抹消";

std::string RateText(long long a, long long b)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5.1f%%", CalcRate(a, b));
    return buf;
}

std::string Trimmed(std::string_view bytes)
{
    return SjisToUtf8(TrimSjis(bytes));
}

// Reads a padded cell such as "  7" back as 7, so that sorting goes by value and not by text. A
// cell that is not a number counts as 0.
int CellNumber(const std::string& cell)
{
    return StrToIntDef(TrimSjis(cell), 0);
}

// Reads every whole record of an open master in large blocks.
template <typename F>
void ForEachRecord(const TStoreFile& file, std::size_t width, F&& f)
{
    constexpr std::size_t PerRead = 256;
    std::string buffer(width * PerRead, '\0');
    std::string rec; // one record's copy, its room kept from record to record
    std::int64_t offset = 0;
    for (;;) {
        const std::size_t got = file.ReadAt(offset, buffer.data(), buffer.size());
        const std::size_t whole = got / width;
        for (std::size_t i = 0; i < whole; ++i) {
            rec.assign(buffer.data() + i * width, width);
            f(rec);
        }
        // A read shorter than the buffer marks the end of the file, and a partial record at the
        // tail is dropped. After a full read the offset moves by 256 whole records, so the next
        // block starts on a record boundary again. The callback gets a reused string and must not
        // keep views into it.
        if (got < buffer.size()) return;
        offset += static_cast<std::int64_t>(got);
    }
}

std::string_view At(const std::string& rec, std::size_t offset, std::size_t width)
{
    // The test keeps substr from throwing when the record ends before the offset; a field that is
    // cut off comes back shorter.
    return offset < rec.size() ? std::string_view(rec).substr(offset, width) : std::string_view();
}
} // namespace

// The values are positional and follow the member order of TKisyuIchiranKind: three fields, the
// central year, group and career offsets, then the same three for the local master. Kana, Ryakusyo
// and Syozoku have one offset each, used for both masters.
const TKisyuIchiranKind KisyuIchiranKind = {
    true,         {109, 30},   {139, 8},     {230, 1},     1015,         1059,
    3163,         1135,        1159,         4087,         &TReadStructure::OpenKS,
    &TReadStructure::CloseKS,  &TReadStructure::OpenNK,    &TReadStructure::CloseNK,
    &TReadStructure::fsKS,     &TReadStructure::fsNK,      StoreWidth::KS,
    StoreWidth::NK,            true,
};

const TKisyuIchiranKind ChokyosiIchiranKind = {
    false,        {75, 30},    {105, 8},     {194, 1},     704,          748,
    2852,         704,         728,          3656,         &TReadStructure::OpenCH,
    &TReadStructure::CloseCH,  &TReadStructure::OpenNC,    &TReadStructure::CloseNC,
    &TReadStructure::fsCH,     &TReadStructure::fsNC,      StoreWidth::CH,
    StoreWidth::NC,            false,
};

const std::vector<TExcludedTrainer>& ExcludedTrainers()
{
    // Two entries of the local trainer master that stand for no trainer (the service's
    // placeholders): their code and abbreviated name, as stored.
    static const std::vector<TExcludedTrainer> pairs = {
        {"20584", "\x8e\x77\x92\xe8\x82\xc8\x82\xb5"}, // "指定なし"
        {"20585", "\x95\x73\x96\xbe\x81\x40\x81\x40"}, // "不明　　"
    };
    return pairs;
}

bool IsExcludedTrainer(std::string_view nc)
{
    // The name field is the same {105, 8} as Ryakusyo in ChokyosiIchiranKind and has to move with
    // it. Code and name must both match, byte for byte in CP932 with the padding included, so a
    // trainer who shares only the code stays in the list.
    const std::string_view code = Code5.Of(nc), name = TRecordField{105, 8}.Of(nc);
    for (const TExcludedTrainer& p : ExcludedTrainers())
        if (code == p.Code && name == p.Ryakusyo) return true;
    return false;
}

void SetBirthCells(TIchiranRow& row, std::string_view birth, const std::chrono::year_month_day& today)
{
    using namespace KisyuIchiranCol;
    std::chrono::year_month_day date;
    if (PersonText::ReadDate(birth, date)) {
        row[Age] = "(" + std::to_string(CalcAge(date, today)) + "歳)";
        row[Birth] = PersonText::MakeDateText(birth);
    } else {
        row[Age] = "(----)";
        row[Birth].clear();
    }
}

void SetCareerCells(TIchiranRow& row, std::string_view deletion, std::string_view issue, char syozokuCode,
                    bool fumeiRule, bool local, const std::chrono::year_month_day& today)
{
    using namespace KisyuIchiranCol;
    // The affiliation codes that count as known differ by master: '3' for a local one, '1' or '2'
    // for a central one. With fumeiRule set, any other code ends here, before the deletion date is
    // looked at, so such a row never gets the "抹消" mark.
    const bool known = local ? syozokuCode == '3' : (syozokuCode == '1' || syozokuCode == '2');
    if (fumeiRule && !known) {
        row[Career] = "(不明)";
        return;
    }
    std::chrono::year_month_day date;
    if (PersonText::ReadDate(deletion, date)) {
        row[Career] = "(" + std::string(issue.substr(0, 4)) + "年)";
        row[Rank] = Massyo;
        return;
    }
    // The year of issue counts as the first: issued in 2020 and seen in 2024 gives 2024 - 2020 + 1
    // = 5, shown as "  5年目".
    const int years = static_cast<int>(today.year()) - StrToIntDef(issue.substr(0, 4), 0) + 1;
    row[Career] = Sprintf("%3d年目", years);
}

int FillKisyuIchiran(const TKisyuIchiranKind& kind, TReadStructure& rs, TIchiranTab tab,
                     const std::chrono::year_month_day& today, std::vector<TIchiranRow>& rows)
{
    using namespace KisyuIchiranCol;
    rows.clear();
    const bool local = tab != TIchiranTab::JRA;
    auto open = local ? kind.OpenNAR : kind.OpenJRA;
    auto closeOwn = local ? kind.CloseNAR : kind.CloseJRA;
    auto closeOther = local ? kind.CloseJRA : kind.CloseNAR;
    // Only the tab's own master decides whether the list can be filled. The other one is opened as
    // well, but its result is not checked, so a failure there does not stop the list.
    if (int r = (rs.*open)()) {
        (rs.*closeOwn)();
        return r;
    }
    (rs.*(local ? kind.OpenJRA : kind.OpenNAR))();
    const std::string thisYear = Sprintf("%04d", static_cast<int>(today.year()));
    const std::size_t width = local ? kind.NARLength : kind.JRALength;
    const std::string zeros(local ? kind.JRALength : kind.NARLength, '\0');
    try {
        int n = 0;
        ForEachRecord(rs.*(local ? kind.NARFile : kind.JRAFile), width, [&](const std::string& rec) {
            if (local && !kind.Jockey && IsExcludedTrainer(rec)) return;
            std::string syozoku, trainer;
            if (kind.Jockey)
                rs.GetKisyuName(local ? zeros : rec, local ? rec : zeros, local ? 1 : 0, syozoku, trainer);
            else
                rs.GetChokyosiName(local ? zeros : rec, local ? rec : zeros, local ? 1 : 0, syozoku);
            // Both local tabs read the same master and are split by the affiliation text, which
            // therefore has to be fetched before the row is built. Skipped records take no number,
            // so the No column has no gaps.
            if (tab == TIchiranTab::Chiho && syozoku == "ばんえい") return;
            if (tab == TIchiranTab::Banei && syozoku != "ばんえい") return;
            TIchiranRow row(Count);
            row[No] = std::to_string(++n);
            row[Name] = SjisToUtf8(kind.Ryakusyo.Of(rec));
            const std::string_view kana = kind.Kana.Of(rec);
            // The kana field holds two parts of 15 bytes. Each is trimmed on its own, so the
            // padding of the first does not end up in the middle of the name.
            row[Kana] = Trimmed(kana.substr(0, 15)) + " " + Trimmed(kana.size() > 15 ? kana.substr(15) : "");
            row[Syozoku] = syozoku;
            SetBirthCells(row, BirthDate.Of(rec), today);
            const std::string_view code = kind.Syozoku.Of(rec);
            const bool fumeiRule = tab != TIchiranTab::Banei || kind.FumeiOnBanei;
            SetCareerCells(row, DeletionDate.Of(rec), IssueDate.Of(rec), code.empty() ? ' ' : code[0], fumeiRule,
                           local, today);
            TChakudosu c;
            // The group is parsed only if its block carries the current year; otherwise c keeps
            // its default values, and an older season is not shown as this year's.
            if (At(rec, local ? kind.NARYear : kind.JRAYear, 4) == thisYear)
                ParseChakudosu(At(rec, local ? kind.NARGroup : kind.JRAGroup, 36), c);
            row[First] = Sprintf("%3d", c.first);
            row[Second] = Sprintf("%3d", c.second);
            row[Third] = Sprintf("%3d", c.third);
            row[Out] = Sprintf("%3d", c.others);
            row[Total] = Sprintf("%3d", c.total);
            row[WinRate] = RateText(c.first, c.total);
            row[RentaiRate] = RateText(c.first + c.second, c.total);
            row[FukusyoRate] = RateText(c.first + c.second + c.third, c.total);
            TChakudosu k;
            ParseChakudosu(At(rec, local ? kind.NARCareer : kind.JRACareer, 36), k);
            row[CareerWins] = Sprintf("%4d勝", k.first);
            // Columns 17 to 20 have no names in KisyuIchiranCol: three career rates built like the
            // yearly ones, then the career total, filling the space between CareerWins (16) and
            // Code (21).
            row[17] = RateText(k.first, k.total);
            row[18] = RateText(k.first + k.second, k.total);
            row[19] = RateText(k.first + k.second + k.third, k.total);
            row[20] = Sprintf("%6d回", k.total);
            row[Code] = std::string(Code5.Of(rec));
            rows.push_back(std::move(row));
        });
    } catch (...) {
        (rs.*closeOwn)();
        (rs.*closeOther)();
        throw;
    }
    (rs.*closeOwn)();
    (rs.*closeOther)();
    return 0;
}

void RankRows(std::vector<TIchiranRow>& rows, const TRankKeys& keys)
{
    if (rows.empty()) return;
    // For the jockey list this is 7 + 4 - 1 = 10, the Out column, the one count where fewer is
    // better.
    const int last = keys.FirstCount + keys.CountColumns - 1;
    // Later columns matter only when the earlier ones are equal: 5-3-0 comes before 5-2-9. Rows
    // equal in every compared column keep their file order, because the sort is stable.
    std::stable_sort(rows.begin(), rows.end(), [&](const TIchiranRow& a, const TIchiranRow& b) {
        for (int c = keys.FirstCount; c <= last; ++c) {
            const int x = CellNumber(a[static_cast<std::size_t>(c)]), y = CellNumber(b[static_cast<std::size_t>(c)]);
            if (x != y) return c == last ? x < y : x > y;
        }
        return false;
    });
    int r = 0, t = 0;
    const TIchiranRow* above = nullptr;
    for (TIchiranRow& row : rows) {
        // Unranked rows are skipped rather than ending the loop, since they can lie between ranked
        // ones: 0-0-0-0 sorts above 0-0-0-5. They also leave above untouched, so a tie carries
        // across them.
        if (CellNumber(row[static_cast<std::size_t>(keys.Total)]) == 0 || row[static_cast<std::size_t>(keys.Rank)] == Massyo)
            continue;
        bool tie = above != nullptr;
        for (int c = keys.FirstCount; tie && c <= last; ++c)
            tie = row[static_cast<std::size_t>(c)] == (*above)[static_cast<std::size_t>(c)];
        if (tie) {
            ++t;
        } else {
            // t counts the rows that shared the last rank, so the next rank jumps over them: two
            // rows tied at 1 leave t = 1, and the third gets 1 + 1 + 1 = 3.
            r += 1 + t;
            t = 0;
        }
        row[static_cast<std::size_t>(keys.Rank)] = Sprintf("%4d位", r);
        above = &row;
    }
}

bool FailsGentei(const TIchiranRow& row, TGentei gentei)
{
    using namespace KisyuIchiranCol;
    // The mark is the sole sign of a deleted entry here, so a row whose career reads "(不明)" counts
    // as active. GenekiPlus still lets a deleted person through if the current year's total is not
    // 0.
    const bool massyo = row[Rank] == Massyo;
    switch (gentei) {
    case TGentei::GenekiPlus:
        return massyo && CellNumber(row[Total]) == 0;
    case TGentei::Geneki:
        return massyo;
    case TGentei::Massyo:
        return !massyo;
    case TGentei::All:
        return false;
    }
    return false;
}

const std::vector<TSyozokuButton>& SyozokuButtons()
{
    // The order is part of the interface: ExclusiveButtons names the entries 0, 1, 3 and 4 by
    // position, and FailsSyozoku pairs down[i] with entry i. Inserting or moving an entry means
    // changing both the indices and the caller's flags.
    static const std::vector<TSyozokuButton> buttons = {
        {"btnSyozokuChuo", "中央", {"美浦", "栗東"}, false},
        {"btnSyozokuChiho", "地方", {}, false},
        {"btnSyozokuKaigai", "海外", {"外国"}, false},
        {"btnSyozokuMiho", "美浦", {"美浦"}, false},
        {"btnSyozokuRitto", "栗東", {"栗東"}, false},
        {"btnSyozokuHokkaido", "北海道", {"北海道"}, true},
        {"btnSyozokuIwate", "岩手", {"東北", "盛岡", "水沢", "岩手"}, true},
        {"btnSyozokuKaminoyama", "上山", {"上山"}, true},
        {"btnSyozokuNiigata", "新潟", {"新潟"}, true},
        {"btnSyozokuTochigi", "栃木", {"栃木", "宇都宮", "足利"}, true},
        {"btnSyozokuGunma", "群馬", {"高崎"}, true},
        {"btnSyozokuUrawa", "浦和", {"浦和"}, true},
        {"btnSyozokuFunabasi", "船橋", {"船橋"}, true},
        {"btnSyozokuOi", "大井", {"大井", "小林"}, true},
        {"btnSyozokuKawasaki", "川崎", {"川崎"}, true},
        {"btnSyozokuKanazawa", "金沢", {"金沢"}, true},
        {"btnSyozokuAichi", "愛知", {"愛知", "名古屋"}, true},
        {"btnSyozokuKasamatu", "笠松", {"笠松"}, true},
        {"btnSyozokuHyogo", "兵庫", {"兵庫", "園田", "西脇"}, true},
        {"btnSyozokuFukuyama", "福山", {"福山"}, true},
        {"btnSyozokuMasuda", "益田", {"益田"}, true},
        {"btnSyozokuKochi", "高知", {"高知"}, true},
        {"btnSyozokuSaga", "佐賀", {"佐賀"}, true},
        {"btnSyozokuArao", "荒尾", {"荒尾"}, true},
        {"btnSyozokuNakatu", "中津", {"中津"}, true},
    };
    return buttons;
}

bool FailsSyozoku(std::string_view syozoku, const std::vector<bool>& down)
{
    const auto& buttons = SyozokuButtons();
    // With no button down, any stays false and every text passes. Otherwise one matching button is
    // enough: with 美浦 and 大井 down, "小林" passes through 大井 and "栗東" fails.
    bool any = false;
    for (std::size_t i = 0; i < buttons.size() && i < down.size(); ++i) {
        if (!down[i]) continue;
        any = true;
        const TSyozokuButton& b = buttons[i];
        if (b.Texts.empty()) {
            if (syozoku != "美浦" && syozoku != "栗東" && syozoku != "外国" && syozoku != "不明") return false;
        } else if (std::find(b.Texts.begin(), b.Texts.end(), syozoku) != b.Texts.end()) {
            return false;
        }
    }
    return any;
}

std::vector<int> ExclusiveButtons(int button)
{
    // 中央 already covers 美浦 and 栗東, so it excludes them and each of them excludes it, while those
    // two can be down together. 地方 and the single local buttons exclude each other in the same
    // way. 海外 and an index out of range release nothing.
    constexpr int Chuo = 0, Chiho = 1, Miho = 3, Ritto = 4;
    const auto& buttons = SyozokuButtons();
    std::vector<int> out;
    if (button == Chuo) return {Miho, Ritto};
    if (button == Miho || button == Ritto) return {Chuo};
    if (button == Chiho) {
        for (int i = 0; i < static_cast<int>(buttons.size()); ++i)
            if (buttons[static_cast<std::size_t>(i)].Local) out.push_back(i);
        return out;
    }
    if (button >= 0 && button < static_cast<int>(buttons.size()) && buttons[static_cast<std::size_t>(button)].Local)
        return {Chiho};
    return out;
}

// ---------------------------------------------------------------------------------------

const TBanusiIchiranKind SeisansyaIchiranKind = {
    false,     {11, 8},   {91, 72}, {163, 72}, {235, 168}, {403, 20}, 423, 483, 423, 539,
    &TReadStructure::OpenBR,  &TReadStructure::CloseBR,  &TReadStructure::OpenNB,  &TReadStructure::CloseNB,
    &TReadStructure::fsBR,    &TReadStructure::fsNB,     StoreWidth::BR,          StoreWidth::NB,
};

// Year and career blocks lie back to back, so the offsets differ by one block length: 355 + 60 =
// 415 in the central master, 475 + 116 = 591 in the local one. FillBanusiIchiran cuts blocks of
// just these lengths.
const TBanusiIchiranKind BanusiIchiranKind = {
    true,      {11, 6},   {81, 64}, {145, 50}, {195, 100}, {0, 0},    355, 415, 475, 591,
    &TReadStructure::OpenBN,  &TReadStructure::CloseBN,  &TReadStructure::OpenNN,  &TReadStructure::CloseNN,
    &TReadStructure::fsBN,    &TReadStructure::fsNN,     StoreWidth::BN,          StoreWidth::NN,
};

TBanusiIchiranCols BanusiIchiranCols(const TBanusiIchiranKind& kind)
{
    TBanusiIchiranCols c;
    if (kind.Owner) {
        // The defaults describe the breeder list. Without an address column everything from the
        // first count on moves one place left, and -1 tells FillBanusiIchiran to write no address.
        c.Address = -1;
        c.First = 3;
        c.Total = 9;
        c.Rank = 10;
        c.Code = 19;
        c.Count = 20;
    }
    return c;
}

TRankKeys BanusiRankKeys(const TBanusiIchiranKind& kind)
{
    const TBanusiIchiranCols c = BanusiIchiranCols(kind);
    return {c.First, 6, c.Total, c.Rank};
}

namespace
{
std::array<int, 6> ParseCounts(std::string_view group)
{
    std::array<int, 6> counts{};
    // Each count takes six digits, so "000012" reads as 12. A count not wholly inside the group
    // becomes 0: a group of 20 bytes gives three counts and three zeros.
    for (std::size_t i = 0; i < 6; ++i)
        counts[i] = i * 6 + 6 <= group.size() ? StrToIntDef(group.substr(i * 6, 6), 0) : 0;
    return counts;
}
} // namespace

std::array<int, 6> ParseChakuKaisu(std::string_view block)
{
    return ParseCounts(block.size() > 24 ? block.substr(24, 36) : std::string_view());
}

std::array<int, 6> ParseChakuKaisuNAR(std::string_view block, bool banei)
{
    // The local block holds the flat group first and the ばんえい group right behind it: 44 + 36 = 80,
    // and 80 + 36 = 116, the whole block.
    const std::size_t offset = banei ? 80 : 44;
    return ParseCounts(block.size() > offset ? block.substr(offset, 36) : std::string_view());
}

bool HasBaneiResults(std::string_view careerBlock)
{
    const std::array<int, 6> c = ParseChakuKaisuNAR(careerBlock, true);
    return std::any_of(c.begin(), c.end(), [](int n) { return n > 0; });
}

int FillBanusiIchiran(const TBanusiIchiranKind& kind, TReadStructure& rs, TIchiranTab tab,
                      const std::chrono::year_month_day& today, std::vector<TIchiranRow>& rows)
{
    rows.clear();
    const bool local = tab != TIchiranTab::JRA;
    auto close = local ? kind.CloseNAR : kind.CloseJRA;
    if (int r = (rs.*(local ? kind.OpenNAR : kind.OpenJRA))()) {
        (rs.*close)();
        return r;
    }
    const TBanusiIchiranCols col = BanusiIchiranCols(kind);
    const std::string thisYear = Sprintf("%04d", static_cast<int>(today.year()));
    const std::size_t blockLength = local ? 116 : 60;
    try {
        int n = 0;
        ForEachRecord(rs.*(local ? kind.NARFile : kind.JRAFile), local ? kind.NARLength : kind.JRALength,
                      [&](const std::string& rec) {
                          const std::string_view current = At(rec, local ? kind.NARYear : kind.JRAYear, blockLength);
                          const std::string_view career = At(rec, local ? kind.NARCareer : kind.JRACareer, blockLength);
                          if (tab == TIchiranTab::Banei && !HasBaneiResults(career)) return;
                          auto counts = [&](std::string_view block) {
                              return local ? ParseChakuKaisuNAR(block, tab == TIchiranTab::Banei)
                                           : ParseChakuKaisu(block);
                          };
                          // One cell more than the grid's columns, for the profile key at index
                          // Count.
                          TIchiranRow row(static_cast<std::size_t>(col.Count) + 1);
                          row[0] = std::to_string(++n);
                          // Shown without the field's padding, which would push a whole name past its column's edge.
                          row[static_cast<std::size_t>(col.Name)] = Trimmed(kind.Name.Of(rec));
                          std::string kana = Trimmed(kind.Kana.Of(rec));
                          row[static_cast<std::size_t>(col.Kana)] = kana.empty() ? Trimmed(kind.Eng.Of(rec)) : kana;
                          if (col.Address >= 0)
                              row[static_cast<std::size_t>(col.Address)] = Trimmed(kind.Address.Of(rec));
                          std::array<int, 6> c{};
                          if (Year.Of(current) == thisYear) c = counts(current);
                          long long total = 0;
                          for (std::size_t i = 0; i < 6; ++i) {
                              row[static_cast<std::size_t>(col.First) + i] = Sprintf("%3d", c[i]);
                              total += c[i];
                          }
                          // From here p walks the remaining columns in order, so the sequence of
                          // writes has to match TBanusiIchiranCols. For breeders the total goes to
                          // 10, the rank at 11 is left for RankRows, the code lands on 20 and the
                          // key on 21; for owners each is one less.
                          std::size_t p = static_cast<std::size_t>(col.Total);
                          row[p++] = Sprintf("%3lld", total);
                          ++p; // the rank
                          row[p++] = RateText(c[0], total);
                          row[p++] = RateText(c[0] + c[1], total);
                          row[p++] = RateText(c[0] + c[1] + c[2], total);
                          const std::array<int, 6> k = counts(career);
                          long long careerTotal = 0;
                          for (int v : k)
                              careerTotal += v;
                          row[p++] = Sprintf("%4d勝", k[0]);
                          row[p++] = RateText(k[0], careerTotal);
                          row[p++] = RateText(k[0] + k[1], careerTotal);
                          row[p++] = RateText(k[0] + k[1] + k[2], careerTotal);
                          row[p++] = Sprintf("%6lld回", careerTotal);
                          row[p++] = std::string(kind.Code.Of(rec));
                          // The profile's key: code and name as stored.
                          row[p] = std::string(kind.Code.Of(rec)) + std::string(kind.Name.Of(rec));
                          rows.push_back(std::move(row));
                      });
    } catch (...) {
        (rs.*close)();
        throw;
    }
    (rs.*close)();
    return 0;
}
