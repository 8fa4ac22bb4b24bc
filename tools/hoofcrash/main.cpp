// The crash test of the import road: runs a sequence of imports of a feed through
// hoofimport in child processes, kills one of them with SIGKILL at a seeded random
// moment (during its read, sort, rebuild or write-back), runs that import again to its
// end and the rest of the sequence, and compares the store with the store of the same
// sequence run without a kill.
//
//   hoofcrash --feed FEED --work DIR [--kills N] [--seed S] [--steps LIST] [--hoofimport PATH]
//
// LIST: comma-separated imports, each "central" or "local" with ":setup" for a set-up
// (default "central,local"). Prints the kills, how many the store survived and the
// first difference; exits 1 when any kill was not survived.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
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
};

std::vector<TStep> ParseSteps(const std::string& list)
{
    std::vector<TStep> steps;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(start, comma - start);
        start = comma + 1;
        if (item.empty()) continue;
        TStep s;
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
    return s.Service + (s.Setup ? ":setup" : "");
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
               double killAfter)
{
    TRun run;
    const auto start = Clock::now();
    std::fflush(stdout); // the child must not print what is buffered here again
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::vector<std::string> args = {tool, "--program-folder", folder, "--feed", feed, "--service", step.Service};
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

void CopyFolder(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::create_directories(to.parent_path(), ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

int Usage()
{
    std::fprintf(stderr, "usage: hoofcrash --feed FEED --work DIR [--kills N] [--seed S] [--steps LIST] "
                         "[--hoofimport PATH]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string feed, work, stepList = "central,local";
    std::string tool = (fs::read_symlink("/proc/self/exe").parent_path() / "hoofimport").string();
    int kills = 10;
    unsigned seed = 1;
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
        else
            return Usage();
    }
    if (argc % 2 == 0) return Usage();
    const std::vector<TStep> steps = ParseSteps(stepList);
    if (feed.empty() || work.empty() || steps.empty()) return Usage();
    feed = fs::absolute(feed).string();
    const fs::path root = fs::absolute(work);
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root);

    // The sequence without a kill; the store after each step is kept to start trials from.
    std::vector<double> seconds;
    const fs::path ref = root / "reference";
    fs::create_directories(ref);
    CopyFolder(ref, root / "after-0");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TRun run = RunImport(tool, ref.string(), feed, steps[i], -1);
        if (!run.Finished || run.Status != 0) {
            std::printf("the uninterrupted %s import failed (%d)\n", Describe(steps[i]).c_str(), run.Status);
            return 1;
        }
        seconds.push_back(run.Seconds);
        std::printf("reference %s: %.3f s\n", Describe(steps[i]).c_str(), run.Seconds);
        CopyFolder(ref, root / ("after-" + std::to_string(i + 1)));
    }
    const TStoreSnapshot expected = TakeSnapshot(ref.string());
    for (const std::string& p : expected.Problems)
        std::printf("reference store: %s\n", p.c_str());
    if (!expected.Problems.empty()) return 1;

    std::mt19937 random(seed);
    int survived = 0, endedFirst = 0;
    std::string firstDifference;
    for (int k = 0; k < kills; ++k) {
        const std::size_t step = std::uniform_int_distribution<std::size_t>(0, steps.size() - 1)(random);
        const double at = std::uniform_real_distribution<double>(0.0, seconds[step])(random);
        const fs::path trial = root / "trial";
        CopyFolder(root / ("after-" + std::to_string(step)), trial);
        const TRun killed = RunImport(tool, trial.string(), feed, steps[step], at);
        if (killed.Finished) ++endedFirst;
        std::string difference;
        for (std::size_t i = step; i < steps.size() && difference.empty(); ++i) {
            const TRun run = RunImport(tool, trial.string(), feed, steps[i], -1);
            if (!run.Finished || run.Status != 0)
                difference = "the " + Describe(steps[i]) + " import after the kill failed (" +
                             std::to_string(run.Status) + ")";
        }
        if (difference.empty()) difference = FirstDifference(expected, TakeSnapshot(trial.string()));
        if (difference.empty()) {
            ++survived;
        } else {
            std::printf("kill %d (%s at %.3f s): %s\n", k + 1, Describe(steps[step]).c_str(), at, difference.c_str());
            if (firstDifference.empty()) firstDifference = difference;
            // The store is kept for a look.
            CopyFolder(trial, root / ("failed-" + std::to_string(k + 1)));
        }
    }
    std::printf("kills %d, survived %d (%d ended before the kill)\n", kills, survived, endedFirst);
    if (!firstDifference.empty()) std::printf("first difference: %s\n", firstDifference.c_str());
    if (survived == kills) {
        fs::remove_all(root, ec);
    }
    return survived == kills ? 0 : 1;
}
