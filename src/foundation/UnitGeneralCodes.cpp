/*
 * Translates the numeric and one-character codes of horse racing records into Japanese display
 * text, and in a few cases text or foreign codes back into codes. Most functions parse the code,
 * look it up in a constexpr table and hand the result to PutOr, which writes a fallback for
 * unknown codes, or to PutIfFound, which leaves the caller's text alone. Codes passed as text go
 * through StrToIntDef, whose default decides where unreadable input ends up. Running style,
 * combination counts and bet masks are computed instead of looked up. The tables are built at
 * compile time, and the one piece of outside state read is Config.
 */
#include "foundation/UnitGeneralCodes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"

namespace {

// Code is an int so that the same pair serves numeric codes and character codes; 'A' simply
// becomes index 65.
struct TCodeText
{
    int Code;
    const char* Text;
};

// A code book keyed by a small number (or a character): direct indexing, no search.
template <std::size_t N> struct TCodeTable
{
    // Slots without an entry stay null. That differs from an entry with an empty text, which is a
    // known code shown as nothing.
    std::array<const char*, N> Texts{};

    // N must exceed the highest code, so codes up to 59 need a table of 60. In a constexpr table a
    // code beyond N stops the compilation, but a code listed twice silently keeps the later text.
    constexpr TCodeTable(std::initializer_list<TCodeText> entries)
    {
        for (const TCodeText& e : entries)
            Texts[static_cast<std::size_t>(e.Code)] = e.Text;
    }
    // Null covers both a code outside the table and a gap within it, so callers need no range
    // check of their own.
    constexpr const char* Find(int code) const
    {
        return code >= 0 && code < static_cast<int>(N) ? Texts[static_cast<std::size_t>(code)] : nullptr;
    }
};

// Overwrites out in every case, so nothing from an earlier call can remain. The fallback must not
// be null.
void PutOr(std::string& out, const char* text, const char* fallback)
{
    out.assign(text != nullptr ? text : fallback);
}

// An unknown code leaves out as it was, so the caller must preset it or accept the earlier text.
void PutIfFound(std::string& out, const char* text)
{
    if (text != nullptr) out.assign(text);
}

// ---- race class ----------------------------------------------------------------

constexpr int kClassRenameDate = 20190531;

// ---- racecourses ---------------------------------------------------------------

struct TCourse
{
    // Must lie between 0 and 99, because TCourseIndex uses it directly as an array index.
    int Code;
    const char* Name;
    const char* Char;
    bool NameGivesCode; // the name maps back to this code
};

// Some names occur under two codes: 札幌 under 1 and 58, 旭川 under 34 and 84, 帯広 under 33 and 83.
// Only one row of each pair may carry the flag, or the reverse lookup would depend on row order.
constexpr TCourse kCourses[] = {
    {0, "", "外", false},       {1, "札幌", "札", true},    {2, "函館", "函", true},   {3, "福島", "福", true},
    {4, "新潟", "新", true},    {5, "東京", "東", true},    {6, "中山", "中", true},   {7, "中京", "名", true},
    {8, "京都", "京", true},    {9, "阪神", "阪", true},    {10, "小倉", "小", true},  {30, "門別", "門", true},
    {33, "帯広", "帯", false},  {34, "旭川", "旭", true},   {35, "盛岡", "盛", true},  {36, "水沢", "水", true},
    {40, "宇都宮", "宇", true}, {42, "浦和", "浦", true},   {43, "船橋", "船", true},  {44, "大井", "大", true},
    {45, "川崎", "川", true},   {46, "金沢", "金", true},   {47, "笠松", "笠", true},  {48, "名古屋", "古", true},
    {50, "園田", "園", true},   {51, "姫路", "姫", false},  {53, "福山", "福", true},  {54, "高知", "高", true},
    {55, "佐賀", "佐", true},   {56, "荒尾", "荒", true},   {58, "札幌", "札", false}, {80, "春木", "春", true},
    {81, "北見", "北", true},   {82, "岩見沢", "岩", true}, {83, "帯広", "帯", true},  {84, "旭川", "旭", false},
};

// Maps a course code to its row in kCourses, so the rows may stand in any order and lookup needs
// no search. A signed char holds row numbers up to 127.
struct TCourseIndex
{
    std::array<signed char, 100> Slot{};
    constexpr TCourseIndex()
    {
        // Row 0 is a real row, so "no such course" needs a value of its own, and -1 is set before
        // the rows are entered.
        for (auto& s : Slot)
            s = -1;
        for (std::size_t i = 0; i < std::size(kCourses); ++i)
            Slot[static_cast<std::size_t>(kCourses[i].Code)] = static_cast<signed char>(i);
    }
    constexpr const TCourse* Find(int code) const
    {
        // The range tests must stand before the array access, since callers pass defaults such as
        // 999 straight in.
        if (code < 0 || code >= 100 || Slot[static_cast<std::size_t>(code)] < 0) return nullptr;
        return &kCourses[static_cast<std::size_t>(Slot[static_cast<std::size_t>(code)])];
    }
};
constexpr TCourseIndex kCourseIndex;

// The codes are texts because leading zeros count, as in "0304" for course 83. Courses missing
// here, such as 33, come out blank.
constexpr TCodeTable<100> kMovieCodes{
    {30, "3601"}, {35, "1006"}, {36, "1106"}, {42, "1813"}, {43, "1914"}, {44, "2015"}, {45, "2135"}, {46, "2219"},
    {47, "2320"}, {48, "2433"}, {50, "2726"}, {51, "2826"}, {54, "3129"}, {55, "3230"}, {83, "0304"},
};

// The values serve as row numbers in KigoTableOf, so their order must match the rows of the table
// there.
enum TCourseKind
{
    ckJra,
    ckNar,
    ckBanei
};

// Picks the set of symbol tables for a course. Unreadable text becomes 0 and so falls under ckJra,
// as do 1 to 10. Of the two codes for 帯広, 83 gives ckBanei while 33 gives ckNar.
TCourseKind KigoCourseKind(std::string_view course)
{
    const int n = StrToIntDef(course, 0);
    if (n <= 10) return ckJra;
    if (n >= 81 && n <= 84) return ckBanei;
    return ckNar;
}

// ---- tracks --------------------------------------------------------------------

struct TTrack
{
    const char* Text;
    // 1 is turf, 2 dirt, 3 jumps, 4 is used by code 90 alone, and 0 covers the rest, sand
    // included.
    int SurfaceKind;
    // 1 is turf, 2 dirt and 0 neither. Jump tracks count as turf here, although SurfaceKind keeps
    // them apart.
    int TurfDirt;
    const char* Surface;
    const char* Letter;
};

struct TTrackTable
{
    std::array<TTrack, 100> Tracks{};
    constexpr TTrackTable()
    {
        // Unlisted codes get empty texts instead of null pointers, because the track functions
        // assign these fields to a string without a test.
        for (auto& t : Tracks)
            t = {"", 0, 0, "", ""};
        constexpr TTrack turf[] = {{"芝直", 1, 1, "芝", "T"},    {"芝", 1, 1, "芝", "T"},
                                   {"芝外", 1, 1, "芝", "T"},    {"芝内→外", 1, 1, "芝", "T"},
                                   {"芝外→内", 1, 1, "芝", "T"}, {"芝内2周", 1, 1, "芝", "T"},
                                   {"芝外2周", 1, 1, "芝", "T"}};
        Tracks[10] = turf[0];
        // Codes 11 to 16 and 17 to 22 share the same six descriptions: i = 2 fills both 12 and 18
        // with "芝外". The straight course, turf[0], belongs to code 10 only.
        for (int i = 1; i <= 6; ++i) {
            Tracks[static_cast<std::size_t>(10 + i)] = turf[i];
            Tracks[static_cast<std::size_t>(16 + i)] = turf[i];
        }
        Tracks[23] = Tracks[24] = {"ダ", 2, 2, "ダ", "D"};
        Tracks[25] = {"ダ内", 2, 2, "ダ", "D"};
        Tracks[26] = {"ダ外", 2, 2, "ダ", "D"};
        // Sand has 0 in both number fields, so SelectByTurfDirt returns 0 for it instead of the
        // dirt value.
        Tracks[27] = Tracks[28] = {"サ", 0, 0, "サ", "A"};
        Tracks[29] = {"ダ直", 2, 2, "ダ", "D"};
        constexpr const char* jump[] = {"障　芝・襷",    "障　芝→ダ",      "障　芝・左",
                                        "障　芝",        "障　芝・外",     "障　芝・外→内",
                                        "障　芝・内→外", "障　芝・内２周", "障　芝・外２周"};
        // Fills codes 51 to 59 in the order of the texts above, so moving a text changes its code.
        // All nine get TurfDirt 1, even 52, which runs from turf to dirt.
        for (int i = 0; i < 9; ++i)
            Tracks[static_cast<std::size_t>(51 + i)] = {jump[i], 3, 1, "障", "S"};
        Tracks[90] = {"", 4, 0, "", ""};
        // 91 and 92 are the codes AdjustTrackCode puts in place of 11 and 23 for the old Chukyo
        // course.
        Tracks[91] = {"旧芝", 1, 1, "芝", "T"};
        Tracks[92] = {"旧ダ", 2, 2, "ダ", "D"};
    }
    constexpr const TTrack& Find(int code) const
    {
        // Codes out of range fall back to entry 0, which is blank, so callers can use the returned
        // reference without a check.
        return (code >= 0 && code < 100) ? Tracks[static_cast<std::size_t>(code)] : Tracks[0];
    }
};
constexpr TTrackTable kTracks;

// ---- race type, weather, going, weight ------------------------------------------

constexpr TCodeTable<60> kRaceShubetsu{
    {1, "混合２歳"},      {2, "混合３歳"},      {3, "混合４歳"},      {4, "混合３歳上"},    {5, "混合４歳上"},
    {6, "混合５歳上"},    {7, "混合２・３歳"},  {8, "混合３・４歳"},  {9, "混合一般"},      {11, "サラ系２歳"},
    {12, "サラ系３歳"},   {13, "サラ系３歳上"}, {14, "サラ系４歳上"}, {18, "障害３歳上"},   {19, "障害４歳上"},
    {21, "アラ系２歳"},   {22, "アラ系３歳"},   {23, "アラ系３歳上"}, {24, "アラ系４歳上"}, {43, "サラ系４歳"},
    {46, "サラ系５歳上"}, {47, "サラ２・３歳"}, {48, "サラ３・４歳"}, {49, "サラ系一般"},   {53, "アラ４歳"},
    {56, "アラ系５歳上"}, {57, "アラ２・３歳"}, {58, "アラ３・４歳"}, {59, "アラ系一般"},
};

constexpr TCodeTable<7> kTenko{{1, "晴"}, {2, "曇"}, {3, "雨"}, {4, "小雨"}, {5, "雪"}, {6, "小雪"}};
// Code 0 has no entry, here as in the weather table, so it takes the same fallback as an unknown
// code.
constexpr TCodeTable<5> kBaba{{1, "良"}, {2, "稍重"}, {3, "重"}, {4, "不良"}};
constexpr TCodeTable<5> kJuryo{{1, "ハンデ"}, {2, "別定"}, {3, "馬齢"}, {4, "定量"}};

// A blank as wide as one kanji, shown for unknown weather, going and sex where a one-character
// text would stand.
constexpr const char* kFullWidthSpace = "　";

// ---- sex, affiliation, coat colour ------------------------------------------------

constexpr TCodeTable<4> kSexChar{{1, "牡"}, {2, "牝"}, {3, "セ"}};
// Unlike kSexChar this table has an entry for 0, so an unset sex is spelled out here but shown as
// a blank by SexToChar.
constexpr TCodeTable<4> kSexText{{0, "未設定・未整備"}, {1, "牡"}, {2, "牝"}, {3, "セン"}};

constexpr const char* kMiho = "美浦";
constexpr const char* kRitto = "栗東";
constexpr const char* kChiho = "地方";
// Also the text IsForeignSyozoku compares with, so a changed spelling would no longer match texts
// stored earlier.
constexpr const char* kGaikoku = "外国";
// More than a display text: PreferFirstSyozoku recognises an unknown affiliation by it.
constexpr const char* kFumei = "不明";

struct TKeiro
{
    int Code;
    const char* Name;
    // Empty for codes from 30 up, so KeiroToShortText shows nothing for these colours although
    // KeiroToText names them.
    const char* Short;
};
constexpr TKeiro kKeiro[] = {
    {0, "", ""},           {1, "栗毛", "栗毛"},   {2, "栃栗毛", "栃栗"},  {3, "鹿毛", "鹿毛"},
    {4, "黒鹿毛", "黒鹿"}, {5, "青鹿毛", "青鹿"}, {6, "青毛", "青毛"},    {7, "芦毛", "芦毛"},
    {8, "栗粕毛", "栗粕"}, {9, "鹿粕毛", "鹿粕"}, {10, "青粕毛", "青粕"}, {11, "白毛", "白毛"},
    {30, "栗駁毛", ""},    {31, "鹿駁毛", ""},    {32, "青駁毛", ""},     {33, "駁栗毛", ""},
    {34, "駁鹿毛", ""},    {35, "駁青毛", ""},    {36, "月毛", ""},       {37, "川原毛", ""},
    {38, "佐目毛", ""},    {39, "薄墨毛", ""},
};

// The codes leave a gap between 11 and 30, and the table is short, so a plain search is enough.
// Null means that the code isn't listed.
const TKeiro* FindKeiro(int code)
{
    for (const TKeiro& k : kKeiro)
        if (k.Code == code) return &k;
    return nullptr;
}

// ---- registration, ability tests, symbols ---------------------------------------

constexpr TCodeTable<10> kMotikomi{{0, "内国産"}, {1, "持込"}, {2, "輸入内国産扱い"}, {3, "輸入"}, {9, "その他"}};
// The empty text for 0 is deliberate data: through PutIfFound it clears the output, whereas an
// unlisted code would leave the old text standing.
constexpr TCodeTable<4> kTouroku{{0, ""}, {1, "[平･障]"}, {2, "[平地]"}, {3, "[障害]"}};
constexpr TCodeTable<4> kNosiResult{{1, "合格"}, {2, "不合格"}, {3, "不参加"}};
constexpr TCodeTable<4> kNosiReason{{1, "発走調教不良"}, {2, "競走調教不良"}, {3, "タイムオーバー"}};
constexpr TCodeTable<4> kMinarai{{1, "☆"}, {2, "△"}, {3, "▲"}};

// The numbering has gaps, such as 13, 14 and 28 to 30; UmaKigoToText shows these as blank.
constexpr TCodeTable<42> kUmaKigo{
    {1, "(抽)"},      {2, "[抽]"},          {3, "(父)"},          {4, "(市)"},      {5, "(地)"},
    {6, "(外)"},      {7, "(父)(抽)"},      {8, "(父)(市)"},      {9, "(父)(地)"},  {10, "(市)(地)"},
    {11, "(外)(地)"}, {12, "(父)(市)(地)"}, {15, "(招)"},         {16, "(招)(外)"}, {17, "(招)(父)"},
    {18, "(招)(市)"}, {19, "(招)(父)(市)"}, {20, "(父)(外)"},     {21, "[地]"},     {22, "(外)[地]"},
    {23, "(父)[地]"}, {24, "(市)[地]"},     {25, "(父)(市)[地]"}, {26, "[外]"},     {27, "(父)[外]"},
    {31, "(持)"},     {40, "(父)(外)(地)"}, {41, "(父)(外)[地]"},
};

// Margins, sorted by code bytes for a binary search.
struct TChakusa
{
    // Three characters wide, padding included, so a code must arrive untrimmed to match.
    std::string_view Code;
    const char* Text;
};
// The first character is the whole length and the other two the fraction, so " 12" is 1/2 and
// "112" is 1 1/2. The space sorts before the digits and the digits before the letters, which fixes
// the order of the rows.
constexpr TChakusa kChakusa[] = {
    {" 12", "1/2"}, {" 34", "3/4"},   {"1  ", "1"},    {"112", "1 1/2"}, {"114", "1 1/4"}, {"134", "1 3/4"},
    {"2  ", "2"},   {"212", "2 1/2"}, {"3  ", "3"},    {"312", "3 1/2"}, {"4  ", "4"},     {"5  ", "5"},
    {"6  ", "6"},   {"7  ", "7"},     {"8  ", "8"},    {"9  ", "9"},     {"A  ", "ｱﾀﾏ"},   {"D  ", "同着"},
    {"H  ", "ﾊﾅ"},  {"K  ", "ｸﾋﾞ"},   {"T  ", "大差"}, {"Z  ", "10"},
};
// ChakusaToText searches by halves and would miss rows in a wrong order, so a misplaced row fails
// the build.
static_assert(std::is_sorted(std::begin(kChakusa), std::end(kChakusa),
                             [](const TChakusa& a, const TChakusa& b) { return a.Code < b.Code; }));

// ---- race symbols ----------------------------------------------------------------

using TKigoTable = TCodeTable<128>;

// The symbol tables are indexed by character value, and the three positions of a symbol code each
// have their own table. The same letter can therefore mean different things depending on position
// and course kind.
constexpr TKigoTable kJraKigo1{
    {'A', "(混合)"},
    {'B', "(父)"},
    {'C', "(市)"},
    {'D', "(抽)"},
    {'E', "[抽]"},
    {'F', "(市)(抽)"},
    {'G', "(抽)(関西配付馬)"},
    {'H', "(抽)(関東配付馬)"},
    {'I', "[抽](関西配付馬)"},
    {'J', "[抽](関東配付馬)"},
    {'K', "(市)(抽)(関西配付馬)"},
    {'L', "(市)(抽)(関東配付馬)"},
    {'M', "(九州産馬)"},
    {'N', "(国際)"},
};
constexpr TKigoTable kJraKigo2{{'1', "(牡)"}, {'2', "(牝)"}, {'3', "(牡・ｾﾝ)"}, {'4', "(牡・牝)"}};
constexpr TKigoTable kJraKigo3{{'1', "(指定)"}, {'2', "若手騎手"}, {'3', "[指定]"}, {'4', "(特指)"}};

// Upper and lower case are separate codes: 'M' and 'm' lead to different texts, so a code must not
// be folded to one case.
constexpr TKigoTable kNarKigo1{
    {'M', "九州産馬"},
    {'N', "(国際)"},
    {'X', "認定競走"},
    {'Y', "指定競走"},
    {'a', "奨励馬・抽選馬"},
    {'b', "補助馬"},
    {'c', "北海道産馬"},
    {'d', "東北産馬"},
    {'e', "千葉県産馬"},
    {'f', "熊本県産馬"},
    {'g', "門別・平取産馬"},
    {'h', "浦河・荻伏・様似産馬"},
    {'i', "新冠・静内・三石産馬"},
    {'j', "新冠産馬"},
    {'k', "青毛・青鹿毛・黒鹿毛"},
    {'l', "栗毛"},
    {'m', "栗毛・栃栗毛"},
    {'n', "芦毛"},
    {'o', "白毛・芦毛"},
    {'p', "地元デビュー馬"},
};
constexpr TKigoTable kNarKigo2{{'1', "(牡)"},     {'2', "(牝)"},       {'3', "(牡・ｾﾝ)"},
                               {'4', "(牡・牝)"}, {'A', "(選抜牝馬)"}, {'B', "(選定牝馬)"}};
constexpr TKigoTable kNarKigo3{
    {'1', "(指定)"},
    {'2', "見習騎手"},
    {'A', "地方全国交流"},
    {'B', "北海道・東北交流"},
    {'C', "北海道・東北・北関東交流"},
    {'D', "北海道・東北・南関東交流"},
    {'E', "北海道・東北・九州交流"},
    {'F', "北海道・東北・北関東・南関東交流"},
    {'G', "北海道・東北・北関東・南関東・九州交流"},
    {'M', "東北交流"},
    {'N', "東北・南関東交流"},
    {'O', "東北・九州交流"},
    {'P', "東北・南関東・東海交流"},
    {'Q', "東北・北陸・東海交流"},
    {'V', "北関東交流"},
    {'W', "北関東・南関東交流"},
    {'X', "南関東交流"},
    {'Y', "南関東・北陸・東海・近畿・交流"},
    {'Z', "南関東・北陸・東海・近畿・中国交流"},
    {'a', "南関東・北陸・東海・近畿・中国・四国・九州交流"},
    {'e', "北陸・東海交流"},
    {'f', "北陸・近畿交流"},
    {'g', "北陸・中国交流"},
    {'h', "北陸・東海・近畿交流"},
    {'i', "北陸・東海・近畿・中国交流"},
    {'j', "北陸・東海・近畿・中国・四国・九州交流"},
    {'m', "東海・近畿交流"},
    {'q', "近畿・中国交流"},
    {'r', "近畿・四国交流"},
    {'s', "近畿・中国・四国交流"},
    {'v', "中国交流"},
    {'w', "中国・四国交流"},
    {'y', "四国・九州交流"},
    {'z', "九州交流"},
};

// These texts carry no brackets, unlike most of the JRA ones, and RaceKigoToText joins them
// without a separator.
constexpr TKigoTable kBaneiKigo1{{'A', "決勝"},     {'B', "勝入"},     {'C', "選抜"},    {'D', "混合"},
                                 {'E', "決勝混合"}, {'F', "勝入混合"}, {'G', "選抜混合"}};
constexpr TKigoTable kBaneiKigo2{{'1', "牡"}, {'2', "牝"}, {'3', "牡・ｾﾝ"}, {'4', "牡・牝"}};
constexpr TKigoTable kBaneiKigo3{
    {'A', "南北海道産駒選抜"}, {'B', "北央産駒選抜"},     {'C', "網走管内産駒選抜"}, {'D', "釧路・根室管内産駒選抜"},
    {'E', "十勝管内産駒選抜"}, {'F', "産駒特別競走選抜"}, {'G', "芦毛馬選抜"},       {'H', "栗毛馬選抜"},
    {'I', "鹿毛馬選抜"},       {'J', "青毛馬選抜"},       {'K', "ファン投票選抜"},   {'L', "指定特別競走優勝馬"},
    {'M', "重賞競走優勝馬"},   {'N', "重賞競走２着馬"},   {'O', "重馬体重馬選抜"},   {'P', "馬齢選抜"},
    {'Q', "騎手指定選抜"},     {'R', "足寄町産駒選抜"},   {'S', "幕別町産駒選抜"},   {'T', "釧路産駒選抜"},
};

const char* KigoText(const TKigoTable& table, char code)
{
    // The cast turns a byte above 127 into an index of 128 or more, which Find rejects, so stray
    // bytes of multibyte text give null.
    return table.Find(static_cast<unsigned char>(code));
}

void KigoTableToText(const TKigoTable& table, std::string_view code, std::string& out)
{
    // The length test protects code[0]. An empty or longer text gives a blank instead of a match
    // on its first character.
    const char* text = code.size() == 1 ? KigoText(table, code[0]) : nullptr;
    PutOr(out, text, "");
}

// The three tables of one course kind, by position 0 to 2.
const TKigoTable& KigoTableOf(TCourseKind kind, int position)
{
    // Rows follow TCourseKind and columns the position in the code, so kind ckNar with position 1
    // gives kNarKigo2. Neither index is checked; callers pass positions 0 to 2.
    static constexpr const TKigoTable* tables[3][3] = {{&kJraKigo1, &kJraKigo2, &kJraKigo3},
                                                       {&kNarKigo1, &kNarKigo2, &kNarKigo3},
                                                       {&kBaneiKigo1, &kBaneiKigo2, &kBaneiKigo3}};
    return *tables[kind][position];
}

void RaceKigoPositionToText(int position, char code, std::string_view course, std::string& out)
{
    PutOr(out, KigoText(KigoTableOf(KigoCourseKind(course), position), code), "");
}

// ---- finishing position, running style, bets -----------------------------------------

constexpr TCodeTable<6> kIjoShort{{1, "消"}, {2, "除"}, {3, "除"}, {4, "止"}, {5, "失"}};
// Tells codes 2 and 3 apart as "発除" and "競除", which kIjoShort shows with the same character.
constexpr TCodeTable<6> kIjoLong{{1, "取消"}, {2, "発除"}, {3, "競除"}, {4, "中止"}, {5, "失格"}};

void FormatPosition(int position, int ijoCode, const TCodeTable<6>& ijo, const char* format, std::string& out)
{
    // An irregular result takes precedence over the number, so a horse with code 4 shows as
    // stopped even if a position is given. Code 0 has no entry and falls through to the number.
    if (const char* text = ijo.Find(ijoCode)) {
        out.assign(text);
        return;
    }
    // Position 0 stands for no result and is shown as nothing, without padding.
    if (position == 0) {
        out.clear();
        return;
    }
    // With the two formats in use an int needs at most 11 characters, so 16 bytes hold it and n is
    // the full length. Position 3 gives " 3" with "%2d" and "   3" with "%4d".
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, format, position);
    out.assign(buf, static_cast<std::size_t>(n));
}

