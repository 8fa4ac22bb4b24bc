// The crash test of the import road: runs a sequence of imports of a feed through
// hoofimport in child processes, kills one of them with SIGKILL at a seeded random
// moment (during its read, sort, rebuild or write-back), runs that import again to its
// end and the rest of the sequence, and compares the store with the store of the same
// sequence run without a kill.
//
//   hoofcrash --feed FEED --work DIR [--kills N] [--seed S] [--steps LIST] [--hoofimport PATH]
//             [--mode kill|powercut|killcut] [--powercut LIB] [--event-path TEXT]
// --jobs J runs J series of kills side by side (each its own trial folder and seed);
// --reuse 1 takes the uninterrupted sequence of an earlier round in the work folder.
// --only LIST interrupts only the steps it names (1-based, comma-separated); with
// --events A-B a power cut comes only at events A to B of its step (a negative number
// counts from the step's last event: -10--1 are its last ten).
//   hoofcrash --check FOLDER      (the problems of one store, and the time a snapshot takes)
//
// --mode powercut: instead of a kill, a power cut. The import runs with the power-cut
// layer preloaded (LIB, default libhoofpowercut.so beside this program), which keeps
// what the disk would hold: a file's bytes as of its last fsync, a folder's names as of
// its last fsync. The cut comes at a seeded random fsync, rename or unlink of the run;
// the store the cut leaves is rebuilt from those copies, then the sequence goes on.
// --mode killcut: a kill at such an event (the files keep every write, synced or not),
// then the import run again to its end with the layer still keeping what is synced, then
// a power cut: the store is what the disk holds of both runs. A run that takes up work
// an earlier one wrote without a sync must sync it before it calls the work done.
// --event-path TEXT: the kills or cuts come only at events whose path holds TEXT (as the
// uninterrupted step's trace names them).
//
// LIST: comma-separated imports, each "central" or "local" with ":setup" for a set-up,
// and "@FOLDER" for a feed of its own (default "central,local"; a set-up of two years
// followed by weekly imports of later weeks: "central:setup@Y,local:setup@Y,central@W1,
// local@W1,..."). Only kills that land while the import runs count: --kills N ends
// after N of them. Compares the records of every data file as multisets, index entries
// with records and counters with records. Prints the kills, how many the store survived
// and the first difference; exits 1 when any kill was not survived.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "StoreSnapshot.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct TStep
{
    std::string Service;
    bool Setup = false;
    std::string Feed; // empty: the --feed folder
};

// The items of a comma-separated list, empty ones left out.
std::vector<std::string> SplitList(const std::string& list)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (comma > start) items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

std::vector<TStep> ParseSteps(const std::string& list)
{
    std::vector<TStep> steps;
    for (std::string item : SplitList(list)) {
        TStep s;
        const std::size_t at = item.find('@');
        if (at != std::string::npos) {
            s.Feed = fs::absolute(item.substr(at + 1)).string();
            item.resize(at);
        }
        const std::size_t colon = item.find(':');
        s.Service = item.substr(0, colon);
        s.Setup = colon != std::string::npos && item.substr(colon + 1) == "setup";
        if (s.Service != "central" && s.Service != "local") return {};
        steps.push_back(s);
    }
    return steps;
}

std::string Describe(const TStep& s)
{
    return s.Service + (s.Setup ? ":setup" : "") + (s.Feed.empty() ? "" : "@" + fs::path(s.Feed).filename().string());
}

struct TRun
{
    bool Finished = false; // exited by itself (not killed)
    int Status = -1;       // exit code when finished
    double Seconds = 0;
};

// Runs one import; with killAfter >= 0 it is killed with SIGKILL after that many
// seconds unless it ended before.
TRun RunImport(const std::string& tool, const std::string& folder, const std::string& feed, const TStep& step,
               double killAfter, const std::vector<std::pair<std::string, std::string>>& env = {})
{
    TRun run;
    const auto start = Clock::now();
    std::fflush(stdout); // the child must not print what is buffered here again
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<std::string> args = {
            tool,        "--program-folder", folder, "--feed", step.Feed.empty() ? feed : step.Feed,
            "--service", step.Service};
        if (step.Setup) args.push_back("--setup");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(tool.c_str(), argv.data());
        std::_Exit(127);
    }
    if (pid < 0) return run;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            run.Finished = WIFEXITED(status);
            run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (killAfter >= 0 && elapsed >= killAfter) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.Finished = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

