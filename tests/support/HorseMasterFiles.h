#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "store/StoreLayout.h"
#include "support/PedigreeBuilder.h"
#include "support/RecordBuilder.h"

// Horse masters, offspring year files and sibling indexes written straight into the
// program folder, for the lookups that read these files directly.
namespace HorseFiles {

inline void Write(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct TMaster
{
    std::string Number;
    std::string Name;                // UTF-8
    std::string Prize = "000000000"; // 100 yen
    std::string Syozoku = "1";
    std::string Retired = "0";
    std::string Created = "20240101";
    std::string Zaikyu = "0";
    std::string BirthDate = "20180401";
    std::string Trainer; // UTF-8
    std::string Region;  // UTF-8, local affiliation text
};

inline std::string MasterRecord(bool local, const TMaster& h)
{
    TRecordBuilder b(local ? "NU" : "UM");
    b.MakeDate(h.Created)
        .Set(11, h.Number)
        .Set(21, h.Retired)
        .Set(38, h.BirthDate)
        .Set(46, Utf8ToSjis(h.Name))
        .Set(178, h.Zaikyu)
        .Set(200, "1")
        .Set(202, "03")
        .Set(214, Utf8ToSjis("チチ"))
        .Set(260, Utf8ToSjis("ハハ"))
        .Set(848, h.Syozoku)
        .Set(854, Utf8ToSjis(h.Trainer))
        .Set(862, Utf8ToSjis(h.Region))
        .Set(890, Utf8ToSjis("牧場"))
        .Set(988, Utf8ToSjis("馬主"))
        .Set(1052, h.Prize);
    return b.Str();
}

// UM.DAT and UM.IDX (or NU's), rows in the given order, the index sorted.
inline void Masters(bool local, const std::vector<TMaster>& horses)
{
    std::string dat;
    std::vector<std::string> entries;
    std::int64_t row = 0;
    for (const TMaster& h : horses) {
        dat += MasterRecord(local, h);
        entries.push_back(MakeIndexEntry(h.Number, row++));
    }
    std::sort(entries.begin(), entries.end());
    std::string idx;
    for (const std::string& e : entries)
        idx += e;
    Write(local ? GetNUDatPath() : GetUMDatPath(), dat);
    Write(local ? GetNUIdxPath() : GetUMIdxPath(), idx);
}

// UM2.IDX or NU2.IDX: (mare, offspring, row) entries, sorted.
inline void SiblingIndex(bool local, std::vector<std::string> entries)
{
    std::sort(entries.begin(), entries.end());
    std::string idx;
    for (const std::string& e : entries)
        idx += e;
    Write(local ? GetNU2IdxPath() : GetUM2IdxPath(), idx);
}
inline std::string SiblingEntry(const std::string& mare, const std::string& horse, std::int64_t row = 0)
{
    return MakeIndexEntry(mare + horse, row);
}

// An offspring record: the dam's number in the service's field (86) and in the
// pedigree's dam slot (249), which a test may set apart.
inline TPedigreeBuilder Foal(const std::string& ketto, const std::string& dam, const std::string& pedigreeDam = "")
{
    TPedigreeBuilder p(ketto);
    p.At(21, ketto).At(31, ketto.substr(0, 4) + "0415").At(39, "1").At(41, "03").At(86, dam);
    p.At(249, pedigreeDam.empty() ? dam : pedigreeDam);
    return p;
}

inline void YearFile(const std::string& relPath, const std::vector<std::string>& recs)
{
    std::string bytes;
    for (const std::string& r : recs)
        bytes += r;
    Write(GetProgramFolder() + "/Data/SK1/" + relPath, bytes);
}

} // namespace HorseFiles
