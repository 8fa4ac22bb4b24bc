/*
 * Turns a position in one of the fixed lists of horse racing codes into the code or caption stored
 * there. The constructor builds the lists once from constant arrays and keeps their order, because
 * the position is the only key the lookups use. For race conditions and race symbols the list also
 * depends on an area: AreaOfMode reads it from Config for a search mode, then JokenTable or
 * RaceCodeTable picks the list. Results go into the caller's string, which stays as it was when no
 * entry is found.
 */
#include "foundation/ClassComboMaster.h"

#include <string_view>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitSjis.h"

// Starts null and is not assigned by any function here, so an object has to be created and stored
// in it before anything is looked up through it.
TComboMaster* ComboMaster = nullptr;

namespace {

// Holds views of string literals, which live as long as the program, so the arrays below need no
// allocation. The captions must be UTF-8, since MakeEntry hands them to Utf8ToSjis.
struct TCodeCaptionLiteral
{
    std::string_view Code;
    std::string_view Caption;
};

// The position tells entries apart, not the code: positions 15 to 18 all carry "ABCDPQRS" and
// differ in their captions only, so a search by code could not get back to the right one.
constexpr TCodeCaptionLiteral kGrade[] = {{"", ""},
                                          {"A", "G1"},
                                          {"B", "G2"},
                                          {"C", "G3"},
                                          {"D", "中央重賞（グレードなし）"},
                                          {"E", "特別"},
                                          {"F", "J･G1"},
                                          {"G", "J･G2"},
                                          {"H", "J･G3"},
                                          {"L", "L（リステッド）"},
                                          {"P", "地区限定重賞（BG1,H1,SI,SPI,KJ1等"},
                                          {"Q", "地区限定重賞（BG2,H2,SII,SPII,KJ2等）"},
                                          {"R", "地区限定重賞（BG3,H3,SIII,SPIII,KJ3等）"},
                                          {"S", "地方重賞（グレードなし）"},
                                          {"T", "地方準重賞"},
                                          {"ABCDPQRS", "地方全重賞"},
                                          {"ABCDPQRS", "地方重賞（JRA交流レースのみ）"},
                                          {"ABCDPQRS", "地方重賞（地方所属馬のみのレース）"},
                                          {"ABCDPQRS", "中央地方全重賞"}};
// The order is that of the list, not of the codes: position 1 is "11" and "01" comes only at
// position 11. Sorting the rows or inserting one in the middle would change what an already stored
// position means.
constexpr TCodeCaptionLiteral kSyubetu[] = {{"00", ""},
                                            {"11", "２歳"},
                                            {"12", "３歳"},
                                            {"13", "３歳上"},
                                            {"14", "４歳上"},
                                            {"18", "障害３歳上"},
                                            {"19", "障害４歳上"},
                                            {"21", "アラ系２歳"},
                                            {"22", "アラ系３歳"},
                                            {"23", "アラ系３歳上"},
                                            {"24", "アラ系４歳上"},
                                            {"01", "混合２歳"},
                                            {"02", "混合３歳"},
                                            {"03", "混合４歳"},
                                            {"04", "混合３歳上"},
                                            {"05", "混合４歳上"},
                                            {"06", "混合５歳上"},
                                            {"07", "混合２・３歳"},
                                            {"08", "混合３・４歳"},
                                            {"09", "混合一般"},
                                            {"43", "サラ系４歳"},
                                            {"46", "サラ系５歳上"},
                                            {"47", "サラ２・３歳"},
                                            {"48", "サラ３・４歳"},
                                            {"49", "サラ系一般"},
                                            {"53", "アラ４歳"},
                                            {"56", "アラ系５歳上"},
                                            {"57", "アラ２・３歳"},
                                            {"58", "アラ３・４歳"},
                                            {"59", "アラ系一般"}};
// The entries for new and unplaced horses stand before the prize money classes, so position 1
// gives "701", position 2 "703" and position 3 "003". The leading spaces belong to the captions
// and are returned with them.
constexpr TCodeCaptionLiteral kJokenJRA[] = {{"000", ""},
                                             {"701", "新　馬"},
                                             {"703", "未勝利"},
                                             {"003", " 300万下"},
                                             {"004", " 400万下"},
                                             {"005", " 1勝クラス（500万下）"},
                                             {"006", " 600万下"},
                                             {"007", " 700万下"},
                                             {"008", " 800万下"},
                                             {"009", " 900万下"},
                                             {"010", "2勝クラス（1000万下）"},
                                             {"011", "1100万下"},
                                             {"012", "1200万下"},
                                             {"013", "1300万下"},
                                             {"014", "1400万下"},
                                             {"015", "1500万下"},
                                             {"016", "3勝クラス（1600万下）"},
                                             {"017", "1700万下"},
                                             {"018", "1800万下"},
                                             {"999", "オープン"}};
// There is no code "5", so position and code part ways after "4": position 5 gives "6" and
// position 7, the last, gives "8". A position must therefore go through GetCode and not be written
// out as a digit.
constexpr TCodeCaptionLiteral kJyuryo[] = {{"0", ""},     {"1", "ハンデ"},     {"2", "別定"},       {"3", "馬齢"},
                                           {"4", "定量"}, {"6", "騎手ハンデ"}, {"7", "賞金ハンデ"}, {"8", "規定"}};
// The codes run in blocks with gaps between them: positions 1 to 20 are "10" to "29", 21 to 29 are
// "51" to "59", and position 30 is "90".
constexpr TCodeCaptionLiteral kTrackDetail[] = {{"00", ""},
                                                {"10", "平地　芝 　 直線"},
                                                {"11", "平地　芝 　 左回り"},
                                                {"12", "平地　芝  　左回り  外回り"},
                                                {"13", "平地　芝  　左回り  内－外回り"},
                                                {"14", "平地　芝  　左回り  外－内回り"},
                                                {"15", "平地　芝  　左回り  内２周"},
                                                {"16", "平地　芝  　左回り  外２周"},
                                                {"17", "平地　芝  　右回り"},
                                                {"18", "平地　芝  　右回り  外回り"},
                                                {"19", "平地　芝  　右回り  内－外回り"},
                                                {"20", "平地　芝  　右回り  外－内回り"},
                                                {"21", "平地　芝  　右回り  内２周"},
                                                {"22", "平地　芝  　右回り  外２周"},
                                                {"23", "平地　ダート  左回り"},
                                                {"24", "平地　ダート  右回り"},
                                                {"25", "平地　ダート　左回り　内回り"},
                                                {"26", "平地　ダート　右回り　外回り"},
                                                {"27", "平地　サンド　左回り"},
                                                {"28", "平地　サンド　右回り"},
                                                {"29", "平地　ダート  直線"},
                                                {"51", "障害　芝  襷"},
                                                {"52", "障害　芝　ダート"},
                                                {"53", "障害　芝・左"},
                                                {"54", "障害　芝"},
                                                {"55", "障害　芝  外回り"},
                                                {"56", "障害　芝  外－内回り"},
                                                {"57", "障害　芝  内－外回り"},
                                                {"58", "障害　芝  内２周以上"},
                                                {"59", "障害　芝  外２周以上"},
                                                {"90", "ばんえい障害"}};
constexpr TCodeCaptionLiteral kTrack[] = {{"0", ""}, {"1", "芝"}, {"2", "ダート"}, {"3", "障害"}};
constexpr TCodeCaptionLiteral kBaba[] = {{"0", ""}, {"1", "良"}, {"2", "稍重"}, {"3", "重"}, {"4", "不良"}};
constexpr TCodeCaptionLiteral kTenko[] = {{"0", ""},     {"1", "晴"}, {"2", "曇"},  {"3", "雨"},
                                          {"4", "小雨"}, {"5", "雪"}, {"6", "小雪"}};
// The last caption is in half-width katakana, one byte a character in Shift_JIS, so it takes two
// bytes there just like the single kanji of the other two.
constexpr TCodeCaptionLiteral kSex[] = {{"0", ""}, {"1", "牡"}, {"2", "牝"}, {"3", "ｾﾝ"}};
// Position and code agree up to "11"; the next code is "30", so position 12 gives "30" and
// position 21 gives "39".
constexpr TCodeCaptionLiteral kKeiro[] = {
    {"00", ""},       {"01", "栗毛"},   {"02", "栃栗毛"}, {"03", "鹿毛"},   {"04", "黒鹿毛"}, {"05", "青鹿毛"},
    {"06", "青毛"},   {"07", "芦毛"},   {"08", "栗粕毛"}, {"09", "鹿粕毛"}, {"10", "青粕毛"}, {"11", "白毛"},
    {"30", "栗駁毛"}, {"31", "鹿駁毛"}, {"32", "青駁毛"}, {"33", "駁栗毛"}, {"34", "駁鹿毛"}, {"35", "駁青毛"},
    {"36", "月毛"},   {"37", "川原毛"}, {"38", "佐目毛"}, {"39", "薄墨毛"}};
constexpr TCodeCaptionLiteral kTozai[] = {{"0", ""}, {"1", "美浦"}, {"2", "栗東"}, {"3", "地方"}, {"4", "外国"}};
constexpr TCodeCaptionLiteral kKyakusitu[] = {
    {"00", ""}, {"01", "逃げ"}, {"02", "先行"}, {"03", "差し"}, {"04", "追込"}};
// One-character conditions are filled up with a full-width space to two characters. The Shift_JIS
// form of this text is what GetJokenCode returns as the value, so the filling counts: without it
// the value would be two bytes instead of four.
constexpr std::string_view kJokenHokkaido[] = {"",     "ＯＰ", "新馬", "認未", "未勝", "３　", "４　", "Ａ１",
                                               "Ａ２", "Ａ３", "Ａ４", "Ｂ１", "Ｂ２", "Ｂ３", "Ｂ４", "Ｃ１",
                                               "Ｃ２", "Ｃ３", "Ｃ４", "Ｄ１", "Ｄ２", "Ｄ３", "Ｄ４"};
constexpr std::string_view kJokenBanei[] = {"",     "ＯＰ", "新馬", "未受", "受賞", "Ａ　", "Ｂ　",
                                            "Ｃ　", "Ｄ　", "Ａ１", "Ａ２", "Ｂ１", "Ｂ２", "Ｂ３",
                                            "Ｂ４", "Ｃ１", "Ｃ２", "Ｃ３", "Ｃ４"};
constexpr std::string_view kJokenIwate[] = {"",     "ＯＰ", "新馬", "Ａ　", "Ａ１", "Ａ２",
                                            "Ｂ１", "Ｂ２", "Ｂ３", "Ｃ１", "Ｃ２", "Ｃ３"};
// The same position means different things from area to area: position 2 is "Ａ１" here but "新馬" in
// the Iwate list. A position kept from one area must not be used with another.
constexpr std::string_view kJokenUtsunomiya[] = {"",     "ＯＰ", "Ａ１", "Ａ２", "Ｂ１", "Ｂ２",
                                                 "Ｂ３", "Ｃ１", "Ｃ２", "Ｃ３", "Ｃ４", "Ｃ５"};
constexpr std::string_view kJokenMinamiKanto[] = {"",     "ＯＰ", "新馬", "未出", "未受", "未格", "Ａ２",
                                                  "Ａ３", "Ｂ１", "Ｂ２", "Ｂ３", "Ｃ１", "Ｃ２", "Ｃ３"};
// This list has no "ＯＰ", so its conditions begin with "新馬" at position 1, where the other local
// lists have "ＯＰ".
constexpr std::string_view kJokenKanazawa[] = {"",     "新馬", "認未", "Ａ　", "Ｂ　", "Ｂ１", "Ｂ２",
                                               "Ｂ３", "Ｂ４", "Ｃ１", "Ｃ２", "Ｃ３", "Ｃ４", "Ｃ５"};
constexpr std::string_view kJokenTokai[] = {"", "ＯＰ", "新馬", "Ａ　", "Ｂ　", "Ｃ　"};
constexpr std::string_view kJokenFukuyama[] = {"",     "ＯＰ", "新馬", "Ａ　", "Ｂ　", "Ｃ　", "Ａ１", "Ａ２", "Ａ３",
                                               "Ａ４", "Ｂ１", "Ｂ２", "Ｂ３", "Ｃ１", "Ｃ２", "Ｃ３", "全馬"};
constexpr std::string_view kJokenHyogo[] = {
    "",     "ＯＰ", "認初", "認未", "初出", "Ａ　", "Ｂ　", "Ａ１", "Ａ２", "Ａ３", "Ｂ１", "Ｂ２", "Ｂ３", "Ｃ１",
    "Ｃ２", "Ｃ３", "Ｃ４", "Ｃ５", "Ｃ６", "Ｃ７", "Ｃ８", "Ｃ９", "Ｄ１", "Ｄ２", "Ｄ３", "Ｄ４", "Ｄ５", "Ｄ６",
    "Ｄ７", "Ｄ８", "Ｄ９", "Ｆ１", "Ｆ２", "Ｆ３", "Ｆ４", "Ｆ５", "Ｆ６", "Ｆ７", "Ｔ１", "Ｔ２", "Ｓ１"};
constexpr std::string_view kJokenKochi[] = {"",     "ＯＰ", "Ａ　", "Ｂ　", "Ｃ　", "Ｄ　",
                                            "Ｅ　", "Ｆ　", "Ｃ１", "Ｃ２", "Ｃ３"};
constexpr std::string_view kJokenSaga[] = {"",     "ＯＰ", "新馬", "認未", "未勝", "Ａ　", "Ａ１",
                                           "Ａ２", "Ａ３", "Ｂ１", "Ｂ２", "Ｃ１", "Ｃ２"};
constexpr std::string_view kJokenArao[] = {"", "ＯＰ", "Ａ　", "Ｂ　", "Ｃ　"};
// Only the codes are listed for race symbols; MakeKigoTable asks the conversion function of the
// same area and position for each caption.
constexpr std::string_view kRaceCode1JRACodes[] = {"",  "A", "B", "C", "D", "E", "F", "G",
                                                   "H", "I", "J", "K", "L", "M", "N"};
constexpr std::string_view kRaceCode2JRACodes[] = {"", "1", "2", "3", "4"};
constexpr std::string_view kRaceCode3JRACodes[] = {"", "1", "2", "3", "4"};
// Upper and lower case are different codes, so these must not be folded or compared without regard
// to case.
constexpr std::string_view kRaceCode1NARCodes[] = {"",  "M", "N", "X", "Y", "a", "b", "c", "d", "e", "f",
                                                   "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"};
constexpr std::string_view kRaceCode2NARCodes[] = {"", "1", "2", "3", "4", "A", "B"};
// Case matters here as well: "M" is at position 10 and "m" at position 27.
constexpr std::string_view kRaceCode3NARCodes[] = {"",  "1", "2", "A", "B", "C", "D", "E", "F", "G", "M", "N",
                                                   "O", "P", "Q", "V", "W", "X", "Y", "Z", "a", "e", "f", "g",
                                                   "h", "i", "j", "m", "q", "r", "s", "v", "w", "y", "z"};
constexpr std::string_view kRaceCode1BaneiCodes[] = {"", "A", "B", "C", "D", "E", "F", "G"};
// The same codes as in the second central list, kept apart because their captions come from
// another conversion function.
constexpr std::string_view kRaceCode2BaneiCodes[] = {"", "1", "2", "3", "4"};
constexpr std::string_view kRaceCode3BaneiCodes[] = {"",  "A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
                                                     "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T"};

using TKigoToText = void (*)(std::string_view, std::string&);

// Converts the caption once, when the tables are built, and stores it in both encodings, so
// GetCaption can hand out UTF-8 and GetJokenCode Shift_JIS without converting at each lookup. The
// values are given by position and so depend on the field order of _CodeAndCaption.
_CodeAndCaption MakeEntry(std::string_view code, std::string_view caption)
{
    return {std::string(code), std::string(caption), Utf8ToSjis(caption)};
}

// N is deduced from the array, so a row added to an array enters its table with no count to
// adjust. Rows are appended in array order, which makes the array position the lookup position.
template <std::size_t N> TComboMaster::TTable MakeTable(const TCodeCaptionLiteral (&entries)[N])
{
    TComboMaster::TTable table;
    table.reserve(N);
    for (const TCodeCaptionLiteral& e : entries)
        table.push_back(MakeEntry(e.Code, e.Caption));
    return table;
}

// Local race conditions: the caption is also the value.
template <std::size_t N> TComboMaster::TTable MakeCaptionTable(const std::string_view (&captions)[N])
{
    // The code of these entries stays empty, so GetCode on such a table yields an empty string;
    // the value has to be taken through GetJokenCode.
    TComboMaster::TTable table;
    table.reserve(N);
    for (std::string_view caption : captions)
        table.push_back(MakeEntry({}, caption));
    return table;
}

// Race symbols: the codes, captioned by the code book of their position.
template <std::size_t N> TComboMaster::TTable MakeKigoTable(const std::string_view (&codes)[N], TKigoToText toText)
{
    TComboMaster::TTable table;
    table.reserve(N);
    // One string serves all the codes, so toText must overwrite it. A function that appended, or
    // left it untouched for some code, would carry the caption of the code before into this entry.
    // MakeEntry copies it before the next round.
    std::string caption;
    for (std::string_view code : codes) {
        toText(code, caption);
        table.push_back(MakeEntry(code, caption));
    }
    return table;
}

// The lower bound is tested first, so a negative position never reaches the cast to an unsigned
// index, where it would become a huge number. For a table of 8 entries, 0 to 7 pass while -1 and 8
// fail.
bool InTable(const TComboMaster::TTable& table, int index)
{
    return index >= 0 && index < static_cast<int>(table.size());
}

} // namespace

