/*
 * Builds the model of one race in memory from the record store, the realtime line files and the
 * odds day files. LoadRace sets the key and then reads the header, the runners, their pedigree
 * names, the realtime changes and the odds; the order matters because EntryCount, StartTime and
 * DataKubun from the header steer the later steps. For odds, LoadOddsLines finds the race's line,
 * ParseOddsPart cuts it into entries, SetOddsByKumiban fills the cells and GetOdds reads them. Bet
 * types 1 to 8 index the layouts, flags and reference values alike.
 */
#include "races/ClassRace.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>
#include <vector>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "import/ClassSokuho.h"
#include "races/UnitRaceWalk.h"
#include "store/ClassReadStructure.h"
#include "store/StoreFile.h"
#include "store/UnitRecordTeigi.h"

namespace
{

// The handler is a static inside the function, so it is constructed on first use, and all races
// share it.
std::function<void(const std::string&)>& InformationHandler()
{
    static std::function<void(const std::string&)> handler;
    return handler;
}

// The handler takes precedence over the log; with neither present the text is dropped.
void ShowInformation(const std::string& text)
{
    if (InformationHandler())
        InformationHandler()(text);
    else if (ErrorLog)
        ErrorLog->WriteLog(text);
}

void LogTagged(const std::string& tag, const std::string& text)
{
    if (ErrorLog) ErrorLog->WriteTagged(tag, text);
}

void LogError(int code, const std::string& process, const std::string& content, const std::string& detail)
{
    if (ErrorLog) ErrorLog->WriteError(code, process, content, detail);
}

std::string ExceptionText(const std::exception& e)
{
    return ExceptionClassName(e) + " " + e.what();
}

// Record text as the model holds it: CP932 converted, blanks kept.
std::string Text(const TRecordField& f, std::string_view rec)
{
    return SjisToUtf8(f.Of(rec));
}
std::string TrimmedText(const TRecordField& f, std::string_view rec)
{
    return SjisToUtf8(TrimSjis(f.Of(rec)));
}
// A blank or non-numeric field reads as 0, so a store record with gaps still loads. StrictInt is
// the counterpart for input that must not be guessed.
int Int(const TRecordField& f, std::string_view rec)
{
    return StrToIntDef(f.Of(rec), 0);
}
// A number field that must be a number: realtime lines and odds entries.
int StrictInt(std::string_view text)
{
    // Tested first because the default of StrToIntDef could not be told from a real 0. The
    // exception ends up in the catch of the calling loader, which logs it.
    if (!IsIntegerText(text)) throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
    return StrToIntDef(text, 0);
}
int StrictHex(std::string_view text)
{
    // The default of -1 marks text that is not hexadecimal; an empty text is refused separately.
    int v = HexToIntDef(text, -1);
    if (text.empty() || v < 0) throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

bool IsBaneiBreed(std::string_view breed)
{
    // The empty test must come first, since reading breed[0] of an empty view is undefined.
    return !breed.empty() && breed[0] >= 'A' && breed[0] <= 'I';
}

// The carried weight: hexadecimal kilograms for a Banei horse, else tenths of a kilogram.
// One rule for the runner record and the jockey change alike.
double DecodeCarriedWeight(std::string_view text, bool banei, bool strict)
{
    // Examples: "2BC" for a Banei horse is 700 kg, while "550" for another is 55.0 kg. With strict
    // set a malformed text throws, otherwise it gives 0.
    if (banei) return strict ? StrictHex(text) : HexToIntDef(text, 0);
    return (strict ? StrictInt(text) : StrToIntDef(text, 0)) / 10.0;
}

std::string TwoDigits(int n)
{
    // The precision pads with a zero, so 7 becomes "07"; race keys and file names depend on the
    // fixed width.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2d", n);
    return buf;
}

// The lines of a realtime file, sorted, each once; empty when the file is missing.
std::vector<std::string> ReadSortedLines(const std::string& path)
{
    std::vector<std::string> lines;
    // SokuhoFile returns an empty path when it can form no name, and that counts as a missing
    // file.
    if (path.empty()) return lines;
    std::ifstream in(path, std::ios::binary);
    if (!in) return lines;
    // The set gives byte order and drops repeated lines. The order matters to loaders that
    // overwrite a value line by line, where the last line stands.
    std::set<std::string> sorted;
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so the carriage return of a CR LF line end is still
        // there and would make otherwise equal lines differ.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) sorted.insert(line);
    }
    // getline stops alike at the end of the file and on a read error; without this test a partly
    // read file would pass as complete.
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    lines.assign(sorted.begin(), sorted.end());
    return lines;
}

// One kind of odds file: the function that gives its path for a race date, the byte width of a
// line and the process name used in the error log.
struct TOddsFile
{
    const char* Kind;
    std::string (*Path)(std::string_view);
    std::size_t Width;
    const char* Process;
};

// Indexed by the number in the kind, so entry 1 is O1. Entry 0 only fills the place and has no
// path function, so it must not be used for loading.
const TOddsFile OddsFiles[7] = {
    {"", nullptr, 0, ""},
    {"O1", GetO1DatPath, 962, "RaceClass - 単複枠オッズ読込"},
    {"O2", GetO2DatPath, 2042, "RaceClass - 馬連オッズ読込"},
    {"O3", GetO3DatPath, 2654, "RaceClass - ワイドオッズ読込"},
    {"O4", GetO4DatPath, 4031, "RaceClass - 馬単オッズ読込"},
    {"O5", GetO5DatPath, 12293, "RaceClass - ３連複オッズ読込"},
    {"O6", GetO6DatPath, 83285, "RaceClass - ３連単オッズ読込"},
};

// Layout of the entries of each bet type: the part of its line and the widths of the
// entry's fields in order (numbers, odds, popularity).
struct TEntryLayout
{
    // Part drives the walk over the entries, while the widths and names only label the fields in
    // an error report. SetOddsByKumiban cuts the entry at positions of its own, so a layout change
    // must be made in both places.
    TOddsPart Part;
    int FieldCount;
    int Widths[5];
    const char* Names[5];
};

// Indexed by bet type, with entry 0 empty. The widths cover an entry from its first byte: for type
// 8 they are 2 + 2 + 2 + 7 + 4 = 17.
const TEntryLayout EntryLayouts[9] = {
    {{0, 0, 0}, 0, {}, {}},
    {RecOddsLine::Tansyo, 3, {2, 4, 2}, {"馬番", "オッズ", "人気"}},
    {RecOddsLine::Fukusyo, 4, {2, 4, 4, 2}, {"馬番", "最低オッズ", "最高オッズ", "人気"}},
    {RecOddsLine::Wakuren, 4, {1, 1, 5, 2}, {"枠番", "枠番", "オッズ", "人気"}},
    {RecOddsLine::Umaren, 4, {2, 2, 6, 3}, {"馬番", "馬番", "オッズ", "人気"}},
    {RecOddsLine::Wide, 5, {2, 2, 5, 5, 3}, {"馬番", "馬番", "最低オッズ", "最高オッズ", "人気"}},
    {RecOddsLine::Umatan, 4, {2, 2, 6, 3}, {"馬番", "馬番", "オッズ", "人気"}},
    {RecOddsLine::Sanrenpuku, 5, {2, 2, 2, 6, 3}, {"馬番", "馬番", "馬番", "オッズ", "人気"}},
    {RecOddsLine::Sanrentan, 5, {2, 2, 2, 7, 4}, {"馬番", "馬番", "馬番", "オッズ", "人気"}},
};

bool AllZeros(std::string_view text)
{
    // all_of is true for an empty range, so the empty test keeps a missing text from counting as
    // zeros.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '0'; });
}

std::uint16_t Popularity(std::string_view text)
{
    // Text that is not a number gives 0, and the clamp keeps the value from wrapping in 16 bits.
    return static_cast<std::uint16_t>(std::clamp(StrToIntDef(text, 0), 0, 65535));
}

} // namespace

