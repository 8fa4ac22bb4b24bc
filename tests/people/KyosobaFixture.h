/*
 * Fills a store with horses, races and people when constructed, so a test can ask for a profile at
 * once. Static builders lay out fixed-width records by byte offset, Write stores the central ones
 * and WriteNV the local ones, and PatchSanku then edits the stored offspring file directly. Build
 * depends on that order: central writes, Finish, local writes, FinishAll, patches. Shared codes
 * tie the records together, so changing a code in one record means changing it wherever it is
 * referred to.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/UnitGeneral.h"
#include "people/PeopleTestSupport.h"
#include "store/StoreTestSupport.h"

// A small store of horses for the profile, written through the real writers:
//   2019100001  offspring record only (dam ビューティ, breeder 00012345 in BR and NB),
//               a sale record of another horse;
//   2018100002  central master only, a trainer in CH, an owner in BN, six runs
//               (result, local 姫路, Banei, entry, scratched, overseas), two hill trainings;
//   2017100003  both masters (UM trainer unknown, NU trainer in NC);
//   2016100004  in no store.
class TKyosobaStore : public TPeopleStore
{
public:
    // The first four digits are the year, and PatchSanku uses them to choose the file, so a new
    // number must begin with the year its offspring record is stored under.
    static constexpr const char* SankuOnly = "2019100001";
    static constexpr const char* CentralOnly = "2018100002";
    static constexpr const char* BothMasters = "2017100003";
    static constexpr const char* Nowhere = "2016100004";

    TKyosobaStore()
    {
        Build();
    }

    // Writes bytes into the stored offspring record of a horse (the service has no
    // record kind for the pedigree and market parts a test wants).
    void PatchSanku(const std::string& ketto, std::size_t offset, const std::string& bytes)
    {
        // The number's first four digits pick the yearly file: "2019100001" leads to the one for
        // "2019".
        const std::string path = GetSKDatPath(ketto.substr(0, 4));
        std::string file = ReadFile(path);
        // The file is a run of equally long records, each starting with its 10-byte horse number.
        // Offsets count from that start, and the loop condition leaves out an incomplete tail. As
        // many bytes are replaced as are written, so later records keep their places; offset plus
        // length must stay within one record. A number that is not found changes nothing.
        for (std::size_t at = 0; at + SankuRecordLength <= file.size(); at += SankuRecordLength)
            if (file.compare(at, 10, ketto) == 0) file.replace(at + offset, bytes.size(), bytes);
        WriteFile(path, file);
    }

    static std::string UM(const std::string& ketto, const std::string& name, const std::string& trainer,
                          const std::string& prize, char kind = 'U')
    {
        // Both masters share one layout, so one builder serves both: kind 'U' gives a "UM" record
        // with "1" at offset 848, any other kind a "NU" record with "3" there. The sire and dam
        // names differ from those patched into the offspring record, which shows where a displayed
        // name came from.
        TRecordBuilder b(kind == 'U' ? "UM" : "NU");
        b.Set(TRecordField{11, 10}, ketto)
            .Set(TRecordField{21, 1}, "0")
            .Set(TRecordField{46, 36}, Sj(name))
            .Set(TRecordField{178, 1}, "1")
            .Set(TRecordField{214, 36}, Sj("マスターサイアー"))
            .Set(TRecordField{260, 36}, Sj("マスターダム"))
            .Set(TRecordField{848, 1}, kind == 'U' ? "1" : "3")
            .Set(TRecordField{849, 5}, trainer)
            .Set(TRecordField{890, 72}, Sj("ＵＭ牧場"))
            .Set(TRecordField{982, 6}, "000777")
            .Set(TRecordField{988, 64}, Sj("馬主一郎"))
            .Set(TRecordField{1052, 9}, prize);
        return b.Str();
    }

    static std::string SE(const std::string& raceKey, const std::string& umaban, const std::string& ketto, char kubun)
    {
        // The race key links a run to its RA record. Values that do not come from a parameter are
        // defaults; Build overwrites some of them in the finished string at the same offsets.
        return TRecordBuilder("SE")
            .Kubun(kubun)
            .Race(raceKey)
            .Set(RecSE::Umaban, umaban)
            .Set(RecSE::KettoNum, ketto)
            .Set(TRecordField{82, 2}, "05")
            .Set(TRecordField{90, 8}, Sj("調教太郎"))
            .Set(TRecordField{306, 8}, Sj("騎手花子"))
            .Set(TRecordField{288, 3}, "570")
            .Set(TRecordField{324, 3}, "480")
            .Set(TRecordField{331, 1}, "0")
            .Set(TRecordField{334, 2}, "01")
            .Set(TRecordField{338, 4}, "2001")
            .Set(TRecordField{351, 8}, "01020304")
            .Set(TRecordField{359, 4}, "0123")
            .Set(TRecordField{363, 2}, "02")
            .Set(TRecordField{365, 8}, "00012345")
            .Set(TRecordField{390, 3}, "345")
            .Set(TRecordField{403, 36}, Sj("ライバル"))
            .Set(TRecordField{531, 4}, "-002")
            .Str();
    }

    static std::string RA(const std::string& raceKey, char kubun, const std::string& track, const std::string& baba)
    {
        // Race name, distance and the other fixed fields are alike for all races, so tests can
        // tell races apart by key, kubun, track and baba.
        return TRecordBuilder("RA")
            .Kubun(kubun)
            .Race(raceKey)
            .Set(TRecordField{572, 20}, Sj("テスト特別"))
            .Set(TRecordField{616, 2}, "13")
            .Set(TRecordField{634, 3}, "016")
            .Set(TRecordField{637, 60}, Sj("サラ系Ｃ１　一組"))
            .Set(TRecordField{697, 4}, "2000")
            .Set(TRecordField{705, 2}, track)
            .Set(TRecordField{883, 2}, "16")
            .Set(TRecordField{887, 1}, "1")
            .Set(TRecordField{888, 2}, baba)
            .Str();
    }

    static std::string HC(const std::string& ketto, const std::string& date, const std::string& time)
    {
        // Horse, date and time vary; the measured values are the same for each training, so two
        // trainings differ by when they took place.
        return TRecordBuilder("HC")
            .Set(TRecordField{11, 1}, "1")
            .Set(TRecordField{12, 8}, date)
            .Set(TRecordField{20, 4}, time)
            .Set(TRecordField{24, 10}, ketto)
            .Set(TRecordField{34, 24}, "0523137038612802561311250")
            .Str();
    }

private:
    // EXPECT lets the build go on after a failed write, and the failure is reported in the test
    // that constructed the store.
    void Build()
    {
        // Offspring record only.
        TRecordBuilder skb("SK");
        // Breeder code 00012345 is the link to the BR record below and to the NB record written
        // later. Those two carry different farm names, so the name shown tells which one was read.
        skb.Set(RecSK::KettoNum, SankuOnly)
            .Set(RecSK::BirthYear, "2019")
            .Set(TRecordField{25, 4}, "0405")
            .Set(TRecordField{29, 1}, "2")
            .Set(TRecordField{31, 2}, "03")
            .Set(TRecordField{38, 8}, "00012345")
            .Set(TRecordField{46, 20}, Sj("浦河町"));
        EXPECT_EQ(Write(skb.Str()), 0);
        EXPECT_EQ(Write(TRecordBuilder("BR").Set(TRecordField{11, 8}, "00012345").Set(TRecordField{91, 72}, Sj("北の牧場")).Str()), 0);

        // Central master only, with a trainer, an owner and runs.
        EXPECT_EQ(Write(UM(CentralOnly, "ユーエムオンリー", "01001", "030000000")), 0);
        EXPECT_EQ(Write(TRecordBuilder("CH")
                            .Set(TRecordField{11, 5}, "01001")
                            .Set(TRecordField{105, 8}, Sj("調教太郎"))
                            .Set(TRecordField{194, 1}, "1")
                            .Str()),
                  0);
        EXPECT_EQ(Write(TRecordBuilder("BN")
                            .Set(TRecordField{11, 6}, "000777")
                            .Set(TRecordField{81, 64}, Sj("馬主一郎"))
                            .Set(TRecordField{295, 60}, Sj("青，白星"))
                            .Str()),
                  0);
        // Each of these keys has a matching run below. The run of 202404010611 gets no RA record,
        // so code reading it must cope without one.
        EXPECT_EQ(Write(RA("202401060611", '7', "17", "12")), 0);
        EXPECT_EQ(Write(RA("202401060612", '7', "17", "12")), 0);
        EXPECT_EQ(Write(RA("202402035103", 'A', "24", "12")), 0);
        EXPECT_EQ(Write(RA("202403018305", 'A', "24", "19")), 0);
        EXPECT_EQ(Write(RA("202312010501", '7', "24", "13")), 0);
        EXPECT_EQ(Write(RA("20231001B101", 'B', "10", "11")), 0);

        // Runs that differ from the defaults are edited as strings. Each replacement is as long as
        // what it replaces, or later fields would shift. Here two number fields contain letters:
        // read as hexadecimal, 2BC is 700 and 3E8 is 1000, more than three decimal digits can
        // hold.
        std::string banei = SE("202403018305", "05", CentralOnly, 'A');
        banei.replace(79, 1, "A");
        banei.replace(288, 3, "2BC");
        banei.replace(324, 3, "3E8");
        std::string himeji = SE("202402035103", "03", CentralOnly, 'A');
        // The field that normally holds 480 is zeroed here, giving tests a run without that value.
        himeji.replace(324, 3, "000");
        himeji.replace(334, 2, "03");
        std::string scratched = SE("202312010501", "04", CentralOnly, '5');
        scratched.replace(331, 1, "1");
        scratched.replace(334, 2, "00");
        // The runs are not written in date order, so a list sorted by date cannot come out right
        // merely by following the order of writing.
        for (const std::string& rec :
             {SE("202401060611", "05", CentralOnly, '7'), himeji, banei, SE("202404010611", "01", CentralOnly, '1'),
              SE("202401060612", "02", CentralOnly, '9'), scratched, SE("20231001B101", "07", CentralOnly, 'B')})
            EXPECT_EQ(Write(rec), 0);
        EXPECT_EQ(Write(HC(CentralOnly, "20240501", "0630")), 0);
        EXPECT_EQ(Write(HC(CentralOnly, "20240508", "0700")), 0);

        // Both masters.
        EXPECT_EQ(Write(UM(BothMasters, "チュウオウ", "09999", "000000100")), 0);
        // Ends the central part: it stands after the last Write and before the first WriteNV.
        // FinishAll follows the last local record in the same way.
        Finish();
        EXPECT_EQ(WriteNV(UM(BothMasters, "チホウ", "05001", "000000200", 'N')), 0);
        EXPECT_EQ(WriteNV(TRecordBuilder("NC")
                              .Set(TRecordField{11, 5}, "05001")
                              .Set(TRecordField{105, 8}, Sj("地方次郎"))
                              .Set(TRecordField{194, 1}, "3")
                              .Set(TRecordField{195, 20}, Sj("浦和"))
                              .Str()),
                  0);
        EXPECT_EQ(WriteNV(TRecordBuilder("NB").Set(TRecordField{11, 8}, "00012345").Set(TRecordField{91, 72}, Sj("南の牧場")).Str()), 0);
        FinishAll();

        // The pedigree names and a sale of another horse in the offspring record.
        std::string dam(36, ' ');
        dam.replace(0, Sj("ビューティ").size(), Sj("ビューティ"));
        PatchSanku(SankuOnly, 106, Sj("サイアー"));
        PatchSanku(SankuOnly, 222, "2005");
        PatchSanku(SankuOnly, 259, dam);
        // The sale entry carries number 2019100099 inside the record of 2019100001, so a reader
        // must compare numbers before taking the sale as this horse's own.
        PatchSanku(SankuOnly, 4505, "2019100099");
        PatchSanku(SankuOnly, 4585, Sj("セレクトセール"));
        PatchSanku(SankuOnly, 4681, "1");
        PatchSanku(SankuOnly, 4682, "0005000000");
    }
};
