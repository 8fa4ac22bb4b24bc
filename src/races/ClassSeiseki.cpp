#include "races/ClassSeiseki.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "races/UnitRaceWalk.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"

namespace
{

std::string Trimmed(const TRecordField& f, std::string_view rec)
{
    return SjisToUtf8(TrimSjis(f.Of(rec)));
}

std::string Fmt(const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

std::string Fmt(const char* format, int value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

const char* const HaitoCaptions[9] = {"", "単　勝", "複　勝", "枠　連", "馬　連", "ワイド", "馬　単", "３連複", "３連単"};

} // namespace

TSeisekiData::TSeisekiData() = default;

void TSeisekiData::SetReadStructure(TReadStructure* rs)
{
    Header.SetReadStructure(rs);
}

TReadStructure* TSeisekiData::Rs() const
{
    return Header.Rs();
}

bool TSeisekiData::IsCentral() const
{
    return StrToIntDef(Header.Race->CourseCode, 0) <= 10;
}

void TSeisekiData::LoadRace(const std::string& raRecord)
{
    RaceRecord = raRecord;
    TRace& r = *Header.Race;
    const std::string date = std::string(RecRace::Year.Of(raRecord)) + std::string(RecRace::MonthDay.Of(raRecord));
    r.SetRaceKey(std::string(RecRace::JyoCD.Of(raRecord)),
                 static_cast<std::uint8_t>(StrToIntDef(RecRace::RaceNum.Of(raRecord), 0)), date);
    r.LoadRaceInfoFromText();
    KijunChanged = false;
    LoadHaito();
    LoadRunners();
    LoadKijunTime();
}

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
        rs->CloseHR();
        return -902;
    }
    rs->CloseHR();
    for (int bet = 1; bet <= 8; ++bet) {
        std::vector<THaitoRow>& grid = bet <= 4 ? Haito1 : Haito2;
        const THRPayKind& kind = RecHR::PayKinds[bet - 1];
        for (int i = 0; i < kind.Count; ++i) {
            const std::string_view kumi = kind.Kumi(i).Of(hr);
            if (TrimSjis(kumi).empty() || StrToIntDef(kumi, 0) == 0) break;
            // Numbers in two-character groups (frames single digits), without leading zeros.
            std::string text;
            const std::size_t group = bet == 3 ? 1 : 2;
            for (std::size_t p = 0; p + group <= kumi.size(); p += group)
                text += (text.empty() ? "" : "－") + std::to_string(StrToIntDef(kumi.substr(p, group), 0));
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

int TSeisekiData::LoadRunners()
{
    for (TSeisekiRunner& r : Runners)
        r = TSeisekiRunner();
    TReadStructure* rs = Rs();
    if (!rs) return -900;
    const TRace& race = *Header.Race;
    int result = rs->OpenSD(race.RaceDate.substr(0, 4));
    if (result != 0) return result;
    const bool banei = IsBaneiCourse(race.CourseCode);
    std::string se;
    const int walked = WalkRaceSD(*rs, Header.RaceKey(), [&](const char*, std::int64_t row) {
        if (rs->ReadSD(row, se) != 0) return false;
        const int umaban = StrToIntDef(RecSE::Umaban.Of(se), 0);
        if (umaban == 0) return true;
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
        SexAgeToText(StrToIntDef(RecSE::SexCD.Of(se), 0), StrToIntDef(RecSE::Barei.Of(se), 0), s.SexAge);
        std::string mark;
        MinaraiToMark(RecSE::MinaraiCD.Of(se), mark);
        s.Futan = mark + (banei ? Fmt("%d", HexToIntDef(RecSE::Futan.Of(se), 0))
                                : Fmt("%.1f", StrToIntDef(RecSE::Futan.Of(se), 0) / 10.0));
        s.Kisyu = Trimmed(RecSE::KisyuRyakusyo, se);
        const std::string_view time = RecSE::Time.Of(se);
        if (time != "0000") s.Time = FormatRaceTime(StrToIntDef(time, 0));
        const std::string_view l3 = RecSE::HaronTimeL3.Of(se);
        if (l3 != "000" && l3.size() == 3 && !(ijo >= 1 && ijo <= 4))
            s.Last3F = std::string(l3.substr(0, 2)) + "." + std::string(l3.substr(2, 1));
        ChakusaToText(RecSE::ChakusaCD(1).Of(se), s.Chakusa);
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
        const int ijoIndex = ijoText.size() == 1 && ijoText[0] >= '0' && ijoText[0] <= '9' ? ijo : 99;
        rs->FormatTimeIndex(Header.RaceKey(), time, TrackCodeToSurfaceKind(race.TrackCode), ijoIndex, s.TimeIndex);
        s.PedigreeNo = std::string(RecSE::KettoNum.Of(se));
        static const int keys[6] = {0, 95, 93, 94, 92, 91};
        s.SortKey = ijo >= 1 && ijo <= 5 ? keys[ijo] : (position == 0 ? 90 : position);
        return true;
    });
    rs->CloseSD();
    return walked < 0 ? -902 : 0;
}

std::vector<int> TSeisekiData::RunnerOrder() const
{
    std::vector<int> order(static_cast<std::size_t>(std::min<int>(Header.Race->EntryCount, DenmaMaxSlot)));
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return Runners[a].SortKey < Runners[b].SortKey; });
    return order;
}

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

int TSeisekiData::SaveKijunTime(const std::string& digits)
{
    // Only four digits keep the record 19 bytes and the year file's records in place.
    if (digits.size() != 4 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -900;
    try {
        TReadStructure* rs = Rs();
        if (!rs) return -999;
        // The place may have moved since the race was shown (a download merge, another
        // results window): look it up again now.
        std::string old;
        int position = 0, file = 0;
        const int answer = rs->FindKijunTime(Header.RaceKey(), old, position, file);
        const std::string line = "1" + Header.RaceKey() + digits + "\r\n";
        if (rs->WriteKijunTime(line, file, position, answer == 2 ? 2 : 1) != 0) return -999;
        KijunAnswer = 2;
        KijunPosition = position;
        KijunFile = file;
        KijunTime = digits;
        return 0;
    } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->WriteErrorQuiet(-999, "成績 - 基準タイム保存", e.what(), Header.RaceKey());
        return -999;
    }
}
