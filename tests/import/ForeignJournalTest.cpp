#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QProcess>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "StoreSnapshot.h"
#include "store/StoreLayout.h"
#include "support/FileBytes.h"
#include "support/SampleStore.h"
#include "support/SealedJournal.h"

namespace fs = std::filesystem;

// A journal left in a store the sample feed filled, read by the import as a user runs
// it: only what a commit writes is obeyed. Every other line (one store file renamed
// onto another, a length of a file no commit cuts, a path through a link) stops the
// import before it writes, says why, and leaves every record where it was.

namespace {

struct TRun
{
    int Code = -1;
    std::string Errors;
};

// A store of the generator's first two days of the sample's span, both services, made
// once: each row of a table copies it (the smallest store that holds every kind).
const SampleStore::TSampleStore& SmallStore()
{
    static const SampleStore::TSampleStore store("hoof-journal-feed-", {"--date", "20240122", "--days", "2"});
    return store;
}

// A row's own copy of the small store, in a work folder emptied first.
void CopySmallStore(const fs::path& work, const fs::path& program)
{
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(SmallStore().Root + "/app", program, fs::copy_options::recursive);
}

TRun Import(const fs::path& program, const std::string& feed = SmallStore().Root + "/feed",
            const char* service = "central")
{
    QProcess p;
    p.start(QString::fromStdString(SampleStore::Tool("hoofimport")),
            {"--program-folder", QString::fromStdString(program.string()), "--feed", QString::fromStdString(feed),
             "--service", service});
    TRun r;
    if (!p.waitForFinished(240000) || p.exitStatus() != QProcess::NormalExit) return r;
    r.Code = p.exitCode();
    r.Errors = p.readAllStandardError().toStdString();
    return r;
}

// The first split file of a folder of the store ("201.DAT" of "SE").
std::string FirstFile(const fs::path& data, const char* folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data / folder))
        if (e.is_regular_file() && e.path().extension() == ".DAT") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : std::string(folder) + "/" + names.front();
}

// The first day file of a folder of day files ("O1/2024/0120.DAT").
std::string FirstDayFile(const fs::path& data, const char* folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(data / folder))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), data).string());
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
}

// The bytes of a file of the store, the first count entries or records of it.
std::string Head(const fs::path& path, std::size_t width, std::size_t count)
{
    return ReadFileBytes(path.string()).substr(0, width * count);
}

// The entries of an index, last first.
std::string Reversed(const fs::path& index, std::size_t width)
{
    const std::string bytes = ReadFileBytes(index.string());
    std::string out;
    for (std::size_t at = bytes.size(); at >= width; at -= width)
        out += bytes.substr(at - width, width);
    return out;
}

// A file's length as the journal writes it.
std::string LengthOf(const fs::path& path)
{
    return std::to_string(fs::file_size(path));
}

// What a snapshot shows of the store's files, without the temporaries a refused journal
// leaves aside.
void DropSetAside(TStoreSnapshot& snap)
{
    std::erase_if(snap.Items, [](const auto& item) {
        return item.first.rfind("file ", 0) == 0 && (item.first.find(".tmp") != std::string::npos);
    });
}

// Every file, link and folder of a program folder's store and its settings, by its path
// below the folder, but the temporaries a refused journal sets aside: a file by its
// inode, size and times of change. A refused journal must leave every one of them
// untouched, which says more than its records being where they were (any write, cut,
// rename or new link shows in the change time) without reading the store again.
std::map<std::string, std::string> StoreFiles(const fs::path& program)
{
    std::map<std::string, std::string> files;
    auto add = [&](const fs::path& path) {
        struct stat st
        {
        };
        std::string what = "gone";
        if (::lstat(path.c_str(), &st) == 0) {
            what = "inode " + std::to_string(st.st_ino);
            // A folder's times move with its names; its files speak for themselves.
            if (!S_ISDIR(st.st_mode))
                what += " size " + std::to_string(st.st_size) + " modified " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec) + " changed " + std::to_string(st.st_ctim.tv_sec) + "." +
                        std::to_string(st.st_ctim.tv_nsec);
        }
        files[fs::relative(path, program).string()] = what;
    };
    for (const auto& e : fs::recursive_directory_iterator(program / "Data"))
        if (e.path().filename().string().find(".tmp") == std::string::npos) add(e.path());
    add(program / "hoofview.ini");
    return files;
}

