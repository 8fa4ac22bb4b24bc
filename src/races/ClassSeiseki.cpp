/*
 * Loads one race's results and turns them into display text for a tabbed results grid. LoadRace
 * takes a race record, points the shared Header at it, then fills the payouts, the runners and the
 * base time. LoadRunners walks the race's SD records and stores every runner under its horse
 * number; the horse, sale, previous-run and next-run data sit in parallel arrays under the same
 * number. GridRow later joins those slots into cells, whose order has to match the column tables,
 * and RunnerOrder gives the order of the rows. Damaged data is counted while loading so that
 * UnreadableNotice can report it.
 */
#include "races/ClassSeiseki.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "races/ClassRace.h"
#include "races/UnitRaceWalk.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"
#include "store/UnitRowNotes.h"
#include "store/UnitSankuRecord.h"

namespace {

// The trim works on the CP932 bytes of the field, so it has to come before the conversion to
// UTF-8.
std::string Trimmed(const TRecordField& f, std::string_view rec)
{
    return SjisToUtf8(TrimSjis(f.Of(rec)));
}

// Takes a format with one floating-point conversion. The argument's type picks the overload, so
// callers divide by 10.0; dividing by 10 would pass an int to "%.1f", which is undefined.
std::string Fmt(const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// The int counterpart, for formats with one %d. Text beyond 63 bytes would be cut, not overrun.
std::string Fmt(const char* format, int value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Indexed by the bet number 1 to 8 that LoadHaito counts with; entry 0 is a filler so that no
// offset is needed.
const char* const HaitoCaptions[9] = {"",       "単　勝", "複　勝", "枠　連", "馬　連",
                                      "ワイド", "馬　単", "３連複", "３連単"};

// The columns of one tab: the six every tab begins with, then its own.
std::vector<TSeisekiColumn> Columns(std::initializer_list<TSeisekiColumn> own)
{
    // GridRow starts its rows with the same six cells in this order. The fourth column gets an
    // empty string there.
    std::vector<TSeisekiColumn> cols{{"着", 24, 'C'}, {"枠", 24, 'C'},    {"馬", 24, 'C'},
                                     {"印", 24, 'C'}, {"馬名", 132, 'L'}, {"性齢", 36, 'C'}};
    cols.insert(cols.end(), own);
    return cols;
}

// The previous-run and next-run tabs; their run columns begin with "前" or "次".
std::vector<TSeisekiColumn> RunColumns(bool next)
{
    // The two tabs differ just in these nine captions, which lets GridRow fill both from one case.
    static const char* const captions[2][9] = {
        {"前間", "前走年月日", "前場", "前レース名", "前距離", "前着", "前人", "前決", "前走騎手"},
        {"次間", "次走年月日", "次場", "次レース名", "次距離", "次着", "次人", "次決", "次走騎手"}};
    const char* const* c = captions[next ? 1 : 0];
    // GridRow supplies 18 cells after the shared six and then two more, which match these 20
    // entries. The three zero-width columns at the end carry the race key of the other run, the
    // pedigree number and the sort key.
    return Columns({{"斤量", 50, 'R'},  {"騎手", 68, 'L'}, {"タイム", 52, 'C'}, {"1着差", 48, 'C'}, {"決手", 36, 'L'},
                    {"Ave-3F", 0, 'L'}, // never filled
                    {"上3F", 36, 'R'},  {"人", 24, 'C'},   {c[0], 36, 'R'},     {c[1], 84, 'L'},    {c[2], 36, 'L'},
                    {c[3], 120, 'L'},   {c[4], 52, 'C'},   {c[5], 36, 'C'},     {c[6], 36, 'C'},    {c[7], 36, 'C'},
                    {c[8], 68, 'L'},    {"", 0, 'L'},      {"", 0, 'L'},        {"", 0, 'L'}});
}

// SeisekiColumns indexes this table with the tab's enum value, so the order here must follow the
// enum. Adding or moving a column means changing the same place in GridRow, since cells and
// columns are matched by position alone.
const std::vector<TSeisekiColumn> ColumnTables[SeisekiTabCount] = {
    Columns({{"斤量", 50, 'R'},
             {"騎手", 68, 'L'},
             {"タイム", 52, 'C'},
             {"着差", 46, 'C'},
             {"上り", 40, 'R'},
             {"通過順", 86, 'R'},
             {"調教師", 68, 'L'},
             {"人", 24, 'C'},
             {"単勝", 50, 'R'},
             {"補", 32, 'C'},
             {"", 0, 'L'},
             {"", 0, 'L'}}),
    Columns({{"人", 24, 'C'},
             {"馬主", 132, 'L'},
             {"生産者", 132, 'L'},
             {"父", 132, 'L'},
             {"母", 132, 'L'},
             {"母父", 132, 'L'},
             {"毛色", 36, 'C'},
             {"産地", 72, 'L'},
             {"誕生日", 64, 'L'},
             {"馬記号", 80, 'L'},
             {"現状", 36, 'C'},
             {"取引価格", 84, 'R'},
             {"取引市場・最終", 144, 'L'},
             {"", 0, 'L'},
             {"", 0, 'L'}}),
    RunColumns(false),
    RunColumns(true),
};

// The data kinds that LoadZenJiso accepts as a finished run, both for finding this race and for
// the previous run.
bool IsResultKind(std::string_view kind)
{
    return kind == "7" || kind == "A" || kind == "B";
}

// "20240105" becomes "2024.01.05". Any other length gives an empty cell, which covers a horse
// without a previous or next run.
std::string DottedDate(const std::string& date)
{
    return date.size() == 8 ? date.substr(0, 4) + "." + date.substr(4, 2) + "." + date.substr(6, 2) : std::string();
}

} // namespace

const std::vector<TSeisekiColumn>& SeisekiColumns(TSeisekiTab tab)
{
    return ColumnTables[static_cast<int>(tab)];
}

// GridRow ends its rows with the pedigree number and then the sort key, so the number is second
// from the end. The first tab has 6 + 12 = 18 columns, which gives index 16.
int SeisekiPedigreeColumn(TSeisekiTab tab)
{
    return static_cast<int>(SeisekiColumns(tab).size()) - 2;
}

TSeisekiData::TSeisekiData() = default;

void TSeisekiData::SetReadStructure(TReadStructure* rs)
{
    Header.SetReadStructure(rs);
}

// Header holds the one pointer to the read layer, so the header and the loaders here work on the
// same one. Callers in this class test the result for null.
TReadStructure* TSeisekiData::Rs() const
{
    return Header.Rs();
}

// Chooses between the UM and NU horse files. A course code that is not a number reads as 0 and so
// counts as central.
bool TSeisekiData::IsCentral() const
{
    return StrToIntDef(Header.Race->CourseCode, 0) <= 10;
}

// The order matters. The key and the race fields are set first because the loaders use Header's
// key, date, track code and counts. The fault counters are cleared before the loaders that raise
// them, otherwise the notice of the last race would carry over. The loaders' result codes are not
// passed on; a failed part shows as empty.
void TSeisekiData::LoadRace(const std::string& raRecord)
{
    RaceRecord = raRecord;
    TRace& r = *Header.Race;
    const std::string date = std::string(RecRace::Year.Of(raRecord)) + std::string(RecRace::MonthDay.Of(raRecord));
    r.SetRaceKey(std::string(RecRace::JyoCD.Of(raRecord)),
                 static_cast<std::uint8_t>(StrToIntDef(RecRace::RaceNum.Of(raRecord), 0)), date);
    // The record given is the race shown, whether or not RA.DAT holds it.
    r.LoadRaceInfoFromRecord(raRecord);
    KijunShown.clear();
    KijunRefused.reset();
    UnreadableHorses = 0;
    PayoutsUnreadable = false;
    LoadHaito();
    LoadRunners();
    LoadKijunTime();
}

// Laps are stored in tenths of a second: "123" followed by "110" gives "12.3-11.0". The first zero
// lap ends the text, so nothing after a gap is shown.
std::string TSeisekiData::LapText() const
{
    std::string text;
    for (int i = 1; i <= 19; ++i) {
        const std::string_view lap = RecRA::LapTime(i).Of(RaceRecord);
        if (StrToIntDef(lap, 0) == 0) break; // "000" (or blanks) ends the laps
        text += (text.empty() ? "" : "-") + Fmt("%.1f", StrToIntDef(lap, 0) / 10.0);
    }
    return text;
}

// An unused corner entry is skipped, not taken as the end, so a later entry still gets its line.
std::vector<std::string> TSeisekiData::CornerLines() const
{
    std::vector<std::string> lines;
    for (int i = 1; i <= 4; ++i) {
        const std::string_view no = RecRA::CornerNo(i).Of(RaceRecord);
        if (no.empty() || no == "0" || no == " ") continue;
        lines.push_back(std::string(no) + "角: " + Trimmed(RecRA::CornerJyuni(i), RaceRecord));
    }
    return lines;
}

// Returns 0, -900 without a read layer, the code of a failed open, or -902 when the race has no
// readable payout record. Both grids are reset to one blank row first, so they have a row even on
// failure.
int TSeisekiData::LoadHaito()
{
    Haito1.assign(1, THaitoRow());
    Haito2.assign(1, THaitoRow());
    TReadStructure* rs = Rs();
    if (!rs) return -900;
    int r = rs->OpenHR();
    if (r != 0) return r;
    std::string hr;
    const std::int64_t row = rs->FindHR(Header.RaceKey());
    if (row < 0 || rs->ReadHR(row, hr) != 0) {
        // A race without payouts is no fault; an index with fewer entries than its
        // file has records may have lost this race's.
        if (row >= 0) {
            PayoutsUnreadable = true;
            LogUnreadableRow("HR", Header.RaceKey(), row);
        } else if (const std::int64_t records = rs->fsHR.Count(StoreWidth::HR); rs->fsHRIdx.Count() < records) {
            PayoutsUnreadable = true;
            LogShortIndex("HR", rs->fsHRIdx.Count(), records);
        }
        rs->CloseHR();
        return -902;
    }
    rs->CloseHR();
    for (int bet = 1; bet <= 8; ++bet) {
        // Bets 1 to 4 go to the first grid and 5 to 8 to the second. PayKinds counts from 0, hence
        // the minus one.
        std::vector<THaitoRow>& grid = bet <= 4 ? Haito1 : Haito2;
        const THRPayKind& kind = RecHR::PayKinds[bet - 1];
        for (int i = 0; i < kind.Count; ++i) {
            const std::string_view kumi = kind.Kumi(i).Of(hr);
            // Entries are filled from the front, so the first blank or zero combination ends this
            // bet type.
            if (TrimSjis(kumi).empty() || StrToIntDef(kumi, 0) == 0) break;
            // Numbers in two-character groups (frames single digits), without leading zeros.
            std::string text;
            // For bet 4, "0512" splits into "05" and "12" and shows as "5－12". For bet 3, "36"
            // splits into single digits and shows as "3－6".
            const std::size_t group = bet == 3 ? 1 : 2;
            for (std::size_t p = 0; p + group <= kumi.size(); p += group)
                text += (text.empty() ? "" : "－") + std::to_string(StrToIntDef(kumi.substr(p, group), 0));
            // Only the first entry of a bet carries the caption; further entries, as with several
            // place payouts, leave it blank but keep the bet number. The trip through an integer
            // drops leading zeros from the amount.
            THaitoRow row{i == 0 ? HaitoCaptions[bet] : "", text,
                          std::to_string(StrToInt64Def(kind.Pay(i).Of(hr), 0)) + "円", bet};
            // The first entry of win and of wide takes the grid's empty first row.
            if ((bet == 1 || bet == 5) && i == 0)
                grid[0] = row;
            else
                grid.push_back(row);
        }
    }
    return 0;
}

// Returns 0, -900 without a read layer, the code of a failed SD open, or -902 when the walk
// reports failure. All slots are cleared before any of these exits, so runners of the race shown
// before cannot remain.
int TSeisekiData::LoadRunners()
{
    for (int i = 0; i <= DenmaMaxSlot; ++i) {
        Runners[i] = TSeisekiRunner();
        UMInfo[i] = _UMInfo();
        SKInfo[i] = _SKInfo();
        Zenso[i] = Jiso[i] = _ZenJisoInfo();
    }
    TReadStructure* rs = Rs();
    if (!rs) return -900;
    const TRace& race = *Header.Race;
    int result = rs->OpenSD(race.RaceDate.substr(0, 4));
    if (result != 0) return result;
    const bool banei = IsBaneiCourse(race.CourseCode);
    const bool central = IsCentral();
    // A horse file that does not open is no reason to stop: the runners still load with blank
    // horse data. Sale data then stays blank too, because ReadSKInfo needs the birth year from the
    // horse record.
    const bool horsesOpen = (central ? rs->OpenUM() : rs->OpenNU()) == 0;
    // Closing SK and clearing FSKYear go together, since ReadSKInfo trusts FSKYear to name the
    // year file that is open.
    rs->CloseSK();
    FSKYear.clear();
    std::string se, horse, sk;
    int walked = -1;
    try {
        walked = WalkRaceSD(*rs, Header.RaceKey(), [&](const char*, std::int64_t row) {
            if (rs->ReadSD(row, se) != 0) return false;
            const int umaban = StrToIntDef(RecSE::Umaban.Of(se), 0);
            // A record without a horse number has no slot and is passed over without a log entry.
            if (umaban == 0) return true;
            // The number is used as an array index below, so one beyond the last slot must not get
            // through. It is logged and the walk goes on.
            if (umaban > DenmaMaxSlot) {
                if (ErrorLog) ErrorLog->WriteTagged("LoadRunners", "成績の枠外の出走馬:" + Header.RaceKey());
                return true;
            }
            TSeisekiRunner& s = Runners[umaban];
            const int position = StrToIntDef(RecSE::KakuteiJyuni.Of(se), 0);
            const std::string_view ijoText = RecSE::IJyoCD.Of(se);
            const int ijo = StrToIntDef(ijoText, 0);
            FormatChakujun(position, ijo, s.Chakujun);
            s.Waku = std::string(RecSE::Wakuban.Of(se));
            s.Umaban = Fmt("%2d", umaban);
            s.Bamei = Trimmed(RecSE::Bamei, se);
            s.Owner = Trimmed(RecSE::BanusiName, se);
            SexAgeToText(StrToIntDef(RecSE::SexCD.Of(se), 0), StrToIntDef(RecSE::Barei.Of(se), 0), s.SexAge);
            std::string mark;
            MinaraiToMark(RecSE::MinaraiCD.Of(se), mark);
            // On a Banei course the weight field is read as hexadecimal and shown whole. Elsewhere
            // it is decimal tenths, so "550" becomes "55.0". The apprentice mark, if there is one,
            // goes in front.
            s.Futan = mark + (banei ? Fmt("%d", HexToIntDef(RecSE::Futan.Of(se), 0))
                                    : Fmt("%.1f", StrToIntDef(RecSE::Futan.Of(se), 0) / 10.0));
            s.Kisyu = Trimmed(RecSE::KisyuRyakusyo, se);
            const std::string_view time = RecSE::Time.Of(se);
            // Without a finishing time the time, the difference and the running style all stay
            // blank. The winner shows "0.0" whatever its difference field holds.
            if (time != "0000") {
                s.Time = FormatRaceTime(StrToIntDef(time, 0));
                s.TimeDiff = position == 1 ? "0.0" : Fmt("%2.1f", StrToIntDef(RecSE::TimeDiff.Of(se), 0) / 10.0);
                KyakusituToText(GetKyakusitu(race.StarterCount, StrToIntDef(RecSE::Jyuni1c.Of(se), 0),
                                             StrToIntDef(RecSE::Jyuni2c.Of(se), 0),
                                             StrToIntDef(RecSE::Jyuni3c.Of(se), 0),
                                             StrToIntDef(RecSE::Jyuni4c.Of(se), 0)),
                                s.Style);
            }
            const std::string_view l3 = RecSE::HaronTimeL3.Of(se);
            // "345" becomes "34.5". The field stays blank for "000" and for abnormality codes 1 to
            // 4.
            if (l3 != "000" && l3.size() == 3 && !(ijo >= 1 && ijo <= 4))
                s.Last3F = std::string(l3.substr(0, 2)) + "." + std::string(l3.substr(2, 1));
            ChakusaToText(RecSE::ChakusaCD(1).Of(se), s.Chakusa);
            // Up to two further margin codes are appended with " + "; the first blank one ends the
            // chain.
            for (int i = 2; i <= 3; ++i) {
                if (TrimSjis(RecSE::ChakusaCD(i).Of(se)).empty()) break;
                std::string more;
                ChakusaToText(RecSE::ChakusaCD(i).Of(se), more);
                s.Chakusa += " + " + more;
            }
            s.Corner = FormatCornerOrder(RecSE::Jyuni1c.Of(se), RecSE::Jyuni2c.Of(se), RecSE::Jyuni3c.Of(se),
                                         RecSE::Jyuni4c.Of(se));
            s.Chokyosi = Trimmed(RecSE::ChokyosiRyakusyo, se);
            FormatWinOddsNinki(race.RaceDate, RecSE::Odds.Of(se), RecSE::Ninki.Of(se), ijoText, s.Odds, s.Ninki);
            // StrToIntDef turns a blank or a letter into 0, the same as a true code 0. Passing 99
            // for anything but a single digit keeps the two apart in the time index.
            const int ijoIndex = ijoText.size() == 1 && ijoText[0] >= '0' && ijoText[0] <= '9' ? ijo : 99;
            rs->FormatTimeIndex(Header.RaceKey(), time, TrackCodeToSurfaceKind(race.TrackCode), ijoIndex, s.TimeIndex);
            s.PedigreeNo = std::string(RecSE::KettoNum.Of(se));
            static const int keys[6] = {0, 95, 93, 94, 92, 91};
            // Finishers sort by position. Codes 1 to 5 override the position and give 95, 93, 94,
            // 92 and 91, and a runner with neither code nor position gets 90, so all of them come
            // after the placed horses. Position 3 with code 0 gives 3; code 1 gives 95, the last
            // place.
            s.SortKey = ijo >= 1 && ijo <= 5 ? keys[ijo] : (position == 0 ? 90 : position);
            // The horse record must be read first: ReadSKInfo takes the birth year from UMInfo to
            // choose its year file.
            if (horsesOpen) ReadUMInfo(umaban, horse);
            ReadSKInfo(umaban, sk);
            return true;
        });
    } catch (...) {
        // Closes everything this method opened before passing the exception on, so the next race
        // does not start with leftover open files or a stale FSKYear.
        rs->CloseSD();
        rs->CloseSK();
        FSKYear.clear();
        central ? rs->CloseUM() : rs->CloseNU();
        throw;
    }
    rs->CloseSK();
    FSKYear.clear();
    central ? rs->CloseUM() : rs->CloseNU();
    // Runs after the walk because it starts from the pedigree numbers stored there, and before SD
    // is closed. Its result is ignored: missing previous or next runs do not make the runners
    // fail.
    if (walked >= 0) LoadZenJiso();
    rs->CloseSD();
    return walked < 0 ? -902 : 0;
}

// rec is a buffer reused from runner to runner. A horse that is not in the index just stays blank,
// while one whose row is found but cannot be read is counted for UnreadableNotice and logged.
void TSeisekiData::ReadUMInfo(int umaban, std::string& rec)
{
    TReadStructure* rs = Rs();
    const std::string& ketto = Runners[umaban].PedigreeNo;
    const bool central = IsCentral();
    const std::int64_t row = central ? rs->FindUM(ketto) : rs->FindNU(ketto);
    if (row < 0) return;
    if ((central ? rs->ReadUM(row, rec) : rs->ReadNU(row, rec)) != 0) {
        ++UnreadableHorses;
        LogUnreadableRow(central ? "UM" : "NU", ketto, row);
        return;
    }
    // UM and NU share these positions.
    _UMInfo& u = UMInfo[umaban];
    u.Breeder = Trimmed(RecUM::BreederName, rec);
    u.Sire = Trimmed(RecUM::FatherName, rec);
    u.Dam = Trimmed(RecUM::MotherName, rec);
    u.DamSire = Trimmed(RecUM::MotherFatherName, rec);
    KeiroToShortText(StrToIntDef(RecUM::KeiroCD.Of(rec), 0), u.Coat);
    u.Birthplace = Trimmed(RecUM::SanchiName, rec);
    const std::string_view birth = RecUM::BirthDate.Of(rec);
    u.BirthYear = std::string(birth.substr(0, 4));
    // Month and day are padded with blanks, so "0405" in the last four places gives " 4月 5日" and
    // the column lines up.
    u.BirthDate = Fmt("%2d月", StrToIntDef(birth.substr(4, 2), 0)) + Fmt("%2d日", StrToIntDef(birth.substr(6, 2), 0));
    // The symbol and the stable state are taken from UM records alone; for NU horses both cells
    // stay empty.
    if (central) {
        UmaKigoToText(StrToIntDef(RecUM::UmaKigoCD.Of(rec), 0), u.HorseSymbol);
        u.StableState = RecUM::ZaikyuFlag.Of(rec) == "1" ? "在厩" : "不在";
    }
}

// Joins the faulty parts into one sentence. Two unreadable horses plus payouts start it with
// "出走馬2頭の競走馬データと払戻データ". An empty result means there is nothing to report.
std::string TSeisekiData::UnreadableNotice() const
{
    std::string what;
    if (UnreadableHorses > 0) what = "出走馬" + std::to_string(UnreadableHorses) + "頭の競走馬データ";
    if (PayoutsUnreadable) what += (what.empty() ? "" : "と") + std::string("払戻データ");
    if (what.empty()) return what;
    return what + "を読めないため表示していません（詳しくはエラーログをご覧ください）";
}

void TSeisekiData::ReadSKInfo(int umaban, std::string& rec)
{
    TReadStructure* rs = Rs();
    const std::string& year = UMInfo[umaban].BirthYear;
    const std::string& ketto = Runners[umaban].PedigreeNo;
    // The year selects the file to open, so anything but four digits ends here. This includes the
    // empty year of a horse whose record was not read.
    if (year.size() != 4 || !std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; })) return;
    // The read layer keeps an open year file: another year needs it closed first.
    if (year != FSKYear) {
        rs->CloseSK();
        FSKYear.clear();
        // FSKYear is already empty at this point, so after a failed open the next horse tries
        // again and does not read from a closed file.
        if (rs->OpenSK(year) != 0) return;
        FSKYear = year;
    }
    const std::int64_t row = rs->FindSK(ketto);
    // The index is keyed by the number alone: the record must be this horse's; the
    // market part counts only when the market merge wrote it for this horse.
    if (row < 0 || rs->ReadSK(row, rec) != 0 || RecSanku::OwnKettoNum.Of(rec) != ketto ||
        RecSanku::MarketKettoNum.Of(rec) != ketto)
        return;
    const std::int64_t price = StrToInt64Def(RecSanku::SalePrice.Of(rec), 0);
    // A zero price leaves the cell blank, but the market name is still shown.
    if (price != 0) SKInfo[umaban].SalePrice = FormatMoney(price);
    SKInfo[umaban].Market = Trimmed(RecSanku::MarketName, rec);
}

