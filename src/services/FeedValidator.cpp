/*
 * Checks feeds of fixed-width record files and gathers the faults as texts in a TFeedCheck.
 * CheckFeedFolder walks a tree and looks at each file by itself: its name, its place, and the
 * length and framing of its records. CheckFeedReferences reads the JV and NV folders under a root
 * and holds their records against each other and against what real racing allows. For that it
 * first fills maps from the master records of both services, then judges horses, pedigrees, foals
 * and people, and then goes through the race days in date order, because each day is compared with
 * what earlier days left behind. Report counts every fault but lists only the first ones of a
 * kind, and Finish adds the totals at the end.
 */
#include "services/FeedValidator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "services/SimulatedFeed.h"
#include "store/UnitRecordTeigi.h"

namespace fs = std::filesystem;

namespace {

// One damaged file can be wrong in every record; this limit keeps it from filling the whole
// result. It holds per file, so the faults of the next file are listed again.
constexpr int MaxProblemsPerFile = 10;

// Closes the stream when its unique_ptr goes, so each early return of a reader closes its file. A
// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct TFileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A plain range test instead of std::isdigit: the records hold Shift-JIS bytes above 0x7F, which
// can be negative as char and must not be given to the library function without a cast.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Goes depth first through a folder and hands the files to CheckFeedFile. The entries are
// collected and sorted by name before any is checked, so the problems come in the same order
// whatever order the file system gives.
void Walk(const fs::path& folder, TFeedCheck& result)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The error code forms do not throw: a folder that cannot be read gives no entries, and an
    // error on the way ends the loop with the entries read so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& e : entries) {
        // Links are passed over before the folder test, since is_directory follows them: a link to
        // a folder further up would otherwise make the recursion go round.
        if (e.is_symlink(ec)) continue;
        if (e.is_directory(ec)) {
            Walk(e.path(), result);
            continue;
        }
        // This one name is let through because it is not a record file and would fail the file
        // name test.
        if (e.path().filename() == "VideoList.txt") continue;
        CheckFeedFile(e.path().string(), result);
    }
}

} // namespace

// Checks one file by itself, without looking at any other. The file is counted first, so one with
// a bad name or no access still shows in the total. A fault of the whole file carries the record
// number -1, a fault of a record its number counted from 0.
void CheckFeedFile(const std::string& path, TFeedCheck& result)
{
    ++result.Files;
    std::string name = fs::path(path).filename().string();
    int problems = 0;
    // The count goes on past the limit while the list stops, so callers need not ask whether there
    // is still room.
    auto report = [&](std::int64_t record, std::string message) {
        if (problems++ < MaxProblemsPerFile) result.Problems.push_back({path, record, std::move(message)});
    };

    TFeedFileName parsed;
    // Without a parsed name there is no kind, hence no record length to cut the contents by;
    // nothing more can be said about the file.
    if (!ParseFeedFileName(name, parsed)) {
        report(-1, "file name is not kind + DW/RT + data date + time stamp + .jvd/.nvd");
        return;
    }
    // The place is judged by a folder RT anywhere in the path, with forward slashes. A file on the
    // wrong side is reported, but its contents are still checked.
    bool underRealtime = path.find("/RT/") != std::string::npos;
    if (parsed.Realtime != underRealtime)
        report(-1, parsed.Realtime ? "realtime file outside RT/" : "stored-data file inside RT/");
    // A length of 0 is the answer for a kind that is not known. Going on would read records of no
    // width.
    std::size_t length = FeedRecordLength(parsed.Kind);
    if (length == 0) {
        report(-1, "unknown record kind " + parsed.Kind);
        return;
    }
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        report(-1, "cannot be read");
        return;
    }
    // The stream uses this buffer until it is closed, so it must outlive the stream; a static one
    // does. It is one megabyte per thread, too large for the stack, and can be shared by
    // successive calls because a call has only one file open.
    static thread_local char io[1 << 20];
    std::setvbuf(file.get(), io, _IOFBF, sizeof(io));
    std::vector<char> rec(length);
    std::int64_t index = 0;
    for (;; ++index) {
        // The kind first: a record of another kind has another width, so the rest of the
        // file cannot be cut into records any more.
        std::size_t n = std::fread(rec.data(), 1, 2, file.get());
        // No byte at all at a record border is the regular end of the file. A single byte left
        // over does not stop here: it skips the next two steps and is reported as a short record.
        if (n == 0) break;
        if (n == 2 && (rec[0] != parsed.Kind[0] || rec[1] != parsed.Kind[1])) {
            report(index, "record of kind " + std::string(rec.data(), 2) + " in a file of kind " + parsed.Kind);
            break;
        }
        // The two bytes already read count towards the length. For a record of 100 bytes this asks
        // for 98 more, and n is 100 when the record is whole.
        if (n == 2) n += std::fread(rec.data() + 2, 1, length - 2, file.get());
        if (n < length) {
            report(index, "short record: " + std::to_string(n) + " of " + std::to_string(length) + " bytes");
            break;
        }
        // Counts each whole record of the right kind, also one that fails a test below.
        ++result.Records;
        if (rec[length - 2] != '\r' || rec[length - 1] != '\n') {
            report(index, "record does not end in CR LF at its length " + std::to_string(length));
            // The fixed width keeps the next record in step even when this one is damaged, so the
            // loop goes on instead of breaking. A record gets one fault at most, as each failed
            // test skips the later ones.
            continue;
        }
        if (std::memchr(rec.data(), '\0', length)) {
            report(index, "record holds a NUL byte");
            continue;
        }
        // The last two bytes are left out of the search, since they hold the CR LF just tested. A
        // line break further in points to a shorter record that was joined with the next.
        if (std::find_if(rec.begin(), rec.end() - 2, [](char c) { return c == '\r' || c == '\n'; }) != rec.end() - 2) {
            report(index, "record holds a line break before its end");
            continue;
        }
        // The date starts after the two characters of the kind and the one of the data kubun:
        // positions 3 to 10. Only digits are asked for here, not a date of the calendar.
        if (!std::all_of(rec.begin() + 3, rec.begin() + 11, IsDigit)) report(index, "creation date is not digits");
    }
    // The number is also still 0 when the loop broke at the very first record, so such a file gets
    // this line in addition to the fault of that record.
    if (index == 0) report(-1, "file holds no record");
}

// The error code form of is_directory turns a missing or closed folder into a problem of the
// result instead of an exception. The problem then carries the folder as its path.
TFeedCheck CheckFeedFolder(const std::string& folder)
{
    TFeedCheck result;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        result.Problems.push_back({folder, -1, "not a folder"});
        return result;
    }
    Walk(fs::path(folder), result);
    return result;
}

namespace {

// Fields the record tables of the store do not name, at the positions the services
// publish (positions from 0).
namespace Field {
// Jockey and trainer masters (KS, NK, CH, NC): the head fields share their places.
inline constexpr TRecordField PersonIssued{17, 8};
// Holds a real date only for somebody who has given up the licence. Person turns anything that is
// not a date into 0, which stands for still licensed.
inline constexpr TRecordField PersonWithdrawn{25, 8};
inline constexpr TRecordField PersonBirth{33, 8};
inline constexpr TRecordField PersonName{41, 34};
// Short names and regions lie at other places for jockeys than for trainers, unlike the fields
// above, so Person chooses by the kind of the master.
inline constexpr TRecordField JockeyShort{139, 8};
inline constexpr TRecordField TrainerShort{105, 8};
inline constexpr TRecordField JockeyRegion{231, 20};
inline constexpr TRecordField TrainerRegion{195, 20};
// Horse masters (UM, NU).
inline constexpr TRecordField HorseBreed{201, 1};
// The sire's number is the first of the ancestor entries, which are 46 characters apart: the sire
// at 204, the dam at 204 + 46 = 250.
inline constexpr TRecordField HorseSire{204, 10};
// Breeding horses (HN).
inline constexpr TRecordField BreedingRaced{29, 10};
inline constexpr TRecordField BreedingBirthYear{196, 4};
// Sire and dam stand next to each other, 10 characters each. Masters relies on this when it cuts
// both out as one text of 20 characters.
inline constexpr TRecordField BreedingSire{229, 10};
inline constexpr TRecordField BreedingDam{239, 10};
// Offspring (SK): birth date, then the 14 ancestors from the sire.
inline constexpr TRecordField OffspringBirthYear{21, 4};
// Fourteen numbers of 10 characters start here. The last begins at 66 + 130 = 196 and ends before
// 206, so the 210 bytes Masters keeps of the record hold them all.
inline constexpr TRecordField OffspringSire{66, 10};
inline constexpr TRecordField OffspringDam{76, 10};
// Races (RA): the class of each age group (2, 3, 4, 5 and up).
constexpr TRecordField AgeClass(int group)
{
    // Group 0 is the class of the 2-year-olds at 622, group 3 that of the horses of 5 and up at
    // 631. The group must be 0 to 3.
    return {622 + 3 * static_cast<std::size_t>(group), 3};
}
// Ability tests (NS).
inline constexpr TRecordField TestBreed{72, 1};
inline constexpr TRecordField TestJockey{103, 8};
inline constexpr TRecordField TestTime{131, 4};
} // namespace Field

struct TFeedFile
{
    // The path is also the sort key that decides which record of the same subject is read last.
    std::string Path;
    TFeedFileName Name;
    bool Central = true;
};

// The stored-data files of one service's feed, realtime ones left out.
std::vector<TFeedFile> DataFiles(const fs::path& folder, bool central)
{
    std::vector<TFeedFile> files;
    std::error_code ec;
    // A service without a folder simply has no files, so a root that holds only one of the two
    // feeds can be checked. CheckFeedReferences complains when both lists are empty.
    if (!fs::is_directory(folder, ec)) return files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        TFeedFile f;
        // Files whose names do not parse are passed over in silence here; reporting them is the
        // work of CheckFeedFile.
        if (!it->is_regular_file(ec) || !ParseFeedFileName(it->path().filename().string(), f.Name) || f.Name.Realtime)
            continue;
        f.Path = it->path().string();
        f.Central = central;
        files.push_back(std::move(f));
    }
    // By name within a folder: a later time stamp comes later, and its records replace.
    std::sort(files.begin(), files.end(), [](const TFeedFile& a, const TFeedFile& b) { return a.Path < b.Path; });
    return files;
}

// Calls f with every whole record of a data file and its number, counted from 0.
template <class F> void ForEachRecord(const TFeedFile& file, F&& f)
{
    // A file that cannot be opened or whose kind has no length gives no call at all. The caller
    // sees this only by the missing records.
    const std::size_t length = FeedRecordLength(file.Name.Kind);
    std::unique_ptr<std::FILE, TFileCloser> in(std::fopen(file.Path.c_str(), "rb"));
    if (!in || length == 0) return;
    static thread_local char io[1 << 20];
    std::setvbuf(in.get(), io, _IOFBF, sizeof(io));
    std::string rec(length, ' ');
    // One buffer serves all records, so the view given to f is valid only during that call; a
    // callback must copy what it keeps. The loop ends at the first short read, which drops an
    // incomplete last record without a word.
    for (std::int64_t index = 0; std::fread(rec.data(), 1, length, in.get()) == length; ++index)
        f(std::string_view(rec), index);
}

// Reads a number field and gives -1 when it reaches past the record or holds anything but digits,
// a blank included. Callers use this to tell an empty field from a zero: "0712" gives 712, "0000"
// gives 0, " 712" gives -1. Many tests below therefore ask for > 0 where a value must be both
// present and not zero.
int Digits(std::string_view rec, std::size_t at, std::size_t width)
{
    if (at + width > rec.size()) return -1;
    int v = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (!IsDigit(rec[i])) return -1;
        v = v * 10 + (rec[i] - '0');
    }
    return v;
}

int Digits(std::string_view rec, const TRecordField& f)
{
    return Digits(rec, f.Offset, f.Width);
}

// A text field of a record in UTF-8, without its padding.
std::string Text(std::string_view rec, std::size_t at, std::size_t width)
{
    // Widths count Shift-JIS bytes, so the field is cut and trimmed before the conversion; in
    // UTF-8 the same text takes another number of bytes.
    return SjisToUtf8(TrimSjis(rec.substr(at, width)));
}

std::string Text(std::string_view rec, const TRecordField& f)
{
    return SjisToUtf8(TrimSjis(f.Of(rec)));
}

// The heavy breeds of the Banei horses ("A" to "I"; weighed in hexadecimal).
bool IsHeavyBreed(char c)
{
    return c >= 'A' && c <= 'I';
}

bool IsBaneiNumber(std::string_view horse)
{
    // Looks at the first two characters only, so it can be asked before the horse is known to be
    // in a master.
    return horse.substr(0, 2) == "21";
}

// The ages a race type of the code book is open to, read from its text: "２歳", "３歳上",
// "２・３歳", "一般". False for a code the code book does not know.
bool RaceTypeAges(int code, int& low, int& high)
{
    std::string text;
    RaceShubetsuToText(code, text);
    if (text.empty()) return false;
    // These bounds mean no limit. They stay as they are for a type open to all and for a type
    // whose text names no age.
    low = 0;
    high = 99;
    if (text.find("一般") != std::string::npos) return true;
    // The code book writes its ages in full-width digits, each several bytes long in UTF-8.
    // digitAt therefore compares whole texts at a byte position and gives the digit's value, or
    // -1.
    static const std::string digits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    auto digitAt = [&](std::size_t at) {
        for (int d = 0; d < 10; ++d)
            if (text.compare(at, digits[d].size(), digits[d]) == 0) return d;
        return -1;
    };
    std::size_t at = 0;
    // Stepping by single bytes is enough: a position in the middle of a UTF-8 character cannot
    // match the first byte of a digit.
    while (at < text.size() && digitAt(at) < 0)
        ++at;
    if (at >= text.size()) return true;
    // One digit alone sets both bounds, and the text after it may widen them. "３歳上" starts with 3
    // and 3, then "歳上" lifts the upper bound to 99. "２・３歳" starts with 2 and 2, then the digit
    // behind the dot makes it 2 to 3.
    low = high = digitAt(at);
    const std::string rest = text.substr(at + digits[0].size());
    if (rest.rfind("・", 0) == 0) high = digitAt(at + digits[0].size() + std::string("・").size());
    if (rest.rfind("歳上", 0) == 0) high = 99;
    return true;
}

// Days since 1970 of a date "yyyymmdd"; INT_MIN when it is not a date.
int DayNumber(std::string_view date)
{
    using namespace std::chrono;
    // Works on the first eight characters. A shorter text or a blank gives -1 for a part and so
    // ends in the value for no date.
    const int y = Digits(date, 0, 4), m = Digits(date, 4, 2), d = Digits(date, 6, 2);
    if (y <= 0 || m <= 0 || d <= 0) return std::numeric_limits<int>::min();
    const year_month_day day{year{y}, month{static_cast<unsigned>(m)}, std::chrono::day{static_cast<unsigned>(d)}};
    // Digits alone do not make a date: 20230229 passes the test above and is refused here. A day
    // number can thus be subtracted and compared without asking again once it is known not to be
    // the minimum.
    if (!day.ok()) return std::numeric_limits<int>::min();
    return static_cast<int>(sys_days{day}.time_since_epoch().count());
}

// "yyyymmdd" of a day number.
std::string DateText(int dayNumber)
{
    using namespace std::chrono;
    // The way back from DayNumber: 0 gives "19700101". The caller must not pass the value that
    // stands for no date, which lies outside the years this can write.
    const year_month_day d{sys_days{days{dayNumber}}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(d.year()), unsigned(d.month()), unsigned(d.day()));
    return buf;
}

bool IsDate(std::string_view date)
{
    return DayNumber(date) != std::numeric_limits<int>::min();
}

// Tenths of a second of a time field "mssf".
int Tenths(std::string_view rec, std::size_t at)
{
    // "1345" is 1 minute 34.5 seconds: 600 + 340 + 5 = 945 tenths. One part that is not digits
    // makes the whole time -1, so a blank never looks like a time of zero.
    const int m = Digits(rec, at, 1), s = Digits(rec, at + 1, 2), f = Digits(rec, at + 3, 1);
    return m < 0 || s < 0 || f < 0 ? -1 : m * 600 + s * 10 + f;
}

std::string CourseName(std::string_view code)
{
    std::string name;
    CourseCodeToName(code, name);
    return name;
}

std::string Odds(int tenths)
{
    // Takes tenths: 35 becomes "3.5". The same form serves for weights kept in tenths of a
    // kilogram, 560 becoming "56.0".
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// Builds a list as in a sentence: three items give "a, b and c", two give "a and b", one stands
// alone and none gives an empty text.
std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return out;
}

// ---- what real racing holds ------------------------------------------------------------

struct TCourseTable
{
    // The number of the course code. 1 to 10 are the central courses, which many rules below test
    // by this range; 81 to 84 are the Banei courses with their single distance.
    int Course;
    int FieldLimit;
    // In metres. An empty list is a statement too: the course holds no race on that surface, and
    // CourseHoldsDistance refuses every distance for it.
    std::vector<int> Turf, Dirt;
};

