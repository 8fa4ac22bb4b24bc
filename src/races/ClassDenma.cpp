/*
 * Gathers what a race card shows for one race and turns it into cell texts. LoadRaceFromRecord
 * sets the race, LoadRunners then fills the slot arrays with runners, horses and past runs from
 * the store, and the text methods read those arrays and Race. One slot number indexes SEInfo,
 * UMInfo, BachuInfo, HVValue, LastRunKisyuCode and RunnerRecords alike, and a slot's past runs
 * stand newest first from index 0. Zen5AbilityTest is the exception among the cell methods: it
 * reads the store itself and needs OpenAbilityFiles before it.
 */
#include "races/ClassDenma.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "races/UnitRaceTexts.h"
#include "races/UnitRaceWalk.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"

namespace
{

// Trims while the bytes are still Shift_JIS and converts afterwards; TrimSjis must not be given
// UTF-8.
std::string Trimmed(const TRecordField& f, std::string_view rec)
{
    return SjisToUtf8(TrimSjis(f.Of(rec)));
}

// The first character of a UTF-8 text.
std::string FirstChar(const std::string& text)
{
    if (text.empty()) return {};
    const unsigned char c = static_cast<unsigned char>(text[0]);
    // The lead byte tells the length of the sequence: 0xE7 lies below 0xF0 and gives 3 bytes.
    // Cutting after one byte would leave broken UTF-8.
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return text.substr(0, len);
}

// The format must hold exactly one int conversion. Results longer than 63 bytes are cut.
std::string Format(const char* format, int value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

} // namespace

TDenmaData::TDenmaData() : Race(std::make_unique<TRace>())
{
}

// Race gets the same structure, so that the race and its runners come from one store.
void TDenmaData::SetReadStructure(TReadStructure* rs)
{
    FRs = rs;
    Race->SetReadStructure(rs);
}

// A structure set on this object wins over the shared one. The result can be null, which
// LoadRunners tests before it opens a file.
TReadStructure* TDenmaData::Rs() const
{
    return FRs ? FRs : GetReadStructure();
}

void TDenmaData::LoadRaceFromRecord(const std::string& raRecord)
{
    RaceRecord = raRecord;
    // Year and month-day join to the eight digits used as a race date here: "2024" and "0512" give
    // "20240512".
    const std::string date = std::string(RecRace::Year.Of(raRecord)) + std::string(RecRace::MonthDay.Of(raRecord));
    const int raceNo = StrToIntDef(RecRace::RaceNum.Of(raRecord), 0);
    Race->LoadRace(std::string(RecRace::JyoCD.Of(raRecord)), static_cast<std::uint8_t>(raceNo), date);
}

void TDenmaData::RefreshRace()
{
    Race->RefreshRace();
}

// Resets slot 0 and the slot DenmaMaxSlot as well, so the arrays need DenmaMaxSlot + 1 entries.
// Without this, runners of the race loaded before would show in slots the new race does not fill.
void TDenmaData::ClearRunnerInfo()
{
    for (int i = 0; i <= DenmaMaxSlot; ++i) {
        SEInfo[i] = _SEInfo();
        UMInfo[i] = _UMInfo();
        HVValue[i].clear();
        RunnerRecords[i].clear();
        LastRunKisyuCode[i].clear();
        for (_BachuInfo& b : BachuInfo[i])
            b = _BachuInfo();
    }
}

// The entry count is capped at the last slot, so loops up to SlotCount() stay inside the arrays.
int TDenmaData::SlotCount() const
{
    return std::min<int>(Race->EntryCount, DenmaMaxSlot);
}

std::string TDenmaData::RaceKey() const
{
    return Race->RaceKey();
}

bool TDenmaData::IsNar() const
{
    // Course "05" is central and "42" is not. A code that is no number becomes 0 and so counts as
    // central.
    return StrToIntDef(Race->CourseCode, 0) > 10;
}

// Returns 0, -900 without a read structure, the code of a failed OpenSD, -902 when the walk fails
// or -999 after an exception. The old runners are cleared first, so an early return leaves an
// empty card.
int TDenmaData::LoadRunners()
{
    ClearRunnerInfo();
    IsJRA = !IsNar();
    TReadStructure* rs = Rs();
    if (!rs) return -900;
    int r = rs->OpenSD(Race->RaceDate.substr(0, 4));
    if (r != 0) return r;
    // The master files are optional: one that does not open only clears its flag, and the lookups
    // that need it are skipped while the runners still load.
    FUMOpen = rs->OpenUM() == 0;
    FKSOpen = rs->OpenKS() == 0;
    FCHOpen = rs->OpenCH() == 0;
    FNUOpen = rs->OpenNU() == 0;
    FNKOpen = rs->OpenNK() == 0;
    FNCOpen = rs->OpenNC() == 0;
    try {
        int previous = 0;
        std::string se;
        const std::string key = RaceKey();
        const int walked = WalkRaceSD(*rs, key, [&](const char*, std::int64_t row) {
            if (rs->ReadSD(row, se) != 0) return false;
            const int umaban = StrToIntDef(RecSE::Umaban.Of(se), 0);
            // Numbers 0 and 99 give no place of their own, so such a runner takes the slot after
            // the last one filled. Three records numbered 0 land in slots 1, 2 and 3; a 99 after
            // number 5 lands in slot 6.
            const int slot = umaban == 0 || umaban == 99 ? previous + 1 : umaban;
            // The check keeps the writes below inside the arrays. The runner is logged and passed
            // over, and previous stays as it was.
            if (slot > DenmaMaxSlot) {
                if (ErrorLog)
                    ErrorLog->WriteTagged("LoadRunners", "出馬表の枠外の出走馬:" + key + " " +
                                                             std::string(RecSE::Umaban.Of(se)));
                return true;
            }
            previous = slot;
            ReadSEInfo(slot, se);
            ReadUMInfo(slot, SEInfo[slot].PedigreeNo);
            RunnerRecords[slot] = se;
            return true;
        });
        r = walked < 0 ? -902 : 0;
        if (r == 0) {
            rs->CloseSD(); // the past runs open the SD files they need
            LoadBachuInfo();
        }
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "出馬表 - 出走馬読込", e.what(), RaceKey());
        r = -999;
    }
    // These closes run after success, a failed walk and a caught exception alike. SD is closed
    // here once more for the paths that did not reach the close before LoadBachuInfo.
    rs->CloseUM();
    rs->CloseKS();
    rs->CloseCH();
    rs->CloseNU();
    rs->CloseNK();
    rs->CloseNC();
    rs->CloseSD();
    FUMOpen = FKSOpen = FCHOpen = FNUOpen = FNKOpen = FNCOpen = false;
    return r;
}