void TRace::SetInformationHandler(std::function<void(const std::string&)> handler)
{
    // The handler serves all races. Setting an empty function sends the texts to the error log
    // again.
    InformationHandler() = std::move(handler);
}

// The leading :: reaches the free function of the unnamed namespace; without it the member would
// call itself without end.
void TRace::ShowInformation(const std::string& text)
{
    ::ShowInformation(text);
}

TRace::TRace()
{
    Clear();
}

TReadStructure* TRace::Rs() const
{
    // A read structure given to this race goes before the shared one. The result can be null,
    // which the loaders answer with -900.
    return FReadStructure ? FReadStructure : GetReadStructure();
}

// Resets runners, frames, odds and key. Header values such as EntryCount and StartTime are not
// touched here; DecodeRaceInfo overwrites them.
void TRace::Clear()
{
    for (_MemberInfo& m : Member)
        m = _MemberInfo();
    for (_WakuInfo& w : Waku)
        w = _WakuInfo();
    ClearOdds();
    RaceDate.clear();
    CourseCode.clear();
    RaceNo = 0;
}

void TRace::ClearOdds()
{
    // One memset-like pass over the tables; the cells are plain values.
    std::fill_n(&OddsTan[0], RaceMaxMember + 1, _OddsCell());
    std::fill_n(&OddsFuku[0], RaceMaxMember + 1, _OddsCell());
    std::fill_n(&OddsWaku[0][0], (RaceMaxWaku + 1) * (RaceMaxWaku + 1), _OddsCell());
    // Each dimension has one place more than the highest number, so horse and frame numbers index
    // the tables directly and place 0 stays unused.
    constexpr int n2 = (RaceMaxMember + 1) * (RaceMaxMember + 1);
    std::fill_n(&OddsUmaren[0][0], n2, _OddsCell());
    std::fill_n(&OddsWide[0][0], n2, _OddsCell());
    std::fill_n(&OddsUmatan[0][0], n2, _OddsCell());
    std::fill_n(&OddsSanrenpuku[0][0][0], n2 * (RaceMaxMember + 1), _OddsCell());
    std::fill_n(&OddsSanrentan[0][0][0], n2 * (RaceMaxMember + 1), _OddsCell());
}

void TRace::SetRaceKey(const std::string& courseCode, std::uint8_t raceNo, const std::string& raceDate)
{
    // Must come before the assignments, because Clear empties the key fields as well.
    Clear();
    CourseCode = courseCode;
    RaceNo = raceNo;
    RaceDate = raceDate;
}

std::string TRace::RaceKey() const
{
    // Eight characters of date, two of course and two of race number make the twelve that
    // IsFinalOdds takes apart again.
    return RaceDate + CourseCode + TwoDigits(RaceNo);
}

std::string TRace::Detail() const
{
    // Slashes are inserted only into a date of eight characters; any other text is shown as it is,
    // so the substr calls stay in range.
    std::string date = RaceDate.size() == 8 ? RaceDate.substr(0, 4) + "/" + RaceDate.substr(4, 2) + "/" +
                                                  RaceDate.substr(6, 2)
                                            : RaceDate;
    return "開催日 = " + date + "\r\n競馬場 = " + CourseCode + "\r\nレース番号 = " + std::to_string(RaceNo);
}

void TRace::LoadRace(const std::string& courseCode, std::uint8_t raceNo, const std::string& raceDate)
{
    // The results of the next four steps are not tested, so a missing part leaves the model with
    // whatever the others could load.
    SetRaceKey(courseCode, raceNo, raceDate);
    LoadRaceInfoFromText();
    LoadDenmaInfo();
    LoadKyosobaInfoFromText();
    LoadSokuhoRaceInfo();
    // A realtime runner file that cannot be read leaves the odds unloaded, so a damaged
    // day shows no odds rather than odds beside runners it could not update.
    if (LoadSokuhoUmaInfo() != 0) return;
    LoadOdds();
}

void TRace::RefreshRace()
{
    // The key is not set anew, so the model is not cleared: pedigree names and odds stay. Header
    // and runners are read back from the store first, and the realtime changes are then applied on
    // top of them again.
    LoadRaceInfoFromText();
    LoadDenmaInfo();
    LoadSokuhoRaceInfo();
    LoadSokuhoUmaInfo();
}

// ---------------------------------------------------------------------------------------
// Header, runners, names