// The first file in which two states of a store differ, and how; empty when none.
std::string FirstChangedFile(const std::map<std::string, std::string>& before,
                             const std::map<std::string, std::string>& after)
{
    for (const auto& [name, state] : before) {
        const auto it = after.find(name);
        if (it == after.end()) return name + ": missing";
        if (it->second != state) return name + ": " + state + " before, " + it->second + " after";
    }
    for (const auto& item : after)
        if (!before.count(item.first)) return item.first + ": extra";
    return {};
}

// The entries of an index naming the first rows of their data file, in key order.
std::string EntriesOfFirstRows(const fs::path& index, std::size_t width, int rows)
{
    const std::string bytes = ReadFileBytes(index.string());
    std::string out;
    for (std::size_t at = 0; at + width <= bytes.size(); at += width)
        if (std::stoi(bytes.substr(at + width - 10, 8)) < rows) out += bytes.substr(at, width);
    return out;
}

// The entries of a split kind's index but those of one file's tag.
std::string EntriesNotOf(const fs::path& index, std::size_t width, std::size_t tagAt, const std::string& tag)
{
    const std::string bytes = ReadFileBytes(index.string());
    std::string out;
    for (std::size_t at = 0; at + width <= bytes.size(); at += width)
        if (bytes.compare(at + tagAt, tag.size(), tag) != 0) out += bytes.substr(at, width);
    return out;
}

// The next commit's counts temporary with some kinds' counts set (empty: the line goes).
void CountsTemporary(const fs::path& data, const std::vector<std::pair<std::string, std::string>>& set)
{
    const std::string tmp = NextCountsTemporary(data);
    std::string text = ReadFileBytes(tmp), out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at) + 1;
        const std::string line = text.substr(at, end - at);
        at = end;
        bool kept = true;
        for (const auto& [kind, count] : set)
            if (line.rfind(kind + " ", 0) == 0) {
                kept = false;
                if (!count.empty()) out += kind + " " + count + "\n";
            }
        if (kept) out += line;
    }
    WriteFileBytes(tmp, out);
}

// A commit's journal, read to the end, that a cut of one split file's records would follow:
// the index's entries of the file dropped, its counter line at 0 and the counts matched.
std::string SplitFileDropped(const fs::path& data, const char* kind, const char* folder, const char* counter,
                             std::size_t width, std::size_t tagAt, std::size_t tagWidth)
{
    const std::string file = FirstFile(data, folder), tag = file.substr(std::string(folder).size() + 1, tagWidth);
    const std::string index = std::string(folder) + "/" + kind + ".IDX";
    const std::string kept = EntriesNotOf(data / index, width, tagAt, tag);
    WriteFileBytes((data / (index + ".tmp")).string(), kept);
    std::string lines = ReadFileBytes((data / counter).string());
    lines.replace(lines.find(tag), tagWidth + 8, tag + "00000000");
    WriteFileBytes((data / (std::string(counter) + ".tmp")).string(), lines);
    CountsTemporary(data, {{kind, std::to_string(kept.size() / width)}});
    return "R\t" + index + ".tmp\t" + index + "\nR\t" + counter + ".tmp\t" + counter +
           "\nR\tIndexCounts.lst.tmp\tIndexCounts.lst\nL\t" + file + "\t0\n";
}

// A kind's index cut to the entries of its first two rows, its count matched and its
// data cut to them: a journal whose files agree with each other.
std::string CutToTwo(const fs::path& data, const char* kind, const std::string& index, std::size_t width,
                     const std::string& dat, std::size_t record)
{
    WriteFileBytes((data / (index + ".tmp")).string(), EntriesOfFirstRows(data / index, width, 2));
    CountsTemporary(data, {{kind, "2"}});
    return "R\t" + index + ".tmp\t" + index + "\nR\tIndexCounts.lst.tmp\tIndexCounts.lst\nL\t" + dat + "\t" +
           std::to_string(2 * record) + "\n";
}

// The dam index cut to its first two entries, its count set (empty: its line gone).
std::string DamIndexCut(const fs::path& data, const std::string& count)
{
    WriteFileBytes((data / "UM1/UM2.IDX.tmp").string(), Head(data / "UM1/UM2.IDX", IdxLayout::UM2.Width, 2));
    CountsTemporary(data, {{"UM2", count}});
    return "R\tUM1/UM2.IDX.tmp\tUM1/UM2.IDX\nR\tIndexCounts.lst.tmp\tIndexCounts.lst\n";
}

} // namespace