// Finds each runner's own record of this race in the horse's list of runs, then takes the nearest
// suitable record on either side. This relies on ListSE giving the oldest run first. With runs
// dated 1 March, 29 March and 26 April and a race on 29 March, self is 1, the previous run 0 and
// the next run 2. Returns -1 without a read layer or RA file, otherwise 0.
int TSeisekiData::LoadZenJiso()
{
    TReadStructure* rs = Rs();
    for (int i = 0; i <= DenmaMaxSlot; ++i)
        Zenso[i] = Jiso[i] = _ZenJisoInfo();
    if (!rs) return -1;
    if (rs->OpenRA() != 0) {
        TRace::ShowInformation("レース詳細ファイルがありません");
        return -1;
    }
    const std::string& raceDate = Header.Race->RaceDate;
    std::vector<std::string> list;
    std::string ra;
    // Copies one neighbouring run into z. Race name, surface and distance come from the RA record;
    // the rest comes from the runner's record, so it is filled even when RA does not hold the
    // race.
    auto fill = [&](const std::string& se, _ZenJisoInfo& z, int weeks) {
        z.Weeks = Fmt("%3d ", weeks);
        z.RaceDate = std::string(RecSE::Date.Of(se));
        z.RaceKey = z.RaceDate + std::string(RecSE::JyoCD.Of(se)) + std::string(RecSE::RaceNum.Of(se));
        CourseCodeToName(RecSE::JyoCD.Of(se), z.Course);
        const std::int64_t row = rs->FindRA(z.RaceKey);
        int starters = 0;
        if (row >= 0 && rs->ReadRA(row, ra) == 0) {
            z.RaceName = Trimmed(RecRA::Ryakusyo6, ra);
            TrackCodeToSurfaceText(StrToIntDef(RecRA::TrackCD.Of(ra), 0), z.Surface);
            z.Distance = Fmt("%4d", StrToIntDef(RecRA::Kyori.Of(ra), 0));
            starters = StrToIntDef(RecRA::SyussoTosu.Of(ra), 0);
        } else {
            // Blanks of the usual width, because GridRow joins surface and distance into one cell.
            // starters stays 0 for the style calculation below.
            z.Surface = "　";
            z.Distance = "    ";
        }
        const int position = StrToIntDef(RecSE::KakuteiJyuni.Of(se), 0);
        if (position != 0) z.Position = Fmt("%2d", position);
        const int ninki = StrToIntDef(RecSE::Ninki.Of(se), 0);
        if (ninki != 0) z.Ninki = Fmt("%2d", ninki);
        KyakusituToText(GetKyakusitu(starters, StrToIntDef(RecSE::Jyuni1c.Of(se), 0),
                                     StrToIntDef(RecSE::Jyuni2c.Of(se), 0), StrToIntDef(RecSE::Jyuni3c.Of(se), 0),
                                     StrToIntDef(RecSE::Jyuni4c.Of(se), 0)),
                        z.Style);
        z.Kisyu = Trimmed(RecSE::KisyuRyakusyo, se);
    };
    try {
        const int count = std::min<int>(Header.Race->EntryCount, DenmaMaxSlot);
        for (int n = 1; n <= count; ++n) {
            const std::string& ketto = Runners[n].PedigreeNo;
            // Numbers without a runner have an empty pedigree number and are skipped here.
            if (ketto.empty() || rs->ListSE(ketto, list) != 0) continue;
            // This race: the newest result record of the race day.
            int self = -1;
            for (int i = static_cast<int>(list.size()) - 1; i >= 0 && self < 0; --i) {
                const std::string& se = list[static_cast<std::size_t>(i)];
                if (IsResultKind(RecSE::DataKubun.Of(se)) && RecSE::Date.Of(se) == raceDate) self = i;
            }
            if (self < 0) continue;
            // Entries that are not results are stepped over until the first finished run before
            // this one.
            for (int i = self - 1; i >= 0; --i) {
                const std::string& se = list[static_cast<std::size_t>(i)];
                if (!IsResultKind(RecSE::DataKubun.Of(se))) continue;
                // The later date goes first in WeeksBetween. Here that is this race; for the next
                // run below it is the other one.
                fill(se, Zenso[n], WeeksBetween(raceDate, std::string(RecSE::Date.Of(se))));
                break;
            }
            // An entry of a race not yet run counts as the next run.
            for (std::size_t i = static_cast<std::size_t>(self) + 1; i < list.size(); ++i) {
                const std::string_view kind = RecSE::DataKubun.Of(list[i]);
                if (kind == "0" || kind == "9") continue;
                fill(list[i], Jiso[n], WeeksBetween(std::string(RecSE::Date.Of(list[i])), raceDate));
                break;
            }
        }
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "成績 - 前走次走読込", e.what(), Header.RaceKey());
    }
    rs->CloseRA();
    return 0;
}