constexpr TCodeTable<5> kKyakusituChar{{1, "逃"}, {2, "先"}, {3, "差"}, {4, "追"}};
constexpr TCodeTable<5> kKyakusituText{{1, "逃げ"}, {2, "先行"}, {3, "差し"}, {4, "追込"}};

// These three are upper bounds for position divided by runners, used when no configuration exists.
// The first lets third place of 18 count as 1, since 3 / 18 is about 0.1667; fourth, at about
// 0.222, already falls to the next group.
constexpr double kDefaultKyakusitu1 = 0.167;
constexpr double kDefaultKyakusitu2 = 0.42;
constexpr double kDefaultKyakusitu3 = 0.8;

constexpr TCodeTable<9> kBetTypes{{1, "単勝"},   {2, "複勝"}, {3, "枠連"},   {4, "馬連"},
                                  {5, "ワイド"}, {6, "馬単"}, {7, "３連複"}, {8, "３連単"}};

// One-character code maps of the local betting service.
struct TCharMap
{
    // Zero marks a character without a translation, so a map can't translate anything to the zero
    // character. The digit '0' is fine, being a different value.
    std::array<char, 128> To{};
    constexpr TCharMap(std::string_view from, std::string_view to)
    {
        // Pairs the characters by position, so to must be at least as long as from, and from must
        // be plain ASCII to stay within the 128 slots.
        for (std::size_t i = 0; i < from.size(); ++i)
            To[static_cast<unsigned char>(from[i])] = to[i];
    }
    void Apply(std::string_view code, std::string& out) const
    {
        // On wrong length, a byte beyond the table or an unmapped character, out keeps its old
        // content. A caller who must notice unknown codes has to clear it first.
        if (code.size() != 1 || static_cast<unsigned char>(code[0]) >= 128) return;
        const char c = To[static_cast<unsigned char>(code[0])];
        if (c != 0) out.assign(1, c);
    }
};
// Reads column by column: '4' becomes '5', '5' becomes '7' and '7' becomes '8'. Both '8' and '9'
// become '9', so the step can't be undone for '9'.
constexpr TCharMap kBetTypeToNar{"123456789", "123576899"};
// Undoes kBetTypeToNar for types 1 to 8: type '5' went out as '7', and '7' comes back as '5'. The
// service's '4', which no own type produces, becomes '9'.
constexpr TCharMap kNarToBetType{"123456789", "123946578"};
// Not reversible, since '3' and '4' both become '2'. The '1' in the result comes from '9', while
// '1' itself becomes '3'.
constexpr TCharMap kNarToBetMethod{"0123456789", "0342256781"};

} // namespace

