/*
 * Backs a race list: it reads one day's races from the store, turns race records into rows of
 * display texts and keeps the list's sort order. ReadDayRaces passes each listed record to a
 * visitor. TRaceIchiranRecords packs records end to end and numbers them from 0, while RowTexts
 * writes a record number into a cell of its own, so a row can be matched to its record however the
 * grid is sorted. The text methods share FText as a scratch buffer, so its content lasts only
 * until the next of them runs.
 */
#include "races/ClassRaceIchiran.h"

#include <algorithm>

#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitSjis.h"
#include "races/UnitRaceTexts.h"
#include "races/UnitRaceWalk.h"
#include "store/ClassReadStructure.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"
#include "store/UnitRowNotes.h"

// --- Sort keys -----------------------------------------------------------------------

void TRaceIchiranSort::HeaderClick(int col, bool shift)
{
    if (shift)
        ToggleSortKey(col);
    else
        SetSortKeys(col);
}

// A known column flips direction but keeps its rank; a new one joins as the least significant key.
// With keys Tosu, Kyori, toggling Tosu gives Tosu descending, then Kyori.
void TRaceIchiranSort::ToggleSortKey(int col)
{
    auto it = std::find_if(FSortKeys.begin(), FSortKeys.end(), [col](const TRaceSortKey& k) { return k.Col == col; });
    if (it != FSortKeys.end())
        it->Ascending = !it->Ascending;
    else
        FSortKeys.push_back({col, true});
}

void TRaceIchiranSort::SetSortKeys(int col)
{
    // The direction flips only when this column is the sole key. Clicking one of several keys
    // drops the others and starts again ascending.
    if (FSortKeys.size() == 1 && FSortKeys[0].Col == col)
        FSortKeys[0].Ascending = !FSortKeys[0].Ascending;
    else
        FSortKeys = {{col, true}};
}

std::vector<TRaceSortKey> TRaceIchiranSort::IndexKeys() const
{
    std::vector<TRaceSortKey> keys = FSortKeys;
    // Defaults go behind the user's keys to settle ties, and a column the user already sorts by is
    // left out so that the chosen direction stands. Sorting by Kyori alone yields Kyori, Date
    // descending, JyoCD, RaceNo.
    auto addDefault = [&](int col, bool ascending) {
        if (std::none_of(FSortKeys.begin(), FSortKeys.end(), [col](const TRaceSortKey& k) { return k.Col == col; }))
            keys.push_back({col, ascending});
    };
    addDefault(RaceIchiranCol::Date, false);
    addDefault(RaceIchiranCol::JyoCD, true);
    addDefault(RaceIchiranCol::RaceNo, true);
    return keys;
}

// --- Buttons and double clicks -----------------------------------------------------------

bool DenmaButtonEnabled(std::string_view dataKubun)
{
    return dataKubun != "0";
}

bool SeisekiButtonEnabled(std::string_view dataKubun)
{
    // Indexing the first character below needs a non-empty view.
    if (dataKubun.empty()) return false;
    const char c = dataKubun[0];
    return (c >= '3' && c <= '7') || c == 'A';
}

TRaceOpen DblClickOpens(int mode, std::string_view dataKubun)
{
    switch (mode) {
    case RaceIchiranDenmaMode:
        return TRaceOpen::Denma;
    case RaceIchiranSeisekiMode:
        return TRaceOpen::Seiseki;
    case RaceIchiranSearchMode:
        if (dataKubun == "0") return TRaceOpen::None;
        // In search mode the record's state decides: "2" opens Denma, "5" opens Seiseki.
        return SeisekiButtonEnabled(dataKubun) ? TRaceOpen::Seiseki : TRaceOpen::Denma;
    default:
        return TRaceOpen::None;
    }
}

// --- Records beside the grid -----------------------------------------------------------

std::int64_t TRaceIchiranRecords::Add(std::string_view ra)
{
    // Taken before the append, so it is the position the new record is about to get.
    const std::int64_t index = Count();
    const std::size_t width = StoreWidth::RA;
    FBytes.append(ra.substr(0, width));
    // Count and Record compute positions by multiplying the width, so one short record would shift
    // all that follow it.
    if (ra.size() < width) FBytes.append(width - ra.size(), ' ');
    return index;
}