void TRace::SetMoisture(std::string_view pair)
{
    // The pair is a hexadecimal count of tenths: "1F" is 31, so the moisture is 3.1.
    int v = HexToIntDef(pair, 0);
    // Anything but exactly two hexadecimal digits counts as 0, whatever the conversion above made
    // of it.
    if (pair.size() != 2 || !std::isxdigit(static_cast<unsigned char>(pair[0])) ||
        !std::isxdigit(static_cast<unsigned char>(pair[1])))
        v = 0;
    Moisture = v / 10.0;
    // Zero stands for no reading and shows a full-width blank instead of "0.0".
    if (Moisture == 0) {
        GoingText = "　";
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", Moisture);
        GoingText = buf;
    }
}

void TRace::DecodeRaceInfo(const std::string& rec)
{
    // Checked before the first assignment, so a short record throws while the old header is still
    // whole.
    if (rec.size() < StoreWidth::RA) throw std::runtime_error("race record is short");
    using namespace RecRA;
    DataKubun = std::string(RecRA::DataKubun.Of(rec));
    MeetingNo = static_cast<std::uint8_t>(Int(Kaiji, rec));
    MeetingDay = static_cast<std::uint8_t>(Int(Nichiji, rec));
    // Clamped before the narrowing to eight bits, where a larger or negative value would wrap. The
    // limit of 99 can still exceed the runner table, so loops over Member also cap the count at
    // RaceMaxMember.
    EntryCount = static_cast<std::uint8_t>(std::clamp(Int(TorokuTosu, rec), 0, 99));
    StarterCount = static_cast<std::uint8_t>(std::clamp(Int(SyussoTosu, rec), 0, 99));
    StartTime = std::string(HassoTime.Of(rec));
    CourseCodeToName(JyoCD.Of(rec), CourseName);
    ConditionName = Text(JyokenName, rec);
    ConditionCode = Int(JyokenCDYoungest, rec);
    RaceTypeCode = std::string(SyubetuCD.Of(rec));
    RaceName = Text(Hondai, rec);
    RaceShortName = Text(Ryakusyo10, rec);
    GradeRaceNo = Int(Nkai, rec);
    Distance = Int(Kyori, rec);
    SymbolCode = std::string(KigoCD.Of(rec));
    CourseKubun = TrimmedText(RecRA::CourseKubun, rec);
    TrackCode = static_cast<std::uint8_t>(Int(TrackCD, rec));
    TurfDirt = static_cast<std::uint8_t>(TrackCodeToTurfDirt(TrackCode));
    SurfaceKind = static_cast<std::uint8_t>(TrackCodeToSurfaceKind(TrackCode));
    TenkoToText(Int(TenkoCD, rec), WeatherText);
    for (int i = 1; i <= RacePrizeCount; ++i)
        Prize[i] = Int(Honsyokin(i), rec);
    // A distance of 200 m selects the Banei form, where the going is a moisture value instead of a
    // turf or dirt code. Distance must therefore be decoded before this point.
    if (Distance == 200) {
        SetMoisture(BabaPair.Of(rec));
    } else {
        Moisture = 0;
        // The record carries a turf and a dirt going; the track code decides which of the two
        // applies.
        GoingCode = static_cast<std::uint8_t>(SelectByTurfDirt(TrackCode, Int(SibaBabaCD, rec), Int(DirtBabaCD, rec)));
        BabaToText(GoingCode, GoingText);
    }
    GradeCode = std::string(GradeCD.Of(rec));
    RaceClassTextFromChars(RecRA::Date.Of(rec), JyokenCDYoungest.Of(rec), ClassText);
    WeightTypeCode = std::string(JyuryoCD.Of(rec));
    for (int i = 1; i <= RaceLapCount; ++i)
        LapTime[i] = Int(RecRA::LapTime(i), rec);
    // Corners, like laps and prizes, are counted from 1, both in the model and in the functions
    // that give their fields.
    for (int i = 1; i <= RaceCornerCount; ++i) {
        Corner[i].CornerNo = static_cast<std::uint8_t>(Int(CornerNo(i), rec));
        Corner[i].PassingOrder = std::string(CornerJyuni(i).Of(rec));
    }
}

int TRace::LoadRaceInfoFromRecord(const std::string& rec)
{
    try {
        DecodeRaceInfo(rec);
        return 0;
    } catch (const std::exception& e) {
        LogError(-999, "RaceClass - レース情報読込", e.what(), Detail());
        return -999;
    }
}

int TRace::LoadRaceInfoFromText()
{
    TReadStructure* rs = Rs();
    if (!rs) return -900;
    int r = rs->OpenRA();
    // The user is told of a store that does not open, and the caller gets the code of OpenRA. A
    // race that is merely absent is logged below and returns 0.
    if (r != 0) {
        ShowInformation("レース詳細ファイルがありません");
        return r;
    }
    const std::string key = RaceKey();
    try {
        std::int64_t row = rs->FindRA(key);
        if (row < 0) {
            LogTagged("LoadRaceInfoFromText", "レース詳細該当レコード無し:" + key);
            rs->CloseRA();
            // No runner loop may run over the previous race's runners.
            EntryCount = 0;
            return 0;
        }
        std::string rec;
        r = rs->ReadRA(row, rec);
        // Closed before decoding, which needs only the copy in rec; the catch below closes the
        // file for exceptions thrown by the lookup or the read.
        rs->CloseRA();
        if (r != 0) throw std::runtime_error("race record at row " + std::to_string(row) + " is short");

        DecodeRaceInfo(rec);
        return 0;
    } catch (const std::exception& e) {
        rs->CloseRA();
        LogError(-999, "RaceClass - レース情報読込", e.what(), Detail());
        return -999;
    }
}