// ---- race class ----------------------------------------------------------------------

void RaceClassToText(int raceDate, int classCode, std::string& out)
{
    // These four classes read the same at any date, so they are settled before the date is looked
    // at.
    switch (classCode) {
    case 701:
        out.assign("新馬");
        return;
    case 702:
        out.assign("未出走");
        return;
    case 703:
        out.assign("未勝利");
        return;
    case 999:
        out.assign("オープン");
        return;
    default:
        break;
    }
    // Up to and including 31 May 2019 the class is shown as a sum, the code times 100 padded to
    // four places: 5 gives " 500万下" and 10 gives "1000万下".
    if (raceDate <= kClassRenameDate) {
        char buf[32];
        // Multiplying as long long keeps a large code from overflowing an int.
        const int n = std::snprintf(buf, sizeof buf, "%4lld", static_cast<long long>(classCode) * 100);
        out.assign(buf, static_cast<std::size_t>(n));
        out.append("万下");
        return;
    }
    // From 1 June 2019 on, the same codes name the number of wins: 5, 10 and 16 become the classes
    // of one, two and three wins.
    switch (classCode) {
    case 5:
        out.assign("1勝クラス");
        break;
    case 10:
        out.assign("2勝クラス");
        break;
    case 16:
        out.assign("3勝クラス");
        break;
    default:
        // Four spaces and not an empty text, so callers can't test for an unknown class with
        // empty().
        out.assign("    ");
        break;
    }
}