// Builds one row in column order: the six shared cells, the tab's own cells, then pedigree number
// and sort key. umaban indexes the arrays unchecked, so it must lie between 0 and DenmaMaxSlot.
std::vector<std::string> TSeisekiData::GridRow(TSeisekiTab tab, int umaban) const
{
    const TSeisekiRunner& s = Runners[umaban];
    const _UMInfo& u = UMInfo[umaban];
    const _SKInfo& k = SKInfo[umaban];
    std::vector<std::string> row{s.Chakujun, s.Waku, s.Umaban, std::string(), s.Bamei, s.SexAge};
    auto add = [&](std::initializer_list<std::string> texts) { row.insert(row.end(), texts); };
    switch (tab) {
    case TSeisekiTab::Seiseki:
        add({s.Futan, s.Kisyu, s.Time, s.Chakusa, s.Last3F, s.Corner, s.Chokyosi, s.Ninki, s.Odds, s.TimeIndex});
        break;
    case TSeisekiTab::Ketto:
        add({s.Ninki, s.Owner, u.Breeder, u.Sire, u.Dam, u.DamSire, u.Coat, u.Birthplace, u.BirthDate, u.HorseSymbol,
             u.StableState, k.SalePrice, k.Market});
        break;
    case TSeisekiTab::Zenso:
    case TSeisekiTab::Jiso: {
        const _ZenJisoInfo& z = (tab == TSeisekiTab::Zenso ? Zenso : Jiso)[umaban];
        // The empty string holds the place of the "Ave-3F" column; without it every later cell
        // would shift one column to the left.
        add({s.Futan, s.Kisyu, s.Time, s.TimeDiff, s.Style, std::string(), s.Last3F, s.Ninki, z.Weeks,
             DottedDate(z.RaceDate), z.Course, z.RaceName, z.Surface + z.Distance, z.Position, z.Ninki, z.Style,
             z.Kisyu, z.RaceKey});
        break;
    }
    }
    row.push_back(s.PedigreeNo);
    row.push_back(std::to_string(s.SortKey));
    return row;
}

