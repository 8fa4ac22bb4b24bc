#include "services/FeedValidator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitSjis.h"
#include "services/SimulatedFeed.h"

namespace fs = std::filesystem;

namespace {

constexpr int MaxProblemsPerFile = 10;

struct TFileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

void Walk(const fs::path& folder, TFeedCheck& result)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& e : entries) {
        if (e.is_symlink(ec)) continue;
        if (e.is_directory(ec)) {
            Walk(e.path(), result);
            continue;
        }
        if (e.path().filename() == "VideoList.txt") continue;
        CheckFeedFile(e.path().string(), result);
    }
}

} // namespace

void CheckFeedFile(const std::string& path, TFeedCheck& result)
{
    ++result.Files;
    std::string name = fs::path(path).filename().string();
    int problems = 0;
    auto report = [&](std::int64_t record, std::string message) {
        if (problems++ < MaxProblemsPerFile) result.Problems.push_back({path, record, std::move(message)});
    };

    TFeedFileName parsed;
    if (!ParseFeedFileName(name, parsed)) {
        report(-1, "file name is not kind + DW/RT + data date + time stamp + .jvd/.nvd");
        return;
    }
    bool underRealtime = path.find("/RT/") != std::string::npos;
    if (parsed.Realtime != underRealtime)
        report(-1, parsed.Realtime ? "realtime file outside RT/" : "stored-data file inside RT/");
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
    static thread_local char io[1 << 20];
    std::setvbuf(file.get(), io, _IOFBF, sizeof(io));
    std::vector<char> rec(length);
    std::int64_t index = 0;
    for (;; ++index) {
        // The kind first: a record of another kind has another width, so the rest of the
        // file cannot be cut into records any more.
        std::size_t n = std::fread(rec.data(), 1, 2, file.get());
        if (n == 0) break;
        if (n == 2 && (rec[0] != parsed.Kind[0] || rec[1] != parsed.Kind[1])) {
            report(index, "record of kind " + std::string(rec.data(), 2) + " in a file of kind " + parsed.Kind);
            break;
        }
        if (n == 2) n += std::fread(rec.data() + 2, 1, length - 2, file.get());
        if (n < length) {
            report(index, "short record: " + std::to_string(n) + " of " + std::to_string(length) + " bytes");
            break;
        }
        ++result.Records;
        if (rec[length - 2] != '\r' || rec[length - 1] != '\n') {
            report(index, "record does not end in CR LF at its length " + std::to_string(length));
            continue;
        }
        if (std::memchr(rec.data(), '\0', length)) {
            report(index, "record holds a NUL byte");
            continue;
        }
        if (std::find_if(rec.begin(), rec.end() - 2, [](char c) { return c == '\r' || c == '\n'; }) != rec.end() - 2) {
            report(index, "record holds a line break before its end");
            continue;
        }
        if (!std::all_of(rec.begin() + 3, rec.begin() + 11, IsDigit)) report(index, "creation date is not digits");
    }
    if (index == 0) report(-1, "file holds no record");
}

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

struct TFeedFile
{
    std::string Path;
    TFeedFileName Name;
};

// The stored-data files of one service's feed, realtime ones left out.
std::vector<TFeedFile> DataFiles(const fs::path& folder)
{
    std::vector<TFeedFile> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        TFeedFile f;
        if (!it->is_regular_file(ec) || !ParseFeedFileName(it->path().filename().string(), f.Name) || f.Name.Realtime)
            continue;
        f.Path = it->path().string();
        files.push_back(std::move(f));
    }
    std::sort(files.begin(), files.end(), [](const TFeedFile& a, const TFeedFile& b) { return a.Path < b.Path; });
    return files;
}

// Calls f with every whole record of a data file.
template <class F> void ForEachRecord(const TFeedFile& file, F&& f)
{
    const std::size_t length = FeedRecordLength(file.Name.Kind);
    std::unique_ptr<std::FILE, TFileCloser> in(std::fopen(file.Path.c_str(), "rb"));
    if (!in || length == 0) return;
    std::string rec(length, ' ');
    while (std::fread(rec.data(), 1, length, in.get()) == length)
        f(std::string_view(rec));
}

