#include <filesystem>
#include <string>
#include <vector>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitOpeners.h"
#include "foundation/UnitSjis.h"
#include "platform/AdvStringGrid.h"
#include "search/FormSankuData.h"
#include "search/FormSankuSearch.h"
#include "search/UnitSearchWindows.h"
#include "store/StoreTestSupport.h"
#include "support/FileBytes.h"
#include "support/PedigreeBuilder.h"
#include "support/RecordBuilder.h"

namespace {

// Plays the main window for the forms under test. Shown forms simply appear, and key bindings and
// signs do nothing.
class TStandInFrame : public TFrameServices
{
public:
    QWidget* MainWidget() override { return &Main; }
    void BindFunctionKey(int, QAction*) override {}
    void FormKeyDown(int) override {}
    void ShowChildForm(QWidget* form) override { form->show(); }
    // A block adds one and a release takes one away, so 0 means that each block was given back and
    // 1 that a form still holds the main window.
    void SetMainInputBlocked(bool blocked) override { Blocks += blocked ? 1 : -1; }
    std::vector<std::string> GetUmaSignList() override { return {}; }
    QWidget Main;
    int Blocks = 0;
};

// All foals get the same sire number and differ only in the sire's name, so a search or grouping
// that separates them must go by the name.
TPedigreeBuilder Foal(const std::string& ketto, const std::string& sireName)
{
    TPedigreeBuilder p(ketto);
    p.At(21, ketto).At(31, ketto.substr(0, 4) + "0415").At(39, "1").At(41, "03");
    p.Set(0, "1900000001", Utf8ToSjis(sireName));
    return p;
}

// Member order matters: the scoped services take the address of Frame and the interceptor writes
// to Boxes, so both are declared after what they use and are destroyed before it.
class SankuWindowTest : public ::testing::Test
{
protected:
    TStoreFixture Store;
    TConfig Cfg;
    TStandInFrame Frame;
    TScopedFrameServices Services{&Frame};
    std::vector<std::string> Boxes;
    // Records the text and answers OK at once, so no modal box waits for a click. Tests read the
    // texts from Boxes and clear it before the step they want to check.
    TScopedMessageBoxInterceptor Boxer{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        Boxes.push_back(text.toStdString());
        return QMessageBox::Ok;
    }};

    SankuWindowTest()
    {
        Cfg.SearchSankuJokenShowInbreed = Cfg.SearchSankuJokenShowOutbreed = Cfg.SearchSankuJokenBameiCmp = true;
        // The forms reach the settings and the store through these globals, so they are set before
        // a test body can build a form.
        Config = &Cfg;
        SetReadStructure(Store.Rs.get());
        for (const std::string& p : {GetBTDatPath(), GetHNDatPath(), GetBRDatPath(), GetUMDatPath(), GetNUDatPath()})
            TStoreFixture::WriteFile(p, "");
    }
    ~SankuWindowTest() override
    {
        // Deleting one window may take another with it. The guarded pointers turn null in that
        // case, and deleting null does nothing, whereas a plain pointer list could delete the same
        // window twice.
        std::vector<QPointer<QWidget>> left;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmSankuSearch" || w->objectName() == "frmSankuData") left.emplace_back(w);
        for (const QPointer<QWidget>& w : left)
            delete w.data();
        // Reset only after the windows are deleted, because a window being destroyed may still use
        // them, and before the members they point to go away.
        SetReadStructure(nullptr);
        Config = nullptr;
    }
    void Year(const std::string& year, const std::vector<std::string>& recs)
    {
        std::string bytes;
        for (const std::string& r : recs)
            bytes += r;
        TStoreFixture::WriteFile(GetSKDatPath(year), bytes);
    }
};

} // namespace

