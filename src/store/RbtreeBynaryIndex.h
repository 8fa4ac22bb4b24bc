#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/uio.h>

#include "store/Rbtree.h"
#include "store/RbtreeFileIO.h"

struct TRunHooks;

// The entry a position-index tree keeps per record: where the record starts and the
// key fields parsed from its first bytes. Which fields a kind fills is its layout.
struct TIndexEntry
{
    std::int64_t Position; // first byte of the record in the data file
    std::int64_t Id;       // horse id (runners), pedigree number (horses, training)
    std::uint32_t MakeDate;
    std::uint32_t Day;   // race date or training date
    std::uint32_t Code;  // jockey, trainer or owner code
    std::uint16_t Time;  // training time
    std::uint8_t Number; // race number or training centre
    char Kubun;
    char Course[2];
};

// The owner entries of BN and NN also keep the name.
struct TNameIndexEntry : TIndexEntry
{
    char Name[65];
};

enum class TEntryLayout
{
    Race,     // H1, H6, O1 to O6, HR
    RA,       // the race entry with the data kubun
    Runner,   // RA entry and horse id: SE, SD
    Horse,    // UM, NU
    Code,     // KS, CH, NK, NC
    Name,     // BN, NN
    Training, // HC, HD
};

enum class TIndexOrder
{
    Race,             // race date, course, race number
    RunnerByHorse,    // SE: horse id, race date, course, race number
    RunnerByRace,     // SD: race date, course, race number, horse id
    Horse,            // pedigree number
    Code,             // code
    Name,             // code; when both codes are 0, the names
    TrainingByHorse,  // HC: pedigree number, training date, time
    TrainingByCentre, // HD: centre, training date, time, pedigree number
};

enum class TExceptField
{
    None,
    RaceDate,
    MakeDate,
    TrainingDate,
};

struct TBynaryIndexSpec
{
    const char* ClassName;
    std::size_t RecordLength;
    std::size_t HeaderLength; // bytes of each record the key is parsed from
    TEntryLayout Layout;
    TIndexOrder Order;
    bool KubunRule;      // RA, SE, SD: a stored "A" record gives way to any other kubun
    TExceptField Except; // the field BuildIndexExcept tests
    bool MissingTested;  // a missing data file leaves the tree empty instead of raising
    bool Yields;         // lets window messages run after each record copied
};

// Sorts a data file without holding more of it than the budget allows: one entry
// per key (the newest record survives), then the records copied in key order into
// "<file>.sort", which then replaces the data file atomically. A variant leaves out
// the records whose date lies in a range (the deletion of old data).
class TRbtreeBynaryIndex : public TRbtree
{
public:
    explicit TRbtreeBynaryIndex(const TBynaryIndexSpec& spec);

    int Compare(const char* a, const char* b) const override;
    bool OrderKey(const char* block, TOrderKey& key) const override;
    int CompareDate(const char* stored, const char* candidate) const override;
    std::string ClassName() const override { return FSpec.ClassName; }
    const TBynaryIndexSpec& Spec() const { return FSpec; }

    // Fills the tree with one entry per key of the file. A missing file raises
    // (std::runtime_error) unless the kind tests for it.
    void BuildIndex(const std::string& path);
    // The same, leaving out every record whose range field lies in [from, to].
    void BuildIndexExcept(const std::string& path, std::uint32_t from, std::uint32_t to);
    // Copies the records of the entries, in key order, from source to a new
    // destination. 0, or -1 after a failure (logged).
    int SaveSortedJVFile(const std::string& source, const std::string& destination);
    // Builds, copies and replaces. 0 when the data file holds its records in key
    // order afterwards, -1 otherwise (the data file then stays as it was).
    int SortJVFile(const std::string& path);
    // After BuildIndexExcept: writes the remaining records back in key order, or
    // deletes the data file when none remain. 0 or -1.
    int CompactJVFile(const std::string& path);
    std::size_t Count() const { return TRbtree::Count(); }

    // Fills an entry from the first HeaderLength bytes of a record.
    void ParseKey(const char* header, TIndexEntry* entry) const;

    // Where lines of failures go (the running window's log) and the yield hook.
    void SetRunHooks(const TRunHooks* hooks) { SetHooks(hooks); }

protected:
    // Copies one record (walk callback of SaveSortedJVFile).
    void WriteJV(TNode* node);

private:
    void Build(const std::string& path, bool except, std::uint32_t from, std::uint32_t to, bool keep);
    // Fills the entries of count records at out; gives the bytes filled.
    std::size_t AddEntries(const char* records, std::size_t count, std::int64_t firstPosition, bool except,
                           std::uint32_t from, std::uint32_t to, char* out) const;
    std::uint32_t RangeField(const TIndexEntry& e) const;
    int Replace(const std::string& path);
    void Log(const std::string& line) const;

    TBynaryIndexSpec FSpec;
    // The data file held in memory by the last build, when it fitted the budget: in
    // the run's kept buffer, or in one of the tree's own.
    TSortBuffer& FileBuffer();
    void DropFile();
    std::unique_ptr<TSortBuffer> FOwnFile;
    bool FHaveFile = false;
    std::uint64_t FWholeRecords = 0;
    bool FDroppedTail = false;
    std::string FBuiltPath;
    // Streams of SaveSortedJVFile.
    TBlockReader* FInput = nullptr;
    class TReplacingWriter* FSortOutput = nullptr;
    std::vector<char> FRecordBuffer;
    // Records of the file in memory waiting to go out in one gathered write.
    std::vector<struct iovec> FGather;
    void FlushGather();
};
