/*
 * Shows the hill-training workouts of one day in a grid and lets the user change the day.
 * FCalendar holds the current day: the previous and next buttons move it, then the boxes are set
 * to it and the grid is filled from its key. Picking in a box only refills the narrower boxes, and
 * the calendar follows when the show button hands it the three texts. The boxes are always filled
 * from year to day, since each list depends on the wider choices.
 */
#include "people/FormHanroIchiran.h"

#include <vector>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "people/ClassHanroIchiran.h"
#include "platform/AdvStringGrid.h"
#include "platform/EventPump.h"
#include "store/ClassReadStructure.h"

namespace
{
// The positions must agree with HanroIchiranCol and with the cells that FillHanroIchiran adds. The
// last two columns have width 0 and carry the pedigree number and birth year that a double click
// needs.
const std::vector<TListColumn> Columns = {
    {"場所", 40},     {"  年  月  日 (曜)", 120}, {"時刻", 48}, {"馬名", 152}, {"性齢", 40},
    {"現収得賞金", 110}, {"現調教師", 110},      {"調教タイム", 180}, {"Lap4", 40}, {"Lap3", 40},
    {"Lap2", 40},     {"Lap1", 40},              {"血統登録No", 0}, {"生年", 0}};

void SetItems(QComboBox* box, const std::vector<std::string>& items)
{
    // Keeps the box silent while its items are replaced, so that slots see no half-filled state.
    const QSignalBlocker blocker(box);
    box->clear();
    for (const std::string& item : items)
        box->addItem(QString::fromStdString(item));
}

void Select(QComboBox* box, const std::string& text)
{
    const QSignalBlocker blocker(box);
    // A text that is not in the list gives index -1, which leaves the box without a selection and
    // its current text empty.
    box->setCurrentIndex(box->findText(QString::fromStdString(text)));
}
} // namespace

