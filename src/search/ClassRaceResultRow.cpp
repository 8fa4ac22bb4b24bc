/*
 * Turns the fixed-position fields of race, runner, horse, trainer and payout records into the
 * texts of one result row. MakeRaceResultRow splits the columns into race, horse and runner
 * groups, and a switch per group fills one cell at a time. A cell leaves as finished UTF-8 or as
 * flagged CP932 bytes that are converted later. RaceResultRunnerCellKey repeats the runner switch
 * but gathers the input bytes instead of the text, so a change to what a runner cell reads must be
 * made in both.
 */
#include "search/ClassRaceResultRow.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "store/UnitRecordTeigi.h"

namespace {

// A race record field the table of the record kinds does not name, (offset, width) from 0.
namespace RA {
// These four bytes are also a range of the packed race record and a literal in the fast key of
// column 10, so a move of the field has to reach all three places.
constexpr TRecordField JokenPart{643, 4};
} // namespace RA

namespace NC {
constexpr TRecordField Region{195, 20};
} // namespace NC

// Place entries of a payout record: horse number 2, payout 9, popularity 2.
constexpr size_t kFukuOffset = 141, kFukuEntry = 13, kFukuEntries = 5;

// A record that was not found comes empty or as zero bytes: read it as empty.
std::string_view Found(std::string_view rec)
{
    // The empty test comes first because the second one reads byte 0. That byte alone decides: a
    // record that starts with zero is dropped whole, whatever follows.
    return rec.empty() || rec[0] == '\0' ? std::string_view() : rec;
}

// A field that does not parse counts as 0, so callers cannot tell a blank field from a real zero
// and treat 0 as "nothing there" where it matters.
int Int(const TRecordField& f, std::string_view rec)
{
    return StrToIntDef(f.Of(rec), 0);
}

// Sets the flag as well as the text, so a cell reused from an earlier row does not keep the old
// encoding mark.
void SetText(TRaceResultCell& cell, std::string text)
{
    cell.Text = std::move(text);
    cell.Sjis = false;
}

// The bytes are copied, since the view points into a record that the cell may outlive.
void SetSjis(TRaceResultCell& cell, std::string_view bytes)
{
    cell.Text.assign(bytes);
    cell.Sjis = true;
}

// Column 10 of a local race: the fourth and fifth characters of the condition name.
std::string LocalJoken(std::string_view part)
{
    // The compare below works on CP932 bytes while the literals here are UTF-8, so both are
    // converted, once for the whole run.
    static const std::string kIka = Utf8ToSjis("以下");
    static const std::string kFullSpace = Utf8ToSjis("　");
    if (part == kIka) return {};
    std::string out;
    for (size_t i = 0; i < part.size();) {
        // Steps by whole characters, so a trail byte is never tested as the start of one. A lead
        // byte in last place, its partner cut off, counts as a single byte.
        const size_t n = IsSjisLeadByteAt(part, i) && i + 1 < part.size() ? 2 : 1;
        std::string_view ch = part.substr(i, n);
        if (ch != kFullSpace) out.append(ch);
        i += n;
    }
    return out;
}


// The corner column's field: columns 46 to 49 show corners 1 to 4.
TRecordField CornerField(int col)
{
    // Corners are two bytes each and adjacent: column 48 gives the offset of corner 1 plus 4,
    // which is corner 3. A column below 46 would wrap around in the unsigned cast.
    return TRecordField{RecSE::Jyuni1c.Offset + 2 * static_cast<size_t>(col - 46), 2};
}

// The place entries of a payout record, all five.
constexpr TRecordField PlaceBlock{kFukuOffset, kFukuEntry* kFukuEntries};

// A key part with its length first, so that parts of different lengths never join alike.
void AppendKeyPart(std::string& key, std::string_view part)
{
    // One byte holds the length, so a part has to stay below 256 bytes; the place block, 13 * 5 =
    // 65 bytes, fits. Without the length, "1" + "23" and "12" + "3" would give the same key.
    key += static_cast<char>(part.size());
    key.append(part);
}

} // namespace

