/*
 * Gathers the data of one horse's profile through the read layer: header texts, a three-generation
 * pedigree, race rows and hill training rows. LoadProfile clears the state, reads the offspring
 * record, then the two masters in the preferred order, so names from a master replace those
 * already set. The raw records stay in FSanku, FUM and FNU, and later steps such as the trainer
 * and breeder lookups read them from there. FillSeiseki and FillHanro build their rows from the
 * number passed in and do not depend on LoadProfile having run. A return code of 0 means success,
 * and -902 is given here when the horse or its key cannot be used.
 */
#include "people/ClassKyosobaProfile.h"

#include <ctime>
#include <cstdio>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"

namespace
{
// Trims while the bytes are still Shift_JIS, then converts, so callers get UTF-8 without padding.
std::string Text(std::string_view rec, const TRecordField& f)
{
    return SjisToUtf8(TrimSjis(f.Of(rec)));
}

// A field that holds no number gives 0, so callers cannot tell it from a stored zero.
int Num(std::string_view rec, const TRecordField& f)
{
    return StrToIntDef(f.Of(rec), 0);
}

// Going through a number drops leading zeros: "05" becomes "5", and a blank field becomes "0".
std::string NumText(std::string_view rec, const TRecordField& f)
{
    return std::to_string(Num(rec, f));
}

bool IsBlank(std::string_view bytes)
{
    return TrimSjis(bytes).empty();
}

int SystemYear()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

// The first character of a UTF-8 text.
std::string FirstChar(const std::string& text)
{
    if (text.empty()) return {};
    const unsigned char c = static_cast<unsigned char>(text[0]);
    // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, otherwise
    // four. A kanji starting with 0xE6 has 0xE6 >> 4 = 14, so three bytes are taken.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    return text.substr(0, n);
}

// Two Shift_JIS characters from the fourth on, without full-width spaces.
std::string JokenShortText(std::string_view name)
{
    std::size_t pos = 0;
    int index = 0;
    std::string out;
    // index counts characters while pos counts bytes, because a character takes one or two bytes.
    // The loop must walk from the start to find the boundaries; it keeps characters 3 and 4
    // counted from 0, and a shorter name just gives less text.
    while (pos < name.size() && index < 5) {
        std::size_t len = 1;
        SjisCharCode(name, pos, &len);
        if (index >= 3) out.append(name.substr(pos, len));
        pos += len;
        ++index;
    }
    return SjisToUtf8(AnsiReplaceAll(out, "\x81\x40", ""));
}
} // namespace

TKyosobaProfile::TKyosobaProfile(TReadStructure* rs) : FRs(rs)
{
    ClearProfile();
}

// The records are filled with zero bytes to their full width rather than emptied, so fixed fields
// can still be cut from them. ShowChokyosi relies on this: it looks at the first byte of a trainer
// code to see whether a master was read.
void TKyosobaProfile::ClearProfile()
{
    FHeader = TKyosobaHeader();
    for (TSandaiInfo& s : FSandaiInfo)
        s = TSandaiInfo();
    FSanku.assign(StoreWidth::SK, '\0');
    FUM.assign(StoreWidth::UM, '\0');
    FNU.assign(StoreWidth::NU, '\0');
}

bool TKyosobaProfile::LoadProfile(std::string_view kettoNum, std::string_view birthYear, int preference)
{
    FKettoNum.assign(kettoNum);
    FPreference = preference;
    // Clearing comes before the null check, so a profile without a read layer ends up empty
    // instead of showing the previous horse.
    ClearProfile();
    if (!FRs) return false;

    const int sanku = LoadSankuHeader(kettoNum, birthYear);
    int master = 0;
    // The preferred master fills the whole header. If it fails, the other one does so instead; if
    // it succeeds, the other adds only its own prize money. The result of that prize call is
    // ignored, so a horse known to one master simply has the other prize text empty.
    if (preference == 0) {
        master = LoadUMHeader(kettoNum);
        if (master != 0)
            master = LoadNUHeader(kettoNum);
        else
            LoadNARSyokin(kettoNum);
    } else if (preference == 1) {
        master = LoadNUHeader(kettoNum);
        if (master != 0)
            master = LoadUMHeader(kettoNum);
        else
            LoadJRASyokin(kettoNum);
    }
    if (sanku != 0 && master != 0) return false;

    // Taken after both loads, so a parent name supplied by a master wins over the offspring
    // record. Slot 0 is the sire and slot 1 the dam.
    FHeader.FatherName = SjisToUtf8(FSandaiInfo[0].Name);
    FHeader.MotherName = SjisToUtf8(FSandaiInfo[1].Name);
    // master also stays 0 when neither branch above ran, hence the test of the preference beside
    // it.
    const bool masterFound = (preference == 0 || preference == 1) && master == 0;
    if (!masterFound) {
        FHeader.Seisansya = GetSeisansyaName(RecSanku::BreederCode.Of(FSanku));
        // A horse without a name is shown by its dam's name, "の" and its birth year field. This
        // needs MotherName, set just above.
        if (FHeader.Bamei.empty() && !FHeader.MotherName.empty())
            FHeader.Bamei = FHeader.MotherName + "の" + std::string(RecSanku::BirthYear2.Of(FSanku));
    }
    return true;
}

