/*
 * Turns the cell texts of offspring rows into right-aligned grid texts and into grouped totals.
 * FormatSankuRow prepares the cells of a row, SankuTab describes a tab, and MakeSankuTotals picks
 * each row's key by tab number and gathers count and prize money per key. SankuTotalCells then
 * makes the shown cells of one group. The tab numbers in SankuTab's table and in MakeSankuTotals'
 * switch have to stay in step.
 */
#include "search/ClassSankuTotals.h"

#include <algorithm>
#include <unordered_map>

#include <QString>

#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"

namespace {

// Trimming goes through QString because it also strips the full-width space, which a bytewise trim
// of UTF-8 would miss.
std::string TrimBlanks(const std::string& s)
{
    return QString::fromStdString(s).trimmed().toStdString();
}

std::string Combined(const std::string& first, const std::string& second, const char* noFirst, const char* noSecond)
{
    const std::string a = TrimBlanks(first), b = TrimBlanks(second);
    // Both blank gives an empty text, which add turns into "-"; with one blank, its placeholder
    // keeps the known half in a group of its own.
    if (a.empty() && b.empty()) return "";
    return (a.empty() ? noFirst : a) + "  +  " + (b.empty() ? noSecond : b);
}

} // namespace

std::string PadLeftSjis(const std::string& utf8, std::size_t width)
{
    const std::size_t n = Utf8ToSjis(utf8).size();
    // The comparison comes first because width - n is unsigned and would wrap for a text wider
    // than width; such a text is returned whole, never cut.
    return n >= width ? utf8 : std::string(width - n, ' ') + utf8;
}

std::array<std::string, 32> FormatSankuRow(const std::array<std::string, 32>& cols)
{
    std::array<std::string, 32> out = cols;
    for (int c : {5, 11, 20, 21, 22, 23, 24})
        out[static_cast<std::size_t>(c)] = PadLeftSjis(cols[static_cast<std::size_t>(c)], 10);
    for (int c : {6, 7}) {
        const std::string& v = cols[static_cast<std::size_t>(c)];
        // "5歳" is 3 bytes wide and fills the column, "12歳" is 4 and stays unpadded; a blank age
        // gets no suffix.
        out[static_cast<std::size_t>(c)] = PadLeftSjis(TrimBlanks(v).empty() ? v : v + "歳", 3);
    }
    out[19] = PadLeftSjis(cols[19], 3);
    return out;
}

const TSankuTabInfo& SankuTab(int tab)
{
    static const TSankuTabInfo tabs[] = {
        {"産駒", "grdSankuData", "", 0},
        {"誕生月別", "grdBirthMonth", "誕生月", 170},
        {"毛色別", "grdKeiro", "毛色", 170},
        {"所属別", "grdSyozoku", "所属", 170},
        {"馬主別", "grdBanusi", "馬主", 170},
        {"生産者別", "grdSeisansya", "生産者名", 170},
        {"調教師別", "grdChokyosi", "調教師名", 170},
        {"馬主+調教師別", "grdBAndChokyosi", "馬主 + 調教師", 340},
        {"市場別", "grdSijyo", "市場名", 170},
        {"売買時年齢別", "grdBAge", "売買時年齢", 170},
        {"母年齢別", "grdMAge", "母年齢", 170},
        {"母持込(中央登録)別", "grdMMotikomi", "母持込（中央登録）", 170},
        {"父別", "grdFather", "父", 170},
        {"母父別", "grdMFather", "母父", 170},
        {"父+母父別", "grdFAndMFather", "父 + 母父", 340},
        {"インブリード別(完全一致)", "grdInbreedCmp", "インブリード（完全一致）", 850},
        {"インブリード別(部分一致)", "grdInbreedBubun", "インブリード（部分一致）", 400},
        {"系統別", "grdKeito", "系統", 170},
    };
    return tabs[std::clamp(tab, 0, 17)];
}

std::vector<_TotalInfo> MakeSankuTotals(int tab, const std::vector<std::array<std::string, 32>>& rows,
                                        const std::function<std::vector<std::string>(std::size_t row)>& inbreeds)
{
    std::vector<_TotalInfo> totals;
    // Maps a key to its index in totals; an index stays valid when push_back moves the vector's
    // elements.
    std::unordered_map<std::string, std::size_t> at;
    const auto add = [&](const std::string& text, std::int64_t prize) {
        // Only a wholly blank text becomes "-"; any other key is kept untrimmed, so texts
        // differing in outer blanks form separate groups.
        const std::string key = TrimBlanks(text).empty() ? std::string(1, '-') : text;
        const auto [it, fresh] = at.emplace(key, totals.size());
        if (fresh) {
            totals.push_back({key, prize, 1});
        } else {
            totals[it->second].Sum += prize;
            totals[it->second].Count += 1;
        }
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& c = rows[r];
        const std::int64_t prize = ParseMoneyText(c[11]);
        switch (tab) {
        case 1:
            // Takes characters 5 to 7, counted in QString units and not UTF-8 bytes: "2019年03月12日"
            // gives "03月".
            add(QString::fromStdString(c[10]).mid(5, 3).toStdString(), prize);
            break;
        case 2:
            add(c[9], prize);
            break;
        case 3:
            add(c[4], prize);
            break;
        case 4:
            add(c[17], prize);
            break;
        case 5:
            add(c[16], prize);
            break;
        case 6:
            add(c[18], prize);
            break;
        case 7:
            add(Combined(c[17], c[18], "(馬主不明)", "(調教師不明)"), prize);
            break;
        case 8:
            add(c[8], prize);
            break;
        case 9:
            add(c[6], prize);
            break;
        case 10:
            add(c[19], prize);
            break;
        case 11:
            // The brackets keep this key from being blank, so two empty cells group under "（）" and
            // not "-".
            add(c[25] + "（" + c[26] + "）", prize);
            break;
        case 12:
            add(c[12], prize);
            break;
        case 13:
            add(c[15], prize);
            break;
        case 14:
            add(Combined(c[12], c[15], "(父不明)", "(母父不明)"), prize);
            break;
        case 15:
            add(c[27], prize);
            break;
        case 16: {
            const std::vector<std::string> lines = inbreeds ? inbreeds(r) : std::vector<std::string>();
            // A row counts once for each of its lines, so the counts of this tab can add up to
            // more than the number of rows.
            if (lines.empty()) add("アウトブリード", prize);
            for (const std::string& l : lines)
                add(l, prize);
            break;
        }
        case 17:
            add(c[28], prize);
            break;
        default:
            break;
        }
    }
    // Sum has held the total until here and becomes the average before the sort: 100 and 101 give
    // 201 / 2 = 100.
    for (_TotalInfo& t : totals)
        t.Sum = t.Count > 0 ? t.Sum / t.Count : 0;
    // The window sorts the shown texts again; ties of the average keep the order of first
    // appearance.
    std::stable_sort(totals.begin(), totals.end(),
                     [](const _TotalInfo& a, const _TotalInfo& b) { return a.Sum > b.Sum; });
    return totals;
}

std::array<std::string, 3> SankuTotalCells(const _TotalInfo& total)
{
    // Expects the average already in Sum, as MakeSankuTotals leaves it. "12頭" is 4 bytes and gets
    // two leading spaces.
    return {total.Key, FormatMoney(total.Sum), PadLeftSjis(std::to_string(total.Count) + "頭", 6)};
}
