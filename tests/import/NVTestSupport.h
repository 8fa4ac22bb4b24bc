#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/ClassTablesNV.h"
#include "store/StoreTestSupport.h"

// A store with an open read layer and the local record writer, fed record by record
// the way the local import's read loop feeds it.
class TNVStoreFixture : public TStoreFixture
{
public:
    TNVStoreFixture()
    {
        Tables.SetSetupModeQuery([this] { return Setup; });
        Tables.Sokuho().SetPauseMs(0);
        TRunHooks hooks;
        hooks.cancelled = [this] { return Cancelled; };
        hooks.log = [this](const std::string& line) { Lines.push_back(line); };
        Tables.SetRunHooks(hooks);
    }

    int Write(std::string_view rec)
    {
        const std::string p = Rs->GetDataFileName(rec, 0);
        if (!p.empty() && p != FPath1) {
            Tables.CloseOutFile();
            Tables.OpenOutFile(rec, p);
            FPath1 = p;
        }
        if (rec.substr(0, 2) == "SE") {
            const std::string p2 = Rs->GetDataFileName(rec, 1);
            if (p2 != FPath2) {
                Tables.CloseOutFile2();
                Tables.OpenOutFile2(rec, p2);
                FPath2 = p2;
            }
        }
        return Tables.ReflectText(rec);
    }
    // One run of the read loop over the records, closed at its end.
    void Import(const std::vector<std::string>& recs)
    {
        for (const std::string& r : recs)
            EXPECT_EQ(Write(r), 0);
        Tables.CloseOutFile();
        Tables.CloseOutFile2();
        FPath1.clear();
        FPath2.clear();
    }

    bool Setup = false;
    bool Cancelled = false;
    std::vector<std::string> Lines;
    TNVTables Tables{Rs.get()};

private:
    std::string FPath1, FPath2;
};