// Relies on IsJRA and the open flags that LoadRunners sets first. An affiliation whose master is
// closed or lacks the person stays empty.
void TDenmaData::ReadSEInfo(int slot, const std::string& se)
{
    TReadStructure* rs = Rs();
    _SEInfo& s = SEInfo[slot];
    const std::string_view frame = RecSE::Wakuban.Of(se);
    // With frame "0" no numbers are shown: the frame and number columns read 未 and 確 together.
    // Otherwise the number is padded to two places.
    s.FrameNo = frame == "0" ? "未" : std::string(frame);
    s.HorseNo = frame == "0" ? "確" : Format("%2d", StrToIntDef(RecSE::Umaban.Of(se), 0));
    s.HorseName = Trimmed(RecSE::Bamei, se);
    SexAgeToText(StrToIntDef(RecSE::SexCD.Of(se), 0), StrToIntDef(RecSE::Barei.Of(se), 0), s.SexAgeText);
    s.JockeyCode = Trimmed(RecSE::KisyuCode, se);
    s.JockeyName = Trimmed(RecSE::KisyuRyakusyo, se);
    // Stays in Shift_JIS, unlike the names around it, which Trimmed converts to UTF-8.
    s.SilksText = TrimSjis(RecSE::Fukusyoku.Of(se));
    s.TrainerName = Trimmed(RecSE::ChokyosiRyakusyo, se);
    s.PedigreeNo = Trimmed(RecSE::KettoNum, se);

    // The jockey's affiliation from the master of the race's side.
    std::string rec;
    const bool central = IsJRA;
    if ((central && FKSOpen && rs->SearchKS(s.JockeyCode, rec) == 0) ||
        (!central && FNKOpen && rs->SearchNK(s.JockeyCode, rec) == 0)) {
        // A record from SearchNK is read through the RecKS fields too, and one from SearchNC
        // through RecCH below, so those layouts must agree at these fields.
        s.JockeySyozokuCode = std::string(RecKS::SyozokuCD.Of(rec));
        SyozokuToText(RecKS::SyozokuCD.Of(rec), RecKS::SyozokuRegion.Of(rec), s.JockeySyozoku);
    }
    // The trainer's from both masters, whichever the affiliation rule prefers.
    const std::string trainer = Trimmed(RecSE::ChokyosiCode, se);
    std::string chCode, chText, ncCode, ncText;
    if (FCHOpen && rs->SearchCH(trainer, rec) == 0) {
        chCode = std::string(RecCH::SyozokuCD.Of(rec));
        SyozokuToText(RecCH::SyozokuCD.Of(rec), RecCH::SyozokuRegion.Of(rec), chText);
    }
    if (FNCOpen && rs->SearchNC(trainer, rec) == 0) {
        ncCode = std::string(RecCH::SyozokuCD.Of(rec));
        SyozokuToText(RecCH::SyozokuCD.Of(rec), RecCH::SyozokuRegion.Of(rec), ncText);
    }
    // A master that was closed or had no match leaves its text empty here. Code and text are taken
    // from the same master, so that the colour made from the code fits the text.
    if (PreferFirstSyozoku(chText, ncText)) {
        s.TrainerSyozokuCode = chCode;
        s.TrainerSyozoku = chText;
    } else {
        s.TrainerSyozokuCode = ncCode;
        s.TrainerSyozoku = ncText;
    }

    std::string mark;
    MinaraiToMark(RecSE::MinaraiCD.Of(se), mark);
    // The carried weight is coded in two ways. At a Banei course it is a whole number in
    // hexadecimal, "2EE" giving 750; elsewhere it is in decimal tenths, "550" giving "55.0". The
    // apprentice mark goes in front.
    const std::string_view futan = RecSE::Futan.Of(se);
    char weight[32];
    if (IsBaneiCourse(Race->CourseCode))
        std::snprintf(weight, sizeof weight, "%d", HexToIntDef(futan, 0));
    else
        std::snprintf(weight, sizeof weight, "%.1f", StrToIntDef(futan, 0) / 10.0);
    s.WeightText = mark + weight;
}