// Returns horse numbers, not positions in a list. The stable sort keeps horses with equal keys,
// such as a dead heat, in number order: keys 3, 1, 95, 1 for horses 1 to 4 give 2, 4, 1, 3.
std::vector<int> TSeisekiData::RunnerOrder() const
{
    std::vector<int> order(static_cast<std::size_t>(std::min<int>(Header.Race->EntryCount, DenmaMaxSlot)));
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Runners[a].SortKey < Runners[b].SortKey; });
    return order;
}

// Answer 2 means that a time is stored for the race. With any other answer the text stays empty,
// while the answer, position and file are still kept.
void TSeisekiData::LoadKijunTime()
{
    KijunTime.clear();
    KijunAnswer = KijunPosition = KijunFile = 0;
    TReadStructure* rs = Rs();
    if (!rs) return;
    std::string time;
    KijunAnswer = rs->FindKijunTime(Header.RaceKey(), time, KijunPosition, KijunFile);
    if (KijunAnswer == 2) KijunTime = time;
}

// Returns the message for the first fault found, or an empty string for a valid time. The order
// decides the wording: "1 35" has four places but is reported as too short, and the length is
// known to be 4 before the seconds are compared.
std::string TSeisekiData::KijunTimeFault(const std::string& digits)
{
    if (digits.find_first_not_of(' ') == std::string::npos) return "基準タイムが入力されていません";
    // A blank between the digits is a place the user left empty.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || c == ' '; }))
        return "基準タイムに数字でない文字があります";
    if (digits.size() < 4 || digits.find(' ') != std::string::npos) return "基準タイムの数字が足りません";
    if (digits.size() > 4) return "基準タイムの数字が多すぎます";
    // Places 1 and 2 are the seconds. Comparing text works because both sides are two digits:
    // "1599" passes with "59", "1605" fails with "60".
    if (digits.compare(1, 2, "59") > 0) return "基準タイムの秒が59を超えています";
    return {};
}