// Each table is built from its own constant array and none reads another table or Config, so the
// order in which the members are initialised does not matter. The area is chosen at lookup time,
// which is why the lists of all areas are built here.
TComboMaster::TComboMaster()
    : Grade(MakeTable(kGrade)), Syubetu(MakeTable(kSyubetu)), JokenJRA(MakeTable(kJokenJRA)),
      JokenHokkaido(MakeCaptionTable(kJokenHokkaido)), JokenBanei(MakeCaptionTable(kJokenBanei)),
      JokenIwate(MakeCaptionTable(kJokenIwate)), JokenUtsunomiya(MakeCaptionTable(kJokenUtsunomiya)),
      JokenMinamiKanto(MakeCaptionTable(kJokenMinamiKanto)), JokenKanazawa(MakeCaptionTable(kJokenKanazawa)),
      JokenTokai(MakeCaptionTable(kJokenTokai)), JokenFukuyama(MakeCaptionTable(kJokenFukuyama)),
      JokenHyogo(MakeCaptionTable(kJokenHyogo)), JokenKochi(MakeCaptionTable(kJokenKochi)),
      JokenSaga(MakeCaptionTable(kJokenSaga)), JokenArao(MakeCaptionTable(kJokenArao)),
      RaceCode1JRA(MakeKigoTable(kRaceCode1JRACodes, JraKigo1ToText)),
      RaceCode2JRA(MakeKigoTable(kRaceCode2JRACodes, JraKigo2ToText)),
      RaceCode3JRA(MakeKigoTable(kRaceCode3JRACodes, JraKigo3ToText)),
      RaceCode1NAR(MakeKigoTable(kRaceCode1NARCodes, NarKigo1ToText)),
      RaceCode2NAR(MakeKigoTable(kRaceCode2NARCodes, NarKigo2ToText)),
      RaceCode3NAR(MakeKigoTable(kRaceCode3NARCodes, NarKigo3ToText)),
      RaceCode1Banei(MakeKigoTable(kRaceCode1BaneiCodes, BaneiKigo1ToText)),
      RaceCode2Banei(MakeKigoTable(kRaceCode2BaneiCodes, BaneiKigo2ToText)),
      RaceCode3Banei(MakeKigoTable(kRaceCode3BaneiCodes, BaneiKigo3ToText)), Jyuryo(MakeTable(kJyuryo)),
      TrackDetail(MakeTable(kTrackDetail)), Track(MakeTable(kTrack)), Baba(MakeTable(kBaba)), Tenko(MakeTable(kTenko)),
      Sex(MakeTable(kSex)), Keiro(MakeTable(kKeiro)), Tozai(MakeTable(kTozai)), Kyakusitu(MakeTable(kKyakusitu))
{
}

