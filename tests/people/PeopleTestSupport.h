#pragma once

#include <string>
#include <string_view>

#include <map>
#include <vector>

#include <QMdiArea>
#include <QMdiSubWindow>

#include "foundation/UnitFrameServices.h"
#include "foundation/UnitSjis.h"
#include "import/ImportTestSupport.h"
#include "support/RecordBuilder.h"

// A store filled through both record writers, the way the two imports fill it.
using TPeopleStore = TBothImportsFixture;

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
