#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/RunHooks.h"
#include "store/StoreFile.h"

class TReadStructure;

// One slot of the pedigree table.
struct _BloodInfo
{
    std::string BreedingNum;    // as stored; emptied once the slot was taken as a search start
    std::int32_t CrossMark = 0; // 0 none, n the slot belongs to cross n, -1 a dropped cross
    std::int32_t ChildMark = 0; // the cross mark of the descendant when this slot was marked
    std::string Name;           // the 36 bytes as stored
};

// One result line; both texts are CP932.
struct _CIInfo
{
    std::string CrossLine;
    std::string InbreedLine; // kept crosses only, after DropDerivedCrosses
};

// A sorted list of names without duplicates, as the condition boxes' name lists keep
// them. Names are CP932. The order is ICU's Japanese collation of the names with the
// case of Latin letters folded (half and full width alike; width and kana stay
// distinct), ties broken by code points, so two names are the same exactly when they
// differ only in the case of Latin letters. The first form added stays.
class TNameList
{
public:
    TNameList();
    ~TNameList();
    TNameList(const TNameList&) = delete;
    TNameList& operator=(const TNameList&) = delete;

    void Clear();
    // Adds the name unless an equal one is there; false when it was there.
    bool Add(std::string_view name);
    std::size_t Count() const;
    // The names in list order.
    std::vector<std::string> Names() const;
    // Adds every non-empty line of the file (CR LF or LF); a missing file adds nothing.
    void LoadFromFile(const std::string& path);
    // The same for a file this list's Names() wrote (in order, one form per name): the
    // names are collated only once a name not seen before is added, so a list that
    // gains none costs no collation.
    void LoadWrittenFile(const std::string& path);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

// The inbreeding calculator over the five-generation pedigree block of an offspring
// record, and the builders of the seven name lists under "Data/ComboBox".
class TInbreed
{
public:
    static constexpr int GenerationCount = 5;
    static constexpr int SlotCount = 32;
    static constexpr int LineCount = 30;   // result lines 1 to 30
    static constexpr int SearchCount = 61; // FindNextCross calls of one horse
    static constexpr std::size_t LineNameLength = 36;
    static constexpr std::size_t LineGenerationOffset = 44; // byte 45 counted from 1

    // The seven list files below "Data/ComboBox".
    static constexpr const char* InbreedFile = "Inbreed.txt";
    static constexpr const char* FatherFile = "Father.txt";
    static constexpr const char* FFatherFile = "FFather.txt";
    static constexpr const char* MFatherFile = "MFather.txt";
    static constexpr const char* BanusiFile = "Banusi.txt";
    static constexpr const char* SeisansyaFile = "Seisansya.txt";
    static constexpr const char* ChokyosiFile = "Chokyosi.txt";

    // readStructure: the store the builders read (null: GetReadStructure()).
    explicit TInbreed(TReadStructure* readStructure = nullptr);
    ~TInbreed();
    TInbreed(const TInbreed&) = delete;
    TInbreed& operator=(const TInbreed&) = delete;

    // --- The calculator ---------------------------------------------------------------
    void ClearPedigree();
    // source: the offspring record from its byte 10 (at least 4484 bytes).
    void LoadPedigree(std::string_view source);
    void FindNextCross(int& counter);
    void DropDerivedCrosses();
    // Steps 1 to 3 for a whole offspring record (4694 bytes): clear, load and the 61
    // searches; when no breeding number repeats, the walks are skipped (same result).
    // Gives the number of crosses (at most 30).
    int FindCrosses(std::string_view sankuRecord);
    // Steps 1 to 4.
    int FindInbreeds(std::string_view sankuRecord);

