/*
 * Lists the relatives of a horse and prepares its five-generation pedigree table. Collect takes
 * mares from the offspring record, searches the store for their foals and passes each one other
 * than the horse itself to a callback, or to MakeRow for a finished row. FillGodai builds the
 * table cells from the three generations already loaded and from the short name slots of the raw
 * record. GodaiBlockRow and CrossMarkColor serve the same table, and FindGodaiCrosses runs the
 * inbreeding calculator before its lines are read.
 */
#include "people/ClassKyosobaRelatives.h"

#include <algorithm>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "import/ClassInbreed.h"
#include "import/ClassUmaLookup.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"

namespace {

// The 48 slots of generations four and five lie one after another, 47 bytes each, with a 36-byte
// name 10 bytes in. Slot 1 has its name at 2238 + 47 + 10 = 2295.
constexpr std::size_t ShortSlotBase = 2238, ShortSlotLength = 47, ShortNameOffset = 10, NameLength = 36;

// Trimmed of blanks and of the NUL bytes an absent record holds.
std::string Clean(std::string_view cp932)
{
    std::string s(cp932);
    // With NUL bytes turned into blanks first, a field of zero bytes comes out empty.
    std::replace(s.begin(), s.end(), '\0', ' ');
    return TrimSjis(s);
}

std::string Text(const TRecordField& f, std::string_view rec)
{
    return SjisToUtf8(Clean(f.Of(rec)));
}

int Num(const TRecordField& f, std::string_view rec)
{
    return StrToIntDef(f.Of(rec), 0);
}

// The converters write into an output argument; this wrapper returns the text so that it can be
// assigned to a cell directly.
std::string Code(void (*toText)(int, std::string&), int code)
{
    std::string out;
    toText(code, out);
    return out;
}

} // namespace

TKyosobaRelatives::TKyosobaRelatives(TUmaLookup& lookup, int currentYear) : FLookup(lookup), FYear(currentYear) {}

void TKyosobaRelatives::Collect(std::string_view sankuRecord, std::string_view kettoNum, TRelativeKind kind,
                                std::vector<TRelativeRow>& rows)
{
    Collect(sankuRecord, kettoNum, kind, [&](const std::string& foal) { rows.push_back(MakeRow(foal)); });
}

void TKyosobaRelatives::Collect(std::string_view sankuRecord, std::string_view kettoNum, TRelativeKind kind,
                                const std::function<void(const std::string& foal)>& onFoal)
{
    const std::string folder = GetProgramFolder() + "/Data/SK1";
    // The defaults differ on purpose, -1 here and -2 for the foal below: two unreadable numbers
    // must not compare equal, or such a foal would be dropped as the horse itself.
    const std::int64_t self = StrToInt64Def(kettoNum, -1);
    // The dam of slot k is at 2k + 3, so 1 leads to 5 and 5 to 13. Brothers need the dam alone;
    // the wider search may list the dam herself, as a foal of slot 5.
    const std::vector<int> mares = kind == TRelativeKind::Brother ? std::vector<int>{1} : std::vector<int>{1, 5, 13};
    for (int slot : mares) {
        // The mares: pedigree slots 1 (dam), 5 (granddam), 13 (great-granddam).
        const TRecordField mare = RecSanku::SlotBreedingNum(slot), year = RecSanku::SlotBirthYear(slot);
        FLookup.SearchSankuFolder(mare.Of(sankuRecord), year.Of(sankuRecord), folder, TDamKey::Service, 0,
                                  [&](const std::string& foal) {
                                      if (StrToInt64Def(RecSanku::OwnKettoNum.Of(foal), -2) == self) return;
                                      onFoal(foal);
                                  });
    }
}

