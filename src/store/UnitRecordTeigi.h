#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// The records of the two data services as the program stores them: one table of the
// kinds it keeps, and typed accessors over the record bytes. Records are CP932 byte
// strings; positions count from 0 and lengths include the final CR LF.

// One fixed-width field of a record: (offset, width).
struct TRecordField
{
    std::size_t Offset;
    std::size_t Width;

    // The field's bytes; a record too short for the field gives what is there.
    constexpr std::string_view Of(std::string_view rec) const
    {
        if (Offset >= rec.size()) return {};
        return rec.substr(Offset, Width);
    }
    // True when the whole field is present and holds ASCII digits only.
    bool IsDigits(std::string_view rec) const;
    // The field as a number; blanks or damage give the default.
    long long AsInt(std::string_view rec, long long def = 0) const;
};

// Which data kubun values make a kind store the record.
enum class TKubunRule
{
    Indexed,   // "0" withdraws; every other byte lets the record through
    Digit1To9, // only one digit "1" to "9" is stored
    Any,       // stored whatever the data kubun (DM, TM, realtime kinds)
};

// Services that deliver a kind.
enum TServiceMask : unsigned
{
    svJV = 1,
    svNV = 2,
};

struct TRecordKind
{
    const char* Kind;    // two characters, "RA", "O1"
    unsigned Services;   // TServiceMask bits
    std::size_t Length;  // record bytes with CR LF; 0 for the realtime kinds
    const char* Caption; // entry of the import window's kind list (UTF-8); "" for realtime
    TKubunRule Kubun;
    bool Indexed;         // kept with an index file (UM, RA, SE, HR, HN, SK, NU)
    bool Realtime;        // WE, AV, JC, TC, CC, WH: stored as realtime text lines
    TRecordField Keys[6]; // key fields used by the program, in key order
    std::size_t KeyCount;

    std::span<const TRecordField> KeyFields() const { return {Keys, KeyCount}; }
    // The kind's key fields of a record joined in order.
    std::string Key(std::string_view rec) const;
};

// Every kind the program keeps.
std::span<const TRecordKind> RecordKinds();
// The kind of that name, or nullptr when the program does not keep it.
const TRecordKind* FindRecordKind(std::string_view kind);

// Lengths of the program's own records.
inline constexpr std::size_t SankuRecordLength = 4694; // offspring record of the SK1 year files
inline constexpr std::size_t HSMarketRecordLength = 128;

// Common header of every record.
namespace RecHeader {
inline constexpr TRecordField RecordSpec{0, 2};
inline constexpr TRecordField DataKubun{2, 1};
inline constexpr TRecordField MakeDate{3, 8};
} // namespace RecHeader

// Race identification shared by every race-bound kind.
namespace RecRace {
inline constexpr TRecordField Year{11, 4};
inline constexpr TRecordField MonthDay{15, 4};
inline constexpr TRecordField Month{15, 2};
inline constexpr TRecordField Day{17, 2};
inline constexpr TRecordField Date{11, 8};
inline constexpr TRecordField DateJyo{11, 10}; // the date and the racecourse
inline constexpr TRecordField JyoCD{19, 2};
inline constexpr TRecordField Kaiji{21, 2};
inline constexpr TRecordField Nichiji{23, 2};
inline constexpr TRecordField RaceNum{25, 2};
} // namespace RecRace

