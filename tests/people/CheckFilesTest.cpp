/*
 * Checks the check-type list and the registration of horses under those types, by writing both
 * files, calling the code and comparing the bytes left on disk. Type lines hold a number and a
 * name, horse lines a type number and a horse number, and the two files are tied together by that
 * type number. List edits stay in memory until Save, whereas registering or removing a horse
 * changes its file at once. Names are written as UTF-8 in this source but stored as CP932, so the
 * helpers convert between them.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "people/ClassCheckFiles.h"
#include "support/TempProgramFolder.h"

namespace
{

std::string Sj(const std::string& utf8)
{
    return Utf8ToSjis(utf8);
}

std::string ReadBytes(const std::string& path)
{
    // Binary mode keeps the CR LF pairs as they are on disk, so the comparisons are exact to the
    // byte. A file that cannot be opened reads as an empty string.
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the code under test opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Repeat(const std::string& utf8, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += utf8;
    return out;
}

class CheckFilesTest : public testing::Test
{
protected:
    void Types(const std::string& utf8Lines) { WriteBytes(GetCheckTypeDatPath(), Sj(utf8Lines)); }
    // Unlike Types this does not convert: the horse lines are plain digits, and the bytes go out
    // as given.
    void Horses(const std::string& lines) { WriteBytes(GetCheckDatPath(), lines); }
    static std::string TypeFile() { return SjisToUtf8(ReadBytes(GetCheckTypeDatPath())); }
    static std::string HorseFile() { return ReadBytes(GetCheckDatPath()); }

    TTempProgramFolder Folder;
};

TEST_F(CheckFilesTest, NewTypeTakesTheFirstFreeNumberAndIsSavedLast)
{
    Types("004,四\r\n001,一\r\n002,二\r\nxx,壊れた行\r\n");
    TCheckTypeList list;
    ASSERT_EQ(list.Load(), 0);
    ASSERT_EQ(list.Types().size(), 3u);
    EXPECT_EQ(list.Types()[0].Number, 1); // sorted by number, the damaged line left out
    EXPECT_EQ(list.Types()[2].Number, 4);

    int row = -1;
    // Numbers 1, 2 and 4 are taken, so the new type gets 3. It is appended rather than sorted in,
    // which puts it at row 3, behind number 4.
    EXPECT_EQ(list.Add("新しい型", row), "");
    EXPECT_EQ(row, 3);
    EXPECT_EQ(list.Types()[3].Number, 3);
    // Row 0 is number 001 because the list is sorted, although that line comes second in the file.
    EXPECT_EQ(list.Rename(0, "壱"), "");
    // Written meanwhile by someone else: kept, as is the line the dialog does not show.
    Types("004,四\r\n001,一\r\n002,二\r\nxx,壊れた行\r\n006,外から\r\n");
    // Save works on the file as it is now, not as it was loaded: the name of 001 is replaced in
    // place, the order of the lines stays, and the new 003 goes to the end.
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(ReadBytes(GetCheckTypeDatPath()),
              Sj("004,四\r\n001,壱\r\n002,二\r\nxx,壊れた行\r\n006,外から\r\n003,新しい型\r\n"));
}

TEST_F(CheckFilesTest, TypeInUseCannotBeDeletedAndItsNumberIsReused)
{
    Types("001,一\r\n002,二\r\n004,四\r\n");
    Horses("002,2019100001\r\n001,2019100002\r\n");
    TCheckTypeList list;
    ASSERT_EQ(list.Load(), 0);
    // The argument is a row, not a type number: row 1 is type 002, which one horse still uses. Row
    // 7 does not exist.
    EXPECT_EQ(list.Delete(1), "そのチェックタイプ名は使われているので削除できません");
    EXPECT_EQ(list.Delete(7), "削除対象がありません");

    ASSERT_TRUE(RemoveCheckHorse(2, "2019100001"));
    // The same call succeeds once the horse is gone, so use is looked up in the horse file at each
    // attempt and not remembered from Load.
    EXPECT_EQ(list.Delete(1), "");
    int row = -1;
    EXPECT_EQ(list.Add("次", row), "");
    EXPECT_EQ(list.Types()[static_cast<size_t>(row)].Number, 2);
    ASSERT_TRUE(list.Save());
    // The deleted 002 line is gone from its old place, and the new type with the reused number
    // stands last.
    EXPECT_EQ(TypeFile(), "001,一\r\n004,四\r\n002,次\r\n");
}

TEST_F(CheckFilesTest, NamesAreCheckedAsTheyAreTyped)
{
    Types("001,スプリンター\r\n");
    TCheckTypeList list;
    ASSERT_EQ(list.Load(), 0);
    struct Case
    {
        const char* what;
        std::string name;
        std::string warning;
    };
    // The limit counts characters, not bytes: 100 double-byte characters take 200 bytes and still
    // pass. Trimming removes full-width blanks as well as ordinary ones before the name is
    // compared.
    const Case adds[] = {
        {"100 double-byte characters", Repeat("あ", 100), ""},
        {"101 characters", Repeat("い", 101), "チェックタイプ名は100文字以内で登録してください"},
        {"duplicate once trimmed", "　スプリンター ", "同じチェックタイプ名が既に登録されています"},
        {"blanks only", " 　 ", "チェックタイプ名を入力してください"},
        {"not in CP932", "馬\U0001F40E", "チェックタイプ名に登録できない文字が含まれています：\U0001F40E"},
    };
    for (const Case& c : adds) {
        int row = -1;
        EXPECT_EQ(list.Add(c.name, row), c.warning) << c.what;
    }
    // Only the 100-character name was added to the one loaded; the refused names left no row
    // behind.
    EXPECT_EQ(list.Types().size(), 2u);
    // A rename is not measured, but must still differ from every name.
    EXPECT_EQ(list.Rename(0, Repeat("う", 150)), "");
    EXPECT_EQ(list.Rename(1, Repeat("う", 150)), "そのチェックタイプ名はすでに使われています");
    EXPECT_EQ(list.Rename(5, "x"), "変更対象行が選択されていません");
}

TEST_F(CheckFilesTest, NamesTypedOnLinuxAreStoredAsTheCP932CharactersTheyStandFor)
{
    Types("001,波～\r\n");
    TCheckTypeList list;
    ASSERT_EQ(list.Load(), 0);
    int row = -1;
    // The typed wave dash (U+301C) and the full-width tilde (U+FF5E) in the file share the CP932
    // code 81 60. Compared after conversion, the two names are equal.
    EXPECT_EQ(list.Add("波〜", row), "同じチェックタイプ名が既に登録されています");
    EXPECT_EQ(list.Add("−—‖¢£¬", row), "");
    EXPECT_EQ(list.Rename(0, "新〜"), "");
    // The message names each character that cannot be stored once, in order of first appearance,
    // so the horse that occurs twice is listed once.
    EXPECT_EQ(list.Add("馬\U0001F40E€\U0001F40E", row), "チェックタイプ名に登録できない文字が含まれています：\U0001F40E €");
    EXPECT_EQ(list.Rename(0, "€"), "チェックタイプ名に登録できない文字が含まれています：€");
    ASSERT_TRUE(list.Save());
    // Raw bytes are compared because text read back could hide which code was written. The 5C is
    // the second byte of a double-byte dash, although it has the value of an ASCII backslash.
    EXPECT_EQ(ReadBytes(GetCheckTypeDatPath()),
              "001,\x90V\x81\x60\r\n002,\x81\x7C\x81\x5C\x81\x61\x81\x91\x81\x92\x81\xCA\r\n");
    // Read back, the names show the CP932 counterparts and not the characters that were typed.
    EXPECT_EQ(TypeFile(), "001,新～\r\n002,－―∥￠￡￢\r\n");
}

TEST_F(CheckFilesTest, ThousandthTypeIsRefused)
{
    std::string lines;
    // Numbers 1 to 999 are all in use, so there is no free one left to hand out.
    for (int n = 1; n <= 999; ++n)
        lines += CheckNumberText(n) + ",T" + std::to_string(n) + "\r\n";
    WriteBytes(GetCheckTypeDatPath(), lines);
    TCheckTypeList list;
    ASSERT_EQ(list.Load(), 0);
    int row = -1;
    EXPECT_EQ(list.Add("もう一つ", row), "チェックタイプは999件までしか登録できません");
    EXPECT_EQ(list.Types().size(), 999u);
}

TEST_F(CheckFilesTest, UnreadableTypeFileIsNeverWrittenOver)
{
    // A folder at this path exists but cannot be read as a file. That must give -1, since 0 is
    // also the result for a missing file and would let Save go ahead.
    std::filesystem::create_directories(GetCheckTypeDatPath()); // a folder where the file should be
    TCheckTypeList list;
    std::string error;
    EXPECT_EQ(list.Load(&error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(list.Save(&error));
    EXPECT_TRUE(std::filesystem::is_directory(GetCheckTypeDatPath()));

    std::filesystem::remove(GetCheckTypeDatPath());
    ASSERT_EQ(list.Load(), 0); // missing: an empty list, and a save without a change makes no file
    ASSERT_TRUE(list.Save());
    EXPECT_FALSE(std::filesystem::exists(GetCheckTypeDatPath()));
}

TEST_F(CheckFilesTest, UnreadableHorseFileIsAnErrorNotAnEmptyList)
{
    Types("001,一\r\n");
    std::filesystem::create_directories(GetCheckDatPath());
    const TCheckRegistration r = RegisterCheckHorse(Sj("001,一"), "2019100001");
    EXPECT_FALSE(r.Registered);
    // Failed separates a file error from a plain refusal, where Registered is false as well but
    // Failed stays false.
    EXPECT_TRUE(r.Failed);
    std::string error;
    EXPECT_FALSE(RemoveCheckHorse(1, "2019100001", &error));
    EXPECT_FALSE(error.empty());
    TCheckTypeList list;
    ASSERT_EQ(list.Load(), 0);
    EXPECT_NE(list.Delete(0), ""); // in use or not cannot be told: refused
    EXPECT_EQ(list.Types().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(GetCheckDatPath()));
}

TEST_F(CheckFilesTest, RegistrationRefusesDuplicatesAndFullTypes)
{
    Types("001,先行\r\n002,差し\r\n");
    std::string horses;
    // The padding keeps the horse numbers at ten digits: i = 7 gives 2019000007. Type 001 then
    // holds 99 horses, one short of its limit.
    for (int i = 0; i < 99; ++i)
        horses += MakeCheckHorseLine(1, "20190000" + std::string(i < 10 ? "0" : "") + std::to_string(i)) + "\r\n";
    Horses(horses + "002,2018100002\r\n");

    // The 100th horse of a type is taken, with the exact line bytes.
    TCheckRegistration r = RegisterCheckHorse(Sj("001,先行"), "2017100003");
    EXPECT_TRUE(r.Registered);
    EXPECT_EQ(r.Message, "カテゴリ名「先行」で登録しました");
    // The new line goes to the end of the file, not next to the other horses of its type.
    EXPECT_EQ(HorseFile(), horses + "002,2018100002\r\n001,2017100003\r\n");

    struct Case
    {
        std::string typeLine;
        std::string ketto;
        std::string warning;
    };
    // In the third case type 001 is already full, yet the message names the other type, so an
    // existing registration is checked before the limit. The fourth uses a number that the type
    // file does not contain.
    const Case refusals[] = {
        {Sj("001,先行"), "2016100004", "そのチェックタイプで既に100件登録済みです"},
        {Sj("002,差し"), "2018100002", "同じチェックタイプで既に登録済みです"},
        {Sj("001,先行"), "2018100002", "チェックタイプ「差し」で既に登録済みです"},
        {Sj("003,消えた型"), "2016100004", "チェックタイプが選択されていません"},
    };
    const std::string before = HorseFile();
    for (const Case& c : refusals) {
        r = RegisterCheckHorse(c.typeLine, c.ketto);
        EXPECT_FALSE(r.Registered) << c.warning;
        EXPECT_FALSE(r.Failed) << c.warning;
        EXPECT_EQ(r.Message, c.warning);
    }
    // None of the refusals may touch the horse file.
    EXPECT_EQ(HorseFile(), before);

    // A type renamed since the list was read keeps its number: the new name is reported.
    Types("001,先行\r\n002,追込\r\n");
    r = RegisterCheckHorse(Sj("002,差し"), "2016100004");
    EXPECT_TRUE(r.Registered);
    EXPECT_EQ(r.Message, "カテゴリ名「追込」で登録しました");
}

TEST_F(CheckFilesTest, RemovingAHorseKeepsEveryOtherLine)
{
    Types("001,一\r\n");
    // The other lines include a type number with no type and a damaged line; removal must keep
    // both, in their order.
    const std::string others = "001,2019100001\r\n999,2015100009\r\nxyz\r\n";
    Horses("001,2019100001\r\n001,2018100002\r\n999,2015100009\r\nxyz\r\n");
    ASSERT_TRUE(RemoveCheckHorse(1, "2018100002"));
    EXPECT_EQ(HorseFile(), others);
    // Removing a horse that is not registered counts as success.
    ASSERT_TRUE(RemoveCheckHorse(1, "2016100004")); // not there: nothing changes
    EXPECT_EQ(HorseFile(), others);

    Horses("001,2019100001\r\n");
    ASSERT_TRUE(RemoveCheckHorse(1, "2019100001"));
    // When the last line goes, the file is deleted rather than left empty.
    EXPECT_FALSE(std::filesystem::exists(GetCheckDatPath()));
}

} // namespace