int Digits(std::string_view rec, std::size_t at, std::size_t width)
{
    int v = 0;
    for (std::size_t i = at; i < at + width && i < rec.size(); ++i) {
        if (!IsDigit(rec[i])) return -1;
        v = v * 10 + (rec[i] - '0');
    }
    return v;
}

// A text field of a record in UTF-8, without its padding.
std::string Text(std::string_view rec, std::size_t at, std::size_t width)
{
    return SjisToUtf8(TrimSjis(rec.substr(at, width)));
}

// The heavy breeds of the Banei horses ("A" to "I"; weighed in hexadecimal).
bool IsHeavyBreed(char c)
{
    return c >= 'A' && c <= 'I';
}

bool IsBaneiNumber(std::string_view horse)
{
    return horse.substr(0, 2) == "21";
}

// The ages a race type of the code book is open to, read from its text: "２歳", "３歳上",
// "２・３歳", "一般". False for a code the code book does not know.
bool RaceTypeAges(int code, int& low, int& high)
{
    std::string text;
    RaceShubetsuToText(code, text);
    if (text.empty()) return false;
    low = 0;
    high = 99;
    if (text.find("一般") != std::string::npos) return true;
    static const std::string digits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    auto digitAt = [&](std::size_t at) {
        for (int d = 0; d < 10; ++d)
            if (text.compare(at, digits[d].size(), digits[d]) == 0) return d;
        return -1;
    };
    std::size_t at = 0;
    while (at < text.size() && digitAt(at) < 0)
        ++at;
    if (at >= text.size()) return true;
    low = high = digitAt(at);
    const std::string rest = text.substr(at + digits[0].size());
    if (rest.rfind("・", 0) == 0) high = digitAt(at + digits[0].size() + std::string("・").size());
    if (rest.rfind("歳上", 0) == 0) high = 99;
    return true;
}

std::string PreviousDay(std::string_view date)
{
    using namespace std::chrono;
    const int y = Digits(date, 0, 4), m = Digits(date, 4, 2), d = Digits(date, 6, 2);
    if (y < 0 || m < 0 || d < 0) return {};
    const year_month_day day{year{y}, month{static_cast<unsigned>(m)}, std::chrono::day{static_cast<unsigned>(d)}};
    if (!day.ok()) return {};
    const year_month_day before{sys_days{day} - days{1}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(before.year()), unsigned(before.month()),
                  unsigned(before.day()));
    return buf;
}

// Tenths of a second of a time field "mssf".
int Tenths(std::string_view rec, std::size_t at)
{
    const int m = Digits(rec, at, 1), s = Digits(rec, at + 1, 2), f = Digits(rec, at + 3, 1);
    return m < 0 || s < 0 || f < 0 ? -1 : m * 600 + s * 10 + f;
}

class TReferenceCheck
{
public:
    explicit TReferenceCheck(TFeedCheck& result) : FResult(result) {}

    void Masters(const std::vector<TFeedFile>& files)
    {
        static const std::set<std::string> masters{"UM", "NU", "KS", "NK", "CH", "NC",
                                                   "BN", "NN", "BR", "NB", "HN", "SK"};
        for (const TFeedFile& f : files) {
            const std::string& k = f.Name.Kind;
            if (!masters.count(k)) continue;
            ForEachRecord(f, [&](std::string_view rec) {
                if (k == "UM" || k == "NU") {
                    FHorses.emplace(rec.substr(11, 10), THorse{Digits(rec, 38, 4), rec[201]});
                    FHorseRecords.emplace_back(f.Path, std::string(rec.substr(0, 900)));
                } else if (k == "KS" || k == "NK" || k == "CH" || k == "NC") {
                    const std::string code(rec.substr(11, 5));
                    FPeople.insert(k + code);
                    if (k == "NK" || k == "NC") FRegions[k + code] = Text(rec, k == "NK" ? 231 : 195, 20);
                    Licence(f.Path, k, code, rec);
                } else if (k == "BN" || k == "NN" || k == "BR" || k == "NB") {
                    const bool owner = k == "BN" || k == "NN";
                    const std::string code(rec.substr(11, owner ? 6 : 8));
                    if (owner) FPeople.insert(k + code);
                    // The owner and breeder lists show names: one name for one code.
                    const std::string name = Text(rec, owner ? 81 : 91, owner ? 64 : 72);
                    const auto [it, added] = FNames.emplace(k + name, code);
                    if (!added && it->second != code)
                        Report(f.Path, std::string(owner ? "owner" : "breeder") + " name " + name + " of " + k + " " +
                                           code + " also names " + it->second);
                } else if (k == "HN") {
                    FBreeding[std::string(rec.substr(11, 10))] = {Digits(rec, 196, 4),
                                                                  std::string(rec.substr(229, 20))};
                } else if (k == "SK") {
                    FOffspring.emplace_back(f.Path, std::string(rec.substr(0, 210)));
                }
            });
        }
    }

