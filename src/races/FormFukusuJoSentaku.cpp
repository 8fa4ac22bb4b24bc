/*
 * Builds the dialog that ticks several racecourses at once and narrows them by area. The
 * constructor creates one tick box per entry of FukusuJoCourses(), measures them in the current
 * font and derives all group and dialog sizes from that before the first layout runs. Choosing an
 * area only shows, hides and moves groups; the ticks stay as they are. LoadSelection fills the
 * dialog from Config for one mode and must run before it is shown, because OK checks the ticks and
 * saves under that same mode. Cancel writes nothing.
 */
#include "races/FormFukusuJoSentaku.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>

#include "foundation/ClassConfig.h"
#include "foundation/ClassErrorLog.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitSjis.h"
#include "foundation/UnitWindowWork.h"
#include "platform/DesignScale.h"

namespace {

// Both the tick box positions and the region width rest on this count, so they change together.
constexpr int BoxesPerRow = 5;
constexpr int PanelHeight = 40;

// A tick box as wide as its widest course name needs in the font in use (the design's
// 64 pixels cut "北見ばんえい"), never narrower than the design.
int TickBoxWidth(const QWidget& box)
{
    int text = 0;
    for (const _FukusuJoCourse& c : FukusuJoCourses())
        text = std::max(text, box.fontMetrics().horizontalAdvance(QString::fromUtf8(c.Caption)));
    const QStyle* style = box.style();
    const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &box) +
                          style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &box);
    // With a widest name of 90 pixels and 20 for indicator and gap, the box becomes 114 wide,
    // provided that Scaled(64) is smaller.
    return std::max(Scaled(64), text + indicator + 4);
}

// The groups stand right of the area box, which is as wide as the font needs.
int GroupLeft()
{
    // Left margin, width of cmbArea and a gap of 4. The first two repeat the geometry given to
    // cmbArea in the constructor and must stay in step with it.
    return 8 + Scaled(72) + 4;
}

} // namespace

