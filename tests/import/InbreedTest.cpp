#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "import/ClassGatewayCommon.h"
#include "import/ClassInbreed.h"
#include "store/StoreLayout.h"
#include "store/StoreTestSupport.h"
#include "store/UnitSankuRecord.h"
#include "support/FileBytes.h"
#include "support/PedigreeBuilder.h"
#include "support/RecordBuilder.h"

namespace {

const std::string Cross = "×";

std::string Pad(const std::string& s, std::size_t n)
{
    std::string out = s;
    out.resize(n, ' ');
    return out;
}

using TPedigree = TPedigreeBuilder;

// Generation and table slot of ancestor k.
std::pair<int, int> SlotOf(int k)
{
    int g = 0, first = 0;
    while (k >= first + (2 << g)) {
        first += 2 << g;
        ++g;
    }
    return {g, (k - first) * (16 >> g)};
}

int MarkOf(const TInbreed& in, int k)
{
    auto [g, s] = SlotOf(k);
    return in.CrossMark(g, s);
}

std::string Line(const std::string& name, const std::string& rest)
{
    return Pad(name, 36) + rest;
}

} // namespace

TEST(Inbreed, CrossLinesOfTypicalPedigrees)
{
    struct TCase
    {
        const char* What;
        std::vector<std::pair<int, int>> Same; // ancestor k takes the number of ancestor from
        std::vector<std::string> Lines;        // cross lines 1..n
    };
    const std::vector<TCase> cases = {
        {"no repeat", {}, {}},
        {"the sire again as the dam's sire", {{4, 0}}, {Line("ANC00", "   75%    1" + Cross + "2")}},
        // Sire's side, fourth generation (ancestor 15) and fifth (ancestor 33).
        {"sire side 4+5", {{33, 15}}, {Line("ANC15", " 9.38%  4+5(父方)")}},
        // Dam's side, twice in the third generation.
        {"dam side 3+3", {{12, 10}}, {Line("ANC10", "   25%  3+3(母方)")}},
        {"sire and dam alike, cut to six", {{1, 0}, {61, 0}}, {Line("ANC00", "103.12    1" + Cross + "1+5")}},
        {"three sides of the rounding",
         {{40, 8}, {17, 9}, {41, 9}},
         {Line("ANC08", "15.62%  3+5(父方)"), Line("ANC09", "21.88%  3+4+5(父方)")}},
    };
    ASSERT_EQ(Utf8ToSjis(Cross), "\x81\x7E");
    TInbreed in;
    for (const TCase& c : cases) {
        TPedigree p;
        for (auto [k, from] : c.Same)
            p.Same(k, from);
        std::vector<std::string> expected;
        for (const std::string& l : c.Lines)
            expected.push_back(Utf8ToSjis(l));
        const int n = in.FindCrosses(p.Rec);
        ASSERT_EQ(n, static_cast<int>(expected.size())) << c.What;
        for (int i = 1; i <= TInbreed::LineCount; ++i)
            EXPECT_EQ(in.CrossLine(i), i <= n ? expected[static_cast<std::size_t>(i - 1)] : "")
                << c.What << " line " << i;
        if (n == 0)
            for (int k = 0; k < SankuLayout::SlotCount; ++k)
                EXPECT_EQ(MarkOf(in, k), 0) << c.What;
    }
}

TEST(Inbreed, ZeroAndBlankNumbersNeverCross)
{
    TPedigree p;
    p.Set(2, "0000000000", "ZERO").Set(4, "0000000000", "ZERO");
    p.Set(6, "", "BLANK").Set(10, "", "BLANK");
    // A blank first occurrence is passed over within the same search.
    p.Set(30, "", "").Same(31, 30);
    TInbreed in;
    EXPECT_EQ(in.FindCrosses(p.Rec), 0);
    for (int i = 1; i <= TInbreed::LineCount; ++i)
        EXPECT_EQ(in.CrossLine(i), "");
}

