#pragma once

#include <string>
#include <string_view>

#include <map>
#include <vector>

#include <QMdiArea>
#include <QMdiSubWindow>

#include "foundation/UnitFrameServices.h"
#include "foundation/UnitSjis.h"
#include "import/ClassTablesNV.h"
#include "import/ImportTestSupport.h"
#include "support/RecordBuilder.h"

// A store filled through both record writers, the way the two imports fill it.
class TPeopleStore : public TImportFixture
{
public:
    TPeopleStore()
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

// Record text in CP932 from a UTF-8 literal.
inline std::string Sj(std::string_view utf8)
{
    return Utf8ToSjis(utf8);
}

// A main window with a child-window area, for the profiles' placement at the origin.
class TMdiFrame : public TFrameServices
{
public:
    ~TMdiFrame() override
    {
        for (QMdiSubWindow* w : Area.subWindowList())
            delete w;
    }
    QWidget* MainWidget() override { return &Area; }
    void BindFunctionKey(int number, QAction* action) override
    {
        if (!action) ++Blanked[number];
    }
    void FormKeyDown(int) override {}
    void ShowChildForm(QWidget* form) override
    {
        QMdiSubWindow* child = Area.addSubWindow(form);
        child->setAttribute(Qt::WA_DeleteOnClose);
        child->show();
    }
    void SetMainInputBlocked(bool blocked) override { Blocks += blocked ? 1 : -1; }
    std::vector<std::string> GetUmaSignList() override { return {}; }

    QMdiArea Area;
    int Blocks = 0;
    std::map<int, int> Blanked;
};