// Looks the horse up in UM for a central race and in NU otherwise, never in both. When the file is
// closed or the horse is not found, the slot keeps the empty values from ClearRunnerInfo.
void TDenmaData::ReadUMInfo(int slot, const std::string& pedigree)
{
    TReadStructure* rs = Rs();
    std::string rec;
    std::int64_t row = -1;
    if (IsJRA && FUMOpen) {
        row = rs->FindUM(pedigree);
        if (row < 0 || rs->ReadUM(row, rec) != 0) return;
    } else if (!IsJRA && FNUOpen) {
        row = rs->FindNU(pedigree);
        if (row < 0 || rs->ReadNU(row, rec) != 0) return;
    } else {
        return;
    }
    // From here on both kinds of record are read through the RecUM fields.
    _UMInfo& u = UMInfo[slot];
    UmaKigoToText(StrToIntDef(RecUM::UmaKigoCD.Of(rec), 0), u.HorseSymbol);
    u.OwnerName = Trimmed(RecUM::BanusiName, rec);
    u.BreederName = Trimmed(RecUM::BreederName, rec);
    KeiroToShortText(StrToIntDef(RecUM::KeiroCD.Of(rec), 0), u.CoatText);
    const std::string_view birth = RecUM::BirthDate.Of(rec);
    u.BirthYear = std::string(birth.substr(0, 4));
    // "20210315" gives the year "2021" and "03/15"; a birth date of another length leaves this
    // text empty.
    if (birth.size() == 8) u.BirthMonthDay = std::string(birth.substr(4, 2)) + "/" + std::string(birth.substr(6, 2));
    u.SireName = Trimmed(RecUM::FatherName, rec);
    u.DamName = Trimmed(RecUM::MotherName, rec);
    u.DamSireName = Trimmed(RecUM::MotherFatherName, rec);
    u.DamDamName = Trimmed(RecUM::MotherMotherName, rec);
}

// ---------------------------------------------------------------------------------------
// Header texts

std::string TDenmaData::Caption() const
{
    // The title follows the race number, so that windows of two races tell apart.
    std::string name = SjisToUtf8(TrimSjis(Utf8ToSjis(Race->RaceName)));
    std::string caption = "出馬表・" + Race->CourseName + std::to_string(Race->RaceNo) + "R";
    return name.empty() ? caption : caption + " " + name;
}

std::string TDenmaData::KaisaibiText() const
{
    return FormatKaisaibi(Race->RaceDate);
}

std::string TDenmaData::JyoKaijiNichijiText() const
{
    return Format("%2d回", Race->MeetingNo) + Race->CourseName + Format("%2d日目", Race->MeetingDay);
}

std::string TDenmaData::TosuText() const
{
    return std::to_string(Race->EntryCount) + "頭";
}

std::string TDenmaData::HassoTimeText() const
{
    const std::string& t = Race->StartTime;
    // "1540" becomes "15：40発走". A time shorter than four characters gives an empty text and guards
    // the second substr.
    if (t.size() < 4) return {};
    return t.substr(0, 2) + "：" + t.substr(2, 2) + "発走";
}

std::string TDenmaData::RaceNoText() const
{
    return Format("%2dＲ", Race->RaceNo);
}

