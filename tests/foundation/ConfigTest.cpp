/*
 * Runs TConfig against real files in a temporary program folder and checks the fields, the bytes
 * on disk and the error boxes. A typical test writes an INI file or key-store values, makes a
 * config with the fixture's MakeConfig, loads it, changes fields, saves and reads the file back,
 * often through a second config. The fixture's clock is fixed, so defaults that depend on the day
 * are known in advance. The account tests add the split between the key store, which holds account
 * lines, and the secret store, which holds PINs and passwords. Two smaller groups check the date
 * and comma-text functions by themselves.
 */
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/ClassConfig.h"
#include "foundation/ClassConfigKeys.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/UnitSjis.h"
#include "platform/IniFile.h"
#include "platform/KeyStore.h"
#include "platform/SecretStore.h"
#include "support/FileBytes.h"
#include "support/SecretSearch.h"
#include "support/TempProgramFolder.h"

namespace fs = std::filesystem;

namespace {

// 2024-05-10 12:34:56 local time.
std::time_t FixedNow(int dayOffset = 0)
{
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 124 and 4 mean May 2024.
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 4;
    // mktime carries a day past the month's end into the next month, so a large offset still gives
    // a valid time.
    tm.tm_mday = 10 + dayOffset;
    tm.tm_hour = 12;
    tm.tm_min = 34;
    tm.tm_sec = 56;
    // With -1 mktime works out itself whether daylight saving applies, so the local hour stays 12
    // in the zone of the machine.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Gives the number the date fields hold: days counted from 1899/12/30, with 1970/01/01 as 25569. A
// text that does not parse fails the test but does not stop it.
double Day(const char* text)
{
    double d = 0;
    EXPECT_TRUE(ParseConfigDate(text, d)) << text;
    return d;
}

// Records the boxes a test provokes.
class TBoxRecorder
{
public:
    // The handler belongs to the class TConfig and not to one config, so a recorder hears the
    // boxes of all the configs a test makes. The lambda holds this, so the recorder must stay at
    // its address while it is installed.
    TBoxRecorder()
    {
        TConfig::SetMessageBoxHandler([this](const std::string& text) { Boxes.push_back(text); });
    }
    // Without the reset the handler would outlive the recorder and write to a destroyed vector.
    ~TBoxRecorder() { TConfig::SetMessageBoxHandler(nullptr); }
    std::vector<std::string> Boxes;
};

// A memory store that says it keeps its secrets, standing in for the keyring.
class TKeepingSecretStore : public TMemorySecretStore
{
public:
    // TConfig asks for this before it takes secrets out of the key store; with a store that
    // answers false they stay there.
    bool IsPersistent() const override { return true; }
};

// Lists each key name the table visits, per section.
class TKeyLister : public TConfigKeyVisitor
{
public:
    // Pairs of section and key in the order of the visit. Repeats are kept, since the test that
    // uses the list counts them.
    std::vector<std::pair<std::string, std::string>> Keys;
    // Keys carry no section of their own: Add files them under the last one announced, so this
    // must come before its keys.
    void Section(std::string_view name) override { FSection = name; }
    void Bool(std::string_view k, bool&, bool) override { Add(k); }
    void Int(std::string_view k, int32_t&, int32_t) override { Add(k); }
    void Int64(std::string_view k, int64_t&, int64_t) override { Add(k); }
    void UInt16(std::string_view k, uint16_t&, uint16_t) override { Add(k); }
    void UInt8(std::string_view k, uint8_t&, uint8_t) override { Add(k); }
    void Float(std::string_view k, double&, double) override { Add(k); }
    void Date(std::string_view k, double&, double) override { Add(k); }
    void Text(std::string_view k, std::string&, const std::string&) override { Add(k); }
    void SjisText(std::string_view k, std::string&, const std::string&) override { Add(k); }
    // Takes a value but no reference: such a key is written to the file and has no field to be
    // loaded into.
    void WriteOnlyInt(std::string_view k, int32_t) override { Add(k); }

private:
    // Copies both names, so the list does not depend on how long the viewed text lives.
    void Add(std::string_view k) { Keys.emplace_back(FSection, std::string(k)); }
    std::string FSection;
};

// Gives a test its own folder, clock and box recorder. Several configs made in one test meet only
// through the files in that folder, which is how a test plays a second run of the program.
class ConfigTest : public ::testing::Test
{
protected:
    std::unique_ptr<TConfig> MakeConfig()
    {
        // Each config gets a new memory store for secrets, while the key store file is shared. A
        // secret put in one config's store is therefore not handed to the next.
        auto c =
            std::make_unique<TConfig>(std::make_unique<TKeyStore>(KeyPath()), std::make_unique<TKeepingSecretStore>());
        // The clock reads Now at each call, so a test that changes Now moves the day for configs
        // it has already made.
        c->SetClock([this] { return Now; });
        return c;
    }
    // TConfig is not given this path; it finds the file itself, so the name here has to match the
    // one it uses.
    std::string IniPath() const { return Folder / "hoofview.ini"; }
    std::string KeyPath() const { return Folder / "home/Hoofline/keys.ini"; }

    // Declared first and so destroyed last, after the other members of the fixture.
    TTempProgramFolder Folder;
    std::time_t Now = FixedNow();
    TBoxRecorder Recorder;
};

} // namespace

// A missing settings file is no error: the load succeeds, shows no box and fills in the defaults.
// The save that follows must then write the complete table in its fixed order.
TEST_F(ConfigTest, NoFileGivesTheDefaultsAndTheFirstSaveWritesSevenSections)
{
    auto c = MakeConfig();
    ASSERT_TRUE(c->LoadConfig());
    EXPECT_EQ(c->DenmaCellDspCount, 30);
    EXPECT_DOUBLE_EQ(c->SeisekiKyakusitu1, 0.167);
    EXPECT_DOUBLE_EQ(c->SeisekiKyakusitu3, 0.8);
    EXPECT_EQ(c->FormMainHeight, 479);
    EXPECT_EQ(c->FormMainWidth, 662);
    EXPECT_EQ(c->FormBanusiInfoHeight, 405);
    EXPECT_EQ(c->FormKyosobaSeisekiCol12ChakubaWidth, 140);
    EXPECT_EQ(c->FormRaceResultMainColRaceNum, 22);
    // The default time stamps lie seven days before the clock: 10 May 12:34:56 gives 3 May at the
    // same time. The CHAN one below is a constant.
    EXPECT_EQ(c->strJvFromTime, "20240503123456");
    EXPECT_EQ(c->strNvFromTime, "20240503123456");
    EXPECT_EQ(c->strNvFromTimeCHAN, "19860101000000");
    EXPECT_TRUE(c->SearchRaceJokenJo84);
    EXPECT_EQ(c->SearchRaceJokenGradeIndex, -1);
    EXPECT_EQ(c->SearchRaceResultJokenGradeIndex, 0);
    EXPECT_TRUE(c->SearchSankuJokenBameiCmp);
    EXPECT_FALSE(c->SearchSankuJokenZenSedai);
    EXPECT_TRUE(c->CatSortInfo[7].DirectBool);
    EXPECT_EQ(c->ShushiKanriRaceHeight, 168);
    EXPECT_EQ(c->ColShushiKanriDetailKaime, 178);
    EXPECT_TRUE(c->AutoZandakaKanri);
    // These dates default to the day before the clock's, with no time of day.
    EXPECT_EQ(c->IpatLatestKanriDate, Day("2024/05/09"));
    EXPECT_EQ(c->NARLatestKanriDate, Day("2024/05/09"));
    // The first index is the grid, from 1 to 43, and the second the column, from 0 to 14. The
    // defaults of column 0 differ between grids.
    EXPECT_EQ(c->RaceResultGridWidths[1][0], 95);
    EXPECT_EQ(c->RaceResultGridWidths[19][0], 180);
    EXPECT_EQ(c->RaceResultGridWidths[29][0], 250);
    EXPECT_EQ(c->RaceResultGridWidths[43][8], 60);
    // Column 0 is named after its grid, as in GrdYear and ColYear, while the later columns share
    // names such as ColDataKensu across grids. The grid part keeps those keys apart.
    EXPECT_EQ(c->RaceResultGridKeys[1][0], "FormRaceResultGrdYearColYearWidth");
    EXPECT_EQ(c->RaceResultGridKeys[1][1], "FormRaceResultGrdYearColDataKensuWidth");
    EXPECT_EQ(c->RaceResultGridKeys[35][0], "FormRaceResultGrdKinryoColKinryoWidth");
    EXPECT_EQ(c->RaceResultGridKeys[9][14], "FormRaceResultGrdCourseColFukuKaisyuritsuWidth");
    EXPECT_EQ(c->RaceResultGridKeys[4][0], "FormRaceResultGrdRaceNameColRaceNameWidth");
    EXPECT_EQ(c->RaceResultGridKeys[11][1], "FormRaceResultGrdSuibunColDataKensuWidth");
    EXPECT_EQ(c->RaceResultGridKeys[43][2], "FormRaceResultGrd4CournerCol1ChakusuWidth");

    // Another day of loading gives other time-stamp defaults.
    Now = FixedNow(1);
    // Loading again on the same object does not keep the old defaults: they are worked out anew
    // from the moved clock.
    c->LoadConfig();
    EXPECT_EQ(c->strJvFromTime, "20240504123456");

    ASSERT_TRUE(c->SaveConfig());
    std::string text = ReadFileBytes(IniPath());
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::vector<std::string> sections;
    // Goes from line start to line start. The newline that ends the file puts p at text.size(),
    // which ends the loop.
    for (size_t p = 0; p < text.size(); p = text.find('\n', p) + 1)
        if (text[p] == '[') sections.push_back(text.substr(p, text.find('\n', p) - p));
    EXPECT_EQ(sections, (std::vector<std::string>{"[System]", "[CurrentInformation]", "[Latest]", "[ColWidths]",
                                                  "[CustomSetting]", "[Ipat]", "[NAR]"}));
    TIniFile ini;
    ini.LoadFromText(text);
    // Key counts in the order of the sections. For CurrentInformation that is 191 + 1 + 645 - 27 =
    // 810, so a key added to the table changes a figure here.
    std::vector<size_t> counts;
    for (const char* s : {"System", "CurrentInformation", "Latest", "ColWidths", "CustomSetting", "Ipat", "NAR"})
        counts.push_back(ini.ReadSection(s).size());
    // 191 named keys, CurRuleNumKubun and 645 generated keys (43 grids of 15), less the 27
    // keys of windows' places and sizes: no window had them.
    EXPECT_EQ(counts, (std::vector<size_t>{1, 810, 331, 12, 5, 8, 7}));
    // A search text that spans several lines also proves the order of the keys. The write-only key
    // stands between its neighbours in the table, not at the end, when the section is new.
    EXPECT_NE(text.find("\nNVStartMsgDoNotDisplay=0\nCurRuleNumKubun=0\nstrJvFromTime=20240504123456\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nFormRaceResultMainCol4CournerWidth=48\nFormRaceResultGrdYearColYearWidth=95\n"),
              std::string::npos);
    // The last generated key is followed at once by the next section, without a blank line.
    EXPECT_NE(text.find("\nFormRaceResultGrd4CournerColFukuKaisyuritsuWidth=80\n[Latest]\n"), std::string::npos);
    EXPECT_NE(text.find("\nSeisekiKyakusitu1=0.167\n"), std::string::npos);
    EXPECT_NE(text.find("\nCatSortInfo[0].ColIndex=0\nCatSortInfo[0].DirectBool=1\n"), std::string::npos);
    // The clock now stands at 11 May, so the saved default is 10 May and no longer the 9 May
    // checked above.
    EXPECT_NE(text.find("\nNARLatestKanriDate=2024/05/10\n"), std::string::npos);
    EXPECT_TRUE(Recorder.Boxes.empty());
}

// A window's place and size are saved once a window had them: a program that shows no
// such window (the import tool's set-up, a close of another window) writes no size the user
// never chose; a size the file holds stays, also when it equals the default.
TEST_F(ConfigTest, AWindowSizeIsSavedOnlyOnceAWindowHadIt)
{
    // Opens the file anew at each call, so the answer is about the last save and not about what
    // the config holds in memory.
    auto stored = [&](const char* key) {
        TIniFile ini;
        EXPECT_TRUE(ini.LoadFromFile(IniPath()));
        return ini.ValueExists("CurrentInformation", key);
    };
    auto c = MakeConfig();
    ASSERT_TRUE(c->LoadConfig());
    // One value other than the default is what tells the config that a window had this size.
    c->FormRaceIchiranWidth = 1000;
    ASSERT_TRUE(c->SaveConfig());
    struct TCase
    {
        const char* Key;
        bool Stored;
    };
    // Each key is judged alone: the changed width is stored while the height of the same window is
    // not. Column widths and ChildFormMaximize do not fall under the rule and are stored at their
    // defaults.
    for (const TCase& k :
         {TCase{"FormMainWidth", false}, TCase{"FormMainHeight", false}, TCase{"FormMainTop", false},
          TCase{"FormMainMaximize", false}, TCase{"FormRaceIchiranHeight", false}, TCase{"FormShushiKanriWidth", false},
          TCase{"FormRaceIchiranWidth", true}, TCase{"FormRaceIchiranColDateWidth", true},
          TCase{"FormSankuDataColNameWidth", true}, TCase{"ChildFormMaximize", true}})
        EXPECT_EQ(stored(k.Key), k.Stored) << k.Key;

    // The main window had the default size: from then on it is kept, whatever it is.
    c = MakeConfig();
    ASSERT_TRUE(c->LoadConfig());
    // A key left out of the file costs nothing on loading: the field gets its default.
    EXPECT_EQ(c->FormMainWidth, 662);
    EXPECT_EQ(c->FormRaceIchiranWidth, 1000);
    c->FormMainWidth = 900;
    ASSERT_TRUE(c->SaveConfig());
    EXPECT_TRUE(stored("FormMainWidth"));
    // 662 is the default again, but the file already has the key from the save of 900. Leaving it
    // out now would lose a size the window really had.
    c->FormMainWidth = 662;
    ASSERT_TRUE(c->SaveConfig());
    EXPECT_NE(ReadFileBytes(IniPath()).find("\nFormMainWidth=662\n"), std::string::npos);
    EXPECT_FALSE(stored("FormMainHeight"));
}

// The settings hold a window's size (the window reopens at it) once the file held it or a
// window had it: not while both keys stand at defaults the file does not hold.
TEST_F(ConfigTest, HoldsAWindowSizeOnceTheFileOrAWindowHadIt)
{
    // 800 is also the default width, so only the presence of the key can tell this window from one
    // the file does not know.
    WriteFileBytes(IniPath(), "[CurrentInformation]\nFormRaceIchiranWidth=800\n");
    auto c = MakeConfig();
    ASSERT_TRUE(c->LoadConfig());
    struct TCase
    {
        const char* What;
        // References to fields of the present config. The case lists are built anew for each call
        // of expect, which matters once c is replaced further down.
        const int32_t& Width;
        const int32_t& Height;
        bool Held;
    };
    // Captures c by reference, so after c gets a new config the same lambda asks that one.
    auto expect = [&](std::initializer_list<TCase> cases) {
        for (const TCase& k : cases)
            EXPECT_EQ(c->HoldsWindowSize(k.Width, k.Height), k.Held) << k.What;
    };
    // One key is enough: the file gives the width only, and the size as a whole counts as held.
    expect({{"a default the file holds", c->FormRaceIchiranWidth, c->FormRaceIchiranHeight, true},
            {"defaults the file does not hold", c->FormKisyuInfoWidth, c->FormKisyuInfoHeight, false}});
    // A changed field counts at once, before a save, and either of the two will do.
    c->FormKisyuInfoHeight = 944;
    c->FormChokyosiInfoWidth = 901;
    expect({{"a height a window had", c->FormKisyuInfoWidth, c->FormKisyuInfoHeight, true},
            {"a width a window had", c->FormChokyosiInfoWidth, c->FormChokyosiInfoHeight, true}});
    ASSERT_TRUE(c->SaveConfig());
    // Saved, the size stays held when a window has the default again.
    c->FormKisyuInfoHeight = 900;
    expect({{"a default once saved", c->FormKisyuInfoWidth, c->FormKisyuInfoHeight, true}});
    c = MakeConfig();
    ASSERT_TRUE(c->LoadConfig());
    // The height comes back as 944, because the 900 set after the save was never written. The
    // key's presence makes the size held.
    expect({{"a size read back", c->FormKisyuInfoWidth, c->FormKisyuInfoHeight, true},
            {"defaults read back", c->FormBanusiInfoWidth, c->FormBanusiInfoHeight, false}});
}

TEST_F(ConfigTest, ASaveOfTheValuesTheFileHoldsLeavesItAlone)
{
    auto c = MakeConfig();
    // Saves without a load before it, which is allowed and creates the file.
    ASSERT_TRUE(c->SaveConfig());
    // A rewrite puts a new file in the old one's place.
    auto inode = [&] {
        struct stat st
        {
        };
        // Gives 0 when there is no file, so a file that vanished also shows as a change.
        return ::stat(IniPath().c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode();
    ASSERT_TRUE(c->SaveConfig());
    EXPECT_EQ(inode(), before) << "equal settings were written again";
    c->strJvFromTime = "20240101000000";
    ASSERT_TRUE(c->SaveConfig());
    // The new file is written while the old one still exists, so the two cannot have the same
    // inode number.
    EXPECT_NE(inode(), before);
    EXPECT_NE(ReadFileBytes(IniPath()).find("strJvFromTime=20240101000000\n"), std::string::npos);
}

TEST_F(ConfigTest, TableSpellsEveryKeyOnceAsTheFileHasIt)
{
    auto c = MakeConfig();
    TKeyLister lister;
    // Walks the key table alone, without a load or save, so the result does not depend on a file.
    VisitConfigKeys(*c, lister, TConfigKeyDefaults{});
    // Counts under lower-case names because the INI file is read without regard to case: two keys
    // that differ only in case would share one value.
    std::map<std::string, int> seen;
    for (const auto& [section, key] : lister.Keys)
        ++seen[AsciiLower(section + "/" + key)];
    for (const auto& [key, n] : seen)
        EXPECT_EQ(n, 1) << key;
    // Odd spellings are part of the file format. If one were tidied up, the value a user's file
    // holds under the old name would no longer be found.
    for (const char* key :
         {"CurrentInformation/FormKyosobaSeisekiColTaijuWidth", "CurrentInformation/FormSankuDataColMFatheWidth",
          "CurrentInformation/FormRaceResultMainColCourceNameWidth", "Latest/SearchRaceResultJokentTime1_s",
          "Latest/SearchRaceResultJokentansyoRange", "Latest/SumSortInfo[3].DirectBool",
          "ColWidths/ColShushiKanriDetailBetShushi"})
        EXPECT_EQ(seen.count(AsciiLower(key)), 1u) << key;
}

TEST_F(ConfigTest, LoadThenSaveChangesOnlyWhatTheProgramAdds)
{
    {
        // The inner block ends this config before the file is edited, so the second one can know
        // the values only from disk.
        auto c = MakeConfig();
        c->LoadConfig();
        c->FormMainTop = -8;
        c->ChildFormMaximize = true;
        c->SeisekiKyakusitu2 = 0.5;
        c->RaceResultGridWidths[19][3] = 51;
        // Text fields hold CP932 in memory while the file is UTF-8, so this value is converted on
        // the way out and again on the way in.
        c->SearchSankuJokenHorseName = Utf8ToSjis("ディープ インパクト");
        c->SearchRaceJokenJo30 = false;
        c->CatSortInfo[2].ColIndex = 7;
        // 60000 fits an unsigned 16-bit field but not a signed one, so a sign error would show
        // here.
        c->ColShushiKanriDetailTime = 60000;
        c->IpatLatestKaishiKingaku = 5000000000LL; // money beyond 32 bits
        c->IpatLatestUpdateTime = "05/10 12:00";
        c->NARLatestKanriDate = Day("2023/12/31");
        ASSERT_TRUE(c->SaveConfig());
    }
    // The file as the program left it, without the write-only key, with the deletion
    // window's section and a comment of the user in it.
    std::string saved = ReadFileBytes(IniPath());
    const std::string curRule = "CurRuleNumKubun=0\n";
    // Taking the key out gives the second save exactly one thing to add.
    saved.erase(saved.find(curRule), curRule.size());
    const std::string dataDelete = "[DataDelete]\nDontConfirm=1\n; kept as written\n";
    // The config has no keys for this section. Placed between two of its own sections, it shows
    // that a save keeps foreign lines and their position.
    saved.insert(saved.find("[ColWidths]"), dataDelete);
    WriteFileBytes(IniPath(), saved);

    auto c = MakeConfig();
    ASSERT_TRUE(c->LoadConfig());
    EXPECT_EQ(c->FormMainTop, -8);
    EXPECT_EQ(SjisToUtf8(c->SearchSankuJokenHorseName), "ディープ インパクト");
    EXPECT_EQ(c->RaceResultGridWidths[19][3], 51);
    EXPECT_EQ(c->IpatLatestKaishiKingaku, 5000000000LL);
    EXPECT_EQ(c->NARLatestKanriDate, Day("2023/12/31"));
    ASSERT_TRUE(c->SaveConfig());

    std::string expected = saved;
    // The first save put this key in the middle of CurrentInformation; added to an existing
    // section it goes last, just before [Latest]. All other bytes must be the same.
    expected.insert(expected.find("[Latest]"), curRule); // a new key goes to the end of its section
    EXPECT_EQ(ReadFileBytes(IniPath()), expected);
    EXPECT_TRUE(Recorder.Boxes.empty());
}

TEST_F(ConfigTest, ValuesAreReadWithTheQuirksOfTheirTypes)
{
    // Each line tests one reading rule: names in another case, numbers too large for their field,
    // text where a number belongs, and dates in other forms. The expected values below are either
    // the default or the number cut to the field's width.
    WriteFileBytes(IniPath(), "[System]\n"
                              "RecordUpdateFlg=2\n"
                              "[currentinformation]\n"
                              "JVStartMsgDoNotDisplay=yes\n"
                              "formmaintop=12\n"
                              "FormMainLeft=abc\n"
                              "FormMainHeight=99999999999\n"
                              "FormRaceResultGrdRaceNameColRaceNameWidth=123\n"
                              "FormRaceResultGrdKinryoColDataKensuWidth=77\n"
                              "[Latest]\n"
                              "SearchSankuJokenBameiCmp=yes\n"
                              "SearchSankuJokenZenSedai=-1\n"
                              "CatSortInfo[0].ColIndex=300\n"
                              "SumSortInfo[1].DirectBool=0\n"
                              "[ColWidths]\n"
                              "ColShushiKanriDetailUkeNo=65600\n"
                              "ColShushiKanriDetailTime=-1\n"
                              "[CustomSetting]\n"
                              "ShushiKanriRaceHeight=70000\n"
                              "SeisekiKyakusitu1=0.25\n"
                              "SeisekiKyakusitu2=abc\n"
                              "SeisekiKyakusitu3=nan\n"
                              "[Ipat]\n"
                              "IpatLatestKanriDate=2024/13/01\n"
                              "[NAR]\n"
                              "NARLatestKanriDate=2024-02-29\n");
    auto c = MakeConfig();
    ASSERT_TRUE(c->LoadConfig());
    // A switch is on for any number but 0, here 2 and further down -1. Text such as yes is not a
    // number and leaves the default, which is off for JVStartMsgDoNotDisplay and on for
    // SearchSankuJokenBameiCmp.
    EXPECT_TRUE(c->RecordUpdateFlg);
    EXPECT_FALSE(c->JVStartMsgDoNotDisplay);
    EXPECT_EQ(c->FormMainTop, 12);
    EXPECT_EQ(c->FormMainLeft, 0);
    // 99999999999 does not fit 32 bits and gives the default instead of a cut-off number.
    EXPECT_EQ(c->FormMainHeight, 479);
    EXPECT_TRUE(c->SearchSankuJokenBameiCmp);
    EXPECT_TRUE(c->SearchSankuJokenZenSedai);
    // Too large for 8 bits, so only the low byte counts: 300 - 256 = 44.
    EXPECT_EQ(c->CatSortInfo[0].ColIndex, 44);
    EXPECT_FALSE(c->SumSortInfo[1].DirectBool);
    // The same with 16 bits: 65600 - 65536 = 64, and -1 becomes 65535.
    EXPECT_EQ(c->ColShushiKanriDetailUkeNo, 64);
    EXPECT_EQ(c->ColShushiKanriDetailTime, 65535);
    EXPECT_EQ(c->ShushiKanriRaceHeight, 70000 - 65536);
    EXPECT_DOUBLE_EQ(c->SeisekiKyakusitu1, 0.25);
    // Neither abc nor nan is taken as a number, so both fields keep their defaults. A nan let
    // through would spoil later comparisons, since it is unequal even to itself.
    EXPECT_DOUBLE_EQ(c->SeisekiKyakusitu2, 0.42);
    EXPECT_DOUBLE_EQ(c->SeisekiKyakusitu3, 0.8);
    // Month 13 makes the date invalid, so the default of the day before the clock's applies. The
    // dashes in the next value are accepted.
    EXPECT_EQ(c->IpatLatestKanriDate, Day("2024/05/09"));
    EXPECT_EQ(c->NARLatestKanriDate, Day("2024/02/29"));
    // Each grid keeps its own widths.
    EXPECT_EQ(c->RaceResultGridWidths[4][0], 123);
    // The file sets only column 1 of grid 35, so its column 0 stays at the default.
    EXPECT_EQ(c->RaceResultGridWidths[35][0], 95);
    EXPECT_EQ(c->RaceResultGridWidths[35][1], 77);
    EXPECT_EQ(c->RaceResultGridWidths[4][1], 80);
    EXPECT_EQ(c->RaceResultGridWidths[9][2], 48);

    // Different numbers in the same column of two grids show that each is saved under its own key.
    c->RaceResultGridWidths[4][0] = 1;
    c->RaceResultGridWidths[35][0] = 2;
    ASSERT_TRUE(c->SaveConfig());
    TIniFile ini;
    ini.LoadFromText(ReadFileBytes(IniPath()));
    EXPECT_EQ(ini.ReadInteger("CurrentInformation", "FormRaceResultGrdRaceNameColRaceNameWidth", 0), 1);
    EXPECT_EQ(ini.ReadInteger("CurrentInformation", "FormRaceResultGrdKinryoColKinryoWidth", 0), 2);
    // The file said 2; a switch is written back as 1, whatever number turned it on.
    EXPECT_EQ(ini.ReadString("System", "RecordUpdateFlg", ""), "1");
    EXPECT_TRUE(Recorder.Boxes.empty());
}

TEST_F(ConfigTest, ReadsAnOlderFileInCodePage932)
{
    // Has both marks of the older form: CP932 text and CRLF line ends. The save has to turn it
    // into UTF-8 with LF.
    WriteFileBytes(IniPath(), "[Latest]\r\nSearchRaceJokenKyosomei=" + Utf8ToSjis("日本ダービー") +
                                  "\r\n[CustomSetting]\r\nDenmaCellDspCount=12\r\n");
    auto c = MakeConfig();
    ASSERT_TRUE(c->LoadConfig());
    // The field is CP932 in memory whichever encoding the file has, so here the bytes come through
    // unchanged.
    EXPECT_EQ(c->SearchRaceJokenKyosomei, Utf8ToSjis("日本ダービー"));
    EXPECT_EQ(c->DenmaCellDspCount, 12);
    ASSERT_TRUE(c->SaveConfig());
    std::string text = ReadFileBytes(IniPath());
    EXPECT_NE(text.find("SearchRaceJokenKyosomei=日本ダービー\n"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(ConfigTest, AForeignByteInOneLineLeavesTheOtherLinesAsTheyAre)
{
    // A UTF-8 file with a comment edited by hand in Latin-1, the deletion window's
    // section and one value of an older program still in CP932.
    const std::string comment = "; r\xE9glages \xB0 la main";
    // Three encodings in one file: the comment is valid in neither UTF-8 nor a known value, one
    // value is UTF-8 and one is CP932. Judging the file as a whole would garble at least one of
    // them.
    WriteFileBytes(IniPath(), comment +
                                  "\n[Latest]\nSearchRaceJokenKyosomei=日本ダービー\n"
                                  "SearchSankuJokenHorseName=" +
                                  Utf8ToSjis("ディープ") + "\n[DataDelete]\nDontConfirm=1\n; 削除の確認\n");
    auto c = MakeConfig();
    ASSERT_TRUE(c->LoadConfig());
    EXPECT_EQ(SjisToUtf8(c->SearchRaceJokenKyosomei), "日本ダービー");
    EXPECT_EQ(SjisToUtf8(c->SearchSankuJokenHorseName), "ディープ");
    ASSERT_TRUE(c->SaveConfig());
    // Loads the saved file once more, because the foreign comment is still in it and must not
    // change how the values are read.
    auto again = MakeConfig();
    ASSERT_TRUE(again->LoadConfig());
    EXPECT_EQ(SjisToUtf8(again->SearchRaceJokenKyosomei), "日本ダービー");
    const std::string text = ReadFileBytes(IniPath());
    EXPECT_EQ(text.compare(0, comment.size() + 1, comment + "\n"), 0);               // not ours: kept byte for byte
    EXPECT_NE(text.find("SearchSankuJokenHorseName=ディープ\n"), std::string::npos); // ours: UTF-8 now
    EXPECT_NE(text.find("[DataDelete]\nDontConfirm=1\n; 削除の確認\n"), std::string::npos);
}

TEST_F(ConfigTest, FailuresShowTheBoxesAndKeepTheOldFile)
{
    auto c = MakeConfig();
    WriteFileBytes(IniPath(), "[CustomSetting]\nDenmaCellDspCount=12\n[DataDelete]\nDontConfirm=1\n");
    c->LoadConfig();
    c->DenmaCellDspCount = 50;

    // The hook's false breaks off the write of the new file, as a crash or a full disk might.
    SetAtomicWriteInterruptForTesting([] { return false; });
    EXPECT_FALSE(c->SaveConfig());
    // The hook is global to the process; left in place it would make later saves fail too.
    SetAtomicWriteInterruptForTesting(nullptr);
    EXPECT_EQ(Recorder.Boxes, (std::vector<std::string>{"SYSTEM-ERROR\r\n設定ファイル書込エラー"}));
    EXPECT_EQ(ReadFileBytes(IniPath()), "[CustomSetting]\nDenmaCellDspCount=12\n[DataDelete]\nDontConfirm=1\n");
    // The INI file is the only entry, so the broken write left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder.Path()), fs::directory_iterator()), 1);

    // A settings file that cannot be read: defaults, the read box, and no save over it.
    Recorder.Boxes.clear();
    fs::remove(IniPath());
    // A folder with the file's name exists but cannot be read as a file, which is different from a
    // missing file: that one loads without complaint.
    fs::create_directory(IniPath());
    EXPECT_FALSE(c->LoadConfig());
    // The failed load puts the default back; the 50 set earlier does not survive it.
    EXPECT_EQ(c->DenmaCellDspCount, 30);
    // Fails by itself, without a hook, so settings that could not be read are not replaced by
    // defaults.
    EXPECT_FALSE(c->SaveConfig());
    EXPECT_EQ(Recorder.Boxes, (std::vector<std::string>{"SYSTEM-ERROR\r\n設定ファイル読込エラー",
                                                        "SYSTEM-ERROR\r\n設定ファイル書込エラー"}));
    EXPECT_TRUE(fs::is_directory(IniPath()));
}

TEST_F(ConfigTest, AFailedSyncIsAFailureUntilASaveReachesTheDisk)
{
    const std::string old = "[CustomSetting]\nDenmaCellDspCount=12\n";
    // The file's own sync, or the folder's after the new file took the old one's name:
    // then the file reads as the settings while the disk may still hold the old ones.
    const struct
    {
        const char* Name;
        bool Folder;
    } cases[] = {{"file", false}, {"folder", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts each round from the old content, since the round before ended with a good save.
        WriteFileBytes(IniPath(), old);
        auto config = MakeConfig();
        ASSERT_TRUE(config->LoadConfig());
        config->DenmaCellDspCount = 50;
        Recorder.Boxes.clear();
        const std::string folder = Folder.Path();
        // Called with the name being synced; true makes that sync fail. The folder is compared as
        // a path, the file by the name of the temporary file that is later renamed.
        SetAtomicWriteSyncFailureForTesting([&](const std::string& name) {
            return c.Folder ? fs::path(name) == fs::path(folder) : name.find("hoofview.ini.tmp") != std::string::npos;
        });
        EXPECT_FALSE(config->SaveConfig());
        // Equal settings normally skip the write, so a failed save must not be remembered as done.
        // Otherwise this second call would report success.
        EXPECT_FALSE(config->SaveConfig()) << "the same settings again are no more durable";
        SetAtomicWriteSyncFailureForTesting(nullptr);
        EXPECT_EQ(Recorder.Boxes, std::vector<std::string>(2, "SYSTEM-ERROR\r\n設定ファイル書込エラー"));
        // The two cases differ here: a failed file sync comes before the rename and leaves the old
        // content, a failed folder sync comes after it and the new content is already in place.
        EXPECT_EQ(ReadFileBytes(IniPath()).find("DenmaCellDspCount=50") != std::string::npos, c.Folder);

        // Nothing has changed since the failures but the hook, and the save must still do its work
        // to report success.
        EXPECT_TRUE(config->SaveConfig());
        EXPECT_NE(ReadFileBytes(IniPath()).find("DenmaCellDspCount=50\n"), std::string::npos);
        EXPECT_EQ(Recorder.Boxes.size(), 2u);
        EXPECT_EQ(std::distance(fs::directory_iterator(Folder.Path()), fs::directory_iterator()), 1)
            << "no temporary file is left";
    }
}

TEST_F(ConfigTest, UpdateNarBalanceAddsUpWithinADayAndStartsAgainOnTheNext)
{
    // The stored day is 9 May and the clock stands at 10 May, so the first update crosses a day.
    WriteFileBytes(IniPath(), "[NAR]\nNARLatestKaishiKingaku=10000\nNARLatestKonyuKingaku=700\n"
                              "NARLatestKanriDate=2024/05/09\n");
    auto c = MakeConfig();
    c->LoadConfig();
    // The first argument is added to NARLatestKonyuKingaku, the second becomes NARLatestGendogaku
    // and the third NARLatestKonyuKanouKensu.
    c->UpdateNarBalance(1000, 20000, 90);
    EXPECT_EQ(c->NARLatestKonyuKingaku, 1000); // a stored amount of the day before is dropped
    c->UpdateNarBalance(500, 19500, 80);
    EXPECT_EQ(c->NARLatestKonyuKingaku, 1500);
    EXPECT_EQ(c->NARLatestGendogaku, 19500);
    // The amount is the present limit less the one at the start plus what was spent: 19500 - 10000
    // + 1500 = 11000. Leaving out the 1500 would count purchases as losses.
    EXPECT_EQ(c->NARLatestHaraimodoshiKingaku, 19500 - 10000 + 1500);
    EXPECT_EQ(c->NARLatestKonyuKanouKensu, 80);
    EXPECT_EQ(c->NARLatestUpdateTime, "05/10 12:34");
    EXPECT_EQ(c->NARLatestKanriDate, Day("2024/05/10"));

    // Each update saves the whole file.
    auto reloaded = MakeConfig();
    // No SaveConfig is called in this test, so what the second config finds was written by the
    // updates.
    reloaded->LoadConfig();
    EXPECT_EQ(reloaded->NARLatestKonyuKingaku, 1500);
    EXPECT_EQ(reloaded->NARLatestUpdateTime, "05/10 12:34");

    Now = FixedNow(1);
    // The same config notices the new day by itself: 300 replaces the 1500 instead of adding to
    // it.
    c->UpdateNarBalance(300, 19000, 70);
    EXPECT_EQ(c->NARLatestKonyuKingaku, 300);
    EXPECT_EQ(c->NARLatestKanriDate, Day("2024/05/11"));
}

TEST(ConfigDateTest, DatesReadAndWriteInOneForm)
{
    // The written form has two-digit months and days and slashes. The time is left out at midnight
    // and otherwise has seconds, so 06:07 comes back as 06:07:00. Days are checked against the
    // calendar, which rules out 29 February 2023, and text after the date is refused.
    struct
    {
        const char* text;
        bool ok;
        const char* written;
    } cases[] = {
        {"2024/05/10", true, "2024/05/10"},
        {"2024/5/1", true, "2024/05/01"},
        {" 2024-02-29 ", true, "2024/02/29"},
        {"2024/05/10 06:07:08", true, "2024/05/10 06:07:08"},
        {"2024/05/10 06:07", true, "2024/05/10 06:07:00"},
        {"1899/12/30", true, "1899/12/30"},
        {"2023/02/29", false, ""},
        {"2024/00/10", false, ""},
        {"2024/05/10 24:00", false, ""},
        {"2024/05/10x", false, ""},
        {"20240510", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        double d = -1;
        ASSERT_EQ(ParseConfigDate(c.text, d), c.ok) << c.text;
        // The written form is compared only for valid dates; a refused text has no value to
        // format.
        if (c.ok) EXPECT_EQ(FormatConfigDate(d), c.written) << c.text;
    }
    double d = 0;
    ParseConfigDate("1899/12/30", d);
    // Day 0 is a valid date, so a caller has to go by the return value and cannot take 0 to mean
    // failure.
    EXPECT_EQ(d, 0.0);
    ParseConfigDate("1970/01/01", d);
    EXPECT_EQ(d, 25569.0);
}

TEST(CommaTextTest, SplitsAsTheAccountValuesAreRead)
{
    using V = std::vector<std::string>;
    // Spaces separate items just as commas do, unless the item is quoted. Five commas after a 1
    // give six items, a doubled quote inside quotes stands for one, and a quote left open runs to
    // the end. An empty text has no items, while a pair of quotes is one empty item.
    struct
    {
        const char* text;
        V items;
    } cases[] = {
        {"", V{}},
        {"   ", V{}},
        {"1,a,b", V{"1", "a", "b"}},
        {"1,,,,,", V{"1", "", "", "", "", ""}},
        {",a", V{"", "a"}},
        {"1,Taro Yamada,ID", V{"1", "Taro", "Yamada", "ID"}},
        {"1,\"Taro Yamada\",ID", V{"1", "Taro Yamada", "ID"}},
        {"\"say \"\"hi\"\", ok\",x", V{"say \"hi\", ok", "x"}},
        {"a , b", V{"a", "b"}},
        {"\"open", V{"open"}},
        {"\"\"", V{""}},
        {"\xE7\xAB\xB6 \xE9\xA6\xAC,x", V{"\xE7\xAB\xB6", "\xE9\xA6\xAC", "x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommaTextSplit(c.text), c.items) << c.text;
}

TEST(CommaTextTest, JoinsWhatSplitReadsBack)
{
    using V = std::vector<std::string>;
    // Items with a space, comma, quote or tab are quoted, since the split would break them there.
    // Empty items need only their commas, except a lone one: it is written as two quotes, or it
    // would read back as no items.
    struct
    {
        V items;
        const char* text;
    } cases[] = {
        {V{"1", "name", "ABCD1234", "12345678", "", ""}, "1,name,ABCD1234,12345678,,"},
        {V{"0", "Taro Yamada", "a,b", "q\"", "tab\there", ""}, "0,\"Taro Yamada\",\"a,b\",\"q\"\"\",\"tab\there\","},
        {V{""}, "\"\""},
        {V{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommaTextJoin(c.items), c.text);
        // The way back matters more than the exact text: an item that shifted would put one
        // account field into another.
        EXPECT_EQ(CommaTextSplit(CommaTextJoin(c.items)), c.items);
    }
}

// ---------------------------------------------------------------------------
// Accounts

class ConfigAccountTest : public ConfigTest
{
protected:
    // ErrorLog is a global pointer, so it is set for the length of one test and cleared in
    // TearDown while Log still exists.
    void SetUp() override { ErrorLog = &Log; }
    void TearDown() override { ErrorLog = nullptr; }

    // Writes through a key store of its own, as another program or a user's edit would. A config
    // sees the value at its next load.
    void SetValue(const std::string& name, const std::string& value)
    {
        TKeyStore keys(KeyPath());
        ASSERT_TRUE(keys.WriteString("Software\\HOOFLINE", name, value));
    }
    // Secrets of the tests; none of them may reach a file or the log.
    static constexpr const char* kSecrets[] = {"7391", "8264", "Pw0rd-x", "5502", "9917"};

    void ExpectNoSecretOutside()
    {
        // Joins both files and the log lines into one text, so a single search covers every place
        // a secret might leak to.
        std::string files = ReadFileBytes(IniPath()) + ReadFileBytes(KeyPath());
        for (const std::string& line : Log.Lines())
            files += line + "\n";
        for (const char* secret : kSecrets)
            EXPECT_EQ(FindSecret(files, secret), std::string::npos) << "a secret reached a file or the log";
    }

    // The base class is built first, so Folder already exists when the log is given its path.
    TErrorLog Log{Folder.Path()};
};

// The secret checks of the account tests: a value in clear is found, four digits inside
// the hex of a hash or a longer number are not (a check that saw those failed now and then).
TEST(SecretSearch, FindsAValueInClearButNotDigitsInsideAWord)
{
    // A match counts only when no letter or digit touches it, so Pw0rd-xy is no hit but Pw0rd-x
    // before a semicolon is. The CP932 row is split into two literals because a hex escape would
    // otherwise swallow the digits after it.
    const struct
    {
        const char* text;
        bool found;
    } cases[] = {
        {"IPATCODE4=1,second,BBBB4444,44444444,5502,9917", true},
        {"5502", true},
        {"pin: 5502\n", true},
        {"\x88\xC3\x8F\xD8\x94\xD4\x8D\x86"
         "5502",
         true}, // after a CP932 word
        {"hash=3fa5502bc9", false},
        {"serial 1255021", false},
        {"at 15:50:22", false},
        {"Pw0rd-xy", false},
        {"password=Pw0rd-x;", true},
    };
    for (const auto& c : cases) {
        // Picks the secret to look for from the text itself, which spares the table a column.
        const std::string_view secret =
            std::string_view(c.text).find("Pw0rd") != std::string_view::npos ? "Pw0rd-x" : "5502";
        EXPECT_EQ(FindSecret(c.text, secret) != std::string::npos, c.found) << c.text;
    }
}

TEST_F(ConfigAccountTest, TheLastFlaggedIpatValueIsUsedAndTheNumberStaysZero)
{
    auto c = MakeConfig();
    // Six items: the flag for in use, a name, the ID, the subscriber number and the two secrets.
    // Slots 2 and 4 are flagged and slot 3 is not, so the load has to pass over a gap and take the
    // later one.
    ASSERT_TRUE(c->WriteIpatCodeItems(2, {"1", "first", "AAAA2222", "22222222", "7391", "8264"}));
    ASSERT_TRUE(c->WriteIpatCodeItems(3, {"0", "", "", "", "", ""}));
    ASSERT_TRUE(c->WriteIpatCodeItems(4, {"1", "second", "BBBB4444", "44444444", "5502", "9917"}));
    SetValue("IPATCODE5", "1,five,CCCC5555,55555555,0000"); // five items: not an IPAT account

    c->LoadConfig();
    EXPECT_EQ(c->IpatInetId, "BBBB4444");
    EXPECT_EQ(c->IpatSubscriberNo, "44444444");
    EXPECT_TRUE(c->IpatPin == "5502");
    EXPECT_TRUE(c->IpatParsNo == "9917");
    // The number of the slot in use is not recorded here, unlike RakutenAccountNo, which does
    // follow its slot.
    EXPECT_EQ(c->IpatAccountNo, 0);

    // The key store holds the items without the secrets; the dialog reads them joined.
    EXPECT_EQ(ReadFileBytes(KeyPath()).find("IPATCODE4=1,second,BBBB4444,44444444,,\n") != std::string::npos, true);
    // Puts the secrets back into the places left empty in the key store, so the caller again gets
    // six items.
    std::vector<std::string> row2 = c->ReadAccountItems("IPATCODE2");
    ASSERT_EQ(row2.size(), 6u);
    EXPECT_TRUE(row2[4] == "7391" && row2[5] == "8264");
    // A slot never written gives an empty list, not six empty items.
    EXPECT_TRUE(c->ReadAccountItems("IPATCODE1").empty());

    // Emptied codes leave no secret behind.
    ASSERT_TRUE(c->WriteIpatCodeItems(2, {"0", "first", "", "", "", ""}));
    std::string value;
    // Writing an empty PIN removes the stored one; otherwise the old secret would remain for an
    // account that is gone.
    EXPECT_FALSE(c->SecretStore().ReadSecret("IPATCODE2/PIN", value));

    c->SaveConfig();
    ExpectNoSecretOutside();
}

TEST_F(ConfigAccountTest, FieldCountsDecideWhichValuesCount)
{
    // An IPAT line needs six items, while a RAKUTEN line counts with five or, in the unquoted
    // case, six. The line with four is passed over although it is flagged and comes last.
    SetValue("IPATCODE1", "1,name,AAAA1111,11111111,1234"); // five items: ignored
    SetValue("RAKUTENCODE1", "1,name,other,,");
    SetValue("RAKUTENCODE3", "1,\"Hanako Sato\",rakuten-id,,");
    SetValue("RAKUTENCODE4", "1,Jiro Kato,shifted-id,,"); // unquoted: the name takes two items
    SetValue("RAKUTENCODE5", "1,four,items,only");
    auto c = MakeConfig();
    // Secrets are stored under the name of the slot, a slash and the field, so slots cannot
    // overwrite each other's.
    c->SecretStore().WriteSecret("RAKUTENCODE3/Password", "Pw0rd-x");
    c->SecretStore().WriteSecret("RAKUTENCODE3/PIN", "5502");
    c->LoadConfig();
    EXPECT_EQ(c->IpatInetId, "");
    EXPECT_EQ(c->IpatPin, "");

    // Value 4 is the last usable one; its shifted items put the name's second half in the ID.
    EXPECT_EQ(c->RakutenAccountNo, 4);
    EXPECT_EQ(c->RakutenId, "Kato");
    // The items are taken by position: the line splits into 1, Jiro, Kato, shifted-id and two
    // empty ones, which moves each field one place on.
    EXPECT_EQ(c->RakutenPassword, "shifted-id");
    EXPECT_EQ(c->RakutenPin, "");

    // Read again from the key store, as the registry was.
    SetValue("RAKUTENCODE4", "0,\"Jiro Kato\",shifted-id,,");
    // The new line has its flag at 0, so slot 4 drops out and slot 3 becomes the last one in use,
    // with its secrets from the secret store.
    c->LoadRakutenCode();
    EXPECT_EQ(c->RakutenAccountNo, 3);
    EXPECT_EQ(c->RakutenId, "rakuten-id");
    EXPECT_TRUE(c->RakutenPassword == "Pw0rd-x" && c->RakutenPin == "5502");
}

TEST_F(ConfigAccountTest, SecretsTypedIntoTheKeyStoreMoveToTheKeyring)
{
    SetValue("RAKUTENCODE2", "1,mine,my-id,Pw0rd-x,5502");
    {
        auto c = MakeConfig();
        c->LoadConfig();
        EXPECT_EQ(c->RakutenId, "my-id");
        EXPECT_TRUE(c->RakutenPassword == "Pw0rd-x" && c->RakutenPin == "5502");
        std::string value;
        // Loading does the move: the password is in the secret store before a save is called.
        EXPECT_TRUE(c->SecretStore().ReadSecret("RAKUTENCODE2/Password", value) && value == "Pw0rd-x");
        // The commas stay when the secrets go, so the line still has its five items and counts at
        // the next load.
        EXPECT_NE(ReadFileBytes(KeyPath()).find("RAKUTENCODE2=1,mine,my-id,,\n"), std::string::npos);
        ASSERT_FALSE(Log.Lines().empty()); // the move is logged, without the values
        ExpectNoSecretOutside();
    }
    // A store that keeps secrets for the run only cannot take them over: they stay put.
    SetValue("RAKUTENCODE2", "1,mine,my-id,Pw0rd-x,5502");
    // Built by hand because MakeConfig always supplies a store that says it is persistent.
    TConfig runOnly(std::make_unique<TKeyStore>(KeyPath()), std::make_unique<TMemorySecretStore>("notice"));
    runOnly.LoadConfig();
    EXPECT_TRUE(runOnly.RakutenPassword == "Pw0rd-x");
    // Moving the secrets here would lose them when the program ends, so the line keeps them and
    // the load only uses them.
    EXPECT_NE(ReadFileBytes(KeyPath()).find("RAKUTENCODE2=1,mine,my-id,Pw0rd-x,5502"), std::string::npos);
    EXPECT_EQ(runOnly.SecretStore().Notice(), "notice");
}

// A keyring that refuses to store PINs.
class TPinRefusingSecretStore : public TKeepingSecretStore
{
public:
    // Refuses by the end of the name and stores everything else, so one account can have a
    // password that moves and a PIN that does not.
    bool WriteSecret(const std::string& name, const std::string& value) override
    {
        return name.ends_with("/PIN") ? false : TKeepingSecretStore::WriteSecret(name, value);
    }
};

TEST_F(ConfigAccountTest, OnlyWhatTheKeyringTookLeavesTheKeyStore)
{
    SetValue("RAKUTENCODE1", "1,mine,my-id,Pw0rd-x,5502");
    TConfig c(std::make_unique<TKeyStore>(KeyPath()), std::make_unique<TPinRefusingSecretStore>());
    c.LoadConfig();
    // The refusal does not disturb the load: both secrets are usable whichever store holds them.
    EXPECT_TRUE(c.RakutenPassword == "Pw0rd-x" && c.RakutenPin == "5502");
    // Each secret is cleared only after its own store succeeded. The password's place is empty and
    // the PIN is still there, so neither is lost.
    EXPECT_NE(ReadFileBytes(KeyPath()).find("RAKUTENCODE1=1,mine,my-id,,5502\n"), std::string::npos);

    // The account dialog's write fails for the PIN it cannot store, and says so.
    EXPECT_FALSE(c.WriteIpatCodeItems(1, {"1", "", "AAAA1111", "11111111", "7391", "8264"}));
    EXPECT_FALSE(Log.Lines().empty());
}

TEST_F(ConfigAccountTest, CodeChangesAreNoticedOncePerChange)
{
    auto c = MakeConfig();
    c->LoadConfig();
    EXPECT_FALSE(c->IpatCodeChanged()); // no account in use

    ASSERT_TRUE(c->WriteIpatCodeItems(1, {"1", "", "AAAA1111", "11111111", "7391", "8264"}));
    // Brings the written slot into the fields that IpatCodeChanged looks at.
    c->LoadIpatCode();
    EXPECT_TRUE(c->IpatCodeChanged());
    // The call before noted the codes it saw, so asking has an effect: the same change is reported
    // once.
    EXPECT_FALSE(c->IpatCodeChanged());
    // A change of the field alone counts as well, without a write to the key store.
    c->IpatPin = "0000";
    EXPECT_TRUE(c->IpatCodeChanged());
    // Index 2 of the noted codes is the PIN, already updated by the check above.
    EXPECT_TRUE(c->IpatCheckedCodes[2] == "0000");

    // Compares the codes used at login with the present ones, and only while logged in. A
    // difference in one of the three is enough, and case counts: ID is not id.
    struct
    {
        bool loggedIn;
        const char* loginId;
        const char* loginPassword;
        const char* loginPin;
        bool changed;
    } cases[] = {
        {false, "x", "y", "z", false},    {true, "id", "pw", "pin", false}, {true, "ID", "pw", "pin", true},
        {true, "id", "pw2", "pin", true}, {true, "id", "pw", "", true},
    };
    for (const auto& k : cases) {
        // Sets all fields in every round, so no case depends on the one before.
        c->RakutenId = "id";
        c->RakutenPassword = "pw";
        c->RakutenPin = "pin";
        c->RakutenLoggedIn = k.loggedIn;
        c->RakutenLoginId = k.loginId;
        c->RakutenLoginPassword = k.loginPassword;
        c->RakutenLoginPin = k.loginPin;
        EXPECT_EQ(c->RakutenCodeChanged(), k.changed) << k.loginId << " " << k.loginPassword;
        // Unlike the IPAT check, this one reports the change and leaves the login state for the
        // caller to end.
        EXPECT_EQ(c->RakutenLoggedIn, k.loggedIn);
    }
}

TEST_F(ConfigAccountTest, SoftwareIdsAreSettingsWithTheIssuedDefaults)
{
    auto c = MakeConfig();
    // Checked without a LoadConfig: these IDs are in place as soon as the config is made.
    EXPECT_EQ(c->JVLinkSoftwareId, "SA914207/SD583912/Hoofline/Ver.1.7.1");
    EXPECT_EQ(c->NVLinkSoftwareId, "SA540218/SD839450/Ｈｏｏｆｌｉｎｅ/Ver.1.7.1");
    EXPECT_EQ(c->InstallFolder, Folder.Path());
    SetValue("JVLinkSoftwareId", "SA000001/SD000002/Hoofline/Ver.1.7.1");
    // A new config is made after the value is stored, again without a load. The value in the key
    // store takes the place of the built-in one.
    EXPECT_EQ(MakeConfig()->JVLinkSoftwareId, "SA000001/SD000002/Hoofline/Ver.1.7.1");
}
