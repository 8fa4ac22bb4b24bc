/*
 * Walks the fields of a TConfig in a fixed order and hands them to a visitor, each with its key
 * text and, but for one, a default, so that a single list serves whatever the visitor does with
 * them. The keys of a section follow its Section call, so moving a key past the next such call
 * moves it to another section. Key texts are the field names, except for the widths of the race
 * result grids, whose texts the configuration holds itself. Three small lookups answer for a grid
 * or column number with a name, a name part or a default width.
 */
#include "frame/ClassConfigKeys.h"

#include "frame/ClassConfig.h"

namespace {

// Indexed by grid number, which starts at 1: Year is 1, KisyuChokyosi 19 and FMFName 29. The
// position is what counts, since RaceResultGridDefault singles out 19, 20 and 29 by number and the
// key and width tables use the same g. A name put in the middle would shift all those after it.
constexpr std::string_view kGridNames[TConfig::RaceResultGridCount + 1] = {"",
                                                                           "Year",
                                                                           "Month",
                                                                           "CourseName",
                                                                           "",
                                                                           "Track",
                                                                           "RaceClass",
                                                                           "RaceJoken",
                                                                           "Distance",
                                                                           "",
                                                                           "Baba",
                                                                           "",
                                                                           "Weather",
                                                                           "HorseNum",
                                                                           "Tozai",
                                                                           "Kisyu",
                                                                           "Chokyosi",
                                                                           "Banusi",
                                                                           "Seisansya",
                                                                           "KisyuChokyosi",
                                                                           "BanusiChokyosi",
                                                                           "BirthYear",
                                                                           "BirthMonth",
                                                                           "Age",
                                                                           "Sex",
                                                                           "Keiro",
                                                                           "FatherName",
                                                                           "FFatherName",
                                                                           "MFatherName",
                                                                           "FMFName",
                                                                           "Odds",
                                                                           "Popular",
                                                                           "Rank",
                                                                           "Wakuban",
                                                                           "Umaban",
                                                                           "",
                                                                           "HorseWeight",
                                                                           "Kyakusitu",
                                                                           "Time",
                                                                           "3F",
                                                                           "1Courner",
                                                                           "2Courner",
                                                                           "3Courner",
                                                                           "4Courner"};

// Indexed by column, in step with kColumnDefaults below: DataKensu is 1, Chakugai 7 and
// FukuKaisyuritsu 14. The size comes from TConfig, so one text too many does not compile, while
// one too few compiles and leaves the last entry empty.
constexpr std::string_view kColumnParts[TConfig::RaceResultGridColumns] = {
    "",         "DataKensu",   "1Chakusu",     "2Chakusu", "3Chakusu",  "4Chakusu",       "5Chakusu",       "Chakugai",
    "Syoritsu", "Rentairitsu", "Fukusyoritsu", "Syokin",   "SyokinAVG", "TanKaisyuritsu", "FukuKaisyuritsu"};

// Read with the parts above: columns 2 to 7, 1Chakusu to Chakugai, get 48, the three after them
// 60, Syokin and SyokinAVG 95 and the last two 80. Column 0 gets 95 unless RaceResultGridDefault
// decides otherwise. An entry missing at the end would count as 0.
constexpr int32_t kColumnDefaults[TConfig::RaceResultGridColumns] = {95, 80, 48, 48, 48, 48, 48, 48,
                                                                     60, 60, 60, 95, 95, 80, 80};

} // namespace

// The view points at a literal and stays valid for the whole run. For 0, a negative number or one
// above the count it is a default view whose data() is null, so it must not be used as a C string
// unchecked.
std::string_view RaceResultGridName(int g)
{
    return g >= 1 && g <= TConfig::RaceResultGridCount ? kGridNames[g] : std::string_view();
}

// Starts at 1, whereas RaceResultGridDefault also takes column 0: that column has a width but gets
// no part from here.
std::string_view RaceResultGridColumnPart(int col)
{
    return col >= 1 && col < TConfig::RaceResultGridColumns ? kColumnParts[col] : std::string_view();
}

// The grid matters for column 0 alone, where three grids start wider. g itself is not checked
// against the count, so an unknown grid gets the common widths.
int32_t RaceResultGridDefault(int g, int col)
{
    if (col == 0) {
        // Grids 19 and 20 are KisyuChokyosi and BanusiChokyosi, and 29 is FMFName; the numbers
        // have to follow if kGridNames is ever reordered.
        if (g == 19) return 180;
        if (g == 20 || g == 29) return 250;
    }
    // Column 0 of the other grids ends up here too: (1, 0) gives 95, and (20, 1) gives 80 just as
    // (1, 1) does. A column outside the table gives 0 and is never used as an index.
    return col >= 0 && col < TConfig::RaceResultGridColumns ? kColumnDefaults[col] : 0;
}

// The key name is the field name, spelled once.
#define HOOF_KEY(kind, field, def) v.kind(#field, c.field, def)

