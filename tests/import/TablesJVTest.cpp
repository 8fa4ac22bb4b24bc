#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/UnitGeneral.h"
#include "store/UnitSankuRecord.h"
#include "import/ImportTestSupport.h"
#include "support/RecordBuilder.h"

namespace {

std::string MakeKS(std::string_view code, char kubun = '1', std::string_view date = "20240101",
                   std::string_view name = "")
{
    return TRecordBuilder("KS").Kubun(kubun).MakeDate(date).Set(RecKS::Code, code).Set(30, name).Str();
}

std::string MakeO1(std::string_view race, std::string_view date, std::string_view happyo, std::string_view mark)
{
    return TRecordBuilder("O1").MakeDate(date).Race(race).Set(RecOdds::HappyoTime, happyo).Set(40, mark).Str();
}

std::string MakeHS(std::string_view market, std::string_view ketto, std::string_view date, std::string_view name)
{
    return TRecordBuilder("HS")
        .MakeDate(date)
        .Set(RecHS::MarketCode, market)
        .Set(11, ketto)
        .Set(RecHS::MarketName, name)
        .Str();
}

std::string MakeDM(std::string_view race, std::string_view date, std::string_view mark)
{
    return TRecordBuilder("DM").MakeDate(date).Race(race).Set(40, mark).Str();
}

} // namespace

TEST(TablesJV, MissingUnindexedFileHoldsExactlyTheOneRecord)
{
    TImportFixture fx;
    const std::string ks = MakeKS("01234");
    EXPECT_FALSE(std::filesystem::exists(GetKSDatPath()));
    EXPECT_EQ(fx.Write(ks), 0);
    fx.Finish();
    EXPECT_EQ(TStoreFixture::ReadFile(GetKSDatPath()), ks);
    const auto& sorted = fx.Tables.SortFileName().FileNames();
    EXPECT_NE(std::find(sorted.begin(), sorted.end(), GetKSDatPath()), sorted.end());
}

