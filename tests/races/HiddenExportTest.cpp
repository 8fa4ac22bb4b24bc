/*
 * Tests the HV export from its command line switch to the written file: TOption reads the switch,
 * MakeHVExportText ranks row values into a line of row numbers, and the form's button exports
 * column 10 of the time index grid.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "platform/AdvStringGrid.h"
#include "races/FormDenma.h"
#include "races/Option.h"
#include "support/RaceFixture.h"

using namespace RaceFixture;

TEST(HiddenExport, TheSwitchInAnyCaseAnywhere)
{
    struct Case
    {
        std::vector<std::string> args;
        bool on;
    };
    // The first argument is the program's own name and does not count, so a lone --hv leaves the
    // switch off. The rest must match whole, with both dashes.
    for (const Case& c : {Case{{"prog", "--HV"}, true}, Case{{"prog", "x", "--hV"}, true}, Case{{"prog", "-hv"}, false},
                          Case{{"prog", "hv"}, false}, Case{{"prog", "--hvx"}, false}, Case{{"--hv"}, false}}) {
        TOption::ReadArguments(c.args);
        EXPECT_EQ(TOption::ExportSwitch, c.on) << c.args.back();
    }
    TOption::Reset();
}

TEST(HiddenExport, TheFourHighestRowsInOrder)
{
    // 41 in row 5 leads, the two 30s keep row order as 02 and 03, 12 in row 1 is fourth, and row 4
    // drops out.
    EXPECT_EQ(MakeHVExportText({12, 30, 30, 5, 41}), "05,02,03,01\r\n");
    EXPECT_EQ(MakeHVExportText({1, 2, 3}), "03,02,01\r\n");
    EXPECT_EQ(MakeHVExportText({}), "");
}

TEST(HiddenExport, TheButtonWritesTheFileFromTheTimeIndexTab)
{
    TRaceStoreFixture fx;
    TConfig cfg;
    cfg.InstallFolder = fx.Folder.Path();
    // Config points at a local, so it is set back to null at the end, once the form is gone and
    // before cfg is.
    Config = &cfg;
    fx.BuildSample();
    std::vector<std::string> boxes;
    TScopedMessageBoxInterceptor answer([&](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        boxes.push_back(text.toStdString());
        return QMessageBox::Ok;
    });
    {
        TfrmDenma form;
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.Data().SetReadStructure(fx.Rs.get());
        ASSERT_EQ(form.OpenRace("20240106", "06", "11"), 0);
        const std::string path = fx.Folder / "HV/202401060611.txt";
        form.btnHVValueClick();
        EXPECT_EQ(boxes, std::vector<std::string>{"補正タイムタブに切り替えてから、ご使用下さい"});
        EXPECT_FALSE(std::filesystem::exists(path));
        form.pagDenma->setCurrentIndex(1);
        const int values[] = {12, 30, 30, 5, 41};
        for (int r = 1; r <= 5; ++r)
            form.grdHoseiTime->SetCells(10, r, QString::number(values[r - 1]));
        form.btnHVValueClick();
        EXPECT_EQ(TStoreFixture::ReadFile(path), "05,02,03,01\r\n");
        EXPECT_TRUE(form.txtHVValue->isVisibleTo(&form));
        // 99 in row 6 takes the lead and pushes row 1 with its 12 out of the four.
        form.grdHoseiTime->SetCells(10, 6, QStringLiteral("99"));
        form.btnHVValueClick();
        EXPECT_EQ(TStoreFixture::ReadFile(path), "06,05,02,03\r\n") << "a second export replaces the file";
    }
    Config = nullptr;
}