TRelativeRow TKyosobaRelatives::MakeRow(std::string_view foal)
{
    TRelativeRow row;
    const TUmaMasters m = FLookup.ReadMasters(RecSanku::OwnKettoNum.Of(foal));
    const int choice = TUmaLookup::ChooseMaster(m);
    // With neither master chosen, the row is built from the offspring record. Trainer, owner,
    // prize and region cells stay empty, and the breeder's name comes from FBR, which the search
    // must fill first.
    if (choice == 0) {
        FLookup.SearchBRRecord(RecSanku::BreederCode.Of(foal), GetBRDatPath(), FBR);
        row[RelativeCol::Bamei] = Text(RecSanku::MotherName, foal) + "の" + std::string(RecSanku::BirthYear.Of(foal));
        row[RelativeCol::Sex] = Code(SexToText, Num(RecSanku::SexCD, foal));
        row[RelativeCol::Age] = std::to_string(FYear - Num(RecSanku::BirthYear, foal)) + "歳";
        row[RelativeCol::Keiro] = Code(KeiroToText, Num(RecSanku::KeiroCD, foal));
        row[RelativeCol::Father] = Text(RecSanku::FatherName, foal);
        row[RelativeCol::Mother] = Text(RecSanku::MotherName, foal);
        row[RelativeCol::Breeder] = Text(LookupField::BRName, FBR);
        row[RelativeCol::BirthDate] = std::string(RecSanku::BirthDate.Of(foal));
        row[RelativeCol::KettoNum] = std::string(RecSanku::OwnKettoNum.Of(foal));
        return row;
    }
    const std::string& rec = choice == 1 ? m.UM : m.NU;
    // Prize money is summed over both masters, whichever one supplies the other cells.
    std::int64_t prize = 0;
    if (m.HasUM()) prize += TUmaLookup::PrizeYen(m.UM);
    if (m.HasNU()) prize += TUmaLookup::PrizeYen(m.NU);
    row[RelativeCol::Bamei] = Text(RecUM::Bamei, rec);
    row[RelativeCol::Sex] = Code(SexToText, Num(RecUM::SexCD, rec));
    row[RelativeCol::Age] = std::to_string(FYear - Num(RecUM::BirthYear, rec)) + "歳";
    if (choice == 1) {
        row[RelativeCol::Zaikyu] = RecUM::ZaikyuFlag.Of(rec) == "1" ? "在" : "";
        const std::string_view syozoku = RecUM::SyozokuCD.Of(rec);
        // An empty field is replaced by a blank, since reading the first character of an empty
        // view is undefined.
        SyozokuCharToText(syozoku.empty() ? ' ' : syozoku[0], row[RelativeCol::Syozoku]);
    } else {
        row[RelativeCol::Syozoku] = Text(RecUM::RegionName, rec);
    }
    row[RelativeCol::Chokyosi] = Text(RecUM::ChokyosiRyakusyo, rec);
    row[RelativeCol::Syoukin] = FormatMoney(prize);
    row[RelativeCol::Keiro] = Code(KeiroToText, Num(RecUM::KeiroCD, rec));
    row[RelativeCol::Father] = Text(RecUM::FatherName, rec);
    row[RelativeCol::Mother] = Text(RecUM::MotherName, rec);
    row[RelativeCol::Banusi] = Text(RecUM::BanusiName, rec);
    row[RelativeCol::Breeder] = Text(RecUM::BreederName, rec);
    row[RelativeCol::BirthDate] = std::string(RecUM::BirthDate.Of(rec));
    row[RelativeCol::KettoNum] = std::string(RecUM::KettoNum.Of(rec));
    return row;
}

