#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UnitSjis.h"
#include "import/ClassSokuho.h"
#include "import/ImportTestSupport.h"
#include "store/UnitRecordTeigi.h"
#include "support/RecordBuilder.h"

// Race fixtures: record builders for the race views and a small store written through
// the real writers (central record writer, realtime day files, standard-time store).
namespace RaceFixture
{

inline std::string Num(int value, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*d", width, value);
    return buf;
}

// The sample racing day and its three races.
inline const std::string Day = "20240106";
inline const std::string CentralKey = "202401060611"; // Nakayama 11R, 12 runners, turf 1600
inline const std::string LocalKey = "202401064405";   // Oi 5R, 10 runners, dirt 1200
inline const std::string BaneiKey = "202401068303";   // Obihiro 3R, 8 runners, Banei 200
inline constexpr int CentralRunners = 12;
inline constexpr int LocalRunners = 10;
inline constexpr int BaneiRunners = 8;

// The usual frame of a horse number in a field of n runners (more than 8: the last
// frames take two).
inline int WakuOf(int runners, int umaban)
{
    if (runners <= 8) return umaban;
    const int singles = 16 - runners; // frames holding one runner
    if (umaban <= singles) return umaban;
    return singles + (umaban - singles + 1) / 2;
}

// A race record: registered and starters n, start time 1540, turf 1600 (track 11,
// going 1 good, weather 1 fine), class 999, prizes 5500 830 ..., a title in CP932.
inline TRecordBuilder RaceRA(std::string_view key, int runners, char kubun = '2')
{
    TRecordBuilder b("RA");
    b.Kubun(kubun).Race(key);
    b.Set(RecRA::Hondai, Utf8ToSjis("テスト記念"))
        .Set(RecRA::Ryakusyo10, Utf8ToSjis("テスト記念"))
        .Set(RecRA::Nkai, "085")
        .Set(RecRA::GradeCD, "C")
        .Set(RecRA::SyubetuCD, "13")
        .Set(RecRA::KigoCD, "000")
        .Set(RecRA::JyuryoCD, "3")
        .Set(RecRA::JyokenCDYoungest, "999")
        .Set(RecRA::Kyori, "1600")
        .Set(RecRA::TrackCD, "11")
        .Set(RecRA::CourseKubun, "A ")
        .Set(RecRA::HassoTime, "1540")
        .Set(RecRA::TorokuTosu, Num(runners, 2))
        .Set(RecRA::SyussoTosu, Num(runners, 2))
        .Set(RecRA::TenkoCD, "1")
        .Set(RecRA::SibaBabaCD, "1")
        .Set(RecRA::DirtBabaCD, "0");
    const int prizes[5] = {5500, 830, 550, 330, 220};
    for (int i = 1; i <= 5; ++i)
        b.Set(RecRA::Honsyokin(i), Num(prizes[i - 1], 8));
    for (int i = 1; i <= 8; ++i)
        b.Set(RecRA::LapTime(i), Num(115 + i, 3));
    return b;
}

// A runner record: colt aged 3 (sex 1), bay (coat 3), weight 57.0, body weight 480 +4,
// jockey 01001 + umaban, trainer 01101, silks and owner texts.
inline TRecordBuilder RunnerSE(std::string_view key, int waku, int umaban, std::string_view ketto,
                               std::string_view nameUtf8, char kubun = '2')
{
    TRecordBuilder b("SE");
    b.Kubun(kubun).Race(key);
    b.Set(RecSE::Wakuban, Num(waku, 1))
        .Set(RecSE::Umaban, Num(umaban, 2))
        .Set(RecSE::KettoNum, ketto)
        .Set(RecSE::Bamei, Utf8ToSjis(nameUtf8))
        .Set(RecSE::UmaKigoCD, "00")
        .Set(RecSE::SexCD, "1")
        .Set(RecSE::HinsyuCD, "1")
        .Set(RecSE::KeiroCD, "03")
        .Set(RecSE::Barei, "03")
        .Set(RecSE::ChokyosiCode, "01101")
        .Set(RecSE::ChokyosiRyakusyo, Utf8ToSjis("調教師"))
        .Set(RecSE::BanusiName, Utf8ToSjis("馬主"))
        .Set(RecSE::Fukusyoku, Utf8ToSjis("青，白星散らし"))
        .Set(RecSE::Futan, "570")
        .Set(RecSE::Blinker, "0")
        .Set(RecSE::KisyuCode, Num(1000 + umaban, 5))
        .Set(RecSE::KisyuRyakusyo, Utf8ToSjis("騎手"))
        .Set(RecSE::MinaraiCD, "0")
        .Set(RecSE::BaTaijyu, "480")
        .Set(RecSE::ZogenFugo, "+")
        .Set(RecSE::ZogenSa, "  4")
        .Set(RecSE::IJyoCD, "0");
    return b;
}

// A central horse record with the three pedigree names (UTF-8 in, CP932 stored).
inline TRecordBuilder HorseUM(std::string_view ketto, std::string_view sire, std::string_view dam,
                              std::string_view damSire)
{
    TRecordBuilder b("UM");
    b.Set(RecUM::KettoNum, ketto)
        .Set(RecUM::BirthDate, "20210401")
        .Set(RecUM::FatherName, Utf8ToSjis(sire))
        .Set(RecUM::MotherName, Utf8ToSjis(dam))
        .Set(RecUM::MotherFatherName, Utf8ToSjis(damSire));
    return b;
}

// An odds line of kind "O1".."O6" for the race: every sale flag "7", entries empty.
inline std::string OddsLine(std::string_view kind, std::string_view key, char kubun = '1')
{
    TRecordBuilder b(kind);
    b.Kubun(kubun).Race(key).Set(RecOdds::HappyoTime, std::string(key.substr(4, 4)) + "1500");
    std::string line = b.Str();
    const int flags = kind == "O1" ? 3 : 1;
    for (int i = 0; i < flags; ++i)
        line[RecOdds::HatubaiFlag + static_cast<std::size_t>(i)] = '7';
    return line;
}
inline void SetOddsEntry(std::string& line, const TOddsPart& part, int i, std::string_view entry)
{
    const TRecordField f = part.Entry(i);
    line.replace(f.Offset, std::min(entry.size(), f.Width), entry.substr(0, f.Width));
}

// A realtime record of kind "WE", "TC", "CC", "AV", "WH" or "JC" without CR LF, blanks
// after its race key.
inline std::string RealtimeLine(std::string_view kind, std::string_view key, char kubun = '1')
{
    std::size_t length = 0;
    if (kind == "WE") length = 42;
    if (kind == "TC") length = 45;
    if (kind == "CC") length = 50;
    if (kind == "AV") length = 78;
    if (kind == "WH") length = 847;
    if (kind == "JC") length = 161;
    std::string line(length - 2, ' ');
    line.replace(0, 2, kind);
    line[2] = kubun;
    line.replace(RecRace::Year.Offset, 4, key.substr(0, 4));
    line.replace(RecRace::MonthDay.Offset, 4, key.substr(4, 4));
    line.replace(RecRace::JyoCD.Offset, 2, key.substr(8, 2));
    line.replace(RecRace::Kaiji.Offset, 4, "0101");
    line.replace(RecRace::RaceNum.Offset, 2, key.substr(10, 2));
    return line;
}
inline void Put(std::string& line, const TRecordField& f, std::string_view value)
{
    std::string v(value.substr(0, f.Width));
    v.resize(f.Width, ' ');
    line.replace(f.Offset, f.Width, v);
}

} // namespace RaceFixture