TEST(TablesJV, ImageKindsKeepKubunAndDateRules)
{
    const std::string stored = MakeKS("01234", '1', "20240510", "OLD");
    struct Case
    {
        const char* what;
        std::string incoming;
        bool replaces;
    };
    const Case cases[] = {
        {"kubun 0", MakeKS("01234", '0', "20240601", "NEW"), false},
        {"kubun A", MakeKS("01234", 'A', "20240601", "NEW"), false},
        {"kubun blank", MakeKS("01234", ' ', "20240601", "NEW"), false},
        {"older date", MakeKS("01234", '2', "20240509", "NEW"), false},
        {"equal date", MakeKS("01234", '2', "20240510", "NEW"), true},
        {"later date", MakeKS("01234", '9', "20240511", "NEW"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TImportFixture fx;
        TStoreFixture::WriteFile(GetKSDatPath(), stored);
        EXPECT_EQ(fx.Write(c.incoming), 0);
        fx.Finish();
        EXPECT_EQ(TStoreFixture::ReadFile(GetKSDatPath()), c.replaces ? c.incoming : stored);
    }
}

TEST(TablesJV, OddsCompareAnnouncementTimeOnEqualDates)
{
    const std::string race = "202405050511";
    const std::string stored = MakeO1(race, "20240505", "05051030", "STORED");
    struct Case
    {
        const char* what;
        std::string incoming;
        bool replaces;
    };
    const Case cases[] = {
        {"same date and time", MakeO1(race, "20240505", "05051030", "NEW"), false},
        {"same date, later time", MakeO1(race, "20240505", "05051031", "NEW"), true},
        {"later date, earlier time", MakeO1(race, "20240506", "05050900", "NEW"), true},
        {"earlier date, later time", MakeO1(race, "20240504", "05051200", "NEW"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TImportFixture fx;
        const std::string path = GetO1DatPath("20240505");
        TStoreFixture::WriteFile(path, stored);
        EXPECT_EQ(fx.Write(c.incoming), 0);
        fx.Finish();
        EXPECT_EQ(TStoreFixture::ReadFile(path), c.replaces ? c.incoming : stored);
    }
}

TEST(TablesJV, MarketRecordsAlwaysReplaceAndGoToTheMerger)
{
    TImportFixture fx;
    const std::string first = MakeHS("000123", "2019100001", "20240510", "FIRST");
    const std::string older = MakeHS("000123", "2019100002", "20200101", "SECOND");
    const std::string other = MakeHS("000050", "2019100003", "20240510", "OTHER");
    EXPECT_EQ(fx.WriteAll({first, older, other}), 0);
    fx.Finish();

    std::string expectOlder, expectOther;
    MakeMarketRecord(older, expectOlder);
    MakeMarketRecord(other, expectOther);
    ASSERT_EQ(expectOlder.size(), 128u);
    EXPECT_EQ(expectOlder.substr(0, 6), "000123");
    EXPECT_EQ(expectOlder.substr(46, 6), "SECOND");
    EXPECT_EQ(expectOlder.substr(126), "\r\n");
    EXPECT_EQ(TStoreFixture::ReadFile(GetHSDatPath()), expectOther + expectOlder);
    ASSERT_EQ(fx.Tables.SankuGassan().Count(), 3);
    EXPECT_EQ(fx.Tables.SankuGassan().List()[1], older);
}

TEST(TablesJV, MiningLinesReplaceOnlyWhenStrictlyNewer)
{
    TImportFixture fx;
    const std::string a = MakeDM("202405050501", "20240505", "A1");
    const std::string c = MakeDM("202405050503", "20240505", "C1");
    const std::string sameDate = MakeDM("202405050501", "20240505", "A2");
    const std::string newer = MakeDM("202405050501", "20240506", "A3");
    const std::string b = MakeDM("202405050502", "20240505", "B1");
    EXPECT_EQ(fx.WriteAll({c, a, sameDate, b}), 0);
    fx.Finish();
    auto line = [](const std::string& rec) { return rec.substr(0, 301) + "\r\n"; };
    const std::string path = GetDMDatPath("20240505");
    EXPECT_EQ(TStoreFixture::ReadFile(path), line(a) + line(b) + line(c));

    // Lines delivered again leave the file alone (a rewrite would take the left-over
    // temporary file with it); a newer line writes it.
    TStoreFixture::WriteFile(path + ".tmp", "left over");
    EXPECT_EQ(fx.WriteAll({a, b, sameDate}), 0);
    fx.Finish();
    EXPECT_TRUE(std::filesystem::exists(path + ".tmp")) << "the unchanged lines were written again";
    EXPECT_EQ(fx.Write(newer), 0);
    fx.Finish();
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(TStoreFixture::ReadFile(path), line(newer) + line(b) + line(c));
    const auto& sorted = fx.Tables.SortFileName().FileNames();
    EXPECT_EQ(std::find(sorted.begin(), sorted.end(), path), sorted.end());
}

TEST(TablesJV, RaceRecordOfKubunANeverReplacesAnotherKubun)
{
    const std::string race = "202405050511";
    struct Case
    {
        const char* what;
        char storedKubun;
        const char* storedDate;
        char newKubun;
        const char* newDate;
        bool replaces;
    };
    const Case cases[] = {
        {"A over 7, later", '7', "20240501", 'A', "20240601", false},
        {"A over A, later", 'A', "20240501", 'A', "20240601", true},
        {"A over A, older", 'A', "20240501", 'A', "20240401", false},
        {"2 over A, equal", 'A', "20240501", '2', "20240501", true},
        {"2 over 1, older", '1', "20240501", '2', "20240430", false},
        {"0 over 1, later", '1', "20240501", '0', "20240601", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TImportFixture fx;
        const std::string stored = TRecordBuilder("RA").Kubun(c.storedKubun).MakeDate(c.storedDate).Race(race).Str();
        const std::string incoming = TRecordBuilder("RA").Kubun(c.newKubun).MakeDate(c.newDate).Race(race).Set(40, "X");
        EXPECT_EQ(fx.Write(stored), 0);
        EXPECT_EQ(fx.Write(incoming), 0);
        fx.Finish();
        EXPECT_EQ(TStoreFixture::ReadFile(GetRADatPath()), c.replaces ? incoming : stored);
        EXPECT_EQ(fx.Rs->FindRA(race), 0);
    }
}

TEST(TablesJV, RunnersGoToBothFilesAndIndexes)
{
    TImportFixture fx;
    const std::string se1 = MakeSE("202405050511", "01", "2019100001");
    const std::string se2 = MakeSE("202405050511", "02", "2020100002");
    const std::string se1b = MakeSE("202405050511", "01", "2019100001", '1', "20240102");
    EXPECT_EQ(fx.WriteAll({se1, se2, se1b}), 0);
    fx.Finish();
    EXPECT_EQ(TStoreFixture::ReadFile(GetSEDatPath("201")), se1b);
    EXPECT_EQ(TStoreFixture::ReadFile(GetSEDatPath("202")), se2);
    EXPECT_EQ(TStoreFixture::ReadFile(GetSDDatPath("202")), se1b + se2);
    fx.Restart();
    EXPECT_EQ(fx.Rs->SEMaxRowList.Get("201"), 1);
    EXPECT_EQ(fx.Rs->SDMaxRowList.Get("202"), 2);
}

TEST(TablesJV, SetupImportAppendsRawAndSkipsRunnersWithoutNumber)
{
    TImportFixture fx;
    fx.Setup = true;
    const std::string ks2 = MakeKS("00002");
    const std::string ks1 = MakeKS("00001");
    const std::string se = MakeSE("202405050511", "03", "2019100001");
    const std::string seNone = MakeSE("202405050511", "00", "2019100002");
    EXPECT_EQ(fx.WriteAll({ks2, ks1, seNone, se}), 0);
    fx.Finish();
    EXPECT_EQ(TStoreFixture::ReadFile(GetKSDatPath()), ks2 + ks1);
    EXPECT_EQ(TStoreFixture::ReadFile(GetSEDatPath("201")), se);
    EXPECT_EQ(TStoreFixture::ReadFile(GetSDDatPath("202")), se);
    EXPECT_EQ(fx.Rs->fsSEIdx.Count(), 0);
    EXPECT_EQ(fx.Tables.SortFileName().Count(), 3);
}

TEST(TablesJV, UnknownKindWritesNothing)
{
    TImportFixture fx;
    std::string rec = TRecordBuilder("KS").Str();
    rec.replace(0, 2, "ZZ");
    EXPECT_EQ(fx.Write(rec), 0);
    // A kind of the local service even when its file is open.
    EXPECT_EQ(fx.Write(MakeNU("2019300001", "1100054321")), 0);
    fx.Finish();
    EXPECT_EQ(GetFileSizeByName(GetNUDatPath()), 0);
    EXPECT_EQ(fx.Rs->fsNUIdx.Count(), 0);
}

TEST(TablesJV, ImageInsertsInKeyOrderAcrossManyBlocks)
{
    // Enough jockeys (4173 bytes each) for the image to split its blocks many times.
    TImportFixture fx;
    std::vector<int> codes(600);
    for (int i = 0; i < 600; ++i)
        codes[i] = i * 7 + 1;
    std::mt19937 rng(7);
    std::shuffle(codes.begin(), codes.end(), rng);
    std::map<std::string, std::string> expect;
    char code[8];
    for (int i = 0; i < 300; ++i) {
        std::snprintf(code, sizeof code, "%05d", codes[i]);
        expect[code] = MakeKS(code);
        ASSERT_EQ(fx.Write(expect[code]), 0);
    }
    fx.Finish(); // the second half goes into a stored file
    for (int i = 300; i < 600; ++i) {
        std::snprintf(code, sizeof code, "%05d", codes[i]);
        expect[code] = MakeKS(code, '1', "20240101", std::to_string(i));
        ASSERT_EQ(fx.Write(expect[code]), 0);
    }
    const std::string replaced = MakeKS("00001", '1', "20240102", "REPLACED");
    expect["00001"] = replaced;
    ASSERT_EQ(fx.Write(replaced), 0);
    fx.Finish();
    std::string all;
    for (const auto& [k, rec] : expect)
        all += rec;
    EXPECT_EQ(TStoreFixture::ReadFile(GetKSDatPath()), all);
}

// Inserts and overwrites over a loaded file, for widths that give blocks of many
// records, of a few and of one: every record, and the bytes saved, are those of a plain
// list changed the same way.
TEST(RecordImage, ChangesOverALoadedFileMatchAPlainList)
{
    TTempProgramFolder folder;
    struct Case
    {
        std::size_t width;
        int stored;
        bool partialTail;
    };
    for (const Case c : {Case{60, 700, false}, Case{962, 40, true}, Case{3000, 9, false}, Case{4173, 6, false},
                         Case{962, 0, false}}) {
        SCOPED_TRACE(c.width);
        const std::string path = folder / ("Data/X/" + std::to_string(c.width) + ".DAT");
        std::vector<std::string> list;
        std::string bytes;
        auto record = [&](int n) {
            std::string rec(c.width, static_cast<char>('A' + n % 26));
            const std::string tag = std::to_string(n);
            rec.replace(0, tag.size(), tag);
            rec.replace(c.width - tag.size(), tag.size(), tag);
            return rec;
        };
        for (int i = 0; i < c.stored; ++i) {
            list.push_back(record(i));
            bytes += list.back();
        }
        TStoreFixture::WriteFile(path, bytes + (c.partialTail ? "tail" : ""));
        TRecordImage image(c.width);
        ASSERT_TRUE(image.Load(path));
        ASSERT_EQ(image.Count(), c.stored);
        std::mt19937 rng(static_cast<unsigned>(c.width));
        for (int op = 0; op < 400; ++op) {
            const std::string rec = record(1000 + op);
            if (list.empty() || rng() % 3 != 0) {
                const std::size_t pos = rng() % (list.size() + 1);
                image.Insert(static_cast<std::int64_t>(pos), rec.data());
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), rec);
            } else {
                const std::size_t pos = rng() % list.size();
                image.Overwrite(static_cast<std::int64_t>(pos), rec.data());
                list[pos] = rec;
            }
            if (op % 50 == 0 || op == 399) {
                ASSERT_EQ(image.Count(), static_cast<std::int64_t>(list.size()));
                for (std::size_t i = 0; i < list.size(); ++i)
                    ASSERT_EQ(std::string_view(image.At(static_cast<std::int64_t>(i)), c.width), list[i])
                        << "record " << i << " after change " << op;
            }
        }
        image.Save(path);
        std::string all;
        for (const std::string& rec : list)
            all += rec;
        EXPECT_EQ(TStoreFixture::ReadFile(path), all);
    }
}

// Images of several widths live at once, are dropped and loaded again in between, so
// freed block memory passes from one image to the next: each keeps its own records,
// also across a release asked while blocks are held, and a release with none held
// keeps at most the memory meant for the next loop.
TEST(RecordImage, ImagesSharingBlockMemoryKeepTheirOwnRecords)
{
    TTempProgramFolder folder;
    struct TLive
    {
        std::size_t width;
        std::string path;
        std::unique_ptr<TRecordImage> image;
        std::vector<std::string> list;
    };
    // Widths of blocks of many records, of one record in a small and a large size class,
    // and of one record larger than any class.
    std::vector<TLive> live;
    for (const std::size_t width : {60u, 962u, 83285u, 600000u})
        live.push_back({width, folder / ("Data/X/" + std::to_string(width) + ".DAT"), nullptr, {}});
    std::mt19937 rng(7);
    auto record = [](std::size_t width, int n) {
        std::string rec(width, static_cast<char>('a' + n % 26));
        const std::string tag = std::to_string(n);
        rec.replace(0, tag.size(), tag);
        rec.replace(width - tag.size(), tag.size(), tag);
        return rec;
    };
    auto check = [](const TLive& l) {
        ASSERT_EQ(l.image->Count(), static_cast<std::int64_t>(l.list.size()));
        for (std::size_t i = 0; i < l.list.size(); ++i)
            ASSERT_EQ(std::string_view(l.image->At(static_cast<std::int64_t>(i)), l.width), l.list[i])
                << "width " << l.width << ", record " << i;
    };
    for (int round = 0; round < 6; ++round) {
        for (TLive& l : live) {
            // Every other round an image is saved and dropped, then loaded again.
            if (l.image && (round + static_cast<int>(l.width)) % 2 == 0) {
                l.image->Save(l.path);
                l.image.reset();
            }
            if (!l.image) {
                l.image = std::make_unique<TRecordImage>(l.width);
                l.image->Load(l.path);
            }
        }
        for (int op = 0; op < 60; ++op) {
            TLive& l = live[rng() % live.size()];
            if (l.width > 100000 && l.list.size() >= 4) continue;
            const std::string rec = record(l.width, round * 100 + op);
            const std::size_t pos = rng() % (l.list.size() + 1);
            l.image->Insert(static_cast<std::int64_t>(pos), rec.data());
            l.list.insert(l.list.begin() + static_cast<std::ptrdiff_t>(pos), rec);
        }
        if (round == 3) TRecordImage::ReleaseBlockMemory(); // blocks are held: nothing given back
        for (const TLive& l : live)
            check(l);
    }
    for (TLive& l : live) {
        l.image->Save(l.path);
        l.image.reset();
        std::string all;
        for (const std::string& rec : l.list)
            all += rec;
        EXPECT_EQ(TStoreFixture::ReadFile(l.path), all) << l.width;
    }
    TRecordImage::ReleaseBlockMemory();
    EXPECT_LE(TRecordImage::BlockMemory(), 32u << 20);
    // Memory kept is carved afresh by the next images.
    TLive& again = live[0];
    again.image = std::make_unique<TRecordImage>(again.width);
    ASSERT_TRUE(again.image->Load(again.path));
    check(again);
}

// Block memory given back whole by one image goes to the next one, whatever the size
// of its blocks, instead of new memory; an image held throughout keeps its records.
TEST(RecordImage, MemoryAnImageGivesBackServesBlocksOfAnotherSize)
{
    TTempProgramFolder folder;
    const std::size_t chunk = 2u << 20, bytes = 24u << 20;
    TRecordImage::ReleaseBlockMemory();
    const std::uint64_t kept = TRecordImage::BlockMemory();
    std::string held(60 * 50, 'h');
    for (std::size_t i = 0; i < held.size(); i += 60)
        held[i] = static_cast<char>('0' + i / 60 % 10);
    const std::string heldPath = folder / "Data/X/held.DAT", smallPath = folder / "Data/X/small.DAT";
    TStoreFixture::WriteFile(heldPath, held);
    TRecordImage keep(60);
    ASSERT_TRUE(keep.Load(heldPath));
    {
        TStoreFixture::WriteFile(smallPath, std::string(bytes, 's'));
        TRecordImage small(60);
        ASSERT_TRUE(small.Load(smallPath));
    }
    const std::uint64_t afterSmall = TRecordImage::BlockMemory();
    EXPECT_LE(afterSmall, std::max<std::uint64_t>(kept, bytes + 2 * chunk));
    const std::size_t width = 83285;
    TRecordImage large(width);
    std::vector<std::string> list;
    for (int n = 0; list.size() * width < bytes - 2 * chunk; ++n) {
        std::string rec(width, static_cast<char>('a' + n % 26));
        rec.replace(0, std::to_string(n).size(), std::to_string(n));
        const std::size_t pos = static_cast<std::size_t>(n * 7) % (list.size() + 1);
        large.Insert(static_cast<std::int64_t>(pos), rec.data());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), rec);
    }
    EXPECT_LE(TRecordImage::BlockMemory(), afterSmall + chunk);
    for (std::size_t i = 0; i < list.size(); ++i)
        ASSERT_EQ(std::string_view(large.At(static_cast<std::int64_t>(i)), width), list[i]) << i;
    ASSERT_EQ(keep.Count(), 50);
    for (std::int64_t i = 0; i < keep.Count(); ++i)
        ASSERT_EQ(std::string_view(keep.At(i), 60), std::string_view(held).substr(static_cast<std::size_t>(i) * 60, 60));
}

TEST(TablesJV, AlternatingTrainingFilesAreCompleteAfterTheLoop)
{
    // HC year files follow the horse, HD day files the training day: both switch at
    // almost every record, and each must end sorted with every record, whether the
    // images of closed files are held back or written at once (no room held back).
    struct Case
    {
        std::uint64_t budget;
        int records;
    };
    for (const Case c : {Case{256u << 20, 60}, Case{0, 8}}) {
        SCOPED_TRACE(c.budget);
        TImportFixture fx;
        fx.Tables.SetImageCacheBudget(c.budget);
        std::map<std::string, std::map<std::string, std::string>> files;
        for (int i = 0; i < c.records; ++i) {
            const std::string ketto = std::to_string(2015 + i % 5) + "10" + std::to_string(1000 + i);
            const std::string day = "202403" + std::to_string(10 + i % 7);
            const std::string time = std::to_string(1000 + (i * 37) % 800);
            const std::string hc = TRecordBuilder("HC")
                                       .Set(RecHC::TresenKubun, i % 2 ? "1" : "0")
                                       .Set(RecHC::ChokyoDate, day)
                                       .Set(RecHC::ChokyoTime, time)
                                       .Set(RecHC::KettoNum, ketto)
                                       .Str();
            ASSERT_EQ(fx.Write(hc), 0);
            files[GetHCDatPath(ketto.substr(0, 4))][ketto + day + time] = hc;
            files[GetHDDatPath(day)][hc.substr(11, 1) + day + time + ketto] = hc;
        }
        fx.Finish();
        ASSERT_EQ(files.size(), 12u);
        for (const auto& [path, recs] : files) {
            SCOPED_TRACE(path);
            std::string all;
            for (const auto& [k, rec] : recs)
                all += rec;
            EXPECT_EQ(TStoreFixture::ReadFile(path), all);
        }
    }
}

TEST(TablesJV, DamagedRecordsAreRefusedWithAnErrorBlock)
{
    TImportFixture fx;
    const std::string good = MakeO1("202405050511", "20240505", "05051030", "GOOD");
    EXPECT_EQ(fx.Write(good), 0);
    // Short record: refused whatever the mode.
    EXPECT_EQ(fx.Write(good.substr(0, 500)), 0);
    EXPECT_TRUE(fx.LogContains("ClassTablesJV - ReflectO1Text"));
    EXPECT_TRUE(fx.LogContains("shorter"));
    // A race date that is not digits names no file: the read loop keeps the open one,
    // and the record must not go into it.
    std::string bad = MakeO1("2024X5050511", "20240505", "05051030", "BAD");
    EXPECT_EQ(fx.Write(bad), 0);
    EXPECT_TRUE(fx.LogContains("does not belong"));
    fx.Finish();
    EXPECT_EQ(TStoreFixture::ReadFile(GetO1DatPath("20240505")), good);
}

TEST(TablesJV, IndexRowMissingFromTheDataFileIsNotWritten)
{
    TImportFixture fx;
    const std::string race = "202405050511";
    EXPECT_EQ(fx.Write(MakeRA(race, '1', "20240501")), 0);
    fx.Finish();
    TStoreFixture::WriteFile(GetRADatPath(), ""); // the data file lost its record
    EXPECT_EQ(fx.Write(MakeRA(race, '2', "20240601")), 0);
    fx.Finish();
    EXPECT_EQ(TStoreFixture::ReadFile(GetRADatPath()), "");
    EXPECT_TRUE(fx.LogContains("ClassTablesJV - ReflectRAText"));
}

TEST(TablesJV, OffspringRecordsAreBuiltAndReplacedKeepingTheirFilledParts)
{
    TImportFixture fx;
    const std::string sk = MakeSK("2019100001", "2019");
    EXPECT_EQ(fx.Write(sk), 0);
    fx.Finish();
    const std::string path = GetSKDatPath("2019");
    std::string stored = TStoreFixture::ReadFile(path);
    ASSERT_EQ(stored.size(), SankuRecordLength);
    EXPECT_EQ(stored, MakeSanku("2019100001", "2019"));
    EXPECT_EQ(stored.substr(10, 86), sk.substr(0, 86));

    // The pedigree block and the market part filled after the import survive a new SK
    // record of the horse; its own 96 bytes are renewed.
    stored.replace(96, 10, "1234567890");
    stored.replace(4494, 10, "SALE PART ");
    TStoreFixture::WriteFile(path, stored);
    const std::string newer =
        TRecordBuilder("SK").MakeDate("20240102").Set(RecSK::KettoNum, "2019100001").Set(RecSK::BirthYear, "2019");
    EXPECT_EQ(fx.Write(newer), 0);
    fx.Finish();
    const std::string after = TStoreFixture::ReadFile(path);
    EXPECT_EQ(after.substr(0, 96), MakeSankuRecord(newer).substr(0, 96));
    EXPECT_EQ(after.substr(96), stored.substr(96));
}

TEST(TablesJV, RealtimeRecordsAreCollected)
{
    TImportFixture fx;
    const std::string we = TRecordBuilder("WE", 40).Race("202405050500").Str();
    fx.Tables.PrepareSokuho("20240505");
    EXPECT_EQ(fx.Write(we), 0);
    fx.Finish();
    ASSERT_EQ(fx.Tables.Sokuho().Lines().size(), 1u);
    EXPECT_EQ(fx.Tables.Sokuho().Lines()[0], we.substr(0, 38));
    EXPECT_EQ(fx.Tables.WriteSokuho("20240505"), 0);
    EXPECT_EQ(TStoreFixture::ReadFile(fx.Folder / "Sokuho/20240505/WE05.dat"), we);
}

TEST(TablesJV, FileThatCannotBeWrittenBackIsReportedOnce)
{
    // The read loop must learn that records never reached the disk, or the run would
    // count as complete and its from-time would move past them for good.
    TImportFixture fx;
    const std::string ks = MakeKS("01234");
    {
        // The sync of the file's new content fails.
        TScopedSyncFailure failure([](const std::string& name) { return name == GetKSDatPath() + ".tmp"; });
        EXPECT_EQ(fx.Write(ks), 0);
        fx.Finish();
    }
    EXPECT_TRUE(fx.Tables.TakeWriteFailure());
    EXPECT_FALSE(fx.Tables.TakeWriteFailure());
    EXPECT_TRUE(fx.LogContains("CloseOutFile"));

    EXPECT_EQ(fx.Write(ks), 0);
    fx.Finish();
    EXPECT_FALSE(fx.Tables.TakeWriteFailure());
    EXPECT_EQ(TStoreFixture::ReadFile(GetKSDatPath()), ks);
}

TEST(TablesJV, SwitchedImagesWaitForTheCloseAndAFailedSyncKeepsEveryOldFile)
{
    // The read loop switches files at almost every record: the images of files left
    // are written together at the close, and when one cannot be made durable none is
    // put in place and the loop learns of it.
    const std::string a = MakeO1("202405050511", "20240505", "05051030", "A");
    const std::string b = MakeO1("202405060511", "20240506", "05061030", "B");
    for (bool fail : {true, false}) {
        SCOPED_TRACE(fail);
        TImportFixture fx;
        const std::string pathA = fx.Rs->GetDataFileName(a, 0), pathB = fx.Rs->GetDataFileName(b, 0);
        ASSERT_NE(pathA, pathB);
        TScopedSyncFailure failure([&](const std::string& name) { return fail && name == pathB + ".tmp"; });
        fx.Tables.SwitchOutFile(a, pathA);
        ASSERT_EQ(fx.Tables.ReflectText(a), 0);
        fx.Tables.SwitchOutFile(b, pathB);
        ASSERT_EQ(fx.Tables.ReflectText(b), 0);
        EXPECT_EQ(TStoreFixture::ReadFile(pathA), "") << "written before the close";
        fx.Tables.CloseOutFile();
        EXPECT_EQ(fx.Tables.TakeWriteFailure(), fail);
        EXPECT_EQ(TStoreFixture::ReadFile(pathA), fail ? "" : a);
        EXPECT_EQ(TStoreFixture::ReadFile(pathB), fail ? "" : b);
        EXPECT_FALSE(std::filesystem::exists(pathA + ".tmp") || std::filesystem::exists(pathB + ".tmp"));
        EXPECT_EQ(fx.LogContains("CloseOutFile"), fail);
    }
}

TEST(TablesJV, UnchangedImagesHeldAcrossSwitchesAreNeverWritten)
{
    // Files the loop leaves unchanged are held like changed ones, so it can come back
    // to them; one changed on a later visit is written with the change, the others
    // are left untouched (no rewrite, no temporary), also when nothing can be held.
    const std::string a1 = MakeO1("202405050511", "20240505", "05051030", "A1");
    const std::string a2 = MakeO1("202405050512", "20240505", "05051030", "A2");
    const std::string b1 = MakeO1("202405060511", "20240506", "05061030", "B1");
    const std::string b2 = MakeO1("202405060512", "20240506", "05061030", "B2");
    const std::string c1 = MakeO1("202405070511", "20240507", "05071030", "C1");
    for (const std::uint64_t budget : {std::uint64_t{256} << 20, std::uint64_t{0}}) {
        SCOPED_TRACE(budget);
        TImportFixture fx;
        fx.Tables.SetImageCacheBudget(budget);
        ASSERT_EQ(fx.WriteAll({a1, b1, c1}), 0);
        fx.Finish();
        auto path = [&](const std::string& rec) { return fx.Rs->GetDataFileName(rec, 0); };
        // A rewrite (a temporary renamed over the file) shows in the file's time.
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
        for (const std::string* rec : {&a1, &c1})
            std::filesystem::last_write_time(path(*rec), old);
        // a1 and c1 again leave A and C as they are; B changes on its first visit, A on
        // its second.
        for (const std::string* rec : {&a1, &b2, &c1, &a1, &b1, &a2, &c1}) {
            fx.Tables.SwitchOutFile(*rec, path(*rec));
            ASSERT_EQ(fx.Tables.ReflectText(*rec), 0);
        }
        fx.Tables.CloseOutFile();
        EXPECT_FALSE(fx.Tables.TakeWriteFailure());
        EXPECT_EQ(TStoreFixture::ReadFile(path(a1)), a1 + a2);
        EXPECT_EQ(TStoreFixture::ReadFile(path(b1)), b1 + b2);
        EXPECT_EQ(TStoreFixture::ReadFile(path(c1)), c1);
        EXPECT_NE(std::filesystem::last_write_time(path(a1)), old);
        EXPECT_EQ(std::filesystem::last_write_time(path(c1)), old);
        for (const std::string* rec : {&a1, &b1, &c1})
            EXPECT_FALSE(std::filesystem::exists(path(*rec) + ".tmp"));
    }
}

TEST(TablesJV, ImagesWrittenAheadWaitForTheCloseAndAreReadBackOnAReturn)
{
    // Beyond the held memory a left image goes to its temporary at once: nothing is in
    // place before the close, a file the loop returns to keeps the changes written
    // ahead, and a failed sync at the close still keeps every old file.
    const std::string a1 = MakeO1("202405050511", "20240505", "05051030", "A1");
    const std::string a2 = MakeO1("202405050512", "20240505", "05051030", "A2");
    const std::string a3 = MakeO1("202405050509", "20240505", "05051030", "A3");
    const std::string b1 = MakeO1("202405060511", "20240506", "05061030", "B1");
    const std::string b2 = MakeO1("202405060512", "20240506", "05061030", "B2");
    const std::string c1 = MakeO1("202405070511", "20240507", "05071030", "C1");
    struct Case
    {
        std::uint64_t budget;
        bool fail;
    };
    for (const Case c : {Case{0, false}, Case{0, true}, Case{2000, false}, Case{256u << 20, false}}) {
        SCOPED_TRACE(::testing::Message() << c.budget << (c.fail ? " failing" : ""));
        TImportFixture fx;
        fx.Tables.SetImageCacheBudget(c.budget);
        ASSERT_EQ(fx.Write(a1), 0);
        fx.Finish();
        auto path = [&](const std::string& rec) { return fx.Rs->GetDataFileName(rec, 0); };
        TScopedSyncFailure failure([&](const std::string& name) { return c.fail && name == path(b1) + ".tmp"; });
        // The loop returns to A once with a record it holds already, once with a new one.
        for (const std::string* rec : {&a2, &b1, &c1, &a2, &b2, &a3}) {
            fx.Tables.SwitchOutFile(*rec, path(*rec));
            ASSERT_EQ(fx.Tables.ReflectText(*rec), 0);
            EXPECT_EQ(TStoreFixture::ReadFile(path(a1)), a1) << "in place before the close";
        }
        fx.Tables.CloseOutFile();
        EXPECT_EQ(fx.Tables.TakeWriteFailure(), c.fail);
        EXPECT_EQ(TStoreFixture::ReadFile(path(a1)), c.fail ? a1 : a3 + a1 + a2);
        EXPECT_EQ(TStoreFixture::ReadFile(path(b1)), c.fail ? "" : b1 + b2);
        EXPECT_EQ(TStoreFixture::ReadFile(path(c1)), c.fail ? "" : c1);
        for (const std::string* rec : {&a1, &b1, &c1})
            EXPECT_FALSE(std::filesystem::exists(path(*rec) + ".tmp"));
    }
}
