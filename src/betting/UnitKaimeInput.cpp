/*
 * Supplies the bet input with what it shows for a bet type: the buying methods, the row layout of
 * each, the method kept when the bet type changes, and the texts above the numbers. A method is
 * known both by its item index within a bet type and by a code shared between bet types. The item
 * lists, the layouts and the carry-over each spell out the same index order, so they must change
 * together. Marks are cut from a fixed-width line and popularity from an O1 record, both into
 * tables indexed from 1, where missing data leaves an empty text.
 */
#include "betting/UnitKaimeInput.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "betting/UnitKaimeExpand.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "store/ClassReadStructure.h"
#include "store/UnitRecordTeigi.h"

namespace {

constexpr int FrameCount = 8;
// Has to stay above every real rank, since the frame search starts from it and accepts only lower
// ranks.
constexpr int NoRank = 999;

// Row 1 has no flag because every method uses it; rows counts it in, so 2 enables row 2 and 3
// enables both others.
THoshikiLayout Layout(int code, int rows, const char* t1 = "", const char* t2 = "", const char* t3 = "",
                      bool grayTitle2 = false, bool multi = false)
{
    THoshikiLayout l;
    l.Code = code;
    l.Kumi2Enabled = rows >= 2;
    l.Kumi3Enabled = rows >= 3;
    l.Titles[0] = t1;
    l.Titles[1] = t2;
    l.Titles[2] = t3;
    l.GrayTitle2 = grayTitle2;
    l.MultiVisible = multi;
    return l;
}

// The mark of a horse in the day file's line (UTF-8), empty for none.
std::string MarkOf(const std::string& line, int horse)
{
    if (horse < 1 || horse > KaimeInputNumbers) return {};
    // Offsets are bytes of the undecoded Shift-JIS line: 7 before the first mark, then 5 per
    // horse. Horse 1 is at 7, horse 3 at 17, horse 18 at 92.
    const std::size_t at = 7 + 5 * static_cast<std::size_t>(horse - 1);
    if (at + 2 > line.size()) return {};
    return SjisToUtf8(TrimSjis(std::string_view(line).substr(at, 2)));
}

} // namespace

std::vector<std::string> HoshikiItems(int betType)
{
    switch (betType) {
    case 3:
        return {"ボックス/１点", "１頭軸限定流し", "１頭軸総流し"};
    case 4:
    case 5:
        return {"ボックス/１点", "１頭軸限定流し", "１頭軸総流し", "フォーメーション"};
    case 6:
        return {"ボックス(表裏)", "１頭軸限定流し", "１頭軸総流し", "２着限定流し", "２着総流し", "フォーメーション"};
    case 7:
        return {"ボックス/１点",  "１頭軸限定流し", "１頭軸総流し",
                "２頭軸限定流し", "２頭軸総流し",   "フォーメーション"};
    case 8:
        return {"ボックス", "１頭軸限定流し", "１頭軸総流し", "1･2着軸限定流し", "1･2着軸総流し", "フォーメーション"};
    default:
        return {};
    }
}

THoshikiLayout HoshikiLayout(int betType, int index)
{
    const bool gray = true, multi = true;
    switch (betType) {
    case 3:
        if (index == 1) return Layout(hsNagashi1, 2, "軸馬", "相手");
        // One row is enabled yet two titles are set: the partners are all the horses, so row 2
        // only shows its gray title.
        if (index == 2) return Layout(hsSoNagashi1, 1, "軸馬", "相手", "", gray);
        break;
    case 4:
    case 5:
        if (index == 1) return Layout(hsNagashi1, 2, "軸馬", "相手");
        if (index == 2) return Layout(hsSoNagashi1, 1, "軸馬", "相手", "", gray);
        if (index == 3) return Layout(hsFormation, 2);
        break;
    case 6:
        if (index == 1) return Layout(hsNagashi1, 2, "軸馬(1着)", "相手", "", false, multi);
        if (index == 2) return Layout(hsSoNagashi1, 1, "軸馬(1着)", "相手", "", gray, multi);
        // Here the axis runs second, so row 1 takes the partners and row 2 the axis. The next item
        // has only row 1, which then takes the axis itself.
        if (index == 3) return Layout(hsNagashi2nd, 2, "相手(1着)", "軸馬(2着)", "", false, multi);
        if (index == 4) return Layout(hsSoNagashi2nd, 1, "軸馬(2着)", "相手", "", gray, multi);
        if (index == 5) return Layout(hsFormation, 2, "1着指定", "2着指定", "", false, multi);
        break;
    case 7:
        if (index == 1) return Layout(hsNagashi1, 2, "軸馬", "相手");
        if (index == 2) return Layout(hsSoNagashi1, 1, "軸馬", "相手", "", gray);
        if (index == 3) return Layout(hsNagashi2, 2, "軸馬", "相手");
        if (index == 4) return Layout(hsSoNagashi2, 1, "軸馬", "相手", "", gray);
        if (index == 5) return Layout(hsFormation, 3);
        break;
    case 8:
        if (index == 1) return Layout(hsNagashi1, 2, "軸馬(1着)", "相手", "", false, multi);
        if (index == 2) return Layout(hsSoNagashi1, 1, "軸馬(1着)", "相手", "", gray, multi);
        if (index == 3) return Layout(hsNagashi2, 3, "軸(1着)", "軸(2着)", "相手(3着)", false, multi);
        if (index == 4) return Layout(hsSoNagashi2, 2, "軸(1着)", "軸(2着)", "", false, multi);
        if (index == 5) return Layout(hsFormation, 3, "1着指定", "2着指定", "3着指定", false, multi);
        break;
    default:
        break;
    }
    // Single-horse types and every box: row 1 alone, without titles.
    return Layout(hsBox, 1);
}