int TKyosobaProfile::LoadSankuHeader(std::string_view kettoNum, std::string_view birthYear)
{
    // The year selects which offspring store OpenSK opens, so it must start with four digits.
    if (!HasDigitPrefix(birthYear, 4)) return -902;
    int r = FRs->OpenSK(birthYear);
    if (r != 0) return r;
    try {
        std::string rec;
        const std::int64_t row = FRs->FindSK(kettoNum);
        // The index is keyed by the number alone: the record read must be this horse's.
        if (row < 0 || FRs->ReadSK(row, rec) != 0 || RecSanku::OwnKettoNum.Of(rec) != kettoNum.substr(0, 10)) {
            FRs->CloseSK();
            return -902;
        }
        // Kept whole because LoadProfile later takes the breeder code and birth year from it, and
        // callers read it through SankuRecord.
        FSanku = rec;
        // The 14 slots are 2 parents, 4 grandparents and 8 great-grandparents. An unnamed slot is
        // skipped and keeps the empty entry set by ClearProfile.
        for (int k = 0; k < 14; ++k) {
            const std::string name = TrimSjis(RecSanku::SlotName(k).Of(rec));
            if (name.empty()) continue;
            TSandaiInfo& s = FSandaiInfo[static_cast<std::size_t>(k)];
            // Stored in CP932, not UTF-8: DamName hands this text out as a key, and display code
            // converts it itself.
            s.Name = name;
            const int year = Num(rec, RecSanku::SlotBirthYear(k));
            s.Year = year != 0 ? std::string(RecSanku::SlotBirthYear(k).Of(rec)) + "年" : std::string();
            KeiroToText(Num(rec, RecSanku::SlotKeiroCD(k)), s.Keiro);
        }
        // The price counts only when the market part of the record carries the horse's own number;
        // a price of 0 leaves the text empty.
        if (RecSanku::MarketKettoNum.Of(rec) == RecSanku::OwnKettoNum.Of(rec)) {
            const std::int64_t price = StrToInt64Def(RecSanku::SalePrice.Of(rec), 0);
            if (price != 0) FHeader.Price = FormatMoney(price);
        }
        // A year set through SetCurrentYear wins over the system date. The age is a plain
        // difference of years: 2024 with birth year 2021 gives "3歳", whatever the month.
        const int year = FCurrentYear != 0 ? FCurrentYear : SystemYear();
        FHeader.Age = std::to_string(year - Num(rec, RecSanku::BirthYear)) + "歳";
        const std::string_view saleAge = RecSanku::SaleAge.Of(rec);
        if (!IsBlank(saleAge)) FHeader.BAge = SjisToUtf8(saleAge) + "歳";
        FHeader.Sijyo = SjisToUtf8(RecSanku::MarketName.Of(rec));
        KeiroToText(Num(rec, RecSanku::KeiroCD), FHeader.Keiro);
        FHeader.BirthDate = std::string(RecSanku::BirthYear.Of(rec)) + "年" +
                            std::string(RecSanku::BirthMonth.Of(rec)) + "月" + std::string(RecSanku::BirthDay.Of(rec)) +
                            "日" + "生まれ";
        SexToText(Num(rec, RecSanku::SexCD), FHeader.Sex);
        FHeader.Seisanti = Text(rec, RecSanku::SanchiName);
    } catch (...) {
        FRs->CloseSK();
        throw;
    }
    FRs->CloseSK();
    return 0;
}