// Mode 2 takes the area of the race search, mode 3 that of the race result search. Any other mode,
// or a null Config, gives a default TComboArea. Config is read anew at each call, so a changed
// setting counts from the next lookup on.
TComboArea TComboMaster::AreaOfMode(int mode)
{
    TComboArea area;
    if (Config == nullptr) return area;
    if (mode == 2) {
        area.Area = Config->SearchRaceJokenJoArea;
        area.Jo55 = Config->SearchRaceJokenJo55;
        area.Jo56 = Config->SearchRaceJokenJo56;
    } else if (mode == 3) {
        area.Area = Config->SearchRaceResultJokenJoArea;
        area.Jo55 = Config->SearchRaceResultJokenJo55;
        area.Jo56 = Config->SearchRaceResultJokenJo56;
    }
    return area;
}

// Gives null when the area has no condition list, and the caller must test for that. The pointer
// leads into this object and is valid only as long as the object lives.
const TComboMaster::TTable* TComboMaster::JokenTable(const TComboArea& area) const
{
    // The area is held in Shift_JIS while the names compared here are UTF-8 literals, so without
    // this conversion no Japanese name would match.
    const std::string name = SjisToUtf8(area.Area);
    if (name.empty() || name == "中央") return &JokenJRA;
    // Kyushu has two lists under one area name, so the flags decide. Jo55 is tested first and wins
    // when both are set; with neither there is no list. This is also why Saga and Arao are not in
    // the table below.
    if (name == "九州") {
        if (area.Jo55) return &JokenSaga;
        if (area.Jo56) return &JokenArao;
        return nullptr;
    }
    struct TAreaTable
    {
        std::string_view Name;
        // A pointer to member lets one constant table serve every TComboMaster; it is bound to the
        // current object only where the match is returned.
        const TTable TComboMaster::*Table;
    };
    static constexpr TAreaTable areas[] = {
        {"北海道", &TComboMaster::JokenHokkaido},   {"岩手", &TComboMaster::JokenIwate},
        {"宇都宮", &TComboMaster::JokenUtsunomiya}, {"南関東", &TComboMaster::JokenMinamiKanto},
        {"金沢", &TComboMaster::JokenKanazawa},     {"東海", &TComboMaster::JokenTokai},
        {"兵庫", &TComboMaster::JokenHyogo},        {"福山", &TComboMaster::JokenFukuyama},
        {"高知", &TComboMaster::JokenKochi},        {"ばんえい", &TComboMaster::JokenBanei},
    };
    for (const TAreaTable& a : areas)
        if (name == a.Name) return &(this->*a.Table);
    return nullptr;
}