TEST(Inbreed, CrossesThroughAnotherCrossAreDropped)
{
    // Grandsire C (ancestor 2) again as the dam's sire (4): C's sire (6, 10) and dam
    // (7, 11) recur only through C.
    TPedigree p;
    p.Same(4, 2).Same(10, 6).Same(11, 7);
    TInbreed in;
    ASSERT_EQ(in.FindCrosses(p.Rec), 3);
    EXPECT_EQ(in.CrossLine(1), Utf8ToSjis(Line("ANC02", "   50%    2" + Cross + "2")));
    EXPECT_EQ(in.CrossLine(2), Utf8ToSjis(Line("ANC06", "   25%    3" + Cross + "3")));
    EXPECT_EQ(in.CrossLine(3), Utf8ToSjis(Line("ANC07", "   25%    3" + Cross + "3")));
    EXPECT_EQ(
        (std::vector<int>{MarkOf(in, 2), MarkOf(in, 4), MarkOf(in, 6), MarkOf(in, 10), MarkOf(in, 7), MarkOf(in, 11)}),
        (std::vector<int>{1, 1, 2, 2, 3, 3}));

    in.DropDerivedCrosses();
    EXPECT_EQ(in.InbreedLine(1), in.CrossLine(1));
    EXPECT_EQ(in.InbreedLine(2), "");
    EXPECT_EQ(in.InbreedLine(3), "");
    EXPECT_EQ(
        (std::vector<int>{MarkOf(in, 2), MarkOf(in, 4), MarkOf(in, 6), MarkOf(in, 10), MarkOf(in, 7), MarkOf(in, 11)}),
        (std::vector<int>{1, 1, -1, -1, -1, -1}));
    EXPECT_EQ(in.InbreedLines(), std::vector<std::string>{in.CrossLine(1)});
    EXPECT_EQ(TInbreed::LineName(in.InbreedLine(1)), "ANC02");
    EXPECT_EQ(std::string(TInbreed::LineGenerations(in.InbreedLine(1))), "  2" + Utf8ToSjis("×") + "2");
}

TEST(Inbreed, KeptCrossAfterADroppedOneIsListed)
{
    // Cross 1 is C 2x2 with its derived crosses 2 and 3; cross 4 (fifth generation on
    // both sides, independent) is kept after them.
    TPedigree p;
    p.Same(4, 2).Same(10, 6).Same(11, 7).Same(50, 30);
    TInbreed in;
    ASSERT_EQ(in.FindInbreeds(p.Rec), 4);
    const std::vector<std::string> lines = in.InbreedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(TInbreed::LineName(lines[0]), "ANC02");
    EXPECT_EQ(TInbreed::LineName(lines[1]), "ANC30");
}

TEST(Inbreed, ShareRoundsHalfToEven)
{
    const std::vector<std::pair<long double, std::string>> cases = {
        {3.125L, "3.12%"}, {9.375L, "9.38%"}, {15.625L, "15.62%"}, {21.875L, "21.88%"},
        {6.25L, "6.25%"},  {12.5L, "12.5%"},  {25.0L, "25%"},      {75.0L, "75%"},
    };
    for (const auto& [share, text] : cases)
        EXPECT_EQ(TInbreed::FormatShare(share), text) << static_cast<double>(share);
}

TEST(Inbreed, ThirtyFirstCrossIsDropped)
{
    // Inconsistent numbers: every pair of ancestors (0,1), (2,3), ... shares one.
    TPedigree p;
    for (int k = 1; k < SankuLayout::SlotCount; k += 2)
        p.Same(k, k - 1);
    TInbreed in;
    EXPECT_EQ(in.FindCrosses(p.Rec), TInbreed::LineCount);
    for (int i = 1; i <= TInbreed::LineCount; ++i)
        EXPECT_FALSE(in.CrossLine(i).empty()) << i;
    // The 31st pair stays unmarked; the drop step reads no line past the table.
    EXPECT_EQ(MarkOf(in, 60), 0);
    EXPECT_EQ(MarkOf(in, 61), 0);
    in.DropDerivedCrosses();
}