void RaceClassTextFromChars(std::string_view date8, std::string_view class3, std::string& out)
{
    // Each character counts as its digit value; the fields are digits in every stored record.
    auto digits = [](std::string_view s, std::size_t count) {
        // A short field is read as far as it goes and an empty one gives 0. An empty date
        // therefore counts as lying before the renaming, and class "005" becomes 5.
        long long v = 0;
        for (std::size_t i = 0; i < count && i < s.size(); ++i)
            v = v * 10 + (static_cast<unsigned char>(s[i]) - '0');
        return static_cast<int>(v);
    };
    RaceClassToText(digits(date8, 8), digits(class3, 3), out);
}

void RaceClassTextFromDate(const std::chrono::year_month_day& raceDate, int classCode, std::string& out)
{
    // Packs the date as yyyymmdd, so that 1 June 2019 becomes 20190601 and compares correctly with
    // kClassRenameDate.
    const int date = static_cast<int>(raceDate.year()) * 10000 + static_cast<int>(unsigned(raceDate.month())) * 100 +
                     static_cast<int>(unsigned(raceDate.day()));
    RaceClassToText(date, classCode, out);
}

// ---- racecourses -------------------------------------------------------------------

void CourseCodeToName(std::string_view code, std::string& out)
{
    // An empty code counts as blank too, since all_of holds for an empty range. The cast keeps
    // bytes above 127 from passing as blanks where char is signed.
    if (std::all_of(code.begin(), code.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; })) {
        out.clear();
        return;
    }
    // The default 999 lies outside the index, so unreadable text is treated like an unlisted
    // course and shown as overseas. "00" is listed and gives an empty name.
    const TCourse* course = kCourseIndex.Find(StrToIntDef(code, 999));
    out.assign(course != nullptr ? course->Name : "海外");
}

