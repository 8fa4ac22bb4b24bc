#pragma once

#include <map>
#include <string>
#include <vector>

#include <QAction>
#include <QWidget>

#include "foundation/UnitFrameServices.h"

// A main window that is not the program's, for window tests: it records the function
// keys bound, the input blocks and the children shown, and gives the mark captions a
// test sets. Install it with TScopedFrameServices.
class TStandInFrame : public TFrameServices
{
public:
    QWidget* MainWidget() override { return &Main; }
    void BindFunctionKey(int number, QAction* action) override { Keys[number] = action; }
    void FormKeyDown(int) override {}
    void ShowChildForm(QWidget* form) override
    {
        Children.push_back(form);
        form->show();
    }
    void SetMainInputBlocked(bool blocked) override
    {
        Blocks += blocked ? 1 : -1;
        if (blocked) ++BlockCount;
    }
    std::vector<std::string> GetUmaSignList() override { return UmaSigns; }

    QWidget Main;
    int Blocks = 0;     // blocks in force now
    int BlockCount = 0; // blocks ever made
    std::map<int, QAction*> Keys;
    std::vector<QWidget*> Children;
    std::vector<std::string> UmaSigns;
};