TfrmFukusuJoSentaku::TfrmFukusuJoSentaku(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmFukusuJoSentaku"));
    setWindowTitle(QStringLiteral("競馬場　複数選択"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    cmbArea = new QComboBox(this);
    cmbArea->setObjectName(QStringLiteral("cmbArea"));
    cmbArea->setGeometry(8, 10, Scaled(72), 22);

    grbJRA = new QGroupBox(QStringLiteral("中央"), this);
    grbJRA->setObjectName(QStringLiteral("grbJRA"));
    grbNAR = new QGroupBox(QStringLiteral("地方"), this);
    grbNAR->setObjectName(QStringLiteral("grbNAR"));

    // Indexed by distance from fgHokkaido, so the names must stand in the order of the group
    // constants, with one for each group up to FukusuJoGroupCount.
    static const char* const regionNames[] = {"grbHokkaido", "grbIwate",  "grbUtsunomiya", "grbNankan",
                                              "grbKanazawa", "grbTokai",  "grbHyogo",      "grbFukuyama",
                                              "grbKochi",    "grbKyusyu", "grbBanei"};
    for (int g = fgHokkaido; g < FukusuJoGroupCount; ++g) {
        auto* box = new QGroupBox(grbNAR);
        box->setObjectName(QLatin1String(regionNames[g - fgHokkaido]));
        grbRegion[static_cast<size_t>(g)] = box;
    }
    grbHokkaido = grbRegion[fgHokkaido];
    grbIwate = grbRegion[fgIwate];
    grbUtsunomiya = grbRegion[fgUtsunomiya];
    grbNankan = grbRegion[fgNankan];
    grbKanazawa = grbRegion[fgKanazawa];
    grbTokai = grbRegion[fgTokai];
    grbHyogo = grbRegion[fgHyogo];
    grbFukuyama = grbRegion[fgFukuyama];
    grbKochi = grbRegion[fgKochi];
    grbKyusyu = grbRegion[fgKyusyu];
    grbBanei = grbRegion[fgBanei];

    // Counts the boxes already placed in each group; it gives the next box its column and, for
    // fgJRA, its row.
    std::array<int, FukusuJoGroupCount> placed{};
    for (int i = 0; i < FukusuJoCount; ++i) {
        const _FukusuJoCourse& c = FukusuJoCourses()[static_cast<size_t>(i)];
        // The fgJRA slot of grbRegion is not filled here, so that group has to be taken from
        // grbJRA. As child of its group, a box is positioned relative to it and disappears with
        // it.
        QGroupBox* group = c.Group == fgJRA ? grbJRA : grbRegion[static_cast<size_t>(c.Group)];
        auto* chk = new QCheckBox(QString::fromUtf8(c.Caption), group);
        chk->setObjectName(QStringLiteral("chkFukusuJo") + QLatin1String(c.Code));
        chkFukusuJo[static_cast<size_t>(i)] = chk;
    }
    // Boxes in rows of five at a pitch of the widest name; the groups and the dialog
    // grow to hold them.
    const int boxWidth = TickBoxWidth(*chkFukusuJo[0]);
    const int pitch = boxWidth + Scaled(8);
    const int boxHeight = std::max(17, chkFukusuJo[0]->sizeHint().height());
    const int rowPitch = std::max(22, boxHeight + 2);
    for (int i = 0; i < FukusuJoCount; ++i) {
        const _FukusuJoCourse& c = FukusuJoCourses()[static_cast<size_t>(i)];
        int& n = placed[static_cast<size_t>(c.Group)];
        // At a pitch of 72 and a row pitch of 22, the seventh fgJRA box has n = 6, so column 1:
        // left 12 + 72 = 84, top 18 + 22 = 40. Regions have a single row, which holds five boxes
        // at most; fgJRA has two rows and holds ten.
        const int left = 12 + n % BoxesPerRow * pitch;
        if (c.Group == fgJRA)
            chkFukusuJo[static_cast<size_t>(i)]->setGeometry(left, n < BoxesPerRow ? 18 : 18 + rowPitch, boxWidth,
                                                             boxHeight);
        else
            chkFukusuJo[static_cast<size_t>(i)]->setGeometry(left, 14, boxWidth, boxHeight);
        ++n;
    }
    // The order matters from here: the group and dialog widths build on FRegionWidth, and
    // RegionTop reads FRegionHeight, which must be set before FNarHeight is worked out.
    FRegionWidth = std::max(356, 12 + BoxesPerRow * pitch);
    FGroupWidth = FRegionWidth + 12;
    FDialogWidth = GroupLeft() + FGroupWidth + 8;
    FJraHeight = 21 + 2 * rowPitch;
    FRegionHeight = std::max(40, 14 + boxHeight + 9);
    // Takes fgBanei as the lowest region box. With regions 40 high its top is 13 + 10 * 39 = 403,
    // and 403 + 40 + 6 gives 449.
    FNarHeight = RegionTop(fgBanei - fgHokkaido) + FRegionHeight + 6;
    grbJRA->setGeometry(GroupLeft(), 6, FGroupWidth, FJraHeight);
    for (int g = fgHokkaido; g < FukusuJoGroupCount; ++g)
        grbRegion[static_cast<size_t>(g)]->resize(FRegionWidth, FRegionHeight);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    btnAllCheck = new QPushButton(QStringLiteral("全チェック"), pnlBottom);
    btnAllCheck->setObjectName(QStringLiteral("btnAllCheck"));
    btnAllCheck->setGeometry(8, 8, Scaled(84), 25);
    btnAllClear = new QPushButton(QStringLiteral("全解除"), pnlBottom);
    btnAllClear->setObjectName(QStringLiteral("btnAllClear"));
    btnAllClear->setGeometry(8 + Scaled(90), 8, Scaled(84), 25);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), pnlBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel and OK are measured from the right edge, so they follow a dialog widened by a larger
    // font.
    btnCancel->setGeometry(FDialogWidth - 8 - Scaled(176), 8, Scaled(84), 25);
    btnOK = new QPushButton(QStringLiteral("OK"), pnlBottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(FDialogWidth - 8 - Scaled(84), 8, Scaled(84), 25);
    btnOK->setDefault(true);

    connect(cmbArea, &QComboBox::currentIndexChanged, this, [this] { cmbAreaChange(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnAllCheck, &QPushButton::clicked, this, [this] { btnAllCheckClick(); });
    connect(btnAllClear, &QPushButton::clicked, this, [this] { btnAllClearClick(); });

    // Comes last because the first layout needs the measured sizes, the groups and pnlBottom.
    FormCreate();
}

void TfrmFukusuJoSentaku::FormCreate()
{
    FillAreas();
    // FillAreas blocks the combo's signals, so the first layout has to be called for here.
    cmbAreaChange();
}

void TfrmFukusuJoSentaku::FillAreas()
{
    // Without the block, clearing and filling the list would run cmbAreaChange on half-filled
    // items.
    const QSignalBlocker block(cmbArea);
    cmbArea->clear();
    for (const char* area : FukusuJoAreaNames())
        cmbArea->addItem(QString::fromUtf8(area));
    cmbArea->setCurrentIndex(0);
}

void TfrmFukusuJoSentaku::SetDialogHeight(int height)
{
    // The size is fixed, so the user cannot resize the window and only an area change alters its
    // height.
    setFixedSize(FDialogWidth, height);
    pnlBottom->setGeometry(0, height - PanelHeight, FDialogWidth, PanelHeight);
}

int TfrmFukusuJoSentaku::RegionTop(int index) const
{
    // Neighbouring region boxes overlap by one pixel so that their borders fall on one line: at a
    // height of 40 the tops are 13, 52, 91 and so on.
    return 13 + index * (FRegionHeight - 1);
}

int TfrmFukusuJoSentaku::FindAreaIndex(const QString& area) const
{
    for (int i = 0; i < cmbArea->count(); ++i)
        if (cmbArea->itemText(i) == area) return i;
    // A stored text that is none of the items (an edited settings file) shows the empty area.
    return 0;
}

void TfrmFukusuJoSentaku::LoadSelection(int mode)
{
    // Kept for SaveSelection, which writes back under the mode loaded here.
    FMode = mode;
    SetAllChecks(false);
    const TFukusuJoSet set = TFukusuJoSet::Load(mode, Config);
    {
        // The signal would fire only if the index really changed. Blocking it and calling
        // cmbAreaChange afterwards gives exactly one layout in either case.
        const QSignalBlocker block(cmbArea);
        cmbArea->setCurrentIndex(FindAreaIndex(QString::fromStdString(SjisToUtf8(set.Area))));
    }
    cmbAreaChange();
    // The area is restored for every mode, the ticks only for modes 2 and 3; other modes start
    // with all boxes clear.
    if (mode != 2 && mode != 3) return;
    for (int i = 0; i < FukusuJoCount; ++i)
        chkFukusuJo[static_cast<size_t>(i)]->setChecked(set.Flags[static_cast<size_t>(i)]);
}

void TfrmFukusuJoSentaku::cmbAreaChange()
{
    // Index 0 is the empty area, which shows all groups; -1, no current item, is treated the same.
    if (cmbArea->currentIndex() <= 0) {
        // 65 and 449 are the group heights with the smallest boxes, and 598 is the dialog height
        // that goes with them. With boxes 24 high the groups grow to 73 and 526, so the dialog
        // becomes 598 + 8 + 77 = 683.
        SetDialogHeight(598 + (FJraHeight - 65) + (FNarHeight - 449));
        grbJRA->show();
        grbNAR->setGeometry(GroupLeft(), 6 + FJraHeight - 1, FGroupWidth, FNarHeight);
        grbNAR->show();
        for (int g = fgHokkaido; g < FukusuJoGroupCount; ++g) {
            QGroupBox* box = grbRegion[static_cast<size_t>(g)];
            // Puts back a box that ArrangeArea may have moved to the top slot.
            box->move(6, RegionTop(g - fgHokkaido));
            box->show();
        }
        return;
    }
    ArrangeArea();
}

void TfrmFukusuJoSentaku::ArrangeArea()
{
    // The combo index is used directly as the area constant, so FukusuJoAreaNames() must keep the
    // order of TFukusuJoArea. cmbAreaChange has already dealt with indexes of 0 and below.
    const auto area = static_cast<TFukusuJoArea>(cmbArea->currentIndex());
    const bool region = area >= faHokkaido;
    grbJRA->setVisible(area == faJRA);
    grbNAR->setVisible(area != faJRA);
    for (int g = fgHokkaido; g < FukusuJoGroupCount; ++g) {
        QGroupBox* box = grbRegion[static_cast<size_t>(g)];
        // Areas from faHokkaido and groups from fgHokkaido must run in the same order: the area
        // two places after faHokkaido shows the group two places after fgHokkaido.
        const bool mine = region && g - fgHokkaido == area - faHokkaido;
        // A region shown alone moves up to the first slot, since grbNAR shrinks to little more
        // than one region's height.
        box->move(6, RegionTop(mine ? 0 : g - fgHokkaido));
        box->setVisible(area == faNAR || mine);
    }
    if (area == faJRA) {
        SetDialogHeight(150 + FJraHeight - 65);
    } else if (area == faNAR) {
        SetDialogHeight(533 + FNarHeight - 449);
        grbNAR->setGeometry(GroupLeft(), 6, FGroupWidth, FNarHeight);
    } else {
        SetDialogHeight(146 + FRegionHeight - 40);
        grbNAR->setGeometry(GroupLeft(), 6, FGroupWidth, FRegionHeight + 20);
    }
}

TFukusuJoSet TfrmFukusuJoSentaku::Selection() const
{
    // Takes the ticks of all courses, including those the current area hides.
    TFukusuJoSet set;
    set.Area = Utf8ToSjis(cmbArea->currentText().toStdString());
    for (int i = 0; i < FukusuJoCount; ++i)
        set.Flags[static_cast<size_t>(i)] = chkFukusuJo[static_cast<size_t>(i)]->isChecked();
    return set;
}

int TfrmFukusuJoSentaku::CheckSelection()
{
    // Only ticks visible in the chosen area count, so one left on a hidden course does not satisfy
    // the check. Returns 0 when one is found, otherwise warns and returns a nonzero code that
    // keeps the dialog open.
    const auto area = static_cast<TFukusuJoArea>(cmbArea->currentIndex() < 0 ? 0 : cmbArea->currentIndex());
    for (int i = 0; i < FukusuJoCount; ++i)
        if (IsFukusuJoShownInArea(area, i) && chkFukusuJo[static_cast<size_t>(i)]->isChecked()) return 0;
    MessageDlg(QStringLiteral("どれか１つはチェックをしてください。"), TMsgDlgType::mtWarning, QMessageBox::Ok,
               QMessageBox::NoButton, this);
    return -900;
}

void TfrmFukusuJoSentaku::SaveSelection()
{
    Selection().Save(FMode, Config);
}

void TfrmFukusuJoSentaku::btnOKClick()
{
    if (ErrorLog) ErrorLog->WriteTagged(windowTitle().toStdString(), "「OK」ボタン");
    btnOK->setEnabled(false);
    // Enables the button again on every way out, including the early return after a failed check,
    // where the user must be able to press OK once more.
    struct TRestore
    {
        QPushButton* Button;
        ~TRestore() { Button->setEnabled(true); }
    } restore{btnOK};
    THourGlassCursor cursor;
    if (CheckSelection() != 0) return;
    // Saved before accept, so a caller that sees Accepted finds the new choice already in Config.
    SaveSelection();
    accept();
}

void TfrmFukusuJoSentaku::SetAllChecks(bool checked)
{
    // Reaches hidden boxes too, so both bottom buttons act on all courses whatever the area.
    for (QCheckBox* chk : chkFukusuJo)
        chk->setChecked(checked);
}

void TfrmFukusuJoSentaku::btnAllCheckClick()
{
    SetAllChecks(true);
}

void TfrmFukusuJoSentaku::btnAllClearClick()
{
    SetAllChecks(false);
}

void RegisterFukusuJoSentaku()
{
    // The dialog lives only for this call and hands back just whether it was accepted; the caller
    // gets the choice itself from the stored settings.
    Openers::SetRacecourseChoiceOpener([](QWidget* owner, int mode) {
        TfrmFukusuJoSentaku dialog(owner);
        dialog.LoadSelection(mode);
        return ExecDialogOver(dialog, owner) == QDialog::Accepted;
    });
}