// Building the form is enough to bring up the message; without a year to choose, neither the
// conditions nor the search button can be used.
TEST_F(SankuWindowTest, NoYearFileDisablesThePanelAndSearch)
{
    TfrmSankuSearch form;
    EXPECT_EQ(Boxes, std::vector<std::string>{"産駒ファイルがありません。"});
    EXPECT_FALSE(form.pnlJoken->isEnabled());
    EXPECT_FALSE(form.btnSearch->isEnabled());
}

TEST_F(SankuWindowTest, ClearKeepsKeywordsAndAccelerationAndRestoreResetsInbreeding)
{
    // The years are counted from today because the clear button chooses the year two before the
    // current one; with literal years this test would stop holding as time passes.
    const int year = QDate::currentDate().year();
    for (int y : {year - 3, year - 2})
        Year(std::to_string(y), {Foal(std::to_string(y) + "100001", "Sire").Rec});
    // The saved name and generation are dropped on restore because inbreeding itself is switched
    // off: the fields come up empty and disabled although the settings hold "ANC" and 3.
    Cfg.SearchSankuJokenShowInbreed = false;
    Cfg.SearchSankuJokenShowOutbreed = true;
    Cfg.SearchSankuJokenInbreedBamei = Utf8ToSjis("ANC");
    Cfg.SearchSankuJokenInbreedF1Index = 3;
    Cfg.SearchSankuJokenYear = std::to_string(year - 3);
    TfrmSankuSearch form;
    EXPECT_EQ(form.cmbYear->currentText().toStdString(), std::to_string(year - 3));
    EXPECT_EQ(form.cmbInbreedBamei->currentText(), QString());
    EXPECT_EQ(form.cmbInbreedF1->currentIndex(), 0);
    EXPECT_FALSE(form.cmbInbreedF1->isEnabled());

    // Each field is first moved away from the state expected after clearing, or, for the comment
    // and the acceleration box, into a state that must survive it.
    form.edtAndComment->setText("keep");
    form.chkKasokuFurlong->setChecked(true);
    form.chkBameiCmp->setChecked(false);
    form.edtHorseName->setText("X");
    form.btnClear->click();
    EXPECT_EQ(form.edtAndComment->text(), "keep");
    EXPECT_TRUE(form.chkKasokuFurlong->isChecked());
    EXPECT_TRUE(form.chkBameiCmp->isChecked());
    EXPECT_EQ(form.edtHorseName->text(), "");
    EXPECT_EQ(form.cmbYear->currentText().toStdString(), std::to_string(year - 2));
    // Clearing writes the newly chosen year back to the settings as well, without waiting for a
    // search or for the form to close.
    EXPECT_EQ(Cfg.SearchSankuJokenYear, std::to_string(year - 2));
}

TEST_F(SankuWindowTest, AtInTwoNamesGivesOneBoxAndFocusOnTheFirst)
{
    Year("2022", {Foal("2022100001", "Sire").Rec});
    TfrmSankuSearch form;
    form.show();
    // The dam's field is filled first on purpose of order: message and focus still begin with the
    // sire, so they follow the form and not the sequence of typing.
    form.edtMotherName->setText("@");
    form.cmbFatherName->setEditText("@");
    Boxes.clear();
    form.btnSearch->click();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "父名欄に @ が入力されています。\r\n母名欄に @ が入力されています。\r\n");
    QWidget* focus = form.focusWidget();
    // An editable combo box passes the focus to the line edit inside it, so a child of the box
    // counts as well.
    EXPECT_TRUE(focus == form.cmbFatherName || form.cmbFatherName->isAncestorOf(focus));
}

