// Checks a feed folder (or single data files) of the simulated data-service controls.
// A folder holding the generator's "JV" and "NV" feeds is also checked for records that
// disagree with each other (references, starters, refunds, pedigrees).
// Exit code 0 when everything is in order, 1 with one line per problem otherwise.
#include <cstdio>
#include <filesystem>
#include <string>

#include "services/FeedValidator.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: feedcheck <feed folder or data file>...\n");
        return 2;
    }
    TFeedCheck total;
    auto add = [&](const TFeedCheck& one) {
        total.Files += one.Files;
        total.Records += one.Records;
        total.Problems.insert(total.Problems.end(), one.Problems.begin(), one.Problems.end());
    };
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        const std::filesystem::path folder(argv[i]);
        if (!std::filesystem::is_directory(folder, ec)) {
            CheckFeedFile(argv[i], total);
            continue;
        }
        // The generator's output: its two feeds, and how their records agree.
        const bool generated =
            std::filesystem::is_directory(folder / "JV", ec) || std::filesystem::is_directory(folder / "NV", ec);
        if (!generated) {
            add(CheckFeedFolder(argv[i]));
            continue;
        }
        for (const char* service : {"JV", "NV"})
            if (std::filesystem::is_directory(folder / service, ec)) add(CheckFeedFolder((folder / service).string()));
        const TFeedCheck references = CheckFeedReferences(argv[i]);
        total.Problems.insert(total.Problems.end(), references.Problems.begin(), references.Problems.end());
    }
    for (const TFeedProblem& p : total.Problems) {
        if (p.Record >= 0)
            std::printf("%s: record %lld: %s\n", p.File.c_str(), static_cast<long long>(p.Record), p.Message.c_str());
        else
            std::printf("%s: %s\n", p.File.c_str(), p.Message.c_str());
    }
    std::printf("%lld files, %lld records, %zu problems\n", static_cast<long long>(total.Files),
                static_cast<long long>(total.Records), total.Problems.size());
    return total.Ok() ? 0 : 1;
}