// The distances of the racecourses (the rare ones of rebuilt or moved meetings included)
// and the most runners a race of the course takes.
const std::vector<TCourseTable>& Courses()
{
    // Built once, at the first question, and never changed; FindCourse may therefore hand out
    // pointers into it that stay valid.
    static const std::vector<TCourseTable> courses{
        {1, 16, {1000, 1200, 1500, 1800, 2000, 2600}, {1000, 1700, 2400}},                                     // 札幌
        {2, 16, {1000, 1200, 1800, 2000, 2600}, {1000, 1700, 2400}},                                           // 函館
        {3, 16, {1000, 1200, 1700, 1800, 2000, 2600}, {1000, 1150, 1700, 2400}},                               // 福島
        {4, 18, {1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400}, {1200, 1800, 2500}},                         // 新潟
        {5, 18, {1400, 1600, 1800, 2000, 2300, 2400, 2500, 3400}, {1300, 1400, 1600, 2100, 2400}},             // 東京
        {6, 18, {1200, 1600, 1800, 2000, 2200, 2500, 3600}, {1000, 1200, 1800, 2400, 2500}},                   // 中山
        {7, 18, {1200, 1400, 1600, 2000, 2200, 3000}, {1200, 1400, 1800, 1900}},                               // 中京
        {8, 18, {1100, 1200, 1400, 1600, 1800, 2000, 2200, 2400, 3000, 3200}, {1100, 1200, 1400, 1800, 1900}}, // 京都
        {9, 18, {1200, 1400, 1600, 1800, 2000, 2200, 2400, 2600, 3000, 3200}, {1200, 1400, 1800, 2000}},       // 阪神
        {10, 18, {1000, 1200, 1700, 1800, 2000, 2600}, {1000, 1700, 2400}},                                    // 小倉
        {30, 16, {}, {1000, 1100, 1200, 1500, 1600, 1700, 1800, 2000, 2600}},                                  // 門別
        {35, 16, {1000, 1600, 1700, 2400}, {1000, 1200, 1400, 1600, 1800, 2000, 2500}},                        // 盛岡
        {36, 12, {}, {850, 1300, 1400, 1600, 1800, 1900, 2000, 2500}},                                         // 水沢
        {42, 12, {}, {800, 1300, 1400, 1500, 1600, 1900, 2000}},                                               // 浦和
        {43, 14, {}, {1000, 1200, 1500, 1600, 1700, 1800, 2200, 2400}},                                        // 船橋
        {44, 16, {}, {1000, 1200, 1400, 1500, 1600, 1650, 1700, 1800, 2000, 2400, 2600}},                      // 大井
        {45, 14, {}, {900, 1400, 1500, 1600, 2000, 2100}},                                                     // 川崎
        {46, 12, {}, {900, 1300, 1400, 1500, 1700, 1900, 2000, 2100, 2300, 2600}},                             // 金沢
        {47, 12, {}, {800, 1400, 1600, 1800, 1900, 2500}},                                                     // 笠松
        {48, 12, {}, {800, 920, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100, 2500}}, // 名古屋
        {50, 12, {}, {820, 1230, 1400, 1700, 1870, 2400}},                              // 園田
        {51, 12, {}, {800, 1400, 1500, 1800, 2000}},                                    // 姫路
        {54, 12, {}, {800, 1300, 1400, 1600, 1800, 1900, 2100, 2400}},                  // 高知
        {55, 12, {}, {900, 1300, 1400, 1750, 1800, 1860, 2000, 2500}},                  // 佐賀
        {81, 10, {}, {200}},                                                            // 北見
        {82, 10, {}, {200}},                                                            // 岩見沢
        {83, 10, {}, {200}},                                                            // 帯広
        {84, 10, {}, {200}},                                                            // 旭川
    };
    return courses;
}

// A null answer means that the table does not know the course. The two public functions that use
// it are then lenient, so a course missing here causes no distance faults.
const TCourseTable* FindCourse(int course)
{
    for (const TCourseTable& c : Courses())
        if (c.Course == course) return &c;
    return nullptr;
}

// Payout rates of the pools lie between these (the takeout of every bet type, central or
// local): a pool's odds book has sum(1 / odds) = 1 / rate.
constexpr double LeastPayoutRate = 0.70, MostPayoutRate = 0.80;

// The first prize (units of 10,000 yen) a central race of a grade, or of a class when it
// has none, pays at least and at most, over the years the feeds cover.
bool CentralPrizeRange(char grade, int condition, int& low, int& high)
{
    // The grade decides first; only a letter not listed here, or a blank, goes on to the class.
    // Where neither is known the answer is false and both bounds are left as they were, so a
    // caller must test the answer before reading them.
    switch (grade) {
    case 'A':
        low = 6000, high = 60000;
        return true; // G1: 2-year-old races to the richest
    case 'B':
        low = 3000, high = 15000;
        return true; // G2
    case 'C':
        low = 2500, high = 6000;
        return true; // G3
    case 'D':
        low = 2000, high = 6000;
        return true; // ungraded stakes
    case 'L':
        low = 1800, high = 4000;
        return true; // listed
    case 'F':
        low = 4000, high = 20000;
        return true; // J-G1
    case 'G':
        low = 2500, high = 8000;
        return true; // J-G2
    case 'H':
        low = 2000, high = 6000;
        return true; // J-G3
    default:
        break;
    }
    switch (condition) {
    case 701:
    case 702:
        low = 400, high = 1200;
        return true; // 新馬, 未出走
    case 703:
        low = 300, high = 1200;
        return true; // 未勝利
    case 5:
        low = 500, high = 1500;
        return true; // 1勝クラス (500万下)
    case 10:
        low = 700, high = 2000;
        return true; // 2勝クラス (1000万下)
    case 16:
        low = 1000, high = 2500;
        return true; // 3勝クラス (1600万下)
    case 999:
        low = 1200, high = 4000;
        return true; // open
    default:
        return false;
    }
}

// Listed races ("L") are left out on purpose: they are open races, but the rule of one graded race
// a day does not hold for them.
bool IsGraded(char grade)
{
    return grade == 'A' || grade == 'B' || grade == 'C' || grade == 'D';
}

bool IsJumpGraded(char grade)
{
    return grade == 'F' || grade == 'G' || grade == 'H';
}

// The central class ladder: 0 for 新馬, 未出走 and 未勝利, 1 to 3 for the 1勝 to 3勝クラス
// (older codes name the earnings ceiling), 4 for open races; -1 for a code it does not know.
int ClassLevel(int code)
{
    // Ranges of codes fold into one level, so an old code such as 8 ranks with 10 as level 2. A
    // blank or zero class gives -1 and so drops out of the career rules, which ask for a level of
    // at least 0 or 1.
    if (code >= 701 && code <= 703) return 0;
    if (code >= 1 && code <= 5) return 1;
    if (code >= 6 && code <= 10) return 2;
    if (code >= 11 && code <= 16) return 3;
    return code == 999 ? 4 : -1;
}

const char* ClassName(int level)
{
    static const char* const names[] = {"未勝利", "1勝クラス", "2勝クラス", "3勝クラス", "オープン"};
    // The clamp keeps a level of -1 from reading before the array.
    return names[std::clamp(level, 0, 4)];
}

// The class of a central race for a runner of an age: its age group's, else the youngest's.
int RunnerClassCode(std::string_view ra, int age)
{
    // A runner of 4 reads group 2, one of 7 is clamped to 5 and reads group 3, and an age that
    // cannot be read is treated as 2. Both a zero and an unreadable class fall back to the class
    // of the youngest.
    const int code = Digits(ra, Field::AgeClass(std::clamp(age, 2, 5) - 2));
    return code > 0 ? code : Digits(ra, RecRA::JyokenCDYoungest);
}

// The second race symbol: a race for fillies and mares (the local services' selected ones too).
bool FilliesOnly(std::string_view ra)
{
    // The symbol field holds several characters and the restriction by sex is the second, hence
    // the offset of one.
    const char c = ra[RecRA::KigoCD.Offset + 1];
    return c == '2' || c == 'A' || c == 'B';
}

// 重賞: G1 to G3, ungraded stakes and the jump grades.
bool IsJushoGrade(char grade)
{
    return IsGraded(grade) || IsJumpGraded(grade);
}

// A runner's result was delivered.
bool Delivered(std::string_view se)
{
    // Position 2 of a record is its data kubun, the state of the delivery. The letters A and B
    // count as delivered just as 3 to 7 do.
    const char kubun = se[2];
    return (kubun >= '3' && kubun <= '7') || kubun == 'A' || kubun == 'B';
}

// A horse that ran: a result was delivered and the horse left the gate.
bool Ran(std::string_view se)
{
    // Codes 1 to 3 are horses that did not start, as Race counts them too. An unreadable code is
    // -1 and fails both halves of the test, so such a horse does not count as having run.
    const int code = Digits(se, RecSE::IJyoCD);
    return Delivered(se) && (code == 0 || code >= 4);
}

std::string GoingName(int going)
{
    // Entry 0 answers for every value outside 1 to 4. Going relies on it, since it builds its text
    // before there is an earlier race to name.
    static const char* const names[] = {"?", "良", "稍重", "重", "不良"};
    return names[going >= 1 && going <= 4 ? going : 0];
}

// Rain or snow (weather codes 3 to 6).
bool Wet(int weather)
{
    return weather >= 3 && weather <= 6;
}

// The months a race abroad is run in, for the races the feeds carry.
bool AbroadMonths(const std::string& name, int& first, int& last)
{
    // The names must match the record's text exactly. A race that is not listed gives false, and
    // DayNames then does not judge its month.
    static const struct
    {
        const char* Name;
        int First, Last;
    } races[] = {{"凱旋門賞", 10, 10},
                 {"香港カップ", 12, 12},
                 {"香港ヴァーズ", 12, 12},
                 {"香港マイル", 12, 12},
                 {"香港スプリント", 12, 12},
                 {"クイーンエリザベス２世カップ", 4, 5},
                 {"ドバイワールドカップ", 3, 4},
                 {"ドバイシーマクラシック", 3, 4},
                 {"ドバイターフ", 3, 4},
                 {"サウジカップ", 2, 2},
                 {"ブリーダーズカップクラシック", 10, 11},
                 {"ブリーダーズカップターフ", 10, 11},
                 {"コックスプレート", 10, 10},
                 {"メルボルンカップ", 11, 11}};
    for (const auto& r : races)
        if (name == r.Name) {
            first = r.First;
            last = r.Last;
            return true;
        }
    return false;
}

// ---- the check -----------------------------------------------------------------------------

enum TRule : int
{
    // The values are indexes: they select the text in RuleTexts and the counter in FCounts. A new
    // rule must take the same place in both lists, and RuleCount has to stay last, as it gives the
    // size of the two arrays.
    rMasters,
    rPedigree,
    rBanei,
    rRegion,
    rLicenceAge,
    rOwnerNames,
    rPeopleNames,
    rStarters,
    rRefunds,
    rWinners,
    rRaceType,
    rTimes,
    rJockeyTwoHorses,
    rJockeyCourses,
    rHorseSameDay,
    rHorseTwoCourses,
    rHorseRest,
    rAbroad,
    rDeregistered,
    rLicensed,
    rDamFoals,
    rCarried,
    rBodyWeight,
    rFieldLimit,
    rGradeClass,
    rGradedDay,
    rG1,
    rAgeSeason,
    rPrize,
    rStartTimes,
    rPopularity,
    rPayoutPopularity,
    rPayoutOdds,
    rBookSum,
    rScratchedOdds,
    rExoticOdds,
    rDistance,
    rJockeyChange,
    rAbilityTest,
    rHill,
    rDebut,
    rMaiden,
    rClass,
    rSeason,
    rFillies,
    rWeightChange,
    rGoing,
    rBracket,
    rApprenticeRace,
    rApprenticeJockey,
    rGradedName,
    rDayNames,
    rAbroadRace,
    rFavourites,
    rTrifectaCap,
    rSireAge,
    rHorseName,
    rBettei,
    RuleCount
};

// Finish hands out one of these with its count for every rule, also for those without a fault, so
// a reader sees what was checked. A missing text would leave a null pointer in the last place.
const char* const RuleTexts[RuleCount] = {
    "runners, excluded and hill-training horses and the people of runners are in the masters",
    "parents are breeding horses born 3 to 25 years before their foals",
    "Banei horses are numbered, bred, kept and raced as Banei horses",
    "local horses are kept where their trainers are",
    "jockeys and trainers are licensed from their 16th birthday on",
    "one name per owner and breeder code",
    "jockeys and trainers of one master have names and short names of their own",
    "a race's entered runners and starters agree with its runner records",
    "refunds agree with the runners that did not start",
    "every winner is paid, twice in a dead heat",
    "races are of the race type and classes of the ages that run",
    "times fit the distance",
    "a jockey rides one horse in a race",
    "a jockey rides at one course a day",
    "a horse runs once a day",
    "a horse runs at one course within 3 days",
    "a horse rests at least a week between starts",
    "no run at home within 7 days of a run abroad",
    "a horse runs only until its deregistration",
    "jockeys ride and trainers train only while licensed",
    "a dam has at most one foal a year",
    "carried weights are plausible as their field's encoding reads them",
    "body weights are plausible as their field's encoding reads them",
    "fields stay within the course's limit (Banei 10)",
    "graded and listed races are open races",
    "one graded race (and one jump graded race) per course-day",
    "G1 races at the courses that hold them, one a day",
    "central races for 3-year-olds and up run from June to December",
    "a race's prizes fit its grade and class and fall with the place",
    "start times increase with the race number on a course-day",
    "popularity follows the odds",
    "a payout is no cheaper than its popularity allows, and more popular pays no more",
    "a payout follows from the odds of its combination",
    "an odds book adds up: sum(1 / odds) fits the payout rate",
    "final odds price no combination of a runner that did not start",
    "exacta and trifecta odds fit the win odds of their first horse",
    "distances the course holds",
    "horses keep their jockey from one run to the next at least one time in five",
    "ability tests: one horse per jockey in a heat, heats of their own times and jockeys",
    "a training centre's hill list holds the horses of its own trainers",
    "新馬 and 未出走 races are for horses that never started",
    "未勝利 races are for horses that never won a central flat race",
    "a horse runs in no class below the one its wins give it",
    "a season of central races holds 3勝クラス and fillies-only races",
    "fillies-only races hold fillies and mares only",
    "a runner's body-weight change is its weight less its last run's",
    "a course-day's going changes at most once, one step, and turns wetter only in rain",
    "枠連 is sold and paid in fields of 9 or more, and paid where sold",
    "no apprentice allowance in graded races, nor in central special or handicap races",
    "an apprentice allowance belongs to a jockey's first five years and never grows",
    "a graded race's name is its own: once a year, one grade, about the same date",
    "no two races of a day share a name",
    "a race abroad is run once a year, in its own months",
    "favourites win about a third of central races (25 to 42 %)",
    "few trifectas of a central race stand at the odds cap",
    "sires are at least 4 at covering",
    "horse names start with neither ン, ー nor a small kana",
    "別定 races carry weights about their base (median 51.0 to 58.5 kg)",
};

// A record of the feed: its file (an index into the file list) and number.
struct TRecRef
{
    // The defaults stand for a fault that belongs to no single record. Report then leaves the path
    // empty and gives -1 as the record number.
    int File = -1;
    std::int64_t Index = -1;
};

// Holds what the records of a whole feed say about each other. The calls have an order: Masters
// for both services, then the checks of the masters, then Days, and Finish last. The maps filled
// by Masters answer the later questions, so a file of masters read too late would make its horses
// and people look unknown. The result passed in is kept by reference and must outlive the check.
class TReferenceCheck
{
public:
    explicit TReferenceCheck(TFeedCheck& result) : FResult(result) {}

    // The paths are stored once and the records refer to them by index, which keeps a TRecRef
    // small although millions of records may carry one.
    int AddFile(const std::string& path)
    {
        FPaths.push_back(path);
        return static_cast<int>(FPaths.size()) - 1;
    }