// Returns 0 when saved, -900 for a time that KijunTimeFault rejects, and -999 for a missing read
// layer, a failed write or an exception.
int TSeisekiData::SaveKijunTime(const std::string& digits)
{
    // Only a time keeps the time indexes true, and only four digits keep the record 19 bytes
    // and the year file's records in place.
    if (!KijunTimeFault(digits).empty()) return -900;
    try {
        TReadStructure* rs = Rs();
        if (!rs) return -999;
        // The place may have moved since the race was shown (a download merge, another
        // results window): look it up again now.
        std::string old;
        int position = 0, file = 0;
        const int answer = rs->FindKijunTime(Header.RaceKey(), old, position, file);
        // One mark, the 12-character race key, four digits and the line end make the 19 bytes.
        const std::string line = "1" + Header.RaceKey() + digits + "\r\n";
        // The write mode follows the fresh lookup, not KijunAnswer: 2 when a time is already
        // stored, 1 otherwise. The members change only after the write succeeds, so a failure
        // leaves them showing the old time.
        if (rs->WriteKijunTime(line, file, position, answer == 2 ? 2 : 1) != 0) return -999;
        KijunAnswer = 2;
        KijunPosition = position;
        KijunFile = file;
        KijunTime = digits;
        KijunShown = digits;
        return 0;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, "成績 - 基準タイム保存", e.what(), Header.RaceKey());
        return -999;
    }
}