    // A licence is issued from the 16th birthday on.
    void Licence(const std::string& file, const std::string& kind, const std::string& code, std::string_view rec)
    {
        const int issued = Digits(rec, 17, 8), born = Digits(rec, 33, 8);
        if (issued <= 0 || born <= 0) return;
        if (issued < born + 160000)
            Report(file, kind + " " + code + ": licence of " + std::string(rec.substr(17, 8)) +
                             " before the 16th birthday (born " + std::string(rec.substr(33, 8)) + ")");
    }

    // Horses of the masters: a Banei horse (numbered "21...") is of a heavy breed, kept by
    // a Banei trainer at a Banei course and bred from heavy horses that no flat horse
    // descends from; a local horse's region is its trainer's.
    void Horses()
    {
        static const std::set<std::string> baneiRegions{"ばんえい", "帯広", "北見", "岩見沢"};
        std::map<std::string, std::string> baneiParents, flatParents; // parent, first foal
        for (const auto& [path, rec] : FHorseRecords) {
            const std::string number = rec.substr(11, 10);
            const bool banei = IsBaneiNumber(number);
            const std::string what = "horse " + number + ": ";
            if (IsHeavyBreed(rec[201]) != banei)
                Report(path, what + (banei ? "a Banei number with breed " : "a flat horse of breed ") + rec[201]);
            for (int k = 0; k < 2; ++k)
                (banei ? baneiParents : flatParents)
                    .emplace(rec.substr(204 + 46 * static_cast<std::size_t>(k), 10), number);
            if (rec.compare(0, 2, "NU") != 0) continue;
            const std::string region = Text(rec, 862, 20), trainer = rec.substr(849, 5);
            if (banei != (baneiRegions.count(region) > 0))
                Report(path, what + (banei ? "a Banei horse kept at " : "a flat horse kept at ") + region);
            const auto it = FRegions.find("NC" + trainer);
            if (it != FRegions.end() && it->second != region)
                Report(path, what + "kept at " + region + ", its trainer " + trainer + " at " + it->second);
        }
        for (const auto& [parent, foal] : baneiParents) {
            const auto it = flatParents.find(parent);
            if (it != flatParents.end())
                Report("HN",
                       "Banei horse " + foal + " shares the parent " + parent + " with the flat horse " + it->second);
        }
    }

    void Pedigrees()
    {
        for (const auto& [path, rec] : FHorseRecords)
            for (int k = 0; k < 2; ++k)
                Parent(path, std::string_view(rec).substr(204 + 46 * k, 10), Digits(rec, 38, 4), "horse",
                       std::string_view(rec).substr(11, 10));
        for (const auto& [path, rec] : FOffspring)
            for (int k = 0; k < 14; ++k)
                if (!FBreeding.count(rec.substr(66 + 10 * k, 10)))
                    Report(path, "offspring " + rec.substr(11, 10) + ": ancestor " + rec.substr(66 + 10 * k, 10) +
                                     " is not in the breeding horses");
        for (const auto& [number, horse] : FBreeding)
            for (int k = 0; k < 2; ++k) {
                const std::string parent = horse.Parents.substr(10 * k, 10);
                if (parent != "0000000000") Parent("HN", parent, horse.Birth, "breeding horse", number);
            }
    }