int CarryHoshiki(int oldCode, int newBetType)
{
    if (HoshikiItems(newBetType).empty()) return -1;
    switch (oldCode) {
    case hsBox:
    case hsNagashi1:
    case hsSoNagashi1:
        // The code is returned as the item index, which holds only while these codes equal their
        // positions in HoshikiItems.
        return oldCode;
    case hsNagashi2:
    case hsSoNagashi2:
        return newBetType == 7 || newBetType == 8 ? oldCode : 0;
    case hsNagashi2nd:
    case hsSoNagashi2nd:
        // Only bet type 6 has these two methods, as items 3 and 4, so the codes must stay two
        // above those positions.
        return newBetType == 6 ? oldCode - 2 : 0;
    case hsFormation:
        // Formation is the last item, but lists differ in length: 3 for bet types 4 and 5, 5 for 6
        // to 8. Bet type 3 has none and falls back to the box.
        if (newBetType == 4 || newBetType == 5) return 3;
        if (newBetType >= 6 && newBetType <= 8) return 5;
        return 0;
    default:
        return 0;
    }
}

int UmaSignRank(const std::vector<std::string>& captions, const std::string& mark)
{
    if (mark.empty()) return NoRank;
    for (std::size_t i = 0; i < captions.size(); ++i)
        if (captions[i] == mark) return static_cast<int>(i) + 1;
    return NoRank;
}

TBanTexts UmaSignTexts(const TKaimeRace& race, const std::string* line, const std::vector<std::string>& captions,
                       int betType)
{
    TBanTexts texts;
    if (!line) return texts;
    if (betType == 3) {
        for (int f = 1; f <= FrameCount; ++f) {
            const _WakuInfo& w = race.Waku[f];
            // A mark missing from the captions ranks equal to this start value, so it never shows
            // for a frame, though the per-horse branch below does show it.
            int bestRank = NoRank;
            for (int i = 1; i <= std::min<int>(w.RunnerCount, RaceMaxWakuMember); ++i) {
                const int h = w.Umaban[i];
                if (!KaimeHorseRuns(race.RaceInfo, h)) continue;
                const std::string mark = MarkOf(*line, h);
                // Strictly better only: on equal ranks the first horse of the frame wins.
                const int rank = UmaSignRank(captions, mark);
                if (rank < bestRank) {
                    bestRank = rank;
                    texts[static_cast<std::size_t>(f)] = mark;
                }
            }
        }
        return texts;
    }
    // Unlike the frame branch, this one does not skip horses that are not running; their marks
    // stay visible.
    for (int h = 1; h <= KaimeHorseCount(race.RaceInfo); ++h)
        texts[static_cast<std::size_t>(h)] = MarkOf(*line, h);
    return texts;
}

TBanTexts NinkiTexts(const TKaimeRace& race, const std::string& o1Record)
{
    TBanTexts texts;
    for (int h = 1; h <= KaimeHorseCount(race.RaceInfo); ++h) {
        if (!KaimeHorseRuns(race.RaceInfo, h)) continue;
        const TRecordField entry = RecOddsLine::Tansyo.Entry(h - 1);
        const std::size_t at = entry.Offset + 6; // number (2), odds (4), popularity (2)
        if (at + 2 > o1Record.size()) continue;
        // Text that is no number becomes -1 and is left empty like zero. The conversion back also
        // drops padding, so "03" shows as "3".
        const int popularity = StrToIntDef(std::string_view(o1Record).substr(at, 2), -1);
        if (popularity > 0) texts[static_cast<std::size_t>(h)] = std::to_string(popularity);
    }
    return texts;
}

TBanTexts ReadNinkiTexts(const TKaimeRace& race)
{
    TReadStructure* rs = GetReadStructure();
    if (!rs) return {};
    const _RaceInfo& r = race.RaceInfo;
    const std::string date = race.RaceDate();
    // Returns before the try block, so CloseO1 is reached only after a successful open.
    if (rs->OpenO1(date) != 0) return {};
    TBanTexts texts;
    try {
        char num[8];
        // The key needs two digits: race 5 becomes "05".
        std::snprintf(num, sizeof num, "%.2d", r.RaceNo % 100);
        std::string o1;
        if (rs->SearchO1(date + r.CourseCode + num, o1) == 0) texts = NinkiTexts(race, o1);
    } catch (const std::exception& e) {
        // Logged and not passed on, so that CloseO1 below still runs and the caller gets empty
        // texts.
        if (ErrorLog) ErrorLog->WriteError(-999, "TfrmKaimeInput.ShowNinki", e.what(), "");
    }
    rs->CloseO1();
    return texts;
}