// Follows one search window through a run with hits, a double click, a totals tab and a run
// without hits, checking at each stage which window is visible and whether the main window is
// blocked.
TEST_F(SankuWindowTest, SearchFillsTheResultWindowAndADoubleClickOpensTheProfile)
{
    Year("2022",
         {Foal("2022100001", "Deep Sire").Rec, Foal("2022100002", "Other").Rec, Foal("2022100003", "DEEP SIRE").Rec});
    std::vector<std::string> opened;
    // Replaces the real profile window with a recorder. It captures a local variable by reference,
    // so it has to be taken out again before the test ends.
    Openers::SetHorseProfileOpener([&](const std::string& ketto, const std::string& year, int preference) {
        opened.push_back(ketto + "/" + year + "/" + std::to_string(preference));
        return true;
    });
    RegisterSearchWindows();
    auto* form = qobject_cast<TfrmSankuSearch*>(ShowSingleForm("frmSankuSearch"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Frame.Blocks, 1) << "the main window is blocked while the search window is open";
    form->cmbYear->setCurrentIndex(form->cmbYear->findText("2022"));
    form->cmbFatherName->setEditText("deep sire");
    form->btnSearch->click();

    auto* data = qobject_cast<TfrmSankuData*>(FindOpenForm("frmSankuData"));
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Frame.Blocks, 0) << "given back at the end of the run";
    EXPECT_EQ(data->lblTosu->text(), "2");
    // Row 0 is the heading, so two hits make three rows. Cells takes the column first and the row
    // second.
    ASSERT_EQ(data->grdSankuData->RowCount(), 3);
    EXPECT_EQ(data->grdSankuData->Cells(30, 1), "2022100001");
    EXPECT_EQ(data->grdSankuData->Cells(12, 2), "DEEP SIRE");
    // Unlike the scan tests, the window takes the current year from the clock, so the expected age
    // is computed the same way.
    EXPECT_EQ(data->grdSankuData->Cells(7, 1), QString::number(QDate::currentDate().year() - 2022) + "歳");

    data->grdSankuDataDblClickCell(0, 2);
    // Row 2 is the second hit, 2022100003, since the foal between the two was not listed. The
    // opener receives its number, its birth year and the preference 1.
    EXPECT_EQ(opened, std::vector<std::string>{"2022100003/2022/1"});

    // Tab 12 groups by the sire: both names, one horse each.
    data->pagSanku->setCurrentIndex(12);
    const auto texts = data->GridTexts(12);
    // A heading and two groups: the search ignored case, but the totals keep "Deep Sire" and "DEEP
    // SIRE" apart.
    ASSERT_EQ(texts.size(), 3u);

    // A run without hits closes the result window and shows the search window again.
    form->cmbFatherName->setEditText("nobody");
    Boxes.clear();
    form->btnSearch->click();
    EXPECT_EQ(Boxes, std::vector<std::string>{"該当データがありません"});
    // Lets pending events run before checking that the result window is gone and the search window
    // is back.
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(FindOpenForm("frmSankuData"), nullptr);
    Openers::SetHorseProfileOpener(nullptr);
    form->close();
}