// Race record (RA), the fields the race views read.
namespace RecRA {
inline constexpr TRecordField DataKubun{2, 1};
inline constexpr TRecordField Date{11, 8};
inline constexpr TRecordField JyoCD{19, 2};
inline constexpr TRecordField Kaiji{21, 2};
inline constexpr TRecordField Nichiji{23, 2};
inline constexpr TRecordField RaceNum{25, 2};
inline constexpr TRecordField Hondai{32, 60};
inline constexpr TRecordField Ryakusyo10{572, 20};
inline constexpr TRecordField Ryakusyo6{592, 12};
inline constexpr TRecordField Nkai{611, 3}; // edition of a graded race
inline constexpr TRecordField GradeCD{614, 1};
inline constexpr TRecordField SyubetuCD{616, 2};
inline constexpr TRecordField KigoCD{618, 3};
inline constexpr TRecordField JyuryoCD{621, 1};
inline constexpr TRecordField JyokenCDYoungest{634, 3};
inline constexpr TRecordField JyokenName{637, 60};
inline constexpr TRecordField Kyori{697, 4};
inline constexpr TRecordField TrackCD{705, 2};
inline constexpr TRecordField CourseKubun{709, 2};
inline constexpr TRecordField HassoTime{873, 4};
inline constexpr TRecordField TorokuTosu{881, 2};
inline constexpr TRecordField SyussoTosu{883, 2};
inline constexpr TRecordField TenkoCD{887, 1};
inline constexpr TRecordField SibaBabaCD{888, 1};
inline constexpr TRecordField DirtBabaCD{889, 1};
inline constexpr TRecordField BabaPair{888, 2}; // a Banei track's moisture, hexadecimal tenths
// Main prize of places 1 to 5 (units of 100 yen), laps 1 to 25 (tenths), corners 1 to 4.
constexpr TRecordField Honsyokin(int place) { return {713 + 8 * static_cast<std::size_t>(place - 1), 8}; }
constexpr TRecordField LapTime(int lap) { return {890 + 3 * static_cast<std::size_t>(lap - 1), 3}; }
constexpr TRecordField CornerNo(int corner) { return {981 + 72 * static_cast<std::size_t>(corner - 1), 1}; }
constexpr TRecordField CornerJyuni(int corner) { return {983 + 72 * static_cast<std::size_t>(corner - 1), 70}; }
} // namespace RecRA

// Runner record (SE; SD is the same record filed by race date).
namespace RecSE {
inline constexpr TRecordField DataKubun{2, 1};
inline constexpr TRecordField Date{11, 8};
inline constexpr TRecordField JyoCD{19, 2};
inline constexpr TRecordField RaceNum{25, 2};
inline constexpr TRecordField Wakuban{27, 1};
inline constexpr TRecordField Umaban{28, 2};
inline constexpr TRecordField KettoNum{30, 10};
inline constexpr TRecordField Bamei{40, 36};
inline constexpr TRecordField UmaKigoCD{76, 2};
inline constexpr TRecordField SexCD{78, 1};
inline constexpr TRecordField HinsyuCD{79, 1}; // "A" to "I": Banei, weights in hexadecimal
inline constexpr TRecordField KeiroCD{80, 2};
inline constexpr TRecordField Barei{82, 2};
inline constexpr TRecordField ChokyosiCode{85, 5};
inline constexpr TRecordField SyozokuCD{84, 1};
inline constexpr TRecordField ChokyosiRyakusyo{90, 8};
inline constexpr TRecordField BanusiKey{98, 70}; // code and name
inline constexpr TRecordField BanusiName{104, 64};
inline constexpr TRecordField Fukusyoku{168, 60};
inline constexpr TRecordField Futan{288, 3};
inline constexpr TRecordField Blinker{294, 1};
inline constexpr TRecordField KisyuCode{296, 5};
inline constexpr TRecordField KisyuRyakusyo{306, 8};
inline constexpr TRecordField MinaraiCD{322, 1};
inline constexpr TRecordField BaTaijyu{324, 3};
inline constexpr TRecordField ZogenFugo{327, 1};
inline constexpr TRecordField ZogenSa{328, 3};
inline constexpr TRecordField IJyoCD{331, 1};
inline constexpr TRecordField NyusenJyuni{332, 2};
inline constexpr TRecordField KakuteiJyuni{334, 2};
inline constexpr TRecordField Time{338, 4};
inline constexpr TRecordField Jyuni1c{351, 2};
inline constexpr TRecordField Jyuni2c{353, 2};
inline constexpr TRecordField Jyuni3c{355, 2};
inline constexpr TRecordField Jyuni4c{357, 2};
inline constexpr TRecordField Odds{359, 4};
inline constexpr TRecordField Ninki{363, 2};
inline constexpr TRecordField Honsyokin{365, 8};  // units of 100 yen
inline constexpr TRecordField Fukasyokin{373, 8}; // units of 100 yen
inline constexpr TRecordField HaronTimeL3{390, 3};
inline constexpr TRecordField TimeDiff{531, 4};
// Margin codes 1 to 3; first-place horses 1 to 3 (pedigree number 10, name 36).
constexpr TRecordField ChakusaCD(int i) { return {342 + 3 * static_cast<std::size_t>(i - 1), 3}; }
constexpr TRecordField ChakuUmaKettoNum(int i) { return {393 + 46 * static_cast<std::size_t>(i - 1), 10}; }
constexpr TRecordField ChakuUmaBamei(int i) { return {403 + 46 * static_cast<std::size_t>(i - 1), 36}; }
} // namespace RecSE

