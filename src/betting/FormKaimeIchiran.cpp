/*
 * Shows the points chosen for one race, with odds, stakes and expected payouts, and sends them as
 * bets. The grid itself is the data store: hidden columns carry each point's bet type, three
 * numbers and race key, and the other steps read them back from there. A race is set first, points
 * are inserted from the input dialog, odds are looked up in FRace, and stakes are laid over the
 * rows. Sending turns the grid into bet lines, checks them all, and hands them to FTohyoKaime. The
 * last grid row is a blank one for the next entry and is not a point.
 */
#include "betting/FormKaimeIchiran.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "betting/ClassHaibun.h"
#include "betting/FormIpatNinshoCode.h"
#include "betting/FormKaimeInput.h"
#include "betting/FormKingakuInput.h"
#include "betting/UnitIpatUtility.h"
#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitWindowWork.h"
#include "import/FormJVLink.h"
#include "import/FormNVLink.h"
#include "platform/AdvStringGrid.h"
#include "platform/EventPump.h"
#include "races/ClassRace.h"
#include "races/UnitFetchGuard.h"

TfrmKaimeIchiran* frmKaimeIchiran = nullptr;

namespace {

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Filling the grid in one block resets its view: the current cell is put back after it.
class TGridBlock
{
public:
    // The current cell is read before BeginUpdate, as the block would lose it.
    explicit TGridBlock(TAdvStringGrid* grid) : FGrid(grid), FCol(grid->Col()), FRow(grid->Row())
    {
        FGrid->BeginUpdate();
    }
    ~TGridBlock()
    {
        FGrid->EndUpdate();
        // The row may be gone by now: with row 8 remembered and 5 rows left, the cell goes to row
        // 4, the last one.
        if (FRow >= 0 && FCol >= 0) FGrid->SetCurrentCell(FCol, std::min(FRow, FGrid->RowCount() - 1));
    }
    // A copy would call EndUpdate a second time for one BeginUpdate.
    TGridBlock(const TGridBlock&) = delete;
    TGridBlock& operator=(const TGridBlock&) = delete;

private:
    TAdvStringGrid* FGrid;
    int FCol, FRow;
};

} // namespace

// BuildWindow has to come before InitGrid, which works on the grid and the status labels. The
// window deletes itself when closed, so a pointer to it must not be kept past that.
TfrmKaimeIchiran::TfrmKaimeIchiran(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmKaimeIchiran"));
    setWindowTitle(QStringLiteral("買い目"));
    setAttribute(Qt::WA_DeleteOnClose);
    FRace = std::make_unique<TRace>();
    FGuard = std::make_unique<TFetchGuard>(this, "出馬表");
    BuildWindow();
    // The gateways are made when their controls are present; making one never shows it.
    if (Config && Config->JVLinkInstalled && !frmJVLink) CreateJVLinkGateway();
    if (Config && Config->NVLinkInstalled && !frmNVLink) TfrmNVLink::Gateway();
    InitGrid();
    frmKaimeIchiran = this;
}

TfrmKaimeIchiran::~TfrmKaimeIchiran()
{
    // Cleared only if it still points here, as a window made later may have taken its place.
    if (frmKaimeIchiran == this) frmKaimeIchiran = nullptr;
}