// A store of races written by the real writers, with an open read layer.
class TRaceStoreFixture : public TImportFixture
{
public:
    // Writes the records through the central record writer and ends the run.
    void Store(const std::vector<std::string>& recs)
    {
        for (const std::string& r : recs)
            Write(r);
        Finish();
        Rs->FlushIndexFiles();
    }
    // Replaces the realtime files of a day with these lines (without CR LF).
    int StoreRealtime(std::string_view day, const std::vector<std::string>& lines)
    {
        TSokuho s("ClassTablesJV");
        s.SetPauseMs(0);
        s.PrepareSokuho(day);
        for (const std::string& l : lines)
            s.CollectSokuho(l);
        return s.WriteSokuho(day);
    }
    // Sets a standard time (4 characters m ss f) through the standard-time store.
    void StoreKijunTime(std::string_view raceKey, std::string_view time, char flag = '0')
    {
        std::string old;
        int position = 0, fileIndex = 0;
        int found = Rs->FindKijunTime(raceKey, old, position, fileIndex);
        std::string line = std::string(1, flag) + std::string(raceKey) + std::string(time) + "\r\n";
        Rs->WriteKijunTime(line, fileIndex, position, found == 2 ? 2 : 1);
    }

    // The sample day: a central race of 12 runners with odds of every bet type and
    // standard time; a local race of 10 runners with win odds; a Banei race of 8
    // (breed "A", hexadecimal weights, moisture 2.5). Horses of the central race have
    // UM records. Pedigree numbers: 20211000 + race-specific digit + umaban.
    void BuildSample()
    {
        using namespace RaceFixture;
        std::vector<std::string> recs;
        auto field = [&](const std::string& key, int runners, char digit, bool banei) {
            recs.push_back(RaceRA(key, runners).Str());
            for (int u = 1; u <= runners; ++u) {
                const std::string ketto = std::string("2021") + digit + Num(u, 5);
                TRecordBuilder se = RunnerSE(key, WakuOf(runners, u), u, ketto, "テストホース" + Num(u, 2));
                if (banei) se.Set(RecSE::HinsyuCD, "A").Set(RecSE::Futan, "2EE").Set(RecSE::BaTaijyu, "3E8");
                recs.push_back(se.Str());
                if (digit == '1') recs.push_back(HorseUM(ketto, "父馬" + Num(u, 2), "母馬", "母父馬").Str());
            }
        };
        field(CentralKey, CentralRunners, '1', false);
        field(LocalKey, LocalRunners, '2', false);
        field(BaneiKey, BaneiRunners, '3', true);
        // The local race: dirt; the Banei race: distance 200, moisture "19".
        for (std::string& r : recs) {
            if (r.compare(0, 2, "RA") != 0) continue;
            const std::string key = RaceKeyOf(r);
            if (key == LocalKey) {
                Put(r, RecRA::TrackCD, "24");
                Put(r, RecRA::Kyori, "1200");
                Put(r, RecRA::SibaBabaCD, "0");
                Put(r, RecRA::DirtBabaCD, "2");
            } else if (key == BaneiKey) {
                Put(r, RecRA::TrackCD, "24");
                Put(r, RecRA::Kyori, "0200");
                Put(r, RecRA::BabaPair, "19");
            }
        }
        recs.push_back(CentralOdds("O1"));
        for (const char* kind : {"O2", "O3", "O4", "O5", "O6"})
            recs.push_back(CentralOdds(kind));
        std::string localO1 = OddsLine("O1", LocalKey);
        for (int u = 1; u <= LocalRunners; ++u)
            SetOddsEntry(localO1, RecOddsLine::Tansyo, u - 1, Num(u, 2) + Num(20 + u, 4) + Num(u, 2));
        recs.push_back(localO1);
        Store(recs);
        StoreKijunTime(CentralKey, "1334");
    }

