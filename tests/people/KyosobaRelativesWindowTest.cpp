/*
 * Opens the real profile window over a prepared store and checks its pedigree, sibling and
 * near-relative tabs. The run object writes the records, registers the windows and catches message
 * boxes; each test then opens a profile, switches tabs, which fills them, and reads the grids
 * back. After the first profile is open the opener is replaced by a recorder, so double-clicks
 * leave an entry instead of another window. The read structure and the openers are global state,
 * set for each run and cleared at its end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QToolButton>

#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "import/ClassInbreed.h"
#include "people/ClassKyosobaRelatives.h"
#include "people/FormKyosobaInfo.h"
#include "people/KyosobaFixture.h"
#include "people/UnitPeopleWindows.h"
#include "platform/AdvStringGrid.h"
#include "support/HorseMasterFiles.h"

namespace {
// The two mares whose foals fill the sibling and near-relative grids.
constexpr const char* Dam = "1020000001";
constexpr const char* Granddam = "1010000001";
constexpr const char* Cross = "1900009999";   // sire's sire, dam's sire and dam's dam's sire
constexpr const char* Derived = "1900008888"; // the sire of two of them

// The offspring-only horse of the profile store, with a dam, a granddam, crosses in its
// pedigree and foals of its mares in the year files.
struct TRelativesRun
{
    TRelativesRun()
        : Services(&Frame), Boxes([this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
              BoxTexts.push_back(text.toStdString());
              return QMessageBox::Ok;
          })
    {
        const std::string horse = TKyosobaStore::SankuOnly;
        // Pedigree blocks are 153 bytes from offset 96, numbered from 0, the sire; the parents of
        // block n are 2n + 2 and 2n + 3. Blocks 2 and 4 hold the repeated ancestor, so their sires
        // are blocks 6 and 10, which get the derived one. Block 12 repeats the ancestor too, but
        // its own sire is not patched.
        for (const auto& [offset, bytes] : std::vector<std::pair<std::size_t, std::string>>{{86, Dam},
                                                                                            {249, Dam},
                                                                                            {375, "2010"},
                                                                                            {861, Granddam},
                                                                                            {987, "2000"},
                                                                                            {96 + 153 * 2, Cross},
                                                                                            {96 + 153 * 4, Cross},
                                                                                            {96 + 153 * 12, Cross},
                                                                                            {96 + 153 * 6, Derived},
                                                                                            {96 + 153 * 10, Derived}})
            Store.PatchSanku(horse, offset, bytes);
        std::string um = TKyosobaStore::UM("2021100001", "ヨウサイ", "01001", "000000700");
        // Overwrites exactly eight bytes, the birth date, so the fields behind it keep their
        // offsets.
        um.replace(38, 8, "20210415");
        EXPECT_EQ(Store.Write(um), 0);
        Store.Finish();
        // The relatives are looked up through index files on disk, so the indexes have to be
        // written out before a window is opened.
        Store.Rs->FlushIndexFiles();
        HorseFiles::YearFile("2021.DAT", {HorseFiles::Foal("2021100001", Dam).Rec});
        HorseFiles::YearFile("2012.DAT", {HorseFiles::Foal("2012100001", Dam).At(48, "00012345").Rec});
        HorseFiles::YearFile("2004.DAT", {HorseFiles::Foal("2004100001", Granddam).Rec});

        // The global holds a plain pointer into Store, which is why the destructor resets it
        // before the members are destroyed.
        SetReadStructure(Store.Rs.get());
        Openers::ClearOpeners();
        RegisterPeopleWindows();
    }
    // The body runs before the members go, so neither the openers nor the global pointer outlives
    // the store and the frame.
    ~TRelativesRun()
    {
        Openers::ClearOpeners();
        SetReadStructure(nullptr);
    }
    // Opens a profile through the registered opener and only then installs the recorder. In the
    // reverse order the call would merely be recorded, and there would be no form to return. The
    // result is null if the profile does not open.
    TfrmKyosobaInfo* Open(const char* ketto, const char* year)
    {
        if (!Openers::OpenHorseProfile(ketto, year, 0)) return nullptr;
        auto* form = qobject_cast<TfrmKyosobaInfo*>(Frame.Area.subWindowList().back()->widget());
        Openers::SetHorseProfileOpener([this](const std::string& k, const std::string& y, int p) {
            Opened.push_back(k + "/" + y + "/" + std::to_string(p));
            return true;
        });
        return form;
    }
    // Collects a column from row 1 down, because row 0 holds the headings.
    static QStringList Column(const TAdvStringGrid* g, int col)
    {
        QStringList out;
        for (int r = 1; r < g->RowCount(); ++r)
            out << g->Cells(col, r);
        return out;
    }

    TKyosobaStore Store;
    // Declared before Services, which points to it, so the frame is still alive when the services
    // are taken down.
    TMdiFrame Frame;
    TScopedFrameServices Services;
    TScopedMessageBoxInterceptor Boxes;
    std::vector<std::string> BoxTexts;
    std::vector<std::string> Opened;
};

QColor Background(const TfrmKyosobaInfo* form, int col, int row)
{
    return form->grdGodai->CellStyle(col, row).background;
}
} // namespace

TEST(KyosobaRelativesWindowTest, SiblingsAndNearRelativesTabs)
{
    TRelativesRun run;
    TfrmKyosobaInfo* form = run.Open(TKyosobaStore::SankuOnly, "2019");
    ASSERT_NE(form, nullptr);
    // The window counts ages from today's date, so the expected age is calculated rather than
    // written out.
    const int year = QDate::currentDate().year();

    form->PageControl1->setCurrentIndex(2);
    ASSERT_TRUE(form->BrotherLoaded());
    TAdvStringGrid* g = form->grdBrother;
    EXPECT_EQ(TRelativesRun::Column(g, RelativeCol::KettoNum), QStringList({"2021100001", "2012100001"}))
        << "youngest first; the horse itself is left out";
    EXPECT_EQ(g->Cells(RelativeCol::Age, 1), QString::number(year - 2021) + "歳");
    // This foal is in no master, so its name is made from its dam's name in the pedigree, "ANC01",
    // and its birth year.
    EXPECT_EQ(g->Cells(RelativeCol::Bamei, 2), QStringLiteral("ANC01の2012"));
    EXPECT_EQ(g->Cells(RelativeCol::Breeder, 2), QStringLiteral("北の牧場"));
    EXPECT_EQ(g->Cells(RelativeCol::Syozoku, 0), QStringLiteral("所属"));
    // "在" in red bold.
    ASSERT_EQ(g->Cells(RelativeCol::Zaikyu, 1), QStringLiteral("在"));
    // The mark's style belongs to the single cell: row 2, a foal without the mark, must have no
    // foreground colour of its own.
    const TCellStyle mark = g->CellStyle(RelativeCol::Zaikyu, 1);
    EXPECT_EQ(mark.foreground, QColor(Qt::red));
    ASSERT_TRUE(mark.font);
    EXPECT_TRUE(mark.font->bold());
    EXPECT_FALSE(g->CellStyle(RelativeCol::Zaikyu, 2).foreground.isValid());
    EXPECT_EQ(g->CellStyle(RelativeCol::Age, 1).alignment & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // The header sort takes the age as a number.
    g->SortByColumns({{RelativeCol::Age, false}});
    // Descending order must put the older foal on top. In 2026 the ages are 14 and 5; compared as
    // text, "5歳" would come before "14歳" in that order.
    EXPECT_EQ(g->Cells(RelativeCol::KettoNum, 1), QStringLiteral("2012100001"));

    // A double-click opens the foal's profile by its number and birth year.
    form->grdBrotherDblClickCell(0, 1);
    // Row 0 is the heading, and a double-click there must do nothing; the list below therefore
    // holds just the one entry from row 1.
    form->grdBrotherDblClickCell(0, 0);
    EXPECT_EQ(run.Opened, std::vector<std::string>{"2012100001/2012/0"});

    form->PageControl1->setCurrentIndex(3);
    ASSERT_TRUE(form->KinsinLoaded());
    // The near relatives are the dam's foals followed by the granddam's, again without the horse
    // itself.
    EXPECT_EQ(TRelativesRun::Column(form->grdKinsin, RelativeCol::KettoNum),
              QStringList({"2021100001", "2012100001", "2004100001"}));
    EXPECT_EQ(form->grdKinsin->Cells(RelativeCol::Syozoku, 0), QStringLiteral("中央登録"));
    form->grdKinsinDblClickCell(0, 3);
    EXPECT_EQ(run.Opened.back(), "2004100001/2004/0");

    // Filled once: a later visit keeps the rows.
    form->PageControl1->setCurrentIndex(0);
    form->PageControl1->setCurrentIndex(2);
    // The heading and two foals. Filling the grid again by appending would leave five rows.
    EXPECT_EQ(form->grdBrother->RowCount(), 3);
    EXPECT_TRUE(run.BoxTexts.empty());
}

TEST(KyosobaRelativesWindowTest, PedigreeColoursAndListsTheCrosses)
{
    TRelativesRun run;
    TfrmKyosobaInfo* form = run.Open(TKyosobaStore::SankuOnly, "2019");
    ASSERT_NE(form, nullptr);
    form->PageControl1->setCurrentIndex(1);
    // The pedigree starts in the mode of the first button, which leaves derived crosses out.
    EXPECT_TRUE(form->SpeedButton1->isChecked());
    EXPECT_TRUE(form->grdGodai->Cells(0, 0).contains(QStringLiteral("サイアー")));
    EXPECT_TRUE(form->grdGodai->Cells(0, 0).startsWith(QStringLiteral("<body>")));
    EXPECT_EQ(form->grdGodai->Cells(3, 0), QStringLiteral("(不明)"));
    EXPECT_EQ(form->grdGodai->rowSpan(0, 0), 16);
    // rowSpan takes the row first, unlike Cells and CellStyle, which take the column first: this
    // is row 4 of column 2, where blocks are four rows high.
    EXPECT_EQ(form->grdGodai->rowSpan(4, 2), 4);

    // The cross of three blocks: one colour in each; the derived one white.
    const QColor first = Background(form, 1, 0);
    EXPECT_NE(first, QColor(Qt::white));
    // Blocks 2, 4 and 12 appear at column 1, rows 0 and 16, and at column 2, row 24. The derived
    // ancestor in blocks 6 and 10 appears at column 2, rows 0 and 16.
    EXPECT_EQ(Background(form, 1, 16), first);
    EXPECT_EQ(Background(form, 2, 24), first);
    EXPECT_EQ(Background(form, 2, 0), QColor(Qt::white));
    EXPECT_EQ(Background(form, 2, 16), QColor(Qt::white));
    EXPECT_EQ(Background(form, 0, 5), QColor(Qt::white));
    EXPECT_EQ(form->lbxCross->count(), 1);
    EXPECT_EQ(form->lblListName->text(), QStringLiteral("インブリード馬"));

    form->SpeedButton2->click();
    EXPECT_EQ(form->lblListName->text(), QStringLiteral("クロス馬"));
    // The second mode adds the derived ancestor to the list and colours its two blocks alike,
    // while the first cross keeps the colour it had.
    EXPECT_EQ(form->lbxCross->count(), 2);
    EXPECT_EQ(Background(form, 2, 24), first);
    EXPECT_NE(Background(form, 2, 0), QColor(Qt::white));
    EXPECT_EQ(Background(form, 2, 16), Background(form, 2, 0));
    EXPECT_TRUE(form->isEnabled());

    form->SpeedButton1->click();
    EXPECT_EQ(form->lbxCross->count(), 1);
    // Going back must also remove the colour set by the other mode, not only shorten the list.
    EXPECT_EQ(Background(form, 2, 0), QColor(Qt::white));
    EXPECT_EQ(Background(form, 1, 16), first);
}

// Without an offspring record the window still opens and its tabs can be visited. The sire's name
// comes from the master record, the deepest generation reads "(不明)", and both relative grids keep
// only their heading row, with no message shown.
TEST(KyosobaRelativesWindowTest, AHorseWithoutOffspringRecordHasNoPedigreeOrRelatives)
{
    TRelativesRun run;
    TfrmKyosobaInfo* form = run.Open(TKyosobaStore::CentralOnly, "2018");
    ASSERT_NE(form, nullptr);
    form->PageControl1->setCurrentIndex(1);
    EXPECT_EQ(form->lbxCross->count(), 0);
    EXPECT_EQ(form->grdGodai->Cells(4, 31), QStringLiteral("(不明)"));
    // The cell holds markup, so it is reduced to plain text before the name is looked for.
    EXPECT_TRUE(
        TAdvStringGrid::MiniHtmlToPlainText(form->grdGodai->Cells(0, 0)).contains(QStringLiteral("マスターサイアー")));
    form->PageControl1->setCurrentIndex(2);
    EXPECT_EQ(form->grdBrother->RowCount(), 1);
    form->PageControl1->setCurrentIndex(3);
    EXPECT_EQ(form->grdKinsin->RowCount(), 1);
    EXPECT_TRUE(run.BoxTexts.empty());
}