// Opens the chosen master, finds and reads the row, and closes the store before returning. A
// failed open returns at once, and a negative row becomes -902 with the buffer left as it was.
int TKyosobaProfile::ReadMaster(bool local, std::string_view kettoNum, std::string& buffer)
{
    int r = local ? FRs->OpenNU() : FRs->OpenUM();
    if (r != 0) return r;
    const std::int64_t row = local ? FRs->FindNU(kettoNum) : FRs->FindUM(kettoNum);
    if (row < 0)
        r = -902;
    else
        r = local ? FRs->ReadNU(row, buffer) : FRs->ReadUM(row, buffer);
    local ? FRs->CloseNU() : FRs->CloseUM();
    return r;
}

// Both masters are read through the same RecUM fields; local only selects the store, the buffer
// and the prize text.
int TKyosobaProfile::LoadMasterHeader(bool local, std::string_view kettoNum)
{
    std::string& buffer = local ? FNU : FUM;
    std::string rec;
    // The record goes into a local string first, so a failed read leaves the member buffer and the
    // header unchanged.
    if (int r = ReadMaster(local, kettoNum, rec)) return r;
    // Must precede ShowChokyosi below, which takes the trainer code from this member and not from
    // rec.
    buffer = rec;
    for (int k = 0; k < 14; ++k) {
        const std::string name = TrimSjis(RecUM::SlotName(k).Of(rec));
        // A blank slot keeps the name from the offspring record. Year and Keiro are not touched,
        // so they still come from that record.
        if (!name.empty()) FSandaiInfo[static_cast<std::size_t>(k)].Name = name;
    }
    FHeader.Bamei = Text(rec, RecUM::Bamei);
    if (local) {
        FHeader.ZaikyuVisible = false;
    } else {
        FHeader.ZaikyuMarked = TrimSjis(RecUM::ZaikyuFlag.Of(rec)) == "1";
        FHeader.ZaikyuJotai = FHeader.ZaikyuMarked ? "在" : "未";
    }
    FHeader.Seisansya = SjisToUtf8(RecUM::BreederName.Of(rec));
    FHeader.Banusi = SjisToUtf8(RecUM::BanusiName.Of(rec));
    // During LoadProfile the other master's buffer is normally still zero bytes at this point, so
    // the trainer comes from the master being loaded.
    ShowChokyosi();
    (local ? FHeader.NARSyokin : FHeader.JRASyokin) =
        FormatMoney(StrToInt64Def(RecUM::HonSyokinHeichi.Of(rec), 0) * 100);

    // The path stays empty unless the owner is found, a bitmap function was set and that function
    // returns 0. The test of fuku matters because calling an empty std::function throws.
    FHeader.FukuPath.clear();
    std::string owner;
    const std::string_view key = RecUM::BanusiKey.Of(rec);
    const int found = local ? FRs->LookupNN(key, owner) : FRs->LookupBN(key, owner);
    local ? FRs->CloseNN() : FRs->CloseBN();
    const TFukuBitmapFunc& fuku = local ? FNVFuku : FJVFuku;
    if (found == 0 && fuku) {
        std::string path;
        if (fuku(ProfileOwner::Fuku.Of(owner), path) == 0) FHeader.FukuPath = path;
    }
    return 0;
}

int TKyosobaProfile::LoadUMHeader(std::string_view kettoNum)
{
    return LoadMasterHeader(false, kettoNum);
}

int TKyosobaProfile::LoadNUHeader(std::string_view kettoNum)
{
    return LoadMasterHeader(true, kettoNum);
}

// The short form of LoadMasterHeader, for the master that was not chosen: it stores the record and
// its prize and leaves names, owner and trainer alone. The stored amount is multiplied by 100, so
// 1234 is formatted as 123400.
int TKyosobaProfile::LoadSyokin(bool local, std::string_view kettoNum)
{
    std::string rec;
    if (int r = ReadMaster(local, kettoNum, rec)) return r;
    (local ? FNU : FUM) = rec;
    (local ? FHeader.NARSyokin : FHeader.JRASyokin) =
        FormatMoney(StrToInt64Def(RecUM::HonSyokinHeichi.Of(rec), 0) * 100);
    return 0;
}