    // Reads the master records of one service into the maps, and reports only what can be seen on
    // the way: a licence given too early and one name under two codes. The files come in path
    // order, so a record read later overwrites what an earlier one said of the same horse or
    // person.
    void Masters(const std::vector<TFeedFile>& files)
    {
        static const std::set<std::string> masters{"UM", "NU", "KS", "NK", "CH", "NC",
                                                   "BN", "NN", "BR", "NB", "HN", "SK"};
        for (const TFeedFile& f : files) {
            const std::string& k = f.Name.Kind;
            if (!masters.count(k)) continue;
            const int file = AddFile(f.Path);
            ForEachRecord(f, [&](std::string_view rec, std::int64_t index) {
                const TRecRef at{file, index};
                if (k == "UM" || k == "NU") {
                    const std::string number(RecUM::KettoNum.Of(rec));
                    // Both services write into the same entry for a horse they both know. The two
                    // deregistration dates are kept apart, because leaving one service does not
                    // end a career in the other.
                    THorse& h = FHorses[number];
                    h.Birth = Digits(rec, RecUM::BirthYear);
                    h.Breed = rec[Field::HorseBreed.Offset];
                    (k == "UM" ? h.CentralDeleted : h.LocalDeleted) =
                        IsDate(RecUM::DeleteDate.Of(rec)) ? DayNumber(RecUM::DeleteDate.Of(rec)) : 0;
                    // Only the central master sets this. A horse known from the local master alone
                    // keeps the blank, and HillRuns then does not judge its training centre.
                    if (k == "UM") h.Affiliation = rec[RecUM::SyozokuCD.Offset];
                    // Keeps the first 900 bytes for Horses and Pedigrees, to save memory over many
                    // horses. A check there that needs a field further back needs this length
                    // raised.
                    FHorseRecords.push_back({at, std::string(rec.substr(0, 900))});
                    Foal(RecUM::DamBreedingNum.Of(rec), h.Birth, number, at);
                } else if (k == "KS" || k == "NK" || k == "CH" || k == "NC") {
                    const std::string code(rec.substr(11, 5));
                    // The kind is part of the key, since a central and a local jockey may carry
                    // the same code.
                    FPeople.insert(k + code);
                    Licence(at, k, code, rec);
                    Person(at, k, code, rec);
                } else if (k == "BN" || k == "NN" || k == "BR" || k == "NB") {
                    const bool owner = k == "BN" || k == "NN";
                    // Owner codes have 6 characters and breeder codes 8, which also moves the
                    // place and the width of the name below.
                    const std::string code(rec.substr(11, owner ? 6 : 8));
                    // Breeders are not entered, as Runner looks up only the jockey, the trainer
                    // and the owner of a runner.
                    if (owner) FPeople.insert(k + code);
                    // The owner and breeder lists show names: one name for one code.
                    const std::string name = Text(rec, owner ? 81 : 91, owner ? 64 : 72);
                    // The first code seen for a name stays in the map. The same code again, from a
                    // newer record, is in order; another code under the same name is the fault.
                    // The kind in the key keeps the four lists apart.
                    const auto [it, added] = FNames.emplace(k + name, code);
                    if (!added && it->second != code)
                        Report(rOwnerNames, at,
                               std::string(owner ? "owner" : "breeder") + " name " + name + " of " + k + " " + code +
                                   " also names " + it->second);
                } else if (k == "HN") {
                    const std::string number(RecHN::BreedingNum.Of(rec));
                    const int birth = Digits(rec, Field::BreedingBirthYear);
                    FBreeding[number] = {birth, std::string(rec.substr(Field::BreedingSire.Offset, 20))};
                    // A mare that raced is the same foal as her horse record.
                    const std::string_view raced = Field::BreedingRaced.Of(rec);
                    // A number of zeros or one that is not digits means the breeding horse has no
                    // racing number. The foal is then known by its breeding number, which no horse
                    // master shares.
                    const bool racedNumber = raced != "0000000000" && Digits(raced, 0, 10) >= 0;
                    Foal(Field::BreedingDam.Of(rec), birth, racedNumber ? std::string(raced) : number, at);
                } else if (k == "SK") {
                    // Kept whole up to the last ancestor, because Pedigrees can test these numbers
                    // only after all breeding horses are read.
                    FOffspring.push_back({at, std::string(rec.substr(0, 210))});
                    Foal(Field::OffspringDam.Of(rec), Digits(rec, Field::OffspringBirthYear),
                         std::string(RecSK::KettoNum.Of(rec)), at);
                }
            });
        }
    }

    // Horses of the masters: a Banei horse (numbered "21...") is of a heavy breed, kept by
    // a Banei trainer at a Banei course and bred from heavy horses that no flat horse
    // descends from; a local horse's region is its trainer's.
    void Horses()
    {
        // The places a Banei horse may be kept at, as the region field of the local master writes
        // them.
        static const std::set<std::string> baneiRegions{"ばんえい", "帯広", "北見", "岩見沢"};
        std::map<std::string, std::string> baneiParents, flatParents; // parent, first foal
        for (const auto& [at, rec] : FHorseRecords) {
            const std::string number = rec.substr(11, 10);
            const bool banei = IsBaneiNumber(number);
            const std::string what = "horse " + number + ": ";
            static const char* const badStarts[] = {"ン", "ー", "ァ", "ィ", "ゥ", "ェ", "ォ",
                                                    "ッ", "ャ", "ュ", "ョ", "ヮ", "ヵ", "ヶ"};
            const std::string name = Text(rec, RecUM::Bamei);
            for (const char* bad : badStarts)
                if (name.rfind(bad, 0) == 0) Report(rHorseName, at, what + "named " + name);
            const char breed = rec[Field::HorseBreed.Offset];
            // The test works both ways: a heavy breed without a Banei number is a fault just as a
            // Banei number with a light breed.
            if (IsHeavyBreed(breed) != banei)
                Report(rBanei, at, what + (banei ? "a Banei number with breed " : "a flat horse of breed ") + breed);
            // Notes sire and dam with their first foal only. One foal is enough to name in the
            // message, and the full comparison has to wait until all horses are through.
            for (int k = 0; k < 2; ++k)
                (banei ? baneiParents : flatParents)
                    .emplace(rec.substr(Field::HorseSire.Offset + 46 * static_cast<std::size_t>(k), 10), number);
            // Region and trainer are compared for records of the local master only; the central
            // one is not kept by region.
            if (rec.compare(0, 2, "NU") != 0) continue;
            const std::string region = Text(rec, RecUM::RegionName), trainer(RecUM::ChokyosiCode.Of(rec));
            if (banei != (baneiRegions.count(region) > 0))
                Report(rBanei, at, what + (banei ? "a Banei horse kept at " : "a flat horse kept at ") + region);
            const auto it = FPersons.find("NC" + trainer);
            // A trainer who is not in the master is no region fault. Runner reports him when the
            // horse has a runner record.
            if (it != FPersons.end() && it->second.Region != region)
                Report(rRegion, at,
                       what + "kept at " + region + ", its trainer " + trainer + " at " + it->second.Region);
        }
        for (const auto& [parent, foal] : baneiParents) {
            // A parent on both sides means that a heavy and a flat horse descend from the same
            // animal. The fault lies between two horses, so it names both and points to no record.
            const auto it = flatParents.find(parent);
            if (it != flatParents.end())
                Report(rBanei, {},
                       "Banei horse " + foal + " shares the parent " + parent + " with the flat horse " + it->second);
        }
    }

    // Tests every parent link against the breeding horses, and so has to come after Masters has
    // read both services. Horses give their sire and dam, offspring their fourteen ancestors, and
    // the breeding horses their own parents in turn.
    void Pedigrees()
    {
        for (const auto& [at, rec] : FHorseRecords) {
            for (int k = 0; k < 2; ++k)
                Parent(at, std::string_view(rec).substr(204 + 46 * k, 10), Digits(rec, RecUM::BirthYear), "horse",
                       std::string_view(rec).substr(11, 10));
            // The general age limits of Parent would let a sire pass who was 3 years older than
            // the foal, so sires get a second, stricter test.
            SireAge(at, rec.substr(204, 10), Digits(rec, RecUM::BirthYear), "horse", rec.substr(11, 10));
        }
        for (const auto& [at, rec] : FOffspring)
            for (int k = 0; k < 14; ++k)
                if (!FBreeding.count(rec.substr(66 + 10 * k, 10)))
                    Report(rPedigree, at,
                           "offspring " + rec.substr(11, 10) + ": ancestor " + rec.substr(66 + 10 * k, 10) +
                               " is not in the breeding horses");
        for (const auto& [number, horse] : FBreeding)
            for (int k = 0; k < 2; ++k) {
                // For a breeding horse a number of zeros means that the parent is not recorded,
                // which is allowed: the lines have to begin somewhere. The horse masters above get
                // no such exception.
                const std::string parent = horse.Parents.substr(10 * k, 10);
                if (parent != "0000000000") Parent({}, parent, horse.Birth, "breeding horse", number);
                if (k == 0 && parent != "0000000000") SireAge({}, parent, horse.Birth, "breeding horse", number);
            }
    }

    // A stallion covers from the spring he is 4: his first foals are born the year after.
    void SireAge(TRecRef at, const std::string& sire, int foalBirth, const char* what, const std::string& foal)
    {
        // The foal of 2015 was covered in 2014. A sire born in 2010 was 4 then and fits; with a
        // foal of 2014 he covered at 3 and is reported. An unknown sire or a missing year is left
        // alone, since Parent deals with the unknown one.
        const auto it = FBreeding.find(sire);
        if (it == FBreeding.end() || it->second.Birth <= 0 || foalBirth <= 0) return;
        const int age = foalBirth - 1 - it->second.Birth;
        if (age < 4)
            Report(rSireAge, at,
                   std::string(what) + " " + foal + ": sire " + sire + " covered its dam at " + std::to_string(age));
    }

    // A dam has at most one foal a year: the foals of the horse masters, the offspring and
    // the breeding horses counted once each.
    void DamFoals()
    {
        for (auto& [key, foals] : FFoals) {
            // One foal can come from the horse master, the offspring and the breeding horses.
            // Sorting brings equal numbers together so that unique can drop the repeats; without
            // the sort the same foal would count as two or three.
            std::sort(foals.begin(), foals.end(), [](const TFoal& a, const TFoal& b) { return a.Number < b.Number; });
            foals.erase(std::unique(foals.begin(), foals.end(),
                                    [](const TFoal& a, const TFoal& b) { return a.Number == b.Number; }),
                        foals.end());
            if (foals.size() < 2) continue;
            std::vector<std::string> numbers;
            for (const TFoal& f : foals)
                numbers.push_back(f.Number);
            // The key is the dam's number of 10 characters followed by the year, so the message
            // can take both out of it again. The second foal is the one pointed to.
            Report(rDamFoals, foals[1].At,
                   "dam " + key.substr(0, 10) + " has " + std::to_string(foals.size()) + " foals born in " +
                       key.substr(10) + ": " + Joined(numbers));
        }
    }

    // Jockeys and trainers of one master have names of their own, and the active ones
    // short names of their own within their region (the race views show the short names).
    void PeopleNames()
    {
        // The keys hold the kind and the region before the name. Central people have no region, so
        // they are compared across the whole master, while local ones are compared within a
        // region.
        std::map<std::string, std::vector<std::pair<std::string, TRecRef>>> full, shortNames;
        for (const auto& [key, p] : FPersons) {
            full[key.substr(0, 2) + p.Region + "/" + p.Name].push_back({key, p.At});
            // Somebody withdrawn leaves his short name free for a successor, and an empty short
            // name is no name to share.
            if (!p.Withdrawn && !p.Short.empty())
                shortNames[key.substr(0, 2) + p.Region + "/" + p.Short].push_back({key, p.At});
        }
        for (const auto* group : {&full, &shortNames})
            for (const auto& [name, people] : *group) {
                if (people.size() < 2) continue;
                const bool isShort = group == &shortNames;
                std::vector<std::string> codes;
                for (const auto& [key, at] : people)
                    codes.push_back(key.substr(0, 2) + " " + key.substr(2));
                const TPerson& first = FPersons[people[0].first];
                // The first holder is not blamed: with three people of one name there are two
                // reports, at the second and the third, each naming all three codes.
                for (std::size_t i = 1; i < people.size(); ++i)
                    Report(rPeopleNames, people[i].second,
                           Joined(codes) +
                               (isShort ? " share the short name " + first.Short : " share the name " + first.Name));
            }
    }

    // The race-bound records of both services, a day at a time in date order.
    void Days(const std::vector<TFeedFile>& files)
    {
        // The key is "yyyymmdd", whose order as text is the order of time. Days of both services
        // fall together, which lets a horse or a course be followed across the two feeds.
        std::map<std::string, std::vector<const TFeedFile*>> byDate;
        static const std::set<std::string> raceKinds{"RA", "SE", "HR", "O1", "O2", "O3", "O4", "O5", "O6"};
        for (const TFeedFile& f : files) {
            // A file whose date is not a real one is left out, as the differences between days
            // could not be computed for it.
            if (raceKinds.count(f.Name.Kind) && IsDate(f.Name.DataDate)) byDate[f.Name.DataDate].push_back(&f);
            if (f.Name.Kind == "JG") {
                const int file = AddFile(f.Path);
                ForEachRecord(f, [&](std::string_view rec, std::int64_t index) {
                    if (!FHorses.count(std::string(RecJG::KettoNum.Of(rec))))
                        Report(rMasters, {file, index},
                               "excluded horse " + std::string(RecJG::KettoNum.Of(rec)) + ": not in the masters");
                });
            }
            if (f.Name.Kind == "NS") AbilityTests(f);
            if (f.Name.Kind == "HC") HillRuns(f);
        }
        // The order matters: rest, jockeys, weights, classes and allowances are all compared with
        // the state the earlier days left. A day given out of turn would produce false faults.
        for (const auto& [date, dayFiles] : byDate)
            Day(date, dayFiles);
        // From here on rules are judged that need the whole feed, such as rates and seasons; they
        // read what the days have counted.
        FinishAbilityTests();
        JockeyChanges();
        Seasons();
        GradedNames();
        Favourites();
    }

    // At most ten problems of one kind are listed (the kind: the rule and the message
    // without its numbers, codes and names), and how many more there are.
    void Report(TRule rule, TRecRef at, std::string message)
    {
        // Every fault is counted for its rule, whether or not it is listed below.
        ++FCounts[rule];
        // The kind is the message with each run of characters other than small letters folded into
        // one mark. Rule 9 with "race 2024...: 3 winners, 2 win payouts" becomes
        // "9:race#winners#win#payouts", so the same fault in another race falls under the same
        // kind. Capitals, digits and Japanese text all vanish, which is why the fixed words of a
        // message should be in small letters.
        std::string kind = std::to_string(rule) + ":";
        for (char c : message)
            if (c >= 'a' && c <= 'z')
                kind += c;
            else if (kind.back() != '#')
                kind += '#';
        auto& [count, first] = FKinds[kind];
        // Remembers the place of the first message in the list for Finish to quote. The index
        // stays right because problems are only ever added at the end.
        if (count == 0) first = FResult.Problems.size();
        if (count++ < 10)
            FResult.Problems.push_back(
                {at.File >= 0 ? FPaths[static_cast<std::size_t>(at.File)] : "", at.Index, std::move(message)});
    }

    // Adds how many problems of each kind were not listed, and the count of every rule.
    void Finish()
    {
        // To be called once, after all checks: a second call would add the same lines again. A
        // kind seen 37 times has 10 messages in the list and gets a line here about 27 more.
        for (const auto& [kind, seen] : FKinds)
            if (seen.first > 10)
                FResult.Problems.push_back({"", -1,
                                            std::to_string(seen.first - 10) + " more problems like this one: " +
                                                FResult.Problems[seen.second].Message});
        for (int r = 0; r < RuleCount; ++r)
            FResult.Rules.push_back({RuleTexts[r], FCounts[r]});
    }

private:
    // What the masters say of one horse, joined from both services. A horse with only a local
    // record keeps 0 as its central deregistration, which never bars a run.
    struct THorse
    {
        int Birth = 0;
        char Breed = ' ';
        char Affiliation = ' ';
        int CentralDeleted = 0, LocalDeleted = 0; // day numbers; 0 while registered
    };
    struct TBreeding
    {
        int Birth = 0;
        std::string Parents; // sire and dam
    };
    struct TFoal
    {
        std::string Number;
        TRecRef At;
    };
    struct TPerson
    {
        TRecRef At;
        // The smallest int stands for a licence date that is missing. Every day lies after it, so
        // the test for a ride before the licence can never fail on it.
        int Issued = std::numeric_limits<int>::min(), Withdrawn = 0; // day numbers; 0 while licensed
        std::string Name, Short, Region;
    };
    // All records of one race, gathered from the files of its kinds. A text is empty when its
    // record was not in the feed, and each check has to ask before it reads a position.
    struct TRace
    {
        bool Central = true;
        std::string Key; // the 16 characters of the race key
        // The odds are indexed by the digit of their record kind, O1 to O6; place 0 stays empty.
        std::string Ra, Hr, Odds[7];
        TRecRef RaAt, HrAt, OddsAt[7];
        std::vector<std::string> Se;
        // Runs parallel to Se: the same index gives the record and its place. Day changes both
        // together.
        std::vector<TRecRef> SeAt;
    };
    // A horse followed from day to day.
    static constexpr int NoDay = std::numeric_limits<int>::min();
    struct TRun
    {
        int Day = NoDay;
        int RaceNo = 0;
        char Course[2] = {0, 0}; // none abroad
    };
    // The memory of one horse between days. HorseDay and Career compare a run with it first and
    // change it afterwards, so the values here are those before the day being judged.
    struct THorseDays
    {
        TRun Last;
        int LastHome = NoDay, LastAbroad = NoDay;
        // The sign keeps a central and a local jockey of the same code apart; 0 means that no run
        // with a jockey has been seen yet.
        int Jockey = 0;           // the code, negative for a local jockey
        int Starts = 0, Wins = 0; // wins of central flat races
        int Floor = 0;            // the lowest class its wins leave open to it
        // A weight of 0 means that the horse has not been weighed in this feed, so there is
        // nothing to compare the next change with.
        int Body = 0, BodyDay = NoDay;
        std::string LastStart; // the date of its last start
    };
    struct TNamedRace
    {
        int Day;
        char Grade;
        TRecRef At;
    };
    struct TSeason
    {
        std::int64_t Races = 0;
        bool ThirdClass = false, Fillies = false;
        // One race of the season for the report to point to, since a race that is missing has no
        // record of its own.
        TRecRef First;
    };
    struct TChangeCount
    {
        // Repeat counts the runs of horses that already had a jockey, Changed those among them
        // with another one. A first run adds to neither.
        std::int64_t Repeat = 0, Changed = 0;
        TRecRef Example;
    };
    struct THeat
    {
        std::string Key; // date, course, heat
        TRecRef At;
        // Pairs of post and text. Once sorted they can be compared as whole lists, which is how
        // two heats are found to repeat each other.
        std::vector<std::pair<int, std::string>> Times, Jockeys; // by post
        std::map<int, TRecRef> Posts;
    };