// Unlike JokenTable this always finds a table: any name other than the central ones and "ばんえい",
// even an unknown one, gets the shared local symbols. position must be 0, 1 or 2, as it is used as
// an array index without a test.
const TComboMaster::TTable& TComboMaster::RaceCodeTable(const TComboArea& area, int position) const
{
    const std::string name = SjisToUtf8(area.Area);
    const TTable* jra[] = {&RaceCode1JRA, &RaceCode2JRA, &RaceCode3JRA};
    const TTable* banei[] = {&RaceCode1Banei, &RaceCode2Banei, &RaceCode3Banei};
    const TTable* nar[] = {&RaceCode1NAR, &RaceCode2NAR, &RaceCode3NAR};
    if (name.empty() || name == "中央") return *jra[position];
    if (name == "ばんえい") return *banei[position];
    return *nar[position];
}

// Leaves result as it is when the index lies outside the table, so a caller that reuses a string
// should clear it first. With Jyuryo, index 5 sets "6", and index 8 changes nothing.
void TComboMaster::GetCode(const TTable& table, int index, std::string& result)
{
    if (InTable(table, index)) result = table[static_cast<std::size_t>(index)].Code;
}

// Gives the UTF-8 caption, with the same rule for an index outside the table as GetCode.
void TComboMaster::GetCaption(const TTable& table, int index, std::string& result)
{
    if (InTable(table, index)) result = table[static_cast<std::size_t>(index)].Caption;
}

