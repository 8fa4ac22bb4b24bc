/*
 * Lists the runners of the ability tests in one grid that two drop-down boxes filter by year and
 * month. The constructor lays out the boxes, has the base add the grid and footer, fills the boxes
 * and then the list. From then on a choice in either box runs FillList, which reads both texts
 * afresh and refills the whole grid.
 */
#include "people/FormNosiIchiran.h"

#include <vector>

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "people/ClassNosiIchiran.h"
#include "platform/AdvStringGrid.h"
#include "platform/EventPump.h"
#include "store/ClassReadStructure.h"

namespace
{
// The order must match the cells FillNosiIchiran hands out, and FillList aligns columns by these
// numbers.
const std::vector<TListColumn> Columns = {
    {"  年  月  日 (曜)", 120}, {"場所", 40},  {"Ｒ", 24},     {"ﾄﾗｯｸ", 60},   {"距離", 40},     {"馬番", 40},
    {"馬名", 152},             {"性齢", 40},  {"馬体重", 56}, {"騎手", 72},   {"調教師", 72},   {"順位", 40},
    {"タイム", 60},            {"合否", 60},  {"不合格理由", 120}, {"血統登録No", 88}, {"", 0}};
} // namespace

TfrmNosiIchiran::TfrmNosiIchiran(QWidget* parent) : TfrmGridListBase(parent, "frmNosiIchiran", "能力試験一覧")
{
    auto* top = new QHBoxLayout;
    cmbYear = AddBoldBox(this, top, "cmbYear", "年");
    cmbMonth = AddBoldBox(this, top, "cmbMonth", "月");
    top->addStretch();
    Root->addLayout(top);
    // Comes after the boxes are in Root, because the grid goes below what is there, and before the
    // connect, which needs grdMain.
    AddGridAndFooter();
    connect(grdMain, &TAdvStringGrid::cellDoubleClicked, this, [this](int, int row) {
        OpenListProfile(grdMain, row, NosiIchiranCol::KettoNum, NosiIchiranCol::BirthYear, 1);
    });

    FillYearBox();
    FillMonthBox();
    // QComboBox sends activated only for a user's choice, so the first fill has to be called here.
    FillList();
    connect(cmbYear, &QComboBox::activated, this, &TfrmNosiIchiran::cmbYearChange);
    connect(cmbMonth, &QComboBox::activated, this, &TfrmNosiIchiran::cmbMonthChange);
}

void TfrmNosiIchiran::FillYearBox()
{
    cmbYear->clear();
    cmbYear->addItem(QString());
    if (TReadStructure* rs = GetReadStructure())
        for (const std::string& year : ReadNosiYears(*rs, MakeRunHooks()))
            cmbYear->addItem(QString::fromStdString(year));
    cmbYear->setCurrentIndex(0);
}

void TfrmNosiIchiran::FillMonthBox()
{
    cmbMonth->clear();
    cmbMonth->addItem(QString());
    // Months are padded with a blank to two characters, " 1" to "12", and reach the filter in that
    // form.
    for (int m = 1; m <= 12; ++m)
        cmbMonth->addItem(QStringLiteral("%1").arg(m, 2));
    cmbMonth->setCurrentIndex(0);
}

void TfrmNosiIchiran::FillList()
{
    const std::string year = cmbYear->currentText().toStdString();
    const std::string month = cmbMonth->currentText().toStdString();
    FillGrid(
        Columns,
        [&](const TAddRow& addRow) {
            for (int c : {2, 4, 5, 8, 11, 12})
                grdMain->SetColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
            if (TReadStructure* rs = GetReadStructure()) FillNosiIchiran(*rs, year, month, MakeRunHooks(), addRow);
        },
        "TfrmNosiIchiran.FillList", "能力試験一覧");
}

void TfrmNosiIchiran::cmbYearChange()
{
    FillList();
}

void TfrmNosiIchiran::cmbMonthChange()
{
    FillList();
}