std::string TDenmaData::RaceNameText() const
{
    // RaceName is UTF-8 while TrimSjis works on Shift_JIS, hence the way there and back.
    const std::string name = SjisToUtf8(TrimSjis(Utf8ToSjis(Race->RaceName)));
    if (name.empty()) return {};
    // An edition number of 0 adds nothing; 12 gives "第12回" before the name.
    const std::string edition = Race->GradeRaceNo > 0 ? Format("第%d回", Race->GradeRaceNo) : std::string();
    return " " + edition + name + " ";
}

std::string TDenmaData::JokenInfoText() const
{
    std::string type, cls, grade, weight, symbols;
    RaceShubetsuToText(StrToIntDef(Race->RaceTypeCode, 0), type);
    if (IsNar()) {
        // The local condition name: its first 18 bytes without full-width blanks.
        cls = SjisToUtf8(TrimSjis(SjisLeft(Utf8ToSjis(Race->ConditionName), 18)));
        for (std::size_t p; (p = cls.find("　")) != std::string::npos;)
            cls.erase(p, std::string("　").size());
    } else {
        RaceClassToText(StrToIntDef(Race->RaceDate, 0), Race->ConditionCode, cls);
        cls = SjisToUtf8(TrimSjis(Utf8ToSjis(cls)));
    }
    GradeToShortText(Race->GradeCode, grade);
    JuryoShubetsuToText(Race->WeightTypeCode, weight);
    RaceKigoToText(Race->SymbolCode, Race->CourseCode, symbols);
    // Race type, class and grade are joined by "･" with empty parts left out, so that no separator
    // stands alone. The weight rule follows in brackets and the symbols directly after it: type,
    // no class and a grade give "type･grade(weight)symbols".
    std::string caption = type;
    for (const std::string* part : {&cls, &grade})
        if (!part->empty()) caption += (caption.empty() ? "" : "･") + *part;
    if (!weight.empty()) caption += "(" + weight + ")";
    caption += symbols;
    return caption;
}

std::string TDenmaData::TrackKyoriText() const
{
    std::string track;
    TrackCodeToText(Race->TrackCode, track);
    return track + std::to_string(Race->Distance) + "m";
}

bool TDenmaData::IsBanei() const
{
    return IsBaneiCourse(Race->CourseCode);
}

std::string TDenmaData::BabaLabelText() const
{
    return IsBanei() ? "水分:" : "馬場:";
}

std::string TDenmaData::BabaText() const
{
    if (!IsBanei()) return Race->GoingText;
    // A moisture of 0 is taken as not known and shown as blank rather than "0.0".
    if (Race->Moisture == 0) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", Race->Moisture);
    return buf;
}

std::string TDenmaData::HonsyokinText() const
{
    // Index 0 stays 0 and the places use 1 to 5, so that the index is the finishing place.
    int prize[6] = {};
    for (int i = 1; i <= 5; ++i)
        prize[i] = Race->Prize[i];
    return FormatHonsyokin(prize);
}

// ---------------------------------------------------------------------------------------
// Cells

TColoredText TDenmaData::KisyuText(int slot, bool changeMark) const
{
    const _SEInfo& s = SEInfo[slot];
    TColoredText t;
    t.Text = s.JockeyName;
    // The conditional covers both tests: "*" appears when the jockey differs from the last run's
    // or has no code. A horse without past runs has an empty LastRunKisyuCode and so gets "*" too.
    // The blank in the other case keeps the names aligned.
    if (changeMark) t.Text = (LastRunKisyuCode[slot] != s.JockeyCode || s.JockeyCode.empty() ? "*" : " ") + t.Text;
    t.ColorClass = SyozokuColorClass(s.JockeySyozokuCode, IsJRA);
    return t;
}

TColoredText TDenmaData::ChokyosiText(int slot) const
{
    const _SEInfo& s = SEInfo[slot];
    TColoredText t;
    // Only the first character of the affiliation is shown, in brackets; without one the bare name
    // stands.
    t.Text = s.TrainerSyozoku.empty() ? s.TrainerName : "(" + FirstChar(s.TrainerSyozoku) + ")" + s.TrainerName;
    t.ColorClass = SyozokuColorClass(s.TrainerSyozokuCode, IsJRA);
    return t;
}

bool TDenmaData::IsScratched(int slot) const
{
    const int flag = Race->Member[slot].ScratchFlag;
    return flag >= 1 && flag <= 3;
}

std::string TDenmaData::TanshoOddsText(int slot) const
{
    if (IsScratched(slot)) return "取消し";
    double odds = 0, low = 0, high = 0;
    std::uint16_t pop = 0;
    // Odds of 0 count as not available, like a failed lookup, and leave the cell empty. Otherwise
    // 3.4 becomes "  3.4 ", so that the decimal points line up.
    if (!Race->GetOdds(1, static_cast<std::uint8_t>(slot), 0, 0, odds, low, high, pop) || odds == 0) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5.1f ", odds);
    return buf;
}

