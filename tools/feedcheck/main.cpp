// Checks a feed folder (or single data files) of the simulated data-service controls.
// A folder holding "JV" and "NV" feeds is also checked for records that disagree with each
// other or with real racing; every rule is listed with the number of its faults.
// Exit code 0 when everything is in order, 1 with one line per problem otherwise (at most
// ten of a kind, then how many more). A problem line names the file and the record, counted
// from 1 as an editor's line numbers are.
// "feedcheck --figures <feed folder>" prints instead the figures a fan reads over the feed.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "FeedFigures.h"
#include "FeedValidator.h"

int main(int argc, char** argv)
{
    const auto usage = [] {
        std::fprintf(stderr, "usage: feedcheck <feed folder or data file>...\n"
                             "       feedcheck --figures <feed folder>\n");
        return 2;
    };
    if (argc < 2) return usage();
    if (std::strcmp(argv[1], "--figures") == 0) {
        std::error_code ec;
        const std::filesystem::path feed = argc == 3 ? argv[2] : "";
        if (argc != 3 ||
            !(std::filesystem::is_directory(feed / "JV", ec) || std::filesystem::is_directory(feed / "NV", ec)))
            return usage();
        std::fputs(FeedFigures(argv[2]).c_str(), stdout);
        return 0;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return usage();
    TFeedCheck total;
    // The files' own problems are each listed; the rules' faults are counted.
    std::int64_t faults = 0;
    std::vector<std::pair<std::string, TFeedCheck>> agreements;
    auto add = [&](const TFeedCheck& one) {
        total.Files += one.Files;
        total.Records += one.Records;
        total.Problems.insert(total.Problems.end(), one.Problems.begin(), one.Problems.end());
        faults += static_cast<std::int64_t>(one.Problems.size());
    };
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        const std::filesystem::path folder(argv[i]);
        if (!std::filesystem::is_directory(folder, ec)) {
            TFeedCheck one;
            CheckFeedFile(argv[i], one);
            add(one);
            continue;
        }
        // A feed of both services: its two feeds, and how their records agree.
        const bool generated =
            std::filesystem::is_directory(folder / "JV", ec) || std::filesystem::is_directory(folder / "NV", ec);
        if (!generated) {
            add(CheckFeedFolder(argv[i]));
            continue;
        }
        for (const char* service : {"JV", "NV"})
            if (std::filesystem::is_directory(folder / service, ec)) add(CheckFeedFolder((folder / service).string()));
        agreements.emplace_back(argv[i], CheckFeedReferences(argv[i]));
    }
    for (const auto& [folder, check] : agreements) {
        total.Problems.insert(total.Problems.end(), check.Problems.begin(), check.Problems.end());
        if (check.Rules.empty()) faults += static_cast<std::int64_t>(check.Problems.size());
        for (const TFeedRuleCount& rule : check.Rules)
            faults += rule.Faults;
    }
    for (const TFeedProblem& p : total.Problems) {
        if (p.Record >= 0)
            std::printf("%s: record %lld: %s\n", p.File.c_str(), static_cast<long long>(p.Record + 1),
                        p.Message.c_str());
        else
            std::printf("%s: %s\n", p.File.c_str(), p.Message.c_str());
    }
    for (const auto& [folder, check] : agreements) {
        std::printf("%s: faults by rule\n", folder.c_str());
        for (const TFeedRuleCount& rule : check.Rules)
            std::printf("%10lld  %s\n", static_cast<long long>(rule.Faults), rule.Rule.c_str());
    }
    std::printf("%lld files, %lld records, %lld problems\n", static_cast<long long>(total.Files),
                static_cast<long long>(total.Records), static_cast<long long>(faults));
    return total.Ok() ? 0 : 1;
}
