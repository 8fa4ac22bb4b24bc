#pragma once

#include <string>
#include <string_view>

#include "import/ClassTablesJV.h"
#include "import/ClassTablesNV.h"
#include "store/StoreTestSupport.h"

// A store with an open read layer and the central record writer, fed the way the
// central import's read loop feeds it.
class TImportFixture : public TStoreFixture
{
public:
    TImportFixture()
    {
        Tables.SetSetupModeQuery([this] { return Setup; });
        Tables.Sokuho().SetPauseMs(0);
    }

    // One record of the read loop: the out files follow the record's data files.
    int Write(std::string_view rec)
    {
        const std::string kind(rec.substr(0, 2));
        const std::string p = Rs->GetDataFileName(rec, 0);
        if (!p.empty() && p != FPath1) {
            Tables.CloseOutFile();
            Tables.OpenOutFile(rec, p);
            FPath1 = p;
        }
        if (kind == "SE" || kind == "HC") {
            const std::string p2 = Rs->GetDataFileName(rec, 1);
            if (p2 != FPath2) {
                Tables.CloseOutFile2();
                Tables.OpenOutFile2(rec, p2);
                FPath2 = p2;
            }
        }
        return Tables.ReflectText(rec);
    }
    int WriteAll(std::initializer_list<std::string> recs)
    {
        for (const std::string& r : recs)
            if (int w = Write(r)) return w;
        return 0;
    }
    // The end of the read loop.
    void Finish()
    {
        Tables.CloseOutFile();
        Tables.CloseOutFile2();
        FPath1.clear();
        FPath2.clear();
    }

    bool Setup = false;
    TJVTables Tables{Rs.get()};

private:
    std::string FPath1, FPath2;
};

// The same store fed by both writers: central records through Write, local ones
// through WriteNV, the way the two imports fill it.
class TBothImportsFixture : public TImportFixture
{
public:
    TBothImportsFixture()
    {
        Nv.SetSetupModeQuery([] { return false; });
        Nv.Sokuho().SetPauseMs(0);
    }

    // A local record, through the local writer.
    int WriteNV(std::string_view rec)
    {
        const std::string p = Rs->GetDataFileName(rec, 0);
        if (!p.empty() && p != FNvPath1) {
            Nv.CloseOutFile();
            Nv.OpenOutFile(rec, p);
            FNvPath1 = p;
        }
        if (rec.substr(0, 2) == "SE") {
            const std::string p2 = Rs->GetDataFileName(rec, 1);
            if (p2 != FNvPath2) {
                Nv.CloseOutFile2();
                Nv.OpenOutFile2(rec, p2);
                FNvPath2 = p2;
            }
        }
        return Nv.ReflectText(rec);
    }
    // The end of both read loops.
    void FinishAll()
    {
        Finish();
        Nv.CloseOutFile();
        Nv.CloseOutFile2();
        FNvPath1.clear();
        FNvPath2.clear();
    }

    TNVTables Nv{Rs.get()};

private:
    std::string FNvPath1, FNvPath2;
};