void CourseCodeToChar(std::string_view code, std::string& out)
{
    // Here the default is 0, whose row holds "外", the same character that unlisted codes get.
    const TCourse* course = kCourseIndex.Find(StrToIntDef(code, 0));
    out.assign(course != nullptr ? course->Char : "外");
}

std::string CourseNameToCode(std::string_view name)
{
    for (const TCourse& c : kCourses) {
        // The flag settles names that occur twice: "札幌" gives "01" and not 58, and "帯広" gives
        // "83". A name without a flagged row, such as "姫路", ends at "00" like an unknown one.
        if (c.NameGivesCode && name == c.Name) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%.2d", c.Code);
            return buf;
        }
    }
    return "00";
}

bool IsJraCourse(std::string_view code)
{
    // Compares text and not numbers, so the code needs two digits: "05" lies in the range, but "5"
    // sorts after "10" and fails.
    return code >= std::string_view("01") && code <= std::string_view("10");
}

bool IsNarCourse(std::string_view code)
{
    const int n = StrToIntDef(code, 0);
    // Covers the whole range without asking whether the course is listed, and includes the 81 to
    // 84 that IsBaneiCourse accepts.
    return n >= 11 && n <= 99;
}

bool IsBaneiCourse(std::string_view code)
{
    const int n = StrToIntDef(code, 0);
    return n >= 81 && n <= 84;
}

// Shifts 42 to 45 up by 50, so "44" becomes "94". Other codes, unreadable ones included, come back
// exactly as given. The results 92 to 95 have no row in kCourses, so the name and character
// functions don't know them.
std::string MapSouthKantoCourseCode(std::string_view code)
{
    const int n = StrToIntDef(code, 0);
    if (n >= 42 && n <= 45) return std::to_string(n + 50);
    return std::string(code);
}

void NarCourseToMovieCode(std::string_view code, std::string& out)
{
    // Unreadable text becomes 0, which has no entry, so it gives a blank like a course without a
    // code.
    PutOr(out, kMovieCodes.Find(StrToIntDef(code, 0)), "");
}

// ---- tracks -------------------------------------------------------------------------

void TrackCodeToText(int track, std::string& out)
{
    out.assign(kTracks.Find(track).Text);
}

