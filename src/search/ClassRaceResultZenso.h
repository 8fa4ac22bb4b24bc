#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

class TReadStructure;

// The previous counted run of a horse before a given run, as the previous-run view of
// the statistics result shows it, with the records its row is made from.

struct TZensoRecords
{
    std::string SE, RA, HR, NC, NU, UM; // empty: not found
};

class TZensoFinder
{
public:
    explicit TZensoFinder(TReadStructure& rs);
    ~TZensoFinder();
    TZensoFinder(const TZensoFinder&) = delete;
    TZensoFinder& operator=(const TZensoFinder&) = delete;

    // Opens RA, HR, UM and NU, NC. 0, or the first that failed: 1 RA ("レース詳細ファイルが
    // ありません"), 2 HR ("払戻ファイルがありません"), 3 neither horse file ("競走馬ファイルが
    // ありません"); later files are then not opened.
    int OpenZensoFiles();
    void CloseZensoFiles();

    // The run before the horse's run in raceKey (date, course, race number: 12
    // characters): the latest earlier run with a horse number, of data kubun other than
    // "1", "2" and "9" and not scratched. False when there is none, or its race or horse
    // is missing.
    bool FindPrevious(const std::string& ketto, const std::string& raceKey, TZensoRecords& out);

private:
    struct TRun
    {
        std::array<char, 12> Key;
        std::array<char, 2> Umaban;
        char Kubun;
        bool Target;  // may be the run the row shows
        bool Counted; // may be the previous run
    };
    const std::vector<TRun>& Runs(const std::string& ketto);
    bool ReadRun(const std::string& ketto, const TRun& run, std::string& se);

    TReadStructure& FRs;
    bool FRA = false, FHR = false, FUM = false, FNU = false, FNC = false;
    // Each horse's runs are listed once; the full records of the horse listed last stay.
    std::unordered_map<std::string, std::vector<TRun>> FRuns;
    std::string FLastKetto;
    std::vector<std::string> FLastList;
};