    void Foal(std::string_view dam, int birth, std::string number, TRecRef at)
    {
        // Without a birth year or a dam number the foal cannot be placed. Were it entered anyway,
        // all foals of unknown dams would fall under one key and look like the foals of one mare.
        if (birth <= 0 || Digits(dam, 0, 10) <= 0) return;
        FFoals[std::string(dam) + std::to_string(birth)].push_back({std::move(number), at});
    }

    // A licence is issued from the 16th birthday on.
    void Licence(TRecRef at, const std::string& kind, const std::string& code, std::string_view rec)
    {
        // Both dates are read as numbers of the form yyyymmdd, where 160000 adds sixteen years.
        // Born 20000405, the earliest licence is 20160405; one of 20160404 is reported. Missing
        // dates are not judged.
        const int issued = Digits(rec, Field::PersonIssued), born = Digits(rec, Field::PersonBirth);
        if (issued <= 0 || born <= 0) return;
        if (issued < born + 160000)
            Report(rLicenceAge, at,
                   kind + " " + code + ": licence of " + std::string(Field::PersonIssued.Of(rec)) +
                       " before the 16th birthday (born " + std::string(Field::PersonBirth.Of(rec)) + ")");
    }

    void Person(TRecRef at, const std::string& kind, const std::string& code, std::string_view rec)
    {
        const bool jockey = kind == "KS" || kind == "NK", local = kind == "NK" || kind == "NC";
        // Writes over an earlier record of the same person, so the last one read decides about
        // name, licence and withdrawal.
        TPerson& p = FPersons[kind + code];
        p.At = at;
        p.Issued = DayNumber(Field::PersonIssued.Of(rec));
        p.Withdrawn = IsDate(Field::PersonWithdrawn.Of(rec)) ? DayNumber(Field::PersonWithdrawn.Of(rec)) : 0;
        p.Name = Text(rec, Field::PersonName);
        p.Short = Text(rec, jockey ? Field::JockeyShort : Field::TrainerShort);
        // Central people keep an empty region, and PeopleNames then compares them all with each
        // other.
        if (local) p.Region = Text(rec, jockey ? Field::JockeyRegion : Field::TrainerRegion);
    }

    void Parent(TRecRef at, std::string_view parent, int foalBirth, const char* what, std::string_view foal)
    {
        // The first question is whether the parent exists; without it there is no birth year and
        // the age test is skipped.
        auto it = FBreeding.find(std::string(parent));
        if (it == FBreeding.end()) {
            Report(rPedigree, at,
                   std::string(what) + " " + std::string(foal) + ": parent " + std::string(parent) +
                       " is not in the breeding horses");
            return;
        }
        // Counted between birth years. For a foal of 2020 a parent of 2017 is 3 and fits, one of
        // 2018 is 2 and does not, and one of 1994 is 26 and too old.
        const int age = foalBirth - it->second.Birth;
        if (age < 3 || age > 25)
            Report(rPedigree, at,
                   std::string(what) + " " + std::string(foal) + ": parent " + std::string(parent) + " is born " +
                       std::to_string(age) + " years before it");
    }

    // A race abroad: data kubun "B", a course code of letters.
    static bool Abroad(const TRace& race)
    {
        // Uses the race record, or the first runner when there is none: both hold the data kubun
        // at position 2 and the course code at 19. A race with neither counts as one at home.
        const std::string& rec = race.Ra.empty() && !race.Se.empty() ? race.Se[0] : race.Ra;
        return !rec.empty() && (rec[2] == 'B' || !IsDigit(rec[19]) || !IsDigit(rec[20]));
    }

    static std::string RaceName(std::string_view rec)
    {
        // The race number is kept from showing as -1 when it cannot be read.
        return CourseName(RecRace::JyoCD.Of(rec)) + " " + std::to_string(std::max(0, Digits(rec, RecRace::RaceNum))) +
               "R";
    }

    // ---- one day ----------------------------------------------------------------

    void Day(const std::string& date, const std::vector<const TFeedFile*>& files)
    {
        // Puts one day's records together by race, judges each race, and then compares the races
        // with each other by jockey, course and horse. Races live in a map, whose elements do not
        // move, so the lists below can hold pointers to them until the day is done.
        std::map<std::string, TRace> races;
        for (const TFeedFile* f : files) {
            const int file = AddFile(f->Path);
            const std::string& kind = f->Name.Kind;
            ForEachRecord(*f, [&](std::string_view rec, std::int64_t index) {
                // The 16 characters from position 11 are the race key that all race-bound kinds
                // share. Any of them may come first and creates the race, whatever order the files
                // have.
                TRace& race = races[std::string(rec.substr(11, 16))];
                race.Central = f->Central;
                const TRecRef at{file, index};
                if (kind == "RA") {
                    race.Ra = rec;
                    race.RaAt = at;
                } else if (kind == "HR") {
                    race.Hr = rec;
                    race.HrAt = at;
                } else if (kind == "SE") {
                    // A later record of the same runner replaces the earlier one.
                    std::size_t i = 0;
                    // Looks for the same horse, not the same horse number: the number may still be
                    // missing or change between two deliveries, and would then leave one horse in
                    // the race twice.
                    while (i < race.Se.size() && race.Se[i].compare(RecSE::KettoNum.Offset, RecSE::KettoNum.Width, rec,
                                                                    RecSE::KettoNum.Offset, RecSE::KettoNum.Width) != 0)
                        ++i;
                    if (i == race.Se.size()) {
                        race.Se.emplace_back(rec);
                        race.SeAt.push_back(at);
                    } else {
                        race.Se[i] = rec;
                        race.SeAt[i] = at;
                    }
                } else {
                    // The digit of the kind is the index, so O3 goes to place 3. This branch takes
                    // the kinds O1 to O6 only, as Days lets no others through.
                    const int o = kind[1] - '0';
                    race.Odds[o] = rec;
                    race.OddsAt[o] = at;
                }
            });
        }
        const int day = DayNumber(date);
        std::map<std::string, std::map<std::string, TRecRef>> jockeyCourses; // jockey, course, a record
        std::map<std::string, std::vector<const TRace*>> courseDays;         // course: its races
        std::map<std::string, std::vector<std::pair<const TRace*, std::size_t>>> horseRuns;
        for (auto& [key, race] : races) {
            race.Key = key;
            // Odds or payouts alone, without a race or a runner, give nothing to compare them
            // with. Race also relies on at least one of the two being there.
            if (race.Ra.empty() && race.Se.empty()) continue;
            Race(race);
            const bool abroad = Abroad(race);
            // Races abroad are left out here, since the rules for a course-day hold for courses at
            // home.
            if (!abroad && !race.Ra.empty()) courseDays[key.substr(8, 2)].push_back(&race);
            for (std::size_t i = 0; i < race.Se.size(); ++i) {
                const std::string& se = race.Se[i];
                horseRuns[se.substr(RecSE::KettoNum.Offset, RecSE::KettoNum.Width)].push_back({&race, i});
                const std::string jockey(RecSE::KisyuCode.Of(se));
                // A code of zeros or blanks means no jockey yet and must not look like one person
                // riding everywhere.
                if (!abroad && Digits(jockey, 0, 5) > 0)
                    jockeyCourses[(race.Central ? "KS " : "NK ") + jockey].emplace(key.substr(8, 2), race.SeAt[i]);
            }
        }
        for (const auto& [jockey, courses] : jockeyCourses) {
            // The inner map holds a course once however many rides there were, so its size is the
            // number of courses.
            if (courses.size() < 2) continue;
            std::vector<std::string> names;
            for (const auto& [course, at] : courses)
                names.push_back(CourseName(course));
            Report(rJockeyCourses, std::next(courses.begin())->second,
                   "jockey " + jockey + " rides at " + Joined(names) + " on " + date);
        }
        CourseDays(date, courseDays);
        DayNames(date, races);
        // Comes after all races are known, so that two runs of a horse at different courses are
        // seen together.
        for (auto& [horse, runs] : horseRuns)
            HorseDay(horse, day, date, runs);
    }

    // Every named race of a day at home has a name of its own; a race abroad is run once a
    // year, in its own months.
    void DayNames(const std::string& date, const std::map<std::string, TRace>& races)
    {
        std::map<std::string, const TRace*> named;
        for (const auto& [key, race] : races) {
            if (race.Ra.empty()) continue;
            const std::string name = Text(race.Ra, RecRA::Hondai);
            if (name.empty()) continue;
            if (Abroad(race)) {
                // The map lives as long as the check, so a second run later in the year is found.
                // The year is part of the key, and next year's race starts afresh.
                const auto [it, added] = FAbroadRaces.emplace(name + date.substr(0, 4), date);
                if (!added)
                    Report(rAbroadRace, race.RaAt,
                           "the race abroad " + name + " is run on " + it->second + " and on " + date);
                int first = 0, last = 0;
                const int month = Digits(date, 4, 2);
                if (AbroadMonths(name, first, last) && (month < first || month > last))
                    Report(rAbroadRace, race.RaAt,
                           "the race abroad " + name + " is run in month " + std::to_string(month));
                continue;
            }
            // Names are compared over the whole day and all courses at home, both services
            // together.
            const auto [it, added] = named.emplace(name, &race);
            if (!added)
                Report(rDayNames, race.RaAt,
                       name + " is the name of " + RaceName(it->second->Ra) + " and " + RaceName(race.Ra) + " on " +
                           date);
        }
    }

    // The races of each course of a day: start times in race order, graded races.
    void CourseDays(const std::string& date, const std::map<std::string, std::vector<const TRace*>>& courseDays)
    {
        // G1 races are gathered over all courses, because the limit of one a day is for the day
        // and not for the course.
        std::vector<const TRace*> g1;
        for (const auto& [course, list] : courseDays) {
            std::vector<const TRace*> races = list;
            std::sort(races.begin(), races.end(), [](const TRace* a, const TRace* b) {
                return Digits(a->Ra, RecRA::RaceNum) < Digits(b->Ra, RecRA::RaceNum);
            });
            const TRace* before = nullptr;
            for (const TRace* r : races) {
                // A race without a start time is passed over and does not become the one the next
                // is compared with.
                if (Digits(r->Ra, RecRA::HassoTime) <= 0) continue;
                // One fault a course-day: a late start moves the races after it.
                if (before && Digits(r->Ra, RecRA::HassoTime) <= Digits(before->Ra, RecRA::HassoTime)) {
                    Report(rStartTimes, r->RaAt,
                           RaceName(r->Ra) + " on " + date + " starts at " + std::string(RecRA::HassoTime.Of(r->Ra)) +
                               ", " + RaceName(before->Ra) + " at " + std::string(RecRA::HassoTime.Of(before->Ra)));
                    break;
                }
                before = r;
            }
            if (!IsBaneiCourse(course)) Going(date, course, races);
            // The rest is for central courses, numbers 1 to 10. The sort and the two checks above
            // apply to local courses as well.
            if (Digits(course, 0, 2) > 10) continue;
            // Central graded races: one a course-day, flat and jump apart.
            for (bool jump : {false, true}) {
                // Filled twice, for flat and for jump races, so a flat stake and a jump stake on
                // the same card do not count as two.
                std::vector<std::string> graded;
                const TRace* last = nullptr;
                for (const TRace* r : races)
                    if (jump ? IsJumpGraded(r->Ra[RecRA::GradeCD.Offset]) : IsGraded(r->Ra[RecRA::GradeCD.Offset])) {
                        std::string grade;
                        GradeToText(RecRA::GradeCD.Of(r->Ra), course, grade);
                        graded.push_back(RaceName(r->Ra) + " (" + grade + ")");
                        last = r;
                    }
                if (graded.size() > 1)
                    Report(rGradedDay, last->RaAt,
                           std::to_string(graded.size()) + " graded races on " + date + ": " + Joined(graded));
            }
            for (const TRace* r : races)
                if (r->Ra[RecRA::GradeCD.Offset] == 'A') g1.push_back(r);
        }
        if (g1.size() > 1) {
            std::vector<std::string> names;
            for (const TRace* r : g1)
                names.push_back(RaceName(r->Ra));
            Report(rG1, g1.back()->RaAt, std::to_string(g1.size()) + " G1 races on " + date + ": " + Joined(names));
        }
    }

    // The going of each surface of a course-day, race by race: it is announced in the
    // morning and revised as rain soaks the track or it dries, a step at a time; it
    // turns wetter only in rain or snow, and a track is not waterlogged (不良) under the
    // sun of the first race.
    void Going(const std::string& date, const std::string& course, const std::vector<const TRace*>& races)
    {
        // Turf and dirt are followed apart, since one can change while the other stays.
        for (const std::size_t field : {RecRA::SibaBabaCD.Offset, RecRA::DirtBabaCD.Offset}) {
            const std::string where =
                CourseName(course) + (field == RecRA::SibaBabaCD.Offset ? " turf" : " dirt") + " on " + date + ": ";
            int last = 0, lastWeather = 0, changes = 0;
            const TRace* before = nullptr;
            for (const TRace* r : races) {
                const int going = Digits(r->Ra, field, 1), weather = Digits(r->Ra, RecRA::TenkoCD);
                // A value outside 1 to 4 means that the surface has no going for this race. It is
                // passed over and leaves the last known going in place.
                if (going < 1 || going > 4) continue;
                std::string fault;
                const std::string change = GoingName(last) + " at " + (before ? RaceName(before->Ra) : "") + ", " +
                                           GoingName(going) + " at " + RaceName(r->Ra);
                if (!before) {
                    if (going == 4 && weather == 1) fault = "不良 under 晴 at " + RaceName(r->Ra) + ", the first race";
                } else if (going != last) {
                    // Higher codes are wetter: 良 1, 稍重 2, 重 3, 不良 4. From 1 to 2 in rain is in
                    // order; from 1 to 3 is more than a step; 1, 2 and then 3 is reported at the
                    // third race as the second change. Rain at either of the two races is enough
                    // for a wetter track.
                    if (++changes > 1)
                        fault = "the going changes a second time: " + change;
                    else if (std::abs(going - last) > 1)
                        fault = "the going changes by more than a step: " + change;
                    else if (going > last && !Wet(weather) && !Wet(lastWeather))
                        fault = "the going turns wetter without rain: " + change;
                }
                if (!fault.empty()) {
                    Report(rGoing, r->RaAt, where + fault);
                    // Ends this surface for the day. Going on would report the same disturbance
                    // again at each later race.
                    break;
                }
                last = going;
                lastWeather = weather;
                before = r;
            }
        }
    }