// Payout record (HR). Each payout kind is a run of entries of one width: the numbers,
// the amount (9 digits) and the popularity.
struct THRPayKind
{
    std::size_t Offset;
    int Count;
    std::size_t Width;
    std::size_t KumiWidth;  // horse or frame numbers
    std::size_t NinkiWidth; // popularity

    constexpr TRecordField Entry(int i) const { return {Offset + Width * static_cast<std::size_t>(i), Width}; }
    constexpr TRecordField Kumi(int i) const { return {Entry(i).Offset, KumiWidth}; }
    constexpr TRecordField Pay(int i) const { return {Entry(i).Offset + KumiWidth, 9}; }
    constexpr TRecordField Ninki(int i) const { return {Entry(i).Offset + KumiWidth + 9, NinkiWidth}; }
};

namespace RecHR {
inline constexpr TRecordField TorokuTosu{27, 2};
inline constexpr TRecordField FuseirituFlag{49, 9};
inline constexpr TRecordField HenkanUma{58, 28};
inline constexpr TRecordField HenkanWaku{86, 8};
inline constexpr TRecordField HenkanDoWaku{94, 8};
inline constexpr THRPayKind Tansyo{102, 3, 13, 2, 2};
inline constexpr THRPayKind Fukusyo{141, 5, 13, 2, 2};
inline constexpr THRPayKind Wakuren{206, 3, 13, 2, 2};
inline constexpr THRPayKind Umaren{245, 3, 16, 4, 3};
inline constexpr THRPayKind Wide{293, 7, 16, 4, 3};
inline constexpr THRPayKind Umatan{453, 6, 16, 4, 3};
inline constexpr THRPayKind Sanrenpuku{549, 3, 18, 6, 3};
inline constexpr THRPayKind Sanrentan{603, 6, 19, 6, 4};
// Bet types 1 to 8 in order.
inline constexpr THRPayKind PayKinds[8] = {Tansyo, Fukusyo, Wakuren, Umaren, Wide, Umatan, Sanrenpuku, Sanrentan};
} // namespace RecHR