std::string TRaceResultRowTexts::Utf8(int col) const
{
    // The column is not checked here: it must lie in 0 to 57.
    const TRaceResultCell& c = Cells[static_cast<size_t>(col)];
    return c.Sjis ? SjisToUtf8(c.Text) : c.Text;
}

std::string FormatInt(const char* format, int value)
{
    // The formats used in this file, "%2d" to "%5d", need at most 11 characters for a 32-bit int.
    // A negative result from snprintf reports an error and gives an empty text.
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, format, value);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// The result is the double nearest to the chosen tenth, so the one-decimal print in FormatFixed1
// shows that tenth and does no rounding of its own.
double RoundRate(long double x)
{
    // Times ten rather than over a tenth, which no binary fraction holds exactly: 12.25
    // stays 122.5 and rounds up.
    return static_cast<double>(std::round(x * 10) / 10);
}

std::string FormatFixed1(double value, int width)
{
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    // A value too long for the buffer in fixed notation gives an empty text, which the next step
    // still pads to the width.
    std::string text(buf, ec == std::errc() ? end : buf);
    // The size is compared as a signed number, so a width of 0 simply means no padding: 55.0 gives
    // "55.0" at width 0 and " 55.0" at width 5.
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
}

std::string GetFukusyoOdds(std::string_view se, std::string_view hr)
{
    std::int64_t payout = 0;
    return FindPlacePayout(se, hr, payout) ? FormatPlaceOdds(payout) : std::string();
}

// Scans the place entries from the front and takes the first one with the runner's horse number.
// The payout is written only when true is returned, so callers set it to 0 beforehand.
bool FindPlacePayout(std::string_view se, std::string_view hr, std::int64_t& payout)
{
    se = Found(se);
    hr = Found(hr);
    const int umaban = Int(RecSE::Umaban, se);
    if (umaban == 0) return false;
    for (size_t i = 0; i < kFukuEntries; ++i) {
        // Entry 2, for example, starts at 141 + 13 * 2 = 167: its horse number is bytes 167 and
        // 168, its payout bytes 169 to 177.
        const size_t at = kFukuOffset + kFukuEntry * i;
        const int number = Int(TRecordField{at, 2}, hr);
        // Entries are taken as filled from the front, so the first one without a number ends the
        // search.
        if (number == 0) break;
        if (number != umaban) continue;
        // An unreadable payout becomes 0 but still counts as found, so the odds then read "  0.0"
        // rather than blank.
        payout = StrToInt64Def(TRecordField{at + 2, 9}.Of(hr), 0);
        return true;
    }
    return false;
}

std::string FormatPlaceOdds(std::int64_t payout)
{
    // The division is done in long double so that RoundRate sees the half exactly where it can: a
    // payout of 125 is 1.25 and becomes "  1.3", one of 1230 becomes " 12.3".
    return FormatFixed1(RoundRate(static_cast<long double>(payout) / 100.0L), 5);
}

std::string SetSyokin(std::string_view field)
{
    // Multiplied in 64 bits after parsing; a field of 12000 stands for 1200000. A blank field goes
    // through FormatMoney as 0.
    return FormatMoney(StrToInt64Def(field, 0) * 100);
}

int LocalFirstFlag(std::string_view syozoku)
{
    return syozoku == "美浦" || syozoku == "栗東" || syozoku == "外国" ? 0 : 1;
}

// Gives the row store the very test the cell makers use, so keys and cells agree on which records
// count as missing.
std::string_view RaceResultFoundRecord(std::string_view rec)
{
    return Found(rec);
}

bool IsRaceResultRaceCol(int col)
{
    return col >= 0 && col <= 16;
}