TEST(Inbreed, SkippedWalksGiveTheSameResult)
{
    // The shortcut for pedigrees without a repeated number against the 61 plain calls,
    // over random pedigrees with and without repeats, blanks and zero numbers.
    std::mt19937 rnd(7);
    TInbreed fast, plain;
    for (int round = 0; round < 300; ++round) {
        TPedigree p;
        const int repeats = round % 3 == 0 ? 0 : static_cast<int>(rnd() % 6);
        for (int r = 0; r < repeats; ++r) {
            const int a = static_cast<int>(rnd() % 62), b = static_cast<int>(rnd() % 62);
            if (a != b) p.Same(a, b);
        }
        if (round % 5 == 1) p.Set(static_cast<int>(rnd() % 62), "", "");
        if (round % 7 == 2) p.Set(static_cast<int>(rnd() % 62), "0000000000", "Z");
        fast.FindInbreeds(p.Rec);
        plain.ClearPedigree();
        plain.LoadPedigree(std::string_view(p.Rec).substr(10));
        int counter = 1;
        for (int k = 0; k < TInbreed::SearchCount; ++k)
            plain.FindNextCross(counter);
        plain.DropDerivedCrosses();
        for (int i = 1; i <= TInbreed::LineCount; ++i) {
            ASSERT_EQ(fast.CrossLine(i), plain.CrossLine(i)) << round;
            ASSERT_EQ(fast.InbreedLine(i), plain.InbreedLine(i)) << round;
        }
        for (int g = 0; g < TInbreed::GenerationCount; ++g)
            for (int s = 0; s < TInbreed::SlotCount; ++s) {
                ASSERT_EQ(fast.CrossMark(g, s), plain.CrossMark(g, s)) << round;
                ASSERT_EQ(fast.Blood(g, s).BreedingNum, plain.Blood(g, s).BreedingNum) << round;
            }
    }
}

// ---------------------------------------------------------------------------------------
// The name lists

namespace {

constexpr int Year = 2026;

const char* const AllLists[] = {TInbreed::InbreedFile, TInbreed::FatherFile, TInbreed::FFatherFile,
                                TInbreed::MFatherFile, TInbreed::BanusiFile, TInbreed::SeisansyaFile,
                                TInbreed::ChokyosiFile};

class NameListTest : public ::testing::Test
{
protected:
    TStoreFixture Store;

    static std::string ListBytes(const char* file) { return ReadFileBytes(TInbreed::ComboBoxPath(file)); }
    static std::string Lines(std::initializer_list<std::string> names)
    {
        std::string out;
        for (const std::string& n : names)
            out += Utf8ToSjis(n) + "\r\n";
        return out;
    }
    // The person lists made from a horse master file and its index.
    int MakePersonLists(const std::string& dat, const std::string& idx)
    {
        TStoreFixture::WriteFile(GetUMDatPath(), dat);
        TStoreFixture::WriteFile(GetUMIdxPath(), idx);
        Store.Reload();
        TInbreed in(Store.Rs.get());
        in.SetCurrentYear(Year);
        return in.MakePersonLists();
    }
    // Offspring year file of the year with the records (sire, sire's sire, dam's sire names).
    void WriteYear(int year, const std::vector<std::string>& recs)
    {
        std::string bytes;
        for (const std::string& r : recs)
            bytes += r;
        TStoreFixture::WriteFile(GetSKDatPath(std::to_string(year)), bytes);
    }
    static std::string SireRecord(int year, const std::string& sire, const std::string& siresSire,
                                  const std::string& damsSire)
    {
        TPedigree p(std::to_string(year) + "100001");
        p.Set(0, "1900000001", Utf8ToSjis(sire)).Set(2, "1900000002", Utf8ToSjis(siresSire));
        p.Set(4, "1900000003", Utf8ToSjis(damsSire));
        return p.Rec;
    }
    // Horse masters: UM.DAT and UM.IDX with horses (number, owner, breeder, trainer).
    struct THorse
    {
        std::string Ketto, Owner, Breeder, Trainer;
    };
    void WriteHorses(bool local, const std::vector<THorse>& horses)
    {
        std::string dat, idx;
        std::int64_t row = 0;
        for (const THorse& h : horses) {
            TRecordBuilder b(local ? "NU" : "UM");
            b.Set(11, h.Ketto).Set(988, Utf8ToSjis(h.Owner)).Set(890, Utf8ToSjis(h.Breeder));
            b.Set(854, Utf8ToSjis(h.Trainer));
            dat += b.Str();
            idx += MakeIndexEntry(h.Ketto, row++);
        }
        TStoreFixture::WriteFile(local ? GetNUDatPath() : GetUMDatPath(), dat);
        TStoreFixture::WriteFile(local ? GetNUIdxPath() : GetUMIdxPath(), idx);
        Store.Reload();
    }
};

} // namespace