    // The race-bound records of one data date of one service.
    void Races(const std::vector<TFeedFile>& files, bool central)
    {
        std::map<std::string, std::vector<const TFeedFile*>> byDate;
        for (const TFeedFile& f : files) {
            if (f.Name.Kind == "RA" || f.Name.Kind == "SE" || f.Name.Kind == "HR")
                byDate[f.Name.DataDate].push_back(&f);
            if (f.Name.Kind == "JG")
                ForEachRecord(f, [&](std::string_view rec) {
                    if (!FHorses.count(std::string(rec.substr(27, 10))))
                        Report(f.Path, "excluded horse " + std::string(rec.substr(27, 10)) + ": not in the masters");
                });
            if (f.Name.Kind == "NS")
                ForEachRecord(f, [&](std::string_view rec) {
                    const auto it = FHorses.find(rec.substr(25, 10));
                    if (it != FHorses.end() && it->second.Breed != rec[72])
                        Report(f.Path, "ability test of horse " + std::string(rec.substr(25, 10)) + ": breed " +
                                           rec[72] + ", " + it->second.Breed + " in the masters");
                });
        }
        // Horses that ran at home on the day before, and on the day.
        std::string before;
        std::set<std::string> homeBefore, home;
        for (const auto& [date, dayFiles] : byDate) {
            std::map<std::string, TRace> races;
            for (const TFeedFile* f : dayFiles)
                ForEachRecord(*f, [&](std::string_view rec) {
                    TRace& race = races[std::string(rec.substr(11, 16))];
                    race.File = f->Path;
                    if (f->Name.Kind == "RA") race.Ra = rec;
                    if (f->Name.Kind == "HR") race.Hr = rec;
                    if (f->Name.Kind == "SE") {
                        race.Se.emplace_back(rec);
                        Runner(f->Path, rec, central);
                    }
                });
            for (const auto& [key, race] : races)
                Race(key, race);
            // A horse that runs abroad travels: it runs at home neither on that day nor on
            // the day before.
            home.clear();
            for (const auto& [key, race] : races)
                if (!Abroad(race))
                    for (const std::string& se : race.Se)
                        home.insert(se.substr(30, 10));
            const bool dayBefore = !before.empty() && before == PreviousDay(date);
            for (const auto& [key, race] : races)
                if (Abroad(race))
                    for (const std::string& se : race.Se) {
                        const std::string horse = se.substr(30, 10);
                        if (home.count(horse) || (dayBefore && homeBefore.count(horse)))
                            Report(race.File, "horse " + horse + " runs abroad on " + date + " and at home on " +
                                                  (home.count(horse) ? date : before));
                    }
            before = date;
            homeBefore.swap(home);
        }
    }

private:
    struct THorse
    {
        int Birth = 0;
        char Breed = ' ';
    };
    struct TBreeding
    {
        int Birth = 0;
        std::string Parents; // sire and dam
    };
    struct TRace
    {
        std::string File, Ra, Hr;
        std::vector<std::string> Se;
    };

    // At most ten problems of one kind are listed (the kind: the message without its
    // numbers, codes and names), and how many more there are.
    void Report(const std::string& file, std::string message)
    {
        std::string kind;
        for (char c : message)
            if ((c >= 'a' && c <= 'z') || c == ' ' || c == ':')
                kind += c;
            else if (kind.empty() || kind.back() != '#')
                kind += '#';
        auto& [count, first] = FKinds[kind];
        if (count == 0) first = FResult.Problems.size();
        if (count++ < 10) FResult.Problems.push_back({file, -1, std::move(message)});
    }

public:
    // Adds how many problems of each kind were not listed.
    void Finish()
    {
        for (const auto& [kind, seen] : FKinds)
            if (seen.first > 10)
                FResult.Problems.push_back({"", -1,
                                            std::to_string(seen.first - 10) + " more problems like this one: " +
                                                FResult.Problems[seen.second].Message});
    }

private:
    void Parent(const std::string& file, std::string_view parent, int foalBirth, const char* what,
                std::string_view foal)
    {
        auto it = FBreeding.find(std::string(parent));
        if (it == FBreeding.end()) {
            Report(file, std::string(what) + " " + std::string(foal) + ": parent " + std::string(parent) +
                             " is not in the breeding horses");
            return;
        }
        const int age = foalBirth - it->second.Birth;
        if (age < 3 || age > 25)
            Report(file, std::string(what) + " " + std::string(foal) + ": parent " + std::string(parent) + " is born " +
                             std::to_string(age) + " years before it");
    }

