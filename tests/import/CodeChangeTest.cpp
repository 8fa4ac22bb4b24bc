/*
 * Checks how code changes from the local service are collected and then applied to a store folder.
 * Change records go into trees for jockeys, trainers and owners, looked up by old code, or by name
 * for an owner without a code. The tree tests query those lookups directly. The store tests write
 * record files into a temporary folder, register three fixed changes through the fixture's Run and
 * compare the resulting files byte for byte, so a change outside the expected code fields fails
 * too.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UnitSjis.h"
#include "import/ClassNVCodeUpdate.h"
#include "support/FileBytes.h"
#include "support/RecordBuilder.h"
#include "support/TempProgramFolder.h"

namespace fs = std::filesystem;

namespace {

// A code-change record of the local service.
std::string CD(const std::string& kind, const std::string& newCode, const std::string& oldCode,
               const std::string& name = "", const std::string& date = "20240101")
{
    return TRecordBuilder("CD", RecCD::Length)
        .MakeDate(date)
        .Set(RecCD::CodeKind, kind)
        .Set(RecCD::NewCode, newCode)
        .Set(RecCD::OldCode, oldCode)
        .Set(RecCD::Name, name)
        .Str();
}

// A name as the stored records of the local service carry it: full-width blanks behind
// a name written in double-byte characters.
std::string StoredName(std::string name)
{
    // Each pass adds two bytes, so the name must have an even length to end at exactly 64: four
    // double-byte characters take 8 bytes and get 28 full-width blanks.
    while (name.size() < 64)
        name += "\x81\x40";
    return name;
}

std::string NewCodeOf(const char* entry)
{
    // The entry is a bare pointer to a record, so its length is supplied here. Call this only with
    // an entry that was found.
    return std::string(RecCD::NewCode.Of(std::string_view(entry, RecCD::Length)));
}

struct TCollector
{
    std::vector<std::string> Lines;
    TRunHooks Hooks()
    {
        TRunHooks h;
        // The hook captures this collector's address, so the collector must stay in place for as
        // long as the hooks can be called.
        h.log = [this](const std::string& l) { Lines.push_back(l); };
        return h;
    }
    bool Has(const std::string& text) const
    {
        for (const std::string& l : Lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

} // namespace

TEST(CodeChangeTrees, LaterChangeOfOneCodeWinsAndEqualDatesKeepTheFirst)
{
    TRbtreeCDKS jockeys;
    EXPECT_FALSE(jockeys.HasChanges());
    // All four records change the same old code. 90002 replaces 90001 by its later date, 90003 has
    // the same date and does not displace it, and 90004 is older although it is added last.
    jockeys.Add(CD("KS", "90001 ", "12345 ", "", "20240101").data());
    jockeys.Add(CD("KS", "90002 ", "12345 ", "", "20240301").data());
    jockeys.Add(CD("KS", "90003 ", "12345 ", "", "20240301").data());
    jockeys.Add(CD("KS", "90004 ", "12345 ", "", "20240201").data());
    EXPECT_EQ(jockeys.Count(), 1u);
    EXPECT_EQ(NewCodeOf(jockeys.Find("12345 ")), "90002 ");
    // A miss is recognised through IsFound, not by comparing the pointer with null.
    EXPECT_FALSE(jockeys.IsFound(jockeys.Find("54321 ")));
}

TEST(CodeChangeTrees, OwnerWithoutCodeIsFoundByNameAlone)
{
    const std::string taro = Utf8ToSjis("山田太郎");
    const std::string hanako = Utf8ToSjis("佐藤花子");
    TRbtreeCDBN owners;
    // Owners of real codes in an order where a name search through a code-ordered
    // tree would go astray.
    owners.Add(CD("BN", "000901", "000100", hanako).data());
    owners.Add(CD("BN", "000902", "000200", taro).data());
    owners.Add(CD("BN", "000903", "000300", Utf8ToSjis("鈴木一郎")).data());
    // Here the old code of the change itself is 000000, and the record must still be found by its
    // name.
    owners.Add(CD("BN", "000904", "000000", Utf8ToSjis("伊藤次郎")).data());
    std::string name = taro;
    // The search name fills the 64-byte field with single-byte blanks, 8 bytes of name and 56
    // blanks, unlike the full-width padding expected after AddCodeChange.
    name.resize(64, ' ');
    EXPECT_EQ(NewCodeOf(owners.FindByName("000000", name)), "000902");
    std::string jiro = Utf8ToSjis("伊藤次郎");
    jiro.resize(64, ' ');
    EXPECT_EQ(NewCodeOf(owners.FindByName("000000", jiro)), "000904");
    std::string nobody = Utf8ToSjis("無名");
    nobody.resize(64, ' ');
    EXPECT_FALSE(owners.IsFound(owners.FindByName("000000", nobody)));
    // A real code must match code and name.
    EXPECT_FALSE(owners.IsFound(owners.FindByName("000555", name)));
    EXPECT_EQ(NewCodeOf(owners.FindByName("000200", name)), "000902");
}

TEST(CodeChangeTrees, DoubleByteNamesArePaddedWithFullWidthBlanks)
{
    TCollector log;
    TNVCodeUpdate update(log.Hooks(), {});
    update.CreateCodeTrees();
    const std::string kanji = Utf8ToSjis("馬主");
    update.AddCodeChange(CD("KS", "90001 ", "11111 ", kanji));
    update.AddCodeChange(CD("CH", "90002 ", "22222 ", "ABC"));
    // An unknown kind must land in no tree, which is why the three counts below add up to 2 after
    // three calls.
    update.AddCodeChange(CD("XX", "90003 ", "33333 ", "ABC"));

    const std::string_view ks(update.Jockeys().Find("11111 "), RecCD::Length);
    // The 4-byte name must come out followed by 30 full-width blanks, while the single-byte ABC
    // below gets 61 ordinary ones.
    EXPECT_EQ(RecCD::Name.Of(ks), StoredName(kanji));
    const std::string_view ch(update.Trainers().Find("22222 "), RecCD::Length);
    EXPECT_EQ(RecCD::Name.Of(ch), "ABC" + std::string(61, ' '));
    EXPECT_EQ(update.Owners().Count() + update.Jockeys().Count() + update.Trainers().Count(), 2u);
}

TEST(CodeChangeTrees, WalkTakesOnlyExactFileNames)
{
    // SE accepts its own name or exactly three digits, so 201.DAT passes while 20.DAT, 2015.DAT
    // and 2a1.DAT do not. KS accepts only its own name, with the extension in either case.
    const struct
    {
        const char* Kind;
        const char* Name;
        bool Taken;
    } cases[] = {{"SE", "201.DAT", true},      {"SE", "SE.DAT", true},   {"KS", "KS.DAT", true},
                 {"KS", "KS.dat", true},       {"KS", "KS1.DAT", false}, {"SE", "2015.DAT", false},
                 {"SE", "20.DAT", false},      {"SE", "2a1.DAT", false}, {"KS", "CH.DAT", false},
                 {"SE", "201.DAT.bak", false}, {"SE", "201.IDX", false}, {"NS", "NS.DAT", true}};
    for (const auto& c : cases)
        EXPECT_EQ(TNVCodeUpdate::IsCodeFileName(c.Kind, c.Name), c.Taken) << c.Kind << " " << c.Name;
}

class CodeChangeStore : public ::testing::Test
{
protected:
    std::string Data(const std::string& rel) const { return Folder / ("Data/" + rel); }
    void Write(const std::string& rel, const std::vector<std::string>& recs)
    {
        fs::create_directories(fs::path(Data(rel)).parent_path());
        std::string bytes;
        for (const std::string& r : recs)
            bytes += r;
        // Records are joined without separators, so a record's position follows from the lengths
        // before it.
        WriteFileBytes(Data(rel), bytes);
    }
    // Files must be written before this call. The store tests take their expected values from
    // these changes: jockey 11111 to 55555, trainer 33333 to 66666, and the named owner to 000999.
    bool Run()
    {
        update.CreateCodeTrees();
        // Codes in a change record are six characters with a trailing blank, while the tests
        // expect five characters replaced in the store's jockey and trainer fields.
        update.AddCodeChange(CD("KS", "55555 ", "11111 "));
        update.AddCodeChange(CD("CH", "66666 ", "33333 "));
        update.AddCodeChange(CD("BN", "000999", "000777", Owner));
        return update.UpdateStore(Folder / "Data");
    }

    TTempProgramFolder Folder;
    TCollector log;
    // Must be declared after log, since members are built in declaration order and the hooks point
    // at log.
    TNVCodeUpdate update{log.Hooks(), {}};
    const std::string Owner = Utf8ToSjis("山田太郎");
};

TEST_F(CodeChangeStore, RewritesExactlyTheCodeFieldsOfEveryKind)
{
    auto se = [&](const char* j1, const char* j2, const char* trainer, const char* owner) {
        return TRecordBuilder("SE")
            .Set(85, trainer)
            .Set(98, owner)
            .Set(TRecordField{104, 64}, StoredName(Owner))
            .Set(296, j1)
            .Set(301, j2)
            .Str();
    };
    // The owner has no code here, so 000999 can only come from the name. In the next record the
    // same name stands beside the real code 000123, which no change names, so that owner must
    // stay.
    const std::string se1 = se("11111", "22222", "33333", "000000");
    const std::string se2 = se("44444", "11111", "77777", "000123");
    Write("SE/201.DAT", {se1, se2});
    Write("SD/202.DAT", {se1});
    // Positions belong to the kind: offset 98 holds a jockey code here but the owner code in an SE
    // record.
    const std::string ns = TRecordBuilder("NS").Set(77, "33333").Set(93, "11111").Set(98, "11111").Str();
    Write("NS/NS.DAT", {ns});
    const std::string nk = TRecordBuilder("NK").Set(11, "11111").Set(251, "33333").Str();
    Write("NK/NK.DAT", {nk});
    const std::string nc = TRecordBuilder("NC").Set(11, "33333").Str();
    Write("NC/NC.DAT", {nc});

    ASSERT_TRUE(Run());

    // Overwrites in place exactly as many bytes as each value has, so the record keeps its length.
    auto with = [](std::string rec, std::initializer_list<std::pair<std::size_t, const char*>> fields) {
        for (const auto& [at, value] : fields)
            rec.replace(at, std::string_view(value).size(), value);
        return rec;
    };
    const std::string se1New = with(se1, {{85, "66666"}, {98, "000999"}, {296, "55555"}});
    const std::string se2New = with(se2, {{301, "55555"}});
    EXPECT_EQ(ReadFileBytes(Data("SE/201.DAT")), se1New + se2New);
    EXPECT_EQ(ReadFileBytes(Data("SD/202.DAT")), se1New);
    EXPECT_EQ(ReadFileBytes(Data("NS/NS.DAT")), with(ns, {{77, "66666"}, {93, "55555"}, {98, "55555"}}));
    EXPECT_EQ(ReadFileBytes(Data("NK/NK.DAT")), with(nk, {{11, "55555"}, {251, "66666"}}));
    EXPECT_EQ(ReadFileBytes(Data("NC/NC.DAT")), with(nc, {{11, "66666"}}));
    EXPECT_TRUE(log.Has("馬主コードの更新があります"));
    EXPECT_TRUE(log.Has("調教師コード更新があります"));
    EXPECT_TRUE(log.Has("騎手コードの更新があります"));
    EXPECT_TRUE(log.Has("/Data/SE/201.DAT コード更新終了 "));
}

TEST_F(CodeChangeStore, MastersComeOutMergedAndSorted)
{
    // Jockey 11111 becomes 55555, which is also in the file with a newer record.
    const std::string oldJockey = TRecordBuilder("KS").MakeDate("20230101").Set(11, "11111").Set(251, "33333").Str();
    const std::string newJockey = TRecordBuilder("KS").MakeDate("20240101").Set(11, "55555").Set(251, "00002").Str();
    const std::string other = TRecordBuilder("KS").Set(11, "00001").Str();
    // Written out of code order, so that the sorting shows in the result.
    Write("KS/KS.DAT", {newJockey, oldJockey, other});
    const std::string trainer = TRecordBuilder("CH").Set(11, "33333").Str();
    const std::string first = TRecordBuilder("CH").Set(11, "00001").Str();
    Write("CH/CH.DAT", {trainer, first});

    ASSERT_TRUE(Run());

    // The older record also becomes 55555 and collides with the newer one. The date 20240101 beats
    // 20230101, so one record remains, sorted behind 00001.
    EXPECT_EQ(ReadFileBytes(Data("KS/KS.DAT")), other + newJockey);
    std::string renamed = trainer;
    renamed.replace(11, 5, "66666");
    EXPECT_EQ(ReadFileBytes(Data("CH/CH.DAT")), first + renamed);
    EXPECT_TRUE(log.Has("/Data/KS/KS.DAT レコード統合終了 "));
}

TEST_F(CodeChangeStore, FilesEndingInAPartialRecordAreUpdatedInTheirWholeRecordsAndCountAsDone)
{
    const std::string se = TRecordBuilder("SE").Set(296, "11111").Str();
    const std::string damaged = se + se + "partial"; // a write cut short by a crash
    Write("SE/203.DAT", {damaged});
    const std::string ks = TRecordBuilder("KS").Set(11, "11111").Str();
    // The same kind of incomplete tail as in the SE file, but this file is merged and loses it,
    // whereas the SE file keeps its tail.
    Write("KS/KS.DAT", {ks, "tail"});
    Write("SE/204.DAT", {se});
    // A kind the update does not handle is logged, yet must not make Run return false.
    Write("ND/ND.DAT", {"anything"});
    // A link is never followed, whatever it points at.
    Write("Elsewhere/205.DAT", {se});
    fs::create_directory_symlink(Data("Elsewhere"), Data("SE/linked"));

    // The from-time of the changes must be able to move on.
    EXPECT_TRUE(Run());

    std::string changed = se;
    changed.replace(296, 5, "55555");
    EXPECT_EQ(ReadFileBytes(Data("SE/203.DAT")), changed + changed + "partial");
    std::string changedKs = ks;
    changedKs.replace(11, 5, "55555");
    EXPECT_EQ(ReadFileBytes(Data("KS/KS.DAT")), changedKs) << "the merge writes whole records";
    // The name 205.DAT would be accepted for SE, so the unchanged bytes show that the linked
    // folder was not entered.
    EXPECT_EQ(ReadFileBytes(Data("Elsewhere/205.DAT")), se);
    EXPECT_EQ(ReadFileBytes(Data("SE/204.DAT")), changed);
    // The size reported is that of the whole file, including the incomplete tail.
    EXPECT_TRUE(log.Has("Wrong File Size = " + std::to_string(damaged.size()) + " " + Data("SE/203.DAT")));
    EXPECT_TRUE(log.Has("コード変更に対応していません ND"));
}