int TrackCodeToSurfaceKind(int track)
{
    return kTracks.Find(track).SurfaceKind;
}

int TrackCodeToTurfDirt(int track)
{
    return kTracks.Find(track).TurfDirt;
}

void TrackCodeToSurfaceText(int track, std::string& out)
{
    out.assign(kTracks.Find(track).Surface);
}

void TrackCodeToSurfaceLetter(int track, std::string& out)
{
    out.assign(kTracks.Find(track).Letter);
}

// Jump tracks take the turf value because their TurfDirt is 1. Sand and unlisted tracks give 0,
// whatever the two values are.
int SelectByTurfDirt(int track, int turfValue, int dirtValue)
{
    switch (TrackCodeToTurfDirt(track)) {
    case 1:
        return turfValue;
    case 2:
        return dirtValue;
    default:
        return 0;
    }
}

int AdjustTrackCode(std::string_view course, int track, std::string_view raceDate8)
{
    // Course 30 shows its outer dirt track 26 as plain dirt 24, at any date. The course must be
    // the two-digit text, as it is compared without parsing.
    if (course == "30" && track == 26) return 24;
    // Chukyo was rebuilt in 2012; earlier races ran on the old turf and dirt.
    if (course == "07" && raceDate8 < std::string_view("20120303")) {
        // Only codes 11 and 23 have an old counterpart; other tracks stay as they are. The date
        // test above compares yyyymmdd texts, which sort like dates, and an empty date counts as
        // earlier.
        if (track == 11) return 91;
        if (track == 23) return 92;
    }
    return track;
}

// Applies the rule for course 30 alone, for callers without a race date; the old Chukyo codes
// don't arise here.
int AdjustTrackCodeMombetsu(std::string_view course, int track)
{
    return (course == "30" && track == 26) ? 24 : track;
}

// ---- race type, weather, going, weight ------------------------------------------------

void RaceShubetsuToText(int code, std::string& out)
{
    PutOr(out, kRaceShubetsu.Find(code), "");
}

void TenkoToText(int code, std::string& out)
{
    PutOr(out, kTenko.Find(code), kFullWidthSpace);
}

void BabaToText(int code, std::string& out)
{
    PutOr(out, kBaba.Find(code), kFullWidthSpace);
}

void JuryoShubetsuToText(std::string_view code, std::string& out)
{
    PutOr(out, kJuryo.Find(StrToIntDef(code, 0)), "");
}

// ---- sex ---------------------------------------------------------------------------

void SexToChar(int code, std::string& out)
{
    PutOr(out, kSexChar.Find(code), kFullWidthSpace);
}

void SexAgeToText(int code, int age, std::string& out)
{
    // SexToChar replaces the whole text, which makes the append below correct: code 1 with age 3
    // gives "牡3". Age 0 is taken as unknown and left out.
    SexToChar(code, out);
    if (age != 0) out.append(std::to_string(age));
}

void SexToText(int code, std::string& out)
{
    // Code 0 gets its own text, but a code above 3 leaves whatever the caller had in out.
    PutIfFound(out, kSexText.Find(code));
}

// ---- affiliation -----------------------------------------------------------------------

void TozaiToText(int code, std::string& out)
{
    // Counts from 0, unlike SyozokuToText, where the same two places are 1 and 2, so the codes
    // must not be mixed.
    out.assign(code == 0 ? kMiho : code == 1 ? kRitto : "？？");
}

void TozaiToTextOrBlank(std::string_view code, std::string& out)
{
    // Empty or unreadable text counts as 0 and therefore gives 美浦; only another number gives the
    // blank.
    const int n = StrToIntDef(code, 0);
    out.assign(n == 0 ? kMiho : n == 1 ? kRitto : "");
}

void SyozokuToText(std::string_view code, std::string_view localName, std::string& out)
{
    switch (StrToIntDef(code, 0)) {
    case 1:
        out.assign(kMiho);
        break;
    case 2:
        out.assign(kRitto);
        break;
    case 3: {
        // The local name is still Shift-JIS here, so it is trimmed with the routine for that
        // encoding and converted afterwards. If only blanks were stored, the general word 地方 is
        // shown.
        const std::string name = TrimSjis(localName);
        if (name.empty())
            out.assign(kChiho);
        else
            out = SjisToUtf8(name);
        break;
    }
    case 4:
        out.assign(kGaikoku);
        break;
    default:
        // Unreadable text becomes 0 and ends here too, so out is filled in every case.
        out.assign(kFumei);
        break;
    }
}

void SyozokuCharToText(char code, std::string& out)
{
    switch (code) {
    case '1':
        out.assign(kMiho);
        break;
    case '2':
        out.assign(kRitto);
        break;
    case '3':
        out.assign(kChiho);
        break;
    case '4':
        out.assign(kGaikoku);
        break;
    default:
        // Unlike SyozokuToText, an unknown code gives an empty text here, which PreferFirstSyozoku
        // ranks below 不明.
        out.clear();
        break;
    }
}

int IsForeignSyozoku(std::string_view syozoku)
{
    // Tests the display text and not the code, so it expects exactly what the functions above
    // write.
    return syozoku == kGaikoku ? 1 : 0;
}

// Decides which of two affiliation texts to show; true means the first. The tests run from weakest
// to strongest, so an empty text loses to 不明 and 不明 loses to a real place. With "不明" and "" the
// first wins, because the test for an empty second comes before the test for an unknown first.
bool PreferFirstSyozoku(std::string_view first, std::string_view second)
{
    if (first == second) return true;
    if (first.empty()) return false;
    if (second.empty()) return true;
    if (first == kFumei) return false;
    if (second == kFumei) return true;
    // Both known and different: the local master's text is taken.
    return false;
}

// ---- coat colour --------------------------------------------------------------------

void KeiroToText(int code, std::string& out)
{
    // An unlisted code leaves out untouched, while KeiroToShortText below clears it.
    if (const TKeiro* k = FindKeiro(code)) out.assign(k->Name);
}

void KeiroToShortText(int code, std::string& out)
{
    const TKeiro* k = FindKeiro(code);
    out.assign(k != nullptr ? k->Short : "");
}

// Only the full name matches, so the short form "栃栗" gives 0. That is also the code of the blank
// row, so 0 means both unknown and unset.
int KeiroTextToCode(std::string_view name)
{
    if (name.empty()) return 0;
    for (const TKeiro& k : kKeiro)
        if (name == k.Name) return k.Code;
    return 0;
}

// ---- registration, origin, ability tests ----------------------------------------------

void MotikomiKubunToText(int code, std::string& out)
{
    PutIfFound(out, kMotikomi.Find(code));
}