// Runs the same search without and with a comment condition, using an unreadable comment file as a
// tripwire: its log entry shows whether the comments were read at all.
TEST_F(SankuWindowTest, OnlyCommentConditionsReadTheHorseComments)
{
    auto a = Foal("2022100001", "Sire");
    // The comment line begins with the dam's name, then year and number, so this foal gets the
    // same dam name as the line written below.
    a.Set(1, "1800000001", Utf8ToSjis("ハハ"));
    auto b = Foal("2022100002", "Sire");
    Year("2022", {a.Rec, b.Rec});
    TStoreFixture::WriteFile(GetKyosobaCommentPath("2022"), Utf8ToSjis("ハハ\t2022\t2022100001\t良血 ダート向き\r\n"));
    // A year's comment file that cannot be read: only a run that reads the comments meets it.
    std::filesystem::create_directories(GetKyosobaCommentPath("2021"));
    const std::string unreadable = "TRbtreeKyosobaComment.LoadFile";
    RegisterSearchWindows();
    auto* form = qobject_cast<TfrmSankuSearch*>(ShowSingleForm("frmSankuSearch"));
    ASSERT_NE(form, nullptr);
    form->cmbYear->setCurrentIndex(form->cmbYear->findText("2022"));

    form->btnSearch->click();
    auto* data = qobject_cast<TfrmSankuData*>(FindOpenForm("frmSankuData"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->grdSankuData->RowCount(), 3);
    EXPECT_FALSE(Store.LogContains(unreadable)) << "a search without a comment condition reads no comment file";

    form->edtAndComment->setText("ダート");
    form->btnSearch->click();
    // The result window is looked up again, since the second search may have replaced the one
    // found before and left the old pointer dangling.
    data = qobject_cast<TfrmSankuData*>(FindOpenForm("frmSankuData"));
    ASSERT_NE(data, nullptr);
    // Only the first foal's comment contains the word; the second has no comment, so the heading
    // and one row remain.
    ASSERT_EQ(data->grdSankuData->RowCount(), 2);
    EXPECT_EQ(data->grdSankuData->Cells(30, 1), "2022100001");
    EXPECT_TRUE(Store.LogContains(unreadable));
    form->close();
}

TEST_F(SankuWindowTest, AggregateTabSortsByTheShownAmountThenTheCount)
{
    // Owners A and C average 2,000 yen, B 1,500 yen: all three read 2千円, so the
    // count puts B first and the key orders A before C.
    TfrmSankuData data;
    const struct
    {
        const char* Owner;
        const char* Prize;
        const char* Ketto;
    } horses[] = {{"Owner C", "2,000", "2022100001"},
                  {"Owner A", "2,000", "2022100002"},
                  {"Owner B", "1,000", "2022100003"},
                  {"Owner B", "2,000", "2022100004"}};
    for (const auto& h : horses) {
        _DispSanku row;
        row.Cols[17] = h.Owner;
        row.Cols[11] = std::string(h.Prize) + "円";
        row.Cols[30] = h.Ketto;
        data.AddSankuRow(row);
    }
    data.pagSanku->setCurrentIndex(4);
    const auto texts = data.GridTexts(4);
    ASSERT_EQ(texts.size(), 4u);
    std::vector<std::string> order;
    for (std::size_t r = 1; r < texts.size(); ++r)
        order.push_back(texts[r][0].toStdString() + "|" + texts[r][1].trimmed().toStdString() + "|" +
                        texts[r][2].trimmed().toStdString());
    // Owner B averages (1,000 + 2,000) / 2 = 1,500, which is shown rounded as 2千円. By the exact
    // average B would come last; by the shown text it ties with the others and its two horses put
    // it first.
    EXPECT_EQ(order, (std::vector<std::string>{"Owner B|2千円|2頭", "Owner A|2千円|1頭", "Owner C|2千円|1頭"}));
    // Each key is a column and a flag for ascending: amount and count descending, then the name
    // ascending.
    EXPECT_EQ(data.Grids[4]->SortIndexes(), (std::vector<TSortKey>{{1, false}, {2, false}, {0, true}}));
}

// The rows kept as the scan made them read, colour, sort, total and export as the rows
// written as texts did.
TEST(SankuDataTest, KeptRowsShowAsTheWrittenTexts)
{
    std::vector<_DispSanku> rows;
    for (int i = 0; i < 40; ++i) {
        _DispSanku row;
        // Yields just "x0" to "x4", so many rows share a value in a column and the groups and
        // sorts have ties to deal with.
        for (int c = 0; c < _DispSanku::ColumnCount; ++c)
            row.Cols[static_cast<std::size_t>(c)] = "x" + std::to_string((i * 7 + c) % 5);
        row.Cols[4] = i % 3 ? "美浦" : "大井";
        // The amounts repeat every seven rows. Sorting by this column therefore needs the number
        // in column 30, unique to each row, to give one definite order.
        row.Cols[5] = std::to_string(i * 1000 % 7000) + "円";
        row.Cols[6] = i % 4 ? std::to_string(i % 9) : "";
        row.Cols[9] = i % 5 ? "在" : "抹";
        row.Cols[11] = "1,2" + std::to_string(i % 10) + "4千円";
        row.Cols[17] = "Owner " + std::to_string(i % 6);
        row.Cols[30] = "20221" + std::to_string(10000 + i);
        if (i == 7) row.Cols[0] = std::string(300, 'n') + "馬"; // a row's own text past 255 bytes
        row.Inbreeds = {"I" + std::to_string(i % 4)};
        rows.push_back(row);
    }
    // The same rows enter by two ways: handed over as a whole, or added one at a time. Everything
    // after this does the same to both windows and compares the outcome.
    TfrmSankuData kept, written;
    kept.SetSankuRows(rows);
    for (const _DispSanku& row : rows)
        written.AddSankuRow(row);
    // The process number in the name keeps test processes running at the same time from
    // overwriting each other's exports.
    const auto folder = std::filesystem::temp_directory_path() / ("sanku-kept-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // Sorted first, so the tabs (the inbreeding tab takes each row's own entries) see
    // grid rows that are not in the kept order.
    kept.grdSankuData->SortByColumns({{17, false}, {30, true}});
    written.grdSankuData->SortByColumns({{17, false}, {30, true}});
    for (int tab : {0, 2, 4, 9, 16}) {
        kept.pagSanku->setCurrentIndex(tab);
        written.pagSanku->setCurrentIndex(tab);
        EXPECT_EQ(kept.GridTexts(tab), written.GridTexts(tab)) << tab;
        const QString a = QString::fromStdString((folder / "kept.csv").string());
        const QString b = QString::fromStdString((folder / "written.csv").string());
        ASSERT_TRUE(kept.ExportCSV(a));
        ASSERT_TRUE(written.ExportCSV(b));
        EXPECT_EQ(ReadFileBytes(a.toStdString()), ReadFileBytes(b.toStdString())) << tab;
    }
    // Column 9 alternates between two states, and the background is compared row by row because
    // neither the texts nor the export would show a difference in colour.
    for (int r = 1; r <= 40; ++r)
        EXPECT_EQ(kept.grdSankuData->CellStyle(9, r).background, written.grdSankuData->CellStyle(9, r).background);
    // Sorts a second time after the tabs have been filled, so that a kept row order left over from
    // the first sort would show up as a difference.
    kept.grdSankuData->SortByColumns({{5, false}, {30, true}});
    written.grdSankuData->SortByColumns({{5, false}, {30, true}});
    EXPECT_EQ(kept.GridTexts(0), written.GridTexts(0));
    std::filesystem::remove_all(folder);
}

// A totals tab shows its keys whole, however long: an inbreeding list of many ancestors
// widens its column (the grid then scrolls sideways) rather than cutting the list short.
TEST(SankuDataTest, EveryTotalsTabShowsItsKeysWhole)
{
    // Six long owner names and eight crosses per horse give the key columns more text than an
    // ordinary width holds.
    TfrmSankuData data;
    const std::string longName = Utf8ToSjis("ピエヤキユゾフデ");
    for (int i = 0; i < 6; ++i) {
        _DispSanku row;
        row.Cols[17] = Utf8ToSjis("ウルトラロングオーナーズクラブホールディングス") + std::to_string(i);
        row.Cols[11] = "1,000円";
        row.Cols[30] = "202210000" + std::to_string(i);
        for (int k = 0; k < 8; ++k)
            row.Inbreeds.push_back(longName + std::to_string(k) + Utf8ToSjis(" 5+5+5(母方)"));
        data.AddSankuRow(row);
    }
    // Tab 0 lists the offspring themselves and has no key column, so the totals start at 1.
    for (int tab = 1; tab < TfrmSankuData::TabCount; ++tab) {
        data.pagSanku->setCurrentIndex(tab);
        TAdvStringGrid* grid = data.Grids[static_cast<std::size_t>(tab)];
        QAbstractItemModel* model = grid->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, 0);
            QStyleOptionViewItem option;
            option.initFrom(grid->viewport());
            // The size hint of the cell's own delegate is the width needed to draw the text whole.
            // It is compared for each row, the heading included, with the width of the key column.
            const int need = grid->itemDelegateForIndex(index)->sizeHint(option, index).width();
            EXPECT_LE(need, grid->columnWidth(0))
                << "tab " << tab << " row " << r << ": " << index.data().toString().toStdString();
        }
    }
}

