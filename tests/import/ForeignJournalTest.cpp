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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(work);
        fs::create_directories(work);
        fs::copy(SampleStore::Sample().Root + "/app", program, fs::copy_options::recursive);
        const std::string text = c.Journal();
        ASSERT_EQ(text.find("\t\t"), std::string::npos) << "the store holds what the line names";
        const TStoreSnapshot before = TakeSnapshot(program.string());
        ASSERT_EQ(before.Problems, std::vector<std::string>());
        const std::string journal = (data / "Commit.jnl").string();
        {
            std::ofstream(journal, std::ios::binary) << text;
        }

        const TRun run = Import(program);
        EXPECT_EQ(run.Code, 1);
        EXPECT_NE(run.Errors.find("データファイルを開けませんでした"), std::string::npos) << run.Errors;
        EXPECT_NE(run.Errors.find(journal + " not obeyed"), std::string::npos) << run.Errors;
        TStoreSnapshot after = TakeSnapshot(program.string());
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