// Every journal of the tables but those marked is written in the commit's own form over
// the store as it stands (its head, the counts file renamed last, its checksum): what is
// refused is refused for what its lines do.
TEST(ForeignJournal, TheImportObeysOnlyWhatACommitWrites)
{
    if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    ASSERT_TRUE(SmallStore().Ready);
    const fs::path work = fs::path(SmallStore().Root) / "journal";
    const fs::path program = work / "app", data = program / "Data", outside = work / "outside.DAT";
    const struct
    {
        const char* Name;
        std::function<std::string()> Journal; // made once the store is in place
        const char* Why = "";                 // what the user is told of it
        bool Sealed = true;                   // written in the commit's own form
        bool Changes = false;                 // changes files in force besides its journal
    } cases[] = {
        {"the runners' file renamed onto the races",
         [&] { return "R\t" + FirstFile(data, "SE") + "\tRA/RA.DAT\nE\n"; }},
        {"a day's runners renamed onto the local horses",
         [&] { return "R\t" + FirstFile(data, "SD") + "\tNU1/NU.DAT\nE\n"; }},
        {"the races renamed onto their index", [] { return std::string("R\tRA/RA.DAT\tRA/RA.IDX\nE\n"); }},
        {"the counts renamed onto the race index, then a cut it would allow",
         [] { return "R\tIndexCounts.lst\tRA/RA.IDX\nL\tRA/RA.DAT\t" + std::to_string(2 * StoreWidth::RA) + "\nE\n"; }},
        {"a day's odds emptied", [&] { return "L\t" + FirstDayFile(data, "O1") + "\t0\nE\n"; }},
        {"a master cut inside its first record", [] { return std::string("L\tBR1/BR.DAT\t100\nE\n"); }},
        {"the race index emptied", [] { return std::string("L\tRA/RA.IDX\t0\nE\n"); }},
        {"the races cut to their first record",
         [] { return "L\tRA/RA.DAT\t" + std::to_string(StoreWidth::RA) + "\nE\n"; }},
        {"a runners' file through a link beside its folder",
         [&] {
             fs::create_directory_symlink("SE", data / "SEL");
             return "L\tSEL/" + FirstFile(data, "SE").substr(3) + "\t0\nE\n";
         },
         "", true, true},
        {"the runners' folder a link to its moved files",
         [&] {
             fs::rename(data / "SE", data / "SE.moved");
             fs::create_directory_symlink("SE.moved", data / "SE");
             return "L\t" + FirstFile(data, "SE.moved").replace(0, 8, "SE") + "\t0\nE\n";
         },
         "", true, true},
        {"the local horses a second name of a file outside",
         [&] {
             fs::create_hard_link(data / "NU1/NU.DAT", outside);
             return std::string("L\tNU1/NU.DAT\t0\nE\n");
         },
         "", true, true},
        // Journals of the commit's own form whose temporaries no commit wrote.
        {"a race index of two entries, and the races cut to them",
         [&] {
             WriteFileBytes((data / "RA/RA.IDX.tmp").string(), Head(data / "RA/RA.IDX", IdxLayout::RA.Width, 2));
             return "R\tRA/RA.IDX.tmp\tRA/RA.IDX\nL\tRA/RA.DAT\t" + std::to_string(2 * StoreWidth::RA) + "\nE\n";
         },
         "entries where the counts say"},
        {"a race index with every entry in reverse order",
         [&] {
             WriteFileBytes((data / "RA/RA.IDX.tmp").string(), Reversed(data / "RA/RA.IDX", IdxLayout::RA.Width));
             return "R\tRA/RA.IDX.tmp\tRA/RA.IDX\nL\tRA/RA.DAT\t" + LengthOf(data / "RA/RA.DAT") + "\nE\n";
         },
         "is out of key order"},
        {"an empty counter of the runners, and their first file emptied",
         [&] {
             WriteFileBytes((data / "SE/SEMaxRow.IDX.tmp").string(), "");
             return "R\tSE/SEMaxRow.IDX.tmp\tSE/SEMaxRow.IDX\nL\t" + FirstFile(data, "SE") + "\t0\nE\n";
         },
         "counts none of the"},
        {"an empty counter of the day runners, and their first file emptied",
         [&] {
             WriteFileBytes((data / "SD/SDMaxRow.IDX.tmp").string(), "");
             return "R\tSD/SDMaxRow.IDX.tmp\tSD/SDMaxRow.IDX\nL\t" + FirstFile(data, "SD") + "\t0\nE\n";
         },
         "counts none of the"},
        {"the horses replaced by a hundred in an import's journal",
         [&] {
             WriteFileBytes((data / "UM1/UM.DAT.tmp").string(), Head(data / "UM1/UM.DAT", StoreWidth::UM, 100));
             return std::string("R\tUM1/UM.DAT.tmp\tUM1/UM.DAT\nE\n");
         },
         "only an update replaces whole"},
        {"the local horses replaced by a hundred in an import's journal",
         [&] {
             WriteFileBytes((data / "NU1/NU.DAT.tmp").string(), Head(data / "NU1/NU.DAT", StoreWidth::NU, 100));
             return std::string("R\tNU1/NU.DAT.tmp\tNU1/NU.DAT\nE\n");
         },
         "only an update replaces whole"},
        {"the horses replaced by a hundred in an update's journal, their index left",
         [&] {
             WriteFileBytes((data / "UM1/UM.DAT.tmp").string(), Head(data / "UM1/UM.DAT", StoreWidth::UM, 100));
             return std::string("U\nR\tUM1/UM.DAT.tmp\tUM1/UM.DAT\nE\n");
         },
         "UM1/UM.DAT.tmp does not agree"},
        {"an empty offspring year file",
         [&] {
             const std::string year = FirstFile(data, "SK1");
             WriteFileBytes((data / (year + ".tmp")).string(), "");
             return "R\t" + year + ".tmp\t" + year + "\nE\n";
         },
         "only an update replaces whole"},
        {"an empty offspring year file in an update's journal",
         [&] {
             const std::string year = FirstFile(data, "SK1");
             WriteFileBytes((data / (year + ".tmp")).string(), "");
             return "U\nR\t" + year + ".tmp\t" + year + "\nE\n";
         },
         "does not agree"},
        {"one rename named twice",
         [&] {
             fs::copy_file(data / "RA/RA.IDX", data / "RA/RA.IDX.tmp");
             return std::string("R\tRA/RA.IDX.tmp\tRA/RA.IDX\nR\tRA/RA.IDX.tmp\tRA/RA.IDX\nE\n");
         },
         "names RA/RA.IDX.tmp a second time"},
        {"a file named by a rename and a length",
         [&] {
             return "L\tRA/RA.DAT\t" + LengthOf(data / "RA/RA.DAT") + "\nL\tRA/RA.DAT\t" +
                    LengthOf(data / "RA/RA.DAT") + "\nE\n";
         },
         "names RA/RA.DAT a second time"},
        {"a reference-time file of one byte",
         [&] {
             fs::create_directories(data / "KijunTime");
             WriteFileBytes((data / "KijunTime/2020.DAT.tmp").string(), "x");
             return std::string("R\tKijunTime/2020.DAT.tmp\tKijunTime/2020.DAT\nE\n");
         },
         "only an update replaces whole"},
        {"a journal of 1,100 harmless lines",
         [] {
             std::string text;
             // Offspring years the store holds none of: each line alone cuts nothing.
             for (int year = 0; year < 1000; ++year)
                 text += "L\tSK1/" + std::to_string(10000 + year).substr(1) + ".DAT\t0\n";
             for (int year = 1900; year < 2000; ++year)
                 text += "L\tSK1/" + std::to_string(year) + ".DAT\t0\n";
             return text + "E\n";
         },
         "more than 1000 lines"},
        // A commit only adds: files that agree with each other, in a journal of the
        // commit's own form, still may not leave less than the store holds.
        {"the races cut to two, their index and count with them",
         [&] { return CutToTwo(data, "RA", "RA/RA.IDX", IdxLayout::RA.Width, "RA/RA.DAT", StoreWidth::RA); },
         "would leave the count of RA at 2"},
        {"the payouts cut to two, their index and count with them",
         [&] { return CutToTwo(data, "HR", "HR/HR.IDX", IdxLayout::HR.Width, "HR/HR.DAT", StoreWidth::HR); },
         "would leave the count of HR at 2"},
        {"the horses cut to two, their index and count with them",
         [&] { return CutToTwo(data, "UM", "UM1/UM.IDX", IdxLayout::UM.Width, "UM1/UM.DAT", StoreWidth::UM); }},
        {"the local horses cut to two, their index and count with them",
         [&] { return CutToTwo(data, "NU", "NU1/NU.IDX", IdxLayout::NU.Width, "NU1/NU.DAT", StoreWidth::NU); }},
        {"the breeding horses cut to two, their index and count with them",
         [&] { return CutToTwo(data, "HN", "HN1/HN.IDX", IdxLayout::HN.Width, "HN1/HN.DAT", StoreWidth::HN); },
         "would leave the count of HN at 2"},
        {"a runners' file emptied, its entries, counter line and count with it",
         [&] { return SplitFileDropped(data, "SE", "SE", "SE/SEMaxRow.IDX", IdxLayout::SE.Width, 24, 3); },
         "would leave the count of SE at"},
        {"a day runners' file emptied, its entries, counter line and count with it",
         [&] { return SplitFileDropped(data, "SD", "SD", "SD/SDMaxRow.IDX", IdxLayout::SD.Width, 24, 3); },
         "would leave the count of SD at"},
        {"an offspring year emptied, its entries, counter line and count with it",
         [&] { return SplitFileDropped(data, "SK", "SK1", "SK1/SKMaxRow.IDX", IdxLayout::SK.Width, 10, 4); },
         "would leave the count of SK at"},
        {"the dam index cut to two entries, its count with it", [&] { return DamIndexCut(data, "2"); },
         "would leave the count of UM2 at 2"},
        {"the local dam index cut to two entries",
         [&] {
             WriteFileBytes((data / "NU1/NU2.IDX.tmp").string(), Head(data / "NU1/NU2.IDX", IdxLayout::NU2.Width, 2));
             return std::string("R\tNU1/NU2.IDX.tmp\tNU1/NU2.IDX\n");
         },
         "NU1/NU2.IDX.tmp does not agree"},
        {"the dam index cut to two entries, its count line gone", [&] { return DamIndexCut(data, ""); },
         "would leave the count of UM2 at none"},
        {"a counter line of the runners lowered",
         [&] {
             std::string lines = ReadFileBytes((data / "SE/SEMaxRow.IDX").string());
             lines.replace(3, 8, "00000000");
             WriteFileBytes((data / "SE/SEMaxRow.IDX.tmp").string(), lines);
             return std::string("R\tSE/SEMaxRow.IDX.tmp\tSE/SEMaxRow.IDX\n");
         },
         "where SE/SEMaxRow.IDX counts"},
        {"a counts temporary lowering the races alone, blamed on itself",
         [&] {
             CountsTemporary(data, {{"RA", "2"}});
             return "R\tIndexCounts.lst.tmp\tIndexCounts.lst\nL\tRA/RA.DAT\t" + LengthOf(data / "RA/RA.DAT") + "\n";
         },
         "IndexCounts.lst.tmp does not agree with RA/RA.IDX"},
        // Journals that do not prove they are this store's own.
        {"a journal of the older form, its files agreeing, a cut they allow",
         [&] {
             WriteFileBytes((data / "RA/RA.IDX.tmp").string(),
                            EntriesOfFirstRows(data / "RA/RA.IDX", IdxLayout::RA.Width, 2));
             WriteFileBytes((data / "IndexCounts.lst.tmp").string(), "RA 2\n");
             return "R\tRA/RA.IDX.tmp\tRA/RA.IDX\nR\tIndexCounts.lst.tmp\tIndexCounts.lst\nL\tRA/RA.DAT\t" +
                    std::to_string(2 * StoreWidth::RA) + "\nE\n";
         },
         "names no store state", false},
        {"an update's journal of the older form replacing the horses",
         [&] {
             WriteFileBytes((data / "UM1/UM.DAT.tmp").string(), Head(data / "UM1/UM.DAT", StoreWidth::UM, 100));
             return std::string("U\nR\tUM1/UM.DAT.tmp\tUM1/UM.DAT\nE\n");
         },
         "names no store state", false},
        {"a journal altered after it was written",
         [&] {
             std::string text = SealedJournal(data, "L\tRA/RA.DAT\t" + LengthOf(data / "RA/RA.DAT") + "\n");
             text.replace(text.find("\t" + LengthOf(data / "RA/RA.DAT")), 2, "\t0");
             return text;
         },
         "checksum does not match", false},
        {"a journal written before the store's last commit",
         [&] {
             const std::string text = SealedJournal(data, "L\tRA/RA.DAT\t" + LengthOf(data / "RA/RA.DAT") + "\n");
             // Two later commits of the same counts.
             const std::string counts = ReadFileBytes((data / "IndexCounts.lst").string());
             WriteFileBytes((data / "IndexCounts.lst").string(),
                            "Commit " + std::to_string(TCommitJournal::GenerationOf(counts) + 2) + "\n" +
                                counts.substr(counts.find('\n') + 1));
             return text;
         },
         "written for an older state of the store", false},
        {"a journal whose counts temporary is not the one it names",
         [&] {
             const std::string text = SealedJournal(data, "");
             std::string tmp = ReadFileBytes((data / "IndexCounts.lst.tmp").string());
             WriteFileBytes((data / "IndexCounts.lst.tmp").string(), tmp + "XX 1\n");
             return text;
         },
         "is not the counts file the journal names", false},
        {"a temporary left beside a journal whose renames are done",
         [&] {
             fs::copy_file(data / "RA/RA.IDX", data / "RA/RA.IDX.tmp");
             const std::string text = SealedJournal(data, "R\tRA/RA.IDX.tmp\tRA/RA.IDX\n");
             fs::rename(data / "IndexCounts.lst.tmp", data / "IndexCounts.lst");
             return text;
         },
         "yet the counts file renamed after it is in place", false},
        {"a journal longer than any commit writes",
         [] {
             std::string text;
             while (text.size() < 300 * 1024)
                 text += "R\tRA/RA.IDX.tmp\tRA/RA.IDX\n";
             return text + "E\n";
         },
         "longer than any commit writes"},
    };
    ASSERT_EQ(TakeSnapshot(SmallStore().Root + "/app").Problems, std::vector<std::string>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        CopySmallStore(work, program);
        std::string text = c.Journal();
        if (c.Sealed) text = text.ends_with("E\n") ? SealedIfWhole(data, text) : SealedJournal(data, text);
        ASSERT_EQ(text.find("\t\t"), std::string::npos) << "the store holds what the line names";
        // The store as copied, but where a row changes it first.
        if (c.Changes) {
            ASSERT_EQ(TakeSnapshot(program.string()).Problems, std::vector<std::string>());
        }
        const auto before = StoreFiles(program);
        const std::string journal = (data / "Commit.jnl").string();
        {
            std::ofstream(journal, std::ios::binary) << text;
        }

        const TRun run = Import(program);
        EXPECT_EQ(run.Code, 1);
        EXPECT_NE(run.Errors.find("データファイルを開けませんでした"), std::string::npos) << run.Errors;
        EXPECT_NE(run.Errors.find(journal + " not obeyed"), std::string::npos) << run.Errors;
        EXPECT_NE(run.Errors.find(c.Why), std::string::npos) << run.Errors;
        auto after = StoreFiles(program);
        EXPECT_EQ(after.erase("Data/Commit.jnl.rejected"), 1u) << "the journal kept aside";
        EXPECT_EQ(FirstChangedFile(before, after), "") << "every record where it was";
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_TRUE(fs::exists(journal + ".rejected"));
        if (fs::exists(outside)) {
            EXPECT_EQ(fs::file_size(outside), fs::file_size(data / "NU1/NU.DAT"));
        }
    }
    // The journal kept aside, the next import runs as over a store without one.
    const TRun next = Import(program);
    EXPECT_EQ(next.Code, 0) << next.Errors;
    EXPECT_EQ(TakeSnapshot(program.string()).Problems, std::vector<std::string>());
}