    // One horse's runs of a day against each other and against its earlier runs.
    void HorseDay(const std::string& horse, int day, const std::string& date,
                  const std::vector<std::pair<const TRace*, std::size_t>>& runs)
    {
        // Creates the entry at a horse's first run; all its values then say that nothing is known
        // yet.
        THorseDays& h = FHorseDays[horse];
        // Texts are made only for a fault: ten years hold millions of runs.
        const auto name = [&](std::size_t n) {
            return Abroad(*runs[n].first) ? std::string("abroad") : RaceName(runs[n].first->Se[runs[n].second]);
        };
        if (runs.size() > 1) {
            std::vector<std::string> names;
            for (std::size_t n = 0; n < runs.size(); ++n)
                names.push_back(name(n));
            Report(rHorseSameDay, runs[1].first->SeAt[runs[1].second],
                   "horse " + horse + " runs " + std::to_string(runs.size()) + " times on " + date + ": " +
                       Joined(names));
        }
        // The gap to earlier days is the same for all runs of this day, so the first one is enough
        // for it.
        const auto& [race, i] = runs.front();
        const std::string& se = race->Se[i];
        const TRecRef at = race->SeAt[i];
        const bool abroad = Abroad(*race);
        const std::string_view course = RecRace::JyoCD.Of(se);
        // A horse's first run has no gap to measure.
        const int gap = h.Last.Day == NoDay ? std::numeric_limits<int>::max() : day - h.Last.Day;
        // Counted in days between the dates: after a run on the 6th, one on the 12th has a gap of
        // 6 and is reported, one on the 13th has 7 and fits.
        if (gap <= 6) {
            const std::string pair = ": " + RunName(h.Last) + " " + std::to_string(gap) + " days before " + name(0);
            // One gap gives one fault. Two different home courses within 3 days is the sharper
            // one; anything else, a run abroad on either side included, is a matter of rest.
            if (gap <= 3 && course != std::string_view(h.Last.Course, 2) && !abroad && h.Last.Course[0] != 0)
                Report(rHorseTwoCourses, at, "horse " + horse + " runs at two courses within 3 days" + pair);
            else
                Report(rHorseRest, at, "horse " + horse + " runs again within 6 days" + pair);
        }
        // A horse that travels abroad does not run at home within a week of its run there.
        const bool sameDay = std::any_of(runs.begin(), runs.end(), [&](const auto& run) {
            return Abroad(*run.first) != Abroad(*runs.front().first);
        });
        for (const auto& [r, k] : runs) {
            const bool there = Abroad(*r);
            // A run abroad is compared with the last run at home and a run at home with the last
            // abroad. Abroad on the 1st and at home on the 8th is 7 days and reported; on the 9th
            // it fits.
            const int other = there ? h.LastHome : h.LastAbroad;
            if (sameDay || (other != NoDay && day - other <= 7)) {
                const std::string otherDate = sameDay ? date : DateText(other);
                Report(rAbroad, r->SeAt[k],
                       "horse " + horse + " runs abroad on " + (there ? date : otherDate) + " and at home on " +
                           (there ? otherDate : date));
                break;
            }
        }
        // The memory is changed only now, after every comparison with it. The zero in the course
        // marks a run abroad, which the test for two courses reads at the next run.
        for (const auto& [r, k] : runs) {
            const bool there = Abroad(*r);
            (there ? h.LastAbroad : h.LastHome) = day;
            h.Last.Day = day;
            h.Last.RaceNo = Digits(r->Se[k], RecRace::RaceNum);
            h.Last.Course[0] = there ? 0 : r->Se[k][RecRace::JyoCD.Offset];
            h.Last.Course[1] = there ? 0 : r->Se[k][RecRace::JyoCD.Offset + 1];
        }
        // The jockey of the last run and of this one.
        const int code = Digits(RecSE::KisyuCode.Of(se), 0, 5);
        // A run abroad neither counts as a change nor replaces the jockey, so the next run at home
        // is compared with the last one at home.
        if (!abroad && code > 0) {
            const int jockey = race->Central ? code : -code;
            if (h.Jockey != 0) {
                TChangeCount& c = FChanges[IsBaneiCourse(course) ? 2 : race->Central ? 0 : 1];
                // Counted from the second known jockey on. JockeyChanges turns the three pairs of
                // counts into rates after the last day.
                ++c.Repeat;
                if (h.Jockey != jockey) {
                    ++c.Changed;
                    if (c.Example.File < 0) c.Example = at;
                }
            }
            h.Jockey = jockey;
        }
        // Keeps its own part of the same memory, the starts, wins and weights, which nothing above
        // has read or changed.
        Career(horse, h, date, runs);
    }

    // A horse's career from day to day: the class ladder of its central flat races and its
    // body weight from run to run. The feed's first days cannot see the runs before them.
    void Career(const std::string& horse, THorseDays& h, const std::string& date,
                const std::vector<std::pair<const TRace*, std::size_t>>& runs)
    {
        for (const auto& [race, i] : runs) {
            const std::string& se = race->Se[i];
            const TRecRef at = race->SeAt[i];
            const bool home = !Abroad(*race);
            // The class ladder is for central flat races: a course number of 1 to 10 and a surface
            // kind other than 3, the jumps. For all others the code becomes -1, its level too, and
            // the three class rules pass them by.
            const bool flat = home && !race->Ra.empty() && Digits(race->Key, 8, 2) >= 1 &&
                              Digits(race->Key, 8, 2) <= 10 &&
                              TrackCodeToSurfaceKind(Digits(race->Ra, RecRA::TrackCD)) != 3;
            const int code = flat ? RunnerClassCode(race->Ra, Digits(se, RecSE::Barei)) : -1;
            const int level = ClassLevel(code);
            const bool debut = code == 701 || code == 702;
            const auto where = [&] { return " at " + RaceName(se) + " on " + date; };
            // At most one of the three faults is given for a run, and all of them look at the
            // starts and wins before it. The run itself is added further down; the other way
            // round, every debut would look like a second start.
            if (debut && h.Starts > 0)
                Report(rDebut, at,
                       "horse " + horse + " runs a race for unraced horses" + where() + " after " +
                           std::to_string(h.Starts) + (h.Starts == 1 ? " start" : " starts") + ", the last on " +
                           h.LastStart);
            else if (code == 703 && h.Wins > 0)
                Report(rMaiden, at,
                       "horse " + horse + " runs 未勝利" + where() + " after " + std::to_string(h.Wins) +
                           " central wins");
            else if (level >= 1 && level < h.Floor)
                Report(rClass, at,
                       "horse " + horse + " runs a " + ClassName(level) + " race" + where() + ", its wins give it " +
                           ClassName(h.Floor));
            // Taken before the weight is noted, because the weight counts for more horses than a
            // start does.
            const bool ran = Ran(se);
            // A horse excluded at the gate was weighed in the paddock.
            BodyWeight(horse, h, se, at, home && Delivered(se), where);
            if (!ran) continue;
            // Counts starts of every sort, local, jump and abroad included: a horse with any of
            // them is no longer unraced.
            ++h.Starts;
            h.LastStart = date;
            if (level >= 0 && Digits(se, RecSE::KakuteiJyuni) == 1) {
                ++h.Wins;
                // A win opens the level above and closes those below. A winner at level 1 gets the
                // floor 2; one at level 3 gets 4, and a win in an open race leaves it at 4. The
                // maximum keeps a win at a lower level from bringing it down again.
                h.Floor = std::max(h.Floor, std::min(level + 1, 4));
            }
        }
    }

    // The change is from the last run the horse was weighed in, an exclusion at the gate
    // included; blank (a first weighing) only before any, and "999" says it is not known.
    // A horse's first weighing in the feed is not judged: it may have been weighed for a
    // race it was excluded from before the feed's first day.
    template <class W>
    void BodyWeight(const std::string& horse, THorseDays& h, std::string_view se, TRecRef at, bool weighed,
                    const W& where)
    {
        // The breed decides about the encoding, not the course: heavy horses are weighed in
        // hexadecimal kilograms, with another mark for a weight not taken.
        const bool hex = IsHeavyBreed(se[RecSE::HinsyuCD.Offset]);
        const std::string_view body = RecSE::BaTaijyu.Of(se), diff = RecSE::ZogenSa.Of(se);
        const int weight = !weighed || body == (hex ? "FFF" : "999") ? 0
                           : hex                                     ? HexToIntDef(body, 0)
                                                                     : StrToIntDef(body, 0);
        // Without a weight the memory stays as it is, so the next change is measured from the last
        // run where the horse was weighed.
        if (weight <= 0) return;
        const bool first = diff == "   ";
        const int size = first ? 0 : hex ? HexToIntDef(diff, -1) : StrToIntDef(diff, -1);
        const char sign = se[RecSE::ZogenFugo.Offset];
        // The record gives the size and the sign apart. After 480 kg, a horse of 474 kg must show
        // "-" and "006": the change of -6 equals 474 - 480.
        const int change = sign == '-' ? -size : size;
        const auto shown = [&] {
            return first ? std::string("shown as its first run")
                         : "shown as " + (sign == '+' || sign == '-' ? std::string(1, sign) : std::string()) +
                               std::to_string(size);
        };
        // Judged only when there is an earlier weight and the change is a number. A blank is a
        // fault here, as it claims a first weighing where one is already known.
        if (diff != "999" && size >= 0 && h.Body > 0 && (first || change != weight - h.Body))
            Report(rWeightChange, at,
                   "horse " + horse + " weighs " + std::to_string(weight) + " kg" + where() + ", " + shown() +
                       ", after " + std::to_string(h.Body) + " kg on " + DateText(h.BodyDay));
        // Noted even after a fault, so one wrong change does not make the following runs look
        // wrong as well.
        h.Body = weight;
        h.BodyDay = DayNumber(se.substr(11, 8));
    }

    static std::string RunName(const TRun& run)
    {
        return CourseName(std::string_view(run.Course, 2)) + " " + std::to_string(run.RaceNo) + "R on " +
               DateText(run.Day);
    }

    // A season of central racing runs every class and races for fillies; a few hundred
    // races (a few weeks) hold both.
    void Seasons()
    {
        for (const auto& [year, season] : FSeasons) {
            // A feed of a few days may hold no such race by chance; fewer than 200 races say
            // nothing about a season.
            if (season.Races < 200) continue;
            const std::string what = std::to_string(season.Races) + " central flat races of " + year + " hold no ";
            if (!season.ThirdClass) Report(rSeason, season.First, what + "3勝クラス race");
            if (!season.Fillies) Report(rSeason, season.First, what + "fillies-only race");
        }
    }

    // A graded race's name belongs to one race, run once a year under one grade within ten
    // days of its date in the first year the feed holds it.
    void GradedNames()
    {
        for (auto& [name, list] : FNamedRaces) {
            // A name that was never graded or listed may be used again and again by ordinary
            // races, so only the others go on. One graded race is enough to bring in all races of
            // the name.
            if (std::none_of(list.begin(), list.end(),
                             [](const TNamedRace& r) { return IsJushoGrade(r.Grade) || r.Grade == 'L'; }))
                continue;
            // The files of a feed need not give the years in order, and the first entry serves as
            // the measure for the grade and the date of all later ones.
            std::sort(list.begin(), list.end(), [](const TNamedRace& a, const TNamedRace& b) { return a.Day < b.Day; });
            const TNamedRace& first = list[0];
            const std::string firstDate = DateText(first.Day);
            const auto gradeText = [](char grade) {
                std::string text;
                if (grade != ' ') GradeToText(std::string_view(&grade, 1), "01", text);
                return text.empty() ? std::string("ungraded") : text;
            };
            for (std::size_t k = 1; k < list.size(); ++k) {
                const TNamedRace& r = list[k];
                const std::string date = DateText(r.Day), before = DateText(list[k - 1].Day);
                const int year = Digits(date, 0, 4);
                int apart = std::numeric_limits<int>::max();
                // The first year's date is placed in the year before, the same year and the year
                // after, and the nearest counts. A race first run on 20201228 and then on 20220104
                // is 7 days from 20211228; measured within its own year alone it would be almost a
                // year off.
                for (int y = year - 1; y <= year + 1; ++y) {
                    int same = DayNumber(std::to_string(y) + firstDate.substr(4));
                    // February 29 does not exist in most years; the day before takes its place.
                    if (same == NoDay) same = DayNumber(std::to_string(y) + "0228");
                    apart = std::min(apart, std::abs(r.Day - same));
                }
                // The three faults exclude each other, the heaviest first: twice in one year, then
                // another grade, then a date more than 10 days off.
                if (date.compare(0, 4, before, 0, 4) == 0)
                    Report(rGradedName, r.At, name + " is run on " + before + " and on " + date);
                else if (r.Grade != first.Grade)
                    Report(rGradedName, r.At,
                           name + " is " + gradeText(r.Grade) + " on " + date + ", " + gradeText(first.Grade) + " on " +
                               firstDate);
                else if (apart > 10)
                    Report(rGradedName, r.At, name + " is run on " + date + ", on " + firstDate + " in its first year");
            }
        }
    }

    // Real favourites win about a third of central races; judged over a few hundred.
    void Favourites()
    {
        const auto [races, wins] = FFavourites;
        // Below 300 races the rate swings too much by chance to be judged.
        if (races < 300) return;
        const double rate = 100.0 * static_cast<double>(wins) / static_cast<double>(races);
        // 120 wins in 400 races are 30 % and pass; 80 are 20 % and are reported, without a record,
        // since no single race is at fault.
        if (rate >= 25 && rate <= 42) return;
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", rate);
        Report(rFavourites, {},
               "favourites win " + std::to_string(wins) + " of " + std::to_string(races) + " central races (" + text +
                   " %)");
    }

    void JockeyChanges()
    {
        static const char* const groups[] = {"central", "local", "Banei"};
        for (int g = 0; g < 3; ++g) {
            const TChangeCount& c = FChanges[g];
            // Multiplied out to stay in whole numbers. Of 100 repeat runs 80 changes give 400
            // against 400 and pass; 81 give 405 and are reported. Fewer than 100 repeats are not
            // judged.
            if (c.Repeat >= 100 && c.Changed * 5 > c.Repeat * 4)
                Report(rJockeyChange, c.Example,
                       std::to_string(c.Changed) + " of " + std::to_string(c.Repeat) + " repeat runs of " + groups[g] +
                           " horses change jockey (at most 4 in 5 do), this runner among them");
        }
    }

    // ---- one race ---------------------------------------------------------------

    void Race(const TRace& race)
    {
        // Judges one race by its own records: first the race record, then each runner, then the
        // field as a whole, the odds and the payouts. Parts that need a record the feed did not
        // hold are skipped. It also feeds the counts of favourites and seasons that are judged
        // after the last day.
        const std::string what = "race " + race.Key + ": ";
        const bool abroad = Abroad(race);
        const std::string& ra = race.Ra;
        const std::string course = race.Key.substr(8, 2);
        const bool banei = IsBaneiCourse(course);
        const int day = DayNumber(race.Key.substr(0, 8));
        // The two checks read fixed positions far into the record, and an absent record is an
        // empty text.
        if (ra.size() > 1000) {
            RaceType(race);
            if (!abroad) RaceRules(race);
        }
        int notStarted = 0, winners = 0;
        std::set<int> refunded;
        std::map<std::string, std::vector<std::size_t>> jockeys; // jockey: his runners
        for (std::size_t i = 0; i < race.Se.size(); ++i) {
            const std::string& se = race.Se[i];
            Runner(race, i);
            const int code = Digits(se, RecSE::IJyoCD);
            // Codes 1 to 3 are the horses that did not start. Their numbers are collected because
            // bets on them are refunded, which is compared with the payout record below.
            if (code >= 1 && code <= 3) {
                ++notStarted;
                refunded.insert(Digits(se, RecSE::Umaban));
            }
            // Counts all runners placed first, so a dead heat gives 2 and must find two win
            // payouts.
            winners += Digits(se, RecSE::KakuteiJyuni) == 1 ? 1 : 0;
            const std::string jockey(RecSE::KisyuCode.Of(se));
            if (Digits(jockey, 0, 5) > 0) jockeys[jockey].push_back(i);
            // What follows is about racing at home; a runner abroad has been through Runner and
            // the jockey count only.
            if (abroad) continue;
            if (!ra.empty() && FilliesOnly(ra) && se[RecSE::SexCD.Offset] != '2')
                Report(rFillies, race.SeAt[i],
                       "runner " + se.substr(30, 10) + " of race " + race.Key + ": a horse of sex code " +
                           se[RecSE::SexCD.Offset] + " in a fillies-only race");
            // The course decides how the carried weight is read, so it is passed along.
            Weights(race, i, banei);
            Apprentice(race, i, IsDate(race.Key.substr(0, 8)) ? day : 0);
            // A key without a real date is its own fault, not one of the people's licences.
            People(race, i, IsDate(race.Key.substr(0, 8)) ? day : 0);
        }
        for (const auto& [jockey, runners] : jockeys)
            if (runners.size() > 1) {
                std::vector<std::string> list;
                for (std::size_t k : runners)
                    list.push_back(std::to_string(std::max(0, Digits(race.Se[k], RecSE::Umaban))));
                Report(rJockeyTwoHorses, race.SeAt[runners[1]],
                       what + "jockey " + jockey + " rides " + std::to_string(runners.size()) + " horses (" +
                           Joined(list) + ")");
            }
        if (!abroad) {
            // A course the table does not know has the limit 18.
            const int limit = CourseFieldLimit(Digits(course, 0, 2));
            // The larger of the two counts is taken, so a field too large shows even when runner
            // records are missing or the race record is.
            const int field =
                std::max(static_cast<int>(race.Se.size()), ra.empty() ? 0 : Digits(ra, RecRA::TorokuTosu));
            if (field > limit)
                Report(rFieldLimit, ra.empty() ? race.SeAt[0] : race.RaAt,
                       what + std::to_string(field) + " runners at " + CourseName(course) + ", which takes " +
                           std::to_string(limit));
        }
        // The favourite is the runner of the lowest win odds, and so on down the field.
        std::vector<std::pair<int, int>> market; // odds, popularity
        for (const std::string& se : race.Se)
            if (Digits(se, RecSE::Odds) > 0 && Digits(se, RecSE::Ninki) > 0)
                market.emplace_back(Digits(se, RecSE::Odds), Digits(se, RecSE::Ninki));
        // Sorting pairs puts equal odds in order of popularity, and the loop below asks for higher
        // odds strictly, so runners at the same odds may stand in any order.
        std::sort(market.begin(), market.end());
        for (std::size_t i = 1; i < market.size(); ++i)
            if (market[i].first > market[i - 1].first && market[i].second < market[i - 1].second) {
                Report(rPopularity, race.SeAt[0],
                       what + "a runner of win odds " + std::to_string(market[i].first) +
                           " is more popular than one of " + std::to_string(market[i - 1].first));
                break;
            }
        if (!ra.empty() && ra[2] != 'B' && ra[2] >= '3' && ra[2] != '9') {
            const int entered = Digits(ra, RecRA::TorokuTosu), starters = Digits(ra, RecRA::SyussoTosu);
            if (entered != static_cast<int>(race.Se.size()))
                Report(rStarters, race.RaAt,
                       what + std::to_string(entered) + " entered, " + std::to_string(race.Se.size()) +
                           " runner records");
            // Of 16 entered with one scratched, 15 must be given as starters. The count comes from
            // the codes of the runner records, so it is right only when these are complete, which
            // the test before has looked at.
            if (starters != entered - notStarted)
                Report(rStarters, race.RaAt,
                       what + std::to_string(starters) + " starters, " + std::to_string(notStarted) + " of " +
                           std::to_string(entered) + " did not start");
        }
        Books(race);
        Bracket(race);
        if (!abroad) Favourite(race);
        // Everything below reads the payout record.
        if (race.Hr.empty()) return;
        std::set<int> flagged;
        // One character for each horse number from 1 to 28. Collected as a set, it can be compared
        // at once with the numbers of the runners that did not start, and a difference in either
        // direction is a fault.
        for (int n = 1; n <= 28; ++n)
            if (race.Hr[RecHR::HenkanUma.Offset + static_cast<std::size_t>(n - 1)] == '1') flagged.insert(n);
        if (flagged != refunded)
            Report(rRefunds, race.HrAt, what + "the refunded horse numbers differ from the runners that did not start");
        if ((race.Hr[RecHR::FuseirituFlag.Offset] == '1') != !refunded.empty())
            Report(rRefunds, race.HrAt, what + "the refund flag of the win bets disagrees with the runners");
        int paid = 0;
        // Entries without a horse number are empty places of the fixed table and do not count as
        // payouts.
        for (int i = 0; i < RecHR::Tansyo.Count; ++i)
            paid += Digits(race.Hr, RecHR::Tansyo.Kumi(i)) > 0 ? 1 : 0;
        if (paid != winners)
            Report(rWinners, race.HrAt,
                   what + std::to_string(winners) + " winners, " + std::to_string(paid) + " win payouts");
        Payouts(race);
    }

