/*
 * Builds a small fixed store for the list tests and offers the record makers it uses, so that
 * tests can also make records of their own. Horse, NR, NS and HD put values at fixed byte
 * positions, and callers may overwrite single fields by offset afterwards. The constructor writes
 * the central records, then the local ones, finishes the store, and adds the heat, runner and
 * workout files as records joined end to end. The tests expect these values and partly this order
 * of writing, so a change here changes their results.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/UnitGeneral.h"
#include "people/PeopleTestSupport.h"
#include "store/StoreLayout.h"
#include "store/StoreTestSupport.h"

// A small store for the horse, ability-test and hill-training lists, as of 2024:
//   UM  2012100001 (too old), 2013000000 (numbered like the start key; deleted, Miho),
//       2013100002 (in stable, Ritto), 2016100003 (no valid birth date; local code
//       with a blank region), 2022100004 (foreign), 2023100005 (too young),
//       2020100007 (born on 29 February, the hill-training horse)
//   NU  2016100003 (浦和), 2019100006 (大井), ばんえい 2100000001 (born 2020),
//       2100000002 (born 2010), 2100000003 (birth date damaged)
//   NR/NS  three heats of two days (one in 2023), runners with every result code
//   HD  2023/1229.DAT, 2024/0105.DAT, 2024/0106.DAT; a 2003 folder without day files
class THorseListStore : public TPeopleStore
{
public:
    THorseListStore()
    {
        Build();
    }

    // Kind 'U' makes a central record, any other kind a local one. By default the horse is not
    // deleted (zeros at 30) and not in stable ("0" at 178). The birth date is not checked, so a
    // damaged one such as 2016xx01 goes in as it is.
    static std::string Horse(char kind, const std::string& ketto, const std::string& birth, const std::string& name,
                             const std::string& syozoku, const std::string& region)
    {
        TRecordBuilder b(kind == 'U' ? "UM" : "NU");
        // These fields have the same place in both masters. Text is converted first because widths
        // count Shift-JIS bytes: 調教師 takes six of its eight, and the lists show the two blanks
        // left. The 9 at 1052 is in hundreds of yen, shown as 900円.
        b.Set(TRecordField{11, 10}, ketto)
            .Set(TRecordField{21, 1}, "0")
            .Set(TRecordField{30, 8}, "00000000")
            .Set(TRecordField{38, 8}, birth)
            .Set(TRecordField{46, 36}, Sj(name))
            .Set(TRecordField{178, 1}, "0")
            .Set(TRecordField{200, 1}, "2")
            .Set(TRecordField{202, 2}, "03")
            .Set(TRecordField{214, 36}, Sj("チチ"))
            .Set(TRecordField{260, 36}, Sj("ハハ"))
            .Set(TRecordField{848, 1}, syozoku)
            .Set(TRecordField{854, 8}, Sj("調教師"))
            .Set(TRecordField{862, 20}, Sj(region))
            .Set(TRecordField{890, 72}, Sj("生産牧場"))
            .Set(TRecordField{988, 64}, Sj("馬主"))
            .Set(TRecordField{1052, 9}, "000000009");
        // Earnings and counts stand at other places in the local master.
        b.Set(TRecordField{kind == 'U' ? 1088u : 1070u, 9}, "000012345")
            .Set(TRecordField{kind == 'U' ? 1106u : 1079u, 18}, "001002003004005006");
        return b.Str();
    }

    // Date, course and heat number form the key that the runner records repeat. Distance and track
    // are the same for all heats: 0800 is shown as 800 and 24 as ダ.
    static std::string NR(const std::string& date, const std::string& course, const std::string& heat)
    {
        return TRecordBuilder("NR")
            .Set(TRecordField{11, 8}, date)
            .Set(TRecordField{19, 2}, course)
            .Set(TRecordField{21, 2}, heat)
            .Set(TRecordField{24, 4}, "0800")
            .Set(TRecordField{32, 2}, "24")
            .Str();
    }

    // A runner: kind and weight as stored, finishing order, result and reason codes.
    static std::string NS(const std::string& date, const std::string& course, const std::string& heat,
                          const std::string& umaban, const std::string& horse, const std::string& kind,
                          const std::string& weight, const std::string& order, char result, char reason)
    {
        // Sex, age, names and time are fixed, so runners differ just in what the caller passes.
        // The time 0512 is shown as 51.2. Result and reason are single characters, widened to
        // strings of one byte.
        return TRecordBuilder("NS")
            .Set(TRecordField{11, 8}, date)
            .Set(TRecordField{19, 2}, course)
            .Set(TRecordField{21, 2}, heat)
            .Set(TRecordField{23, 2}, umaban)
            .Set(TRecordField{25, 10}, horse)
            .Set(TRecordField{35, 36}, Sj("ノウリョク"))
            .Set(TRecordField{71, 1}, "1")
            .Set(TRecordField{72, 1}, kind)
            .Set(TRecordField{75, 2}, "02")
            .Set(TRecordField{82, 8}, Sj("調教師Ａ"))
            .Set(TRecordField{103, 8}, Sj("騎手Ｂ"))
            .Set(TRecordField{119, 3}, weight)
            .Set(TRecordField{127, 2}, order)
            .Set(TRecordField{131, 4}, "0512")
            .Set(TRecordField{145, 1}, std::string(1, result))
            .Set(TRecordField{146, 1}, std::string(1, reason))
            .Str();
    }

    // A workout: centre, date, time, horse, and the furlong times and laps (24 digits
    // from byte 34).
    static std::string HD(char centre, const std::string& date, const std::string& time, const std::string& horse,
                          const std::string& times)
    {
        // The record id is HC, while the paths and this function say HD.
        return TRecordBuilder("HC")
            .Set(TRecordField{11, 1}, std::string(1, centre))
            .Set(TRecordField{12, 8}, date)
            .Set(TRecordField{20, 4}, time)
            .Set(TRecordField{24, 10}, horse)
            .Set(TRecordField{34, 24}, times)
            .Str();
    }

private:
    void Build()
    {
        // This horse gets both a deletion date and the in-stable flag below, so that the status
        // cell shows which of them wins.
        std::string deleted = Horse('U', "2013000000", "20130301", "スタートキー", "1", "");
        deleted.replace(30, 8, "20200101");
        deleted.replace(178, 1, "1");
        std::string stable = Horse('U', "2013100002", "20130515", "リットウ", "2", "");
        stable.replace(178, 1, "1");
        // 2016100003 is written here with code 3 and no region, and again below in the local
        // master with 浦和, so its affiliation has to come from the second record.
        for (const std::string& rec :
             {Horse('U', "2012100001", "20120401", "フルスギ", "1", ""), deleted, stable,
              Horse('U', "2016100003", "2016xx01", "リョウホウ", "3", ""),
              Horse('U', "2022100004", "20220410", "ガイコク", "4", ""),
              Horse('U', "2023100005", "20230410", "ワカスギ", "1", ""),
              Horse('U', "2020100007", "20200229", "ウルウ", "2", "")})
            EXPECT_EQ(Write(rec), 0);
        Finish();
        // The numbers from 2100000001 do not contain a birth year, so the age of these horses can
        // come from the birth date alone.
        for (const std::string& rec :
             {Horse('N', "2016100003", "20160101", "リョウホウ", "3", "浦和"),
              Horse('N', "2019100006", "20190301", "オオイ", "3", "大井"),
              Horse('N', "2100000001", "20200101", "バンエイ", "3", "帯広"),
              Horse('N', "2100000002", "20100101", "バンエイフル", "3", "帯広"),
              Horse('N', "2100000003", "abcd0101", "バンエイコワレ", "3", "帯広")})
            EXPECT_EQ(WriteNV(rec), 0);
        FinishAll();

        // The heat and runner files run newest first.
        WriteFile(GetNRDatPath(), NR("20240110", "30", "02") + NR("20240110", "83", "01") + NR("20231205", "30", "01"));
        // Weight 3E8 under kind A is hexadecimal for 1000. The third runner has result 1 together
        // with reason 2, and the fifth result 3 with reason 2: both reasons must stay hidden, as a
        // reason is shown for result 2.
        WriteFile(GetNSDatPath(),
                  NS("20240110", "30", "02", "01", "2022100011", "1", "450", "01", '1', '0') +
                      NS("20240110", "30", "02", "02", "2022100012", "1", "000", "00", '2', '1') +
                      NS("20240110", "30", "02", "03", "2022100013", "1", "448", "03", '1', '2') +
                      NS("20240110", "83", "01", "01", "2022100014", "A", "3E8", "02", '2', '3') +
                      NS("20240110", "83", "01", "02", "2022100015", "1", "455", "00", '3', '2') +
                      NS("20231205", "30", "01", "01", "2021100016", "1", "470", "01", '2', '2'));

        // The digits split into 4, 3, 4, 3, 4, 3 and 3: 0523 is 52.3 and 137 is 13.7.
        const std::string times = "0523137038612802561311250"; // 52.3 13.7 38.6 12.8 25.6 13.1 12.5
        WriteFile(GetHDDatPath("20231229"), HD('0', "20231229", "0630", "2020100007", times));
        // No master holds 2099999999. Its digits split into 0000, 123 and zeros, so the lap 12.3
        // is the one value known.
        WriteFile(GetHDDatPath("20240105"), HD('1', "20240105", "0700", "2013100002", times) +
                                                HD('0', "20240105", "0715", "2099999999", "000012300000000000000000"));
        WriteFile(GetHDDatPath("20240106"), HD('0', "20240106", "0800", "2020100007", times));
        std::filesystem::create_directories(Folder / "Data/HD/2003");
    }
};
