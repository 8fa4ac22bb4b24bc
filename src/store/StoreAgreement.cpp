/*
 * Judges whether indexes and row counters agree with the data beside them, and answers with the
 * first disagreement found as a message, or with an empty string. A table gives for each index
 * kind its layout, its files and a function that builds a record's key. IndexDisagreement walks
 * the entries in file order and follows each one to its record, asking the caller for the data
 * bytes tag by tag. CounterDisagreement holds counter lines against record totals the caller has
 * worked out. Neither opens a file itself.
 */
#include "store/StoreAgreement.h"

#include <filesystem>
#include <vector>

#include "foundation/UnitGeneral.h"
#include "store/UnitRecordTeigi.h"
#include "store/UnitSankuRecord.h"

namespace {

// Replaces what key held, so one string can serve a whole run over an index. The parts must not
// point into key, as the first assign overwrites it.
void Key(std::string& key, std::string_view a, std::string_view b = {}, std::string_view c = {})
{
    key.assign(a);
    key.append(b);
    key.append(c);
}

bool IsDigits(std::string_view text)
{
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return !text.empty();
}

// Expects text that IsDigits has passed, since other bytes would be taken as digits too. Eight
// digits reach 99999999 at most, far inside 64 bits; "00000012" gives 12.
std::int64_t DigitsValue(std::string_view text)
{
    std::int64_t v = 0;
    for (char c : text)
        v = v * 10 + (c - '0');
    return v;
}

// A store file as messages name it: below the program folder ("Data/UM1/UM.IDX").
std::string Shown(const std::string& path)
{
    // Works on the text of the path alone, so the file need not exist.
    return std::filesystem::path(path).lexically_relative(GetProgramFolder()).generic_string();
}

} // namespace

std::string PrintableText(std::string_view text)
{
    // Replaces byte by byte, so the length stays and a two-byte character shows as two question
    // marks.
    std::string out;
    for (unsigned char c : text)
        out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return out;
}

const std::vector<TIndexShape>& IndexShapes()
{
    // Built on first use and not changed afterwards, so the pointers IndexShapeOfFile hands out
    // stay good while the program runs.
    static const std::vector<TIndexShape> shapes = [] {
        return std::vector<TIndexShape>{
            {"UM", IdxLayout::UM, 0, 0, StoreWidth::UM,
             [](std::string_view r, std::string& k) { Key(k, RecUM::KettoNum.Of(r)); }, true, GetUMIdxPath,
             [](std::string_view) { return GetUMDatPath(); }, nullptr, 0},
            {"UM2", IdxLayout::UM2, 0, 0, StoreWidth::UM,
             [](std::string_view r, std::string& k) { Key(k, RecUM::DamBreedingNum.Of(r), RecUM::KettoNum.Of(r)); },
             false, GetUM2IdxPath, [](std::string_view) { return GetUMDatPath(); }, nullptr, 0},
            {"NU", IdxLayout::NU, 0, 0, StoreWidth::NU,
             [](std::string_view r, std::string& k) { Key(k, RecNU::HorseNum.Of(r)); }, true, GetNUIdxPath,
             [](std::string_view) { return GetNUDatPath(); }, nullptr, 0},
            {"NU2", IdxLayout::NU2, 0, 0, StoreWidth::NU,
             [](std::string_view r, std::string& k) { Key(k, RecNU::DamBreedingNum.Of(r), RecNU::HorseNum.Of(r)); },
             false, GetNU2IdxPath, [](std::string_view) { return GetNUDatPath(); }, nullptr, 0},
            {"HN", IdxLayout::HN, 0, 0, StoreWidth::HN,
             [](std::string_view r, std::string& k) { Key(k, RecHN::BreedingNum.Of(r)); }, true, GetHNIdxPath,
             [](std::string_view) { return GetHNDatPath(); }, nullptr, 0},
            {"RA", IdxLayout::RA, 0, 0, StoreWidth::RA, [](std::string_view r, std::string& k) { k = RaceKeyOf(r); },
             true, GetRAIdxPath, [](std::string_view) { return GetRADatPath(); }, nullptr, 0},
            {"HR", IdxLayout::HR, 0, 0, StoreWidth::HR, [](std::string_view r, std::string& k) { k = RaceKeyOf(r); },
             true, GetHRIdxPath, [](std::string_view) { return GetHRDatPath(); }, nullptr, 0},
            // The offspring index names its year file by the birth year in its key.
            {"SK", IdxLayout::SK, 10, 4, StoreWidth::SK,
             [](std::string_view r, std::string& k) { Key(k, RecSanku::OwnKettoNum.Of(r), RecSanku::BirthYear.Of(r)); },
             true, GetSKIdxPath, [](std::string_view tag) { return GetSKDatPath(tag); }, "SK1", 0},
            {"SE", IdxLayout::SE, IdxLayout::SE.KeyLength, 3, StoreWidth::SE,
             [](std::string_view r, std::string& k) {
                 // The parts must follow the order of the entry's key bytes, because
                 // IndexDisagreement compares the two byte for byte.
                 Key(k, RecSE::KettoNum.Of(r), RaceKeyOf(r), RecSE::Umaban.Of(r));
             },
             true, GetSEIdxPath, [](std::string_view tag) { return GetSEDatPath(tag); }, "SE", 0},
            {"SD", IdxLayout::SD, IdxLayout::SD.KeyLength, 3, StoreWidth::SE,
             [](std::string_view r, std::string& k) {
                 // Only the first 12 key bytes have to rise here, so runners within one such group
                 // may stand in any order.
                 Key(k, RaceKeyOf(r), RecSE::Umaban.Of(r), RecSE::KettoNum.Of(r));
             },
             true, GetSDIdxPath, [](std::string_view tag) { return GetSDDatPath(tag); }, "SD", 12},
        };
    }();
    return shapes;
}