int TRace::LoadDenmaInfo()
{
    TReadStructure* rs = Rs();
    if (!rs) return -900;
    // The runner store is opened by year, the first four characters of the race date.
    int r = rs->OpenSD(RaceDate.substr(0, 4));
    if (r != 0) return r;
    int count = 0;
    try {
        int previous = 0;
        std::string rec;
        int walked = WalkRaceSD(*rs, RaceKey(), [&](const char*, std::int64_t row) {
            if (rs->ReadSD(row, rec) != 0) return false;
            int umaban = StrToIntDef(RecSE::Umaban.Of(rec), 0);
            int index;
            // Example: three rows without numbers fill slots 1, 2 and 3, and one that follows
            // runner 5 goes to slot 6.
            if (umaban == 0 || umaban == 99) {
                // Not yet numbered: the slot after the previous runner's.
                index = previous + 1;
                if (index > RaceMaxMember) {
                    LogTagged("LoadDenmaInfo", "馬番なしの出走馬が多すぎます:" + RaceKey());
                    return true;
                }
            } else if (umaban > RaceMaxMember) {
                LogTagged("LoadDenmaInfo", "馬番が範囲外です:" + RaceKey() + " " + std::string(RecSE::Umaban.Of(rec)));
                return true;
            } else {
                index = umaban;
            }
            // Updated for numbered and unnumbered runners alike, as the next unnumbered one is
            // placed by it. A skipped row returns earlier and leaves it unchanged.
            previous = index;
            _MemberInfo& m = Member[index];
            const std::string_view breed = RecSE::HinsyuCD.Of(rec);
            const bool banei = IsBaneiBreed(breed);
            m.AbnormalityCode = static_cast<std::uint8_t>(Int(RecSE::IJyoCD, rec));
            // Only the codes 1 to 3 make a runner a non-starter. A code such as 4 stays readable
            // in AbnormalityCode but leaves ScratchFlag at 0, so the runner counts as active.
            m.ScratchFlag = m.AbnormalityCode >= 1 && m.AbnormalityCode <= 3 ? m.AbnormalityCode : 0;
            m.FrameNo = static_cast<std::uint8_t>(Int(RecSE::Wakuban, rec));
            m.BodyWeight = ParseNumberByKind(breed, RecSE::BaTaijyu.Of(rec), 0);
            // The text keeps the leading zeros that the number on the next line loses.
            m.PedigreeText = std::string(RecSE::KettoNum.Of(rec));
            m.PedigreeNo = StrToInt64Def(m.PedigreeText, 0);
            m.HorseName = TrimmedText(RecSE::Bamei, rec);
            UmaKigoToText(Int(RecSE::UmaKigoCD, rec), m.HorseSymbol);
            m.Blinker = RecSE::Blinker.Of(rec) == "1" ? "B" : "";
            m.BodyWeightDiff = banei ? FormatBataijuZogenHex(RecSE::ZogenFugo.Of(rec), RecSE::ZogenSa.Of(rec))
                                     : FormatBataijuZogen(RecSE::ZogenFugo.Of(rec), RecSE::ZogenSa.Of(rec));
            m.JockeyCode = Int(RecSE::KisyuCode, rec);
            m.JockeyName = Text(RecSE::KisyuRyakusyo, rec);
            m.CarriedWeight = DecodeCarriedWeight(RecSE::Futan.Of(rec), banei, false);
            m.SilksText = TrimmedText(RecSE::Fukusyoku, rec);
            m.TrainerCode = Int(RecSE::ChokyosiCode, rec);
            m.TrainerName = Text(RecSE::ChokyosiRyakusyo, rec);
            m.OwnerName = Text(RecSE::BanusiName, rec);
            // Result fields are taken only from records of data kind "3" or above, compared as
            // text; for lower kinds the model keeps the values it already had.
            if (RecSE::DataKubun.Of(rec) >= std::string_view("3")) {
                m.ArrivalOrder = static_cast<std::uint8_t>(Int(RecSE::NyusenJyuni, rec));
                m.FinishOrder = static_cast<std::uint8_t>(Int(RecSE::KakuteiJyuni, rec));
                m.RunTime = Int(RecSE::Time, rec);
                for (int i = 1; i <= 3; ++i)
                    m.Margin[i] = std::string(RecSE::ChakusaCD(i).Of(rec));
                m.WinPopularity = static_cast<std::uint8_t>(Int(RecSE::Ninki, rec));
            }
            KeiroToShortText(Int(RecSE::KeiroCD, rec), m.CoatText);
            SexToChar(Int(RecSE::SexCD, rec), m.SexText);
            m.Age = static_cast<std::uint16_t>(Int(RecSE::Barei, rec));
            SexAgeToText(Int(RecSE::SexCD, rec), m.Age, m.SexAgeText);
            // Only runners given a slot are counted, so a row skipped for its number shows up as a
            // difference from EntryCount below.
            ++count;
            return true;
        });
        if (walked < 0) {
            rs->CloseSD();
            return -902;
        }
        // Frames and reference values depend on all runners, so they are computed once after the
        // walk.
        CalcStarterValues();
        // A count that differs from the header returns -900, yet the runners read so far remain in
        // the model.
        r = count == EntryCount ? 0 : -900;
    } catch (const std::exception& e) {
        LogError(-999, "RaceClass - 出馬表情報読込", e.what(), Detail());
        r = -900;
    }
    rs->CloseSD();
    return r;
}

int TRace::LoadKyosobaInfoFromText()
{
    TReadStructure* rs = Rs();
    if (!rs) return -900;
    int r = rs->OpenUM();
    if (r != 0) return r;
    try {
        std::string rec;
        for (int i = 1; i <= std::min<int>(EntryCount, RaceMaxMember); ++i) {
            _MemberInfo& m = Member[i];
            // The pedigree number with its leading zeros: the index holds ten digits.
            char key[32];
            // Example: the number 12345 gives the key "0000012345".
            std::snprintf(key, sizeof key, "%.10lld", static_cast<long long>(m.PedigreeNo));
            std::int64_t row = rs->FindUM(key);
            if (row < 0) {
                // A horse missing from the master is only logged and the loop goes on, whereas a
                // record that is found but cannot be read ends the whole load.
                LogTagged("LoadKyosobaInfoFromText", std::string("競走馬該当レコード無し:") + key);
                continue;
            }
            if (rs->ReadUM(row, rec) != 0) throw std::runtime_error("horse record at row " + std::to_string(row));
            auto name = [&](const TRecordField& f) { return SjisToUtf8(TrimSjis(SjisToHalfWidth(f.Of(rec), 3))); };
            m.SireName = name(RecUM::FatherName);
            m.DamName = name(RecUM::MotherName);
            m.DamSireName = name(RecUM::MotherFatherName);
        }
        r = 0;
    } catch (const std::exception& e) {
        LogError(-999, "RaceClass - 競走馬情報読込", e.what(), Detail());
        r = -900;
    }
    rs->CloseUM();
    return r;
}