    // Odds of the sample central race: win 10·h + 3 tenths, popularity h; place 10 + h
    // to 20 + h tenths; the other bet types a value from the numbers (frames a·10 + b,
    // pairs a·100 + b, triples a·10000 + b·100 + c tenths), popularity 1.
    static std::string CentralOdds(std::string_view kind) { return FieldOdds(kind, RaceFixture::CentralKey, RaceFixture::CentralRunners); }

    // The same odds for a field of n runners (up to 18) of any race.
    static std::string FieldOdds(std::string_view kind, std::string_view key, int n)
    {
        using namespace RaceFixture;
        std::string line = OddsLine(kind, key);
        int i = 0;
        if (kind == "O1") {
            for (int h = 1; h <= n; ++h) {
                SetOddsEntry(line, RecOddsLine::Tansyo, h - 1, Num(h, 2) + Num(10 * h + 3, 4) + Num(h, 2));
                SetOddsEntry(line, RecOddsLine::Fukusyo, h - 1,
                             Num(h, 2) + Num(10 + h, 4) + Num(20 + h, 4) + Num(h, 2));
            }
            for (int a = 1; a <= 8; ++a)
                for (int b = a; b <= 8; ++b)
                    SetOddsEntry(line, RecOddsLine::Wakuren, i++, Num(a, 1) + Num(b, 1) + Num(a * 10 + b, 5) + "01");
        } else if (kind == "O2" || kind == "O3" || kind == "O4") {
            for (int a = 1; a <= n; ++a)
                for (int b = 1; b <= n; ++b) {
                    if (a == b || (kind != "O4" && b < a)) continue;
                    const std::string nums = Num(a, 2) + Num(b, 2);
                    if (kind == "O3")
                        SetOddsEntry(line, RecOddsLine::Wide, i++,
                                     nums + Num(a * 100 + b, 5) + Num(a * 100 + b + 10, 5) + "001");
                    else
                        SetOddsEntry(line, kind == "O2" ? RecOddsLine::Umaren : RecOddsLine::Umatan, i++,
                                     nums + Num(a * 100 + b, 6) + "001");
                }
        } else {
            for (int a = 1; a <= n; ++a)
                for (int b = 1; b <= n; ++b)
                    for (int c = 1; c <= n; ++c) {
                        if (a == b || b == c || a == c) continue;
                        if (kind == "O5" && !(a < b && b < c)) continue;
                        const std::string nums = Num(a, 2) + Num(b, 2) + Num(c, 2);
                        if (kind == "O5")
                            SetOddsEntry(line, RecOddsLine::Sanrenpuku, i++,
                                         nums + Num(a * 10000 + b * 100 + c, 6) + "001");
                        else
                            SetOddsEntry(line, RecOddsLine::Sanrentan, i++,
                                         nums + Num(a * 10000 + b * 100 + c, 7) + "0001");
                    }
        }
        return line;
    }
};