// A length whose committed sources are missing or disagree (the index or a row counter
// gone, a year's counter line gone, the counts file gone) is no licence to cut: the
// import cuts nothing, says so, rebuilds the kind from its data, and every record stays.
TEST(ForeignJournal, ALengthNoCommittedSourceVouchesForCutsNothing)
{
    if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    ASSERT_TRUE(SmallStore().Ready);
    const fs::path work = fs::path(SmallStore().Root) / "unvouched";
    const fs::path program = work / "app", data = program / "Data";
    // Removes the year's line of a row counter ("SK1/SKMaxRow.IDX", "2019").
    auto dropLine = [&](const char* counter, const std::string& tag) {
        const std::string text = ReadFileBytes((data / counter).string());
        std::string kept;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at) + 1;
            if (text.compare(at, tag.size(), tag) != 0) kept += text.substr(at, end - at);
            at = end;
        }
        WriteFileBytes((data / counter).string(), kept);
    };
    const struct
    {
        const char* Name;
        std::function<std::string()> Journal;
    } cases[] = {
        {"the race index gone",
         [&] {
             fs::remove(data / "RA/RA.IDX");
             return std::string("L\tRA/RA.DAT\t0\nE\n");
         }},
        {"the counts gone",
         [&] {
             fs::remove(data / "IndexCounts.lst");
             return std::string("L\tRA/RA.DAT\t0\nE\n");
         }},
        {"the runners' counter gone",
         [&] {
             fs::remove(data / "SE/SEMaxRow.IDX");
             return "L\t" + FirstFile(data, "SE") + "\t0\nE\n";
         }},
        {"the offspring year's counter line gone",
         [&] {
             const std::string year = FirstFile(data, "SK1");
             dropLine("SK1/SKMaxRow.IDX", year.substr(4, 4));
             return "L\t" + year + "\t0\nE\n";
         }},
        {"the horse index gone, two lengths",
         [&] {
             fs::remove(data / "UM1/UM.IDX");
             return "L\tUM1/UM.DAT\t0\nL\tRA/RA.DAT\t" + LengthOf(data / "RA/RA.DAT") + "\nE\n";
         }},
    };
    const TStoreSnapshot undamaged = TakeSnapshot(SmallStore().Root + "/app");
    ASSERT_EQ(undamaged.Problems, std::vector<std::string>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        CopySmallStore(work, program);
        const std::string text = SealedIfWhole(data, c.Journal());
        WriteFileBytes((data / "Commit.jnl").string(), text);
        TStoreSnapshot before = undamaged;
        if (!fs::exists(data / "IndexCounts.lst")) before.Items.erase("file Data/IndexCounts.lst");

        const TRun run = Import(program);
        EXPECT_EQ(run.Code, 0) << run.Errors;
        EXPECT_NE(run.Errors.find("not cut to 0 bytes"), std::string::npos) << run.Errors;
        EXPECT_NE(run.Errors.find("flagged for rebuild"), std::string::npos) << run.Errors;
        EXPECT_FALSE(fs::exists(data / "Commit.jnl"));
        // The counts file is written anew where a case took it away.
        auto after = [&] {
            TStoreSnapshot snap = TakeSnapshot(program.string());
            if (!before.Items.count("file Data/IndexCounts.lst")) snap.Items.erase("file Data/IndexCounts.lst");
            return snap;
        };
        EXPECT_EQ(FirstDifference(before, after()), "") << "every record where it was";
        // The next import reaches the same store.
        const TRun next = Import(program);
        EXPECT_EQ(next.Code, 0) << next.Errors;
        EXPECT_EQ(FirstDifference(before, after()), "");
    }
}