// Derives the active count, the runners of each frame and the reference values from FrameNo and
// ScratchFlag. It must run again whenever one of these changes, as LoadSokuhoUmaInfo does after
// the scratchings.
void TRace::CalcStarterValues()
{
    ActiveCount = 0;
    for (int b = 1; b <= RaceMaxWaku; ++b)
        Waku[b] = _WakuInfo();
    int highest = 0;
    for (int i = 1; i <= std::min<int>(EntryCount, RaceMaxMember); ++i) {
        const _MemberInfo& m = Member[i];
        if (m.ScratchFlag == 0) ++ActiveCount;
        const int b = m.FrameNo;
        // Frame 0 means no frame is assigned yet; such a runner still counts in ActiveCount but
        // belongs to no frame.
        if (b == 0) continue;
        // Keeps both the frame number and the position within the frame inside their tables.
        if (b > RaceMaxWaku || Waku[b].RunnerCount >= RaceMaxWakuMember) {
            LogTagged("CalcStarterValues", "枠番が範囲外です:" + RaceKey() + " " + std::to_string(i));
            continue;
        }
        _WakuInfo& w = Waku[b];
        // Incremented before use because the positions in a frame start at 1. Scratched runners
        // are listed too; only ActiveCount leaves them out.
        w.Umaban[++w.RunnerCount] = static_cast<std::uint8_t>(i);
        highest = std::max(highest, b);
        if (m.ScratchFlag == 0) ++w.ActiveCount;
    }
    // Counts the frames with at least two active runners, since only those allow a bet pairing a
    // frame with itself.
    int sameFrame = 0;
    for (int b = 1; b <= RaceMaxWaku; ++b)
        sameFrame += Waku[b].ActiveCount > 1 ? 1 : 0;
    for (double& v : RefValue)
        v = 0;
    const int n = ActiveCount;
    // A zero count of combinations gives an infinite value, which the views show as such.
    auto per = [](double amount, int combinations) { return amount / static_cast<double>(combinations); };
    if (n > 0) {
        RefValue[1] = per(100, n);
        RefValue[2] = per(300, n);
        RefValue[4] = per(100, CountCombinations(4, n));
        RefValue[5] = per(300, CountCombinations(5, n));
        RefValue[6] = per(100, CountCombinations(6, n));
        RefValue[7] = per(100, CountCombinations(7, n));
        RefValue[8] = per(100, CountCombinations(8, n));
    }
    // Pairs of different frames plus the same-frame pairs: with 8 frames, 4 of them holding two
    // active runners, 8 * 7 / 2 + 4 = 32 and the value is 3.125.
    if (highest > 1) RefValue[3] = per(100, highest * (highest - 1) / 2 + sameFrame);
}

// ---------------------------------------------------------------------------------------
// Realtime changes

bool TRace::TakesSokuho() const
{
    // Realtime changes apply to a central race below data kind "3" and to a local one below "7". A
    // header of kind "3" thus ends them for course 06 but not for course 44.
    const bool central = StrToIntDef(CourseCode, 0) <= 10;
    return DataKubun < std::string(central ? "3" : "7");
}

std::string TRace::SokuhoFile(const std::string& kind, bool perRace) const
{
    const std::string folder = TSokuho::DayFolder(RaceDate);
    // Without a day folder or a two-digit course code no name is formed, and the empty result
    // reads as a missing file.
    if (folder.empty() || !HasDigitPrefix(CourseCode, 2) || CourseCode.size() != 2) return {};
    // Kind "TC" with course 06 and race 11 gives TC0611.dat, while "WE" covers the whole day of a
    // course and gives WE06.dat.
    return folder + "/" + kind + CourseCode + (perRace ? TwoDigits(RaceNo) : std::string()) + ".dat";
}

int TRace::LoadSokuhoRaceInfo()
{
    if (!TakesSokuho()) return 0;
    try {
        for (const std::string& line : ReadSortedLines(SokuhoFile("WE", false))) {
            std::string announced = std::string(RecRT::WEHappyoHour.Of(line)) + std::string(RecRT::WEHappyoMinute.Of(line));
            // Both sides are hour and minute digits, so text order is time order. An announcement
            // after the start belongs to a later race of the day; the start time used is the one
            // before the TC lines below are applied.
            if (announced > StartTime) continue;
            // Kind 1 carries weather and going, 2 the weather only and 3 the going only.
            const std::string_view kind = RecRT::WEHenkoID.Of(line);
            if (kind == "1" || kind == "2") TenkoToText(StrictInt(RecRT::WETenkoCD.Of(line)), WeatherText);
            if (kind == "1" || kind == "3") {
                if (IsBaneiCourse(CourseCode)) {
                    SetMoisture(RecRT::WEBabaPair.Of(line));
                } else {
                    GoingCode = static_cast<std::uint8_t>(SelectByTurfDirt(
                        TrackCode, StrictInt(RecRT::WESibaBabaCD.Of(line)), StrictInt(RecRT::WEDirtBabaCD.Of(line))));
                    BabaToText(GoingCode, GoingText);
                }
            }
        }
        for (const std::string& line : ReadSortedLines(SokuhoFile("TC", true))) {
            const std::string_view t = RecRT::TCHassoTime.Of(line);
            // Called only for its check: a time that is not a number throws before it can reach
            // StartTime.
            StrictInt(t);
            // Only a later time is taken over, so the lines can delay the start but not bring it
            // forward.
            if (t > std::string_view(StartTime)) StartTime = std::string(t);
        }
        for (const std::string& line : ReadSortedLines(SokuhoFile("CC", true))) {
            // Each line overwrites the one before, so the last in byte order stands.
            Distance = StrictInt(RecRT::CCKyori.Of(line));
            TrackCode = static_cast<std::uint8_t>(StrictInt(RecRT::CCTrackCD.Of(line)));
        }
        return 0;
    } catch (const std::exception& e) {
        LogError(-999, "RACEクラス - 速報レースデータ読込み", e.what(), "");
        return -999;
    }
}

