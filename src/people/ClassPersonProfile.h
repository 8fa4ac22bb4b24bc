#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/UnitRecordTeigi.h"

class TReadStructure;

// What the person windows share: dates, counts and headings of the person masters.
namespace PersonText {
// The heading cells of the label grids: the text between these tags is drawn blue.
inline constexpr const char* BlueOpen = "<font color=\"#0000ff\">";
inline constexpr const char* BlueClose = "</font>";
std::string Blue(const std::string& text);

// An 8-character yyyymmdd field as a valid date; false when it is none.
bool ReadDate(std::string_view yyyymmdd, std::chrono::year_month_day& out);
// Today's date (local time).
std::chrono::year_month_day Today();

// "   3-   2-   1-    3/    9( 33.3%/ 55.6%/ 66.7%)" of a 36-character count group.
std::string FormatChakuKaisu(std::string_view group);
// The owners' and breeders' line: all six counts, "着外" the sixth alone.
std::string FormatChakuKaisu6(std::string_view group);
// A prize field in hundreds of yen as "%8d万円" (ten-thousands of yen).
std::string FormatManYen(std::string_view prize);
// "yyyy年mm月dd日(nn歳)", or "不明".
std::string BirthDateText(std::string_view birth, const std::chrono::year_month_day& today);
// "yyyy年(n年目)", "yyyy年" for a withdrawn licence, or "不明".
std::string IssueYearText(std::string_view issue, std::string_view withdrawal, const std::chrono::year_month_day& today);
// "yyyy年mm月dd日" of the characters as they stand.
std::string MakeDateText(std::string_view yyyymmdd);
} // namespace PersonText

// The jockey and trainer profiles: one description of each master pair.
struct TKisyuInfoKind
{
    bool Jockey;
    const char* CaptionPrefix;
    TRecordField Kana;
    std::size_t JRABlocks[3]; // current year, previous year, career
    std::size_t NARBlocks[3];
    int (TReadStructure::*OpenJRA)();
    int (TReadStructure::*SearchJRA)(std::string_view, std::string&);
    int (TReadStructure::*CloseJRA)();
    int (TReadStructure::*OpenNAR)();
    int (TReadStructure::*SearchNAR)(std::string_view, std::string&);
    int (TReadStructure::*CloseNAR)();
    std::size_t JRALength;
    std::size_t NARLength;
};
extern const TKisyuInfoKind KisyuInfoKind;
extern const TKisyuInfoKind ChokyosiInfoKind;

// The racecourses and distance bands of the year blocks.
extern const std::array<const char*, 10> JRAJyoName;
extern const std::array<const char*, 33> NARJyoName;
extern const std::array<const char*, 6> KyoriName;

using TLabelRow = std::array<std::string, 2>;

// One page ("中央" or "地方") of a jockey or trainer profile, as shown (UTF-8).
struct TKisyuInfoPage
{
    std::string Caption, NameKana, NameKanji, Birth, IssueYear, Syozoku, Sikaku, MakeDate;
    std::string HeichiRuikei, SyogaiRuikei, HonnenHeading, ZennenHeading;
    std::vector<TLabelRow> HonnenJyo, ZennenJyo, HonnenKyori, ZennenKyori;
};

// Fills a page from the master of its side; 0, or the open or search code (the page
// is then hidden). The other master is opened too, for the affiliation.
int LoadKisyuInfoPage(const TKisyuInfoKind& kind, TReadStructure& rs, std::string_view code, bool local,
                      const std::chrono::year_month_day& today, TKisyuInfoPage& page);

// The owner and breeder profiles.
struct TBanusiInfoKind
{
    bool Owner;
    const char* CaptionPrefix;
    const char* CodeTitle;
    TRecordField Code, NameCo, Name, Kana, Eng;
    TRecordField Address; // width 0: none
    std::size_t JRABlock, NARBlock;
    int (TReadStructure::*OpenJRA)();
    int (TReadStructure::*SearchJRA)(std::string_view, std::string&);
    int (TReadStructure::*CloseJRA)();
    int (TReadStructure::*OpenNAR)();
    int (TReadStructure::*SearchNAR)(std::string_view, std::string&);
    int (TReadStructure::*CloseNAR)();
};
extern const TBanusiInfoKind BanusiInfoKind;
extern const TBanusiInfoKind SeisansyaInfoKind;

struct TBanusiInfoPage
{
    std::string Caption, NameKana, NameCo, NameEng, Code, MakeDate, Syozai;
    // Racing colours in their slots (text as stored, UTF-8), slot 1 first.
    std::array<std::string, 2> FukuText;
    std::vector<std::array<std::string, 3>> Rows;
};

// Fills a page; the key is the code and the name as the master stores them.
int LoadBanusiInfoPage(const TBanusiInfoKind& kind, TReadStructure& rs, std::string_view key, bool local,
                       TBanusiInfoPage& page, std::array<std::string, 2>* fukuRaw = nullptr);