// The realistic form of a foreign journal: an import over an older state of the store
// crashed in its renames, and its journal and temporaries came back with a partial
// restore into the store grown since. They belong to no commit of this store: the import
// sets them aside and says so, every record since stays, and the next import reaches the
// store as it would have been without them.
TEST(ForeignJournal, AnOlderImportsJournalCarriedIntoANewerStoreCutsNothing)
{
    if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    ASSERT_TRUE(SmallStore().Ready);
    ASSERT_TRUE(SampleStore::Sample().Ready);
    const fs::path work = fs::path(SmallStore().Root) / "carried";
    const fs::path program = work / "app", data = program / "Data", carried = work / "carried";
    fs::remove_all(work);
    fs::create_directories(carried);
    fs::copy(SmallStore().Root + "/app", program, fs::copy_options::recursive);
    // The older import's commit, cut off after its journal: every index and counter it
    // replaces, the lengths of its data files, over the older store.
    std::string body;
    for (const char* file : {"RA/RA.IDX", "HR/HR.IDX", "UM1/UM.IDX", "UM1/UM2.IDX", "SE/SE.IDX", "SE/SEMaxRow.IDX",
                             "SK1/SK.IDX", "SK1/SKMaxRow.IDX"}) {
        fs::copy_file(data / file, data / (std::string(file) + ".tmp"));
        body += "R\t" + std::string(file) + ".tmp\t" + file + "\n";
    }
    for (const std::string& file : {std::string("RA/RA.DAT"), std::string("HR/HR.DAT"), std::string("UM1/UM.DAT"),
                                    FirstFile(data, "SE"), FirstFile(data, "SK1")})
        body += "L\t" + file + "\t" + LengthOf(data / file) + "\n";
    const std::string journal = SealedJournal(data, body);
    std::vector<std::string> leftovers = {"Commit.jnl", "IndexCounts.lst.tmp"};
    for (const auto& e : fs::recursive_directory_iterator(data))
        if (e.path().extension() == ".tmp" && e.path().filename() != "IndexCounts.lst.tmp")
            leftovers.push_back(fs::relative(e.path(), data).string());
    WriteFileBytes((data / "Commit.jnl").string(), journal);
    auto move = [&](const fs::path& from, const fs::path& to) {
        for (const std::string& rel : leftovers) {
            fs::create_directories((to / rel).parent_path());
            fs::rename(from / rel, to / rel);
        }
    };
    move(data, carried);
    // The store grows by a later week, central and local.
    for (const char* service : {"central", "local"}) {
        const TRun run = Import(program, SampleStore::Sample().Root + "/feed", service);
        ASSERT_EQ(run.Code, 0) << run.Errors;
    }
    const TStoreSnapshot undamaged = TakeSnapshot(program.string());
    ASSERT_EQ(undamaged.Problems, std::vector<std::string>());
    move(carried, data);

    const TRun run = Import(program, SampleStore::Sample().Root + "/feed");
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Errors.find("written for an older state of the store"), std::string::npos) << run.Errors;
    EXPECT_TRUE(fs::exists(data / "Commit.jnl.rejected"));
    for (const std::string& rel : leftovers)
        EXPECT_FALSE(fs::exists(data / rel)) << rel << " set aside";
    TStoreSnapshot after = TakeSnapshot(program.string());
    DropSetAside(after);
    after.Items.erase("file Data/Commit.jnl.rejected");
    EXPECT_EQ(FirstDifference(undamaged, after), "") << "every record since the older state stays";
    for (const char* service : {"central", "local"}) {
        const TRun next = Import(program, SampleStore::Sample().Root + "/feed", service);
        EXPECT_EQ(next.Code, 0) << next.Errors;
    }
    TStoreSnapshot next = TakeSnapshot(program.string());
    DropSetAside(next);
    next.Items.erase("file Data/Commit.jnl.rejected");
    EXPECT_EQ(FirstDifference(undamaged, next), "");
}