void TfrmKaimeIchiran::BuildWindow()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setFixedHeight(31);
    auto* hl = new QHBoxLayout(pnlHeader);
    hl->setContentsMargins(4, 2, 4, 2);
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, pnlHeader);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    btnClearAll = button("btnClearAll", QStringLiteral("全ｸﾘｱ"));
    btnOddsGet = button("btnOddsGet", QStringLiteral("ｵｯｽﾞ読込"));
    btnTohyo = button("btnTohyo", QStringLiteral("投票"));
    hl->addWidget(btnClearAll);
    hl->addWidget(btnOddsGet);
    hl->addWidget(btnTohyo);
    hl->addStretch();
    outer->addWidget(pnlHeader);

    grdKaime = new TAdvStringGrid(this);
    grdKaime->setObjectName(QStringLiteral("grdKaime"));
    grdKaime->SetSortOnHeaderClick(false);
    // Keys pressed in the grid go to eventFilter first, before the grid acts on them.
    grdKaime->installEventFilter(this);
    grdKaime->OnGetCellStyle = [this](int col, int row, TCellStyle& style) {
        // The header is tested first, so the corner cell is blue like the rest of row 0 and not
        // grey.
        if (row == 0) {
            style.background = QColor(0x00, 0x00, 0xFF);
            style.foreground = QColor(0xFF, 0xFF, 0xFF);
        } else if (col == 0) {
            style.background = QColor(0xC0, 0xC0, 0xC0);
        }
    };
    outer->addWidget(grdKaime, 1);
    pnlResult = new QWidget(this);
    pnlResult->setObjectName(QStringLiteral("pnlResult"));
    pnlResult->setFixedHeight(41);
    outer->addWidget(pnlResult);
    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("staBar"));
    auto* sl = new QHBoxLayout(status);
    sl->setContentsMargins(4, 0, 4, 0);
    const int widths[3] = {190, 200, 300};
    for (int i = 0; i < 3; ++i) {
        staBar[i] = new QLabel(status);
        staBar[i]->setFixedWidth(widths[i]);
        staBar[i]->setFrameShape(QFrame::Panel);
        staBar[i]->setFrameShadow(QFrame::Sunken);
        sl->addWidget(staBar[i]);
    }
    sl->addStretch();
    outer->addWidget(status);

    connect(btnClearAll, &QPushButton::clicked, this, &TfrmKaimeIchiran::btnClearAllClick);
    connect(btnOddsGet, &QPushButton::clicked, this, &TfrmKaimeIchiran::btnOddsGetClick);
    connect(btnTohyo, &QPushButton::clicked, this, &TfrmKaimeIchiran::btnTohyoClick);
    connect(grdKaime, &TAdvStringGrid::cellDoubleClicked, this, &TfrmKaimeIchiran::grdKaimeDblClickCell);
    resize(910, 607);
}

// --- The list --------------------------------------------------------------------------