const TIndexShape* IndexShapeOfFile(const std::string& path)
{
    // Paths are compared as text: another spelling of the same file finds no index.
    for (const TIndexShape& s : IndexShapes())
        if (s.IndexPath() == path) return &s;
    return nullptr;
}

std::string IndexDisagreement(const TIndexShape& k, std::string_view idx, const TDataBytes& data, std::int64_t records,
                              std::int64_t counted)
{
    // The blank line is three bytes long and would otherwise be reported as a cut entry or a
    // missing row.
    if (idx == UpdateBlankLine) idx = {};
    const std::size_t width = k.Layout.Width, keyLength = k.Layout.KeyLength;
    const std::int64_t n = static_cast<std::int64_t>(idx.size() / width);
    auto entry = [&](std::int64_t i) { return idx.substr(static_cast<std::size_t>(i) * width, width); };
    const std::string name = Shown(k.IndexPath());
    auto where = [&](std::int64_t i) {
        // Messages number entries from 1, while the rows they name count from 0 as stored.
        return name + " entry " + std::to_string(i + 1) + " (" + PrintableText(entry(i).substr(0, keyLength)) + ")";
    };
    // The division above drops a remainder: with 37-byte entries, 80 bytes give n = 2 and 6 bytes
    // left over, which must be reported here.
    if (idx.size() % width != 0)
        return name + " ends in a cut entry of " + std::to_string(idx.size() % width) + " bytes";
    if (counted >= 0 && n != counted)
        return name + " holds " + std::to_string(n) + " entries where the counts say " + std::to_string(counted);
    // The data file last looked up, kept for the next entry of the same tag.
    const std::size_t ordered = k.OrderedLength ? k.OrderedLength : keyLength;
    std::int64_t run = 0; // the first entry of the ordered part the last one is in
    // Kinds of one file have an empty tag, so an empty start would look already fetched and their
    // data would not be asked for. One byte matches no tag width in the table (0, 3 or 4).
    std::string lastTag = "\x01";
    std::optional<std::string_view> bytes;
    std::string key;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::string_view e = entry(i);
        const std::string_view row = e.substr(k.Layout.RowOffset, 8);
        // Must come before DigitsValue below, which does not check its input.
        if (e.substr(width - 2) != "\r\n" || !IsDigits(row)) return where(i) + " is no entry";
        if (i > 0) {
            const std::string_view before = entry(i - 1).substr(0, ordered), now = e.substr(0, ordered);
            // Equal ordered parts are a repeated key only when the whole key is ordered. With a
            // shorter part they just mean two entries of one group, which the loop below searches.
            if (before > now || (ordered == keyLength && before == now)) return where(i) + " is out of key order";
            // Keys of one ordered part, in the order they came: none twice.
            if (before != now) run = i;
            // Ordered parts do not fall, so equal keys can only lie within the current group: if
            // it began at entry 5, entry 7 is compared with 5 and 6 alone. The work grows with the
            // square of the group's size.
            for (std::int64_t j = run; ordered != keyLength && j < i; ++j)
                if (entry(j).substr(0, keyLength) == e.substr(0, keyLength)) return where(i) + " is entered twice";
        }
        const std::string_view tag = e.substr(k.TagAt, k.TagWidth);
        if (tag != lastTag) {
            // The view is kept for the following entries, so its bytes must stay valid until
            // another tag is asked for. A tag that comes back after a different one is fetched
            // again.
            bytes = data(tag);
            lastTag.assign(tag);
        }
        // Named only in a message: a path per entry would cost more than the check.
        auto file = [&] { return Shown(k.DataPath(tag)); };
        // No file is told apart from an empty one, which has bytes but zero rows and fails the
        // range check below.
        if (!bytes) return where(i) + " names a row of " + file() + ", which is not there";
        // A partial record at the end is not counted. Three whole records allow rows 0 to 2.
        const std::int64_t rows = static_cast<std::int64_t>(bytes->size() / k.RecordWidth);
        const std::int64_t at = DigitsValue(row);
        if (at >= rows)
            return where(i) + " names row " + std::to_string(at) + " of " + file() + ", which holds " +
                   std::to_string(rows) + " records";
        // The range check above keeps this slice a whole record, which KeyOf relies on for its
        // fields.
        k.KeyOf(bytes->substr(static_cast<std::size_t>(at) * k.RecordWidth, k.RecordWidth), key);
        if (key != e.substr(0, keyLength))
            return where(i) + " names row " + std::to_string(at) + " of " + file() + ", which holds " +
                   PrintableText(key);
    }
    // The offspring index keeps one entry for a horse found in two year files: its
    // entries may be fewer than the records. A dam index names every record as its main
    // index does.
    const bool fewerAllowed = std::string_view(k.Name) == "SK";
    // Keys do not repeat, so the entries name different records, and equal totals mean that none
    // is left out. Five entries for six records pass for SK but fail for the other kinds; a
    // negative total skips the test.
    if (records >= 0 && (n > records || (!fewerAllowed && n != records)))
        return name + " holds " + std::to_string(n) + " entries for the " + std::to_string(records) +
               " records of its data";
    return {};
}