std::string TDenmaData::BataijuText(int slot) const
{
    const _MemberInfo& m = Race->Member[slot];
    std::string one, two;
    // The value for "could not be weighed" depends on the course: 4095 at course "83" and 999
    // elsewhere. At "83" a 999 is therefore shown as an ordinary weight.
    if (m.BodyWeight == 0) {
        one = two = " ";
    } else if ((Race->CourseCode == "83" && m.BodyWeight == 4095) || (Race->CourseCode != "83" && m.BodyWeight == 999)) {
        one = "計量";
        two = "不能";
    } else {
        one = std::to_string(m.BodyWeight);
        two = m.BodyWeightDiff;
    }
    return one + " " + two + " ";
}

bool TDenmaData::SeisekiKeyEnabled() const
{
    const std::string& k = Race->DataKubun;
    // The comparison is by character, so "3" to "8" and letters such as "A" enable the key, while
    // an empty code, "1", "2" and "9" do not.
    return k != "9" && k > std::string("2");
}

// ---------------------------------------------------------------------------------------
// Past runs

namespace
{

// Parts that are no numbers become 0 and fail the calendar test, as does "20240230". The out value
// is set only when true is returned.
bool DateOf(const std::string& date8, std::chrono::sys_days& out)
{
    if (date8.size() != 8) return false;
    const int y = StrToIntDef(std::string_view(date8).substr(0, 4), 0);
    const int m = StrToIntDef(std::string_view(date8).substr(4, 2), 0);
    const int d = StrToIntDef(std::string_view(date8).substr(6, 2), 0);
    const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                          std::chrono::day(static_cast<unsigned>(d))};
    if (!ymd.ok()) return false;
    out = std::chrono::sys_days(ymd);
    return true;
}

// "#.0" of tenths: "34.5", ".5" below one.
std::string Tenths(int tenths)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d", tenths / 10, tenths % 10);
    std::string s = buf;
    return tenths < 10 ? s.substr(1) : s;
}

int AbnormalityOf(std::string_view code)
{
    // 99 marks a missing or unreadable code. It is not among the codes IsStartedRun accepts, so
    // such a run does not count as started.
    return code.size() == 1 && code[0] >= '0' && code[0] <= '9' ? code[0] - '0' : 99;
}

} // namespace

// Rounds to the nearest week in whole numbers: 10 days give 27 / 14 = 1 and 11 days give 29 / 14 =
// 2. The later date goes first. An unreadable date gives 0, which callers cannot tell from a gap
// of under four days.
int WeeksBetween(const std::string& later, const std::string& earlier)
{
    std::chrono::sys_days a, b;
    if (!DateOf(later, a) || !DateOf(earlier, b)) return 0;
    const long days = static_cast<long>((a - b).count());
    return static_cast<int>((days * 2 + 7) / 14);
}

// Code 0 and codes 4 to 7 count as having started. Layoffs are measured only between such runs, so
// an entry that never left the gate does not shorten a rest.
bool IsStartedRun(const _BachuInfo& run)
{
    const int a = run.AbnormalityCode;
    return !run.RaceDate.empty() && (a == 0 || a == 4 || a == 5 || a == 6 || a == 7);
}

// A missing configuration or a count of 0 or less gives 30; 250 is cut to 100.
int TDenmaData::DenmaCellDspCount()
{
    const int n = Config && Config->DenmaCellDspCount > 0 ? Config->DenmaCellDspCount : 30;
    return std::clamp(n, 1, 100);
}