    // 枠連 is not sold in a field of 8 or fewer; where it is sold, a race that paid its
    // winners pays it too, unless the pool fell through.
    void Bracket(const TRace& race)
    {
        const std::string what = "race " + race.Key + ": ";
        const std::string &o1 = race.Odds[1], &hr = race.Hr;
        // The size of the field as entered, which decides about the sale, from the race record,
        // the odds record or, failing both, the number of runners. Scratched horses thus still
        // count.
        const int field = !race.Ra.empty() ? Digits(race.Ra, RecRA::TorokuTosu)
                          : !o1.empty()    ? Digits(o1, 35, 2)
                                           : static_cast<int>(race.Se.size());
        if (field <= 0) return;
        // The sale flag of 枠連 in the odds record. The length is tested first, since the record may
        // be missing.
        const bool flag = o1.size() > 41 && o1[41] == '7';
        const bool priced = !ReadBook(o1, *BookOf(3)).empty();
        // Counts payouts of the bracket pool and of the win pool. The win pool shows whether the
        // race has been paid at all; without it a missing bracket payout means nothing.
        int paid = 0, winPaid = 0;
        for (int i = 0; !hr.empty() && i < RecHR::Wakuren.Count; ++i)
            paid += Digits(hr, RecHR::Wakuren.Pay(i)) > 0 ? 1 : 0;
        for (int i = 0; !hr.empty() && i < RecHR::Tansyo.Count; ++i)
            winPaid += Digits(hr, RecHR::Tansyo.Pay(i)) > 0 ? 1 : 0;
        const std::string size = " in a field of " + std::to_string(field);
        // Up to 8 runners the pool must not exist in any form: not on sale, not priced, not paid.
        // From 9 on the sale and the payout must agree.
        if (field <= 8) {
            if (flag || priced) Report(rBracket, race.OddsAt[1], what + "枠連 " + (flag ? "on sale" : "priced") + size);
            if (paid > 0) Report(rBracket, race.HrAt, what + "枠連 paid" + size);
        } else if (!o1.empty() && winPaid > 0) {
            // The third character belongs to 枠連, after win and place. A pool that fell through was
            // on sale and rightly pays nothing.
            const bool fellThrough = hr[RecHR::FuseirituFlag.Offset + 2] == '1';
            if (flag && paid == 0 && !fellThrough)
                Report(rBracket, race.HrAt, what + "枠連 on sale but not paid" + size);
            if (!flag && paid > 0) Report(rBracket, race.HrAt, what + "枠連 paid but not on sale" + size);
        }
    }

    // Favourites of central races at home: counted here, judged over the feed.
    void Favourite(const TRace& race)
    {
        if (Digits(race.Key, 8, 2) < 1 || Digits(race.Key, 8, 2) > 10) return;
        for (const std::string& se : race.Se)
            if (Digits(se, RecSE::Ninki) == 1 && Ran(se) && Digits(se, RecSE::KakuteiJyuni) > 0) {
                // Counts one race, not one horse: the function returns at the first favourite that
                // ran and has a place, so two runners of popularity 1 do not count twice. A race
                // whose favourite was scratched is left out of the rate.
                ++FFavourites.first;
                FFavourites.second += Digits(se, RecSE::KakuteiJyuni) == 1 ? 1 : 0;
                return;
            }
    }

    // An apprentice's allowance: none in graded races, nor in a central special race (one
    // of a name or a grade) or handicap; a jockey has one in his first five years only,
    // and it shrinks as he wins.
    void Apprentice(const TRace& race, std::size_t i, int day)
    {
        const std::string& se = race.Se[i];
        const char code = se[RecSE::MinaraiCD.Offset];
        // Only codes 1 to 3 are allowances. A run without one returns here, so it does not touch
        // what is remembered of the jockey.
        if (code < '1' || code > '3') return;
        const std::string& ra = race.Ra;
        const bool central = Digits(race.Key, 8, 2) >= 1 && Digits(race.Key, 8, 2) <= 10;
        std::string mark;
        MinaraiToMark(std::string(1, code), mark);
        const std::string what = "runner " + se.substr(30, 10) + " of race " + race.Key + ": an allowance " + mark;
        if (!ra.empty()) {
            const char grade = ra[RecRA::GradeCD.Offset];
            std::string gradeText;
            if (grade != ' ') GradeToText(RecRA::GradeCD.Of(ra), RecRA::JyoCD.Of(ra), gradeText);
            // One fault a runner, the graded race first. The other two rules are for central races
            // alone; a local special or handicap race may have apprentices with their allowance.
            if (IsJushoGrade(grade))
                Report(rApprenticeRace, race.SeAt[i], what + " in a graded race (" + gradeText + ")");
            else if (central && (grade != ' ' || !TrimSjis(RecRA::Hondai.Of(ra)).empty()))
                Report(rApprenticeRace, race.SeAt[i], what + " in the special race " + Text(ra, RecRA::Hondai));
            else if (central && ra[RecRA::JyuryoCD.Offset] == '1')
                Report(rApprenticeRace, race.SeAt[i], what + " in a handicap race");
        }
        const std::string jockey = (race.Central ? "KS" : "NK") + std::string(RecSE::KisyuCode.Of(se));
        const auto person = FPersons.find(jockey);
        const std::string who = "jockey " + jockey.substr(0, 2) + " " + jockey.substr(2);
        if (day != 0 && person != FPersons.end() && day - person->second.Issued > 5 * 365 + 1)
            Report(rApprenticeJockey, race.SeAt[i],
                   who + " has an allowance " + mark + " on " + race.Key.substr(0, 8) + ", licensed on " +
                       DateText(person->second.Issued));
        // Remembered over the whole feed, with the days coming in date order. A new entry holds a
        // zero character, which means that no allowance has been seen yet.
        auto& [last, lastDate] = FAllowances[jockey];
        // A higher code is a larger allowance, so the code may only stay or fall. From 3 to 2 is
        // in order, from 1 back to 2 is reported together with the date of the earlier one.
        if (last != 0 && code > last) {
            std::string before;
            MinaraiToMark(std::string(1, last), before);
            Report(rApprenticeJockey, race.SeAt[i],
                   who + " has an allowance " + mark + " on " + race.Key.substr(0, 8) + ", " + before + " on " +
                       lastDate);
        }
        last = code;
        lastDate = race.Key.substr(0, 8);
    }

    // The race type, the classes and the times of a race agree with its runners: the ages
    // the type is open to, a Banei race of no flat breed's type and run in minutes, a flat
    // race at the speed of a racehorse.
    void RaceType(const TRace& race)
    {
        // Compares the race record with the runners it is said to have. Banei, central and local
        // races each have their own tests of the type; the ages and times of the runners then
        // follow for all.
        const std::string what = "race " + race.Key + ": ";
        const std::string& ra = race.Ra;
        const bool banei = IsBaneiCourse(ra.substr(19, 2)), central = Digits(ra, 19, 2) <= 10;
        const int code = Digits(ra, RecRA::SyubetuCD);
        std::string type;
        RaceShubetsuToText(code, type);
        const std::string condition = Text(ra, RecRA::JyokenName);
        int low = 0, high = 99;
        if (banei) {
            // The race types of the code book are those of flat and jump races, so a Banei race
            // must have none of them.
            if (!type.empty()) Report(rBanei, race.RaAt, what + "a Banei race of race type " + type);
            if (condition.rfind("サラ", 0) == 0 || condition.rfind("アラ", 0) == 0)
                Report(rBanei, race.RaAt, what + "a Banei race of the class " + condition);
        } else if (!RaceTypeAges(code, low, high)) {
            Report(rRaceType, race.RaAt, what + "race type " + ra.substr(616, 2) + " is not in the code book");
        } else if (!central) {
            // A local class that names an age names the race type's.
            static const char* const ages[] = {"２歳", "３歳", "４歳"};
            for (int a = 0; a < 3; ++a) {
                const std::size_t at = condition.find(ages[a]);
                // "３歳" must not be found in "３歳上", so the next character is looked at; 上 takes 3
                // bytes in UTF-8. A class of "３歳" asks for a race type whose lowest and highest
                // ages are both 3.
                if (at != std::string::npos && condition.compare(at + std::strlen(ages[a]), 3, "上") != 0 &&
                    (low != a + 2 || high != a + 2))
                    Report(rRaceType, race.RaAt, what + "the class " + condition + " in a race for " + type);
            }
        }
        const int distance = Digits(ra, RecRA::Kyori);
        // One fault of each sort for a race: if the type is wrong, it is wrong for most runners.
        // The age and the class share one flag, as both come from the same mistake.
        bool agesReported = false, timeReported = false;
        for (std::size_t i = 0; i < race.Se.size(); ++i) {
            const std::string& se = race.Se[i];
            const int age = Digits(se, RecSE::Barei);
            if (!banei && (age < low || age > high) && !agesReported) {
                Report(rRaceType, race.SeAt[i], what + "a " + std::to_string(age) + "-year-old in a race for " + type);
                agesReported = true;
            }
            // The central classes by age: the class of a runner's age is given.
            if (central && ra.compare(622, 12, "000000000000") != 0 &&
                ra.compare(622 + 3 * static_cast<std::size_t>(std::clamp(age, 2, 5) - 2), 3, "000") == 0 &&
                !agesReported) {
                Report(rRaceType, race.SeAt[i], what + "no class for the " + std::to_string(age) + "-year-old runners");
                agesReported = true;
            }
            const int time = Tenths(se, RecSE::Time.Offset);
            if (time <= 0 || distance <= 0 || timeReported) continue;
            // In metres a second: 1600 m in 945 tenths is 16000 / 945, about 16.9, inside the 12
            // to 19 of a racehorse.
            const double speed = distance * 10.0 / time;
            // A Banei horse pulls its 200 m in minutes, so the speed says nothing: the time must
            // be at least 600 tenths, and there is no last 3F to give.
            if (banei ? time < 600 || se.compare(390, 3, "000") != 0 : speed < 12 || speed > 19) {
                Report(rTimes, race.SeAt[i],
                       what + "a runner timed " + se.substr(338, 4) + " over " + std::to_string(distance) +
                           " m, last 3F " + se.substr(390, 3));
                timeReported = true;
            }
        }
    }

    // What a race at home holds: a distance of its course, the grade's open class, the
    // season of its ages, prizes of its grade and class.
    void RaceRules(const TRace& race)
    {
        // Holds the race record against the programme at home. The tests of distance and falling
        // prizes are for all courses; those of grade, G1 courses, season and prize ranges are for
        // the central ones.
        const std::string what = "race " + race.Key + ": ";
        const std::string& ra = race.Ra;
        const int course = Digits(ra, RecRA::JyoCD), distance = Digits(ra, RecRA::Kyori);
        const int track = Digits(ra, RecRA::TrackCD), surface = TrackCodeToSurfaceKind(track);
        const bool central = course >= 1 && course <= 10;
        const char grade = ra[RecRA::GradeCD.Offset];
        // Jump races use no table: 2000 to 4300 m in steps of 10 are accepted. Turf and dirt
        // distances must stand in the table of the course, and a track code of no known surface is
        // not judged.
        if (surface == 3 ? distance < 2000 || distance > 4300 || distance % 10 != 0
                         : (surface == 1 || surface == 2) && !CourseHoldsDistance(course, surface, distance)) {
            std::string track_;
            TrackCodeToText(track, track_);
            Report(rDistance, race.RaAt,
                   what + CourseName(RecRA::JyoCD.Of(ra)) + " " + track_ + " " + std::to_string(distance) +
                       " m, a distance the course does not hold");
        }
        // A blank and "E" are the grades that ask for no open class.
        if (central && grade != ' ' && grade != 'E') {
            // Open means 999 for the youngest and, for each age group, 999 or no class at all. One
            // group with a lower class is enough for the fault.
            bool open = ra.compare(RecRA::JyokenCDYoungest.Offset, 3, "999") == 0;
            for (int g = 0; g < 4; ++g) {
                const std::string_view c = Field::AgeClass(g).Of(ra);
                open = open && (c == "000" || c == "999");
            }
            if (!open) {
                std::string name;
                GradeToText(RecRA::GradeCD.Of(ra), RecRA::JyoCD.Of(ra), name);
                Report(rGradeClass, race.RaAt,
                       what + "a " + name + " race of the class " + Text(ra, RecRA::JyokenName) + " (" +
                           std::string(RecRA::JyokenCDYoungest.Of(ra)) + ")");
            }
        }
        // The central G1 courses lie together in the course numbers, from 5 to 9. The jump ones
        // below have course 6 alone.
        if (central && grade == 'A' && (course < 5 || course > 9)) {
            Report(rG1, race.RaAt, what + "a G1 race at " + CourseName(RecRA::JyoCD.Of(ra)));
        }
        if (central && grade == 'F' && course != 6)
            Report(rG1, race.RaAt, what + "a J-G1 race at " + CourseName(RecRA::JyoCD.Of(ra)));
        if (central) CentralProgramme(race);
        int low = 0, high = 0;
        const int month = Digits(ra, RecRace::Month);
        // Bounds of 3 and 99 are the types for 3-year-olds and up. Their season begins in June, so
        // months 1 to 5 are at fault.
        if (central && RaceTypeAges(Digits(ra, RecRA::SyubetuCD), low, high) && low == 3 && high == 99 && month >= 1 &&
            month <= 5) {
            std::string type;
            RaceShubetsuToText(Digits(ra, RecRA::SyubetuCD), type);
            Report(rAgeSeason, race.RaAt, what + "a race for " + type + " in month " + std::to_string(month));
        }
        // Prizes: 1st to 5th fall with the place; a central race's first prize fits its
        // grade or, ungraded, its class.
        for (int p = 2; p <= 5; ++p) {
            // A prize that is missing is passed over, and equal prizes are allowed. Only the first
            // place that pays more than the one before it is named.
            const int here = Digits(ra, RecRA::Honsyokin(p)), above = Digits(ra, RecRA::Honsyokin(p - 1));
            if (here > 0 && above >= 0 && here > above) {
                Report(rPrize, race.RaAt,
                       what + "place " + std::to_string(p) + " pays " + std::to_string(here) + "00 yen, place " +
                           std::to_string(p - 1) + " " + std::to_string(above) + "00 yen");
                break;
            }
        }
        // The record counts in units of 100 yen and the ranges in units of 10,000, hence the
        // division by 100: 300000 becomes 3000, which a race of grade "B" may just pay. The bounds
        // left from the race type are overwritten before they are read, and not read at all when
        // no range is known.
        const int first = Digits(ra, RecRA::Honsyokin(1));
        if (central && first > 0 && CentralPrizeRange(grade, Digits(ra, RecRA::JyokenCDYoungest), low, high) &&
            (first / 100 < low || first / 100 > high)) {
            std::string name;
            if (grade != ' ') GradeToText(RecRA::GradeCD.Of(ra), RecRA::JyoCD.Of(ra), name);
            if (name.empty()) name = Text(ra, RecRA::JyokenName);
            Report(rPrize, race.RaAt,
                   what + "a first prize of " + std::to_string(first / 100) + " man yen in a " + name + " race (" +
                       std::to_string(low) + " to " + std::to_string(high) + ")");
        }
    }

