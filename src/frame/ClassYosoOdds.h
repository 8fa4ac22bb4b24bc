#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RunHooks.h"

// A small record list with a stable bubble sort: the entries of one predicted-odds
// line, ordered by their odds.
class TSort
{
public:
    struct TRecord
    {
        double Key = 0;
        int Value[3] = {0, 0, 0};
    };

    // Capacity records, all zero; Count 0.
    void Clear(int capacity);
    // Stores the record at Count; throws std::out_of_range when the list is full.
    void Add(double key, int value0, int value1, int value2);
    // Cuts the list to Count and sorts by key, descending when the flag is 1. Only
    // strict comparisons exchange, so equal keys keep their order. 0, or -900.
    int Sort(unsigned char descending);
    int GetValue(int record, int valueIndex) const;
    int Count() const { return FCount; }

private:
    std::vector<TRecord> FRecords;
    int FCount = 0;
};

// The predictions line of one input line (an O1-layout record whose win-odds entries
// hold the editor's predicted odds): the 12-character race key, then "," and the
// horse number of each entry with odds, lowest odds first. The entries end at the
// first blank horse number; odds 0 or not a number skip an entry. Bytes past the
// end of a short line read as blanks. Throws std::invalid_argument for a horse
// number that is not a number.
std::string ConvertYosoOddsLine(std::string_view line);

// The predictions file of a run whose last line read is lastLine:
// installFolder/Data/YosoSign/yyyy/yyyymmdd.DAT. False when the line's date
// (bytes 11 to 18) is not a valid date of eight digits.
bool YosoOddsOutputPath(std::string_view lastLine, const std::string& installFolder, std::string& path);

// The conversion of the downloaded predicted-odds files of the work folder into the
// predictions files under "Data/YosoSign" (TfrmYosoOdds.ImportFiles and ConvertFile
// without their window).
class TYosoOddsImport
{
public:
    struct THooks
    {
        TRunHooks Run;                                  // yield, cancel request, log lines
        std::function<void(const std::string&)> status; // status panel 0
        std::function<void(int)> lineCount;             // the counter of lines read
        std::function<void(int)> progress;              // percentage of files done
    };

    TYosoOddsImport(std::string workFolder, std::string installFolder, THooks hooks);

    // 0, -900 (a file failed, logged) or -901 (cancelled).
    int ImportFiles();
    // 0, -901 (cancelled, nothing written) or -999 (logged).
    int ConvertFile(const std::string& name);

    int LineCount() const { return FLineCount; }

private:
    void Log(const std::string& line) const { FHooks.Run.Log(line); }
    void Status(const std::string& text) const
    {
        if (FHooks.status) FHooks.status(text);
    }

    std::string FWorkFolder;
    std::string FInstallFolder;
    THooks FHooks;
    std::vector<std::string> FFileList;
    std::vector<std::string> FOutputLines;
    int FLineCount = 0;
};
