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
    return rec.empty() || rec[0] == '\0' ? std::string_view() : rec;
}

int Int(const TRecordField& f, std::string_view rec)
{
    return StrToIntDef(f.Of(rec), 0);
}

void SetText(TRaceResultCell& cell, std::string text)
{
    cell.Text = std::move(text);
    cell.Sjis = false;
}

void SetSjis(TRaceResultCell& cell, std::string_view bytes)
{
    cell.Text.assign(bytes);
    cell.Sjis = true;
}

// Column 10 of a local race: the fourth and fifth characters of the condition name.
std::string LocalJoken(std::string_view part)
{
    static const std::string kIka = Utf8ToSjis("以下");
    static const std::string kFullSpace = Utf8ToSjis("　");
    if (part == kIka) return {};
    std::string out;
    for (size_t i = 0; i < part.size();) {
        const size_t n = IsSjisLeadByteAt(part, i) && i + 1 < part.size() ? 2 : 1;
        std::string_view ch = part.substr(i, n);
        if (ch != kFullSpace) out.append(ch);
        i += n;
    }
    return out;
}

} // namespace

std::string TRaceResultRowTexts::Utf8(int col) const
{
    const TRaceResultCell& c = Cells[static_cast<size_t>(col)];
    return c.Sjis ? SjisToUtf8(c.Text) : c.Text;
}

std::string FormatInt(const char* format, int value)
{
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, format, value);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

double RoundRate(long double x)
{
    return static_cast<double>(std::trunc(x / 0.1L + 0.5L) * 0.1L);
}

std::string FormatFixed1(double value, int width)
{
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    std::string text(buf, ec == std::errc() ? end : buf);
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
}

std::string GetFukusyoOdds(std::string_view se, std::string_view hr)
{
    se = Found(se);
    hr = Found(hr);
    const int umaban = Int(RecSE::Umaban, se);
    if (umaban == 0) return {};
    for (size_t i = 0; i < kFukuEntries; ++i) {
        const size_t at = kFukuOffset + kFukuEntry * i;
        const int number = Int(TRecordField{at, 2}, hr);
        if (number == 0) break;
        if (number != umaban) continue;
        const long double payout = static_cast<long double>(StrToInt64Def(TRecordField{at + 2, 9}.Of(hr), 0));
        return FormatFixed1(RoundRate(payout / 100.0L), 5);
    }
    return {};
}

std::string SetSyokin(std::string_view field)
{
    return FormatMoney(StrToInt64Def(field, 0) * 100);
}

int LocalFirstFlag(std::string_view syozoku)
{
    return syozoku == "美浦" || syozoku == "栗東" || syozoku == "外国" ? 0 : 1;
}

