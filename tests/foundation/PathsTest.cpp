/*
 * Checks how data file paths are built from fixed names and keys, and how the file helpers create,
 * count, measure, list and delete. Each test works in a temporary program folder, below which the
 * builders place their paths. Keys are cut to the digits a path needs, and a key that does not fit
 * gives an empty path. The deletion test replaces the move to the trash with a recorder that can
 * refuse or accept, so both ways of removing a folder are seen.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/ClassErrorLog.h"
#include "foundation/UnitGeneral.h"
#include "support/TempProgramFolder.h"

namespace fs = std::filesystem;

namespace {

// Creates the parent folders as needed and replaces earlier contents; without bytes the file ends
// up empty.
void Touch(const std::string& path, const std::string& bytes = std::string())
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // The empty braces are the end iterator. A file that cannot be opened reads as an empty
    // string, the same as an empty file.
    return {std::istreambuf_iterator<char>(f), {}};
}

// Keeps the user's trash out of the tests and records what was sent there.
struct TTrashRecorder
{
    std::vector<std::string> paths;
    // While false the trash refuses, which makes the caller fall back on removing the folder
    // itself.
    bool accept = false;
    TTrashRecorder()
    {
        // The function holds this, so the destructor has to unset it before the recorder is gone.
        SetMoveToTrashFunc([this](const std::string& p) {
            paths.push_back(p);
            if (accept) fs::remove_all(p);
            return accept;
        });
    }
    ~TTrashRecorder() { SetMoveToTrashFunc(nullptr); }
};

} // namespace

TEST(Paths, FixedBuildersLieBelowTheProgramFolder)
{
    TTempProgramFolder folder;
    struct Case
    {
        std::string (*builder)();
        const char* rel;
    };
    // Folder and file names do not always match: some folders carry a trailing 1 that the file
    // name lacks, as in UM1/UM.DAT, so each path is spelled out rather than derived.
    const Case cases[] = {
        {GetRADatPath, "Data/RA/RA.DAT"},
        {GetRAIdxPath, "Data/RA/RA.IDX"},
        {GetSEIdxPath, "Data/SE/SE.IDX"},
        {GetSEMaxRowIdxPath, "Data/SE/SEMaxRow.IDX"},
        {GetSDIdxPath, "Data/SD/SD.IDX"},
        {GetSDMaxRowIdxPath, "Data/SD/SDMaxRow.IDX"},
        {GetHRDatPath, "Data/HR/HR.DAT"},
        {GetHRIdxPath, "Data/HR/HR.IDX"},
        {GetUMDatPath, "Data/UM1/UM.DAT"},
        {GetUMIdxPath, "Data/UM1/UM.IDX"},
        {GetUM2IdxPath, "Data/UM1/UM2.IDX"},
        {GetKSDatPath, "Data/KS/KS.DAT"},
        {GetCHDatPath, "Data/CH/CH.DAT"},
        {GetBRDatPath, "Data/BR1/BR.DAT"},
        {GetBNDatPath, "Data/BN/BN.DAT"},
        {GetHNDatPath, "Data/HN1/HN.DAT"},
        {GetHNIdxPath, "Data/HN1/HN.IDX"},
        {GetSKIdxPath, "Data/SK1/SK.IDX"},
        {GetSKMaxRowIdxPath, "Data/SK1/SKMaxRow.IDX"},
        {GetBTDatPath, "Data/BT1/BT.DAT"},
        {GetNUDatPath, "Data/NU1/NU.DAT"},
        {GetNUIdxPath, "Data/NU1/NU.IDX"},
        {GetNU2IdxPath, "Data/NU1/NU2.IDX"},
        {GetHSDatPath, "Data/HS1/HS.DAT"},
        {GetNKDatPath, "Data/NK/NK.DAT"},
        {GetNCDatPath, "Data/NC/NC.DAT"},
        {GetNBDatPath, "Data/NB1/NB.DAT"},
        {GetNNDatPath, "Data/NN/NN.DAT"},
        {GetTKDatPath, "Data/TK/TK.DAT"},
        {GetWFDatPath, "Data/WF/WF.DAT"},
        {GetJGDatPath, "Data/JG/JG.DAT"},
        {GetRCDatPath, "Data/RC/RC.DAT"},
        {GetYSDatPath, "Data/YS/YS.DAT"},
        {GetHYDatPath, "Data/HY/HY.DAT"},
        {GetCSDatPath, "Data/CS/CS.DAT"},
        {GetNRDatPath, "Data/NR/NR.DAT"},
        {GetNSDatPath, "Data/NS/NS.DAT"},
        {GetCheckDatPath, "Data/Check Horse/Check.DAT"},
        {GetCheckTypeDatPath, "Data/Check Horse/CheckType.DAT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.builder(), folder / c.rel);
}

TEST(Paths, KeyedBuildersTakeDigitsOfTheirWidth)
{
    TTempProgramFolder folder;
    struct Case
    {
        std::string (*builder)(std::string_view);
        const char* key;
        const char* rel; // empty: refused
    };
    // Builders differ in how much of the key they use. GetSEDatPath takes three digits, so
    // "2015104321" gives 201.DAT; the dated ones split eight, so "20240505" gives 2024/0505.DAT,
    // and GetO6DatPath ignores what follows them in "202405050511". GetSKDatPath accepts digits
    // after the year, while GetHCDatPath refuses the five digits of "20191".
    const Case cases[] = {
        {GetSEDatPath, "2015104321", "Data/SE/201.DAT"},
        {GetSEDatPath, "201", "Data/SE/201.DAT"},
        {GetSDDatPath, "20240505", "Data/SD/202.DAT"},
        {GetSKDatPath, "2019", "Data/SK1/2019.DAT"},
        {GetSKDatPath, "20191234", "Data/SK1/2019.DAT"},
        {GetHCDatPath, "2019", "Data/HC/2019.DAT"},
        {GetHDDatPath, "20240505", "Data/HD/2024/0505.DAT"},
        {GetDMDatPath, "20240505", "Data/DM/2024/0505.DAT"},
        {GetTMDatPath, "20240505", "Data/TM/2024/0505.DAT"},
        {GetH1DatPath, "20240505", "Data/H1/2024/0505.DAT"},
        {GetH6DatPath, "20240505", "Data/H6/2024/0505.DAT"},
        {GetO1DatPath, "20240505", "Data/O1/2024/0505.DAT"},
        {GetO2DatPath, "20240505", "Data/O2/2024/0505.DAT"},
        {GetO3DatPath, "20240505", "Data/O3/2024/0505.DAT"},
        {GetO4DatPath, "20240505", "Data/O4/2024/0505.DAT"},
        {GetO5DatPath, "20240505", "Data/O5/2024/0505.DAT"},
        {GetO6DatPath, "202405050511", "Data/O6/2024/0505.DAT"},
        {GetUmaSignDatPath, "20240505", "Data/UmaSign/2024/0505.DAT"},
        {GetKijunTimeDatPath, "2024", "Data/KijunTime/2024.DAT"},
        {GetTempKijunTimeDatPath, "2024", "Temp/KijunTime/2024.DAT"},
        // Refused: outside data that is not digits where digits belong.
        {GetSEDatPath, "../x", ""},
        {GetSEDatPath, "20", ""},
        {GetSEDatPath, "2/1", ""},
        {GetSDDatPath, "", ""},
        {GetSKDatPath, "..", ""},
        {GetSKDatPath, "201", ""},
        {GetHCDatPath, "20191", ""},
        {GetHCDatPath, "201x", ""},
        {GetHDDatPath, "2024050", ""},
        {GetO1DatPath, "2024/../", ""},
        {GetUmaSignDatPath, "../../etc", ""},
        {GetKijunTimeDatPath, " 2024", ""},
    };
    for (const Case& c : cases) {
        // An empty rel must stay empty: joined to the folder it would give a path and hide a
        // refusal.
        std::string expected = *c.rel ? folder / c.rel : std::string();
        EXPECT_EQ(c.builder(c.key), expected) << c.key;
    }
}

TEST(Paths, EnsureFileExistsCreatesFoldersAndKeepsContents)
{
    TTempProgramFolder folder;
    std::string path = folder / "Data/A/B/X.IDX";
    EXPECT_TRUE(EnsureFileExists(path));
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    // Gives the file contents, so that a second EnsureFileExists that truncated it would be
    // noticed.
    Touch(path, "abc");
    EXPECT_TRUE(EnsureFileExists(path));
    EXPECT_EQ(ReadAll(path), "abc");
    // A file where a folder should be cannot be passed over.
    EXPECT_THROW(EnsureFileExists(folder / "Data/A/B/X.IDX/Y"), std::system_error);
}

TEST(Paths, CountingAFolderThatCannotBeReadSaysSo)
{
    TTempProgramFolder folder;
    const std::string dir = folder / "Data/HD/2024";
    Touch(dir + "/0505.DAT");
    // The child may run as another user and has to pass through these parents; only the innermost
    // folder is to be closed to it.
    for (const std::string& f : {folder.Path(), folder / "Data", folder / "Data/HD"})
        ::chmod(f.c_str(), 0755);
    ::chmod(dir.c_str(), 0);
    // In a child that is not the superuser, who would read the folder all the same.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit only, so it neither goes on with the remaining tests nor runs
    // the destructor of the folder it shares with the parent.
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit code 3 means the rights could not be dropped, 1 a wrong count or message, 0
        // success.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        bool shown = false;
        // Set in the child's own memory, so the parent's handler stays as it was.
        TErrorLog::SetMessageBoxHandler([&](const std::string& text) { shown = text == "ファイル数の取得に失敗しました。"; });
        const int count = CountDatFiles(dir);
        ::_exit(count == 0 && shown ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(dir.c_str(), 0755);
    // The folder's mode is already restored here, so a failed check does not leave an unreadable
    // folder behind. The exit code has a meaning only if the child ended normally.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Paths, CountingMeasuringAndListing)
{
    TTempProgramFolder folder;
    std::string dir = folder / "Data/HD/2024";
    // A folder that does not exist counts as empty.
    EXPECT_EQ(CountDatFiles(dir), 0);
    Touch(dir + "/0505.DAT", "12345");
    Touch(dir + "/0506.dat");
    Touch(dir + "/.hidden.DAT");
    Touch(dir + "/note.txt");
    fs::create_directories(dir + "/SUB.DAT");
    // The three are 0505.DAT, 0506.dat and .hidden.DAT: case does not matter and hidden files
    // count. note.txt has the wrong extension, and SUB.DAT is a folder.
    EXPECT_EQ(CountDatFiles(dir), 3);
    EXPECT_EQ(GetFileSizeByName(dir + "/0505.DAT"), 5);
    EXPECT_EQ(GetFileSizeByName(dir + "/none.DAT"), 0);
    // A folder has no file size and gives 0, like a missing file.
    EXPECT_EQ(GetFileSizeByName(dir), 0);

    std::vector<std::string> names{"kept"};
    ListFileNames(dir, names);
    // Names are added behind what the list already holds, in byte order, so the dot comes before
    // the digits. The folder SUB.DAT is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"kept", ".hidden.DAT", "0505.DAT", "0506.dat", "note.txt"}));
    ListFileNames(folder / "missing", names);
    // A missing folder adds nothing and leaves the five entries in place.
    EXPECT_EQ(names.size(), 5u);
}

TEST(Paths, DeleteRoutinesNeverLeaveTheirFolder)
{
    TTempProgramFolder folder;
    TTrashRecorder trash;
    std::string outside = folder / "outside";
    Touch(outside + "/keep.txt", "k");
    std::string dir = folder / "Sokuho/20240505";
    Touch(dir + "/a.txt");
    Touch(dir + "/.b");
    Touch(dir + "/sub/c.txt");
    // A deletion that followed this link would reach keep.txt outside the folder.
    fs::create_directory_symlink(outside, dir + "/link");

    // Takes the files directly in the folder, hidden ones included, and leaves sub-folders with
    // their contents.
    DeleteFolderFiles(dir);
    EXPECT_FALSE(fs::exists(dir + "/a.txt"));
    EXPECT_FALSE(fs::exists(dir + "/.b"));
    EXPECT_TRUE(fs::exists(dir + "/sub/c.txt"));
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));

    Touch(dir + "/d.txt");
    // Goes further than DeleteFolderFiles: sub-folders go as well, but the folder itself stays.
    ClearFolderTree(dir);
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(ReadAll(outside + "/keep.txt"), "k");
    // The sub-folder went to the trash first and was removed when the trash refused.
    EXPECT_EQ(trash.paths, std::vector<std::string>{dir + "/sub"});

    // A missing folder is not offered to the trash, so the count stays at 1.
    DeleteFolder(folder / "missing/");
    EXPECT_EQ(trash.paths.size(), 1u);
    trash.accept = true;
    // The trailing slash is dropped on the way: the recorder receives the path without it.
    DeleteFolder(dir + "/");
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(trash.paths.back(), dir);
}
