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
inline constexpr TRecordField Date{11, 8};
inline constexpr TRecordField JyoCD{19, 2};
inline constexpr TRecordField Kaiji{21, 2};
inline constexpr TRecordField Nichiji{23, 2};
inline constexpr TRecordField RaceNum{25, 2};
} // namespace RecRace

namespace RecSE {
inline constexpr TRecordField Umaban{28, 2};
inline constexpr TRecordField KettoNum{30, 10};
} // namespace RecSE

namespace RecUM {
inline constexpr TRecordField KettoNum{11, 10};
inline constexpr TRecordField DamBreedingNum{250, 10};
inline constexpr TRecordField SyozokuCD{848, 1};
inline constexpr TRecordField HonSyokinHeichi{1052, 9}; // units of 100 yen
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
// record from its first byte, so an SK field at p lies at p + 10.
namespace RecSanku {
inline constexpr TRecordField OwnKettoNum{0, 10};
inline constexpr TRecordField DataKubun{12, 1};
inline constexpr TRecordField KettoNum{21, 10};
inline constexpr TRecordField BirthYear{31, 4};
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
} // namespace RecOdds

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
} // namespace RecNR

namespace RecNS {
inline constexpr TRecordField Date{11, 8};
inline constexpr TRecordField JyoCD{19, 2};
inline constexpr TRecordField TestNum{21, 2};
inline constexpr TRecordField Umaban{23, 2};
inline constexpr TRecordField HorseNum{25, 10};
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