// Every text of a run shows whole in the offspring tab, the first row's too: a column
// narrower than its widest cell (an inbreeding text of many crosses, a long owner's name)
// grows to it. The widths kept in the settings stay those the user gave, and a run of short
// texts shows the columns at them again.
TEST(SankuDataTest, EveryTextOfARunShowsWholeAndTheUsersWidthsStaySaved)
{
    TConfig cfg;
    Config = &cfg;
    // Resets the global on every way out of the test, including an early return. It is declared
    // after cfg and so runs before cfg is destroyed.
    struct TConfigReset
    {
        ~TConfigReset() { Config = nullptr; }
    } reset;
    std::string crosses;
    for (int k = 0; k < 6; ++k)
        crosses += (k ? "/" : "") + std::string("ノーザンテースト") + std::to_string(k) + " 5+5+5(父方)  ";
    // Makes thirty short rows and puts a given long text into column 27 for row 0 and into column
    // 17 for any other row.
    auto run = [](const std::vector<std::pair<int, std::string>>& texts) {
        std::vector<_DispSanku> rows;
        for (int i = 0; i < 30; ++i) {
            _DispSanku row;
            row.Cols[0] = "ウマ" + std::to_string(i);
            row.Cols[30] = "20221000" + std::to_string(10 + i);
            rows.push_back(row);
        }
        for (const auto& [row, text] : texts)
            rows[static_cast<std::size_t>(row)].Cols[row == 0 ? 27 : 17] = text;
        return rows;
    };
    auto* data = new TfrmSankuData;
    data->show();
    const int userWidth = 300;
    // Stands for a width the user dragged. It is set before the first run, so the widening that
    // follows must not overwrite it in the settings.
    data->grdSankuData->SetColWidths(5, userWidth);
    // The long texts sit in the first and the last row, so a measurement that skips either end of
    // the list fails the check below.
    data->SetSankuRows(run({{0, crosses}, {29, "ウルトラロングオーナーズクラブホールディングス株式会社"}}));
    TAdvStringGrid* grid = data->grdSankuData;
    QAbstractItemModel* model = grid->model();
    QStyleOptionViewItem option;
    option.initFrom(grid->viewport());
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < 29; ++c) {
            const QModelIndex index = model->index(r, c);
            // A hidden column has no width to check and an empty cell needs none, so both are
            // passed over.
            if (grid->isColumnHidden(c) || index.data().toString().isEmpty()) continue;
            EXPECT_LE(grid->itemDelegateForIndex(index)->sizeHint(option, index).width(), grid->columnWidth(c))
                << "row " << r << " column " << c << ": " << index.data().toString().toStdString();
        }
    EXPECT_GT(grid->ColWidths(27), 850);

    // Short texts again: the columns as the user left them.
    data->SetSankuRows(run({}));
    // 850 and 170 are the widths these columns had before the long texts; without long texts the
    // grid returns to them.
    EXPECT_EQ(grid->ColWidths(27), 850);
    EXPECT_EQ(grid->ColWidths(17), 170);
    // Widens the columns once more so that the window closes in that state. The settings must
    // still receive 850 and 170, not the grown widths, and 300 for the column the user changed.
    data->SetSankuRows(run({{0, crosses}, {29, "ウルトラロングオーナーズクラブホールディングス株式会社"}}));
    data->close();
    EXPECT_EQ(cfg.FormSankuDataColInbreedWidth, 850);
    EXPECT_EQ(cfg.FormSankuDataColBanusiWidth, 170);
    EXPECT_EQ(cfg.FormSankuDataColPriceWidth, userWidth);
}