int TRace::LoadSokuhoUmaInfo()
{
    if (!TakesSokuho()) return 0;
    try {
        const bool banei = IsBaneiCourse(CourseCode);
        // Finds the runner of a line. A number out of range is logged and gives null, so only that
        // line is skipped, while text that is no number throws and ends the load with the earlier
        // changes kept.
        auto member = [&](std::string_view umabanText, const char* kind) -> _MemberInfo* {
            int umaban = StrictInt(umabanText);
            if (umaban >= 1 && umaban <= RaceMaxMember) return &Member[umaban];
            LogTagged("LoadSokuhoUmaInfo", std::string(kind) + " 馬番が範囲外です:" + RaceKey() + " " +
                                               std::string(umabanText));
            return nullptr;
        };
        for (const std::string& line : ReadSortedLines(SokuhoFile("AV", true)))
            if (_MemberInfo* m = member(RecRT::AVUmaban.Of(line), "AV"))
                m->ScratchFlag = static_cast<std::uint8_t>(StrictInt(RecRT::DataKubun.Of(line)));
        // The scratchings just read change the active runners, and with them the frames and
        // reference values.
        CalcStarterValues();

        const std::vector<std::string> wh = ReadSortedLines(SokuhoFile("WH", true));
        if (!wh.empty()) {
            const std::string& line = wh.front();
            // The line holds 18 runner blocks; nothing past them is read.
            const int blocks = std::min<int>({EntryCount, RecRT::WHBlockCount, RaceMaxMember});
            for (int i = 1; i <= blocks; ++i) {
                // Blocks go by position, block i for runner i: block 3 starts two block widths
                // after WHBlockOffset.
                const std::size_t at = RecRT::WHBlockOffset + RecRT::WHBlockWidth * static_cast<std::size_t>(i - 1);
                // A line that ends early leaves the remaining runners with the weights of their
                // records.
                if (at + RecRT::WHBlockWidth > line.size()) break;
                std::string_view block = std::string_view(line).substr(at, RecRT::WHBlockWidth);
                _MemberInfo& m = Member[i];
                const std::string_view weight = RecRT::WHBlockBaTaijyu.Of(block);
                m.BodyWeight = banei ? HexToIntDef(weight, 0) : StrToIntDef(weight, 0);
                // Relies on the AV lines having been applied first; a runner flagged 1 gets the
                // weight but keeps its earlier difference text.
                if (m.ScratchFlag != 1) {
                    const std::string_view sign = RecRT::WHBlockZogenFugo.Of(block);
                    const std::string_view diff = RecRT::WHBlockZogenSa.Of(block);
                    m.BodyWeightDiff = banei ? FormatBataijuZogenHex(sign, diff) : FormatBataijuZogen(sign, diff);
                }
            }
        }

        for (const std::string& line : ReadSortedLines(SokuhoFile("JC", true))) {
            _MemberInfo* m = member(RecRT::JCUmaban.Of(line), "JC");
            if (!m) continue;
            // Code and weight are both converted before the runner is touched, so a malformed line
            // leaves the old jockey and weight together.
            const int code = StrictInt(RecRT::JCKisyuCode.Of(line));
            const double weight = DecodeCarriedWeight(RecRT::JCFutan.Of(line), banei, true);
            m->JockeyCode = code;
            // The name is cut while it is still CP932 and converted to UTF-8 afterwards.
            m->JockeyName = SjisToUtf8(SjisLeft(RecRT::JCKisyuName.Of(line), 6));
            m->CarriedWeight = weight;
            m->JockeyChanged = 1;
        }
        return 0;
    } catch (const std::exception& e) {
        LogError(-999, "RACEクラス - 速報馬データ読込み", e.what(), Detail());
        return -999;
    }
}

// ---------------------------------------------------------------------------------------
// Odds

int TRace::LoadOdds()
{
    return StrToIntDef(CourseCode, 0) > 10 ? LoadOddsNAR() : LoadOddsJRA();
}

int TRace::LoadOddsJRA()
{
    if (LoadTanFukuWakuOdds() != 0) return -900;
    // Without win odds for the race the other kinds are not tried. The code -902 tells this apart
    // from the -900 of a failure.
    if (!OddsFound[1]) return -902;
    // Loads the kinds in turn and stops at the first failure. A file or line that does not exist
    // returns 0 and does not stop the rest.
    for (int (TRace::*load)() : {&TRace::LoadUmarenOdds, &TRace::LoadWideOdds, &TRace::LoadUmatanOdds,
                                 &TRace::LoadSanrenpukuOdds, &TRace::LoadSanrentanOdds})
        if ((this->*load)() != 0) return -900;
    return 0;
}

int TRace::LoadOddsNAR()
{
    // The local odds files have the layout of the central ones.
    return LoadOddsJRA();
}

int TRace::LoadTanFukuWakuOdds()
{
    // The O1 line holds three bet types at once, 1 to 3; each of the other kinds holds a single
    // one.
    return LoadOddsLines(1, 1, 3);
}
int TRace::LoadUmarenOdds()
{
    return LoadOddsLines(2, 4, 4);
}
int TRace::LoadWideOdds()
{
    return LoadOddsLines(3, 5, 5);
}
int TRace::LoadUmatanOdds()
{
    return LoadOddsLines(4, 6, 6);
}
int TRace::LoadSanrenpukuOdds()
{
    return LoadOddsLines(5, 7, 7);
}
int TRace::LoadSanrentanOdds()
{
    return LoadOddsLines(6, 8, 8);
}

namespace
{

// The race's line in an odds day file of fixed-width lines: a binary search over the
// sorted lines, and a scan when the file is not sorted (lines appended since the last
// sort). Empty when the race has no line.
std::string FindOddsLine(TStoreFile& f, std::size_t width, std::string_view date, int course, int raceNo)
{
    const std::int64_t count = f.Count(width);
    std::string line(width, '\0');
    // All reads share one buffer, so order() and the return statements refer to the line read
    // last.
    auto read = [&](std::int64_t n) { return f.ReadAt(n * static_cast<std::int64_t>(width), line.data(), width) == width; };
    // Compares the line in the buffer with the race wanted by date, course and race number; a
    // negative result means the line sorts before it.
    auto order = [&]() {
        int c = CompareBytes(line.data() + RecRace::Date.Offset, 8, date);
        if (c != 0) return c;
        int lc = StrToIntDef(RecOdds::JyoCD.Of(line), 0);
        if (lc != course) return lc < course ? -1 : 1;
        int lr = StrToIntDef(RecOdds::RaceNum.Of(line), 0);
        return lr == raceNo ? 0 : (lr < raceNo ? -1 : 1);
    };
    std::int64_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        std::int64_t mid = lo + (hi - lo) / 2;
        // A failed read only ends the binary search; the scan below still gets its try.
        if (!read(mid)) break;
        int c = order();
        if (c == 0) return line;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // The first matching line wins.
    for (std::int64_t n = 0; n < count; ++n) {
        if (!read(n)) break;
        if (StrToIntDef(RecOdds::JyoCD.Of(line), 0) == course && StrToIntDef(RecOdds::RaceNum.Of(line), 0) == raceNo)
            return line;
    }
    return {};
}

} // namespace