TfrmHanroIchiran::TfrmHanroIchiran(QWidget* parent) : TfrmGridListBase(parent, "frmHanroIchiran", "坂路調教一覧")
{
    auto* top = new QHBoxLayout;
    btnPrior = new QPushButton(QStringLiteral("前日"), this);
    btnPrior->setObjectName(QStringLiteral("btnPrior"));
    btnNext = new QPushButton(QStringLiteral("翌日"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    top->addWidget(btnPrior);
    top->addWidget(btnNext);
    top->addSpacing(16);
    cmbYear = AddBoldBox(this, top, "cmbYear", "年");
    cmbMonth = AddBoldBox(this, top, "cmbMonth", "月");
    cmbDay = AddBoldBox(this, top, "cmbDay", "日");
    btnShow = new QPushButton(QStringLiteral("表示"), this);
    btnShow->setObjectName(QStringLiteral("btnShow"));
    top->addWidget(btnShow);
    top->addStretch();
    Root->addLayout(top);
    lblChokyoDate = new QLabel(this);
    lblChokyoDate->setObjectName(QStringLiteral("lblChokyoDate"));
    QFont bold = lblChokyoDate->font();
    bold.setBold(true);
    lblChokyoDate->setFont(bold);
    Root->addWidget(lblChokyoDate);
    AddGridAndFooter();
    connect(grdMain, &TAdvStringGrid::cellDoubleClicked, this, [this](int, int row) {
        using namespace HanroIchiranCol;
        // Row 0 is the header, and a profile is opened only when both the pedigree number and the
        // birth year are filled in.
        if (row > 0 && !grdMain->Cells(KettoNum, row).isEmpty() && !grdMain->Cells(BirthYear, row).isEmpty())
            OpenListProfile(grdMain, row, KettoNum, BirthYear, 0);
    });
    connect(btnPrior, &QPushButton::clicked, this, &TfrmHanroIchiran::btnPriorClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmHanroIchiran::btnNextClick);
    connect(btnShow, &QPushButton::clicked, this, &TfrmHanroIchiran::btnShowClick);
    connect(cmbYear, &QComboBox::activated, this, &TfrmHanroIchiran::cmbYearChange);
    connect(cmbMonth, &QComboBox::activated, this, &TfrmHanroIchiran::cmbMonthChange);
    connect(cmbDay, &QComboBox::activated, this, &TfrmHanroIchiran::cmbDayChange);

    // Must exist before the calls below, which all read the current day from it.
    FCalendar = std::make_unique<THanroCalendar>(ScanHanroFolders());
    SetItems(cmbYear, FCalendar->YearItems());
    ShowCurrentDay();
    btnShow->setEnabled(true);
    FillList();
}

TfrmHanroIchiran::~TfrmHanroIchiran() = default;

// Reads the year box, so the year has to be set before this is called.
void TfrmHanroIchiran::FillMonthBox()
{
    SetItems(cmbMonth, FCalendar->MonthItems(cmbYear->currentText().toStdString()));
}

// Reads the year and month boxes, so it must run after both are set. A box with a single day or
// none offers no choice and is disabled.
void TfrmHanroIchiran::FillDayBox()
{
    SetItems(cmbDay, FCalendar->DayItems(cmbYear->currentText().toStdString(), cmbMonth->currentText().toStdString()));
    cmbDay->setEnabled(cmbDay->count() > 1);
}

void TfrmHanroIchiran::ShowCurrentDay()
{
    const std::string key = FCalendar->DayKey();
    // The key starts with the four-digit year: 20240315 would select 2024. An empty key yields an
    // empty text here and does not throw.
    Select(cmbYear, key.substr(0, 4));
    FillMonthBox();
    Select(cmbMonth, FCalendar->MonthText());
    FillDayBox();
    Select(cmbDay, FCalendar->DayText());
}

void TfrmHanroIchiran::UpdateShowButton()
{
    btnShow->setEnabled(!cmbYear->currentText().isEmpty() && !cmbMonth->currentText().isEmpty() &&
                        !cmbDay->currentText().isEmpty());
}

void TfrmHanroIchiran::FillList()
{
    // One copy of the key serves both the title and the rows, so the two agree on the day.
    const std::string key = FCalendar->DayKey();
    lblChokyoDate->setText(QString::fromStdString(HanroTitle(key)));
    FillGrid(
        Columns,
        [&](const TAddRow& addRow) {
            // Centres the sex and age, the training time and the four lap columns.
            for (int c : {4, 7, 8, 9, 10, 11})
                grdMain->SetColAlignment(c, Qt::AlignCenter);
            // Without a store or a current day no rows are added, though the title and columns are
            // still set.
            if (TReadStructure* rs = GetReadStructure(); rs && !key.empty())
                FillHanroIchiran(*rs, key, MakeRunHooks(), addRow);
        },
        "TfrmHanroIchiran.FillList", "坂路調教一覧");
}

void TfrmHanroIchiran::btnPriorClick()
{
    // With no earlier day to go to, the boxes and the grid stay as they are.
    if (!FCalendar->Prior()) return;
    ShowCurrentDay();
    FillList();
}

void TfrmHanroIchiran::btnNextClick()
{
    // The same holds at the last day.
    if (!FCalendar->Next()) return;
    ShowCurrentDay();
    FillList();
}

void TfrmHanroIchiran::btnShowClick()
{
    bool changed = false;
    // The list is read again only when the calendar accepts the choice and it differs from the day
    // already shown.
    if (FCalendar->Choose(cmbYear->currentText().toStdString(), cmbMonth->currentText().toStdString(),
                          cmbDay->currentText().toStdString(), changed) &&
        changed)
        FillList();
}

// The months depend on the year and the days on both, so the month box is refilled first. The grid
// keeps the old day until the show button is pressed.
void TfrmHanroIchiran::cmbYearChange()
{
    FillMonthBox();
    FillDayBox();
    UpdateShowButton();
}

void TfrmHanroIchiran::cmbMonthChange()
{
    FillDayBox();
    UpdateShowButton();
}

// No box depends on the day, so only the show button needs updating.
void TfrmHanroIchiran::cmbDayChange()
{
    UpdateShowButton();
}