// An index or counter changed behind the store's back (not through a journal) is found
// by the check before the next import and rebuilt from its data: a dam index cut short,
// an index out of key order, a year's counter line taken away with its entries and the
// counts matched. Nothing committed is cut, and the store comes back whole.
TEST(ForeignJournal, AnIndexChangedBehindTheStoresBackIsRebuiltNotTrusted)
{
    if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    ASSERT_TRUE(SmallStore().Ready);
    const fs::path work = fs::path(SmallStore().Root) / "behind";
    const fs::path program = work / "app", data = program / "Data";
    const struct
    {
        const char* Name;
        const char* Service;
        std::function<void()> Change;
        const char* Flag;
    } cases[] = {
        {"the dam index cut to two entries", "central",
         [&] { WriteFileBytes((data / "UM1/UM2.IDX").string(), Head(data / "UM1/UM2.IDX", IdxLayout::UM2.Width, 2)); },
         "index UM flagged"},
        {"the local dam index cut to two entries", "local",
         [&] { WriteFileBytes((data / "NU1/NU2.IDX").string(), Head(data / "NU1/NU2.IDX", IdxLayout::NU2.Width, 2)); },
         "index NU flagged"},
        {"the race index in reverse order", "central",
         [&] { WriteFileBytes((data / "RA/RA.IDX").string(), Reversed(data / "RA/RA.IDX", IdxLayout::RA.Width)); },
         "index RA flagged"},
        {"the day runners' index in reverse order", "local",
         [&] { WriteFileBytes((data / "SD/SD.IDX").string(), Reversed(data / "SD/SD.IDX", IdxLayout::SD.Width)); },
         "index SD flagged"},
        {"an offspring year's counter line and entries gone, the counts matched", "central",
         [&] {
             const std::string year = FirstFile(data, "SK1").substr(4, 4);
             std::string lines = ReadFileBytes((data / "SK1/SKMaxRow.IDX").string());
             lines.erase(lines.find(year), 14);
             WriteFileBytes((data / "SK1/SKMaxRow.IDX").string(), lines);
             const std::string kept = EntriesNotOf(data / "SK1/SK.IDX", IdxLayout::SK.Width, 10, year);
             WriteFileBytes((data / "SK1/SK.IDX").string(), kept);
             std::string counts = ReadFileBytes((data / "IndexCounts.lst").string());
             const std::size_t at = counts.find("\nSK ") + 4;
             counts.replace(at, counts.find('\n', at) - at, std::to_string(kept.size() / IdxLayout::SK.Width));
             WriteFileBytes((data / "IndexCounts.lst").string(), counts);
         },
         "index SK flagged"},
    };
    const TStoreSnapshot undamaged = TakeSnapshot(SmallStore().Root + "/app");
    ASSERT_EQ(undamaged.Problems, std::vector<std::string>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        CopySmallStore(work, program);
        c.Change();

        const TRun run = Import(program, SmallStore().Root + "/feed", c.Service);
        EXPECT_EQ(run.Code, 0) << run.Errors;
        EXPECT_NE(run.Errors.find(c.Flag), std::string::npos) << run.Errors;
        EXPECT_EQ(run.Errors.find("cut back"), std::string::npos) << run.Errors;
        EXPECT_EQ(FirstDifference(undamaged, TakeSnapshot(program.string())), "") << "the store whole again";
    }
}