void TourokuStatusToText(std::string_view code, std::string_view deletionDate8, std::string& out)
{
    auto part = [&](std::size_t pos, std::size_t len) {
        // substr throws when its start lies beyond the text, so a date that is too short yields 0
        // for the absent parts instead.
        return pos < deletionDate8.size() ? StrToIntDef(deletionDate8.substr(pos, len), 0) : 0;
    };
    const int y = part(0, 4);
    const int m = part(4, 2);
    const int d = part(6, 2);
    const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                           std::chrono::day(static_cast<unsigned>(d))};
    // Only a real calendar day marks the horse as removed: "00000000" and "20230230" both fall
    // through to the status code. The year needs its own test because chrono accepts year 0.
    if (y >= 1 && y <= 9999 && m >= 1 && d >= 1 && date.ok()) {
        out.assign("[抹消]");
        return;
    }
    // Reached only without a valid removal date, so a removal outranks whatever the status code
    // says.
    PutIfFound(out, kTouroku.Find(StrToIntDef(code, 0)));
}

void NosiResultToText(int code, std::string& out)
{
    PutOr(out, kNosiResult.Find(code), "");
}

void NosiReasonToText(int code, std::string& out)
{
    // A code without an entry, 0 included, shows 不明, whereas NosiResultToText leaves such codes
    // blank.
    PutOr(out, kNosiReason.Find(code), kFumei);
}

void FlagToSumiText(char flag, std::string& out)
{
    out.assign(flag == '1' ? "済" : "");
}

void MinaraiToMark(std::string_view code, std::string& out)
{
    PutOr(out, kMinarai.Find(StrToIntDef(code, 0)), "");
}

// ---- horse symbols, margins, grades ------------------------------------------------------

void UmaKigoToText(int code, std::string& out)
{
    PutOr(out, kUmaKigo.Find(code), "");
}

void ChakusaToText(std::string_view code, std::string& out)
{
    // lower_bound stops at the first row not below the code, which may be a different one, so
    // equality is tested afterwards. "112" finds "1 1/2", while "113" stops at "114" and gives a
    // blank.
    const auto it = std::lower_bound(std::begin(kChakusa), std::end(kChakusa), code,
                                     [](const TChakusa& e, std::string_view c) { return e.Code < c; });
    out.assign(it != std::end(kChakusa) && it->Code == code ? it->Text : "");
}

void GradeToText(std::string_view grade, std::string_view course, std::string& out)
{
    const std::string g = AnsiTrim(grade);
    // Cleared up front because several paths below return without writing, and a blank is the
    // answer for each of them.
    out.clear();
    if (g.size() != 1) return;
    switch (g[0]) {
    case 'A':
        out.assign("Ｇ１");
        return;
    case 'B':
        out.assign("Ｇ２");
        return;
    case 'C':
        out.assign("Ｇ３");
        return;
    case 'D':
        // Courses above 10 are local. An unreadable course counts as 0 and so gets the central
        // wording.
        out.assign(StrToIntDef(course, 0) > 10 ? "地方重賞" : "中央重賞");
        return;
    case 'E':
        out.assign("特別");
        return;
    case 'F':
        out.assign("Ｊ・Ｇ１");
        return;
    case 'G':
        out.assign("Ｊ・Ｇ２");
        return;
    case 'H':
        out.assign("Ｊ・Ｇ３");
        return;
    case 'L':
        out.assign("Ｌ（リステッド）");
        return;
    case 'S':
        out.assign("地方重賞");
        return;
    case 'T':
        out.assign("地方準重賞");
        return;
    // These three letters only give a level; the name depends on the area, which is looked up
    // below.
    case 'P':
    case 'Q':
    case 'R':
        break;
    default:
        return;
    }
    // Local area grades, named by the area of the course.
    struct TAreaGrades
    {
        // Unused places hold an empty text. It can't match, because the course is known to be two
        // characters long before the search starts.
        std::string_view Courses[4];
        const char* Names[3];
    };
    static constexpr TAreaGrades areas[] = {
        {{"81", "82", "83", "84"}, {"ＢＧ１", "ＢＧ２", "ＢＧ３"}},
        {{"30", "34", "58", ""}, {"Ｈ１", "Ｈ２", "Ｈ３"}},
        {{"42", "43", "44", "45"}, {"ＳＩ", "ＳＩＩ", "ＳＩＩＩ"}},
        {{"47", "48", "", ""}, {"ＳＰＩ", "ＳＰＩＩ", "ＳＰＩＩＩ"}},
        {{"55", "56", "", ""}, {"ＫＪ１", "ＫＪ２", "ＫＪ３"}},
    };
    const std::string_view c = course.substr(0, 2);
    if (c.size() != 2) return;
    // The letters are consecutive, so P, Q and R become the indexes 0, 1 and 2 into Names. 'Q' at
    // course "44" gives level 1 and with it "ＳＩＩ".
    const int level = g[0] - 'P';
    for (const TAreaGrades& area : areas)
        for (std::string_view code : area.Courses)
            if (code == c) {
                out.assign(area.Names[level]);
                return;
            }
}

// Has short forms only for A, B, C and L. Other grades, jump and local ones included, come out
// blank although GradeToText may name them.
void GradeToShortText(std::string_view grade, std::string& out)
{
    const std::string g = AnsiTrim(grade);
    if (g == "A")
        out.assign("Ｇ１");
    else if (g == "B")
        out.assign("Ｇ２");
    else if (g == "C")
        out.assign("Ｇ３");
    else if (g == "L")
        out.assign("Ｌ");
    else
        out.clear();
}

// ---- race symbols -----------------------------------------------------------------------

void RaceKigoToText(std::string_view code, std::string_view course, std::string& out)
{
    // code must not point into out, since out is cleared before code is read.
    out.clear();
    if (code.size() != 3) return;
    const TCourseKind kind = KigoCourseKind(course);
    // An unknown character adds nothing and doesn't disturb the other positions. At course "05"
    // the code "A13" gives "(混合)(牡)[指定]".
    for (int position = 0; position < 3; ++position)
        if (const char* text = KigoText(KigoTableOf(kind, position), code[static_cast<std::size_t>(position)]))
            out.append(text);
}

void RaceKigo1ToText(char code, std::string_view course, std::string& out)
{
    RaceKigoPositionToText(0, code, course, out);
}

void RaceKigo2ToText(char code, std::string_view course, std::string& out)
{
    RaceKigoPositionToText(1, code, course, out);
}

void RaceKigo3ToText(char code, std::string_view course, std::string& out)
{
    RaceKigoPositionToText(2, code, course, out);
}

void JraKigo1ToText(std::string_view code, std::string& out)
{
    // Unlike RaceKigo1ToText, the functions from here on fix the course kind by name and take the
    // character as text, which must be exactly one byte long.
    KigoTableToText(kJraKigo1, code, out);
}