TEST_F(NameListTest, EmptyStoreWritesSevenEmptyFiles)
{
    TInbreed in(Store.Rs.get());
    in.SetCurrentYear(Year);
    EXPECT_EQ(in.MakeInbreedList(), 0);
    EXPECT_EQ(in.MakeSireLists(), 0);
    EXPECT_EQ(in.MakePersonLists(), 0);
    for (const char* f : AllLists) {
        EXPECT_TRUE(std::filesystem::exists(TInbreed::ComboBoxPath(f))) << f;
        EXPECT_EQ(ListBytes(f), "") << f;
        EXPECT_TRUE(TInbreed::ReadNameList(f).empty());
    }
}

TEST_F(NameListTest, SireListsMergeFoldCaseAndKeepOldNames)
{
    EnsureFileExists(TInbreed::ComboBoxPath(TInbreed::FatherFile));
    WriteFileBytes(TInbreed::ComboBoxPath(TInbreed::FatherFile), Lines({"Old Sire", "ディープ"}));
    WriteYear(Year - 1, {SireRecord(Year - 1, "Zeta", "  ", "ハーツ"), SireRecord(Year - 1, "ZETA", "Alpha", "ﾊｰﾂ")});
    WriteYear(Year - 10, {SireRecord(Year - 10, "old sire", "alpha", "Beta")});
    WriteYear(Year - 11, {SireRecord(Year - 11, "Too Old", "Too Old", "Too Old")});
    WriteYear(Year, {SireRecord(Year, "Too Young", "Too Young", "Too Young")});
    TInbreed in(Store.Rs.get());
    in.SetCurrentYear(Year);
    ASSERT_EQ(in.MakeSireLists(), 0);
    // Case of Latin letters folded (first form stays), width and kana kept apart (the
    // collation puts a half-width form before its full-width one).
    EXPECT_EQ(ListBytes(TInbreed::FatherFile), Lines({"Old Sire", "Zeta", "ディープ"}));
    EXPECT_EQ(ListBytes(TInbreed::FFatherFile), Lines({"Alpha"}));
    EXPECT_EQ(TInbreed::ReadNameList(TInbreed::MFatherFile),
              (std::vector<std::string>{Utf8ToSjis("Beta"), Utf8ToSjis("ﾊｰﾂ"), Utf8ToSjis("ハーツ")}));

    // A name stays when no horse carries it any more.
    WriteYear(Year - 1, {});
    WriteYear(Year - 10, {});
    ASSERT_EQ(in.MakeSireLists(), 0);
    EXPECT_EQ(ListBytes(TInbreed::FatherFile), Lines({"Old Sire", "Zeta", "ディープ"}));
}

// A list loaded from a file it wrote collates its names only once one not seen before
// comes: whatever comes next, it answers and lists as a list loaded name by name.
TEST_F(NameListTest, AWrittenFileLoadedWithoutCollationAnswersAsOneLoadedInFull)
{
    const std::string path = TInbreed::ComboBoxPath(TInbreed::FatherFile);
    {
        TNameList written;
        for (const char* n : {"Zeta", "Eta", "ｶﾅ", "カナ", "alpha"})
            written.Add(Utf8ToSjis(n));
        std::string bytes;
        for (const std::string& n : written.Names())
            bytes += n + "\r\n";
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileBytes(path, bytes);
    }
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"Eta", "Zeta"},          // names of the file
        {"eta", "ZETA"},          // other forms of them
        {"Beta"},                 // a new name
        {"eta", "Beta", "beta", "Zeta", "Alpha", "かな"},
    };
    for (const auto& adds : cases) {
        SCOPED_TRACE(adds.empty() ? "nothing added" : adds.front());
        TNameList full, uncollated;
        full.LoadFromFile(path);
        uncollated.LoadWrittenFile(path);
        ASSERT_EQ(full.Count(), 5u);
        for (const char* n : adds)
            EXPECT_EQ(uncollated.Add(Utf8ToSjis(n)), full.Add(Utf8ToSjis(n))) << n;
        EXPECT_EQ(uncollated.Names(), full.Names());
        EXPECT_EQ(uncollated.Count(), full.Count());
    }
}