// Fills each slot's past runs from the index of its horse. RA stays open over all slots, while
// MakeHVValue opens and closes SD for itself, which is why LoadRunners closes SD before calling
// this.
void TDenmaData::LoadBachuInfo()
{
    TReadStructure* rs = Rs();
    if (rs->OpenRA() != 0) {
        TRace::ShowInformation("レース詳細ファイルがありません");
        return;
    }
    const std::string raceDate = Race->RaceDate;
    try {
        std::vector<std::string> list;
        std::string ra;
        for (int slot = 1; slot <= SlotCount(); ++slot) {
            const std::string& pedigree = SEInfo[slot].PedigreeNo;
            if (pedigree.empty() || rs->ListSE(pedigree, list) != 0) continue;
            int k = 0;
            // The list is read from its end, since run 0 must be the latest: LastRunKisyuCode, the
            // layoff mark and the intervals all rely on that order.
            for (auto it = list.rbegin(); it != list.rend() && k < BachuMaxRuns; ++it) {
                const std::string& se = *it;
                const std::string_view kind = RecSE::DataKubun.Of(se);
                if (kind != "7" && kind != "A" && kind != "B") continue;
                // Eight-digit dates sort as text, so this keeps only runs before the day of the
                // shown race. An old race thus shows its horses' form as of that day, and the race
                // itself stays out.
                if (!(RecSE::Date.Of(se) < std::string_view(raceDate))) continue;
                _BachuInfo& b = BachuInfo[slot][k];
                b = _BachuInfo();
                b.RaceKey = std::string(RecSE::Date.Of(se)) + std::string(RecSE::JyoCD.Of(se)) +
                            std::string(RecSE::RaceNum.Of(se));
                // Blanks of full record width stand in when the race is not found. The field reads
                // below then give 0, and RaceRecord keeps its full length. The buffer is blanked
                // again after a failed read, which may have changed it.
                ra.assign(StoreWidth::RA, ' ');
                const std::int64_t row = rs->FindRA(b.RaceKey);
                const bool found = row >= 0 && rs->ReadRA(row, ra) == 0;
                if (!found) ra.assign(StoreWidth::RA, ' ');
                b.RaceDate = std::string(RecSE::Date.Of(se));
                CourseCodeToChar(RecSE::JyoCD.Of(se), b.CourseChar);
                if (found) {
                    const int track = StrToIntDef(RecRA::TrackCD.Of(ra), 0);
                    TrackCodeToSurfaceLetter(track, b.SurfaceLetter);
                    b.SurfaceKind = TrackCodeToSurfaceKind(track);
                    // Whole hundreds only: 1800 gives "18" and 1150 gives "11".
                    b.DistanceText = Format("%2d", StrToIntDef(RecRA::Kyori.Of(ra), 0) / 100);
                    if (IsBaneiCourse(RecRA::JyoCD.Of(ra))) {
                        // At a Banei course the field holds the moisture in hexadecimal tenths:
                        // "15" is 21 and shows as "2.1".
                        const int m = HexToIntDef(RecRA::BabaPair.Of(ra), 0);
                        if (m > 0) b.GoingText = Tenths(m);
                    } else {
                        // Track codes 10 to 22 take the turf going and the others the dirt going.
                        const bool turf = track >= 10 && track <= 22;
                        BabaToText(StrToIntDef((turf ? RecRA::SibaBabaCD : RecRA::DirtBabaCD).Of(ra), 0), b.GoingText);
                    }
                    b.RaceShortName = Trimmed(RecRA::Ryakusyo6, ra);
                }
                // A time of "0000" means no time was taken, so running style and last three
                // furlongs stay empty. With a time but no starter count, as when the race was not
                // found, the style is 0.
                if (RecSE::Time.Of(se) != "0000") {
                    const int starters = StrToIntDef(RecRA::SyussoTosu.Of(ra), 0);
                    const int style =
                        starters > 0 ? GetKyakusitu(starters, StrToIntDef(RecSE::Jyuni1c.Of(se), 0),
                                                    StrToIntDef(RecSE::Jyuni2c.Of(se), 0),
                                                    StrToIntDef(RecSE::Jyuni3c.Of(se), 0),
                                                    StrToIntDef(RecSE::Jyuni4c.Of(se), 0))
                                     : 0;
                    KyakusituToChar(style, b.StyleChar);
                    KyakusituToText(style, b.StyleText);
                    const int l3 = StrToIntDef(RecSE::HaronTimeL3.Of(se), 0);
                    b.Last3FText = l3 == 0 ? "----" : Tenths(l3);
                }
                b.AbnormalityCode = AbnormalityOf(RecSE::IJyoCD.Of(se));
                // Needs SurfaceKind and AbnormalityCode, so it must follow their assignments
                // above.
                rs->FormatTimeIndex(b.RaceKey, RecSE::Time.Of(se), b.SurfaceKind, b.AbnormalityCode, b.TimeIndexText);
                b.JockeyCode = Trimmed(RecSE::KisyuCode, se);
                b.Popularity = StrToIntDef(RecSE::Ninki.Of(se), 0);
                b.ArrivalOrder = StrToIntDef(RecSE::NyusenJyuni.Of(se), 0);
                b.FinishOrder = StrToIntDef(RecSE::KakuteiJyuni.Of(se), 0);
                b.RaceRecord = ra;
                // Comes after the run's fields are set, because MakeHVValue reads them back from
                // BachuInfo. The first run, from the newest on, that yields a value settles it;
                // older ones are tried only while it is still empty.
                if (HVValue[slot].empty()) MakeHVValue(slot, k);
                ++k;
            }
            // An empty entry ends the list, as PastRunCells stops at the first empty RaceDate. A
            // full list has no such entry, hence the separate bound in those loops.
            if (k < BachuMaxRuns) BachuInfo[slot][k] = _BachuInfo();
            LastRunKisyuCode[slot] = BachuInfo[slot][0].JockeyCode;
        }
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteError(-999, "出馬表 - 過去走読込", e.what(), RaceKey());
    }
    rs->CloseRA();
}