void JraKigo2ToText(std::string_view code, std::string& out)
{
    KigoTableToText(kJraKigo2, code, out);
}

void JraKigo3ToText(std::string_view code, std::string& out)
{
    KigoTableToText(kJraKigo3, code, out);
}

void NarKigo1ToText(std::string_view code, std::string& out)
{
    KigoTableToText(kNarKigo1, code, out);
}

void NarKigo2ToText(std::string_view code, std::string& out)
{
    KigoTableToText(kNarKigo2, code, out);
}

void NarKigo3ToText(std::string_view code, std::string& out)
{
    KigoTableToText(kNarKigo3, code, out);
}

void BaneiKigo1ToText(std::string_view code, std::string& out)
{
    KigoTableToText(kBaneiKigo1, code, out);
}

void BaneiKigo2ToText(std::string_view code, std::string& out)
{
    KigoTableToText(kBaneiKigo2, code, out);
}

void BaneiKigo3ToText(std::string_view code, std::string& out)
{
    KigoTableToText(kBaneiKigo3, code, out);
}

// ---- finishing position --------------------------------------------------------------------

void FormatChakujun(int position, int ijoCode, std::string& out)
{
    FormatPosition(position, ijoCode, kIjoShort, "%2d", out);
}

void FormatChakujunLong(int position, int ijoCode, std::string& out)
{
    FormatPosition(position, ijoCode, kIjoLong, "%4d", out);
}

// ---- running style ----------------------------------------------------------------------------

int GetKyakusitu(int runners, int corner1, int corner2, int corner3, int corner4, double threshold1, double threshold2,
                 double threshold3)
{
    // Takes the first corner with a known position, 0 meaning not recorded. Corners 0, 0, 5, 3
    // give 5, so later corners matter only when earlier ones are absent.
    int position = corner1;
    if (position == 0) position = corner2;
    if (position == 0) position = corner3;
    if (position == 0) position = corner4;
    // Returns 0 for "can't tell", which also keeps the division below from having a zero divisor.
    if (position == 0 || runners == 0) return 0;
    const double ratio = static_cast<double>(position) / static_cast<double>(runners);
    // The thresholds must rise from first to third, or a later group could not be reached. With
    // the default values, position 5 of 16 gives 0.3125, which is above 0.167 but not above 0.42,
    // so the result is 2.
    if (ratio <= threshold1) return 1;
    if (ratio <= threshold2) return 2;
    if (ratio <= threshold3) return 3;
    return 4;
}

int GetKyakusitu(int runners, int corner1, int corner2, int corner3, int corner4)
{
    // Config may be null, for instance before the settings exist; the built-in thresholds then
    // apply.
    if (Config != nullptr)
        return GetKyakusitu(runners, corner1, corner2, corner3, corner4, Config->SeisekiKyakusitu1,
                            Config->SeisekiKyakusitu2, Config->SeisekiKyakusitu3);
    return GetKyakusitu(runners, corner1, corner2, corner3, corner4, kDefaultKyakusitu1, kDefaultKyakusitu2,
                        kDefaultKyakusitu3);
}

void KyakusituToChar(int kyakusitu, std::string& out)
{
    // 0, the result when GetKyakusitu can't tell, has no entry and is shown as a dash here and as
    // 不明 in KyakusituToText.
    PutOr(out, kKyakusituChar.Find(kyakusitu), "－");
}

void KyakusituToText(int kyakusitu, std::string& out)
{
    PutOr(out, kKyakusituText.Find(kyakusitu), kFumei);
}

// ---- bets -----------------------------------------------------------------------------------

void BetTypeToText(int betType, std::string& out)
{
    PutIfFound(out, kBetTypes.Find(betType));
}

// Counts the different tickets of a bet type for a number of runners. Too few runners or an
// unknown type give 0 and not an error.
int CountCombinations(int betType, int runners)
{
    const int n = runners;
    if (n < 0) return 0;
    switch (betType) {
    case 1:
    case 2:
        return n;
    case 3:
        // Eight frames: a frame holds two runners from the ninth on, up to all 36 pairs.
        if (n < 2) return 0;
        // Up to eight runners each frame holds at most one horse, so only pairs of different
        // frames exist: 8 runners give 28.
        if (n <= 8) return n * (n - 1) / 2;
        // Each runner from the ninth on gives one more frame a second horse, which adds one pair
        // within that frame: 9 runners give 29 and 15 give 35. At 16 all eight frames are double,
        // which is the 36 below.
        if (n <= 15) return (n - 8) + 28;
        return 36;
    case 4:
    case 5:
        // Order doesn't matter here, so each pair counts once: 16 runners give 120. Type 6 below
        // counts both orders and gives 240.
        return n >= 2 ? n * (n - 1) / 2 : 0;
    case 6:
        return n >= 2 ? n * (n - 1) : 0;
    case 7:
        // The product of three consecutive numbers divides evenly by 6, so nothing is lost: 16
        // runners give 560, and 3360 when order counts in type 8.
        return n >= 3 ? n * (n - 1) * (n - 2) / 6 : 0;
    case 8:
        return n >= 3 ? n * (n - 1) * (n - 2) : 0;
    default:
        return 0;
    }
}

void BetTypeToNarCode(std::string_view betType, std::string& out)
{
    // A type without a counterpart leaves out unchanged, as with the two functions below.
    kBetTypeToNar.Apply(betType, out);
}

void NarCodeToBetType(std::string_view narCode, std::string& out)
{
    kNarToBetType.Apply(narCode, out);
}

void NarCodeToBetMethod(std::string_view narMethod, std::string& out)
{
    kNarToBetMethod.Apply(narMethod, out);
}

void NarSelectionToMasks(std::string_view method, std::string_view selection, std::string& out)
{
    // A leg is 18 characters long, but the legs start 24 apart, so the 6 characters after each are
    // skipped. A selection that ends early gives a short or empty leg instead of an exception from
    // substr.
    auto leg = [&](std::size_t start) {
        return start < selection.size() ? selection.substr(start, 18) : std::string_view();
    };
    // Unreadable text becomes 99, which belongs to neither group, so the result stays empty as it
    // does for any method above 8.
    const int m = StrToIntDef(method, 99);
    // selection must not point into out, since the legs are read only after this.
    out.clear();
    if ((m >= 0 && m <= 2) || (m >= 6 && m <= 8)) {
        out.append(leg(0)).append(leg(24)).append(leg(48));
    } else if (m >= 3 && m <= 5) {
        // Methods 3 to 5 swap the second and third legs, so the order is 0, 48, 24. A full
        // selection gives 54 characters either way.
        out.append(leg(0)).append(leg(48)).append(leg(24));
    }
}