void TComboMaster::GetJokenCode(int index, int mode, std::string& result) const
{
    GetJokenCode(index, AreaOfMode(mode), result);
}

// An area without a list and an index outside it both leave result unchanged, whereas index 0 of a
// local list sets it to an empty string.
void TComboMaster::GetJokenCode(int index, const TComboArea& area, std::string& result) const
{
    const TTable* table = JokenTable(area);
    if (table == nullptr || !InTable(*table, index)) return;
    const _CodeAndCaption& entry = (*table)[static_cast<std::size_t>(index)];
    // Central conditions are known by their code, local ones by their Shift_JIS caption, and
    // comparing the table's address tells which case applies. Index 2 gives "703" for the central
    // area but "認未" for Kanazawa.
    result = table == &JokenJRA ? entry.Code : entry.SjisCaption;
}

// The three mode forms only look up the area and pass it on, so Config affects them but not the
// forms that take an area.
void TComboMaster::GetRaceCode1(int index, int mode, std::string& result) const
{
    GetRaceCode1(index, AreaOfMode(mode), result);
}

void TComboMaster::GetRaceCode2(int index, int mode, std::string& result) const
{
    GetRaceCode2(index, AreaOfMode(mode), result);
}

void TComboMaster::GetRaceCode3(int index, int mode, std::string& result) const
{
    GetRaceCode3(index, AreaOfMode(mode), result);
}

// What comes back is the caption in UTF-8, not the code letter, and the number in the method's
// name is one more than the position given to RaceCodeTable. Note the other encoding: GetJokenCode
// gives local conditions in Shift_JIS.
void TComboMaster::GetRaceCode1(int index, const TComboArea& area, std::string& result) const
{
    GetCaption(RaceCodeTable(area, 0), index, result);
}

void TComboMaster::GetRaceCode2(int index, const TComboArea& area, std::string& result) const
{
    GetCaption(RaceCodeTable(area, 1), index, result);
}

void TComboMaster::GetRaceCode3(int index, const TComboArea& area, std::string& result) const
{
    GetCaption(RaceCodeTable(area, 2), index, result);
}