// Takes as HV the time index of the horse that finished the given run in a place worked out from
// this horse's arrival and popularity. HVValue stays empty when either is 0 or no horse has that
// place, and LoadBachuInfo then tries the next older run.
void TDenmaData::MakeHVValue(int slot, int run)
{
    const _BachuInfo& p = BachuInfo[slot][run];
    if (p.Popularity == 0 || p.ArrivalOrder == 0) return;
    TReadStructure* rs = Rs();
    // Arrival plus twice the popularity, divided by three and rounded to nearest. Arrival 3 and
    // popularity 5 give (2 * 13 + 3) / 6 = 4; arrival 2 and popularity 6 give 31 / 6 = 5.
    const int target = (2 * (p.ArrivalOrder + 2 * p.Popularity) + 3) / 6;
    // The run's own SD file, named by its index entries: the file of the shown race
    // may still be open, and the read layer keeps an open file.
    std::string openTag, se;
    try {
        WalkRaceSD(*rs, p.RaceKey, [&](const char* e, std::int64_t row) {
            const std::string tag(e + IdxSD::Tag.Offset, IdxSD::Tag.Width);
            // The file is changed only when the index entry names another tag. Closing first
            // matters, because an open SD file would otherwise be kept and the row read from the
            // wrong one.
            if (tag != openTag) {
                rs->CloseSD();
                if (rs->OpenSD(tag) != 0) return false;
                openTag = tag;
            }
            if (rs->ReadSD(row, se) != 0) return false;
            if (StrToIntDef(RecSE::KakuteiJyuni.Of(se), 0) != target) return true;
            rs->FormatTimeIndex(p.RaceKey, RecSE::Time.Of(se), p.SurfaceKind, AbnormalityOf(RecSE::IJyoCD.Of(se)),
                                HVValue[slot]);
            return false;
        });
    } catch (...) {
        // Closes SD before the exception goes on to LoadBachuInfo, so that the next open is not
        // answered by this file.
        rs->CloseSD();
        throw;
    }
    rs->CloseSD();
}

TDenmaData::TPastRunCells TDenmaData::PastRunCells(int slot, bool timeIndex) const
{
    TPastRunCells c;
    c.HV = "0";
    const int shown = DenmaCellDspCount();
    const _BachuInfo* runs = BachuInfo[slot];
    // The text is kept for display and the number for the layoff deduction; a text that is no
    // number counts as 0 and leaves "0" in the cell.
    const int hv = StrToIntDef(TrimSjis(HVValue[slot]), 0);
    for (int k = 0; k < shown && k < BachuMaxRuns && !runs[k].RaceDate.empty(); ++k) {
        const _BachuInfo& b = runs[k];
        if (hv > 0) c.HV = HVValue[slot];
        std::string text = b.SurfaceLetter + b.DistanceText + b.StyleChar;
        if (timeIndex) {
            text += b.TimeIndexText;
        } else {
            std::string order;
            FormatChakujun(b.FinishOrder, b.AbnormalityCode, order);
            text += order;
        }
        c.Runs.push_back(text);
        // The rest before this run is measured to the next older run that started, skipping
        // entries that did not. Under 10 weeks gives 0, 10 to 25 gives 1, and 26 or more gives 2.
        // Only runs within the shown count are looked at, so the oldest shown run has 0.
        int layoff = 0;
        if (IsStartedRun(b))
            for (int j = k + 1; j < shown && j < BachuMaxRuns && !runs[j].RaceDate.empty(); ++j)
                if (IsStartedRun(runs[j])) {
                    const int weeks = WeeksBetween(b.RaceDate, runs[j].RaceDate);
                    if (weeks >= 10) layoff = weeks < 26 ? 1 : 2;
                    break;
                }
        c.RunLayoff.push_back(layoff);
    }
    // The rest before the shown race counts from the latest run, and only if the horse started in
    // it.
    if (IsStartedRun(runs[0])) {
        const int weeks = WeeksBetween(Race->RaceDate, runs[0].RaceDate);
        if (weeks >= 10) {
            c.Layoff = "+";
            c.LayoffClass = weeks < 26 ? 1 : 2;
            // A long rest lowers HV by 3, or by 5 from 26 weeks on: 50 after 12 weeks becomes "
            // 47".
            c.HV = Format("%3d", hv - (weeks < 26 ? 3 : 5));
        }
    }
    return c;
}