// A folder tree by inode, as the power-cut layer names files and folders.
struct TTree
{
    struct TEntry
    {
        std::string Name;
        ino_t Ino;
        bool Folder;
    };
    ino_t Root = 0;
    std::map<ino_t, std::string> Files; // inode -> path below the root
    std::map<ino_t, std::vector<TEntry>> Folders;
};

ino_t InodeOf(const fs::path& p)
{
    struct stat st
    {
    };
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

void Scan(const fs::path& folder, ino_t ino, const fs::path& rel, TTree& tree)
{
    std::vector<TTree::TEntry>& list = tree.Folders[ino];
    for (const auto& e : fs::directory_iterator(folder)) {
        const ino_t child = InodeOf(e.path());
        const bool isFolder = e.is_directory() && !e.is_symlink();
        list.push_back({e.path().filename().string(), child, isFolder});
        if (isFolder)
            Scan(e.path(), child, rel / e.path().filename(), tree);
        else
            tree.Files[child] = (rel / e.path().filename()).string();
    }
}

TTree ScanTree(const fs::path& root)
{
    TTree tree;
    tree.Root = InodeOf(root);
    Scan(root, tree.Root, "", tree);
    return tree;
}

// Writes the store a power cut leaves: the folders' names as of their last sync (or as
// before the run), each file's bytes as of its last sync (or as before the run; a file
// new in the run and never synced is empty).
void Rebuild(const TTree& before, const fs::path& beforeFolder, const fs::path& shadow, ino_t ino, const fs::path& out)
{
    fs::create_directories(out);
    std::vector<TTree::TEntry> list;
    const fs::path synced = shadow / "folders" / std::to_string(ino);
    if (fs::exists(synced)) {
        std::ifstream f(synced);
        std::string line;
        while (std::getline(f, line)) {
            const std::size_t t1 = line.find('	'), t2 = line.rfind('	');
            if (t1 == std::string::npos || t2 == t1) continue;
            list.push_back({line.substr(0, t1), static_cast<ino_t>(std::stoull(line.substr(t1 + 1, t2 - t1 - 1))),
                            line.substr(t2 + 1) == "d"});
        }
    } else if (auto it = before.Folders.find(ino); it != before.Folders.end()) {
        list = it->second;
    }
    for (const TTree::TEntry& e : list) {
        if (e.Folder) {
            Rebuild(before, beforeFolder, shadow, e.Ino, out / e.Name);
            continue;
        }
        const fs::path copy = shadow / "files" / std::to_string(e.Ino);
        if (fs::exists(copy)) {
            fs::copy_file(copy, out / e.Name);
        } else if (auto it = before.Files.find(e.Ino); it != before.Files.end()) {
            fs::copy_file(beforeFolder / it->second, out / e.Name);
        } else {
            std::ofstream(out / e.Name, std::ios::binary);
        }
    }
}

long long ReadCount(const fs::path& path)
{
    std::ifstream f(path);
    long long n = 0;
    f >> n;
    return n;
}

void ResetShadow(const fs::path& shadow)
{
    std::error_code ec;
    fs::remove_all(shadow, ec);
    for (const char* sub : {"files", "folders", "keep"})
        fs::create_directories(shadow / sub);
}

std::vector<std::pair<std::string, std::string>> PowerCutEnv(const std::string& lib, const fs::path& folder,
                                                             const fs::path& shadow, long long at)
{
    return {{"LD_PRELOAD", lib},
            {"HOOF_POWERCUT_ROOT", folder.string()},
            {"HOOF_POWERCUT_DIR", shadow.string()},
            {"HOOF_POWERCUT_AT", std::to_string(at)}};
}

void CopyFolder(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::create_directories(to.parent_path(), ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// "1,3" -> {1, 3}; an item that is not a number from 1 gives an empty list.
std::vector<std::size_t> ParseNumbers(const std::string& list)
{
    std::vector<std::size_t> numbers;
    for (const std::string& item : SplitList(list)) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(item.c_str(), &end, 10);
        if (*end != '\0' || n == 0) return {};
        numbers.push_back(n);
    }
    return numbers;
}

// "A-B" with either end possibly negative ("-10--1"); false when it is not that.
bool ParseRange(const std::string& text, long long& from, long long& to)
{
    const std::size_t dash = text.find('-', 1);
    if (dash == std::string::npos) return false;
    char* end = nullptr;
    from = std::strtoll(text.c_str(), &end, 10);
    if (end != text.c_str() + dash) return false;
    const std::string rest = text.substr(dash + 1);
    to = std::strtoll(rest.c_str(), &end, 10);
    return !rest.empty() && *end == '\0' && from != 0 && to != 0;
}

// An event number of a step with n events: negative ones count from its end.
long long EventOf(long long at, long long n)
{
    return std::clamp(at < 0 ? n + 1 + at : at, 1LL, std::max(1LL, n));
}

int Usage()
{
    std::fprintf(stderr, "usage: hoofcrash --feed FEED --work DIR [--kills N] [--seed S] [--steps LIST] "
                         "[--hoofimport PATH] [--mode kill|powercut|killcut] [--powercut LIB] [--jobs J] [--reuse 1] "
                         "[--only STEPS] [--events A-B] [--event-path TEXT]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string feed, work, stepList = "central,local";
    std::string tool = (fs::read_symlink("/proc/self/exe").parent_path() / "hoofimport").string();
    std::string lib = (fs::read_symlink("/proc/self/exe").parent_path() / "libhoofpowercut.so").string();
    std::string mode = "kill", check, eventPath;
    int jobs = 1;
    bool reuse = false;
    int kills = 10;
    unsigned seed = 1;
    std::vector<std::size_t> only;
    long long eventsFrom = 1, eventsTo = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--feed")
            feed = v;
        else if (a == "--work")
            work = v;
        else if (a == "--kills")
            kills = std::atoi(v.c_str());
        else if (a == "--seed")
            seed = static_cast<unsigned>(std::strtoul(v.c_str(), nullptr, 10));
        else if (a == "--steps")
            stepList = v;
        else if (a == "--hoofimport")
            tool = v;
        else if (a == "--mode")
            mode = v;
        else if (a == "--check")
            check = v;
        else if (a == "--jobs")
            jobs = std::max(1, std::atoi(v.c_str()));
        else if (a == "--reuse")
            reuse = v == "1";
        else if (a == "--powercut")
            lib = v;
        else if (a == "--event-path")
            eventPath = v;
        else if (a == "--only") {
            only = ParseNumbers(v);
            if (only.empty()) return Usage();
        } else if (a == "--events") {
            if (!ParseRange(v, eventsFrom, eventsTo)) return Usage();
        } else
            return Usage();
    }
    if (argc % 2 == 0) return Usage();
    if (!check.empty()) {
        // One store checked alone: its problems, and how long a snapshot takes.
        const auto start = Clock::now();
        const TStoreSnapshot snap = TakeSnapshot(fs::absolute(check).string());
        for (const std::string& p : snap.Problems)
            std::printf("%s\n", p.c_str());
        std::printf("problems %zu, items %zu, %.3f s\n", snap.Problems.size(), snap.Items.size(),
                    std::chrono::duration<double>(Clock::now() - start).count());
        return snap.Problems.empty() ? 0 : 1;
    }
    const std::vector<TStep> steps = ParseSteps(stepList);
    if (feed.empty() || work.empty() || steps.empty() || (mode != "kill" && mode != "powercut" && mode != "killcut"))
        return Usage();
    for (std::size_t n : only)
        if (n > steps.size()) return Usage();
    // killcut: the kill at an event is the layer's, the cut after the run again.
    const bool powerCut = mode == "powercut" || mode == "killcut";
    const bool killThenCut = mode == "killcut";
    lib = fs::absolute(lib).string();
    feed = fs::absolute(feed).string();
    const fs::path root = fs::absolute(work);
    std::error_code ec;
    // --reuse: the uninterrupted sequence of an earlier round in this work folder.
    const fs::path times = root / "reference-times";
    const bool reused = reuse && fs::exists(times);
    if (!reused) fs::remove_all(root, ec);
    fs::create_directories(root);

    // The sequence without a kill; the store after each step is kept to start trials from.
    std::vector<double> seconds;
    std::vector<long long> events; // power-cut mode: the events of each step
    const fs::path ref = root / "reference", shadow = root / "shadow";
    if (reused) {
        std::ifstream f(times);
        double sec = 0;
        long long ev = 0;
        while (f >> sec >> ev) {
            seconds.push_back(sec);
            events.push_back(ev);
        }
    }
    if (!reused) {
        fs::create_directories(ref);
        CopyFolder(ref, root / "after-0");
    }
    for (std::size_t i = reused ? steps.size() : 0; i < steps.size(); ++i) {
        if (powerCut) ResetShadow(shadow);
        auto env = powerCut ? PowerCutEnv(lib, ref, shadow, 0) : decltype(PowerCutEnv(lib, ref, shadow, 0)){};
        if (powerCut && !eventPath.empty())
            env.push_back({"HOOF_POWERCUT_TRACE", (root / ("trace-" + std::to_string(i + 1))).string()});
        const TRun run = RunImport(tool, ref.string(), feed, steps[i], -1, env);
        if (powerCut) events.push_back(ReadCount(shadow / "events"));
        if (!run.Finished || run.Status != 0) {
            std::printf("the uninterrupted %s import failed (%d)\n", Describe(steps[i]).c_str(), run.Status);
            return 1;
        }
        seconds.push_back(run.Seconds);
        std::printf("reference %s: %.3f s\n", Describe(steps[i]).c_str(), run.Seconds);
        CopyFolder(ref, root / ("after-" + std::to_string(i + 1)));
    }
    if (!reused) {
        std::ofstream f(times);
        for (std::size_t i = 0; i < steps.size(); ++i)
            f << seconds[i] << ' ' << (powerCut ? events[i] : 0) << '\n';
    }
    if (seconds.size() != steps.size()) return Usage();
    // --event-path: the events of each step whose path holds the text.
    std::vector<std::vector<long long>> pathEvents(steps.size());
    if (powerCut && !eventPath.empty()) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            std::ifstream f(root / ("trace-" + std::to_string(i + 1)));
            std::string line;
            while (std::getline(f, line))
                if (line.find(eventPath) != std::string::npos) pathEvents[i].push_back(std::atoll(line.c_str()));
        }
    }
    // The store after each step of the uninterrupted sequence: a killed step, run again,
    // must leave exactly that (the later steps start from it).
    std::vector<TStoreSnapshot> expected;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        expected.push_back(TakeSnapshot((root / ("after-" + std::to_string(i + 1))).string()));
        for (const std::string& p : expected.back().Problems)
            std::printf("reference store after %s: %s\n", Describe(steps[i]).c_str(), p.c_str());
        if (!expected.back().Problems.empty()) return 1;
    }

    // One series of kills; with --jobs several run side by side, each with its own
    // trial folder and seed.
    auto series = [&](int job, unsigned jobSeed, int jobKills, int& landed, int& survived, int& endedFirst,
                      std::string& firstDifference) {
        const std::string suffix = jobs > 1 ? "-" + std::to_string(job) : std::string();
        const fs::path shadow = root / ("shadow" + suffix);
        std::mt19937 random(jobSeed);
        for (int attempt = 0; landed < jobKills && attempt < jobKills * 3; ++attempt) {
            const std::size_t step =
                only.empty() ? std::uniform_int_distribution<std::size_t>(0, steps.size() - 1)(random)
                             : only[std::uniform_int_distribution<std::size_t>(0, only.size() - 1)(random)] - 1;
            const double at = std::uniform_real_distribution<double>(0.0, seconds[step])(random);
            const fs::path trial = root / ("trial" + suffix);
            const fs::path before = root / ("after-" + std::to_string(step));
            CopyFolder(before, trial);
            TRun killed;
            long long cutAt = 0;
            TTree killedTree;
            if (powerCut) {
                const TTree tree = ScanTree(trial);
                killedTree = tree;
                ResetShadow(shadow);
                const long long from = EventOf(eventsFrom, events[step]), to = EventOf(eventsTo, events[step]);
                cutAt = std::uniform_int_distribution<long long>(from, std::max(from, to))(random);
                if (!eventPath.empty()) {
                    const std::vector<long long>& at = pathEvents[step];
                    if (at.empty()) {
                        ++endedFirst; // the step has no such event
                        continue;
                    }
                    cutAt = at[std::uniform_int_distribution<std::size_t>(0, at.size() - 1)(random)];
                }
                killed = RunImport(tool, trial.string(), feed, steps[step], -1, PowerCutEnv(lib, trial, shadow, cutAt));
                if (!killed.Finished && !killThenCut) {
                    // What the disk holds after the cut takes the trial's place.
                    const fs::path cut = root / ("cut" + suffix);
                    fs::remove_all(cut, ec);
                    Rebuild(tree, before, shadow, tree.Root, cut);
                    fs::remove_all(trial);
                    fs::rename(cut, trial);
                }
            } else {
                killed = RunImport(tool, trial.string(), feed, steps[step], at);
            }
            if (killed.Finished) {
                // The import ended before the kill: no kill to survive.
                ++endedFirst;
                continue;
            }
            const int k = landed++;
            std::string difference;
            // killcut: the run again keeps adding to the same copies of what is synced.
            const TRun resumed = RunImport(tool, trial.string(), feed, steps[step], -1,
                                           killThenCut ? PowerCutEnv(lib, trial, shadow, 0)
                                                       : decltype(PowerCutEnv(lib, trial, shadow, 0)){});
            if (!resumed.Finished || resumed.Status != 0)
                difference = "the " + Describe(steps[step]) + " import after the kill failed (" +
                             std::to_string(resumed.Status) + ")";
            if (killThenCut && difference.empty()) {
                // The power goes once the run again has ended: the disk holds what either
                // run synced, and the rest as it was before the step.
                const fs::path cut = root / ("cut" + suffix);
                fs::remove_all(cut, ec);
                Rebuild(killedTree, before, shadow, killedTree.Root, cut);
                fs::remove_all(trial);
                fs::rename(cut, trial);
            }
            if (difference.empty()) difference = FirstDifference(expected[step], TakeSnapshot(trial.string()));
            if (difference.empty()) {
                ++survived;
                if (powerCut)
                    std::printf("cut %d (%s at event %lld of %lld): survived\n", k + 1, Describe(steps[step]).c_str(),
                                cutAt, events[step]);
                else
                    std::printf("kill %d (%s at %.3f s): survived\n", k + 1, Describe(steps[step]).c_str(), at);
                std::fflush(stdout);
            } else {
                if (powerCut)
                    std::printf("cut %d (%s at event %lld of %lld): %s\n", k + 1, Describe(steps[step]).c_str(), cutAt,
                                events[step], difference.c_str());
                else
                    std::printf("kill %d (%s at %.3f s): %s\n", k + 1, Describe(steps[step]).c_str(), at,
                                difference.c_str());
                if (firstDifference.empty()) firstDifference = difference;
                // The store is kept for a look.
                CopyFolder(trial, root / ("failed" + suffix + "-" + std::to_string(k + 1)));
            }
        }
    };
    int survived = 0, endedFirst = 0, landed = 0;
    std::string firstDifference;
    if (jobs <= 1) {
        series(0, seed, kills, landed, survived, endedFirst, firstDifference);
    } else {
        std::fflush(stdout);
        std::vector<pid_t> children;
        for (int j = 0; j < jobs; ++j) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                int l = 0, sv = 0, e = 0;
                std::string first;
                series(j, seed + 7919u * static_cast<unsigned>(j), kills / jobs + (j < kills % jobs ? 1 : 0), l, sv, e,
                       first);
                std::ofstream(root / ("result-" + std::to_string(j))) << l << ' ' << sv << ' ' << e << '\n' << first;
                std::fflush(stdout);
                std::_Exit(0);
            }
            children.push_back(pid);
        }
        for (pid_t pid : children)
            ::waitpid(pid, nullptr, 0);
        for (int j = 0; j < jobs; ++j) {
            std::ifstream f(root / ("result-" + std::to_string(j)));
            int l = 0, sv = 0, e = 0;
            f >> l >> sv >> e;
            std::string first;
            std::getline(f >> std::ws, first);
            landed += l;
            survived += sv;
            endedFirst += e;
            if (firstDifference.empty()) firstDifference = first;
        }
    }
    std::printf("%s %d, survived %d (%d more runs ended before their %s)\n", powerCut ? "power cuts" : "kills", landed,
                survived, endedFirst, powerCut ? "cut" : "kill");
    if (!firstDifference.empty()) std::printf("first difference: %s\n", firstDifference.c_str());
    if (survived == landed) {
        fs::remove_all(root, ec);
    }
    return survived == landed && landed > 0 ? 0 : 1;
}
