#include "services/FeedValidator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string_view>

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

class TReferenceCheck
{
public:
    explicit TReferenceCheck(TFeedCheck& result) : FResult(result) {}

    void Masters(const std::vector<TFeedFile>& files)
    {
        for (const TFeedFile& f : files) {
            const std::string& k = f.Name.Kind;
            ForEachRecord(f, [&](std::string_view rec) {
                if (k == "UM" || k == "NU") {
                    FHorses.emplace(rec.substr(11, 10), Digits(rec, 38, 4));
                    FHorseRecords.emplace_back(f.Path, std::string(rec.substr(0, 900)));
                } else if (k == "KS" || k == "NK" || k == "CH" || k == "NC") {
                    FPeople.insert(k + std::string(rec.substr(11, 5)));
                } else if (k == "BN" || k == "NN") {
                    FPeople.insert(k + std::string(rec.substr(11, 6)));
                } else if (k == "HN") {
                    FBreeding[std::string(rec.substr(11, 10))] = {Digits(rec, 196, 4),
                                                                  std::string(rec.substr(229, 20))};
                } else if (k == "SK") {
                    FOffspring.emplace_back(f.Path, std::string(rec.substr(0, 210)));
                }
            });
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
        }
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
        }
    }

private:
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

    void Report(const std::string& file, std::string message)
    {
        if (FProblems++ < 50) FResult.Problems.push_back({file, -1, std::move(message)});
    }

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

    void Runner(const std::string& file, std::string_view se, bool central)
    {
        const std::string horse(se.substr(30, 10));
        const std::string what = "runner " + horse + " of race " + std::string(se.substr(11, 16)) + ": ";
        if (!FHorses.count(horse)) Report(file, what + "horse not in the masters");
        if (se.substr(19, 2) == "83" && horse < "2100000000")
            Report(file, what + "a Banei horse without a Banei number");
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
    int FProblems = 0;
    std::map<std::string, int, std::less<>> FHorses;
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
    check.Pedigrees();
    check.Races(jv, true);
    check.Races(nv, false);
    result.Files = static_cast<std::int64_t>(jv.size() + nv.size());
    return result;
}