// Gives the ten cells of past run i, all empty when there is no such run. Cell 9 is the raw race
// record, not a text to show.
std::vector<std::string> TDenmaData::Zen5Block(int slot, int i) const
{
    std::vector<std::string> cells(10);
    const _BachuInfo& b = BachuInfo[slot][i];
    if (b.RaceKey.empty()) return cells;
    cells[0] = b.RaceDate.size() == 8 ? b.RaceDate.substr(4, 2) + "." + b.RaceDate.substr(6, 2) : std::string();
    cells[1] = b.CourseChar + "･" + b.SurfaceLetter + b.DistanceText;
    cells[2] = b.GoingText;
    cells[3] = Format("%2d", b.FinishOrder);
    cells[4] = b.Popularity == 0 ? "--" : Format("%2d", b.Popularity);
    cells[5] = b.RaceShortName;
    cells[6] = b.Last3FText;
    cells[7] = b.StyleText;
    if (!b.RaceDate.empty()) {
        // Reads entry i + 1, so i must stay below the last index of the array. Without an older
        // run loaded the cell shows 初 instead of a number of weeks.
        const _BachuInfo& older = BachuInfo[slot][i + 1];
        cells[8] = older.RaceDate.empty() ? "初" : std::to_string(WeeksBetween(b.RaceDate, older.RaceDate));
    }
    cells[9] = b.RaceRecord;
    return cells;
}

// Counts from the latest run whether or not the horse started in it, unlike the layoff in
// PastRunCells.
std::string TDenmaData::Zen5Interval(int slot) const
{
    const _BachuInfo& b = BachuInfo[slot][0];
    return b.RaceDate.empty() ? std::string() : std::to_string(WeeksBetween(Race->RaceDate, b.RaceDate));
}

// Must come before Zen5AbilityTest, which gives -1 unless both files opened; CloseAbilityFiles
// ends the use.
void TDenmaData::OpenAbilityFiles()
{
    FNSOpen = Rs()->OpenNS() == 0;
    FNROpen = Rs()->OpenNR() == 0;
}

void TDenmaData::CloseAbilityFiles()
{
    Rs()->CloseNS();
    Rs()->CloseNR();
    FNSOpen = FNROpen = false;
}

// Offers an ability test for a horse that has not yet started in its last five runs. The result is
// the number of runs filled, which is also the index of the first free block: two filled runs give
// 2, the third block. It is -1, with cells unchanged, when there is nothing to show.
int TDenmaData::Zen5AbilityTest(int slot, std::vector<std::string>& cells)
{
    int filled = 0;
    bool started = false;
    for (int i = 0; i < 5; ++i) {
        const _BachuInfo& b = BachuInfo[slot][i];
        if (b.RaceKey.empty()) continue;
        ++filled;
        const int a = b.AbnormalityCode;
        // Code 4 is not in this list, although IsStartedRun accepts it.
        started = started || (!b.RaceDate.empty() && (a == 0 || a == 5 || a == 6 || a == 7));
    }
    // Five filled runs leave no free block for the test.
    if (started || filled >= 5) return -1;
    TReadStructure* rs = Rs();
    std::string ns, nr;
    if (!FNSOpen || !FNROpen) return -1;
    if (rs->FindNSBefore(Race->RaceDate, SEInfo[slot].PedigreeNo, ns) != 0) return -1;
    // Date, course and test number of the horse's entry form the key of the test itself, which
    // holds track, distance and going.
    const std::string key = std::string(RecNS::Date.Of(ns)) + std::string(RecNS::JyoCD.Of(ns)) +
                            std::string(RecNS::TestNum.Of(ns));
    if (rs->SearchNR(key, nr) != 0) return -1;
    // Same order of cells as in Zen5Block; 8 and 9 stay empty, as a test has no interval and no
    // race record here.
    cells.assign(10, std::string());
    const std::string_view date = RecNS::Date.Of(ns);
    cells[0] = std::string(date.substr(4, 2)) + "." + std::string(date.substr(6, 2));
    std::string course, letter;
    CourseCodeToChar(RecNS::JyoCD.Of(ns), course);
    const int track = StrToIntDef(RecNR::TrackCD.Of(nr), 0);
    TrackCodeToSurfaceLetter(track, letter);
    cells[1] = course + "･" + letter + Format("%2d", StrToIntDef(RecNR::Kyori.Of(nr), 0) / 100);
    const bool turf = track >= 10 && track <= 22;
    BabaToText(StrToIntDef((turf ? RecNR::SibaBabaCD : RecNR::DirtBabaCD).Of(nr), 0), cells[2]);
    cells[3] = Format("%2d", StrToIntDef(RecNS::Jyuni.Of(ns), 0));
    cells[4] = "  ";
    cells[5] = "能力試験";
    const int l3 = StrToIntDef(RecNS::HaronTimeL3.Of(ns), 0);
    cells[6] = l3 == 0 ? "    " : Tenths(l3);
    cells[7] = "　";
    return filled;
}