// A column that neither this nor IsRaceResultRaceCol claims falls to the runner maker. A column
// added here also needs a case in MakeRaceResultHorseCell and a field in RaceResultHorseKey.
bool IsRaceResultHorseCol(int col)
{
    switch (col) {
    case 19:
    case 24:
    case 25:
    case 26:
    case 30:
    case 31:
    case 32:
    case 33:
    case 56:
        return true;
    default:
        return false;
    }
}

// Date, course and race number come from the runner's record, so columns 0 to 4 are filled even
// when the race record is missing. The text starts empty and stays so if no converter is called.
void MakeRaceResultRaceCell(int col, std::string_view se, std::string_view ra, TRaceResultCell& cell)
{
    se = Found(se);
    ra = Found(ra);
    std::string text;
    const std::string_view course = RecSE::JyoCD.Of(se);
    switch (col) {
    case 0:
        SetText(cell, std::string(RecRace::Year.Of(se)));
        break;
    case 1:
        // The number is parsed and printed again to trade the leading zero for a space: "03"
        // becomes " 3", and a missing record shows " 0".
        SetText(cell, FormatInt("%2d", Int(RecRace::Month, se)));
        break;
    case 2:
        SetText(cell, FormatInt("%2d", Int(RecRace::Day, se)));
        break;
    case 3:
        CourseCodeToName(course, text);
        SetText(cell, text);
        break;
    case 4:
        SetText(cell, FormatInt("%2d", Int(RecSE::RaceNum, se)));
        break;
    case 5:
        SetSjis(cell, RecRA::Ryakusyo10.Of(ra));
        break;
    case 6:
        // The track text depends on the course and the race date as well as the track code, which
        // is why the key of this column carries all three.
        TrackCodeToText(AdjustTrackCode(course, Int(RecRA::TrackCD, ra), RecSE::Date.Of(se)), text);
        SetText(cell, text);
        break;
    case 7:
        GradeToText(RecRA::GradeCD.Of(ra), course, text);
        SetText(cell, text);
        break;
    case 8:
        JuryoShubetsuToText(RecRA::JyuryoCD.Of(ra), text);
        SetText(cell, text);
        break;
    case 9:
        RaceShubetsuToText(Int(RecRA::SyubetuCD, ra), text);
        SetText(cell, text);
        break;
    case 10:
        // This branch goes by the course in the race record, not the runner's. A missing race
        // record parses as 0 and so takes the first way.
        if (StrToIntDef(RecRA::JyoCD.Of(ra), 0) <= 10) {
            RaceClassTextFromChars(RecRA::Date.Of(ra), RecRA::JyokenCDYoungest.Of(ra), text);
            SetText(cell, text);
        } else {
            SetSjis(cell, LocalJoken(RA::JokenPart.Of(ra)));
        }
        break;
    case 11:
        RaceKigoToText(RecRA::KigoCD.Of(ra), RecRA::JyoCD.Of(ra), text);
        SetText(cell, text);
        break;
    case 12:
        SetText(cell, FormatInt("%4d", Int(RecRA::Kyori, ra)));
        break;
    case 13:
        // Going or moisture.
        if (!IsBaneiCourse(course))
            BabaToText(
                SelectByTurfDirt(Int(RecRA::TrackCD, ra), Int(RecRA::SibaBabaCD, ra), Int(RecRA::DirtBabaCD, ra)),
                text);
        // For a Banei course the step above is skipped and the empty text is stored, leaving the
        // going blank.
        SetText(cell, text);
        break;
    case 14: {
        // The two going bytes are read together as one hexadecimal number of tenths at a Banei
        // course: hex 19 is 25 and prints as "2.5". Zero, like every other course, leaves the cell
        // blank.
        const int moisture = IsBaneiCourse(course) ? HexToIntDef(RecRA::BabaPair.Of(ra), 0) : 0;
        SetText(cell, moisture == 0 ? std::string() : FormatFixed1(moisture / 10.0, 0));
        break;
    }
    case 15:
        TenkoToText(Int(RecRA::TenkoCD, ra), text);
        SetText(cell, text);
        break;
    case 16:
        SetText(cell, FormatInt("%2d", Int(RecRA::SyussoTosu, ra)));
        break;
    default:
        SetText(cell, {});
        break;
    }
}