std::int64_t TRaceIchiranRecords::Count() const
{
    return static_cast<std::int64_t>(FBytes.size() / StoreWidth::RA);
}

std::string_view TRaceIchiranRecords::Record(std::int64_t index) const
{
    // An unknown index gives an empty view. A valid one points into FBytes, so a later Add may
    // invalidate it.
    if (index < 0 || index >= Count()) return {};
    return std::string_view(FBytes).substr(static_cast<std::size_t>(index) * StoreWidth::RA, StoreWidth::RA);
}

// --- Row texts ---------------------------------------------------------------------------

namespace {

QString Latin(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A numeric field shown as a number ("01" as "1"); a field that is no number as it stands.
QString NumberText(const TRecordField& field, std::string_view ra)
{
    if (!field.IsDigits(ra)) return QString::fromStdString(SjisToUtf8(TrimSjis(field.Of(ra))));
    return QString::number(field.AsInt(ra));
}

} // namespace

namespace {

// A text made once per code and shared by every row that shows it.
template <class TMap, class TKey, class TMake> QString Cached(TMap& cache, const TKey& key, TMake make)
{
    // The make function runs only on a miss; later rows with the same code get a QString sharing
    // the same data.
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(typename TMap::key_type(key), make()).first;
    return it->second;
}

} // namespace

QString TRaceIchiranTexts::CourseText(std::string_view code)
{
    return Cached(FCourses, code, [&] {
        CourseCodeToName(code, FText);
        return QString::fromStdString(FText);
    });
}

QString TRaceIchiranTexts::ShubetsuText(int code)
{
    return Cached(FShubetsu, code, [&] {
        RaceShubetsuToText(code, FText);
        return QString::fromStdString(FText);
    });
}

QString TRaceIchiranTexts::TrackText(int code)
{
    return Cached(FTracks, code, [&] {
        TrackCodeToText(code, FText);
        return QString::fromStdString(FText);
    });
}

QStringList TRaceIchiranTexts::RowTexts(std::string_view ra, std::int64_t recordIndex)
{
    using namespace RaceIchiranCol;
    QStringList cells;
    cells.reserve(Count);
    // Cells are filled by column number below, so all must exist first; a column whose field has
    // an unexpected length stays empty.
    for (int c = 0; c < Count; ++c)
        cells.append(QString());

    const std::string_view date = RecRA::Date.Of(ra);
    if (date.size() == 8) {
        cells[Date] = Latin(date.substr(0, 4)) + QLatin1Char('/') + Latin(date.substr(4, 2)) + QLatin1Char('/') +
                      Latin(date.substr(6, 2)) + QLatin1Char('(') + QString::fromStdString(JapaneseDayName(date)) +
                      QStringLiteral("）");
    }
    const std::string_view course = RecRA::JyoCD.Of(ra);
    cells[Jomei] = CourseText(course);
    cells[RaceNo] = NumberText(RecRA::RaceNum, ra);
    const std::string_view hasso = RecRA::HassoTime.Of(ra);
    if (hasso.size() == 4) cells[Hasso] = Latin(hasso.substr(0, 2)) + QStringLiteral("：") + Latin(hasso.substr(2, 2));

    // FText must be used on the very next line, because ShubetsuText and the class text may
    // overwrite it.
    GradeToShortText(RecRA::GradeCD.Of(ra), FText);
    cells[RaceName] = QString::fromStdString(SjisToUtf8(TrimSjis(RecRA::Ryakusyo10.Of(ra))) + FText);
    cells[Shubetsu] = ShubetsuText(static_cast<int>(RecRA::SyubetuCD.AsInt(ra)));
    // Courses up to 10 get their class from the condition code, higher ones from the free text. A
    // course that is not a number counts as 0 and takes the first branch.
    if (StrToIntDef(std::string(course), 0) <= 10) {
        RaceClassTextFromChars(date, RecRA::JyokenCDYoungest.Of(ra), FText);
        cells[Joken] = QString::fromStdString(FText);
    } else {
        cells[Joken] = QString::fromStdString(LocalJokenText(RecRA::JyokenName.Of(ra)));
    }
    cells[Tosu] = NumberText(RecRA::TorokuTosu, ra);
    cells[Track] = TrackText(static_cast<int>(RecRA::TrackCD.AsInt(ra)));
    cells[Kyori] = NumberText(RecRA::Kyori, ra);
    cells[JyoCD] = Latin(course);
    cells[Record] = QString::number(recordIndex);
    cells[DataKubun] = Latin(RecRA::DataKubun.Of(ra));
    return cells;
}

std::string LocalJokenText(std::string_view jokenName)
{
    constexpr std::size_t first = 6, end = 36; // bytes 7 to 36, counted from 1
    std::string kept;
    for (std::size_t pos = first; pos < end && pos < jokenName.size();) {
        std::size_t length = 1;
        const unsigned code = SjisCharCode(jokenName, pos, &length);
        if (code == 0) break;
        // A two-byte character starting at offset 35 would end at 37, past the limit, so it is
        // dropped whole rather than cut in half.
        if (pos + length > end) break;
        // 0x8140 is the full-width space; it is removed even between words, whereas single-byte
        // spaces inside the text stay.
        if (code != 0x8140) kept.append(jokenName.substr(pos, length));
        pos += length;
    }
    return SjisToUtf8(TrimSjis(kept));
}

// --- Store reads -----------------------------------------------------------------------------

int ReadDayRaces(TReadStructure& rs, std::string_view date8, const std::function<void(const std::string& ra)>& visit,
                 int* unreadable)
{
    if (unreadable) *unreadable = 0;
    const std::string date(date8.substr(0, 8));
    int count = 0;
    std::string ra;
    // The key for 20240107 is "202401070000", which sorts before every course and race of that
    // day, so the walk starts at the day's first entry and ends at the first later date.
    for (std::int64_t n = rs.LowerBoundIndex(rs.fsRAIdx, 12, date + "0000");; ++n) {
        const char* e = rs.fsRAIdx.Entry(n);
        if (!e) break;
        const std::string_view entry(e, IdxLayout::RA.Width);
        const std::string_view entryDate = entry.substr(0, 8);
        if (entryDate > date) break;
        if (entryDate < date) continue;
        // An entry without a numeric row is passed over silently; only a failed read is logged and
        // counted as unreadable.
        if (!IdxRA::Row.IsDigits(entry)) continue;
        if (rs.ReadRA(IdxRA::Row.AsInt(entry), ra) != 0) {
            LogUnreadableRow("RA", entry.substr(0, 12), IdxRA::Row.AsInt(entry));
            if (unreadable) ++*unreadable;
            continue;
        }
        const std::string_view kubun = RecRA::DataKubun.Of(ra);
        // These records are left out on purpose, so they add to neither the result nor the
        // unreadable count.
        if (kubun == "B" || kubun == "9") continue;
        // The same buffer is refilled for the next race, so a visitor must copy what it wants to
        // keep.
        visit(ra);
        ++count;
    }
    return count;
}

std::string UnreadableRacesNotice(int unreadable)
{
    if (unreadable <= 0) return {};
    return "レースデータを読めないため、" + std::to_string(unreadable) +
           "レースを一覧に表示していません（詳しくはエラーログをご覧ください）";
}

std::string ReadWinnerNames(TReadStructure& rs, std::string_view raceKey)
{
    std::string names, se;
    if (!rs.fsSD.IsOpen()) return names;
    WalkRaceSD(rs, raceKey, [&](const char*, std::int64_t row) {
        // Every path returns true to keep the walk going, since a dead heat has several horses in
        // first place; two winners come out as "A/B".
        if (rs.ReadSD(row, se) != 0) return true;
        if (RecSE::KakuteiJyuni.AsInt(se) != 1) return true;
        const std::string name = TrimSjis(RecSE::Bamei.Of(se));
        if (name.empty()) return true;
        if (!names.empty()) names += '/';
        names += SjisToUtf8(name);
        return true;
    });
    return names;
}