int TRace::LoadOddsLines(int kindNo, int firstBet, int lastBet)
{
    const TOddsFile& file = OddsFiles[kindNo];
    // Reset before anything can return, so a missing file or line does not leave the flags of the
    // race loaded before.
    for (int b = firstBet; b <= lastBet; ++b)
        OddsFound[b] = false;
    const std::string path = file.Path(RaceDate);
    if (path.empty()) return 0;
    std::string line;
    int result = 0;
    try {
        TStoreFile f;
        if (!f.Open(path, false)) return 0; // no odds of that kind yet
        line = FindOddsLine(f, file.Width, RaceDate, StrToIntDef(CourseCode, 0), RaceNo);
        f.Close();
    } catch (const std::exception& e) {
        LogError(-999, file.Process, ExceptionText(e), Detail());
        return -900;
    }
    if (line.empty()) return 0;
    // Sale flags: O1 has one per bet type from its flag position, the others one.
    for (int b = firstBet; b <= lastBet; ++b) {
        // Example: for O1 the bet type 3 takes its flag from position HatubaiFlag + 2; for a file
        // with a single bet type the offset is 0.
        SaleFlag[b] = line[RecOdds::HatubaiFlag + static_cast<std::size_t>(b - firstBet)] == '7';
        OddsFound[b] = true;
    }
    if (kindNo == 1) OddsKubun = std::string(RecOdds::DataKubun.Of(line));

    for (int b = firstBet; b <= lastBet; ++b) {
        if (kindNo == 1) {
            const char flag = line[RecOdds::HatubaiFlag + static_cast<std::size_t>(b - firstBet)];
            // An O1 bet type whose flag is not "7" is left unparsed: its cells stay empty although
            // OddsFound is set. The other kinds are parsed whatever their flag says.
            if (flag != '7') continue;
        }
        // Only malformed win odds end the load; in the other bet types a bad entry is logged and
        // the rest is still read.
        ParseOddsPart(b, line, kindNo == 1 && b == 1, file.Process, result);
        if (result != 0) return result;
    }
    return 0;
}

void TRace::ParseOddsPart(int betType, std::string_view line, bool stopOnError, const char* process, int& result)
{
    const TEntryLayout& layout = EntryLayouts[betType];
    for (int i = 0; i < layout.Part.Count; ++i) {
        const TRecordField f = layout.Part.Entry(i);
        if (f.Offset + f.Width > line.size()) break;
        const std::string_view entry = f.Of(line);
        if (entry[0] == ' ') continue;
        // The try surrounds a single entry, so for most bet types the entries after a bad one
        // still reach the tables.
        try {
            SetOddsByKumiban(betType, entry);
        } catch (const std::exception& e) {
            std::string detail = Detail();
            std::size_t at = 0;
            // Cuts the entry by the layout widths, so that the log names each value with its
            // label.
            for (int k = 0; k < layout.FieldCount; ++k) {
                const std::size_t w = static_cast<std::size_t>(layout.Widths[k]);
                detail += "\r\n" + std::string(layout.Names[k]) + " = " + SjisToUtf8(entry.substr(at, w));
                at += w;
            }
            detail += "\r\n" + SjisToUtf8(entry);
            LogError(-999, process, ExceptionText(e), detail);
            // One bad entry marks the whole bet type as not found, even though the cells already
            // filled keep their odds.
            OddsFound[betType] = false;
            if (stopOnError) {
                result = -900;
                return;
            }
        }
    }
}