    // What a central race adds to its season and to its name's years; a 別定 race's
    // weights about their base.
    void CentralProgramme(const TRace& race)
    {
        const std::string& ra = race.Ra;
        const int day = DayNumber(race.Key.substr(0, 8));
        const std::string name = Text(ra, RecRA::Hondai);
        // Entered before jump races are turned away, since their names are held to the same rules
        // by GradedNames.
        if (!name.empty() && day != NoDay) FNamedRaces[name].push_back({day, ra[RecRA::GradeCD.Offset], race.RaAt});
        if (TrackCodeToSurfaceKind(Digits(ra, RecRA::TrackCD)) == 3) return;
        TSeason& season = FSeasons[race.Key.substr(0, 4)];
        if (season.First.File < 0) season.First = race.RaAt;
        ++season.Races;
        // Looks at the four age groups and, as the fifth, at the class of the youngest. One of
        // them at level 3 is enough for the season to have such a race.
        for (int g = 0; g < 5; ++g)
            season.ThirdClass = season.ThirdClass || ClassLevel(g < 4 ? Digits(ra, Field::AgeClass(g))
                                                                      : Digits(ra, RecRA::JyokenCDYoungest)) == 3;
        season.Fillies = season.Fillies || FilliesOnly(ra);
        if (ra[RecRA::JyuryoCD.Offset] != '2') return;
        std::vector<int> carried;
        for (const std::string& se : race.Se) {
            const int kg = Digits(se, RecSE::Futan), allowance = Digits(se, RecSE::MinaraiCD);
            // Adds the allowance back, a kilogram for each step of the code, to reach the weight
            // the race set: 53.0 kg with code 2 is 530 + 20 = 550. A blank code counts as none.
            if (kg > 0) carried.push_back(kg + 10 * std::max(0, allowance));
        }
        // With fewer than three weights the middle one says nothing about the race.
        if (carried.size() < 3) return;
        std::sort(carried.begin(), carried.end());
        // The median is used so that a single runner with an extra load does not decide. For an
        // even count the upper of the two middle values is taken.
        const int median = carried[carried.size() / 2];
        if (median < 510 || median > 585)
            Report(rBettei, race.RaAt, "race " + race.Key + ": a 別定 race of median weight " + Odds(median) + " kg");
    }

    // The weights of a runner as the views read them: a Banei course's carried weight in
    // hexadecimal kilograms, a flat one in decimal tenths; body weights in the breed's
    // encoding ("FFF" and "999" not measured).
    void Weights(const TRace& race, std::size_t i, bool banei)
    {
        const std::string& se = race.Se[i];
        const auto what = [&] { return "runner " + se.substr(30, 10) + " of race " + race.Key + ": "; };
        const std::string_view carried = RecSE::Futan.Of(se);
        // The course decides: "2BC" at a Banei course is 700 kg, "550" at a flat one 55.0 kg. A
        // text that cannot be read becomes -1 and so falls outside the range and is reported; a
        // zero is let pass as no weight given.
        const int kg = banei ? HexToIntDef(carried, -1) : StrToIntDef(carried, -1);
        if (kg != 0 &&
            (banei ? kg < BaneiCarriedMin || kg > BaneiCarriedMax : kg < FlatCarriedMin || kg > FlatCarriedMax))
            Report(rCarried, race.SeAt[i],
                   what() + "carried weight \"" + std::string(carried) + "\" reads " +
                       (banei ? std::to_string(kg) + " kg at a Banei course"
                              : std::to_string(kg / 10) + "." + std::to_string(std::abs(kg % 10)) + " kg"));
        const std::string_view body = RecSE::BaTaijyu.Of(se);
        // Here the breed decides and not the course, as in BodyWeight: "3E8" of a heavy horse is
        // 1000 kg.
        const bool hex = IsHeavyBreed(se[RecSE::HinsyuCD.Offset]);
        if (body == "   " || body == (hex ? "FFF" : "999")) return;
        const int weight = hex ? HexToIntDef(body, -1) : StrToIntDef(body, -1);
        // Heavy horses weigh 600 to 1400 kg, the others 300 to 700. A weight read in the wrong
        // encoding will often land outside and show up here.
        if (weight != 0 && (hex ? weight < 600 || weight > 1400 : weight < 300 || weight > 700))
            Report(rBodyWeight, race.SeAt[i],
                   what() + "body weight \"" + std::string(body) + "\" reads " + std::to_string(weight) + " kg");
    }

    // The horse and the people of a runner: in the masters, registered and licensed on
    // the day.
    void People(const TRace& race, std::size_t i, int day)
    {
        const std::string& se = race.Se[i];
        const std::string horse(RecSE::KettoNum.Of(se));
        const std::string date = race.Key.substr(0, 8);
        const auto master = FHorses.find(horse);
        if (master != FHorses.end()) {
            // The date of the service that holds the race counts: a horse that left the central
            // register may go on running in local races. The day of deregistration itself is still
            // allowed.
            const int deleted = race.Central ? master->second.CentralDeleted : master->second.LocalDeleted;
            if (deleted != 0 && day > deleted)
                Report(rDeregistered, race.SeAt[i],
                       "horse " + horse + " runs " + RaceName(se) + " on " + date + " after its deregistration");
        }
        const struct
        {
            const char* Kind;
            const char* Does;
            TRecordField Code;
        } people[] = {{race.Central ? "KS" : "NK", "rides", RecSE::KisyuCode},
                      {race.Central ? "CH" : "NC", "trains a runner", RecSE::ChokyosiCode}};
        for (const auto& p : people) {
            const auto it = FPersons.find(p.Kind + std::string(p.Code.Of(se)));
            // Somebody not in the masters is reported by Runner, and a day of 0 means that the
            // race key holds no real date.
            if (it == FPersons.end() || day == 0) continue;
            const TPerson& person = it->second;
            const auto who = [&] {
                return std::string(p.Kind) + " " + std::string(p.Code.Of(se)) + " " + p.Does + " " + RaceName(se) +
                       " on " + date;
            };
            if (day < person.Issued)
                Report(rLicensed, race.SeAt[i], who() + " before his licence");
            else if (person.Withdrawn != 0 && day > person.Withdrawn)
                Report(rLicensed, race.SeAt[i], who() + " after his licence was withdrawn");
        }
    }

    // Compares a runner record with the masters: the horse, its breed, and the three people. It
    // runs for races abroad as well, unlike the checks of weights and licences.
    void Runner(const TRace& race, std::size_t i)
    {
        const std::string& se = race.Se[i];
        const TRecRef at = race.SeAt[i];
        const std::string horse(RecSE::KettoNum.Of(se));
        const auto what = [&] { return "runner " + horse + " of race " + se.substr(11, 16) + ": "; };
        const char breed = se[RecSE::HinsyuCD.Offset];
        const auto master = FHorses.find(horse);
        if (master == FHorses.end())
            Report(rMasters, at, what() + "horse not in the masters");
        else if (master->second.Breed != breed)
            Report(rBanei, at, what() + "breed " + breed + ", " + master->second.Breed + " in the masters");
        const bool baneiCourse = IsBaneiCourse(RecSE::JyoCD.Of(se));
        // Both sides are texts of 10 digits, so comparing them as texts gives the order of the
        // numbers.
        if (baneiCourse && horse < "2100000000") Report(rBanei, at, what() + "a Banei horse without a Banei number");
        if (baneiCourse != IsHeavyBreed(breed))
            Report(rBanei, at, what() + "breed " + breed + (baneiCourse ? " in a Banei race" : " in a flat race"));
        const bool central = race.Central;
        const struct
        {
            const char* Kind;
            // Positions in the runner record: the jockey at 296, the trainer at 85, the owner at
            // 98 with one character more. The kind before the code sends the question to the
            // master of the race's own service.
            std::size_t At, Width;
        } people[] = {{central ? "KS" : "NK", 296, 5}, {central ? "CH" : "NC", 85, 5}, {central ? "BN" : "NN", 98, 6}};
        for (const auto& p : people)
            if (!FPeople.count(p.Kind + se.substr(p.At, p.Width)))
                Report(rMasters, at, what() + p.Kind + " " + se.substr(p.At, p.Width) + " not in the masters");
    }

    // ---- odds and payouts -------------------------------------------------------

    struct TOdds
    {
        std::string Combo;
        int Odds = 0, High = 0; // tenths; High for the bet types of a range
        int Pop = 0;
    };
    // Describes how one entry of an odds table is laid out: the combination, the odds, a second
    // odds value for a range, and the popularity. One reader can so serve all eight bet types.
    struct TBook
    {
        const char* Kind;
        int Type; // bet type 1 to 8
        TOddsPart Part;
        std::size_t ComboWidth, OddsWidth, PopWidth;
        bool Range;
    };
    // The table is in the order of the bet types, so type 3 is entry 2. The type must be 1 to 8;
    // nothing here tests it.
    static const TBook* BookOf(int type)
    {
        static const TBook books[] = {
            {"O1", 1, RecOddsLine::Tansyo, 2, 4, 2, false},     {"O1", 2, RecOddsLine::Fukusyo, 2, 4, 2, true},
            {"O1", 3, RecOddsLine::Wakuren, 2, 5, 2, false},    {"O2", 4, RecOddsLine::Umaren, 4, 6, 3, false},
            {"O3", 5, RecOddsLine::Wide, 4, 5, 3, true},        {"O4", 6, RecOddsLine::Umatan, 4, 6, 3, false},
            {"O5", 7, RecOddsLine::Sanrenpuku, 6, 6, 3, false}, {"O6", 8, RecOddsLine::Sanrentan, 6, 7, 4, false},
        };
        return &books[type - 1];
    }
    static std::string TypeName(int type)
    {
        std::string name;
        BetTypeToText(type, name);
        return name;
    }

    // The priced entries of one bet type of an odds record.
    static std::vector<TOdds> ReadBook(const std::string& rec, const TBook& b)
    {
        std::vector<TOdds> out;
        if (rec.empty()) return out;
        for (int i = 0; i < b.Part.Count; ++i) {
            const TRecordField e = b.Part.Entry(i);
            // Ends at the first entry that would reach past the record, so a shorter record gives
            // the entries it has.
            if (e.Offset + e.Width > rec.size()) break;
            const std::string_view entry = e.Of(rec);
            TOdds o;
            o.Combo = entry.substr(0, b.ComboWidth);
            // A win entry "03" "0045" "02" is horse 3 at 4.5 with popularity 2. Marks such as
            // "----" are no digits and give -1.
            o.Odds = Digits(entry, b.ComboWidth, b.OddsWidth);
            std::size_t at = b.ComboWidth + b.OddsWidth;
            if (b.Range) {
                o.High = Digits(entry, at, b.OddsWidth);
                at += b.OddsWidth;
            }
            o.Pop = Digits(entry, at, b.PopWidth);
            // Drops places without a combination and combinations without a price, so the callers
            // see only what was really on offer.
            if (Digits(o.Combo, 0, o.Combo.size()) <= 0 || o.Odds <= 0) continue;
            out.push_back(std::move(o));
        }
        return out;
    }