std::string CounterDisagreement(std::string_view text, std::size_t tagWidth,
                                const std::map<std::string, std::int64_t, std::less<>>& files, bool exact,
                                const std::function<std::string(std::string_view tag)>& fileOf)
{
    // A reset counter has no lines, yet files that hold records are still reported at the end.
    if (text == UpdateBlankLine) text = {};
    std::map<std::string, std::int64_t, std::less<>> counted;
    // Tag, eight digits and CR LF: a four-byte tag makes lines of 14 bytes.
    const std::size_t lineWidth = tagWidth + 8 + 2;
    if (text.size() % lineWidth != 0) return "ends in a cut line";
    for (std::size_t at = 0; at < text.size(); at += lineWidth) {
        const std::string_view line = text.substr(at, lineWidth);
        // Tag and count are tested as one stretch, so the tag has to be digits as well.
        if (!IsDigits(line.substr(0, tagWidth + 8)) || line.substr(lineWidth - 2) != "\r\n")
            return "line " + std::to_string(at / lineWidth + 1) + " is no row counter";
        const std::string tag(line.substr(0, tagWidth));
        const std::int64_t count = DigitsValue(line.substr(tagWidth, 8));
        if (!counted.emplace(tag, count).second) return "counts " + fileOf(tag) + " twice";
        const auto file = files.find(tag);
        const std::int64_t have = file == files.end() ? 0 : file->second;
        // A tag without a file has zero records, so a line counting 0 for it passes. For a file of
        // 7 records a count of 5 passes unless exact is set, and 8 fails either way.
        if (count > have || (exact && count != have))
            return "counts " + std::to_string(count) + " records of " + fileOf(tag) + ", which holds " +
                   std::to_string(have);
    }
    // The loop above starts from the lines and cannot notice a file that has none. An empty file
    // may go without a line.
    for (const auto& [tag, have] : files)
        if (have > 0 && !counted.count(tag))
            return "counts none of the " + std::to_string(have) + " records of " + fileOf(tag);
    return {};
}