    const std::string& CrossLine(int i) const { return FLines[static_cast<std::size_t>(i)].CrossLine; }
    const std::string& InbreedLine(int i) const { return FLines[static_cast<std::size_t>(i)].InbreedLine; }
    std::int32_t CrossMark(int generation, int slot) const { return Blood(generation, slot).CrossMark; }
    const _BloodInfo& Blood(int generation, int slot) const
    {
        return FTable[static_cast<std::size_t>(generation)][static_cast<std::size_t>(slot)];
    }
    // The non-empty inbreeding lines 1 to 30 in order. An empty line (a dropped cross)
    // is skipped, not taken as the end, so a kept cross numbered after a dropped one is
    // seen by every user alike.
    std::vector<std::string> InbreedLines() const;
    // The ancestor's name of a line (bytes 1-36, trimmed) and its generation part
    // (from byte 45, e.g. "  4+5(父方)" in CP932).
    static std::string LineName(std::string_view line);
    static std::string_view LineGenerations(std::string_view line);
    // A share in percent as the lines write it: rounded to two decimals, ties to the
    // even one, in its shortest form, "%" appended ("9.38%", "25%").
    static std::string FormatShare(long double share);

    // --- The name lists --------------------------------------------------------------------
    // The yield hook runs per record and per index entry.
    void SetRunHooks(const TRunHooks& hooks) { FHooks = hooks; }
    // The current year Y of the builders; 0 (the default) takes the system date's.
    void SetCurrentYear(int year) { FYear = year; }
    // Each rebuilds its files from the existing lists and the store; 0 when written.
    // An exception passes to the caller, and files not yet written stay as they were.
    int MakeInbreedList();
    int MakeSireLists();
    int MakePersonLists();
    // Builds between BeginListStamp and EndListStamp keep a stamp of what they read: a
    // list whose file is as its last build left it re-reads only the source files that
    // changed since (its names are those of the file and of every source, so the result
    // is that of a full build), and with nothing changed nothing is read or written.
    // EndListStamp(true) saves the stamp once every list is written (false: a build
    // failed, the old stamp stays); a missing, damaged or outdated stamp, another year or
    // a changed list file means a full build.
    void BeginListStamp();
    void EndListStamp(bool save);
    static std::string ListStampPath();
    // The lines of a list file, in file order; none when the file is missing.
    static std::vector<std::string> ReadNameList(std::string_view fileName);
    // The path of a list: the program folder + "/Data/ComboBox/" + the file name; empty
    // for a name with a separator.
    static std::string ComboBoxPath(std::string_view fileName);

private:
    static void SetChildMark(std::array<std::array<_BloodInfo, SlotCount>, GenerationCount>& table, int g, int j);
    bool HasRepeatedNumber() const;
    void TakeSlotsWithoutCrosses();
    int CurrentYear() const;
    TReadStructure* Store() const;
    bool OpenYear(int year);
    void CloseYear();
    // With a stamp, per group of lists built together: the list files are as the group's
    // last build left them, for the same year Y (taken before the build reads).
    bool ListsKept(const char* group, int year, std::initializer_list<const char*> fileNames) const;
    // With a stamp: the files are as the group's last build read them. Notes their state
    // (taken before they are read) for the next stamp either way.
    bool SourceFresh(const char* group, std::initializer_list<std::string> paths);
    void ForgetSource(const char* group, std::initializer_list<std::string> paths);
    void NoteLists(const char* group, int year, std::initializer_list<const char*> fileNames);
    // written: the file is as a build wrote it (see ListsKept).
    void LoadList(TNameList& list, const char* fileName, bool written);
    void WriteLists(std::initializer_list<std::pair<const TNameList*, const char*>> lists);
    // False when the pass could not read every horse it should (no index, unreadable rows).
    bool PersonPass(bool local, int y);

    TReadStructure* FRS;
    TRunHooks FHooks;
    int FYear = 0;
    std::array<std::array<_BloodInfo, SlotCount>, GenerationCount> FTable;
    std::array<_CIInfo, LineCount + 1> FLines;
    std::unique_ptr<TNameList> FList1, FList2, FList3;
    class TListStamp;
    std::unique_ptr<TListStamp> FStamp;
    TStoreFile FYearFile; // the offspring year file being read, read-only
    std::vector<char> FYearBlock; // its records, read a block at a time; also the person pass's rows
};