    // Each odds book: popularity follows the odds, the book adds up to the payout rate,
    // and no exacta or trifecta is cheaper than its first horse's win odds allow. The
    // combinations of a runner that did not start are refunded and take no part: the
    // final odds show them as not on sale ("----" or "****"), and a book or popularity
    // of the odds during the sale, before the scratching, is counted without them.
    void Books(const TRace& race)
    {
        const std::string what = "race " + race.Key + ": ";
        const bool central = Digits(race.Key, 8, 2) >= 1 && Digits(race.Key, 8, 2) <= 10;
        // Indexed by the horse number of two digits, so 100 places hold every number the field can
        // give.
        std::array<bool, 100> out{};
        std::array<int, 10> inFrame{}, runningInFrame{};
        for (const std::string& se : race.Se) {
            const int number = Digits(se, RecSE::Umaban), frame = Digits(se, RecSE::Wakuban),
                      code = Digits(se, RecSE::IJyoCD);
            const bool started = !(code >= 1 && code <= 3);
            if (number >= 0 && number < 100 && !started) out[static_cast<std::size_t>(number)] = true;
            if (frame >= 1 && frame <= 9) {
                // The runners of a frame and those of them that start are counted apart: a frame
                // with nobody in it is unknown, not lost.
                ++inFrame[static_cast<std::size_t>(frame)];
                runningInFrame[static_cast<std::size_t>(frame)] += started ? 1 : 0;
            }
        }
        // A frame is gone when its runners did not start; a same-frame pair when fewer
        // than two of them start.
        const auto gone = [&](int type, const std::string& combo) {
            if (type == 3) {
                const int a = combo[0] - '0', b = combo[1] - '0';
                if (a < 1 || a > 9 || b < 1 || b > 9) return false;
                // With two horses in frame 8 and one of them scratched, the pair 8-8 has only one
                // starter left and is gone, while 3-8 can still win. The pair of one frame
                // therefore needs two starters and any other frame one.
                const auto lost = [&](int f, bool pair) {
                    const std::size_t i = static_cast<std::size_t>(f);
                    return inFrame[i] > 0 && runningInFrame[i] < (pair ? 2 : 1);
                };
                return lost(a, a == b) || lost(b, a == b);
            }
            // A combination is a row of horse numbers of two digits, three of them in "010512".
            // One horse that did not start is enough to take it out.
            for (std::size_t k = 0; k + 2 <= combo.size(); k += 2) {
                const int number = Digits(combo, k, 2);
                if (number >= 0 && out[static_cast<std::size_t>(number)]) return true;
            }
            return false;
        };
        // Filled by the win odds at type 1 and read at types 6 and 8, so the loop has to go
        // through the types in rising order.
        std::map<std::string, int> win;
        for (int type = 1; type <= 8; ++type) {
            const TBook& b = *BookOf(type);
            const int kind = b.Kind[1] - '0';
            std::vector<TOdds> book = ReadBook(race.Odds[kind], b);
            const TRecRef at = race.OddsAt[kind];
            const std::string name = what + TypeName(type) + " odds ";
            const std::string& rec = race.Odds[kind];
            // The data kubun 4 or 5 marks the final odds. Only there is a price on a scratched
            // horse a fault; in odds from the time of the sale it was right when given.
            const bool final = !rec.empty() && (rec[2] == '4' || rec[2] == '5');
            bool named = false;
            // Takes the combinations out of every book, final or not, and reports only the first
            // one of a final book. The checks below then see just the combinations that could win.
            std::erase_if(book, [&](const TOdds& o) {
                if (!gone(type, o.Combo)) return false;
                if (final && !named) {
                    Report(rScratchedOdds, at,
                           name + o.Combo + " at " + Odds(o.Odds) + ": a runner of it did not start");
                    named = true;
                }
                return true;
            });
            if (type == 8 && central && book.size() >= 100) {
                const auto capped =
                    std::count_if(book.begin(), book.end(), [](const TOdds& o) { return o.Odds >= 9999999; });
                // More than 1 in 50 is too many. Of the 3360 trifectas of 16 runners, 67 at the
                // cap give 3350 and pass; 68 give 3400 and are reported.
                if (capped * 50 > static_cast<std::ptrdiff_t>(book.size()))
                    Report(rTrifectaCap, at,
                           name + std::to_string(capped) + " of " + std::to_string(book.size()) +
                               " combinations at the cap 999999.9");
            }
            // One price alone can be neither ordered nor added up.
            if (book.size() < 2) continue;
            if (type == 1)
                for (const TOdds& o : book)
                    win[o.Combo] = o.Odds;
            std::vector<const TOdds*> sorted;
            for (const TOdds& o : book)
                if (o.Pop > 0) sorted.push_back(&o);
            std::sort(sorted.begin(), sorted.end(), [](const TOdds* a, const TOdds* b) { return a->Odds < b->Odds; });
            // Neighbours in the order of odds are enough to find a break. Equal odds are not
            // compared, since the cut to tenths hides which was lower.
            for (std::size_t i = 1; i < sorted.size(); ++i)
                if (sorted[i]->Odds > sorted[i - 1]->Odds && sorted[i]->Pop < sorted[i - 1]->Pop) {
                    Report(rPopularity, at,
                           name + sorted[i]->Combo + " at " + Odds(sorted[i]->Odds) + " is more popular (" +
                               std::to_string(sorted[i]->Pop) + ") than " + sorted[i - 1]->Combo + " at " +
                               Odds(sorted[i - 1]->Odds) + " (" + std::to_string(sorted[i - 1]->Pop) + ")");
                    break;
                }
            if (!b.Range) {
                // sum(1 / odds) = 1 / payout rate; odds cut down to tenths add a little, a
                // favourite held up at 1.0 takes some away.
                double sum = 0;
                bool atFloor = false;
                for (const TOdds& o : book) {
                    // Odds are in tenths, so 10 / odds is the share: 45 tenths, odds of 4.5, add
                    // 0.222.
                    sum += 10.0 / o.Odds;
                    atFloor = atFloor || o.Odds <= 10;
                }
                // The bounds come to 1.20 and about 1.58: the rates 0.80 and 0.70 turned over,
                // each with room for rounding. A sum too low is excused when a price stands at 1.0
                // or less, because the floor hides the true share of that favourite.
                const double low = 1 / MostPayoutRate - 0.05, high = 1 / LeastPayoutRate + 0.15;
                if ((sum < low && !atFloor) || sum > high) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%.2f", sum);
                    Report(rBookSum, at,
                           name + "add up to sum(1 / odds) = " + text + " over " + std::to_string(book.size()) +
                               " combinations, the lowest " + Odds(sorted.empty() ? book[0].Odds : sorted[0]->Odds));
                }
            }
            // P(a first, then b [, c]) <= P(a wins): a third of the win odds leaves room
            // for the pools' different bettors.
            if ((type == 6 || type == 8) && !win.empty())
                for (const TOdds& o : book) {
                    const auto it = win.find(o.Combo.substr(0, 2));
                    // A first horse at win odds of 12.0 is 120 tenths. An exacta on it at 3.9
                    // gives 39 * 3 = 117 and is reported; at 4.0 it gives 120 and passes.
                    if (it != win.end() && o.Odds * 3 < it->second) {
                        Report(rExoticOdds, at,
                               name + o.Combo + " at " + Odds(o.Odds) + ", its first horse " + it->first +
                                   " at win odds " + Odds(it->second));
                        // One fault a book: when the first horse's odds are wrong, many
                        // combinations with it would follow.
                        break;
                    }
                }
        }
    }

    // The payouts of a race against their popularity, the final odds books and the
    // runners' final win odds.
    void Payouts(const TRace& race)
    {
        const std::string what = "race " + race.Key + ": ";
        // The win odds from the runner records, used further down when the feed holds no final win
        // odds book.
        std::map<std::string, std::pair<int, int>> seOdds; // horse number: win odds, popularity
        for (const std::string& se : race.Se)
            seOdds[se.substr(RecSE::Umaban.Offset, 2)] = {Digits(se, RecSE::Odds), Digits(se, RecSE::Ninki)};
        for (int type = 1; type <= 8; ++type) {
            // The kinds of payouts stand in the order of the bet types, as the books do, so one
            // index serves both.
            const THRPayKind& kind = RecHR::PayKinds[type - 1];
            struct TPaid
            {
                std::string Combo;
                int Pay, Pop;
            };
            std::vector<TPaid> paid;
            for (int i = 0; i < kind.Count; ++i) {
                const std::string combo(kind.Kumi(i).Of(race.Hr));
                const int pay = Digits(race.Hr, kind.Pay(i)), pop = Digits(race.Hr, kind.Ninki(i));
                // The payout table has a fixed number of places; unused ones have no combination
                // or no amount and are left out.
                if (Digits(combo, 0, combo.size()) > 0 && pay > 0) paid.push_back({combo, pay, pop});
            }
            if (paid.empty()) continue;
            const std::string name = what + TypeName(type) + " ";
            // One pool: the more popular a combination, the less it pays; the p most
            // popular combinations together cannot take more than the whole pool.
            const bool single = type != 2 && type != 5;
            // Called on the spot, so that the return ends both loops at the first pair found. The
            // pair is a more popular combination and a less popular one that pays less than it.
            // Two of the same popularity are not compared.
            const auto dearer = [&]() -> std::pair<const TPaid*, const TPaid*> {
                for (const TPaid& a : paid)
                    for (const TPaid& b : paid)
                        if (a.Pop > 0 && b.Pop > a.Pop && b.Pay < a.Pay) return {&a, &b};
                return {nullptr, nullptr};
            }();
            if (dearer.first)
                Report(rPayoutPopularity, race.HrAt,
                       name + dearer.second->Combo + " pays " + std::to_string(dearer.second->Pay) +
                           " yen at popularity " + std::to_string(dearer.second->Pop) + ", " + dearer.first->Combo +
                           " " + std::to_string(dearer.first->Pay) + " yen at popularity " +
                           std::to_string(dearer.first->Pop));
            for (const TPaid& p : paid) {
                // At popularity 10 the combination holds at most a tenth of the pool, so it pays
                // at least 10 times the rate: 100 * 10 * 0.70 = 700 yen, less 10 for rounding
                // down. With several winners, or in the pools that pay several combinations, only
                // the floor of 100 yen is asked for.
                const int least = single && paid.size() == 1 && p.Pop > 0
                                      ? std::max(100, static_cast<int>(100 * p.Pop * LeastPayoutRate) - 10)
                                      : 100;
                if (p.Pay < least) {
                    Report(rPayoutPopularity, race.HrAt,
                           name + p.Combo + " pays " + std::to_string(p.Pay) + " yen at popularity " +
                               std::to_string(p.Pop) + ": less than " + std::to_string(least) + " yen");
                    break;
                }
            }
            // A payout follows from its final odds: odds x 100 yen for a single winner, within
            // the range for place and wide; a dead heat shares the pool.
            const TBook& b = *BookOf(type);
            const int oddsKind = b.Kind[1] - '0';
            const std::string& odds = race.Odds[oddsKind];
            const bool final = !odds.empty() && (odds[2] == '4' || odds[2] == '5');
            std::map<std::string, TOdds> book;
            // Only final odds explain a payout; those from the time of the sale have moved since.
            // Without them the book stays empty, and the loop below finds nothing to compare.
            if (final)
                for (TOdds& o : ReadBook(odds, b))
                    book[o.Combo] = o;
            if (type == 1 && book.empty() && paid.size() == 1) {
                const auto it = seOdds.find(paid[0].Combo);
                // Takes the runner's own win odds and popularity in place of the missing book. The
                // upper odds are 0, as the win bet has no range and they are not read.
                if (it != seOdds.end() && it->second.first > 0)
                    book[paid[0].Combo] = {paid[0].Combo, it->second.first, 0, it->second.second};
            }
            // In a dead heat the winners share the pool, and each pays less than its odds say.
            if (single && paid.size() > 1) continue;
            for (const TPaid& p : paid) {
                const auto it = book.find(p.Combo);
                if (it == book.end()) continue;
                const TOdds& o = it->second;
                // Odds in tenths times 10 are the yen for 100 staked: 45 tenths pay 450 yen. Place
                // and wide only have to lie between the lower and the upper odds.
                const bool fits = b.Range ? p.Pay >= o.Odds * 10 && p.Pay <= o.High * 10 : p.Pay == o.Odds * 10;
                // The popularities are compared only where both sides give one.
                if (!fits || (o.Pop > 0 && p.Pop > 0 && o.Pop != p.Pop)) {
                    Report(rPayoutOdds, race.HrAt,
                           name + p.Combo + " pays " + std::to_string(p.Pay) + " yen at popularity " +
                               std::to_string(p.Pop) + ", its final odds " + Odds(o.Odds) +
                               (b.Range ? "-" + Odds(o.High) : std::string()) + " at popularity " +
                               std::to_string(o.Pop));
                    break;
                }
            }
        }
    }

    // ---- ability tests and hill training ------------------------------------------

    void AbilityTests(const TFeedFile& f)
    {
        // Collects the heats while the files are read. The comparison between heats has to wait
        // for FinishAbilityTests, because the records of a heat may be spread over files.
        const int file = AddFile(f.Path);
        ForEachRecord(f, [&](std::string_view rec, std::int64_t index) {
            const auto it = FHorses.find(std::string(RecNS::HorseNum.Of(rec)));
            const char breed = rec[Field::TestBreed.Offset];
            if (it != FHorses.end() && it->second.Breed != breed)
                Report(rBanei, {file, index},
                       "ability test of horse " + std::string(RecNS::HorseNum.Of(rec)) + ": breed " + breed + ", " +
                           it->second.Breed + " in the masters");
            // The 12 characters are date, course and heat, so the records of one heat meet under
            // one key whichever file they come from.
            THeat& heat = FHeats[std::string(rec.substr(11, 12))];
            if (heat.At.File < 0) heat.At = {file, index};
            heat.Key = rec.substr(11, 12);
            const int post = Digits(rec, RecNS::Umaban);
            // A later record for the same post replaces this place, while the lists of times and
            // jockeys below only grow.
            heat.Posts[post] = {file, index};
            // Kept as the text of the record, since it is only compared for equality. Horses
            // without a time add nothing.
            if (Tenths(rec, Field::TestTime.Offset) > 0)
                heat.Times.push_back({post, std::string(Field::TestTime.Of(rec))});
            // Left in Shift-JIS for the same reason; only a message converts it.
            const std::string jockey(TrimSjis(Field::TestJockey.Of(rec)));
            if (!jockey.empty()) heat.Jockeys.push_back({post, jockey});
        });
    }

    // A jockey rides one horse in a heat; two heats of a test day do not repeat each other's
    // times or jockeys post by post.
    void FinishAbilityTests()
    {
        std::map<std::string, std::vector<THeat*>> days;
        for (auto& [key, heat] : FHeats) {
            // Sorted by post, so that two heats with the same values compare equal whatever order
            // their records had.
            std::sort(heat.Times.begin(), heat.Times.end());
            std::sort(heat.Jockeys.begin(), heat.Jockeys.end());
            std::map<std::string, int> rides;
            for (const auto& [post, jockey] : heat.Jockeys)
                if (++rides[jockey] == 2)
                    Report(rAbilityTest, heat.Posts[post],
                           "ability test " + key + ": jockey " + SjisToUtf8(jockey) + " rides two horses");
            // The first 10 characters are the date and the course: heats are compared with others
            // of the same place and day.
            days[key.substr(0, 10)].push_back(&heat);
        }
        for (const auto& [day, heats] : days)
            for (std::size_t a = 0; a < heats.size(); ++a)
                for (std::size_t b = a + 1; b < heats.size(); ++b) {
                    const THeat &x = *heats[a], &y = *heats[b];
                    // At least three entries are asked for, because one or two equal times can
                    // happen by chance. The lists must agree in every post and value, and also in
                    // length.
                    if (x.Times.size() >= 3 && x.Times == y.Times)
                        Report(rAbilityTest, y.At, "ability tests " + x.Key + " and " + y.Key + " have the same times");
                    if (x.Jockeys.size() >= 3 && x.Jockeys == y.Jockeys)
                        Report(rAbilityTest, y.At,
                               "ability tests " + x.Key + " and " + y.Key + " have the same jockeys post by post");
                }
    }

    // 美浦 ("0") trains the horses of 美浦 trainers ("1"), 栗東 ("1") those of 栗東 ("2").
    void HillRuns(const TFeedFile& f)
    {
        const int file = AddFile(f.Path);
        ForEachRecord(f, [&](std::string_view rec, std::int64_t index) {
            const std::string horse(RecHC::KettoNum.Of(rec));
            const auto it = FHorses.find(horse);
            // Without a master record there is no stable to compare with, so the unknown horse is
            // the only fault of this record.
            if (it == FHorses.end()) {
                Report(rMasters, {file, index}, "hill-training horse " + horse + ": not in the masters");
                return;
            }
            const char centre = rec[RecHC::TresenKubun.Offset], stable = it->second.Affiliation;
            // The two codes count from different digits, so each is brought to 0 or 1 before they
            // are compared: stable "1" belongs to centre "0", stable "2" to centre "1". A stable
            // or centre outside these values is not judged.
            if ((stable == '1' || stable == '2') && (centre == '0' || centre == '1') && stable - '1' != centre - '0') {
                std::string here, home;
                TozaiToText(centre - '0', here);
                SyozokuCharToText(stable, home);
                Report(rHill, {file, index},
                       "horse " + horse + " of a " + home + " trainer on the hill of " + here + " on " +
                           std::string(RecHC::ChokyoDate.Of(rec)));
            }
        });
    }

    // Belongs to the caller; problems are added to it as they are found, not handed over at the
    // end.
    TFeedCheck& FResult;
    std::vector<std::string> FPaths;
    // By the kind text that Report builds. Finish reads it to tell how many messages of each kind
    // were held back.
    std::map<std::string, std::pair<int, std::size_t>> FKinds; // count, place of the first
    std::int64_t FCounts[RuleCount] = {};
    std::unordered_map<std::string, THorse> FHorses;
    // Kind and name together, giving the first code seen with them.
    std::map<std::string, std::string> FNames;
    std::vector<std::pair<TRecRef, std::string>> FHorseRecords, FOffspring;
    // Only says who exists, owners included. The map below it holds the details, and those of
    // jockeys and trainers alone.
    std::set<std::string> FPeople;
    std::map<std::string, TPerson> FPersons;
    std::unordered_map<std::string, TBreeding> FBreeding;
    std::unordered_map<std::string, std::vector<TFoal>> FFoals; // dam and birth year
    // Grows by one entry for each horse that runs and stays until the end, as any later day may
    // need it.
    std::unordered_map<std::string, THorseDays> FHorseDays;
    TChangeCount FChanges[3]; // central, local, Banei
    std::map<std::string, THeat> FHeats;
    std::pair<std::int64_t, std::int64_t> FFavourites;               // central races, favourites' wins
    std::map<std::string, std::pair<char, std::string>> FAllowances; // jockey: last allowance, its date
    std::map<std::string, std::vector<TNamedRace>> FNamedRaces;      // central races by name
    std::map<std::string, TSeason> FSeasons;                         // by year
    std::map<std::string, std::string> FAbroadRaces;                 // name and year: date
};

} // namespace

bool CourseHoldsDistance(int course, int surface, int distance)
{
    const TCourseTable* c = FindCourse(course);
    // A course that is not in the table cannot be judged, so it is taken to hold the distance.
    if (!c) return true;
    // Any surface other than 1 is looked up as dirt, so the caller has to turn jump races and
    // unknown surfaces away first, as RaceRules does.
    const std::vector<int>& list = surface == 1 ? c->Turf : c->Dirt;
    return std::find(list.begin(), list.end(), distance) != list.end();
}

int CourseFieldLimit(int course)
{
    const TCourseTable* c = FindCourse(course);
    // For an unknown course the largest limit of the table is used, so that only a field too large
    // for every course is reported.
    return c ? c->FieldLimit : 18;
}

// Runs the whole reference check over the two services under one root. A single service is enough;
// without either there is nothing to check, and the result says so with the root as its path.
TFeedCheck CheckFeedReferences(const std::string& root)
{
    TFeedCheck result;
    const std::vector<TFeedFile> jv = DataFiles(fs::path(root) / "JV", true),
                                 nv = DataFiles(fs::path(root) / "NV", false);
    if (jv.empty() && nv.empty()) {
        result.Problems.push_back({root, -1, "holds no feed of the generator (JV, NV)"});
        return result;
    }
    TReferenceCheck check(result);
    // Both services' masters go in before anything is judged: a horse may run in one service and
    // have its parents or its other record in the other.
    check.Masters(jv);
    check.Masters(nv);
    check.Horses();
    check.Pedigrees();
    check.DamFoals();
    check.PeopleNames();
    // One list for both, as Days sorts the files by date itself and must see the two services of a
    // day together.
    std::vector<TFeedFile> all = jv;
    all.insert(all.end(), nv.begin(), nv.end());
    check.Days(all);
    check.Finish();
    // Counts the stored-data files found in both folders, also those of kinds that no rule looks
    // at.
    result.Files = static_cast<std::int64_t>(jv.size() + nv.size());
    return result;
}