void MakeRaceResultRaceCells(std::string_view se, std::string_view ra, TRaceResultRowTexts& out)
{
    // Taken from the runner's course, the same source the going and moisture columns use, so the
    // flag and those cells cannot disagree.
    out.Banei = IsBaneiCourse(RecSE::JyoCD.Of(Found(se)));
    for (int col = 0; col <= 16; ++col)
        MakeRaceResultRaceCell(col, se, ra, out.Cells[static_cast<size_t>(col)]);
}

std::string_view RaceResultHorseRecord(std::string_view nu, std::string_view um, std::string_view ra)
{
    // Course 10 still takes UM and course 11 takes NU. A missing race record parses as 0 and
    // therefore takes UM.
    return Found(StrToIntDef(RecRA::JyoCD.Of(Found(ra)), 0) > 10 ? nu : um);
}

// Reads NU and UM records alike through the offsets of RecUM. It does not test for a missing
// record itself, so the view should come from RaceResultHorseRecord.
void MakeRaceResultHorseCell(int col, std::string_view horse, TRaceResultCell& cell)
{
    switch (col) {
    case 19:
        SetSjis(cell, TrimSjis(RecUM::Bamei.Of(horse)));
        break;
    case 24:
        SetSjis(cell, TrimSjis(RecUM::BreederName.Of(horse)));
        break;
    case 25:
        SetText(cell, std::string(RecUM::BirthYear.Of(horse)));
        break;
    case 26:
        SetText(cell, FormatInt("%2d", Int(RecUM::BirthMonth, horse)));
        break;
    case 30:
        SetSjis(cell, TrimSjis(RecUM::FatherName.Of(horse)));
        break;
    case 31:
        SetSjis(cell, TrimSjis(RecUM::MotherName.Of(horse)));
        break;
    case 32:
        SetSjis(cell, TrimSjis(RecUM::FatherFatherName.Of(horse)));
        break;
    case 33:
        SetSjis(cell, TrimSjis(RecUM::MotherFatherName.Of(horse)));
        break;
    case 56:
        SetSjis(cell, RecUM::BreederKey.Of(horse));
        break;
    default:
        SetText(cell, {});
        break;
    }
}

void MakeRaceResultHorseCells(std::string_view horse, TRaceResultRowTexts& out)
{
    for (int col = 0; col < RaceResultColCount; ++col)
        if (IsRaceResultHorseCol(col)) MakeRaceResultHorseCell(col, horse, out.Cells[static_cast<size_t>(col)]);
}

// Joins the nine fields behind the nine horse columns in a fixed order. A field cut off by a short
// record differs from the full one by its length prefix.
void RaceResultHorseKey(std::string_view horse, std::string& key)
{
    key.clear();
    for (const TRecordField& f :
         {RecUM::Bamei, RecUM::BirthYear, RecUM::BirthMonth, RecUM::FatherName, RecUM::MotherName,
          RecUM::FatherFatherName, RecUM::MotherFatherName, RecUM::BreederKey, RecUM::BreederName})
        AppendKeyPart(key, f.Of(horse));
}

// The result only holds views, so the records must outlive it. HR is passed on untested because
// FindPlacePayout and the key of column 50 each apply Found to it.
TRaceResultRunnerInput RaceResultRunnerInput(std::string_view se, std::string_view nc, std::string_view hr,
                                             std::string_view ra)
{
    se = Found(se);
    return {se, Found(nc), hr, Int(RecRA::SyussoTosu, Found(ra)), IsBaneiCourse(RecSE::JyoCD.Of(se))};
}