TEST_F(NameListTest, AListThatGainsNoNameKeepsItsFile)
{
    WriteYear(Year - 1, {SireRecord(Year - 1, "Zeta", "Alpha", "Beta")});
    TInbreed in(Store.Rs.get());
    in.SetCurrentYear(Year);
    ASSERT_EQ(in.MakeSireLists(), 0);
    auto inode = [](const char* f) {
        struct stat st {};
        return ::stat(TInbreed::ComboBoxPath(f).c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t father = inode(TInbreed::FatherFile), dams = inode(TInbreed::MFatherFile);
    // A replaced file is a new one (temporary file renamed over it); an unchanged list is
    // not written again, while a list that gains a name is.
    WriteYear(Year - 2, {SireRecord(Year - 2, "Zeta", "Alpha", "Gamma")});
    ASSERT_EQ(in.MakeSireLists(), 0);
    EXPECT_EQ(inode(TInbreed::FatherFile), father);
    EXPECT_NE(inode(TInbreed::MFatherFile), dams);
    EXPECT_EQ(ListBytes(TInbreed::MFatherFile), Lines({"Beta", "Gamma"}));
    EXPECT_EQ(ListBytes(TInbreed::FatherFile), Lines({"Zeta"}));
}

TEST_F(NameListTest, InbreedListTakesKeptCrossesOfTwoYears)
{
    TPedigree cross(std::to_string(Year - 2) + "100001");
    cross.Same(4, 2).Same(10, 6).Same(11, 7); // ANC02 kept, ANC06 and ANC07 derived
    TPedigree other(std::to_string(Year - 3) + "100002");
    other.Set(12, "1800000001", "Mr. Prospector").Set(45, "1800000001", "MR. PROSPECTOR");
    TPedigree outside(std::to_string(Year - 4) + "100003");
    outside.Same(1, 0);
    WriteYear(Year - 2, {cross.Rec, TPedigree(std::to_string(Year - 2) + "100004").Rec});
    WriteYear(Year - 3, {other.Rec});
    WriteYear(Year - 4, {outside.Rec});
    TInbreed in(Store.Rs.get());
    in.SetCurrentYear(Year);
    ASSERT_EQ(in.MakeInbreedList(), 0);
    EXPECT_EQ(ListBytes(TInbreed::InbreedFile), Lines({"ANC02", "Mr. Prospector"}));
}

TEST_F(NameListTest, PersonListsTakeFiveBirthYearsFromTheYoungest)
{
    const std::string y1 = std::to_string(Year - 1), y2 = std::to_string(Year - 2), y6 = std::to_string(Year - 6),
                      y7 = std::to_string(Year - 7), y8 = std::to_string(Year - 8);
    WriteHorses(false, {
                           {y8 + "100001", "Owner Eight", "Br Eight", "TR8"},
                           {y7 + "100001", "Owner Seven", "Br Seven", "TR7"},
                           {y6 + "100001", "Owner Six", "ブリーダー", "調教"},
                           {y2 + "100001", "owner six", "  ", "TR2"},
                           {y2 + "100002", "Owner Two", "Br Two", ""},
                           {y1 + "100001", "Owner One", "Br One", "TR1"},
                       });
    WriteHorses(true, {{y2 + "300001", "Local Owner", "Br Two", "地方"}});
    TInbreed in(Store.Rs.get());
    in.SetCurrentYear(Year);
    int entries = 0;
    TRunHooks hooks;
    hooks.yield = [&] { ++entries; };
    in.SetRunHooks(hooks);
    ASSERT_EQ(in.MakePersonLists(), 0);
    EXPECT_EQ(ListBytes(TInbreed::BanusiFile), Lines({"Local Owner", "owner six", "Owner Two"}));
    EXPECT_EQ(ListBytes(TInbreed::SeisansyaFile), Lines({"Br Two", "ブリーダー"}));
    EXPECT_EQ(ListBytes(TInbreed::ChokyosiFile), Lines({"TR2", "地方", "調教"}));
    // UM: one, two, two, six, seven (the end); the eight is never read. NU: its one horse.
    EXPECT_EQ(entries, 5 + 1);
}

// The horses' records are read in row order, nearby rows together, but their names go
// into the lists youngest first (the first form of a name stays), and a row the index
// names beyond the file is counted in the log while the others are still taken.
TEST_F(NameListTest, PersonNamesKeepTheIndexOrderWhateverTheRowOrder)
{
    const std::string y2 = std::to_string(Year - 2), y3 = std::to_string(Year - 3);
    std::string dat, idx;
    const auto horse = [](const std::string& ketto, const std::string& owner) {
        return TRecordBuilder("UM").Set(11, ketto).Set(988, owner).Set(890, "Br").Set(854, "TR").Str();
    };
    // Rows: 0 the older horse ("OWNER X"), 1-20 others far from it, 40 the younger ("Owner x").
    dat += horse(y3 + "100001", "OWNER X");
    for (int i = 1; i <= 40; ++i)
        dat += horse(y3 + "2000" + std::to_string(10 + i), i == 40 ? "Owner x" : "Filler");
    idx += MakeIndexEntry(y3 + "100001", 0);
    idx += MakeIndexEntry(y2 + "100001", 40);
    idx += MakeIndexEntry(y2 + "100002", 99); // beyond the file
    ASSERT_EQ(MakePersonLists(dat, idx), 0);
    EXPECT_EQ(ListBytes(TInbreed::BanusiFile), Lines({"Owner x"}));
    EXPECT_EQ(ListBytes(TInbreed::SeisansyaFile), Lines({"Br"}));
    EXPECT_TRUE(Store.LogContains("UM の索引が指すレコードを読めませんでした: 1 件"));
}

// Names seen before are passed over without being offered again: 1,500 offspring of 600
// sires in scattered order (more than the skip holds at once) and sires' sires that
// fill the whole field and differ only in its last byte all reach the lists.
TEST_F(NameListTest, SireNamesSeenBeforeOrCrowdingEachOtherAreAllListed)
{
    std::mt19937 rng(18);
    std::vector<std::string> recs;
    TNameList sires, siresSires, damsSires;
    for (int i = 0; i < 1500; ++i) {
        const std::string sire = "Sire " + std::to_string(rng() % 600);
        const std::string siresSire = std::string(35, 'Q') + static_cast<char>('a' + i % 26);
        const std::string damsSire = "Dam sire " + std::to_string(i % 97);
        recs.push_back(SireRecord(Year - 1, sire, siresSire, damsSire));
        sires.Add(sire);
        siresSires.Add(siresSire);
        damsSires.Add(damsSire);
    }
    WriteYear(Year - 1, recs);
    TInbreed in(Store.Rs.get());
    in.SetCurrentYear(Year);
    ASSERT_EQ(in.MakeSireLists(), 0);
    const auto bytes = [](const TNameList& list) {
        std::string out;
        for (const std::string& n : list.Names())
            out += n + "\r\n";
        return out;
    };
    EXPECT_EQ(ListBytes(TInbreed::FatherFile), bytes(sires));
    EXPECT_EQ(ListBytes(TInbreed::FFatherFile), bytes(siresSires));
    EXPECT_EQ(ListBytes(TInbreed::MFatherFile), bytes(damsSires));
}

// The pass reads the masters in row order but the lists keep the form of the youngest
// horse with a name: for each of twelve owners the younger horse's form ("owner a")
// wins over an older horse's ("OWNER A"), whether its row is before or after the older
// one's, and an oldest horse repeating the younger form in the first rows changes nothing.
TEST_F(NameListTest, EachPersonNameKeepsTheFormOfTheYoungestHorseWhateverTheRows)
{
    struct TStored
    {
        std::string Ketto, Owner;
    };
    std::vector<TStored> rows;
    std::string expected;
    for (int i = 0; i < 12; ++i) {
        const std::string lower = std::string("owner ") + static_cast<char>('a' + i);
        std::string upper = lower;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string n = std::to_string(100 + i);
        const TStored young{std::to_string(Year - 2) + "100" + n, lower}, old{std::to_string(Year - 3) + "100" + n, upper},
            oldest{std::to_string(Year - 4) + "100" + n, lower};
        rows.insert(rows.begin(), oldest);
        if (i % 2 == 0) {
            rows.push_back(old);
            rows.push_back(young);
        } else {
            rows.push_back(young);
            rows.push_back(old);
        }
        expected += lower + "\r\n";
    }
    std::string dat;
    std::vector<std::pair<std::string, std::int64_t>> entries;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        dat += TRecordBuilder("UM").Set(11, rows[r].Ketto).Set(988, rows[r].Owner).Set(890, "Br").Set(854, "TR").Str();
        entries.emplace_back(rows[r].Ketto, static_cast<std::int64_t>(r));
    }
    std::sort(entries.begin(), entries.end());
    std::string idx;
    for (const auto& [ketto, row] : entries)
        idx += MakeIndexEntry(ketto, row);
    ASSERT_EQ(MakePersonLists(dat, idx), 0);
    EXPECT_EQ(ListBytes(TInbreed::BanusiFile), expected);
}

// The lists of an import keep a stamp of what they were made from: with nothing changed
// nothing is read or written, a changed source is read alone, and anything the stamp
// cannot vouch for (missing or damaged stamp, a list file not as the last build left
// it, another year) means a full build. Each build is checked against what a full
// build gives.
class ComboListStampTest : public NameListTest
{
protected:
    const std::string y1 = std::to_string(Year - 1), y2 = std::to_string(Year - 2);
    // What a full build reads: the records of the inbreed years (3) and the sire years
    // (4), the UM index entries met (2) and the NU one.
    static constexpr int All = 3 + 4 + 2 + 1;

    void SetUp() override
    {
        TPedigree cross(y2 + "100001");
        cross.Same(4, 2);
        WriteYear(Year - 1, {SireRecord(Year - 1, "Zeta", "Alpha", "Beta")});
        WriteYear(Year - 2, {cross.Rec, SireRecord(Year - 2, "Eta", "Alpha", "Beta")});
        WriteYear(Year - 3, {SireRecord(Year - 3, "Theta", "Alpha", "Gamma")});
        WriteHorses(false, {{y2 + "100001", "Owner Two", "Br Two", "TR2"}, {y1 + "100001", "Owner One", "Br One", "TR1"}});
        WriteHorses(true, {{y2 + "300001", "Local Owner", "Br Two", "地方"}});
    }
    // Files written within the same tick of the file clock as the stamp are never
    // trusted, so the sources are dated back as an earlier import would have left them.
    static void DateSourcesBack()
    {
        namespace fs = std::filesystem;
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& e : fs::recursive_directory_iterator(GetProgramFolder() + "/Data"))
            if (e.is_regular_file() && e.path().parent_path().filename() != "ComboBox")
                fs::last_write_time(e.path(), past);
    }
    // One import's lists: the records and index entries read.
    int Build(int year = Year)
    {
        TInbreed in(Store.Rs.get());
        in.SetCurrentYear(year);
        int read = 0;
        TRunHooks hooks;
        hooks.yield = [&] { ++read; };
        in.SetRunHooks(hooks);
        EXPECT_EQ(MakeComboLists(in, {}, {}, "test"), 0);
        return read;
    }
    static std::string AllBytes()
    {
        std::string out;
        for (const char* f : AllLists)
            out += std::string(f) + ":" + ListBytes(f) + "|";
        return out;
    }
    // What a build without a stamp makes from the same files.
    std::string FullBuild()
    {
        std::vector<std::string> stored;
        for (const char* f : AllLists)
            stored.push_back(ListBytes(f));
        std::filesystem::remove(TInbreed::ListStampPath());
        Build();
        const std::string full = AllBytes();
        for (std::size_t i = 0; i < std::size(AllLists); ++i)
            WriteFileBytes(TInbreed::ComboBoxPath(AllLists[i]), stored[i]);
        return full;
    }
};