int TKyosobaProfile::LoadJRASyokin(std::string_view kettoNum)
{
    return LoadSyokin(false, kettoNum);
}

int TKyosobaProfile::LoadNARSyokin(std::string_view kettoNum)
{
    return LoadSyokin(true, kettoNum);
}

void TKyosobaProfile::ShowChokyosi()
{
    std::string jraName, jraSyozoku, narName, narSyozoku;
    const bool ch = FRs->OpenCH() == 0, nc = FRs->OpenNC() == 0;
    std::string rec;
    // A master not read yet holds zero bytes: its trainer is not looked up.
    const std::string_view umCode = RecUM::ChokyosiCode.Of(FUM);
    if (ch && umCode[0] != '\0' && FRs->SearchCH(umCode, rec) == 0) {
        jraName = Text(rec, ProfileTrainer::Ryakusyo);
        SyozokuToText(ProfileTrainer::SyozokuCD.Of(rec), ProfileTrainer::Region.Of(rec), jraSyozoku);
    }
    const std::string_view nuCode = RecUM::ChokyosiCode.Of(FNU);
    if (nc && nuCode[0] != '\0' && FRs->SearchNC(nuCode, rec) == 0) {
        narName = Text(rec, ProfileTrainer::Ryakusyo);
        SyozokuToText(ProfileTrainer::SyozokuCD.Of(rec), ProfileTrainer::Region.Of(rec), narSyozoku);
    }
    FRs->CloseCH();
    FRs->CloseNC();
    // Chooses between the central and local trainer by their region texts. The label is the first
    // character of the region in brackets, then the short name: a region "美浦" gives "(美)" before
    // it.
    if (PreferFirstSyozoku(jraSyozoku, narSyozoku))
        FHeader.Chokyosi = "(" + FirstChar(jraSyozoku) + ")" + jraName;
    else
        FHeader.Chokyosi = "(" + FirstChar(narSyozoku) + ")" + narName;
}

// The breeder store follows the preference kept by LoadProfile, so that must be set first; a value
// other than 0 or 1 gives an empty name.
std::string TKyosobaProfile::GetSeisansyaName(std::string_view breederCode) const
{
    if (FPreference == 0) return SjisToUtf8(FRs->LookupBRName(breederCode));
    if (FPreference == 1) return SjisToUtf8(FRs->LookupNBName(breederCode));
    return {};
}