void MakeRaceResultRunnerCell(int col, const TRaceResultRunnerInput& in, TRaceResultCell& cell)
{
    const std::string_view se = in.SE;
    const int ijo = Int(RecSE::IJyoCD, se);
    // The two ranges differ only in code 4: such a runner still gets a running style in column 42
    // but no time, last three furlongs or corners.
    const bool scratched = ijo >= 1 && ijo <= 3;
    const bool unfinished = ijo >= 1 && ijo <= 4;
    std::string text;
    switch (col) {
    case 17:
        SetText(cell, std::string(RecSE::Wakuban.Of(se)));
        break;
    case 18:
        SetText(cell, FormatInt("%2d", Int(RecSE::Umaban, se)));
        break;
    case 20: {
        // Affiliation: a local trainer's region comes from the local trainer record.
        const std::string_view syozoku = RecSE::SyozokuCD.Of(se);
        if (StrToIntDef(syozoku, 0) == 3) {
            static const std::string kChiho = Utf8ToSjis("地方");
            const std::string region = TrimSjis(NC::Region.Of(in.NC));
            // The bare word for "local" is blanked in both branches, here compared as CP932 bytes
            // and below as UTF-8, so only a more telling affiliation is shown.
            SetSjis(cell, region == kChiho ? std::string() : region);
        } else {
            SyozokuToText(syozoku, {}, text);
            SetText(cell, text == "地方" ? std::string() : text);
        }
        break;
    }
    case 21:
        SetSjis(cell, RecSE::KisyuRyakusyo.Of(se));
        break;
    case 22:
        SetSjis(cell, RecSE::ChokyosiRyakusyo.Of(se));
        break;
    case 23:
        SetSjis(cell, TrimSjis(RecSE::BanusiName.Of(se)));
        break;
    case 27:
        SetText(cell, FormatInt("%2d", Int(RecSE::Barei, se)));
        break;
    case 28:
        SexToText(Int(RecSE::SexCD, se), text);
        SetText(cell, text);
        break;
    case 29:
        KeiroToText(Int(RecSE::KeiroCD, se), text);
        SetText(cell, text);
        break;
    case 34:
    case 35: {
        std::string odds, ninki;
        // One call makes both texts and the column picks one of them; the key function splits
        // their inputs so that odds and popularity can be reused separately.
        FormatWinOddsNinki(RecSE::Date.Of(se), RecSE::Odds.Of(se), RecSE::Ninki.Of(se), RecSE::IJyoCD.Of(se), odds,
                           ninki);
        SetText(cell, col == 34 ? odds : ninki);
        break;
    }
    case 36:
    case 37:
        FormatChakujunLong(Int(RecSE::KakuteiJyuni, se), ijo, text);
        SetText(cell, text);
        break;
    case 38:
        SetText(cell, SetSyokin(RecSE::Honsyokin.Of(se)));
        break;
    case 39:
        SetText(cell, SetSyokin(RecSE::Fukasyokin.Of(se)));
        break;
    case 40:
        // Weight carried is hexadecimal in whole units for a Banei race, where "26C" gives "620",
        // and decimal tenths otherwise, where "550" gives "55.0".
        SetText(cell, in.Banei ? FormatInt("%d", HexToIntDef(RecSE::Futan.Of(se), 0))
                               : FormatFixed1(Int(RecSE::Futan, se) / 10.0, 0));
        break;
    case 41: {
        std::string weight = FormatInt("%5d", ParseNumberByKind(RecSE::HinsyuCD.Of(se), RecSE::BaTaijyu.Of(se), 0));
        // These compares are against the padded text, so "    0", " 4095" and "  999" must keep
        // the five-character width of the format above.
        if (weight == "    0") weight.clear();
        if (weight == (in.Banei ? " 4095" : "  999")) weight = "計不";
        SetText(cell, weight);
        break;
    }
    case 42:
        if (!in.Banei && !scratched)
            KyakusituToText(GetKyakusitu(in.Runners, Int(RecSE::Jyuni1c, se), Int(RecSE::Jyuni2c, se),
                                         Int(RecSE::Jyuni3c, se), Int(RecSE::Jyuni4c, se)),
                            text);
        SetText(cell, text);
        break;
    case 43:
    case 57:
        SetText(cell, std::string(RecSE::IJyoCD.Of(se)));
        break;
    case 44:
        if (!unfinished) {
            const std::string_view t = RecSE::Time.Of(se);
            // Four digits become minute, seconds and tenth: "1234" gives "1.23.4". A field cut
            // short by the record leaves the cell blank.
            if (t.size() == 4) text = std::string(t.substr(0, 1)) + "." + std::string(t.substr(1, 2)) + "." + t[3];
        }
        SetText(cell, text);
        break;
    case 45:
        if (!in.Banei && !unfinished) {
            const std::string_view f = RecSE::HaronTimeL3.Of(se);
            // "345" becomes "34.5"; "000" is taken as no time and stays blank.
            if (f.size() == 3 && f != "000") text = std::string(f.substr(0, 2)) + "." + f[2];
        }
        SetText(cell, text);
        break;
    case 46:
    case 47:
    case 48:
    case 49:
        SetText(cell, in.Banei || unfinished ? std::string() : FormatNumberOrBlank(CornerField(col).Of(se)));
        break;
    case 50:
        SetText(cell, GetFukusyoOdds(se, in.HR));
        break;
    case 51: {
        std::string key(RecRace::Year.Of(se));
        // Meeting and day numbers are left out: year, month-day, course and race number make up
        // the key.
        key.append(RecRace::MonthDay.Of(se)).append(RecSE::JyoCD.Of(se)).append(RecSE::RaceNum.Of(se));
        SetText(cell, key);
        break;
    }
    case 52:
        SetText(cell, std::string(RecSE::KettoNum.Of(se)));
        break;
    case 53:
        SetText(cell, std::string(RecSE::KisyuCode.Of(se)));
        break;
    case 54:
        SetText(cell, std::string(RecSE::ChokyosiCode.Of(se)));
        break;
    case 55:
        SetSjis(cell, RecSE::BanusiKey.Of(se));
        break;
    default:
        SetText(cell, {});
        break;
    }
}