TEST_F(ComboListStampTest, UnchangedSourcesAreNotReadAgain)
{
    DateSourcesBack();
    EXPECT_EQ(Build(), All);
    const std::string first = AllBytes();
    EXPECT_EQ(ListBytes(TInbreed::FatherFile), Lines({"ANC00", "Eta", "Theta", "Zeta"}));
    struct stat before {};
    ASSERT_EQ(::stat(TInbreed::ListStampPath().c_str(), &before), 0);

    EXPECT_EQ(Build(), 0);
    EXPECT_EQ(AllBytes(), first);
    struct stat after {};
    ASSERT_EQ(::stat(TInbreed::ListStampPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // nothing changed, the stamp is not rewritten

    // A horse of one year: that year alone is read, and the lists are those of a full build.
    WriteYear(Year - 3, {SireRecord(Year - 3, "Theta", "Alpha", "Gamma"), SireRecord(Year - 3, "iota", "Alpha", "Beta")});
    EXPECT_EQ(Build(), 2 + 2); // for the inbreed and the sire lists
    EXPECT_EQ(ListBytes(TInbreed::FatherFile), Lines({"ANC00", "Eta", "iota", "Theta", "Zeta"}));
    EXPECT_EQ(AllBytes(), FullBuild());
}

TEST_F(ComboListStampTest, WhatTheStampCannotVouchForIsReadInFull)
{
    const std::string stamp = TInbreed::ListStampPath();
    struct TCase
    {
        const char* Name;
        std::function<void()> Spoil;
        int Reads; // the sources read: all of them, or those of the list's group
        int YearShift = 0;
    };
    const TCase cases[] = {
        {"stamp missing", [&] { std::filesystem::remove(stamp); }, All},
        {"stamp cut short", [&] { std::filesystem::resize_file(stamp, std::filesystem::file_size(stamp) / 2); }, All},
        {"stamp with a changed byte",
         [&] {
             std::string bytes = ReadFileBytes(stamp);
             bytes[bytes.find("src ") + 4] ^= 1;
             WriteFileBytes(stamp, bytes);
         },
         All},
        {"a list file edited", [] { WriteFileBytes(TInbreed::ComboBoxPath(TInbreed::BanusiFile), ""); }, 2 + 1},
        {"a list file deleted", [] { std::filesystem::remove(TInbreed::ComboBoxPath(TInbreed::FFatherFile)); }, 4},
        {"another year", [] {}, 0, 1},
    };
    for (const TCase& c : cases) {
        DateSourcesBack();
        std::filesystem::remove(stamp);
        EXPECT_EQ(Build(), All) << c.Name;
        ASSERT_EQ(Build(), 0) << c.Name;
        const std::string expect = AllBytes();
        c.Spoil();
        if (c.YearShift == 0) {
            EXPECT_EQ(Build(), c.Reads) << c.Name;
            EXPECT_EQ(AllBytes(), expect) << c.Name;
        } else {
            EXPECT_GT(Build(Year + c.YearShift), 0) << c.Name;
        }
    }
}

// A run killed after it wrote the lists but before its stamp: the old stamp no longer
// matches the list files, so the next build reads everything; a run that dies before
// it writes the lists leaves sources newer than the stamp, which are read again.
TEST_F(ComboListStampTest, AKillBetweenTheListsAndTheStampMeansAFullBuild)
{
    DateSourcesBack();
    EXPECT_EQ(Build(), All);
    WriteYear(Year - 1, {SireRecord(Year - 1, "Zeta", "Alpha", "Beta"), SireRecord(Year - 1, "Kappa", "Alpha", "Beta")});
    {
        TInbreed in(Store.Rs.get());
        in.SetCurrentYear(Year);
        in.BeginListStamp();
        ASSERT_EQ(in.MakeInbreedList(), 0);
        ASSERT_EQ(in.MakeSireLists(), 0);
        ASSERT_EQ(in.MakePersonLists(), 0);
        in.EndListStamp(false); // killed before the stamp
    }
    EXPECT_EQ(ListBytes(TInbreed::FatherFile), Lines({"ANC00", "Eta", "Kappa", "Theta", "Zeta"}));
    // Only the sire lists changed: their three years are read in full, nothing else.
    EXPECT_EQ(Build(), 2 + 2 + 1);
    EXPECT_EQ(AllBytes(), FullBuild());
}