void TfrmKaimeIchiran::InitGrid()
{
    // The last five columns get width 0 below. They hold the bet type, the three numbers and the
    // race key, so they are hidden but must stay filled.
    grdKaime->SetColCount(10);
    // One header row and one blank row, which makes PointCount 0.
    grdKaime->SetRowCount(2);
    grdKaime->SetFixedRows(1);
    grdKaime->SetFixedCols(0);
    grdKaime->SetRowHeights(0, 22);
    grdKaime->SetRowTexts(0, {QString(), QStringLiteral("買い目"), QStringLiteral("オッズ"), QStringLiteral("金額"),
                              QStringLiteral("仮想払戻"), QStringLiteral("賭式"), QStringLiteral("目1"),
                              QStringLiteral("目2"), QStringLiteral("目3"), QStringLiteral("レース")});
    const int widths[10] = {36, 100, 54, 54, 66, 0, 0, 0, 0, 0};
    for (int c = 0; c < 10; ++c)
        grdKaime->SetColWidths(c, widths[c]);
    for (int c : {0, 2, 3, 4})
        grdKaime->SetColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    grdKaime->SetColAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
    grdKaime->SetCellAlignment(1, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grdKaime->SetCellAlignment(2, 0, Qt::AlignCenter);
    grdKaime->SetCellAlignment(3, 0, Qt::AlignRight | Qt::AlignVCenter);
    grdKaime->SetCellAlignment(4, 0, Qt::AlignCenter);
    grdKaime->ClearNormalCells();
    RenumberRows();
    SelectCell(1, 1);
}

int TfrmKaimeIchiran::PointCount() const
{
    // The header and the blank last row are left out: a grid of 5 rows holds 3 points.
    return grdKaime->RowCount() - 2;
}

namespace {

// "1回中山1日目11R(2024年01月06日)": the caption without its "買い目・".
QString RaceName(const TKaimeRace& race)
{
    const std::string caption = race.Caption();
    const std::string head = "買い目・";
    // The head is cut only when the caption starts with it; any other caption comes back whole.
    return Q(caption.compare(0, head.size(), head) == 0 ? caption.substr(head.size()) : caption);
}

} // namespace

bool TfrmKaimeIchiran::SetRace(const std::string& raRecord, const std::vector<std::string>& runnerRecords)
{
    // Horse 5 of one race is not horse 5 of another: points never pass to a new race.
    TKaimeRace next;
    // Filled beside FRaceData, so that a refusal leaves the present race untouched. FRaceData is
    // replaced only after the user has agreed.
    next.Set(raRecord, runnerRecords);
    // Setting the same race again keeps the points; the question comes only when the key differs
    // and there are points to lose.
    if (PointCount() > 0 && next.RaceKey() != FRaceData.RaceKey()) {
        const QString text =
            QStringLiteral("買い目一覧には ") + RaceName(FRaceData) + QStringLiteral(" の買い目が ") +
            QString::number(PointCount()) + QStringLiteral("点 あります。\r\n\r\n全ての買い目を削除して、") +
            RaceName(next) +
            QStringLiteral(" の買い目一覧にしますか？\r\n\r\n「いいえ」では、今のレースと買い目がそのまま残ります。");
        // The default button is No, so a hasty Enter deletes nothing. False tells the caller that
        // the old race stays.
        if (MessageDlg(text, TMsgDlgType::mtConfirmation, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, this) !=
            QMessageBox::Yes)
            return false;
        InitGrid();
    }
    FRaceData = std::move(next);
    const _RaceInfo& r = FRaceData.RaceInfo;
    // FRace serves the odds lookups, so it is loaded with the same race as FRaceData to keep the
    // two in step.
    FRace->LoadRace(r.CourseCode, static_cast<std::uint8_t>(r.RaceNo), FRaceData.RaceDate());
    setWindowTitle(Q(FRaceData.Caption()));
    return true;
}

void TfrmKaimeIchiran::AddKaime(int betType, int n1, int n2, int n3)
{
    // Writes into the blank last row and adds a new blank one below: from 2 rows, the point lands
    // in row 1 and the grid grows to 3. The row number and the odds stay empty until
    // UpdateRowCount.
    const int row = grdKaime->RowCount() - 1;
    grdKaime->SetRowCount(row + 2);
    grdKaime->SetRowTexts(row, {QString(), Q(KaimeDisplayText(betType, n1, n2, n3)), QString(), QString(), QString(),
                                QString::number(betType), QString::number(n1), QString::number(n2), QString::number(n3),
                                Q(RaceKey())});
}

void TfrmKaimeIchiran::InsertKaime(int row, const std::vector<TTohyoPoint>& points)
{
    if (points.empty()) return;
    // Keeps the place between the header and the blank last row, so new points go above the blank
    // row at the lowest. With 4 rows, a request for row 9 becomes row 3, and one for row 0 becomes
    // row 1.
    row = std::clamp(row, 1, grdKaime->RowCount() - 1);
    TGridBlock block(grdKaime);
    grdKaime->InsertRows(row, static_cast<int>(points.size()));
    // Row moves down with each point, so the points keep their order in the grid. The race key
    // stored with each is what MakeLines compares before sending.
    for (const TTohyoPoint& p : points)
        grdKaime->SetRowTexts(row++,
                              {QString(), Q(KaimeDisplayText(p.BetType, p.Num[0], p.Num[1], p.Num[2])), QString(),
                               QString(), QString(), QString::number(p.BetType), QString::number(p.Num[0]),
                               QString::number(p.Num[1]), QString::number(p.Num[2]), Q(RaceKey())});
}

void TfrmKaimeIchiran::UpdateRowCount()
{
    RenumberRows();
    RefreshOdds();
}

void TfrmKaimeIchiran::RenumberRows()
{
    {
        // The inner braces end the grid update before the count is written. The blank last row
        // gets a number too, though it is not counted.
        TGridBlock block(grdKaime);
        for (int r = 1; r < grdKaime->RowCount(); ++r)
            grdKaime->SetCells(0, r, QString::number(r));
    }
    staBar[0]->setText(QStringLiteral("計") + QString::number(PointCount()) + QStringLiteral("点"));
}

void TfrmKaimeIchiran::RefreshOdds()
{
    TGridBlock block(grdKaime);
    for (int r = 1; r <= PointCount(); ++r) {
        double odds = 0, low = 0, high = 0;
        std::uint16_t popularity = 0;
        const auto n = [&](int col) {
            // Clamped before the narrowing, as a plain cast would turn 260 into 4 and look up
            // another point.
            return static_cast<std::uint8_t>(std::clamp<std::int64_t>(CellNumber(col, r), 0, 255));
        };
        // The call fills four values and only the odds are shown. They start at 0 for each row, so
        // one point's odds cannot carry over to the next.
        FRace->GetOdds(n(5), n(6), n(7), n(8), odds, low, high, popularity);
        grdKaime->SetCells(ColOdds, r, QString::number(odds, 'f', 1));
    }
}

std::int64_t TfrmKaimeIchiran::CellNumber(int col, int row) const
{
    bool ok = false;
    const std::int64_t v = grdKaime->Cells(col, row).trimmed().toLongLong(&ok);
    // An empty or unreadable cell counts as 0, so callers can add up or compare cells without
    // testing them first.
    return ok ? v : 0;
}

double TfrmKaimeIchiran::OddsOf(int row) const
{
    bool ok = false;
    const double v = grdKaime->Cells(ColOdds, row).trimmed().toDouble(&ok);
    // Odds that are missing or not a number give 0.0, which then goes into the payout and the
    // distribution.
    return ok ? v : 0.0;
}

void TfrmKaimeIchiran::ShowPurchase()
{
    // Added up from the cells each time, so it has to be called after a change of stakes. Blank
    // stakes add 0.
    std::int64_t sum = 0;
    for (int r = 1; r <= PointCount(); ++r)
        sum += CellNumber(ColKingaku, r);
    staBar[1]->setText(QStringLiteral("購入　") + QString::number(sum) + QStringLiteral("円"));
}

QString TfrmKaimeIchiran::PanelText(int panel) const
{
    return panel >= 0 && panel < 3 ? staBar[panel]->text() : QString();
}

void TfrmKaimeIchiran::SelectCell(int col, int row)
{
    // Row 0 is the header and cannot be selected; a row past the end becomes the blank last row.
    grdKaime->SetCurrentCell(col, std::clamp(row, 1, grdKaime->RowCount() - 1));
}

// --- Stakes ----------------------------------------------------------------------------

void TfrmKaimeIchiran::ApplyKingaku()
{
    // Kingaku counts units of 100 yen: 5 means a stake of 500 yen.
    const std::int64_t a = Kingaku * 100;
    // With no amount the stakes stay as they are and only the total is redrawn.
    if (Kingaku > 0) {
        const int current = grdKaime->Row();
        TGridBlock block(grdKaime);
        // Stake and payout are written together, so that the payout shown belongs to the stake
        // beside it.
        const auto put = [&](int r, std::int64_t stake) {
            grdKaime->SetCells(ColKingaku, r, QString::number(stake));
            grdKaime->SetCells(ColHaraimodoshi, r, QString::number(CalcVirtualPayout(stake, OddsOf(r))));
        };
        if (HaibunMode == 0) {
            // The blank last row can be the current one; it takes no stake.
            if (current >= 1 && current <= PointCount()) put(current, a);
        } else if (HaibunMode == 1) {
            // In this mode the amount is the total for all points, whereas the other two modes
            // give it to each point.
            ApplyKintoHaibun(a);
        } else {
            for (int r = 1; r <= PointCount(); ++r)
                put(r, a);
        }
    }
    ShowPurchase();
}

void TfrmKaimeIchiran::ApplyKintoHaibun(std::int64_t total)
{
    THaibun haibun;
    haibun.SetCount(PointCount());
    // THaibun counts from 0 and the grid from 1, so row r is entry r - 1, here and when the stakes
    // are read back.
    for (int r = 1; r <= PointCount(); ++r)
        haibun.SetOdds(r - 1, true, OddsOf(r));
    // Anything but 0 means no distribution was made; the stakes already in the grid stay.
    if (haibun.KintoHaibun(total) != 0) return;
    for (int r = 1; r <= PointCount(); ++r) {
        const std::int64_t stake = haibun.GetKingaku(r - 1);
        grdKaime->SetCells(ColKingaku, r, QString::number(stake));
        grdKaime->SetCells(ColHaraimodoshi, r, QString::number(CalcVirtualPayout(stake, OddsOf(r))));
    }
}

int TfrmKaimeIchiran::ExpandKaime(int betType, int hoshikiCode, bool multi, const TBanRow& row1, const TBanRow& row2,
                                  const TBanRow& row3)
{
    int count = 0;
    // Another bet type adds nothing and returns 0, but the rows are still renumbered and their
    // odds refreshed.
    if (betType >= 1 && betType <= 8) {
        const std::vector<TTohyoPoint> points =
            ExpandKaimePoints(FRaceData, betType, hoshikiCode, multi, row1, row2, row3);
        if (points.empty()) {
            // An open modal dialog becomes the parent of the message, which would otherwise belong
            // to the window behind it.
            QWidget* modal = QApplication::activeModalWidget();
            ShowInformationBox(QString::fromUtf8(NoKaimeMessage), modal ? modal : this);
        }
        // The points go in at the current row, pushing it and what follows down. An empty list
        // changes nothing.
        InsertKaime(grdKaime->Row(), points);
        count = static_cast<int>(points.size());
    }
    UpdateRowCount();
    return count;
}

int TfrmKaimeIchiran::OpenKaimeInput()
{
    TfrmKaimeInput dialog(this);
    // Takes the entries 1 to 18; the end, + 19, is not included, and entry 0 is left out.
    std::vector<std::string> runners(FRaceData.RunnerRecords + 1, FRaceData.RunnerRecords + 19);
    dialog.SetRace(FRaceData.RaceRecord, runners);
    return dialog.exec();
}

int TfrmKaimeIchiran::OpenKingakuInput()
{
    TfrmKingakuInput dialog(this);
    const int result = dialog.exec();
    // Cancel keeps the earlier amount and mode.
    if (result == QDialog::Accepted) {
        Kingaku = dialog.Kingaku;
        HaibunMode = dialog.HaibunMode;
    }
    return result;
}

// Col decides what is asked: the point column opens both dialogs in turn, the stake column only
// the amount. Other columns do nothing. Enter in the grid comes here as well.
void TfrmKaimeIchiran::grdKaimeDblClickCell(int col, int row)
{
    // The chain goes on from row to row while each dialog closes with OK.
    while (row >= 1 && row < grdKaime->RowCount()) {
        if (col == ColKaime) {
            SelectCell(ColKaime, row);
            // The point comes before the amount, and a cancel at either dialog ends the chain;
            // what was entered up to then stays.
            KaimeInputResult = OpenKaimeInput();
            if (KaimeInputResult != QDialog::Accepted) return;
            SelectCell(ColKingaku, row);
            grdKaime->setFocus();
            KingakuInputResult = OpenKingakuInput();
            if (KingakuInputResult != QDialog::Accepted) return;
            ApplyKingaku();
        } else if (col == ColKingaku) {
            // A stake needs a point. On a row without one the column changes to the point column
            // and the same row is taken again, so both dialogs open. The chain then goes on in the
            // point column.
            if (grdKaime->Cells(ColKaime, row).isEmpty()) {
                col = ColKaime;
                continue;
            }
            SelectCell(ColKingaku, row);
            KingakuInputResult = OpenKingakuInput();
            if (KingakuInputResult != QDialog::Accepted) return;
            ApplyKingaku();
        } else {
            return;
        }
        // The row count is read afresh here, because rows may have been added meanwhile. After the
        // last row the chain ends.
        ++row;
        if (row >= grdKaime->RowCount()) return;
        SelectCell(col, row);
        grdKaime->setFocus();
    }
}

void TfrmKaimeIchiran::btnClearAllClick()
{
    // The list is cleared only on Yes; closing the box in another way keeps it.
    if (MessageDlg(QStringLiteral("全ての買い目データを削除しますか？"), TMsgDlgType::mtInformation,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton, this) == QMessageBox::Yes)
        InitGrid();
}

// --- Keys ------------------------------------------------------------------------------

bool TfrmKaimeIchiran::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == grdKaime && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        const int row = grdKaime->Row(), col = grdKaime->Col();
        // Returning true keeps the key from the grid, which would otherwise handle it a second
        // time.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            grdKaimeDblClickCell(col, row);
            return true;
        }
        // Limited to real points, so that the blank last row cannot be deleted and PointCount
        // keeps its meaning.
        if (key->key() == Qt::Key_Delete && row >= 1 && row <= PointCount()) {
            if (col == ColKaime) {
                // What Delete removes depends on the column: the whole point in the point column,
                // just the amount in the stake column. Only the first changes the row numbers.
                grdKaime->RemoveRows(row, 1);
                RenumberRows();
            } else if (col == ColKingaku) {
                grdKaime->SetCells(ColKingaku, row, QString());
            }
            // Recomputed so that the total never shows stakes that are gone.
            ShowPurchase();
            return true;
        }
        if (key->key() == Qt::Key_F12) {
            CloseWindow();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmKaimeIchiran::keyPressEvent(QKeyEvent* e)
{
    // Serves F12 when the focus is outside the grid; inside it, eventFilter has already taken the
    // key.
    if (e->key() == Qt::Key_F12) {
        CloseWindow();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TfrmKaimeIchiran::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        // Keys 1 to 11 are bound to null each time this window becomes active. F12 is left out, as
        // the key handlers above use it to close the window.
        if (TFrameServices* s = GetFrameServices())
            for (int n = 1; n <= 11; ++n)
                s->BindFunctionKey(n, nullptr);
    }
    return QWidget::event(e);
}

void TfrmKaimeIchiran::CloseWindow()
{
    // Inside an MDI area the subwindow around this widget is closed, so the frame goes together
    // with its content.
    if (auto* child = qobject_cast<QMdiSubWindow*>(parentWidget()))
        child->close();
    else
        close();
}

// --- Odds ------------------------------------------------------------------------------

void TfrmKaimeIchiran::btnOddsGetClick()
{
    if (FRaceData.IsJRACourse())
        GetOddsJRA();
    else
        GetOddsNAR();
}

void TfrmKaimeIchiran::GetOddsJRA()
{
    GetOdds(false);
}

void TfrmKaimeIchiran::GetOddsNAR()
{
    GetOdds(true);
}

void TfrmKaimeIchiran::GetOdds(bool local)
{
    // Leaves without a message while the hourglass shows, before anything else is checked.
    if (TFetchGuard::IsHourGlass()) return;
    // Each kind of race has its own link, so only the one needed has to be installed. A missing
    // Config counts as not installed.
    const bool installed = Config && (local ? Config->NVLinkInstalled : Config->JVLinkInstalled);
    if (!installed) {
        ShowWarningBox(local ? QStringLiteral("地方競馬ＤＡＴＡに登録する必要があります")
                             : QStringLiteral("JV-Linkがインストールされていません"),
                       this);
        return;
    }
    if (FGuard->RefuseWhileFetching()) {
        ProcessMessages();
        return;
    }
    if (ErrorLog)
        ErrorLog->WriteTagged(windowTitle().toStdString(), local ? "「オッズ取得」ボタン" : "「オッズ読」ボタン");
    // With either of these values no fetch is made and the odds shown stay as they are.
    if (FRace->OddsKubun == "4" || FRace->OddsKubun == "5") return;
    char num[8];
    std::snprintf(num, sizeof(num), "%.2d", FRaceData.RaceInfo.RaceNo);
    // The race number is padded to two digits, so race 5 ends the key with 05 and race 11 with 11.
    const std::string key = FRaceData.RaceDate() + FRaceData.RaceInfo.CourseCode + num;
    FGuard->Run(local ? "地方オッズ取得" : "中央オッズ取得", [&] {
        std::string text;
        // Three steps that depend on each other: fetch, load into FRace, redraw. A failed fetch is
        // reported with its text; a load that does not return 0 leaves the old odds in the grid.
        const int r = FetchRealtimeOdds(local, key, text);
        if (r != 0) {
            ShowWarningBox((local ? QStringLiteral("地方オッズデータを取得できませんでした\r\n\r\n内容 = ")
                                  : QStringLiteral("中央オッズデータを取得できませんでした\r\n\r\n内容 = ")) +
                               Q(text),
                           this);
        } else if ((local ? FRace->LoadOddsNAR() : FRace->LoadOddsJRA()) == 0) {
            RefreshOdds();
        }
    });
}

// --- Sending ---------------------------------------------------------------------------

namespace {

// A send cut half-way would leave some points bought and others not: a close waits.
QString SendingNotice()
{
    return QStringLiteral("投票を送信しています。送信が終わってから閉じます。");
}

} // namespace

void TfrmKaimeIchiran::btnTohyoClick()
{
    // The main window takes no input while the run lasts; the dialogs stay usable.
    TMainInputBlock block;
    // Both objects last until the handler returns, so they also cover the checks and the messages
    // before the run.
    TWindowWork work(this);
    int staked = 0;
    // A cell counts here as soon as it has text, whatever its number. The amounts themselves are
    // looked at in MakeLines.
    for (int r = 1; r <= PointCount(); ++r)
        staked += grdKaime->Cells(ColKingaku, r).isEmpty() ? 0 : 1;
    if (PointCount() == 0) {
        ShowInformationBox(QStringLiteral("有効な買い目がありません"), this);
        return;
    }
    if (staked == 0) {
        ShowInformationBox(QStringLiteral("金額の入った有効な買い目がありません"), this);
        return;
    }
    if (FRaceData.IsJRACourse())
        btnTohyoClickJRA();
    else
        btnTohyoClickNAR();
}

namespace {

// The points of the grid in order, stakes in yen.
std::vector<TTohyoPoint> Points(const TfrmKaimeIchiran& list, const std::function<std::int64_t(int, int)>& number)
{
    std::vector<TTohyoPoint> points;
    // Points without a stake are kept, so that entry i is always grid row i + 1. MakeLines relies
    // on this when it compares race keys and names the points at fault.
    for (int r = 1; r <= list.PointCount(); ++r) {
        TTohyoPoint p;
        p.BetType = static_cast<int>(number(TfrmKaimeIchiran::ColBetType, r));
        for (int k = 0; k < 3; ++k)
            p.Num[k] = static_cast<int>(number(TfrmKaimeIchiran::ColBetType + 1 + k, r));
        p.Stake = number(TfrmKaimeIchiran::ColKingaku, r);
        points.push_back(p);
    }
    return points;
}

} // namespace

// Turns the grid into bet lines, or returns false after telling the user why not. One bad point
// stops the whole list, so the caller sends either everything or nothing.
bool TfrmKaimeIchiran::MakeLines(bool local, std::vector<std::string>& lines)
{
    const int limit = local ? TohyoMaxLinesNAR : TohyoMaxLinesJRA;
    // Counts all points, including those without a stake.
    if (PointCount() > limit) {
        ShowWarningBox(QString::number(limit) + QStringLiteral("点を超える投票はできません"), this);
        grdKaime->setFocus();
        return false;
    }
    const std::vector<TTohyoPoint> points = Points(*this, [this](int c, int r) { return CellNumber(c, r); });
    // A stake that does not fit the line's five digits stops the run before any line.
    for (const TTohyoPoint& p : points)
        if (StakeToUnits(p.Stake) > TohyoMaxUnits) {
            ShowWarningBox(QStringLiteral("1点の金額は9,999,900円までです"), this);
            return false;
        }
    // Every staked point goes out under the race it was chosen for, or nothing does.
    QStringList foreign;
    // Points without a stake are passed over, so one left from another race does not stop the run.
    for (int r = 1; r <= PointCount(); ++r)
        if (StakeToUnits(points[r - 1].Stake) > 0 && grdKaime->Cells(ColRace, r).toStdString() != RaceKey())
            foreign << PointName(r);
    // All such points are gathered first, so the user sees them in one message rather than one at
    // a time.
    if (!foreign.isEmpty()) {
        ShowWarningBox(QStringLiteral("次の買い目は ") + RaceName(FRaceData) +
                           QStringLiteral(" で選ばれた買い目ではないため、投票しませんでした。\r\n\r\n") +
                           foreign.join(QStringLiteral("\r\n")) +
                           QStringLiteral("\r\n\r\nこれらの買い目を削除してから、もう一度投票してください。"),
                       this);
        return false;
    }
    const _RaceInfo& r = FRaceData.RaceInfo;
    std::vector<std::size_t> unfit;
    // The date handed over is month and day joined, without the year. The places of points whose
    // numbers do not suit their bet type come back in unfit.
    const int made = MakeTohyoLineList({r.Month + r.Day, r.CourseCode, r.RaceNo}, local, points, lines, &unfit);
    if (made == -902) {
        QStringList names;
        // These count from 0 within points, hence + 1 for the grid row.
        for (std::size_t i : unfit)
            names << PointName(static_cast<int>(i) + 1);
        ShowWarningBox(
            QStringLiteral(
                "次の買い目は、賭式と馬番・枠番が合わないため投票できません。投票は行いませんでした。\r\n\r\n") +
                names.join(QStringLiteral("\r\n")) +
                QStringLiteral("\r\n\r\nこれらの買い目を削除してから、もう一度投票してください。"),
            this);
        grdKaime->setFocus();
        return false;
    }
    // Any other failure gets one general message, without naming points.
    if (made != 0) {
        ShowInformationBox(QStringLiteral("有効な買い目がありません"), this);
        return false;
    }
    return true;
}

QString TfrmKaimeIchiran::PointName(int row) const
{
    // The bet type by its name and the numbers, as the list shows the point.
    const int betType = static_cast<int>(CellNumber(ColBetType, row));
    QString name = Q(KaimeDisplayText(betType, static_cast<int>(CellNumber(ColBetType + 1, row)),
                                      static_cast<int>(CellNumber(ColBetType + 2, row)),
                                      static_cast<int>(CellNumber(ColBetType + 3, row))));
    // For a type outside 1 to 8 the number itself is put in front, so that the user can still tell
    // which type the row holds.
    if (betType < 1 || betType > 8) name = QStringLiteral("賭式") + QString::number(betType) + name;
    return QString::number(row) + QStringLiteral("行目　") + name;
}

std::string TfrmKaimeIchiran::TohyoRaceDate() const
{
    const _RaceInfo& r = FRaceData.RaceInfo;
    // A part that is not a number becomes 0, which is no valid date, so MakeRaceDate then gives
    // today's.
    return TTohyoKaime::MakeRaceDate(StrToIntDef(r.Year, 0), StrToIntDef(r.Month, 0), StrToIntDef(r.Day, 0),
                                     std::time(nullptr));
}

void TfrmKaimeIchiran::btnTohyoClickJRA()
{
    std::vector<std::string> lines;
    // The lines are made before any codes are asked for, so a list that cannot be sent never opens
    // the code dialog.
    if (!Config || !MakeLines(false, lines)) return;
    // Asked only when no INET-ID is in use; cancelling the dialog sends nothing.
    if (Config->IpatInetId.empty() && !TfrmIpatNinshoCode::Execute()) return;
    TWindowWork sending(this, SendingNotice());
    // Lets pending events through before the run, which holds this thread until it returns.
    ProcessMessages();
    THourGlassCursor hourglass;
    // The race date is worked out once, so all batches of the run are logged under the same one.
    FTohyoKaime.TohyoJRA(lines, TohyoRaceDate());
}

void TfrmKaimeIchiran::btnTohyoClickNAR()
{
    // Checked before the lines are made, so a missing link is reported ahead of any fault in the
    // list.
    if (!Config || !Config->NVLinkInstalled) {
        ShowWarningBox(QStringLiteral("UmaConnがインストールされていません"), this);
        return;
    }
    std::vector<std::string> lines;
    if (!MakeLines(true, lines)) return;
    // Made only after the checks, so its closing notice applies to the send itself and not to the
    // messages before it.
    TWindowWork sending(this, SendingNotice());
    ProcessMessages();
    THourGlassCursor hourglass;
    FTohyoKaime.TohyoNAR(lines, TohyoRaceDate());
}