// Changes rec as well as returning cells: it is widened if short, and blank names in generations
// four and five are overwritten with "(不明)". Cells are indexed by generation, then by one of 32
// rows, and each text sits on the top row of its block.
TGodaiCells FillGodai(std::string& rec, const std::array<TSandaiInfo, 14>& sandai)
{
    TGodaiCells cells;
    // Only ever grows the record, so the fixed offsets below can be read from a short or empty
    // one.
    rec.resize(std::max(rec.size(), StoreWidth::SK), '\0');
    const auto name = [&](int k) {
        const std::string& n = sandai[static_cast<std::size_t>(k)].Name;
        return n.empty() ? std::string("(不明)") : SjisToUtf8(n);
    };
    const auto year = [&](int k) { return sandai[static_cast<std::size_t>(k)].Year; };
    // A parent spans 16 rows, so the dam goes to row 16. The next two loops use 8 and 4 rows: slot
    // 5 lands on row 24 and slot 13 on row 28.
    for (int k = 0; k < 2; ++k)
        cells[0][static_cast<std::size_t>(16 * k)] =
            "<body><br><br><br><br><br><br><br><font size=12><b>" + name(k) + "</b></font><br><br><br>" + year(k) +
            " " + sandai[static_cast<std::size_t>(k)].Keiro + " " + Text(RecSanku::SlotSanchiName(k), rec) + "</body>";
    for (int k = 2; k < 6; ++k)
        cells[1][static_cast<std::size_t>(8 * (k - 2))] =
            "<body><br><br><br><font size=11><b>" + name(k) + "</b></font><br><br><br>" + year(k) + "</body>";
    for (int k = 6; k < 14; ++k)
        cells[2][static_cast<std::size_t>(4 * (k - 6))] =
            "<body><br><font size=10><b>" + name(k) + "</b></font><br><br>" + year(k) + "</body>";

    static const std::string unknown = [] {
        std::string s = Utf8ToSjis("(不明)");
        // Padded to exactly 36 bytes so that replacing a name keeps the record's length; otherwise
        // the slots after it would shift.
        s.resize(NameLength, '\0');
        return s;
    }();
    for (int k = 0; k < 48; ++k) {
        const std::size_t at = ShortSlotBase + ShortSlotLength * static_cast<std::size_t>(k) + ShortNameOffset;
        if (Clean(std::string_view(rec).substr(at, NameLength)).empty()) rec.replace(at, NameLength, unknown);
        const std::string shown = SjisToUtf8(Clean(std::string_view(rec).substr(at, NameLength)));
        // The first 16 slots are generation four, two rows each, so slot 15 is on row 30. The
        // other 32 take one row each, so slot 47 is on row 31.
        if (k < 16)
            cells[3][static_cast<std::size_t>(2 * k)] = shown;
        else
            cells[4][static_cast<std::size_t>(k - 16)] = shown;
    }
    return cells;
}

// Gives the top row of the block that row r belongs to in column g. For g = 1 the height is 32 >>
// 2 = 8, so row 21 gives 21 - 5 = 16. The test of the height also avoids a remainder by zero when
// g is 5 or more.
int GodaiBlockRow(int g, int r)
{
    const int height = 32 >> (g + 1);
    return height > 1 ? r - r % height : r;
}

// Marks count from 1; one outside 1 to 12 has no colour and gives an empty text.
std::string CrossMarkColor(int mark)
{
    static const char* const colors[] = {"#CCFFCC", "#FFCC99", "#FFCCFF", "#99CCFF", "#CC99FF", "#FFFF99",
                                         "#99FFFF", "#FFCCCC", "#CCCCFF", "#99FF99", "#FF9999", "#9999FF"};
    return mark >= 1 && mark <= 12 ? colors[mark - 1] : "";
}

std::vector<std::string> GodaiCrossLines(const TInbreed& inbreed, bool inbreedView)
{
    // The list shows 12 lines, though the calculator keeps up to 30.
    std::vector<std::string> out;
    for (int i = 1; i <= 12; ++i) {
        const std::string& line = inbreedView ? inbreed.InbreedLine(i) : inbreed.CrossLine(i);
        // Empty lines are skipped, so a position in the result need not match the calculator's
        // line number.
        if (!line.empty()) out.push_back(SjisToUtf8(line));
    }
    return out;
}

std::vector<std::string> FindGodaiCrosses(TInbreed& inbreed, std::string_view sankuRecord, bool inbreedView)
{
    inbreed.FindCrosses(sankuRecord);
    // Must run after FindCrosses, which supplies the crosses, and before the lines are collected.
    // The cross view keeps the derived ones.
    if (inbreedView) inbreed.DropDerivedCrosses();
    return GodaiCrossLines(inbreed, inbreedView);
}