    // A race abroad: data kubun "B", a course code of letters.
    static bool Abroad(const TRace& race)
    {
        const std::string& rec = !race.Ra.empty() ? race.Ra : race.Se.empty() ? race.Ra : race.Se[0];
        return !rec.empty() && (rec[2] == 'B' || !IsDigit(rec[19]));
    }

    // The race type, the classes and the times of a race agree with its runners: the ages
    // the type is open to, a Banei race of no flat breed's type and run in minutes, a flat
    // race at the speed of a racehorse.
    void RaceType(const std::string& key, const TRace& race)
    {
        const std::string what = "race " + key + ": ";
        const bool banei = IsBaneiCourse(race.Ra.substr(19, 2)), central = Digits(race.Ra, 19, 2) <= 10;
        const int code = Digits(race.Ra, 616, 2);
        std::string type;
        RaceShubetsuToText(code, type);
        const std::string condition = Text(race.Ra, 637, 60);
        int low = 0, high = 99;
        if (banei) {
            if (!type.empty()) Report(race.File, what + "a Banei race of race type " + type);
            if (condition.rfind("サラ", 0) == 0 || condition.rfind("アラ", 0) == 0)
                Report(race.File, what + "a Banei race of the class " + condition);
        } else if (!RaceTypeAges(code, low, high)) {
            Report(race.File, what + "race type " + race.Ra.substr(616, 2) + " is not in the code book");
        } else if (!central) {
            // A local class that names an age names the race type's.
            static const char* const ages[] = {"２歳", "３歳", "４歳"};
            for (int a = 0; a < 3; ++a) {
                const std::size_t at = condition.find(ages[a]);
                if (at != std::string::npos && condition.compare(at + std::strlen(ages[a]), 3, "上") != 0 &&
                    (low != a + 2 || high != a + 2))
                    Report(race.File, what + "the class " + condition + " in a race for " + type);
            }
        }
        const int distance = Digits(race.Ra, 697, 4);
        bool agesReported = false, timeReported = false;
        for (const std::string& se : race.Se) {
            const int age = Digits(se, 82, 2);
            if (!banei && (age < low || age > high) && !agesReported) {
                Report(race.File, what + "a " + std::to_string(age) + "-year-old in a race for " + type);
                agesReported = true;
            }
            // The central classes by age: the class of a runner's age is given.
            if (central && race.Ra.compare(622, 12, "000000000000") != 0 &&
                race.Ra.compare(622 + 3 * static_cast<std::size_t>(std::clamp(age, 2, 5) - 2), 3, "000") == 0 &&
                !agesReported) {
                Report(race.File, what + "no class for the " + std::to_string(age) + "-year-old runners");
                agesReported = true;
            }
            const int time = Tenths(se, 338);
            if (time <= 0 || distance <= 0 || timeReported) continue;
            const double speed = distance * 10.0 / time;
            if (banei ? time < 600 || se.compare(390, 3, "000") != 0 : speed < 12 || speed > 19) {
                Report(race.File, what + "a runner timed " + se.substr(338, 4) + " over " + std::to_string(distance) +
                                      " m, last 3F " + se.substr(390, 3));
                timeReported = true;
            }
        }
    }

    void Runner(const std::string& file, std::string_view se, bool central)
    {
        const std::string horse(se.substr(30, 10));
        const std::string what = "runner " + horse + " of race " + std::string(se.substr(11, 16)) + ": ";
        const auto master = FHorses.find(horse);
        if (master == FHorses.end())
            Report(file, what + "horse not in the masters");
        else if (master->second.Breed != se[79])
            Report(file, what + "breed " + se[79] + ", " + master->second.Breed + " in the masters");
        const bool baneiCourse = IsBaneiCourse(se.substr(19, 2));
        if (baneiCourse && horse < "2100000000") Report(file, what + "a Banei horse without a Banei number");
        if (baneiCourse != IsHeavyBreed(se[79]))
            Report(file, what + "breed " + se[79] + (baneiCourse ? " in a Banei race" : " in a flat race"));
        const struct
        {
            const char* Kind;
            std::size_t At, Width;
        } people[] = {{central ? "KS" : "NK", 296, 5}, {central ? "CH" : "NC", 85, 5}, {central ? "BN" : "NN", 98, 6}};
        for (const auto& p : people)
            if (!FPeople.count(p.Kind + std::string(se.substr(p.At, p.Width))))
                Report(file, what + p.Kind + " " + std::string(se.substr(p.At, p.Width)) + " not in the masters");
    }