void MakeRaceResultRow(std::string_view se, std::string_view nc, std::string_view hr, std::string_view nu,
                       std::string_view um, std::string_view ra, TRaceResultRowTexts& out)
{
    se = Found(se);
    nc = Found(nc);
    ra = Found(ra);
    auto& c = out.Cells;
    std::string text;
    const std::string_view course = RecSE::JyoCD.Of(se);
    const bool banei = IsBaneiCourse(course);
    out.Banei = banei;
    const int ijo = Int(RecSE::IJyoCD, se);
    const bool scratched = ijo >= 1 && ijo <= 3;
    const bool unfinished = ijo >= 1 && ijo <= 4;

    // Race columns.
    SetText(c[0], std::string(RecRace::Year.Of(se)));
    SetText(c[1], FormatInt("%2d", Int(RecRace::Month, se)));
    SetText(c[2], FormatInt("%2d", Int(RecRace::Day, se)));
    text.clear();
    CourseCodeToName(course, text);
    SetText(c[3], text);
    SetText(c[4], FormatInt("%2d", Int(RecSE::RaceNum, se)));
    SetSjis(c[5], RecRA::Ryakusyo10.Of(ra));
    const int track = Int(RecRA::TrackCD, ra);
    text.clear();
    TrackCodeToText(AdjustTrackCode(course, track, RecSE::Date.Of(se)), text);
    SetText(c[6], text);
    text.clear();
    GradeToText(RecRA::GradeCD.Of(ra), course, text);
    SetText(c[7], text);
    text.clear();
    JuryoShubetsuToText(RecRA::JyuryoCD.Of(ra), text);
    SetText(c[8], text);
    text.clear();
    RaceShubetsuToText(Int(RecRA::SyubetuCD, ra), text);
    SetText(c[9], text);
    const std::string_view raCourse = RecRA::JyoCD.Of(ra);
    if (StrToIntDef(raCourse, 0) <= 10) {
        text.clear();
        RaceClassTextFromChars(RecRA::Date.Of(ra), RecRA::JyokenCDYoungest.Of(ra), text);
        SetText(c[10], text);
    } else {
        SetSjis(c[10], LocalJoken(RA::JokenPart.Of(ra)));
    }
    text.clear();
    RaceKigoToText(RecRA::KigoCD.Of(ra), raCourse, text);
    SetText(c[11], text);
    SetText(c[12], FormatInt("%4d", Int(RecRA::Kyori, ra)));

    // Going or moisture.
    if (banei) {
        const int moisture = HexToIntDef(RecRA::BabaPair.Of(ra), 0);
        SetText(c[13], {});
        SetText(c[14], moisture == 0 ? std::string() : FormatFixed1(moisture / 10.0, 0));
    } else {
        text.clear();
        BabaToText(SelectByTurfDirt(track, Int(RecRA::SibaBabaCD, ra), Int(RecRA::DirtBabaCD, ra)), text);
        SetText(c[13], text);
        SetText(c[14], {});
    }
    text.clear();
    TenkoToText(Int(RecRA::TenkoCD, ra), text);
    SetText(c[15], text);
    const int runners = Int(RecRA::SyussoTosu, ra);
    SetText(c[16], FormatInt("%2d", runners));
    SetText(c[17], std::string(RecSE::Wakuban.Of(se)));
    SetText(c[18], FormatInt("%2d", Int(RecSE::Umaban, se)));

    // Runner columns.
    SetSjis(c[21], RecSE::KisyuRyakusyo.Of(se));
    SetSjis(c[22], RecSE::ChokyosiRyakusyo.Of(se));
    SetSjis(c[23], TrimSjis(RecSE::BanusiName.Of(se)));
    SetText(c[27], FormatInt("%2d", Int(RecSE::Barei, se)));
    text.clear();
    SexToText(Int(RecSE::SexCD, se), text);
    SetText(c[28], text);
    text.clear();
    KeiroToText(Int(RecSE::KeiroCD, se), text);
    SetText(c[29], text);
    std::string odds, ninki;
    FormatWinOddsNinki(RecSE::Date.Of(se), RecSE::Odds.Of(se), RecSE::Ninki.Of(se), RecSE::IJyoCD.Of(se), odds, ninki);
    SetText(c[34], odds);
    SetText(c[35], ninki);
    text.clear();
    FormatChakujunLong(Int(RecSE::KakuteiJyuni, se), ijo, text);
    SetText(c[37], text);
    SetText(c[36], text);
    SetText(c[38], SetSyokin(RecSE::Honsyokin.Of(se)));
    SetText(c[39], SetSyokin(RecSE::Fukasyokin.Of(se)));
    std::string weight = FormatInt("%5d", ParseNumberByKind(RecSE::HinsyuCD.Of(se), RecSE::BaTaijyu.Of(se), 0));
    if (weight == "    0") weight.clear();
    if (banei) {
        SetText(c[40], FormatInt("%d", HexToIntDef(RecSE::Futan.Of(se), 0)));
        if (weight == " 4095") weight = "計不";
    } else {
        SetText(c[40], FormatFixed1(Int(RecSE::Futan, se) / 10.0, 0));
        if (weight == "  999") weight = "計不";
    }
    SetText(c[41], weight);
    SetText(c[43], std::string(RecSE::IJyoCD.Of(se)));
    SetText(c[57], std::string(RecSE::IJyoCD.Of(se)));
    if (!unfinished) {
        const std::string_view t = RecSE::Time.Of(se);
        std::string time;
        if (t.size() == 4) time = std::string(t.substr(0, 1)) + "." + std::string(t.substr(1, 2)) + "." + t[3];
        SetText(c[44], time);
    } else {
        SetText(c[44], {});
    }
    if (banei || scratched) {
        SetText(c[42], {});
    } else {
        text.clear();
        KyakusituToText(GetKyakusitu(runners, Int(RecSE::Jyuni1c, se), Int(RecSE::Jyuni2c, se), Int(RecSE::Jyuni3c, se),
                                     Int(RecSE::Jyuni4c, se)),
                        text);
        SetText(c[42], text);
    }
    if (banei || unfinished) {
        for (int col = 45; col <= 49; ++col)
            SetText(c[static_cast<size_t>(col)], {});
    } else {
        const std::string_view f = RecSE::HaronTimeL3.Of(se);
        std::string haron;
        if (f.size() == 3 && f != "000") haron = std::string(f.substr(0, 2)) + "." + f[2];
        SetText(c[45], haron);
        SetText(c[46], FormatNumberOrBlank(RecSE::Jyuni1c.Of(se)));
        SetText(c[47], FormatNumberOrBlank(RecSE::Jyuni2c.Of(se)));
        SetText(c[48], FormatNumberOrBlank(RecSE::Jyuni3c.Of(se)));
        SetText(c[49], FormatNumberOrBlank(RecSE::Jyuni4c.Of(se)));
    }

    // Affiliation: a local trainer's region comes from the local trainer record.
    const std::string_view syozoku = RecSE::SyozokuCD.Of(se);
    if (StrToIntDef(syozoku, 0) == 3) {
        static const std::string kChiho = Utf8ToSjis("地方");
        const std::string region = TrimSjis(NC::Region.Of(nc));
        SetSjis(c[20], region == kChiho ? std::string() : region);
    } else {
        text.clear();
        SyozokuToText(syozoku, {}, text);
        SetText(c[20], text == "地方" ? std::string() : text);
    }

    // Horse columns.
    const std::string_view horse = Found(StrToIntDef(raCourse, 0) > 10 ? nu : um);
    SetSjis(c[19], TrimSjis(RecUM::Bamei.Of(horse)));
    SetSjis(c[24], TrimSjis(RecUM::BreederName.Of(horse)));
    SetText(c[25], std::string(RecUM::BirthYear.Of(horse)));
    SetText(c[26], FormatInt("%2d", Int(RecUM::BirthMonth, horse)));
    SetSjis(c[30], TrimSjis(RecUM::FatherName.Of(horse)));
    SetSjis(c[31], TrimSjis(RecUM::MotherName.Of(horse)));
    SetSjis(c[32], TrimSjis(RecUM::FatherFatherName.Of(horse)));
    SetSjis(c[33], TrimSjis(RecUM::MotherFatherName.Of(horse)));
    SetSjis(c[56], RecUM::BreederKey.Of(horse));

    // Hidden columns.
    SetText(c[50], GetFukusyoOdds(se, hr));
    std::string key(RecRace::Year.Of(se));
    key.append(RecRace::MonthDay.Of(se)).append(course).append(RecSE::RaceNum.Of(se));
    SetText(c[51], key);
    SetText(c[52], std::string(RecSE::KettoNum.Of(se)));
    SetText(c[53], std::string(RecSE::KisyuCode.Of(se)));
    SetText(c[54], std::string(RecSE::ChokyosiCode.Of(se)));
    SetSjis(c[55], RecSE::BanusiKey.Of(se));
}
