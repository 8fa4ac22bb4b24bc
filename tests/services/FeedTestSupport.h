#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/DataServiceFactory.h"
#include "services/SimulatedFeed.h"
#include "support/TempProgramFolder.h"

// A record of its kind's exact length: kind, kubun "1", a creation date, a tag, CR LF.
inline std::string FeedRecord(const std::string& kind, const std::string& tag = "")
{
    std::string rec(FeedRecordLength(kind), ' ');
    rec.replace(0, 2, kind);
    rec.replace(2, 9, "120240101");
    rec.replace(11, tag.size(), tag);
    rec[rec.size() - 2] = '\r';
    rec[rec.size() - 1] = '\n';
    return rec;
}

inline void WriteFeedFile(const std::string& folder, const std::string& name, const std::vector<std::string>& recs)
{
    std::filesystem::create_directories(folder);
    std::ofstream out(folder + "/" + name, std::ios::binary);
    for (const std::string& r : recs)
        out << r;
}

// A program folder with its own simulator folder and a fresh factory.
class TFeedFixture
{
public:
    TFeedFixture()
    {
        SetSimulatorFolder("");
        DataServiceFactory::Reset();
    }
    ~TFeedFixture() { DataServiceFactory::Reset(); }

    std::string JVFeed() const { return FFolder / "feed/JV"; }
    std::string NVFeed() const { return FFolder / "feed/NV"; }
    TTempProgramFolder FFolder;
};