    void Race(const std::string& key, const TRace& race)
    {
        const std::string what = "race " + key + ": ";
        if (race.Ra.size() > 700) RaceType(key, race);
        int notStarted = 0, winners = 0;
        std::set<int> refunded;
        for (const std::string& se : race.Se) {
            const int code = Digits(se, 331, 1);
            if (code >= 1 && code <= 3) {
                ++notStarted;
                refunded.insert(Digits(se, 28, 2));
            }
            winners += Digits(se, 334, 2) == 1 ? 1 : 0;
        }
        // The favourite is the runner of the lowest win odds, and so on down the field.
        std::vector<std::pair<int, int>> market; // odds, popularity
        for (const std::string& se : race.Se)
            if (Digits(se, 359, 4) > 0 && Digits(se, 363, 2) > 0)
                market.emplace_back(Digits(se, 359, 4), Digits(se, 363, 2));
        std::sort(market.begin(), market.end());
        for (std::size_t i = 1; i < market.size(); ++i)
            if (market[i].first > market[i - 1].first && market[i].second < market[i - 1].second) {
                Report(race.File, what + "a runner of win odds " + std::to_string(market[i].first) +
                                      " is more popular than one of " + std::to_string(market[i - 1].first));
                break;
            }
        if (!race.Ra.empty() && race.Ra[2] != 'B' && race.Ra[2] >= '3' && race.Ra[2] != '9') {
            const int entered = Digits(race.Ra, 881, 2), starters = Digits(race.Ra, 883, 2);
            if (entered != static_cast<int>(race.Se.size()))
                Report(race.File, what + std::to_string(entered) + " entered, " + std::to_string(race.Se.size()) +
                                      " runner records");
            if (starters != entered - notStarted)
                Report(race.File, what + std::to_string(starters) + " starters, " + std::to_string(notStarted) +
                                      " of " + std::to_string(entered) + " did not start");
        }
        if (race.Hr.empty()) return;
        std::set<int> flagged;
        for (int n = 1; n <= 28; ++n)
            if (race.Hr[57 + static_cast<std::size_t>(n)] == '1') flagged.insert(n);
        if (flagged != refunded)
            Report(race.File, what + "the refunded horse numbers differ from the runners that did not start");
        if ((race.Hr[49] == '1') != !refunded.empty())
            Report(race.File, what + "the refund flag of the win bets disagrees with the runners");
        int paid = 0;
        for (int i = 0; i < 3; ++i)
            paid += Digits(race.Hr, 102 + 13 * static_cast<std::size_t>(i), 2) > 0 ? 1 : 0;
        if (paid != winners)
            Report(race.File, what + std::to_string(winners) + " winners, " + std::to_string(paid) + " win payouts");
    }

    TFeedCheck& FResult;
    std::map<std::string, std::pair<int, std::size_t>> FKinds; // count, place of the first
    std::map<std::string, THorse, std::less<>> FHorses;
    std::map<std::string, std::string> FRegions, FNames;
    std::vector<std::pair<std::string, std::string>> FHorseRecords, FOffspring;
    std::set<std::string> FPeople;
    std::map<std::string, TBreeding> FBreeding;
};

} // namespace

TFeedCheck CheckFeedReferences(const std::string& root)
{
    TFeedCheck result;
    const std::vector<TFeedFile> jv = DataFiles(fs::path(root) / "JV"), nv = DataFiles(fs::path(root) / "NV");
    if (jv.empty() && nv.empty()) {
        result.Problems.push_back({root, -1, "holds no feed of the generator (JV, NV)"});
        return result;
    }
    TReferenceCheck check(result);
    check.Masters(jv);
    check.Masters(nv);
    check.Horses();
    check.Pedigrees();
    check.Races(jv, true);
    check.Races(nv, false);
    check.Finish();
    result.Files = static_cast<std::int64_t>(jv.size() + nv.size());
    return result;
}