// Each case must add every input its cell reads, since two rows with equal keys share one text. An
// input too many only costs reuse. The key's buffer is cleared first, so the caller can pass the
// same string again and again.
void RaceResultRunnerCellKey(int col, const TRaceResultRunnerInput& in, std::string& key)
{
    const std::string_view se = in.SE;
    const std::string_view ijo = RecSE::IJyoCD.Of(se);
    const char banei = in.Banei ? '1' : '0';
    key.clear();
    auto add = [&key](std::string_view part) { AppendKeyPart(key, part); };
    switch (col) {
    case 17:
        add(RecSE::Wakuban.Of(se));
        break;
    case 18:
        add(RecSE::Umaban.Of(se));
        break;
    case 20:
        add(RecSE::SyozokuCD.Of(se));
        // The region counts only for affiliation 3, as in the cell, so all other runners share a
        // key whatever trainer record came along.
        if (StrToIntDef(RecSE::SyozokuCD.Of(se), 0) == 3) add(NC::Region.Of(in.NC));
        break;
    case 21:
        add(RecSE::KisyuRyakusyo.Of(se));
        break;
    case 22:
        add(RecSE::ChokyosiRyakusyo.Of(se));
        break;
    case 23:
        add(RecSE::BanusiName.Of(se));
        break;
    case 27:
        add(RecSE::Barei.Of(se));
        break;
    case 28:
        add(RecSE::SexCD.Of(se));
        break;
    case 29:
        add(RecSE::KeiroCD.Of(se));
        break;
    case 34:
    case 35:
        // The date matters only as before or after the change of the odds rules, and the
        // popularity text sees the odds only as there or not ("0000").
        key += RecSE::Date.Of(se) > RaceResultOddsRulesChanged ? '1' : '0';
        add(ijo);
        if (col == 34) {
            add(RecSE::Odds.Of(se));
        } else {
            key += RecSE::Odds.Of(se) == "0000" ? '0' : '1';
            add(RecSE::Ninki.Of(se));
        }
        break;
    case 36:
    case 37:
        add(RecSE::KakuteiJyuni.Of(se));
        add(ijo);
        break;
    case 38:
        add(RecSE::Honsyokin.Of(se));
        break;
    case 39:
        add(RecSE::Fukasyokin.Of(se));
        break;
    case 40:
        key += banei;
        add(RecSE::Futan.Of(se));
        break;
    case 41:
        key += banei;
        add(RecSE::HinsyuCD.Of(se));
        add(RecSE::BaTaijyu.Of(se));
        break;
    case 42: {
        // The style is one of a few made from the race's runners and the corners.
        const int ijoNumber = StrToIntDef(ijo, 0);
        if (in.Banei || (ijoNumber >= 1 && ijoNumber <= 3)) {
            key += '-';
        } else {
            const int style = GetKyakusitu(in.Runners, Int(RecSE::Jyuni1c, se), Int(RecSE::Jyuni2c, se),
                                           Int(RecSE::Jyuni3c, se), Int(RecSE::Jyuni4c, se));
            // The style number takes sizeof(int) bytes, so it cannot equal the one-byte "-" of a
            // blank cell.
            key.append(reinterpret_cast<const char*>(&style), sizeof style);
        }
        break;
    }
    case 43:
    case 57:
        add(ijo);
        break;
    case 44:
        add(ijo);
        add(RecSE::Time.Of(se));
        break;
    case 45:
        key += banei;
        add(ijo);
        add(RecSE::HaronTimeL3.Of(se));
        break;
    case 46:
    case 47:
    case 48:
    case 49:
        key += banei;
        add(ijo);
        add(CornerField(col).Of(se));
        break;
    case 50:
        add(RecSE::Umaban.Of(se));
        // Takes the whole place block rather than the payout found, so no search is needed here;
        // runners with equal odds in different races just get separate keys.
        add(PlaceBlock.Of(Found(in.HR)));
        break;
    case 51:
        add(RecRace::Year.Of(se));
        add(RecRace::MonthDay.Of(se));
        add(RecSE::JyoCD.Of(se));
        add(RecSE::RaceNum.Of(se));
        break;
    case 52:
        add(RecSE::KettoNum.Of(se));
        break;
    case 53:
        add(RecSE::KisyuCode.Of(se));
        break;
    case 54:
        add(RecSE::ChokyosiCode.Of(se));
        break;
    case 55:
        add(RecSE::BanusiKey.Of(se));
        break;
    default:
        // Race and horse columns end here with an empty key, which would make all their cells look
        // equal; their keys have to come from elsewhere.
        break;
    }
}

void MakeRaceResultRow(std::string_view se, std::string_view nc, std::string_view hr, std::string_view nu,
                       std::string_view um, std::string_view ra, TRaceResultRowTexts& out)
{
    MakeRaceResultRaceCells(se, ra, out);
    // The three groups write separate cells, so their order does not matter; the horse record is
    // chosen before its cells are made because the horse maker does not test it.
    MakeRaceResultHorseCells(RaceResultHorseRecord(nu, um, ra), out);
    const TRaceResultRunnerInput in = RaceResultRunnerInput(se, nc, hr, ra);
    for (int col = 0; col < RaceResultColCount; ++col)
        if (!IsRaceResultRaceCol(col) && !IsRaceResultHorseCol(col))
            MakeRaceResultRunnerCell(col, in, out.Cells[static_cast<size_t>(col)]);
}
