// Checks a feed folder (or single data files) of the simulated data-service controls.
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
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (std::filesystem::is_directory(argv[i], ec)) {
            TFeedCheck one = CheckFeedFolder(argv[i]);
            total.Files += one.Files;
            total.Records += one.Records;
            total.Problems.insert(total.Problems.end(), one.Problems.begin(), one.Problems.end());
        } else {
            CheckFeedFile(argv[i], total);
        }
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