// Central horse record; the local horse record (NU) has these fields at the same places.
namespace RecUM {
inline constexpr TRecordField KettoNum{11, 10};
inline constexpr TRecordField DeleteDate{30, 8}; // "00000000" while registered centrally
inline constexpr TRecordField BirthDate{38, 8};
inline constexpr TRecordField BirthYear{38, 4};
inline constexpr TRecordField BirthMonth{42, 2};
inline constexpr TRecordField Bamei{46, 36};
inline constexpr TRecordField ZaikyuFlag{178, 1};
inline constexpr TRecordField UmaKigoCD{198, 2};
inline constexpr TRecordField SexCD{200, 1};
inline constexpr TRecordField KeiroCD{202, 2};
// The three-generation block: 14 slots of breeding number (10) and name (36) from 204.
constexpr TRecordField SlotName(int k) { return {214 + 46 * static_cast<std::size_t>(k), 36}; }
inline constexpr TRecordField FatherName{214, 36};
inline constexpr TRecordField MotherName{260, 36};
inline constexpr TRecordField FatherFatherName{306, 36};
inline constexpr TRecordField MotherFatherName{398, 36};
inline constexpr TRecordField MotherMotherName{444, 36};
inline constexpr TRecordField DamBreedingNum{250, 10};
inline constexpr TRecordField SyozokuCD{848, 1};
inline constexpr TRecordField ChokyosiCode{849, 5};
inline constexpr TRecordField ChokyosiRyakusyo{854, 8};
inline constexpr TRecordField RegionName{862, 20}; // the local region of affiliation 3
inline constexpr TRecordField BreederKey{882, 80}; // code and name
inline constexpr TRecordField BreederName{890, 72};
inline constexpr TRecordField SanchiName{962, 20};
inline constexpr TRecordField BanusiCode{982, 6};
inline constexpr TRecordField BanusiKey{982, 70}; // code and name
inline constexpr TRecordField BanusiName{988, 64};
inline constexpr TRecordField HonSyokinHeichi{1052, 9}; // units of 100 yen
inline constexpr TRecordField SyutokuSyokin{1088, 9};   // units of 100 yen; central only
} // namespace RecUM

namespace RecNU {
inline constexpr TRecordField HorseNum{11, 10};
inline constexpr TRecordField DamBreedingNum{250, 10};
inline constexpr TRecordField HonSyokinHeichi{1052, 9};
} // namespace RecNU

namespace RecHN {
inline constexpr TRecordField BreedingNum{11, 10};
} // namespace RecHN

namespace RecSK {
inline constexpr TRecordField KettoNum{11, 10};
inline constexpr TRecordField BirthYear{21, 4};
} // namespace RecSK

// The program's own offspring record: the pedigree number, then the service's SK
// record from its first byte, so an SK field at p lies at p + 10; the pedigree block
// from 96 and the market part from 4494 (see store/UnitSankuRecord.h).
namespace RecSanku {
inline constexpr TRecordField OwnKettoNum{0, 10};
inline constexpr TRecordField DataKubun{12, 1};
inline constexpr TRecordField MakeDate{13, 8};
inline constexpr TRecordField KettoNum{21, 10};
inline constexpr TRecordField BirthYear{31, 4};
inline constexpr TRecordField BirthYear2{33, 2}; // the last two digits
inline constexpr TRecordField BirthDate{31, 8};
inline constexpr TRecordField BirthMonth{35, 2};
inline constexpr TRecordField BirthDay{37, 2};
inline constexpr TRecordField SexCD{39, 1};
inline constexpr TRecordField KeiroCD{41, 2};
inline constexpr TRecordField BreederCode{48, 8};
inline constexpr TRecordField SanchiName{56, 20};
inline constexpr TRecordField FatherNum{76, 10};
inline constexpr TRecordField MotherNum{86, 10};
// Pedigree slot k of the first three generations (0 sire, 1 dam, the parents of k in
// 2k + 2 and 2k + 3, up to 13): 153 bytes each from 96.
constexpr std::size_t SlotOffset(int k) { return 96 + 153 * static_cast<std::size_t>(k); }
constexpr TRecordField SlotBreedingNum(int k) { return {SlotOffset(k), 10}; }
constexpr TRecordField SlotName(int k) { return {SlotOffset(k) + 10, 36}; }
constexpr TRecordField SlotBirthYear(int k) { return {SlotOffset(k) + 126, 4}; }
constexpr TRecordField SlotKeiroCD(int k) { return {SlotOffset(k) + 130, 2}; }
constexpr TRecordField SlotSanchiName(int k) { return {SlotOffset(k) + 132, 20}; }
inline constexpr TRecordField FatherName = SlotName(0);
inline constexpr TRecordField MotherName = SlotName(1);
inline constexpr TRecordField MarketKettoNum{4505, 10};
inline constexpr TRecordField MarketName{4585, 80};
inline constexpr TRecordField SaleAge{4681, 1};
inline constexpr TRecordField SalePrice{4682, 10}; // yen
} // namespace RecSanku

