#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QProcess>

#include <gtest/gtest.h>

#include "StoreSnapshot.h"
#include "store/StoreLayout.h"
#include "support/FileBytes.h"
#include "support/SampleStore.h"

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

TRun Import(const fs::path& program)
{
    QProcess p;
    p.start(QString::fromStdString(SampleStore::Tool("hoofimport")),
            {"--program-folder", QString::fromStdString(program.string()), "--feed",
             QString::fromStdString(SampleStore::Sample().Root + "/feed"), "--service", "central"});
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

} // namespace

TEST(ForeignJournal, TheImportObeysOnlyWhatACommitWrites)
{
    if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    ASSERT_TRUE(SampleStore::Sample().Ready);
    const fs::path work = fs::path(SampleStore::Sample().Root) / "journal";
    const fs::path program = work / "app", data = program / "Data", outside = work / "outside.DAT";
    const struct
    {
        const char* Name;
        std::function<std::string()> Journal; // made once the store is in place
        const char* Why = "";                 // what the user is told of it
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
         }},
        {"the runners' folder a link to its moved files",
         [&] {
             fs::rename(data / "SE", data / "SE.moved");
             fs::create_directory_symlink("SE.moved", data / "SE");
             return "L\t" + FirstFile(data, "SE.moved").replace(0, 8, "SE") + "\t0\nE\n";
         }},
        {"the local horses a second name of a file outside",
         [&] {
             fs::create_hard_link(data / "NU1/NU.DAT", outside);
             return std::string("L\tNU1/NU.DAT\t0\nE\n");
         }},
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
        {"a journal longer than any commit writes",
         [] {
             std::string text;
             while (text.size() < 300 * 1024)
                 text += "R\tRA/RA.IDX.tmp\tRA/RA.IDX\n";
             return text + "E\n";
         },
         "longer than any commit writes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(work);
        fs::create_directories(work);
        fs::copy(SampleStore::Sample().Root + "/app", program, fs::copy_options::recursive);
        const std::string text = c.Journal();
        ASSERT_EQ(text.find("\t\t"), std::string::npos) << "the store holds what the line names";
        TStoreSnapshot before = TakeSnapshot(program.string());
        ASSERT_EQ(before.Problems, std::vector<std::string>());
        DropSetAside(before);
        const std::string journal = (data / "Commit.jnl").string();
        {
            std::ofstream(journal, std::ios::binary) << text;
        }

        const TRun run = Import(program);
        EXPECT_EQ(run.Code, 1);
        EXPECT_NE(run.Errors.find("データファイルを開けませんでした"), std::string::npos) << run.Errors;
        EXPECT_NE(run.Errors.find(journal + " not obeyed"), std::string::npos) << run.Errors;
        EXPECT_NE(run.Errors.find(c.Why), std::string::npos) << run.Errors;
        TStoreSnapshot after = TakeSnapshot(program.string());
        DropSetAside(after);
        EXPECT_EQ(after.Items.erase("file Data/Commit.jnl.rejected"), 1u) << "the journal kept aside";
        EXPECT_EQ(FirstDifference(before, after), "") << "every record where it was";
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
    ASSERT_TRUE(SampleStore::Sample().Ready);
    const fs::path work = fs::path(SampleStore::Sample().Root) / "unvouched";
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(work);
        fs::create_directories(work);
        fs::copy(SampleStore::Sample().Root + "/app", program, fs::copy_options::recursive);
        const TStoreSnapshot undamaged = TakeSnapshot(program.string());
        ASSERT_EQ(undamaged.Problems, std::vector<std::string>());
        const std::string text = c.Journal();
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