int TKyosobaProfile::FillSeiseki(std::string_view kettoNum, std::vector<TSeisekiRow>& rows, std::string& jyotaiTitle)
{
    rows.clear();
    if (!FRs) return -902;
    if (int r = FRs->OpenRA()) {
        FRs->CloseRA();
        return r;
    }
    // A horse without runs (or without its runner file) shows an empty record.
    std::vector<std::string> runs;
    FRs->ListSE(kettoNum, runs);
    try {
        std::string ra;
        // Walked from the back to put the newest run first.
        for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
            const std::string& se = *it;
            // A runner without a usable horse number gives no row, and neither do the three record
            // kinds below.
            if (!RecSE::Umaban.IsDigits(se) || Num(se, RecSE::Umaban) == 0) continue;
            const std::string_view kubun = RecSE::DataKubun.Of(se);
            if (kubun == "1" || kubun == "2" || kubun == "9") continue;
            TSeisekiRow row;
            using namespace SeisekiCol;
            row[Date] = std::string(RecRace::Year.Of(se)) + "/" + std::string(RecRace::Month.Of(se)) + "/" +
                        std::string(RecRace::Day.Of(se));
            CourseCodeToName(RecSE::JyoCD.Of(se), row[Kaisai]);
            row[JyoCD] = std::string(RecSE::JyoCD.Of(se));
            row[RaceNum] = NumText(se, RecSE::RaceNum);
            row[Umaban] = NumText(se, RecSE::Umaban);
            const int ijo = Num(se, RecSE::IJyoCD);
            // A stopped run gets no time, last-furlongs time or corner order, even if the record
            // holds digits there.
            const bool stopped = ijo >= 1 && ijo <= 4;
            FormatChakujun(Num(se, RecSE::KakuteiJyuni), ijo, row[Chakujun]);
            row[Kisyu] = Text(se, RecSE::KisyuRyakusyo);
            row[Chokyosi] = Text(se, RecSE::ChokyosiRyakusyo);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%2d", Num(se, RecSE::Barei));
            row[Age] = std::string(buf) + "歳";
            row[Partner] = Text(se, RecSE::ChakuUmaBamei(1));
            if (!stopped && RecSE::Time.Of(se) != "0000") {
                const int t = Num(se, RecSE::Time);
                // The digits are minute, two of seconds and one of tenths: "1345" gives 1, 34 and
                // 5, shown as "1.34.5".
                std::snprintf(buf, sizeof buf, "%d.%02d.%d", t / 1000, t / 10 % 100, t % 10);
                row[Time] = buf;
            }
            const std::string_view diff = RecSE::TimeDiff.Of(se);
            const std::string trimmed = TrimSjis(diff);
            // The field is a sign, two digits of seconds and one of tenths: "+012" gives "+1.2".
            // Blank, "0000" and "9999" leave the cell empty.
            if (!trimmed.empty() && trimmed != "9999" && trimmed != "0000" && diff.size() == 4)
                row[Chakusa] = std::string(diff.substr(0, 1)) + std::to_string(StrToIntDef(diff.substr(1, 2), 0)) +
                               "." + std::string(diff.substr(3, 1));
            if (kubun == "7") {
                FormatWinOddsNinki(RecSE::Date.Of(se), RecSE::Odds.Of(se), RecSE::Ninki.Of(se), RecSE::IJyoCD.Of(se),
                                   row[Odds], row[Ninki]);
                row[Syokin] = FormatMoney(StrToInt64Def(RecSE::Honsyokin.Of(se), 0) * 100);
            }
            const int weight = ParseNumberByKind(RecSE::HinsyuCD.Of(se), RecSE::BaTaijyu.Of(se), 0);
            if (weight != 0) row[Bataiju] = std::to_string(weight);

            // The race is looked up by date, course and race number. If it is not found, the row
            // is still added with the cells taken from the runner record, and its DataKubun stays
            // empty.
            const std::string raceKey = std::string(RecRace::DateJyo.Of(se)) + std::string(RecSE::RaceNum.Of(se));
            const std::int64_t raRow = FRs->FindRA(raceKey);
            if (raRow >= 0 && FRs->ReadRA(raRow, ra) == 0) {
                const std::string_view course = RecRA::JyoCD.Of(ra);
                if (StrToIntDef(course, 0) >= 11)
                    row[Joken] = JokenShortText(RecRA::JyokenName.Of(ra));
                else
                    RaceClassTextFromChars(RecRA::Date.Of(ra), RecRA::JyokenCDYoungest.Of(ra), row[Joken]);
                row[RaceName] = Text(ra, RecRA::Ryakusyo10);
                RaceShubetsuToText(Num(ra, RecRA::SyubetuCD), row[Shubetsu]);
                row[Tosu] = NumText(ra, RecRA::SyussoTosu);
                const int track = Num(ra, RecRA::TrackCD);
                TrackCodeToSurfaceText(track, row[Track]);
                row[Kyori] = NumText(ra, RecRA::Kyori);
                TenkoToText(Num(ra, RecRA::TenkoCD), row[Tenko]);
                // The two kinds of course store carried weight differently: decimal tenths here,
                // so 550 gives "55.0", but hexadecimal for Banei, where "2F8" gives "760". The
                // column title follows, since Banei shows track moisture in place of the going.
                if (!IsBaneiCourse(course)) {
                    std::snprintf(buf, sizeof buf, "%.1f", Num(se, RecSE::Futan) / 10.0);
                    row[Kinryo] = buf;
                    jyotaiTitle = "状態";
                    BabaToText(Num(ra, (track < 10 || track >= 23) ? RecRA::DirtBabaCD : RecRA::SibaBabaCD),
                               row[Jyotai]);
                    if (!stopped) {
                        const std::string_view a3f = RecSE::HaronTimeL3.Of(se);
                        if (a3f != "000" && a3f.size() == 3)
                            row[A3F] = std::string(a3f.substr(0, 2)) + "." + std::string(a3f.substr(2, 1));
                        row[Tukajun] = FormatCornerOrder(RecSE::Jyuni1c.Of(se), RecSE::Jyuni2c.Of(se),
                                                         RecSE::Jyuni3c.Of(se), RecSE::Jyuni4c.Of(se));
                    }
                } else {
                    row[Kinryo] = std::to_string(HexToIntDef(RecSE::Futan.Of(se), 0));
                    jyotaiTitle = "水分";
                    // Hexadecimal tenths: "1F" is 31 and shows as "3.1". Zero leaves the cell
                    // empty.
                    const int moisture = HexToIntDef(RecRA::BabaPair.Of(ra), 0);
                    if (moisture != 0) {
                        std::snprintf(buf, sizeof buf, "%.1f", moisture / 10.0);
                        row[Jyotai] = buf;
                    }
                }
                row[DataKubun] = std::string(RecRA::DataKubun.Of(ra));
            }
            rows.push_back(std::move(row));
        }
    } catch (...) {
        // Closes the race store before passing the exception on, so it does not stay open.
        FRs->CloseRA();
        throw;
    }
    FRs->CloseRA();
    return 0;
}