namespace RecKS {
inline constexpr TRecordField Code{11, 5};
inline constexpr TRecordField SyozokuCD{230, 1};
inline constexpr TRecordField SyozokuRegion{231, 20};
inline constexpr TRecordField ChokyosiRyakusyo{256, 8};
} // namespace RecKS

namespace RecCH {
inline constexpr TRecordField Code{11, 5};
inline constexpr TRecordField SyozokuCD{194, 1};
inline constexpr TRecordField SyozokuRegion{195, 20};
} // namespace RecCH

namespace RecBN {
inline constexpr TRecordField Code{11, 6};
inline constexpr TRecordField Name{81, 64};
} // namespace RecBN

namespace RecBR {
inline constexpr TRecordField Code{11, 8};
inline constexpr TRecordField Name{91, 72};
} // namespace RecBR

namespace RecBT {
inline constexpr TRecordField BreedingNum{11, 10};
} // namespace RecBT

namespace RecHC {
inline constexpr TRecordField TresenKubun{11, 1};
inline constexpr TRecordField ChokyoDate{12, 8};
inline constexpr TRecordField ChokyoTime{20, 4};
inline constexpr TRecordField KettoNum{24, 10};
} // namespace RecHC

namespace RecOdds {
inline constexpr TRecordField HappyoTime{27, 8}; // month, day, hour, minute
inline constexpr TRecordField DataKubun{2, 1};   // "4" or "5" once the odds are final
inline constexpr TRecordField JyoCD{19, 2};
inline constexpr TRecordField RaceNum{25, 2};
inline constexpr std::size_t HatubaiFlag = 39; // sale flag; O1 has three (win, place, bracket)
} // namespace RecOdds

// One part of an odds line: a run of entries of one width from an offset.
struct TOddsPart
{
    std::size_t Offset;
    int Count;
    std::size_t Width;

    constexpr TRecordField Entry(int i) const { return {Offset + Width * static_cast<std::size_t>(i), Width}; }
};

// The odds lines O1 to O6 (win, place and bracket in O1; one bet type in each other).
namespace RecOddsLine {
inline constexpr TOddsPart Tansyo{43, 28, 8};
inline constexpr TOddsPart Fukusyo{267, 28, 12};
inline constexpr TOddsPart Wakuren{603, 36, 9};
inline constexpr TOddsPart Umaren{40, 153, 13};
inline constexpr TOddsPart Wide{40, 153, 17};
inline constexpr TOddsPart Umatan{40, 306, 13};
inline constexpr TOddsPart Sanrenpuku{40, 816, 15};
inline constexpr TOddsPart Sanrentan{40, 4896, 17};
} // namespace RecOddsLine

