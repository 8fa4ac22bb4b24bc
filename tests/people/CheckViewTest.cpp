/*
 * Tests the check-horse list, its totals per type and the dialogs that edit both, against files
 * written afresh for each test. TCheckStore fills the masters, race files and two check files; the
 * first two tests read rows straight from TShowCheckData, the others drive real windows.
 * TCheckWindows points the global store, openers and settings at its own members, answers message
 * boxes itself and records their texts and the races opened. A window test acts, then compares
 * those records, the grid and the file bytes. Closed windows are destroyed by the event loop, so
 * processEvents runs before a pointer is expected to be null.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitOpeners.h"
#include "people/ClassCheckFiles.h"
#include "people/ClassShowCheck.h"
#include "people/FormCheckTypeTouroku.h"
#include "people/FormCheckUmaTouroku.h"
#include "people/FormKyosobaInfo.h"
#include "people/FormShowCheck.h"
#include "people/KyosobaFixture.h"
#include "people/UnitPeopleWindows.h"
#include "platform/AdvStringGrid.h"
#include "support/StandInFrame.h"

namespace
{

// Horses of every kind the view meets, under three check types:
//   001 先行: 2018100001 (UM; a run, then a nomination whose race has moved on),
//             2016100005 (in no store), 2018100002 (UM; an overseas run, then an entry)
//   002 差し: 2019100004 (offspring record only), 2017100006 (NU only)
//   003 追込: 2018100003 (UM without prize; its latest record is kind 5)
class TCheckStore : public TPeopleStore
{
public:
    // The store must be complete before the offspring file is patched, since the patch reads that
    // file back from disk. The check files are plain text and are simply written last.
    TCheckStore()
    {
        // Starts from the shared UM record and overwrites fixed byte ranges with text of equal
        // length, so later fields do not move. The birth date stands at 38, and six three-digit
        // counts at 1106, or at 1079 in the local layout: "002001000000000003" is shown as 2- 1-
        // 0- 0- 0- 3.
        auto um = [](const std::string& ketto, const char* name, const char* birth, const char* prize,
                     const char* counts, char kind = 'U') {
            std::string rec = TKyosobaStore::UM(ketto, name, "01001", prize, kind);
            rec.replace(38, 8, birth);
            rec.replace(kind == 'U' ? 1106 : 1079, 18, counts);
            // Byte 178 is the in-stable flag. Clearing it for horses without prize money gives the
            // tests both cases: alpha shows 在, charlie a blank.
            if (std::string(prize) == "000000000") rec.replace(178, 1, "0");
            return rec;
        };
        EXPECT_EQ(Write(um("2018100001", "アルファ", "20180401", "000050000", "002001000000000003")), 0);
        EXPECT_EQ(Write(um("2018100002", "ブラボー", "20180402", "000000000", "000000000000000001")), 0);
        EXPECT_EQ(Write(um("2018100003", "チャーリー", "20180403", "000000000", "000000000000000000")), 0);
        // The second race is stored as kind 2, while alpha's runner record for it below has kind
        // 1. That difference is what leaves alpha's next-race cell empty.
        EXPECT_EQ(Write(TKyosobaStore::RA("202401060611", '7', "17", "12")), 0);
        EXPECT_EQ(Write(TKyosobaStore::RA("202402100511", '2', "17", "12")), 0);
        // The first argument is date, course and race in 8, 2 and 2 characters: 202401060611 is 6
        // January 2024, course 06, race 11. The overseas run has B1 in the place of the course
        // digits.
        for (const std::string& rec : {TKyosobaStore::SE("202401060611", "05", "2018100001", '7'),
                                       TKyosobaStore::SE("202402100511", "03", "2018100001", '1'),
                                       TKyosobaStore::SE("20231001B101", "07", "2018100002", 'B'),
                                       TKyosobaStore::SE("202402170511", "02", "2018100002", '2'),
                                       TKyosobaStore::SE("202401060611", "06", "2018100003", '7'),
                                       TKyosobaStore::SE("202401200611", "06", "2018100003", '5')})
            EXPECT_EQ(Write(rec), 0);
        // The birth year 2019 also names the offspring file that is patched below, so the two must
        // agree.
        TRecordBuilder sk("SK");
        sk.Set(RecSK::KettoNum, "2019100004").Set(RecSK::BirthYear, "2019");
        EXPECT_EQ(Write(sk.Str()), 0);
        Finish();
        EXPECT_EQ(WriteNV(um("2017100006", "デルタ", "20170405", "000000200", "000001000000000005", 'N')), 0);
        FinishAll();
        // The dam's name fills 36 bytes. Starting from blanks and replacing as many as the
        // Shift-JIS text has bytes keeps that width; any other length would shift all the records
        // behind it.
        std::string dam(36, ' ');
        dam.replace(0, Sj("ビューティ").size(), Sj("ビューティ"));
        const std::string path = GetSKDatPath("2019");
        std::string file = ReadFile(path);
        // Steps through whole records, so an incomplete tail would be left alone. The horse number
        // opens a record and the dam's name stands at 259; with the birth year it becomes the
        // listed name ビューティの19.
        for (std::size_t at = 0; at + SankuRecordLength <= file.size(); at += SankuRecordLength)
            if (file.compare(at, 10, "2019100004") == 0) file.replace(at + 259, 36, dam);
        WriteFile(path, file);

        WriteFile(GetCheckTypeDatPath(), Sj("001,先行\r\n002,差し\r\n003,追込\r\n"));
        // Types are interleaved, so grouping by type becomes visible. The last line has an
        // unregistered type and a horse number shorter than ten digits: it gives no list row but
        // does give a totals row.
        WriteFile(GetCheckDatPath(), "001,2018100001\r\n001,2016100005\r\n002,2019100004\r\n"
                                     "001,2018100002\r\n002,2017100006\r\n003,2018100003\r\n009,20181\r\n");
    }

    // The list rows as the view builds them, UM and NU open as the tab opens them.
    std::vector<TCheckUmaRow> ListRows(TCheckResults& total)
    {
        // Types and horses are loaded before the rows are made from them. The year 2024 is the one
        // ages are counted from, so a horse born in 2018 shows 6.
        TShowCheckData data;
        EXPECT_EQ(data.LoadCheckTypes(), 0);
        EXPECT_EQ(data.LoadCheckHorses(), 0);
        std::vector<TCheckUmaRow> rows;
        Rs->OpenUM();
        Rs->OpenNU();
        EXPECT_EQ(data.MakeCheckUmaRows(*Rs, 2024, rows, total), 0);
        Rs->CloseUM();
        Rs->CloseNU();
        return rows;
    }
};

// The result points into the vector passed in, so that vector must outlive it and stay unchanged.
// A number without a row gives null.
const TCheckUmaRow* Find(const std::vector<TCheckUmaRow>& rows, const std::string& ketto)
{
    for (const TCheckUmaRow& r : rows)
        if (r[CheckUmaCol::KettoNum] == ketto) return &r;
    return nullptr;
}

TEST(CheckViewTest, ListShowsEveryKindOfHorse)
{
    TCheckStore store;
    TCheckResults total;
    const std::vector<TCheckUmaRow> rows = store.ListRows(total);
    ASSERT_EQ(rows.size(), 5u); // the horse in no store has no row

    // Types in number order, horses in file order.
    std::vector<std::string> order;
    for (const TCheckUmaRow& r : rows)
        order.push_back(r[CheckUmaCol::KettoNum]);
    // The file names 2019100004 before 2018100002, yet the latter comes first here because its
    // type has the lower number.
    EXPECT_EQ(order, (std::vector<std::string>{"2018100001", "2018100002", "2019100004", "2017100006", "2018100003"}));

    const TCheckUmaRow& alpha = *Find(rows, "2018100001");
    EXPECT_EQ(alpha[CheckUmaCol::TypeNo], "1");
    EXPECT_EQ(alpha[CheckUmaCol::TypeName], "先行");
    EXPECT_EQ(alpha[CheckUmaCol::Bamei], "アルファ");
    EXPECT_EQ(alpha[CheckUmaCol::Chakudosu], " 2- 1- 0- 0- 0-  3");
    // Prize money is stored in hundreds of yen: 50000 stands for 5,000,000 yen, shown as 5,000
    // thousand.
    EXPECT_EQ(alpha[CheckUmaCol::Syokin], "   5,000千円");
    EXPECT_EQ(alpha[CheckUmaCol::Zaikyu], "在");
    EXPECT_EQ(alpha[CheckUmaCol::Barei], " 6歳");
    // The nomination's race is no longer at nominations: no next race; the run before it is the last.
    EXPECT_EQ(alpha[CheckUmaCol::Jisou], "");
    EXPECT_EQ(alpha[CheckUmaCol::Zensou], "24/01/06 中山 11R    1着");
    // The four cells join to kind 7, date 20240106, course 06 and race 11. The two adjacent
    // literals form one string.
    EXPECT_EQ(alpha[CheckUmaCol::ZensouKind] + alpha[CheckUmaCol::ZensouDate] + alpha[CheckUmaCol::ZensouJyo] +
                  alpha[CheckUmaCol::ZensouRace],
              "72024010606" "11");

    const TCheckUmaRow& bravo = *Find(rows, "2018100002");
    EXPECT_EQ(bravo[CheckUmaCol::Jisou], "24/02/17 東京 11R 出走します");
    // These cells carry the kind and the key of the race. The view test shows the same date,
    // course and race reaching the opener after a double click.
    EXPECT_EQ(bravo[CheckUmaCol::JisouKind] + "|" + bravo[CheckUmaCol::JisouDate] + "|" +
                  bravo[CheckUmaCol::JisouJyo] + "|" + bravo[CheckUmaCol::JisouRace],
              "2|20240217|05|11");
    // Kind B marks the overseas run; a double click on it brings a message instead of a race.
    EXPECT_EQ(bravo[CheckUmaCol::ZensouKind], "B");

    const TCheckUmaRow& charlie = *Find(rows, "2018100003");
    EXPECT_EQ(charlie[CheckUmaCol::Jisou] + charlie[CheckUmaCol::Zensou], ""); // kind 5 shows neither
    EXPECT_EQ(charlie[CheckUmaCol::Zaikyu], " ");

    const TCheckUmaRow& sanku = *Find(rows, "2019100004");
    EXPECT_EQ(sanku[CheckUmaCol::Bamei], "ビューティの19");
    // An offspring record has neither results nor earnings, so counts and prize read as zeros, not
    // as blanks.
    EXPECT_EQ(sanku[CheckUmaCol::Chakudosu], " 0- 0- 0- 0- 0-  0");
    EXPECT_EQ(sanku[CheckUmaCol::Syokin], "0千円");
    EXPECT_EQ(sanku[CheckUmaCol::Barei], " 5歳");

    const TCheckUmaRow& delta = *Find(rows, "2017100006");
    EXPECT_EQ(delta[CheckUmaCol::Bamei], "デルタ");
    // 200 hundreds of yen are 20,000 yen.
    EXPECT_EQ(delta[CheckUmaCol::Syokin], "      20千円");
    EXPECT_EQ(delta[CheckUmaCol::Zaikyu], " ");

    // Only horses of a master count.
    EXPECT_EQ(FormatCheckCounts(total.Counts), " 2- 2- 0- 0- 0-  9");
    // Alpha's 5,000,000 and delta's 20,000 yen. The counts above add up place by place in the same
    // way, the last one being 3 + 1 + 0 + 5 = 9.
    EXPECT_EQ(total.Prize, 5020000);
}

TEST(CheckViewTest, TotalsRateEachType)
{
    TCheckStore store;
    // An empty line belongs to no type.
    TStoreFixture::WriteFile(GetCheckDatPath(), TStoreFixture::ReadFile(GetCheckDatPath()) + "\r\n");
    TShowCheckData data;
    std::vector<TCheckSumRow> rows;
    TCheckResults total;
    store.Rs->OpenUM();
    store.Rs->OpenNU();
    // No load call comes before this one, unlike in ListRows, so MakeSumRows has to read both
    // check files itself. It does need the two masters open.
    ASSERT_EQ(data.MakeSumRows(*store.Rs, rows, total), 0);
    store.Rs->CloseUM();
    store.Rs->CloseNU();
    ASSERT_EQ(rows.size(), 4u);
    // Type 1 adds alpha and bravo, so its last count is 3 + 1 = 4. The rate is the type's share of
    // all prize money: 5,000 of 5,020 thousand is 99.6%.
    EXPECT_EQ(rows[0], (TCheckSumRow{"1", "先行", " 2- 1- 0- 0- 0-  4", "   5,000千円", " 99.6%"}));
    // 20 of 5,020 thousand is 0.398%, rounded to 0.4%. The offspring-only horse adds nothing.
    EXPECT_EQ(rows[1], (TCheckSumRow{"2", "差し", " 0- 1- 0- 0- 0-  5", "      20千円", "  0.4%"}));
    EXPECT_EQ(rows[2][4], "  0.0%"); // a type that earned nothing
    EXPECT_EQ(rows[3][0] + rows[3][1], "9（名称なし）");
    EXPECT_EQ(total.Prize, 5020000);
}

// --- Windows ---------------------------------------------------------------------

struct TCheckWindows
{
    // Services takes the address of Frame, so Frame must be declared before it: members are built
    // in the order of declaration and destroyed in reverse. The box handler answers Ok at once, so
    // no test waits for a user.
    TCheckWindows()
        : Services(&Frame), Boxes([this](TMsgDlgType type, const QString& text, QMessageBox::StandardButtons) {
              BoxTexts.push_back(text.toStdString());
              BoxTypes.push_back(type);
              return QMessageBox::Ok;
          })
    {
        // The view gets no store from its maker, just a parent, so the global has to be set before
        // a window is made.
        SetReadStructure(Store.Rs.get());
        // Openers from an earlier test are dropped before the real windows are registered. The two
        // race openers then record text such as "denma 202402170511" and open nothing.
        Openers::ClearOpeners();
        RegisterPeopleWindows();
        Openers::SetDenmaOpener([this](const std::string& d, const std::string& j, const std::string& r) {
            Opened.push_back("denma " + d + j + r);
        });
        Openers::SetSeisekiOpener([this](const std::string& d, const std::string& j, const std::string& r) {
            Opened.push_back("seiseki " + d + j + r);
        });
        Config = &Settings;
    }
    // The body of the destructor runs while all members still exist, so windows left open are
    // deleted before the settings, frame and store go. The globals are then reset so that they do
    // not point at destroyed members.
    ~TCheckWindows()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmCheckTypeTouroku*>(w) || qobject_cast<TfrmShowCheck*>(w)) delete w;
        Config = nullptr;
        Openers::ClearOpeners();
        ClearFormMakers();
        SetReadStructure(nullptr);
    }
    // Shows the view in the frame before loading it. A failed load gives null, which stops the
    // test at its ASSERT_TRUE. Callers keep the result in a QPointer because the view can be
    // destroyed during the test.
    TfrmShowCheck* OpenView()
    {
        auto* view = new TfrmShowCheck(nullptr);
        Frame.ShowChildForm(view);
        if (view->LoadCheckData() != 0) return nullptr;
        return view;
    }
    // Looks through the horse rows alone: row 0 is the header and the last row holds the totals. A
    // horse without a row gives -1.
    int Row(TAdvStringGrid* grid, const QString& ketto)
    {
        for (int r = 1; r < grid->RowCount() - 1; ++r)
            if (grid->Cells(CheckUmaCol::KettoNum, r) == ketto) return r;
        return -1;
    }

    TCheckStore Store;
    TConfig Settings;
    TMdiFrame Frame;
    TScopedFrameServices Services;
    TScopedMessageBoxInterceptor Boxes;
    std::vector<std::string> BoxTexts;
    std::vector<TMsgDlgType> BoxTypes;
    std::vector<std::string> Opened;
};

TEST(CheckViewTest, ViewSortsFootsOpensAndDeletes)
{
    TCheckWindows run;
    QPointer<TfrmShowCheck> view = run.OpenView();
    ASSERT_TRUE(view);
    TAdvStringGrid* grid = view->grdCheckUma;
    // By prize, then counts, both descending, then by name; the totals below.
    ASSERT_EQ(grid->RowCount(), 7);
    // The seven rows are the header, five horses and the totals, so the horses stand in rows 1 to
    // 5.
    QStringList names;
    for (int r = 1; r < 6; ++r)
        names << grid->Cells(CheckUmaCol::Bamei, r);
    // Alpha and delta lead with 5,000 and 20 thousand. The other three earned nothing: bravo comes
    // next through its single count, and the last two are left to the name.
    EXPECT_EQ(names, (QStringList{"アルファ", "デルタ", "ブラボー", "チャーリー", "ビューティの19"}));
    EXPECT_EQ(grid->Cells(CheckUmaCol::TypeName, 6), "　　合　　計");
    EXPECT_EQ(grid->Cells(CheckUmaCol::Syokin, 6), "   5,020千円");
    EXPECT_EQ(grid->FixedFooters(), 1);

    // Opening from the list: the profile needs a name, races need their kind checked.
    const int bravo = run.Row(grid, "2018100002");
    // Bravo's next race has kind 2 and goes to the denma opener. Its last run has kind B and ends
    // in a message, while alpha's, of kind 7, goes to the seiseki opener.
    view->grdCheckUmaDblClickCell(CheckUmaCol::Jisou, bravo);
    view->grdCheckUmaDblClickCell(CheckUmaCol::Zensou, bravo);
    view->grdCheckUmaDblClickCell(CheckUmaCol::Zensou, run.Row(grid, "2018100001"));
    EXPECT_EQ(run.Opened, (std::vector<std::string>{"denma 202402170511", "seiseki 202401060611"}));
    EXPECT_EQ(run.BoxTexts, (std::vector<std::string>{"海外レースは参照できません"}));

    // The totals tab, filled when first shown.
    view->pagCheckUma->setCurrentIndex(1);
    EXPECT_TRUE(view->SumFilled());
    // isVisibleTo asks whether the button would show if the view did, so the answer does not
    // depend on the windows around it.
    EXPECT_FALSE(view->btnDelete->isVisibleTo(view));
    EXPECT_EQ(view->grdSum->Cells(1, view->grdSum->RowCount() - 1), "　　合　　計");
    EXPECT_EQ(view->grdSum->Cells(4, 1), " 99.6%");
    view->pagCheckUma->setCurrentIndex(0);

    // Deleting takes out only that line: the horse the list cannot show stays.
    run.BoxTexts.clear();
    // Renamed meanwhile: the reload after the deletion shows the new name.
    TStoreFixture::WriteFile(GetCheckTypeDatPath(), Sj("001,逃げ先行\r\n002,差し\r\n003,追込\r\n"));
    // The deletion takes the horse of the current row, so the cell is set first. Row finds it by
    // number because the position depends on the sort.
    grid->SetCurrentCell(CheckUmaCol::Bamei, run.Row(grid, "2018100001"));
    view->btnDeleteClick();
    // The check file holds plain ASCII, so its bytes compare without conversion. The remaining
    // lines keep their order, including 2016100005 and 009,20181, neither of which has a row in
    // the list.
    EXPECT_EQ(TStoreFixture::ReadFile(GetCheckDatPath()),
              "001,2016100005\r\n002,2019100004\r\n001,2018100002\r\n002,2017100006\r\n003,2018100003\r\n"
              "009,20181\r\n");
    // Header, four horses and totals.
    EXPECT_EQ(grid->RowCount(), 6);
    EXPECT_EQ(run.Row(grid, "2018100001"), -1);
    EXPECT_EQ(grid->Cells(CheckUmaCol::TypeName, run.Row(grid, "2018100002")), "逃げ先行");
    EXPECT_TRUE(run.BoxTexts.empty());

    // The sort the user chose is kept for the next view.
    grid->SortByColumns({{CheckUmaCol::Bamei, false}});
    // The view is destroyed once events have run, so the settings checked below must have been
    // stored before that.
    QMetaObject::invokeMethod(view->btnClose, "click");
    QApplication::processEvents();
    EXPECT_FALSE(view);
    EXPECT_EQ(run.Settings.CatSortInfo[0].ColIndex, CheckUmaCol::Bamei);
    EXPECT_FALSE(run.Settings.CatSortInfo[0].DirectBool);
    // A sort by one column leaves the second entry at column 0.
    EXPECT_EQ(run.Settings.CatSortInfo[1].ColIndex, 0);
}

TEST(CheckViewTest, DeletingTheLastHorseClosesTheView)
{
    TCheckWindows run;
    // Replaces the fixture's file with a single horse, so that the deletion below empties the
    // list.
    TStoreFixture::WriteFile(GetCheckDatPath(), "002,2019100004\r\n");
    QPointer<TfrmShowCheck> view = run.OpenView();
    ASSERT_TRUE(view);
    view->grdCheckUma->SetCurrentCell(CheckUmaCol::Bamei, 1);
    view->btnDeleteClick();
    QApplication::processEvents();
    // The file is removed, not left behind with zero bytes. The view then reports that nothing is
    // registered and closes without a click on its close button.
    EXPECT_FALSE(std::filesystem::exists(GetCheckDatPath()));
    EXPECT_EQ(run.BoxTexts, (std::vector<std::string>{"登録されているチェック馬はありません"}));
    EXPECT_FALSE(view);
}

TEST(CheckViewTest, NothingValidToShowKeepsTheFileAndTheSettings)
{
    TCheckWindows run;
    // These values are set beforehand so that a view saving its state while it closes without rows
    // would change them and be noticed.
    run.Settings.FormShowCheckWidth = 640;
    run.Settings.CatSortInfo[0] = {CheckUmaCol::Bamei, false};
    run.Settings.SumSortInfo[0] = {3, true};
    // Neither line can be listed: type 007 is not registered, and 20181 is too short for a horse
    // number.
    const std::string lines = "007,2018100001\r\n001,20181\r\n";
    TStoreFixture::WriteFile(GetCheckDatPath(), lines);
    // Made as the main window makes it: in the area, shown only once it has rows.
    QPointer<TfrmShowCheck> view = new TfrmShowCheck(nullptr);
    // The attribute belongs to the subwindow that addSubWindow returns. The view is its child and
    // is destroyed with it.
    run.Frame.Area.addSubWindow(view)->setAttribute(Qt::WA_DeleteOnClose);
    // The test never closes the view, so the failed load has to do so itself.
    EXPECT_EQ(view->LoadCheckData(), -902);
    QApplication::processEvents();
    EXPECT_FALSE(view);
    EXPECT_EQ(run.BoxTexts,
              (std::vector<std::string>{"有効なチェックデータがありません\r\nチェック馬を登録してください"}));
    EXPECT_EQ(TStoreFixture::ReadFile(GetCheckDatPath()), lines);
    EXPECT_EQ(run.Settings.FormShowCheckWidth, 640);
    EXPECT_EQ(run.Settings.CatSortInfo[0].ColIndex, CheckUmaCol::Bamei);
    EXPECT_EQ(run.Settings.SumSortInfo[0].ColIndex, 3);
}

TEST(CheckViewTest, TypeDialogBlocksTheMainWindowAndSavesOnlyOnClose)
{
    TCheckWindows run;
    TStandInFrame frame;
    TScopedFrameServices services(&frame);
    QPointer<TfrmCheckTypeTouroku> dialog = new TfrmCheckTypeTouroku(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    EXPECT_EQ(frame.Blocks, 1);
    EXPECT_EQ(dialog->grdCat->RowCount(), 4);
    EXPECT_EQ(dialog->grdCat->Row(), 1);
    // A new type goes into the row after the last, becomes the current one, and the edit is
    // emptied for the next name.
    dialog->edtCheckTypeName->setText(QStringLiteral("逃げ"));
    dialog->btnAdd->click();
    EXPECT_EQ(dialog->grdCat->Cells(1, 4), "逃げ");
    EXPECT_EQ(dialog->grdCat->Row(), 4);
    EXPECT_TRUE(dialog->edtCheckTypeName->text().isEmpty());
    // 差し is already in the list, so adding it brings the first message. Row 1 is 先行, which check
    // lines with 001 use, so deleting it brings the second.
    dialog->edtCheckTypeName->setText(QStringLiteral("差し"));
    dialog->btnAdd->click();
    dialog->grdCat->SetCurrentCell(1, 1);
    dialog->btnDelete->click();
    EXPECT_EQ(run.BoxTexts, (std::vector<std::string>{"同じチェックタイプ名が既に登録されています",
                                                      "そのチェックタイプ名は使われているので削除できません"}));
    // Nothing is written before "閉じる".
    EXPECT_EQ(SjisToUtf8(TStoreFixture::ReadFile(GetCheckTypeDatPath())), "001,先行\r\n002,差し\r\n003,追込\r\n");
    // The close button writes the list; the added type follows 003 as number 004.
    dialog->btnClose->click();
    QApplication::processEvents();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(frame.Blocks, 0);
    EXPECT_EQ(SjisToUtf8(TStoreFixture::ReadFile(GetCheckTypeDatPath())),
              "001,先行\r\n002,差し\r\n003,追込\r\n004,逃げ\r\n");

    // Closed any other way, the dialog drops its changes.
    dialog = new TfrmCheckTypeTouroku(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->edtCheckTypeName->setText(QStringLiteral("捨てる"));
    dialog->btnAdd->click();
    dialog->close();
    QApplication::processEvents();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(frame.Blocks, 0);
    EXPECT_EQ(SjisToUtf8(TStoreFixture::ReadFile(GetCheckTypeDatPath())),
              "001,先行\r\n002,差し\r\n003,追込\r\n004,逃げ\r\n");
}

TEST(CheckViewTest, RegistrationDialogAddsATypeAndListsIt)
{
    TCheckWindows run;
    TfrmCheckUmaTouroku dialog(nullptr);
    dialog.SetHorse("2018100003");
    ASSERT_EQ(dialog.lbxCheckTypeName->count(), 3);
    EXPECT_EQ(dialog.lbxCheckTypeName->currentRow(), 0);
    // Queued before the click, because the click opens a modal dialog and does not return until
    // that is closed. The timer fires inside the dialog's own event loop, and the last click there
    // ends it.
    QTimer::singleShot(0, [] {
        auto* types = qobject_cast<TfrmCheckTypeTouroku*>(QApplication::activeModalWidget());
        ASSERT_NE(types, nullptr);
        types->edtCheckTypeName->setText(QStringLiteral("逃げ"));
        types->btnAdd->click();
        types->btnClose->click();
    });
    dialog.btnAddCheckType->click();
    QApplication::processEvents();
    EXPECT_FALSE(FindOpenForm(QStringLiteral("frmCheckTypeTouroku"))) << "freed after use";
    // The list grows from three to four while this dialog stays in use, so it is filled again
    // after the type dialog ends.
    ASSERT_EQ(dialog.lbxCheckTypeName->count(), 4);
    EXPECT_EQ(dialog.lbxCheckTypeName->item(3)->text(), QStringLiteral("逃げ"));
    EXPECT_TRUE(run.BoxTexts.empty());
}

// Answers the modal dialog the profile opens: picks a type and registers, or backs out.
void AnswerRegistration(int typeRow)
{
    // Must be called before the click that opens the dialog, as the timer needs the modal loop to
    // fire in. The row is captured by value because this function has returned by then.
    QTimer::singleShot(0, [typeRow] {
        auto* dialog = qobject_cast<TfrmCheckUmaTouroku*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // A negative row stands for backing out without a choice.
        if (typeRow < 0) {
            dialog->btnCancel->click();
            return;
        }
        dialog->lbxCheckTypeName->setCurrentRow(typeRow);
        dialog->btnTouroku->click();
        // A successful registration hides the dialog. A refused one leaves it visible, and without
        // this cancel the modal loop would not end.
        if (dialog->isVisible()) dialog->btnCancel->click();
    });
}

TEST(CheckViewTest, ProfileRegistersItsHorse)
{
    TCheckWindows run;
    ASSERT_TRUE(Openers::OpenHorseProfile("2018100003", "2018", 0));
    // subWindowList gives the order of creation by default, so the last entry is the profile just
    // opened.
    auto* profile = qobject_cast<TfrmKyosobaInfo*>(run.Frame.Area.subWindowList().back()->widget());
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->btnCheckUmaTouroku->isEnabled());

    // Already under 追込: the dialog says so and stays until backed out of.
    AnswerRegistration(1);
    // The answer picks row 1, 差し, while the horse stands under 追込. A horse is thus refused under a
    // second type as well, and the message names the one it has.
    profile->btnCheckUmaTourokuClick();
    EXPECT_EQ(run.BoxTexts, (std::vector<std::string>{"チェックタイプ「追込」で既に登録済みです"}));

    // Without the file the horse is free again. The registration creates the file with one line,
    // 002 being the number of the type in row 1.
    std::filesystem::remove(GetCheckDatPath());
    run.BoxTexts.clear();
    AnswerRegistration(1);
    profile->btnCheckUmaTourokuClick();
    EXPECT_EQ(run.BoxTexts, (std::vector<std::string>{"カテゴリ名「差し」で登録しました"}));
    EXPECT_EQ(TStoreFixture::ReadFile(GetCheckDatPath()), "002,2018100003\r\n");

    // Without a type the user is sent to the type dialog first.
    TStoreFixture::WriteFile(GetCheckTypeDatPath(), "");
    run.BoxTexts.clear();
    // No answer is queued here: the registration dialog does not open, and the call returns with
    // the type dialog still on screen.
    profile->btnCheckUmaTourokuClick();
    EXPECT_EQ(run.BoxTexts, (std::vector<std::string>{"先にチェックタイプを登録してください"}));
    QPointer<QWidget> types = FindOpenForm(QStringLiteral("frmCheckTypeTouroku"));
    ASSERT_TRUE(types);
    EXPECT_TRUE(types->isVisible());
    types->close();
    QApplication::processEvents();
    EXPECT_FALSE(types);
    std::filesystem::remove(GetCheckTypeDatPath());
    // The dialog opened here is left open and is deleted by the destructor of TCheckWindows.
    profile->btnCheckUmaTourokuClick(); // no file at all: the same
    EXPECT_TRUE(FindOpenForm(QStringLiteral("frmCheckTypeTouroku")));
}

} // namespace