// Relies on the race's own DataKubun, which FillSeiseki copies last; a row whose race was not
// found is therefore not taken as overseas.
bool IsOverseasSeisekiRow(const TSeisekiRow& row)
{
    return row[SeisekiCol::DataKubun] == "B";
}

// Turns a shown row back into the parts of a race key: "2024/05/01" becomes "20240501" and race
// "5" becomes "05", as FillSeiseki dropped the leading zero. For an overseas run the outputs are
// left untouched.
bool SeisekiRowRace(const TSeisekiRow& row, std::string& date, std::string& jyoCD, std::string& raceNum)
{
    if (IsOverseasSeisekiRow(row)) return false;
    date.clear();
    for (char c : row[SeisekiCol::Date])
        if (c != '/') date += c;
    jyoCD = row[SeisekiCol::JyoCD];
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2d", StrToIntDef(row[SeisekiCol::RaceNum], 0));
    raceNum = buf;
    return date.size() == 8 && jyoCD.size() == 2;
}

namespace
{
// "0523" gives "52.3", a lap "125" gives "12.5".
std::string HanroTotal(std::string_view f)
{
    return f.size() == 4 ? std::string(f.substr(1, 2)) + "." + std::string(f.substr(3, 1)) : std::string();
}

std::string HanroLap(std::string_view f)
{
    return f.size() == 3 ? std::string(f.substr(0, 2)) + "." + std::string(f.substr(2, 1)) : std::string();
}
} // namespace

int TKyosobaProfile::FillHanro(std::string_view kettoNum, std::vector<std::array<std::string, 8>>& rows)
{
    rows.clear();
    // The first four characters of the number select the training store, so a shorter number is
    // refused before substr.
    if (!FRs || kettoNum.size() < 4) return -902;
    if (int r = FRs->OpenHC(kettoNum.substr(0, 4))) return r;
    std::string key(kettoNum.substr(0, 10));
    key += "000000000000";
    const int r = FRs->ListHC(key);
    // The list is copied before CloseHC, so the rows do not depend on what the read layer does
    // with it afterwards. The code is tested after closing, so a failed listing closes the store
    // too.
    const std::vector<std::string> list = FRs->ResultList;
    FRs->CloseHC();
    if (r != 0) return r;
    static const char* const Minus = "－";
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const std::string_view hc = *it;
        auto f = [&](std::size_t offset, std::size_t width) { return TRecordField{offset, width}.Of(hc); };
        std::array<std::string, 8> row;
        row[0] = std::string(f(12, 4)) + "/" + std::string(f(16, 2)) + "/" + std::string(f(18, 2));
        row[1] = std::string(f(20, 2)) + ":" + std::string(f(22, 2));
        // The default of -1 keeps an unreadable code apart from a stored 0.
        TozaiToText(StrToIntDef(f(11, 1), -1), row[2]);
        // Totals of 4 bytes at 34, 41 and 48 are each followed by a 3-byte lap at 38, 45 and 52.
        // The last lap at 55 has no total of its own, so it ends this joined text and also fills
        // the last cell.
        row[3] = HanroTotal(f(34, 4)) + Minus + HanroTotal(f(41, 4)) + Minus + HanroTotal(f(48, 4)) + Minus +
                 HanroLap(f(55, 3));
        row[4] = HanroLap(f(38, 3));
        row[5] = HanroLap(f(45, 3));
        row[6] = HanroLap(f(52, 3));
        row[7] = HanroLap(f(55, 3));
        rows.push_back(std::move(row));
    }
    return 0;
}