// Realtime lines (the records of the realtime kinds without CR LF).
namespace RecRT {
inline constexpr TRecordField DataKubun{2, 1};
inline constexpr TRecordField JyoCD{19, 2};
inline constexpr TRecordField RaceNum{25, 2};
// WE: weather and going.
inline constexpr TRecordField WEHappyoHour{29, 2};
inline constexpr TRecordField WEHappyoMinute{31, 2};
inline constexpr TRecordField WEHenkoID{33, 1};
inline constexpr TRecordField WETenkoCD{34, 1};
inline constexpr TRecordField WESibaBabaCD{35, 1};
inline constexpr TRecordField WEDirtBabaCD{36, 1};
inline constexpr TRecordField WEBabaPair{35, 2};
// TC: start time; CC: distance and track.
inline constexpr TRecordField TCHassoTime{35, 4};
inline constexpr TRecordField CCKyori{35, 4};
inline constexpr TRecordField CCTrackCD{39, 2};
// AV: a scratching (data kubun 1 cancelled, 2 excluded).
inline constexpr TRecordField AVUmaban{35, 2};
// WH: 18 runner blocks of 45 bytes; fields within a block.
inline constexpr std::size_t WHBlockOffset = 35;
inline constexpr std::size_t WHBlockWidth = 45;
inline constexpr int WHBlockCount = 18;
inline constexpr TRecordField WHBlockUmaban{0, 2};
inline constexpr TRecordField WHBlockBaTaijyu{38, 3};
inline constexpr TRecordField WHBlockZogenFugo{41, 1};
inline constexpr TRecordField WHBlockZogenSa{42, 3};
// JC: a jockey change.
inline constexpr TRecordField JCUmaban{35, 2};
inline constexpr TRecordField JCFutan{73, 3};
inline constexpr TRecordField JCKisyuCode{76, 5};
inline constexpr TRecordField JCKisyuName{81, 34};
} // namespace RecRT

namespace RecRC {
inline constexpr TRecordField Year{12, 4};
inline constexpr TRecordField MonthDay{16, 4};
inline constexpr TRecordField JyoCD{20, 2};
inline constexpr TRecordField RaceNum{26, 2};
} // namespace RecRC

namespace RecJG {
inline constexpr TRecordField KettoNum{27, 10};
inline constexpr TRecordField ShutsubaTohyoJun{73, 3};
} // namespace RecJG

namespace RecHS {
inline constexpr TRecordField MarketCode{45, 6};
inline constexpr TRecordField MarketHost{51, 40};
inline constexpr TRecordField MarketName{91, 80};
} // namespace RecHS

namespace RecCS {
inline constexpr TRecordField JyoCD{11, 2};
inline constexpr TRecordField Kyori{13, 4};
inline constexpr TRecordField TrackCD{17, 2};
inline constexpr TRecordField KaishuDate{19, 8};
} // namespace RecCS

namespace RecWF {
inline constexpr TRecordField Date{11, 8};
} // namespace RecWF

namespace RecNR {
inline constexpr TRecordField Date{11, 8};
inline constexpr TRecordField JyoCD{19, 2};
inline constexpr TRecordField TestNum{21, 2};
inline constexpr TRecordField Kyori{24, 4};
inline constexpr TRecordField TrackCD{32, 2};
inline constexpr TRecordField SibaBabaCD{55, 1};
inline constexpr TRecordField DirtBabaCD{56, 1};
} // namespace RecNR

namespace RecNS {
inline constexpr TRecordField Date{11, 8};
inline constexpr TRecordField JyoCD{19, 2};
inline constexpr TRecordField TestNum{21, 2};
inline constexpr TRecordField Umaban{23, 2};
inline constexpr TRecordField HorseNum{25, 10};
inline constexpr TRecordField Jyuni{127, 2};
inline constexpr TRecordField HaronTimeL3{167, 3};
} // namespace RecNS

// The record a control hands over in a larger buffer: everything before the first NUL.
std::string_view RecordText(const char* buffer, std::size_t size);
std::string_view RecordText(std::string_view buffer);

// The program's 12-character race key: year, month-day, course code, race number.
std::string RaceKeyOf(std::string_view rec);

// The data kubun (byte 2) is "0": the service withdraws the record.
bool IsWithdrawn(std::string_view rec);
// Whether a record of this kind with its data kubun is to be stored at all.
bool AcceptsDataKubun(const TRecordKind& kind, std::string_view rec);
// A record of kind "A": a local race delivered by the central service.
bool IsChihouByJV(std::string_view rec);
