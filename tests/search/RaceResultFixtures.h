/*
 * Builds the fixed-position records of one runner that agree on race key, horse number and ketto,
 * so that a row made from them is complete. Tests overwrite single fields through the public
 * builders, then take each record with Str(); NC starts with no field set.
 */
#pragma once

#include <string>
#include <string_view>

#include "foundation/UnitSjis.h"
#include "support/RecordBuilder.h"

// Records of one runner for the statistics result, with the fields its row reads.
struct TRunnerRecords
{
    TRecordBuilder SE{"SE"}, RA{"RA"}, HR{"HR"}, UM{"UM"}, NU{"NU"}, NC{"NC"};

    // A run in raceKey (date, course, race number) by the horse with that number.
    TRunnerRecords(std::string_view raceKey, std::string_view umaban, std::string_view ketto)
    {
        SE.Kubun('7').Race(raceKey);
        SE.Set(27, "3").Set(28, umaban).Set(30, ketto).Set(78, "1").Set(80, "01").Set(82, "03").Set(84, "1");
        SE.Set(85, "01234").Set(90, Sjis("調教太郎")).Set(98, "123456").Set(104, Sjis("馬主ホールディングス"));
        SE.Set(288, "570").Set(296, "05339").Set(306, Sjis("騎手一郎")).Set(324, "486").Set(331, "0");
        SE.Set(334, "01").Set(338, "2235").Set(351, "03030201").Set(359, "0052").Set(363, "02");
        SE.Set(365, "00030000").Set(373, "00000150").Set(390, "345");
        RA.Kubun('7').Race(raceKey);
        RA.Set(572, Sjis("日本ダービー")).Set(614, "A").Set(616, "11").Set(618, "000").Set(621, "3");
        RA.Set(634, "999").Set(697, "2400").Set(705, "11").Set(883, "18").Set(887, "1").Set(888, "10");
        // Horse number, nine digits of yen, two more digits: 05, 000000150, 01 reads as place odds
        // 1.5.
        HR.Race(raceKey).Set(141, std::string(umaban) + "00000015001");
        for (TRecordBuilder* h : {&UM, &NU}) {
            h->Set(11, ketto).Set(38, "20210315").Set(46, Sjis("テストホース")).Set(214, Sjis("父馬"));
            h->Set(260, Sjis("母馬")).Set(306, Sjis("父父馬")).Set(398, Sjis("母父馬")).Set(882, "00001234");
            h->Set(890, Sjis("生産牧場"));
        }
    }

    // Positions count Shift-JIS bytes: 調教太郎 is 8 bytes from 90, ending just before the field at
    // 98.
    static std::string Sjis(std::string_view utf8) { return Utf8ToSjis(utf8); }
};