void TRace::SetOddsByKumiban(int betType, std::string_view entry)
{
    if (entry.empty() || entry[0] < '0' || entry[0] > '9') return;
    // Positions count from 1, and one past the end gives an empty text, where substr itself would
    // throw.
    auto part = [&](std::size_t from, std::size_t len) {
        return from - 1 < entry.size() ? entry.substr(from - 1, len) : std::string_view();
    };
    // The odds follow the numbers of the combination: in type 6 these take positions 1 to 4, the
    // odds 5 to 10 and the popularity 11 to 13.
    std::string_view oddsText;
    switch (betType) {
    case 1:
    case 2: oddsText = part(3, 4); break;
    case 3: oddsText = part(3, 5); break;
    case 4:
    case 6: oddsText = part(5, 6); break;
    case 5: oddsText = part(5, 5); break;
    case 7: oddsText = part(7, 6); break;
    case 8: oddsText = part(7, 7); break;
    default: return;
    }
    // A cancelled or unregistered combination carries no number.
    if (!IsIntegerText(oddsText)) return;
    // Odds of all zeros mean that nobody bet on the combination; the cell then gets the NoVoteOdds
    // value of the bet type.
    const bool noVote = AllZeros(oddsText);
    const int odds = noVote ? NoVoteOdds[betType] : StrictInt(oddsText);
    auto outOfRange = [&]() {
        LogTagged("SetOddsByKumiban", "組番が範囲外です:" + RaceKey() + " " + std::to_string(betType) + " " +
                                          std::string(entry.substr(0, std::min<std::size_t>(entry.size(), 6))));
    };
    auto horse = [](int n) { return n >= 1 && n <= RaceMaxMember; };
    switch (betType) {
    case 1: {
        int h = StrictInt(part(1, 2));
        if (!horse(h)) return outOfRange();
        OddsTan[h].Odds = odds;
        OddsTan[h].Popularity = Popularity(part(7, 2));
        break;
    }
    case 2: {
        int h = StrictInt(part(1, 2));
        if (!horse(h)) return outOfRange();
        const std::string_view highText = part(7, 4);
        // Converted before the noVote test, so an upper text that is not a number throws even for
        // a horse without votes.
        const int high = StrictInt(highText);
        _OddsCell& c = OddsFuku[h];
        if (noVote) {
            c.Odds = NoVoteOdds[2];
        } else {
            // The single value is the middle of the range in whole tenths, rounded down: 15 and 24
            // give 39 / 2 = 19, which GetOdds returns as 1.9.
            c.Odds = (odds + high) / 2;
            c.OddsLow = odds;
            c.OddsHigh = high;
            c.Popularity = Popularity(part(11, 2));
        }
        break;
    }
    case 3: {
        int a = StrictInt(part(1, 1)), b = StrictInt(part(2, 1));
        if (a > b) std::swap(a, b); // the tables hold the lower number first
        if (a < 1 || b < 1 || a > RaceMaxWaku || b > RaceMaxWaku) return outOfRange();
        OddsWaku[a][b].Odds = odds;
        OddsWaku[a][b].Popularity = Popularity(part(8, 2));
        break;
    }
    case 4:
    case 6: {
        int a = StrictInt(part(1, 2)), b = StrictInt(part(3, 2));
        if (betType == 4 && a > b) std::swap(a, b);
        if (!horse(a) || !horse(b)) return outOfRange();
        // In type 6 the finishing order matters, so its numbers are not sorted and [a][b] and
        // [b][a] are separate cells.
        _OddsCell& c = betType == 4 ? OddsUmaren[a][b] : OddsUmatan[a][b];
        c.Odds = odds;
        c.Popularity = Popularity(part(11, 3));
        break;
    }
    case 5: {
        int a = StrictInt(part(1, 2)), b = StrictInt(part(3, 2));
        if (a > b) std::swap(a, b);
        if (!horse(a) || !horse(b)) return outOfRange();
        const int high = StrictInt(part(10, 5));
        _OddsCell& c = OddsWide[a][b];
        // As for place: a combination nobody bet on has no range (its upper text is zeros too).
        c.Odds = noVote ? NoVoteOdds[5] : (odds + high) / 2;
        c.OddsLow = noVote ? 0 : odds;
        c.OddsHigh = noVote ? 0 : high;
        c.Popularity = Popularity(part(15, 3));
        break;
    }
    case 7:
    case 8: {
        int a = StrictInt(part(1, 2)), b = StrictInt(part(3, 2)), c3 = StrictInt(part(5, 2));
        // A combination containing a zero is passed over silently, without the log entry that
        // other numbers out of range get.
        if (betType == 7 && (a == 0 || b == 0 || c3 == 0)) return;
        // Three exchanges sort the numbers: 7, 5, 2 becomes 5, 7, 2, then 5, 2, 7 and finally 2,
        // 5, 7.
        if (betType == 7) {
            if (a > b) std::swap(a, b);
            if (b > c3) std::swap(b, c3);
            if (a > b) std::swap(a, b);
        }
        if (!horse(a) || !horse(b) || !horse(c3)) return outOfRange();
        _OddsCell& c = betType == 7 ? OddsSanrenpuku[a][b][c3] : OddsSanrentan[a][b][c3];
        c.Odds = odds;
        // The popularity starts right after the odds, which are six digits wide in type 7 and
        // seven in type 8.
        c.Popularity = Popularity(betType == 7 ? part(13, 3) : part(14, 4));
        break;
    }
    }
}

bool TRace::GetOdds(std::uint8_t betType, std::uint8_t first, std::uint8_t second, std::uint8_t third, double& odds,
                    double& oddsLow, double& oddsHigh, std::uint16_t& popularity) const
{
    // Returns true for an unknown bet type but leaves the outputs as they were; false is kept for
    // horse or frame numbers out of range.
    if (betType < 1 || betType > 8) return true;
    auto horse = [](int n) { return n >= 1 && n <= RaceMaxMember; };
    const _OddsCell* c = nullptr;
    switch (betType) {
    case 1:
        if (!horse(first)) return false;
        c = &OddsTan[first];
        break;
    case 2:
        if (!horse(first)) return false;
        c = &OddsFuku[first];
        break;
    case 3: {
        unsigned char lo, hi;
        // The cells are stored with the lower number first, so the caller may pass the pair in
        // either order.
        SortPair(first, second, lo, hi);
        if (lo < 1 || hi > RaceMaxWaku) return false;
        c = &OddsWaku[lo][hi];
        break;
    }
    case 4:
    case 5: {
        unsigned char lo, hi;
        SortPair(first, second, lo, hi);
        if (!horse(lo) || !horse(hi)) return false;
        c = betType == 4 ? &OddsUmaren[lo][hi] : &OddsWide[lo][hi];
        break;
    }
    case 6:
        if (!horse(first) || !horse(second)) return false;
        c = &OddsUmatan[first][second];
        break;
    case 7: {
        unsigned char a, b, d;
        SortTriple(first, second, third, a, b, d);
        // After sorting, the middle number lies between the two that are tested.
        if (!horse(a) || !horse(d)) return false;
        c = &OddsSanrenpuku[a][b][d];
        break;
    }
    case 8:
        if (!horse(first) || !horse(second) || !horse(third)) return false;
        c = &OddsSanrentan[first][second][third];
        break;
    }
    // Cells hold tenths, so 35 is returned as 3.5.
    odds = c->Odds / 10.0;
    popularity = c->Popularity;
    // Only types 2 and 5 have a range; for the others the caller's low and high variables are not
    // written.
    if (betType == 2 || betType == 5) {
        oddsLow = c->OddsLow / 10.0;
        oddsHigh = c->OddsHigh / 10.0;
    }
    return true;
}

bool TRace::IsFinalOdds(const std::string& raceKey)
{
    // The length is checked first, so the fixed positions cut below are in range.
    if (raceKey.size() != 12) return false;
    const std::string path = GetO1DatPath(raceKey.substr(0, 8));
    if (path.empty()) return false;
    try {
        TStoreFile f;
        if (!f.Open(path, false)) return false;
        std::string line = FindOddsLine(f, StoreWidth::O1, raceKey.substr(0, 8), StrToIntDef(raceKey.substr(8, 2), 0),
                                        StrToIntDef(raceKey.substr(10, 2), 0));
        f.Close();
        const std::string_view kubun = RecOdds::DataKubun.Of(line);
        // Data kinds "4" and "5" count as final. The answer comes from the file on disk, not from
        // the odds held in the model.
        return kubun == "4" || kubun == "5";
    } catch (const std::exception&) {
        // A file that cannot be read counts as not final, and nothing is logged.
        return false;
    }
}