// HOOF_KEY(Int, FormMainTop, 0) becomes v.Int("FormMainTop", c.FormMainTop, 0). The kind is thus
// the visitor method called and has to suit the type of the field. Renaming a field renames its
// key as well, so a value stored under the old text no longer matches. There are no branches: each
// call goes through the whole list from top to bottom, and as nothing is returned, a visitor has
// to keep note of a failure itself.
void VisitConfigKeys(TConfig& c, TConfigKeyVisitor& v, const TConfigKeyDefaults& defaults)
{
    // The key calls carry no section, so a visitor that needs it has to remember the last one
    // announced.
    v.Section("System");
    HOOF_KEY(Bool, RecordUpdateFlg, false);
    v.Section("CurrentInformation");
    HOOF_KEY(Bool, JVStartMsgDoNotDisplay, false);
    HOOF_KEY(Bool, NVStartMsgDoNotDisplay, false);
    // Goes round the macro and has no default. Its key text is a literal, which stays as it is
    // when the field is renamed.
    v.WriteOnlyInt("CurRuleNumKubun", c.CurRuleNumKubun);
    // This key and the next share the default that the caller passes in.
    HOOF_KEY(Text, strJvFromTime, defaults.FromTime);
    HOOF_KEY(Text, strNvFromTime, defaults.FromTime);
    // The default is a fixed text here, not defaults.FromTime as in the two keys above, so another
    // start time from the caller leaves this one unchanged.
    HOOF_KEY(Text, strNvFromTimeCHAN, "19860101000000");
    // Eight flags, one for each two-letter code, all false by default. A further code needs a
    // field and a line of its own, because the macro takes the key from the field's name.
    HOOF_KEY(Bool, UMImportFlg, false);
    HOOF_KEY(Bool, RAImportFlg, false);
    HOOF_KEY(Bool, SEImportFlg, false);
    HOOF_KEY(Bool, SDImportFlg, false);
    HOOF_KEY(Bool, HRImportFlg, false);
    HOOF_KEY(Bool, HNImportFlg, false);
    HOOF_KEY(Bool, SKImportFlg, false);
    HOOF_KEY(Bool, NUImportFlg, false);
    // Top comes before left and height before width, in this group and in the size pairs below.
    // Swapping two fields by mistake would still compile, since all of them are of the same kind.
    HOOF_KEY(Int, FormMainTop, 0);
    HOOF_KEY(Int, FormMainLeft, 0);
    HOOF_KEY(Int, FormMainHeight, 479);
    HOOF_KEY(Int, FormMainWidth, 662);
    // Kept beside the position and size and not in place of them, so the four numbers above are
    // handed over whatever this flag says.
    HOOF_KEY(Bool, FormMainMaximize, false);
    HOOF_KEY(Bool, ChildFormMaximize, false);
    // Two keys for each child window, the height first: 600 and then 800 means 800 wide. Six
    // windows in a row share this default, yet each has its own keys, so a change to one does not
    // reach the others.
    HOOF_KEY(Int, FormSankuDataHeight, 600);
    HOOF_KEY(Int, FormSankuDataWidth, 800);
    HOOF_KEY(Int, FormKyosobaInfoHeight, 600);
    HOOF_KEY(Int, FormKyosobaInfoWidth, 800);
    HOOF_KEY(Int, FormBrotherDataHeight, 600);
    HOOF_KEY(Int, FormBrotherDataWidth, 800);
    HOOF_KEY(Int, FormRaceIchiranHeight, 600);
    HOOF_KEY(Int, FormRaceIchiranWidth, 800);
    HOOF_KEY(Int, FormRaceResultDataHeight, 600);
    HOOF_KEY(Int, FormRaceResultDataWidth, 800);
    HOOF_KEY(Int, FormShowCheckHeight, 600);
    HOOF_KEY(Int, FormShowCheckWidth, 800);
    // From here the sizes differ by window: 900 by 900 for two of them, then heights of 405 and
    // 398, both at a width of 727.
    HOOF_KEY(Int, FormKisyuInfoHeight, 900);
    HOOF_KEY(Int, FormKisyuInfoWidth, 900);
    HOOF_KEY(Int, FormChokyosiInfoHeight, 900);
    HOOF_KEY(Int, FormChokyosiInfoWidth, 900);
    HOOF_KEY(Int, FormBanusiInfoHeight, 405);
    HOOF_KEY(Int, FormBanusiInfoWidth, 727);
    HOOF_KEY(Int, FormSeisansyaInfoHeight, 398);
    HOOF_KEY(Int, FormSeisansyaInfoWidth, 727);
    // Twenty-nine column widths of one list. The visitor gets them by name, and no position is
    // passed along, so a column's place on the screen cannot be told from this order.
    HOOF_KEY(Int, FormSankuDataColNameWidth, 170);
    HOOF_KEY(Int, FormSankuDataColSexWidth, 50);
    // 70 here, but 40 for the JRAEntry columns of the Brother and Kinsin lists below. Columns of
    // like name do not share a default, so a change has to be made list by list.
    HOOF_KEY(Int, FormSankuDataColJRAEntryWidth, 70);
    HOOF_KEY(Int, FormSankuDataColZaikyuWidth, 40);
    HOOF_KEY(Int, FormSankuDataColTozaiWidth, 70);
    HOOF_KEY(Int, FormSankuDataColPriceWidth, 105);
    HOOF_KEY(Int, FormSankuDataColBAgeWidth, 100);
    HOOF_KEY(Int, FormSankuDataColAgeWidth, 70);
    HOOF_KEY(Int, FormSankuDataColSijyoWidth, 150);
    HOOF_KEY(Int, FormSankuDataColKeiroWidth, 70);
    HOOF_KEY(Int, FormSankuDataColBirthDateWidth, 120);
    HOOF_KEY(Int, FormSankuDataColSankuSyokinWidth, 170);
    HOOF_KEY(Int, FormSankuDataColSyubobaWidth, 170);
    HOOF_KEY(Int, FormSankuDataColFFatherWidth, 170);
    HOOF_KEY(Int, FormSankuDataColMotherWidth, 170);
    HOOF_KEY(Int, FormSankuDataColMFatheWidth, 170);
    HOOF_KEY(Int, FormSankuDataColSeisansyaWidth, 340);
    HOOF_KEY(Int, FormSankuDataColBanusiWidth, 170);
    HOOF_KEY(Int, FormSankuDataColChokyosiWidth, 70);
    HOOF_KEY(Int, FormSankuDataColMAgeWidth, 70);
    HOOF_KEY(Int, FormSankuDataColMAwardWidth, 170);
    HOOF_KEY(Int, FormSankuDataColBrAvgWidth, 170);
    HOOF_KEY(Int, FormSankuDataColBrMaxWidth, 170);
    HOOF_KEY(Int, FormSankuDataColKinsinAvgWidth, 170);
    HOOF_KEY(Int, FormSankuDataColKinsinMaxWidth, 170);
    HOOF_KEY(Int, FormSankuDataColMMotikomiWidth, 100);
    HOOF_KEY(Int, FormSankuDataColMTourokuWidth, 100);
    // By far the widest of the list, five times the 170 that many of the others have;
    // FormSankuDataColSeisansyaWidth has twice that.
    HOOF_KEY(Int, FormSankuDataColInbreedWidth, 850);
    HOOF_KEY(Int, FormSankuDataColKeitoWidth, 170);
    // The eleven defaults from here to FormRaceIchiranColKachiumaWidth add up to 976, more than
    // the 800 of FormRaceIchiranWidth. Nothing in this list ties column widths to the width of
    // their window.
    HOOF_KEY(Int, FormRaceIchiranColDateWidth, 130);
    HOOF_KEY(Int, FormRaceIchiranColJomeiWidth, 48);
    HOOF_KEY(Int, FormRaceIchiranColRaceNoWidth, 22);
    HOOF_KEY(Int, FormRaceIchiranColHassoWidth, 54);
    HOOF_KEY(Int, FormRaceIchiranColRaceNameWidth, 210);
    HOOF_KEY(Int, FormRaceIchiranColShubetsuWidth, 78);
    HOOF_KEY(Int, FormRaceIchiranColJokenWidth, 80);
    HOOF_KEY(Int, FormRaceIchiranColTosuWidth, 36);
    HOOF_KEY(Int, FormRaceIchiranColTrackWidth, 90);
    HOOF_KEY(Int, FormRaceIchiranColKyoriWidth, 48);
    HOOF_KEY(Int, FormRaceIchiranColKachiumaWidth, 180);
    HOOF_KEY(Int, FormKyosobaInfoColDateWidth, 87);
    HOOF_KEY(Int, FormKyosobaInfoColJikokuWidth, 40);
    HOOF_KEY(Int, FormKyosobaInfoColBasyoWidth, 40);
    HOOF_KEY(Int, FormKyosobaInfoColTimeWidth, 185);
    // These four run from Rap4 down to Rap1. They share the default 40, so a mix-up of two of them
    // would not show until the widths differ.
    HOOF_KEY(Int, FormKyosobaInfoColRap4Width, 40);
    HOOF_KEY(Int, FormKyosobaInfoColRap3Width, 40);
    HOOF_KEY(Int, FormKyosobaInfoColRap2Width, 40);
    HOOF_KEY(Int, FormKyosobaInfoColRap1Width, 40);
    // Twenty-six widths under a prefix of their own, FormKyosobaSeiseki, not the FormKyosobaInfo
    // of the eight above. The prefix keeps keys apart that otherwise have the same ending, such as
    // the two ending in ColTimeWidth and ColRaceTimeWidth.
    HOOF_KEY(Int, FormKyosobaSeisekiColRaceDateWidth, 76);
    HOOF_KEY(Int, FormKyosobaSeisekiColKaisaiWidth, 36);
    HOOF_KEY(Int, FormKyosobaSeisekiColRaceNumWidth, 24);
    HOOF_KEY(Int, FormKyosobaSeisekiColRaceMeiWidth, 150);
    HOOF_KEY(Int, FormKyosobaSeisekiColShubetsuWidth, 76);
    HOOF_KEY(Int, FormKyosobaSeisekiColJokenWidth, 64);
    HOOF_KEY(Int, FormKyosobaSeisekiColTosuWidth, 20);
    HOOF_KEY(Int, FormKyosobaSeisekiColUmabanWidth, 20);
    HOOF_KEY(Int, FormKyosobaSeisekiColNinkiWidth, 20);
    HOOF_KEY(Int, FormKyosobaSeisekiColCyakuWidth, 20);
    HOOF_KEY(Int, FormKyosobaSeisekiColKisyuWidth, 64);
    HOOF_KEY(Int, FormKyosobaSeisekiColChokyosiWidth, 64);
    HOOF_KEY(Int, FormKyosobaSeisekiColAgeWidth, 36);
    HOOF_KEY(Int, FormKyosobaSeisekiColKinryoWidth, 36);
    HOOF_KEY(Int, FormKyosobaSeisekiColTrackWidth, 36);
    HOOF_KEY(Int, FormKyosobaSeisekiColKyoriWidth, 36);
    HOOF_KEY(Int, FormKyosobaSeisekiColJyotaiWidth, 36);
    HOOF_KEY(Int, FormKyosobaSeisekiColRaceTimeWidth, 50);
    HOOF_KEY(Int, FormKyosobaSeisekiColChakusaWidth, 45);
    HOOF_KEY(Int, FormKyosobaSeisekiColTukajunWidth, 84);
    HOOF_KEY(Int, FormKyosobaSeisekiColA3FWidth, 36);
    HOOF_KEY(Int, FormKyosobaSeisekiColTaijuWidth, 50);
    HOOF_KEY(Int, FormKyosobaSeisekiColOddsWidth, 52);
    HOOF_KEY(Int, FormKyosobaSeisekiColSyokinWidth, 90);
    HOOF_KEY(Int, FormKyosobaSeisekiColTenkoWidth, 36);
    HOOF_KEY(Int, FormKyosobaSeisekiCol12ChakubaWidth, 140);
    // The thirteen Brother columns and the thirteen Kinsin columns that follow match one for one,
    // in name ending and default. They are still separate settings, so a column added to one list
    // usually needs its twin in the other.
    HOOF_KEY(Int, FormKyosobaBrotherColBameiWidth, 170);
    HOOF_KEY(Int, FormKyosobaBrotherColSexWidth, 70);
    HOOF_KEY(Int, FormKyosobaBrotherColAgeWidth, 70);
    HOOF_KEY(Int, FormKyosobaBrotherColZaikyuWidth, 40);
    HOOF_KEY(Int, FormKyosobaBrotherColJRAEntryWidth, 40);
    HOOF_KEY(Int, FormKyosobaBrotherColChokyosiWidth, 90);
    HOOF_KEY(Int, FormKyosobaBrotherColSyoukinWidth, 90);
    HOOF_KEY(Int, FormKyosobaBrotherColKeiroWidth, 70);
    HOOF_KEY(Int, FormKyosobaBrotherColFatheWidth, 170);
    HOOF_KEY(Int, FormKyosobaBrotherColMotherWidth, 170);
    HOOF_KEY(Int, FormKyosobaBrotherColBanusiWidth, 170);
    HOOF_KEY(Int, FormKyosobaBrotherColBreederWidth, 170);
    HOOF_KEY(Int, FormKyosobaBrotherColBirthDateWidth, 120);
    // Repeats the Brother defaults value by value, from 170 for Bamei to 120 for BirthDate;
    // nothing in the code keeps the two lists equal when one is edited.
    HOOF_KEY(Int, FormKyosobaKinsinColBameiWidth, 170);
    HOOF_KEY(Int, FormKyosobaKinsinColSexWidth, 70);
    HOOF_KEY(Int, FormKyosobaKinsinColAgeWidth, 70);
    HOOF_KEY(Int, FormKyosobaKinsinColZaikyuWidth, 40);
    HOOF_KEY(Int, FormKyosobaKinsinColJRAEntryWidth, 40);
    HOOF_KEY(Int, FormKyosobaKinsinColChokyosiWidth, 90);
    HOOF_KEY(Int, FormKyosobaKinsinColSyoukinWidth, 90);
    HOOF_KEY(Int, FormKyosobaKinsinColKeiroWidth, 70);
    HOOF_KEY(Int, FormKyosobaKinsinColFatheWidth, 170);
    HOOF_KEY(Int, FormKyosobaKinsinColMotherWidth, 170);
    HOOF_KEY(Int, FormKyosobaKinsinColBanusiWidth, 170);
    HOOF_KEY(Int, FormKyosobaKinsinColBreederWidth, 170);
    HOOF_KEY(Int, FormKyosobaKinsinColBirthDateWidth, 120);
    // Fifty widths of a single list, apart from the numbered grids handled by the loop further
    // down. The grids have their widths in an array; here each column is a field.
    HOOF_KEY(Int, FormRaceResultMainColYearWidth, 40);
    HOOF_KEY(Int, FormRaceResultMainColMonthWidth, 22);
    HOOF_KEY(Int, FormRaceResultMainColDayWidth, 22);
    // Spelled CourceName here and CourseName in kGridNames. Both are used as exact text, so a key
    // of this list cannot be put together from a grid name.
    HOOF_KEY(Int, FormRaceResultMainColCourceNameWidth, 42);
    // The one key of this list that does not end in Width. Code that forms these names by pattern
    // would miss it.
    HOOF_KEY(Int, FormRaceResultMainColRaceNum, 22);
    HOOF_KEY(Int, FormRaceResultMainColRaceNameWidth, 210);
    HOOF_KEY(Int, FormRaceResultMainColTrackWidth, 48);
    HOOF_KEY(Int, FormRaceResultMainColGradeWidth, 51);
    HOOF_KEY(Int, FormRaceResultMainColRaceWeightWidth, 62);
    HOOF_KEY(Int, FormRaceResultMainColRaceClassWidth, 62);
    HOOF_KEY(Int, FormRaceResultMainColRaceJokenWidth, 62);
    HOOF_KEY(Int, FormRaceResultMainColRaceCodeWidth, 62);
    HOOF_KEY(Int, FormRaceResultMainColDistanceWidth, 38);
    HOOF_KEY(Int, FormRaceResultMainColBabaWidth, 40);
    HOOF_KEY(Int, FormRaceResultMainColSuibunWidth, 40);
    HOOF_KEY(Int, FormRaceResultMainColWeatherWidth, 36);
    HOOF_KEY(Int, FormRaceResultMainColHorseNumWidth, 22);
    HOOF_KEY(Int, FormRaceResultMainColWakubanWidth, 36);
    HOOF_KEY(Int, FormRaceResultMainColUmabanWidth, 36);
    HOOF_KEY(Int, FormRaceResultMainColHorseNameWidth, 152);
    HOOF_KEY(Int, FormRaceResultMainColTozaiWidth, 42);
    HOOF_KEY(Int, FormRaceResultMainColKisyuWidth, 74);
    HOOF_KEY(Int, FormRaceResultMainColChokyosiWidth, 74);
    // 270 for this column and the next, the widest defaults of the list; the narrowest, such as
    // the month and the day, have 22.
    HOOF_KEY(Int, FormRaceResultMainColBanusiWidth, 270);
    HOOF_KEY(Int, FormRaceResultMainColSeisansyaWidth, 270);
    HOOF_KEY(Int, FormRaceResultMainColBirthYearWidth, 42);
    HOOF_KEY(Int, FormRaceResultMainColBirthMonthWidth, 49);
    HOOF_KEY(Int, FormRaceResultMainColAgeWidth, 36);
    HOOF_KEY(Int, FormRaceResultMainColSexWidth, 42);
    HOOF_KEY(Int, FormRaceResultMainColKeiroWidth, 58);
    HOOF_KEY(Int, FormRaceResultMainColFatherNameWidth, 152);
    HOOF_KEY(Int, FormRaceResultMainColMotherNameWidth, 152);
    HOOF_KEY(Int, FormRaceResultMainColFFatherNameWidth, 152);
    HOOF_KEY(Int, FormRaceResultMainColMFatherNameWidth, 152);
    HOOF_KEY(Int, FormRaceResultMainColOddsWidth, 60);
    HOOF_KEY(Int, FormRaceResultMainColPopularWidth, 36);
    HOOF_KEY(Int, FormRaceResultMainColRankZensoWidth, 38);
    HOOF_KEY(Int, FormRaceResultMainColRankWidth, 38);
    HOOF_KEY(Int, FormRaceResultMainColHonsyokinWidth, 110);
    HOOF_KEY(Int, FormRaceResultMainColFukasyokinWidth, 110);
    HOOF_KEY(Int, FormRaceResultMainColHorseKinryoWidth, 48);
    HOOF_KEY(Int, FormRaceResultMainColHorseWeightWidth, 48);
    HOOF_KEY(Int, FormRaceResultMainColKyakusituWidth, 42);
    HOOF_KEY(Int, FormRaceResultMainColIjoWidth, 49);
    HOOF_KEY(Int, FormRaceResultMainColTimeWidth, 58);
    HOOF_KEY(Int, FormRaceResultMainCol3FWidth, 56);
    HOOF_KEY(Int, FormRaceResultMainCol1CournerWidth, 48);
    HOOF_KEY(Int, FormRaceResultMainCol2CournerWidth, 48);
    HOOF_KEY(Int, FormRaceResultMainCol3CournerWidth, 48);
    HOOF_KEY(Int, FormRaceResultMainCol4CournerWidth, 48);
    // Here the key texts are data: they are read from RaceResultGridKeys, which must be filled
    // before this function is called. Grids count from 1 and columns from 0, so row 0 of both
    // arrays is not visited. For g = 19 the defaults begin 180, 80, 48; for g = 1 they begin 95,
    // 80, 48.
    for (int g = 1; g <= TConfig::RaceResultGridCount; ++g)
        for (int col = 0; col < TConfig::RaceResultGridColumns; ++col)
            v.Int(c.RaceResultGridKeys[g][col], c.RaceResultGridWidths[g][col], RaceResultGridDefault(g, col));
    // Still in the section CurrentInformation, after the grid widths. Unlike the child windows
    // above, this one has 0 for both sizes, so a 0 can come from the default and not only from a
    // saved size.
    HOOF_KEY(Int, FormShushiKanriHeight, 0);
    HOOF_KEY(Int, FormShushiKanriWidth, 0);
    v.Section("Latest");
    // From here on text goes to SjisText and not to Text, which the start times above use. The two
    // are separate visitor methods, so a new text key has to be given the one that suits its
    // content.
    HOOF_KEY(SjisText, SearchSankuJokenYear, "");
    HOOF_KEY(SjisText, SearchSankuJokenHorseName, "");
    HOOF_KEY(SjisText, SearchSankuJokenFatherName, "");
    HOOF_KEY(SjisText, SearchSankuJokenFFatherName, "");
    HOOF_KEY(SjisText, SearchSankuJokenMotherName, "");
    HOOF_KEY(SjisText, SearchSankuJokenMFatherName, "");
    // The pair ending in 1 and 2 has a switch, SearchSankuJokenBirthMonthRange, among the Bool
    // keys below, and HahaBarei is arranged the same way. The three are visited separately and
    // nothing here checks them against each other.
    HOOF_KEY(SjisText, SearchSankuJokenBirthMonth1, "");
    HOOF_KEY(SjisText, SearchSankuJokenBirthMonth2, "");
    HOOF_KEY(SjisText, SearchSankuJokenKeito, "");
    HOOF_KEY(SjisText, SearchSankuJokenInbreedBamei, "");
    HOOF_KEY(SjisText, SearchSankuJokenSankuSyoukin, "");
    HOOF_KEY(SjisText, SearchSankuJokenBanusi, "");
    HOOF_KEY(SjisText, SearchSankuJokenSeisansya, "");
    HOOF_KEY(SjisText, SearchSankuJokenChokyosi, "");
    HOOF_KEY(SjisText, SearchSankuJokenSijyo, "");
    HOOF_KEY(SjisText, SearchSankuJokenPrice, "");
    HOOF_KEY(SjisText, SearchSankuJokenRap, "");
    HOOF_KEY(SjisText, SearchSankuJokenTime, "");
    HOOF_KEY(SjisText, SearchSankuJokenRenzokuTime, "");
    HOOF_KEY(SjisText, SearchSankuJokenHahaBarei1, "");
    HOOF_KEY(SjisText, SearchSankuJokenHahaBarei2, "");
    HOOF_KEY(SjisText, SearchSankuJokenHahaSyoukin, "");
    HOOF_KEY(SjisText, SearchSankuJokenBrAvg, "");
    HOOF_KEY(SjisText, SearchSankuJokenBrMax, "");
    HOOF_KEY(SjisText, SearchSankuJokenKinsinAvg, "");
    HOOF_KEY(SjisText, SearchSankuJokenKinsinMax, "");
    HOOF_KEY(Bool, SearchSankuJokenZenSedai, false);
    HOOF_KEY(Bool, SearchSankuJokenJRAEntry, false);
    // True by default, as are ShowInbreed and ShowOutbreed further down; the other flags of this
    // search start false. A flag added by copying a line needs its default looked at.
    HOOF_KEY(Bool, SearchSankuJokenBameiCmp, true);
    HOOF_KEY(Bool, SearchSankuJokenBirthMonthRange, false);
    HOOF_KEY(Bool, SearchSankuJokenBanei, false);
    HOOF_KEY(Bool, SearchSankuJokenShowInbreed, true);
    HOOF_KEY(Bool, SearchSankuJokenShowOutbreed, true);
    HOOF_KEY(Bool, SearchSankuJokenNyukyu, false);
    HOOF_KEY(Bool, SearchSankuJokenHanro, false);
    HOOF_KEY(Bool, SearchSankuJokenKasokuFurlong, false);
    HOOF_KEY(Bool, SearchSankuJokenHahaBareiRange, false);
    HOOF_KEY(Bool, SearchSankuJokenBrNasi, false);
    HOOF_KEY(Bool, SearchSankuJokenBrSelf, false);
    HOOF_KEY(Bool, SearchSankuJokenBrNotRaceHorse, false);
    // Thirteen list positions, all 0 by default, so a missing value and a saved first position
    // look alike. What is kept is the position, not the text of the entry, so reordering a list
    // would change what a saved number means.
    HOOF_KEY(Int, SearchSankuJokenSexIndex, 0);
    HOOF_KEY(Int, SearchSankuJokenKeiroIndex, 0);
    HOOF_KEY(Int, SearchSankuJokenTozaiIndex, 0);
    HOOF_KEY(Int, SearchSankuJokenInbreedF1Index, 0);
    HOOF_KEY(Int, SearchSankuJokenInbreedF2Index, 0);
    HOOF_KEY(Int, SearchSankuJokenInbreedM1Index, 0);
    HOOF_KEY(Int, SearchSankuJokenInbreedM2Index, 0);
    HOOF_KEY(Int, SearchSankuJokenAgeIndex, 0);
    HOOF_KEY(Int, SearchSankuJokenFurlongIndex, 0);
    HOOF_KEY(Int, SearchSankuJokenRenzokuFurlongIndex, 0);
    HOOF_KEY(Int, SearchSankuJokenKasokuFurlongIndex, 0);
    HOOF_KEY(Int, SearchSankuJokenHahaMotikomiIndex, 0);
    HOOF_KEY(Int, SearchSankuJokenTourokuUmuIndex, 0);
    // The race search, under its own prefix. Its limits are text keys, while its switches and list
    // positions follow as Bool and Int keys further down.
    HOOF_KEY(SjisText, SearchRaceJokenJoArea, "");
    HOOF_KEY(SjisText, SearchRaceJokenKaiji, "");
    HOOF_KEY(SjisText, SearchRaceJokenNichiji, "");
    HOOF_KEY(SjisText, SearchRaceJokenRaceNo1, "");
    HOOF_KEY(SjisText, SearchRaceJokenRaceNo2, "");
    // Two dates in six keys, first YY1, MM1 and DD1, then the same with 2. One switch,
    // SearchRaceJokenYMDRange, goes with all six.
    HOOF_KEY(SjisText, SearchRaceJokenYY1, "");
    HOOF_KEY(SjisText, SearchRaceJokenMM1, "");
    HOOF_KEY(SjisText, SearchRaceJokenDD1, "");
    HOOF_KEY(SjisText, SearchRaceJokenYY2, "");
    HOOF_KEY(SjisText, SearchRaceJokenMM2, "");
    HOOF_KEY(SjisText, SearchRaceJokenDD2, "");
    HOOF_KEY(SjisText, SearchRaceJokenKyosomei, "");
    HOOF_KEY(SjisText, SearchRaceJokenKyori1, "");
    HOOF_KEY(SjisText, SearchRaceJokenKyori2, "");
    HOOF_KEY(SjisText, SearchRaceJokenTosu1, "");
    HOOF_KEY(SjisText, SearchRaceJokenTosu2, "");
    HOOF_KEY(SjisText, SearchRaceJokenTansho1, "");
    HOOF_KEY(SjisText, SearchRaceJokenTansho2, "");
    HOOF_KEY(SjisText, SearchRaceJokenFukusho1, "");
    HOOF_KEY(SjisText, SearchRaceJokenFukusho2, "");
    HOOF_KEY(SjisText, SearchRaceJokenWakuren1, "");
    HOOF_KEY(SjisText, SearchRaceJokenWakuren2, "");
    HOOF_KEY(SjisText, SearchRaceJokenUmaren1, "");
    HOOF_KEY(SjisText, SearchRaceJokenUmaren2, "");
    HOOF_KEY(SjisText, SearchRaceJokenWide1, "");
    HOOF_KEY(SjisText, SearchRaceJokenWide2, "");
    HOOF_KEY(SjisText, SearchRaceJokenUmatan1, "");
    HOOF_KEY(SjisText, SearchRaceJokenUmatan2, "");
    HOOF_KEY(SjisText, SearchRaceJokenSanrenpuku1, "");
    HOOF_KEY(SjisText, SearchRaceJokenSanrenpuku2, "");
    HOOF_KEY(SjisText, SearchRaceJokenSanrentan1, "");
    HOOF_KEY(SjisText, SearchRaceJokenSanrentan2, "");
    // Thirty-three flags, true by default. Their numbers have gaps, 10 being followed by 30 and 58
    // by 81, and each is a field of its own, so they are written out and not looped over. The same
    // numbers come again under SearchRaceResultJoken, and a number added here belongs there too if
    // the searches are to stay alike.
    HOOF_KEY(Bool, SearchRaceJokenJo01, true);
    HOOF_KEY(Bool, SearchRaceJokenJo02, true);
    HOOF_KEY(Bool, SearchRaceJokenJo03, true);
    HOOF_KEY(Bool, SearchRaceJokenJo04, true);
    HOOF_KEY(Bool, SearchRaceJokenJo05, true);
    HOOF_KEY(Bool, SearchRaceJokenJo06, true);
    HOOF_KEY(Bool, SearchRaceJokenJo07, true);
    HOOF_KEY(Bool, SearchRaceJokenJo08, true);
    HOOF_KEY(Bool, SearchRaceJokenJo09, true);
    HOOF_KEY(Bool, SearchRaceJokenJo10, true);
    HOOF_KEY(Bool, SearchRaceJokenJo30, true);
    HOOF_KEY(Bool, SearchRaceJokenJo34, true);
    HOOF_KEY(Bool, SearchRaceJokenJo35, true);
    HOOF_KEY(Bool, SearchRaceJokenJo36, true);
    HOOF_KEY(Bool, SearchRaceJokenJo40, true);
    HOOF_KEY(Bool, SearchRaceJokenJo42, true);
    HOOF_KEY(Bool, SearchRaceJokenJo43, true);
    HOOF_KEY(Bool, SearchRaceJokenJo44, true);
    HOOF_KEY(Bool, SearchRaceJokenJo45, true);
    HOOF_KEY(Bool, SearchRaceJokenJo46, true);
    HOOF_KEY(Bool, SearchRaceJokenJo47, true);
    HOOF_KEY(Bool, SearchRaceJokenJo48, true);
    HOOF_KEY(Bool, SearchRaceJokenJo50, true);
    HOOF_KEY(Bool, SearchRaceJokenJo51, true);
    HOOF_KEY(Bool, SearchRaceJokenJo53, true);
    HOOF_KEY(Bool, SearchRaceJokenJo54, true);
    HOOF_KEY(Bool, SearchRaceJokenJo55, true);
    HOOF_KEY(Bool, SearchRaceJokenJo56, true);
    HOOF_KEY(Bool, SearchRaceJokenJo58, true);
    HOOF_KEY(Bool, SearchRaceJokenJo81, true);
    HOOF_KEY(Bool, SearchRaceJokenJo82, true);
    HOOF_KEY(Bool, SearchRaceJokenJo83, true);
    HOOF_KEY(Bool, SearchRaceJokenJo84, true);
    // The Range switches from here on go with the pairs ending in 1 and 2 above. A new pair needs
    // three lines: two texts and its switch.
    HOOF_KEY(Bool, SearchRaceJokenRaceNoRange, false);
    HOOF_KEY(Bool, SearchRaceJokenYMDRange, false);
    HOOF_KEY(Bool, SearchRaceJokenKyosomeiKanzenIcchi, false);
    // This and the NAR flag are two separate values and not one choice; the list hands over both
    // just as they are.
    HOOF_KEY(Bool, SearchRaceJokenJRAOnly, false);
    HOOF_KEY(Bool, SearchRaceJokenNAROnly, false);
    HOOF_KEY(Bool, SearchRaceJokenTrackDetail, false);
    HOOF_KEY(Bool, SearchRaceJokenKyoriRange, false);
    HOOF_KEY(Bool, SearchRaceJokenTosuRange, false);
    HOOF_KEY(Bool, SearchRaceJokenTanshoRange, false);
    HOOF_KEY(Bool, SearchRaceJokenFukushoRange, false);
    HOOF_KEY(Bool, SearchRaceJokenWakurenRange, false);
    HOOF_KEY(Bool, SearchRaceJokenUmarenRange, false);
    HOOF_KEY(Bool, SearchRaceJokenWideRange, false);
    HOOF_KEY(Bool, SearchRaceJokenUmatanRange, false);
    HOOF_KEY(Bool, SearchRaceJokenSanrenpukuRange, false);
    HOOF_KEY(Bool, SearchRaceJokenSanrentanRange, false);
    // These eight positions default to -1, which is no place in a list counted from 0, so it has
    // to be tested for before it is used as a subscript.
    HOOF_KEY(Int, SearchRaceJokenGradeIndex, -1);
    HOOF_KEY(Int, SearchRaceJokenJyuryoIndex, -1);
    HOOF_KEY(Int, SearchRaceJokenSyubetuIndex, -1);
    HOOF_KEY(Int, SearchRaceJokenJokenIndex, -1);
    HOOF_KEY(Int, SearchRaceJokenTrackIndex, -1);
    HOOF_KEY(Int, SearchRaceJokenBabaJotaiIndex1, -1);
    HOOF_KEY(Int, SearchRaceJokenBabaJotaiIndex2, -1);
    HOOF_KEY(Int, SearchRaceJokenWeatherIndex, -1);
    // Back to 0 for the six Kigo positions, so the default within this search depends on the key.
    HOOF_KEY(Int, SearchRaceJokenKigoNAR1Index, 0);
    HOOF_KEY(Int, SearchRaceJokenKigoNAR2Index, 0);
    HOOF_KEY(Int, SearchRaceJokenKigoNAR3Index, 0);
    HOOF_KEY(Int, SearchRaceJokenKigoBanei1Index, 0);
    HOOF_KEY(Int, SearchRaceJokenKigoBanei2Index, 0);
    HOOF_KEY(Int, SearchRaceJokenKigoBanei3Index, 0);
    // The race result search repeats much of the race search under a longer prefix. Several
    // endings differ, as Tansho1 there and tansyo1 here, or Sanrenpuku1 there and 3RenPuku1 here,
    // so a key of one set does not become one of the other by changing the prefix.
    HOOF_KEY(SjisText, SearchRaceResultJokenYY1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenMM1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenDD1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenYY2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenMM2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenDD2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenJoArea, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenRaceNo1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenRaceNo2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenKyosomei, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenKyori1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenKyori2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenTosu1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenTosu2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenBanusi, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenSeisansya, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenChokyosi, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenKisyu, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenBirthYear1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenBirthYear2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenAge1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenAge2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenBirthMonth1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenBirthMonth2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenKeito, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenFatherName, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenMotherName, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenFFatherName, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenMFatherName, "");
    // Four keys where the neighbours have two: 1, 1_2, 2 and 2_2. They have one switch between
    // them, SearchRaceResultJokenOddsRange.
    HOOF_KEY(SjisText, SearchRaceResultJokenOdds1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenOdds1_2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenOdds2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenOdds2_2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenPopular1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenPopular2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenRank1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenRank2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenWakuBan1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenWakuBan2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenUmaBan1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenUmaBan2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenBatai1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenBatai2, "");
    // Each time is split over three keys ending in _m, _s and _mm, so the two limits take six,
    // with SearchRaceResultJokenTimeRange as their single switch.
    HOOF_KEY(SjisText, SearchRaceResultJokenTime1_m, "");
    // Has a small t before Time, unlike the _m and _mm keys around it. That letter is part of the
    // key text, so a respelled field would look for another key.
    HOOF_KEY(SjisText, SearchRaceResultJokentTime1_s, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenTime1_mm, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenTime2_m, "");
    HOOF_KEY(SjisText, SearchRaceResultJokentTime2_s, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenTime2_mm, "");
    // Only _s and _mm here, without the _m of the times above: four keys for two limits.
    HOOF_KEY(SjisText, SearchRaceResultJoken3F1_s, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken3F1_mm, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken3F2_s, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken3F2_mm, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken1Corner1, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken1Corner2, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken2Corner1, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken2Corner2, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken3Corner1, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken3Corner2, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken4Corner1, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken4Corner2, "");
    // tansyo is written small in this pair and in its Range switch, while Fukusyo after it has a
    // capital. Key texts take over the field's spelling letter by letter.
    HOOF_KEY(SjisText, SearchRaceResultJokentansyo1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokentansyo2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenFukusyo1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenFukusyo2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenWakuren1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenWakuren2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenUmaren1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenUmaren2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenWide1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenWide2, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenUmatan1, "");
    HOOF_KEY(SjisText, SearchRaceResultJokenUmatan2, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken3RenPuku1, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken3RenPuku2, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken3RenTan1, "");
    HOOF_KEY(SjisText, SearchRaceResultJoken3RenTan2, "");
    // The same thirty-three numbers as in the race search, again all true, but stored apart, so a
    // choice made in one search leaves the other alone.
    HOOF_KEY(Bool, SearchRaceResultJokenJo01, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo02, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo03, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo04, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo05, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo06, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo07, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo08, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo09, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo10, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo30, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo34, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo35, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo36, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo40, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo42, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo43, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo44, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo45, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo46, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo47, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo48, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo50, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo51, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo53, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo54, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo55, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo56, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo58, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo81, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo82, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo83, true);
    HOOF_KEY(Bool, SearchRaceResultJokenJo84, true);
    // One switch for the six date keys; the switches below each go with their own pair or group of
    // limits. All of them are false by default.
    HOOF_KEY(Bool, SearchRaceResultJokenYMDRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenRaceNoRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenJRAOnly, false);
    HOOF_KEY(Bool, SearchRaceResultJokenNAROnly, false);
    HOOF_KEY(Bool, SearchRaceResultJokenKyosomeiKanzenIcchi, false);
    HOOF_KEY(Bool, SearchRaceResultJokenTrackDetail, false);
    HOOF_KEY(Bool, SearchRaceResultJokenKyoriRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenTosuRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenBirthYearRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenAgeRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenBirthMonthRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenOddsRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenPopularRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenRankRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenWakuBanRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenUmaBanRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenBataiRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenTimeRange, false);
    HOOF_KEY(Bool, SearchRaceResultJoken3FRange, false);
    HOOF_KEY(Bool, SearchRaceResultJoken1CornerRange, false);
    HOOF_KEY(Bool, SearchRaceResultJoken2CornerRange, false);
    HOOF_KEY(Bool, SearchRaceResultJoken3CornerRange, false);
    HOOF_KEY(Bool, SearchRaceResultJoken4CornerRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokentansyoRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenFukusyoRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenWakurenRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenUmarenRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenWideRange, false);
    HOOF_KEY(Bool, SearchRaceResultJokenUmatanRange, false);
    HOOF_KEY(Bool, SearchRaceResultJoken3RenPukuRange, false);
    HOOF_KEY(Bool, SearchRaceResultJoken3RenTanRange, false);
    // All eighteen positions default to 0, including Grade, Jyuryo, Syubetu, Joken, Track, both
    // BabaJotai and Weather, which default to -1 in the race search. Code shared by the two
    // searches has to cope with both.
    HOOF_KEY(Int, SearchRaceResultJokenGradeIndex, 0);
    HOOF_KEY(Int, SearchRaceResultJokenJyuryoIndex, 0);
    HOOF_KEY(Int, SearchRaceResultJokenSyubetuIndex, 0);
    HOOF_KEY(Int, SearchRaceResultJokenJokenIndex, 0);
    HOOF_KEY(Int, SearchRaceResultJokenKigoNAR1Index, 0);
    HOOF_KEY(Int, SearchRaceResultJokenKigoNAR2Index, 0);
    HOOF_KEY(Int, SearchRaceResultJokenKigoNAR3Index, 0);
    HOOF_KEY(Int, SearchRaceResultJokenKigoBanei1Index, 0);
    HOOF_KEY(Int, SearchRaceResultJokenKigoBanei2Index, 0);
    HOOF_KEY(Int, SearchRaceResultJokenKigoBanei3Index, 0);
    HOOF_KEY(Int, SearchRaceResultJokenTrackIndex, 0);
    HOOF_KEY(Int, SearchRaceResultJokenBabaJotaiIndex1, 0);
    HOOF_KEY(Int, SearchRaceResultJokenBabaJotaiIndex2, 0);
    HOOF_KEY(Int, SearchRaceResultJokenWeatherIndex, 0);
    HOOF_KEY(Int, SearchRaceResultJokenTozaiIndex, 0);
    HOOF_KEY(Int, SearchRaceResultJokenSexIndex, 0);
    HOOF_KEY(Int, SearchRaceResultJokenKeiroIndex, 0);
    HOOF_KEY(Int, SearchRaceResultJokenKyakusituIndex, 0);
    // The key text here is CatSortInfo[0].ColIndex, with the brackets and the dot. That is why the
    // elements are written out: in a loop over i the macro would give each of them the same text,
    // CatSortInfo[i].ColIndex. The eight elements 0 to 7 each take two keys.
    HOOF_KEY(UInt8, CatSortInfo[0].ColIndex, 0);
    // Default true, next to a column of 0: without stored values all the entries start out the
    // same.
    HOOF_KEY(Bool, CatSortInfo[0].DirectBool, true);
    HOOF_KEY(UInt8, CatSortInfo[1].ColIndex, 0);
    HOOF_KEY(Bool, CatSortInfo[1].DirectBool, true);
    HOOF_KEY(UInt8, CatSortInfo[2].ColIndex, 0);
    HOOF_KEY(Bool, CatSortInfo[2].DirectBool, true);
    HOOF_KEY(UInt8, CatSortInfo[3].ColIndex, 0);
    HOOF_KEY(Bool, CatSortInfo[3].DirectBool, true);
    HOOF_KEY(UInt8, CatSortInfo[4].ColIndex, 0);
    HOOF_KEY(Bool, CatSortInfo[4].DirectBool, true);
    HOOF_KEY(UInt8, CatSortInfo[5].ColIndex, 0);
    HOOF_KEY(Bool, CatSortInfo[5].DirectBool, true);
    HOOF_KEY(UInt8, CatSortInfo[6].ColIndex, 0);
    HOOF_KEY(Bool, CatSortInfo[6].DirectBool, true);
    HOOF_KEY(UInt8, CatSortInfo[7].ColIndex, 0);
    HOOF_KEY(Bool, CatSortInfo[7].DirectBool, true);
    // Four elements here, 0 to 3, against eight above. A larger array in TConfig would need
    // further lines, since nothing here follows its size.
    HOOF_KEY(UInt8, SumSortInfo[0].ColIndex, 0);
    HOOF_KEY(Bool, SumSortInfo[0].DirectBool, true);
    HOOF_KEY(UInt8, SumSortInfo[1].ColIndex, 0);
    HOOF_KEY(Bool, SumSortInfo[1].DirectBool, true);
    HOOF_KEY(UInt8, SumSortInfo[2].ColIndex, 0);
    HOOF_KEY(Bool, SumSortInfo[2].DirectBool, true);
    HOOF_KEY(UInt8, SumSortInfo[3].ColIndex, 0);
    HOOF_KEY(Bool, SumSortInfo[3].DirectBool, true);
    v.Section("ColWidths");
    // Widths again, but as UInt16 and in a section of their own, where the widths above are Int in
    // CurrentInformation. The range is 0 to 65535, so a negative number cannot serve as a marker
    // here.
    HOOF_KEY(UInt16, ColShushiKanriDetailUkeNo, 56);
    HOOF_KEY(UInt16, ColShushiKanriDetailTime, 56);
    HOOF_KEY(UInt16, ColShushiKanriDetailJomei, 56);
    HOOF_KEY(UInt16, ColShushiKanriDetailRaceNo, 40);
    HOOF_KEY(UInt16, ColShushiKanriDetailKaime, 178);
    HOOF_KEY(UInt16, ColShushiKanriDetailTensu, 56);
    HOOF_KEY(UInt16, ColShushiKanriDetailTanka, 56);
    HOOF_KEY(UInt16, ColShushiKanriDetailKonyuKingaku, 82);
    HOOF_KEY(UInt16, ColShushiKanriDetailTekichu, 56);
    HOOF_KEY(UInt16, ColShushiKanriDetailHaraimodoshiKingaku, 82);
    HOOF_KEY(UInt16, ColShushiKanriDetailHenkanKingaku, 82);
    HOOF_KEY(UInt16, ColShushiKanriDetailBetShushi, 85);
    v.Section("CustomSetting");
    // A height, yet kept in this section and as UInt16, not with the Int window sizes in
    // CurrentInformation.
    HOOF_KEY(UInt16, ShushiKanriRaceHeight, 168);
    HOOF_KEY(Int, DenmaCellDspCount, 30);
    // The three defaults rise, 0.167, 0.42 and 0.8. Each value is visited by itself, so code that
    // relies on that order has to make sure of it for stored values.
    HOOF_KEY(Float, SeisekiKyakusitu1, 0.167);
    HOOF_KEY(Float, SeisekiKyakusitu2, 0.42);
    HOOF_KEY(Float, SeisekiKyakusitu3, 0.8);
    v.Section("Ipat");
    // Has no counterpart in the NAR section; the other seven keys do.
    HOOF_KEY(Bool, AutoZandakaKanri, true);
    // Int64 for the four values from here on, because they may pass 2147483647, the limit of a
    // 32-bit number. KonyuKanouKensu after them is a plain Int.
    HOOF_KEY(Int64, IpatLatestKaishiKingaku, 0);
    HOOF_KEY(Int64, IpatLatestKonyuKingaku, 0);
    HOOF_KEY(Int64, IpatLatestHaraimodoshiKingaku, 0);
    HOOF_KEY(Int64, IpatLatestGendogaku, 0);
    HOOF_KEY(Int, IpatLatestKonyuKanouKensu, 0);
    HOOF_KEY(Text, IpatLatestUpdateTime, "");
    // The caller supplies the day, and no clock is read here. Both sections thus get the same date
    // within one call, even around midnight.
    HOOF_KEY(Date, IpatLatestKanriDate, defaults.Yesterday);
    v.Section("NAR");
    // The same seven keys as for Ipat, in the same order and with the same kinds and defaults. The
    // prefix is part of the key text, so the names differ even without the section.
    HOOF_KEY(Int64, NARLatestKaishiKingaku, 0);
    HOOF_KEY(Int64, NARLatestKonyuKingaku, 0);
    HOOF_KEY(Int64, NARLatestHaraimodoshiKingaku, 0);
    HOOF_KEY(Int64, NARLatestGendogaku, 0);
    HOOF_KEY(Int, NARLatestKonyuKanouKensu, 0);
    HOOF_KEY(Text, NARLatestUpdateTime, "");
    HOOF_KEY(Date, NARLatestKanriDate, defaults.Yesterday);
}

#undef HOOF_KEY
