#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTableView>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include "betting/FormKaimeIchiran.h"
#include "betting/FormKaimeInput.h"
#include "betting/FormOdds.h"
#include "foundation/ClassConfig.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "foundation/UnitOpeners.h"
#include "frame/FormMain.h"
#include "frame/FormMainMenu.h"
#include "frame/UnitRegisterWindows.h"
#include "people/ClassCheckFiles.h"
#include "people/FormCheckTypeTouroku.h"
#include "people/FormKyosobaInfo.h"
#include "people/FormPersonIchiran.h"
#include "platform/AdvStringGrid.h"
#include "platform/DesignScale.h"
#include "races/FormDenma.h"
#include "races/FormRaceIchiran.h"
#include "races/FormRaceSearch.h"
#include "races/FormSeiseki.h"
#include "races/FormSelectKaisaibi.h"
#include "search/FormRaceResultData.h"
#include "search/FormRaceResultSearch.h"
#include "search/FormSankuData.h"
#include "search/FormSankuSearch.h"
#include "search/RaceResultGrid.h"
#include "store/StoreLayout.h"
#include "store/UnitRecordTeigi.h"
#include "support/FileBytes.h"
#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"
#include "KeyRoad.h"
#include "MainActionsSupport.h"
#include "ProgramWindows.h"

namespace fs = std::filesystem;
using SampleStore::Sample;

namespace {

// The sample store in a program folder of its own, and a main window large enough for
// every window's design size, opened the way the program starts.
struct ChildWindowsTest : testing::Test, TBoxRecorder
{
    void SetUp() override
    {
        if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
        ASSERT_TRUE(Sample().Ready) << "generating or importing the sample feed failed";
        fs::copy(Sample().Root + "/app/Data", fs::path(Root.Path()) / "Data", fs::copy_options::recursive);
        auto config = TMainWindowFixture::Stored();
        config->JVStartMsgDoNotDisplay = config->NVStartMsgDoNotDisplay = true;
        config->FormMainWidth = 1800;
        config->FormMainHeight = 1300;
        config->SaveConfig();
        RegisterProgramWindowsInFont();
    }
    void TearDown() override
    {
        UnregisterProgramWindows();
    }

    // The main window shown and active, as the program starts it.
    static void ShowMain(TfrmMain& main)
    {
        main.show();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    }
    static QMdiSubWindow* FrameOf(const QWidget* form)
    {
        return form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
    }
    // 条件別集計 opened from the main window's menu and searched for the sample's year by
    // its 検索 button: the search form (nullptr when it did not open) and its result.
    static TfrmRaceResultSearch* SearchSampleYear(TfrmMain& main, QPointer<TfrmRaceResultData>& result)
    {
        main.actFormRaceResultSearch->trigger();
        auto* search = qobject_cast<TfrmRaceResultSearch*>(FindOpenForm(QStringLiteral("frmRaceResultSearch")));
        if (!search) return nullptr;
        search->SetThisYearProvider([] { return 2024; });
        search->edtYear1->setText(QStringLiteral("2024"));
        QTest::mouseClick(search->btnSearch, Qt::LeftButton);
        result = search->ResultWindow();
        return search;
    }
    // The main window shown and the sample's year searched: its result holds rows.
    static void ShowAndSearchSampleYear(TfrmMain& main, QPointer<TfrmRaceResultData>& result)
    {
        ShowMain(main);
        ASSERT_NE(SearchSampleYear(main, result), nullptr);
        ASSERT_NE(result, nullptr);
        ASSERT_GT(result->RowCount(), 2);
    }
    // The captions of F1 to F11 that do something.
    static QStringList LiveKeys(const TfrmMain& main)
    {
        QStringList keys;
        for (int i = 0; i < 11; ++i)
            if (main.btnF[i]->isEnabled()) keys << QStringLiteral("F%1 %2").arg(i + 1).arg(main.btnF[i]->text());
        return keys;
    }
    // A window manager gives a window back its activation once a dialog over it closes;
    // the offscreen screen has none, and what the main window's area holds active meanwhile
    // depends on when its deactivation came.
    static void GiveBackActivation(QWidget* window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    static void ClickInto(TAdvStringGrid& grid)
    {
        GiveBackActivation(grid.window());
        const QPoint at = grid.visualRect(grid.model()->index(0, 1)).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    // A key pressed as a user presses it: at the widget with the focus.
    static void PressKey(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no widget has the focus";
        QTest::keyClick(focus, key);
        QApplication::processEvents();
    }
    static TfrmSelectKaisaibi* Choice()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<TfrmSelectKaisaibi*>(w); c && c->isVisible()) return c;
        return nullptr;
    }
    static void Screenshot(QWidget* frame, const QString& name)
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        frame->grab().save(folder + QStringLiteral("/window-%1.png").arg(name));
    }

    // A child window as the user meets it: in the main window's area, at least its design
    // size and its saved size (clipped to the area), inside the area, active, on top, with the program's icon.
    void ExpectInFront(TfrmMain& main, QWidget* form, QSize design, QSize saved = {})
    {
        ASSERT_NE(form, nullptr);
        SCOPED_TRACE(form->objectName().toStdString());
        QApplication::processEvents();
        QMdiSubWindow* frame = FrameOf(form);
        ASSERT_NE(frame, nullptr) << "not a child of the main window's area";
        const QRect area = main.mdiArea->viewport()->rect();
        const QMargins m = frame->contentsMargins();
        // Saved sizes are the frame's, design sizes the window's inside it.
        const QSize least =
            (design + QSize(m.left() + m.right(), m.top() + m.bottom())).expandedTo(saved).boundedTo(area.size());
        EXPECT_GE(frame->width(), least.width());
        EXPECT_GE(frame->height(), least.height());
        EXPECT_TRUE(area.contains(frame->geometry())) << "runs past the area";
        EXPECT_FALSE(frame->isMaximized());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(main.mdiArea->activeSubWindow(), frame) << "not the active child";
        EXPECT_EQ(main.mdiArea->subWindowList(QMdiArea::StackingOrder).last(), frame) << "behind another child";
        EXPECT_FALSE(main.windowIcon().isNull());
        EXPECT_EQ(frame->windowIcon().cacheKey(), main.windowIcon().cacheKey()) << "not the program's icon";
        Screenshot(frame, form->objectName());
    }
    static QSize Design(int width, int height) { return QSize(Scaled(width), ScaledHeight(height)); }

    // A formatted cell (several lines, sizes of their own) is wide and high enough for
    // its lines as the grid lays them out.
    static void ExpectHtmlCellFits(const QTableView& grid, const QModelIndex& index, const QString& text)
    {
        QTextDocument doc;
        const QVariant font = index.data(Qt::FontRole);
        doc.setDefaultFont(font.isValid() ? font.value<QFont>() : grid.font());
        doc.setDocumentMargin(1);
        doc.setHtml(TAdvStringGrid::MiniHtmlToRichText(text));
        const int width = grid.columnWidth(index.column());
        int height = 0;
        for (int r = 0; r < std::max(1, grid.rowSpan(index.row(), index.column())); ++r)
            height += grid.rowHeight(index.row() + r);
        EXPECT_GE(width, static_cast<int>(doc.idealWidth()))
            << grid.objectName().toStdString() << " column " << index.column() << ": " << text.toStdString();
        doc.setTextWidth(width);
        EXPECT_GE(height, static_cast<int>(doc.size().height()))
            << grid.objectName().toStdString() << " row " << index.row() << ": " << text.toStdString();
    }

    // Every shown column of every grid of the window is as wide as its header and the
    // widest of its first rows need in the font in use.
    static void ExpectNoCutText(QWidget* form)
    {
        ASSERT_NE(form, nullptr);
        SCOPED_TRACE(form->objectName().toStdString());
        for (QTableView* grid : form->findChildren<QTableView*>()) {
            // The fixed columns and footer of a grid are views of their own inside it.
            if (qobject_cast<QAbstractItemView*>(grid->parentWidget()) || !grid->isVisibleTo(form)) continue;
            QAbstractItemModel* model = grid->model();
            if (!model || model->rowCount() == 0) continue;
            // A grid that cannot scroll (the payout panels) shows its columns and rows whole.
            const bool fixedWidth = grid->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
            const bool fixedHeight = grid->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
            for (int r = 0; fixedHeight && r < model->rowCount(); ++r) {
                QString row;
                for (int c = 0; c < model->columnCount(); ++c)
                    if (!grid->isColumnHidden(c)) row += model->index(r, c).data().toString();
                if (grid->isRowHidden(r) || row.trimmed().isEmpty()) continue;
                EXPECT_LE(grid->rowViewportPosition(r) + grid->rowHeight(r), grid->viewport()->height())
                    << grid->objectName().toStdString() << " row " << r << " runs past the grid: " << row.toStdString();
            }
            for (int c = 0; c < model->columnCount(); ++c) {
                if (grid->isColumnHidden(c) || grid->columnWidth(c) <= 0) continue;
                if (fixedWidth) {
                    EXPECT_LE(grid->columnViewportPosition(c) + grid->columnWidth(c), grid->viewport()->width())
                        << grid->objectName().toStdString() << " column " << c << " runs past the grid";
                }
                int need = grid->horizontalHeader()->isHidden() ? 0 : grid->horizontalHeader()->sectionSizeHint(c);
                QString widest = model->headerData(c, Qt::Horizontal).toString();
                for (int r = 0; r < std::min(model->rowCount(), 400); ++r) {
                    if (grid->isRowHidden(r) || grid->columnSpan(r, c) > 1) continue;
                    QStyleOptionViewItem option;
                    option.initFrom(grid->viewport());
                    const QModelIndex index = model->index(r, c);
                    const QString text = model->data(index).toString();
                    auto* adv = qobject_cast<TAdvStringGrid*>(grid);
                    if (adv && adv->HtmlCells() && text.startsWith(QStringLiteral("<body>"))) {
                        ExpectHtmlCellFits(*grid, index, text);
                        continue;
                    }
                    const int w = grid->itemDelegateForIndex(index)->sizeHint(option, index).width();
                    if (w > need) {
                        need = w;
                        widest = model->data(index).toString();
                    }
                }
                EXPECT_GE(grid->columnWidth(c), need)
                    << grid->objectName().toStdString() << " column " << c << ": " << widest.toStdString();
            }
        }
    }

    // The same on every page of the window's tabs.
    static void ExpectNoCutTextOnEveryPage(QWidget* form)
    {
        ASSERT_NE(form, nullptr);
        const QList<QTabWidget*> tabs = form->findChildren<QTabWidget*>();
        ExpectNoCutText(form);
        for (QTabWidget* tab : tabs) {
            const int shown = tab->currentIndex();
            for (int i = 0; i < tab->count(); ++i) {
                if (i == shown || !tab->isTabEnabled(i)) continue;
                SCOPED_TRACE(tab->tabText(i).toStdString());
                tab->setCurrentIndex(i);
                QApplication::processEvents();
                ExpectNoCutText(tab->widget(i));
            }
            tab->setCurrentIndex(shown);
        }
    }

    TTempProgramFolder Root;
    TMainWindowFixture Fixture{TDataServicePresence::Absent, TDataServicePresence::Absent};
};

} // namespace

namespace {

// Every shown label, button, tick box and edit box of a window holds its whole text:
// wide enough for the text beside its frame or indicator, high enough for a line.
void ExpectWholeTexts(QWidget* window)
{
    ASSERT_NE(window, nullptr);
    SCOPED_TRACE(window->objectName().toStdString());
    // As the user sees it: once the layouts have followed the last texts set.
    QApplication::processEvents();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->width() <= 0) continue;
        // The cells of a view are the view's to check, all but labels shown in its cells.
        bool inView = false;
        for (QWidget* p = w->parentWidget(); p && p != window && !inView; p = p->parentWidget())
            inView = qobject_cast<QAbstractItemView*>(p) != nullptr;
        if (inView && !qobject_cast<QLabel*>(w)) continue;
        const QFontMetrics fm = w->fontMetrics();
        QStyle* style = w->style();
        const std::string name = w->objectName().toStdString();
        auto fits = [&](const QString& text, int frame, QSize room) {
            if (text.isEmpty()) return;
            EXPECT_LE(fm.horizontalAdvance(text) + frame, room.width())
                << name << " cut at the side: " << text.toStdString();
            EXPECT_LE(fm.height(), room.height()) << name << " cut at the top: " << text.toStdString();
        };
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
            const QRect room = label->contentsRect().marginsRemoved(
                QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
            if (label->wordWrap() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) {
                QTextDocument doc;
                doc.setDefaultFont(label->font());
                doc.setDocumentMargin(0);
                doc.setHtml(label->text());
                if (!label->wordWrap()) {
                    EXPECT_LE(static_cast<int>(doc.idealWidth()), room.width())
                        << name << " cut at the side: " << label->text().toStdString();
                }
                doc.setTextWidth(room.width());
                EXPECT_LE(static_cast<int>(doc.size().height()), room.height())
                    << name << " cut at the bottom: " << label->text().toStdString();
            } else {
                QString text = label->text();
                text.remove(QLatin1Char('&'));
                const QSize need = fm.size(0, text);
                EXPECT_LE(need.width(), room.width()) << name << " cut at the side: " << text.toStdString();
                EXPECT_LE(need.height(), room.height()) << name << " cut at the bottom: " << text.toStdString();
            }
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            fits(box->text().remove(QLatin1Char('&')),
                 style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                     style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box),
                 box->size());
        } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            fits(radio->text().remove(QLatin1Char('&')),
                 style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio) +
                     style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, radio),
                 radio->size());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            fits(button->text().remove(QLatin1Char('&')), 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth),
                 button->size());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // The edit box of a combo box is the combo box's.
            if (qobject_cast<QComboBox*>(edit->parentWidget())) continue;
            fits(edit->text(), 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4, edit->size());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            const QRect field =
                style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            fits(combo->currentText(), 0, field.size());
        }
    }
}

// Waits for the modal window of the given name while the caller's own modal loop runs,
// and answers it.
void AnswerModal(const char* name, std::function<void(QWidget*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, name, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QLatin1String(name)) return;
        timer->stop();
        timer->deleteLater();
        QApplication::processEvents();
        answer(modal);
    });
    timer->start();
}

} // namespace

TEST_F(ChildWindowsTest, RaceWindowsOpenInFrontAtTheirSizeAndTheirKeysWork)
{
    TfrmMain main;
    ShowMain(main);
    ASSERT_NE(frmMainManu, nullptr);
    ExpectInFront(main, frmMainManu, Design(349, 282));
    EXPECT_EQ(LiveKeys(main), QStringList());

    // 出馬表, the first day, the first race: the race list and the entry table.
    main.actFormSelectKaisaibiDenma->trigger();
    TfrmSelectKaisaibi* choice = Choice();
    ASSERT_NE(choice, nullptr);
    ASSERT_GE(choice->grdKaisaibi->RowCount(), 2);
    DoubleClickRow(*choice->grdKaisaibi, 1);
    GiveBackActivation(&main);
    TfrmRaceIchiran* list = CurrentRaceIchiran();
    ExpectInFront(main, list, {}, QSize(Config->FormRaceIchiranWidth, Config->FormRaceIchiranHeight));
    ExpectNoCutText(list);
    EXPECT_EQ(LiveKeys(main), QStringList());
    ASSERT_GE(list->grdList->RowCount(), 2);
    DoubleClickRow(*list->grdList, 1);
    QPointer<TfrmDenma> denma = frmDenma;
    ExpectInFront(main, denma, Design(1029, 663));
    ExpectNoCutTextOnEveryPage(denma);
    ExpectWholeTexts(denma);
    EXPECT_EQ(main.btnF[8]->text(), QStringLiteral("ﾚｰｽ結果"));
    EXPECT_TRUE(LiveKeys(main).endsWith(QStringLiteral("F11 買い目")));
    EXPECT_TRUE(LiveKeys(main).contains(QStringLiteral("F10 オッズ")));

    // Keys pressed where the user's focus is: in the entry table's grid.
    ClickInto(*denma->grdKihon);
    EXPECT_EQ(main.mdiArea->activeSubWindow(), FrameOf(denma));
    PressKey(Qt::Key_F10);
    QApplication::processEvents();
    ASSERT_NE(frmOdds, nullptr) << "F10 opened no odds view";
    ExpectInFront(main, frmOdds, Design(1192, 554));
    ExpectNoCutTextOnEveryPage(frmOdds);
    ExpectWholeTexts(frmOdds);
    EXPECT_EQ(main.btnF[9]->text(), QString()) << "the odds view has no F10";
    EXPECT_EQ(main.btnF[10]->text(), QStringLiteral("買い目"));

    // A click into the entry table gives its keys back; F11 opens the bet list.
    ClickInto(*denma->grdKihon);
    EXPECT_EQ(main.btnF[9]->text(), QStringLiteral("オッズ"));
    PressKey(Qt::Key_F11);
    QApplication::processEvents();
    ASSERT_NE(frmKaimeIchiran, nullptr) << "F11 opened no bet list";
    ExpectInFront(main, frmKaimeIchiran, Design(910, 607));
    ExpectNoCutText(frmKaimeIchiran);
    EXPECT_EQ(LiveKeys(main), QStringList());

    // 成績, the same day, the first race: the results view, whose keys are blank.
    main.actFormSelectKaisaibiSeiseki->trigger();
    choice = Choice();
    ASSERT_NE(choice, nullptr);
    DoubleClickRow(*choice->grdKaisaibi, 1);
    GiveBackActivation(&main);
    list = CurrentRaceIchiran();
    ExpectInFront(main, list, {}, QSize(Config->FormRaceIchiranWidth, Config->FormRaceIchiranHeight));
    DoubleClickRow(*list->grdList, 1);
    QPointer<TfrmSeiseki> seiseki = CurrentSeiseki();
    ExpectInFront(main, seiseki, Design(992, 758));
    ExpectNoCutTextOnEveryPage(seiseki);
    ExpectWholeTexts(seiseki);
    EXPECT_EQ(LiveKeys(main), QStringList());

    // A maximized window closed by F12: the start menu comes back at its size, and the
    // next window opens in front of it, not maximized.
    FrameOf(seiseki)->showMaximized();
    for (QMdiSubWindow* other : main.mdiArea->subWindowList())
        if (other != FrameOf(seiseki) && other->widget() != frmMainManu) other->close();
    FinishCloses();
    ASSERT_FALSE(seiseki.isNull());
    PressKey(Qt::Key_F12);
    FinishCloses();
    EXPECT_TRUE(seiseki.isNull()) << "F12 did not close the active child";
    EXPECT_FALSE(frmMainManu->SubWindow()->isMaximized());
    main.actFormKisyuIchiran->trigger();
    ExpectInFront(main, FindOpenForm(QStringLiteral("frmKisyuIchiran")), Design(1011, 608));
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().toStdString();
    main.close();
}

TEST_F(ChildWindowsTest, ListsAndProfilesOpenInFrontAtTheirSize)
{
    TfrmMain main;
    ShowMain(main);

    struct TList
    {
        QAction* Action;
        const char* Name;
        QSize Design;
        bool BlanksKeys; // the horse list leaves the keys as they are
    };
    const TList lists[] = {
        {main.actFormKyosobaIchiran, "frmKyosobaIchiran", Design(1011, 642), false},
        {main.actFormKisyuIchiran, "frmKisyuIchiran", Design(1011, 608), true},
        {main.actFormChokyosiIchiran, "frmChokyosiIchiran", Design(1011, 608), true},
        {main.actFormBanusiIchiran, "frmBanusiIchiran", Design(1011, 608), true},
        {main.actFormSeisansyaIchiran, "frmSeisansyaIchiran", Design(1011, 608), true},
        {main.actFormShushiKanri, "frmShushiKanri", Design(971, 579), true},
    };
    for (const TList& l : lists) {
        SCOPED_TRACE(l.Name);
        // Another window's keys first: a list that blanks them must do so when active.
        main.BindFunctionKey(3, main.actFormAbout);
        l.Action->trigger();
        QWidget* form = FindOpenForm(QString::fromLatin1(l.Name));
        ExpectInFront(main, form, l.Design);
        ExpectNoCutTextOnEveryPage(form);
        ExpectWholeTexts(form);
        if (l.BlanksKeys) EXPECT_EQ(LiveKeys(main), QStringList());
    }

    // A person list's first row opens the profile, in front of the list.
    struct TProfile
    {
        const char* List;
        const char* Profile;
        QSize Saved;
    };
    const TProfile profiles[] = {
        {"frmKisyuIchiran", "frmKisyuInfo", {Config->FormKisyuInfoWidth, Config->FormKisyuInfoHeight}},
        {"frmChokyosiIchiran", "frmChokyosiInfo", {Config->FormChokyosiInfoWidth, Config->FormChokyosiInfoHeight}},
        {"frmBanusiIchiran", "frmBanusiInfo", {Config->FormBanusiInfoWidth, Config->FormBanusiInfoHeight}},
        {"frmSeisansyaIchiran", "frmSeisansyaInfo", {Config->FormSeisansyaInfoWidth, Config->FormSeisansyaInfoHeight}},
    };
    for (const TProfile& p : profiles) {
        SCOPED_TRACE(p.Profile);
        auto* list = qobject_cast<TfrmIchiranBase*>(FindOpenForm(QString::fromLatin1(p.List)));
        ASSERT_NE(list, nullptr);
        ClickInto(*list->Grids[0]);
        ASSERT_GE(list->Grids[0]->RowCount(), 2) << "the sample has no row";
        DoubleClickRow(*list->Grids[0], 1);
        ExpectInFront(main, FindOpenForm(QString::fromLatin1(p.Profile)), {}, p.Saved);
        ExpectNoCutTextOnEveryPage(FindOpenForm(QString::fromLatin1(p.Profile)));
        ExpectWholeTexts(FindOpenForm(QString::fromLatin1(p.Profile)));
        EXPECT_EQ(LiveKeys(main), QStringList());
    }

    // The horse profile of a runner of the sample.
    const auto runners = Sample().FeedRecords("JV", "SE", '7');
    ASSERT_FALSE(runners.empty());
    const std::string ketto(RecSE::KettoNum.Of(runners[0]));
    ASSERT_TRUE(Openers::OpenHorseProfile(ketto, ketto.substr(0, 4), 0));
    ExpectInFront(main, FindOpenForm(QStringLiteral("frmKyosobaInfo")), {},
                  QSize(Config->FormKyosobaInfoWidth, Config->FormKyosobaInfoHeight));
    ExpectNoCutTextOnEveryPage(FindOpenForm(QStringLiteral("frmKyosobaInfo")));
    ExpectWholeTexts(FindOpenForm(QStringLiteral("frmKyosobaInfo")));
    main.close();
}

// With child windows opening maximised, a profile opened and closed by 閉じる keeps the
// size stored for it: the room's size is not the user's choice.
TEST_F(ChildWindowsTest, AMaximisedProfileKeepsItsStoredSize)
{
    struct TProfile
    {
        const char* Name;
        std::int32_t TConfig::*Width;
        std::int32_t TConfig::*Height;
        std::function<void(const std::string& runner)> Open;
    };
    const TProfile profiles[] = {
        {"frmKyosobaInfo", &TConfig::FormKyosobaInfoWidth, &TConfig::FormKyosobaInfoHeight,
         [](const std::string& se) {
             const std::string ketto(RecSE::KettoNum.Of(se));
             Openers::OpenHorseProfile(ketto, ketto.substr(0, 4), 0);
         }},
        {"frmKisyuInfo", &TConfig::FormKisyuInfoWidth, &TConfig::FormKisyuInfoHeight,
         [](const std::string& se) {
             Openers::OpenPersonProfile(Openers::TPerson::Kisyu, std::string(RecSE::KisyuCode.Of(se)), 0);
         }},
        {"frmBanusiInfo", &TConfig::FormBanusiInfoWidth, &TConfig::FormBanusiInfoHeight,
         [](const std::string& se) {
             Openers::OpenPersonProfile(Openers::TPerson::Banusi, std::string(RecSE::BanusiKey.Of(se)), 0);
         }},
    };
    {
        auto config = TMainWindowFixture::Stored();
        config->ChildFormMaximize = true;
        for (const TProfile& p : profiles) {
            (*config).*p.Width = 640;
            (*config).*p.Height = 480;
        }
        ASSERT_TRUE(config->SaveConfig());
    }
    TfrmMain main;
    ShowMain(main);
    const auto runners = Sample().FeedRecords("JV", "SE", '7');
    ASSERT_FALSE(runners.empty());
    for (const TProfile& p : profiles) {
        SCOPED_TRACE(p.Name);
        p.Open(runners[0]);
        QWidget* form = FindOpenForm(QString::fromLatin1(p.Name));
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(FrameOf(form)->isMaximized());
        auto* close = form->findChild<QPushButton*>(QStringLiteral("btnClose"));
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
        FinishCloses();
        EXPECT_FALSE(FindOpenForm(QString::fromLatin1(p.Name)));
        EXPECT_EQ(std::make_pair(Config->*p.Width, Config->*p.Height), std::make_pair(640, 480));
    }
    EXPECT_TRUE(Config->ChildFormMaximize);
    main.close();
}

// The footer of a person list counts the row the grid shows as current: the first row
// once a tab is filled (with or without its filter), a clicked row after a click.
TEST_F(ChildWindowsTest, APersonListsFooterCountsTheCurrentRow)
{
    TfrmMain main;
    ShowMain(main);
    for (QAction* action : {main.actFormKisyuIchiran, main.actFormChokyosiIchiran, main.actFormBanusiIchiran,
                            main.actFormSeisansyaIchiran}) {
        action->trigger();
        QApplication::processEvents();
        ASSERT_NE(main.mdiArea->activeSubWindow(), nullptr) << action->objectName().toStdString();
        auto* list = qobject_cast<TfrmIchiranBase*>(main.mdiArea->activeSubWindow()->widget());
        ASSERT_NE(list, nullptr) << action->objectName().toStdString();
        int shown = 0;
        for (int tab = 0; tab < 3; ++tab) {
            SCOPED_TRACE(list->objectName().toStdString() + " tab " + std::to_string(tab));
            list->pagMain->setCurrentIndex(tab);
            QApplication::processEvents();
            TAdvStringGrid& grid = *list->Grids[static_cast<std::size_t>(tab)];
            if (grid.RowCount() < 4) continue;
            ++shown;
            EXPECT_EQ(grid.Row(), 1);
            EXPECT_EQ(list->lblSelectRow->text(), QStringLiteral("1"));
            const QRect cell = grid.visualRect(grid.model()->index(2, grid.FixedCols()));
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
            QApplication::processEvents();
            EXPECT_EQ(grid.Row(), 3);
            EXPECT_EQ(list->lblSelectRow->text(), QStringLiteral("3"));
        }
        EXPECT_GT(shown, 0) << "the sample fills no tab of " << list->objectName().toStdString();
        main.mdiArea->activeSubWindow()->close();
        FinishCloses();
    }
    main.close();
}

TEST_F(ChildWindowsTest, AResultWindowThatFindsNothingLeavesNoEmptyFrame)
{
    TfrmMain main;
    ShowMain(main);
    const int before = static_cast<int>(main.mdiArea->subWindowList().size());

    main.actFormSankuSearch->trigger();
    auto* search = qobject_cast<TfrmSankuSearch*>(FindOpenForm(QStringLiteral("frmSankuSearch")));
    ASSERT_NE(search, nullptr);
    ASSERT_GT(search->cmbYear->count(), 0);
    search->cmbFatherName->setEditText(QStringLiteral("nobody"));
    QTest::mouseClick(search->btnSearch, Qt::LeftButton);
    FinishCloses();
    EXPECT_EQ(Boxes, std::vector<QString>{QStringLiteral("該当データがありません")});
    EXPECT_EQ(static_cast<int>(main.mdiArea->subWindowList().size()), before) << "an empty frame stays behind";
    for (QMdiSubWindow* frame : main.mdiArea->subWindowList())
        EXPECT_TRUE(frame->widget() && frame->widget()->isVisible()) << frame->windowTitle().toStdString();

    // The whole year: the result window, in front, every text shown.
    ASSERT_TRUE(search->isVisible());
    search->cmbFatherName->setEditText(QString());
    QTest::mouseClick(search->btnSearch, Qt::LeftButton);
    QApplication::processEvents();
    auto* data = qobject_cast<TfrmSankuData*>(FindOpenForm(QStringLiteral("frmSankuData")));
    ASSERT_NE(data, nullptr);
    ExpectInFront(main, data, {}, QSize(800, 600));
    ExpectNoCutTextOnEveryPage(data);
    ExpectWholeTexts(data);
    search->close();
    main.close();
}

// Every record of the file given the name in the field, as long as the field holds it.
void WriteNames(const std::string& path, std::size_t width, const TRecordField& field, const std::string& sjis)
{
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GE(bytes.size(), width) << path;
    std::string value = sjis.substr(0, field.Width);
    value.resize(field.Width, ' ');
    for (std::size_t at = 0; at + width <= bytes.size(); at += width)
        bytes.replace(at + field.Offset, field.Width, value);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The statistics result's tabs show every name whole, however long: a tab's name column
// is as wide as its widest name. The store's race names as long as their field holds and
// the three sires of every central horse nine full-width letters long (as wide as the
// result's own column of them lets a name be).
TEST_F(ChildWindowsTest, TheStatisticsTabsShowTheLongestNamesWhole)
{
    const std::string race = Utf8ToSjis("浦和ステークス記念大賞典");
    const std::string sire = Utf8ToSjis("ウレコオヴヌエテダ");
    WriteNames(GetRADatPath(), StoreWidth::RA, RecRA::Ryakusyo10, race);
    for (const TRecordField* f : {&RecUM::FatherName, &RecUM::FatherFatherName, &RecUM::MotherFatherName})
        WriteNames(GetUMDatPath(), StoreWidth::UM, *f, sire);
    TfrmMain main;
    QPointer<TfrmRaceResultData> result;
    ASSERT_NO_FATAL_FAILURE(ShowAndSearchSampleYear(main, result));
    EXPECT_EQ(result->grdRaceResultData->Cells(RaceResultCol::FatherName, 1), QString::fromStdString(SjisToUtf8(sire)));
    ExpectNoCutTextOnEveryPage(result);
    main.close();
}

// The result window's summary grids are made, and their totals counted, when their tab is
// first shown: a fresh window holds the detail grid alone, and a tab clicked makes its own.
TEST_F(ChildWindowsTest, AStatisticsTabMakesItsGridWhenFirstShown)
{
    TfrmMain main;
    QPointer<TfrmRaceResultData> result;
    ASSERT_NO_FATAL_FAILURE(ShowAndSearchSampleYear(main, result));
    EXPECT_EQ(result->pagRaceResult->currentIndex(), 0);
    EXPECT_TRUE(result->findChildren<TAdvStringGrid*>().isEmpty()) << "no summary grid before its tab shows";

    QTabBar* bar = result->pagRaceResult->tabBar();
    for (int tab : {1, 2}) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        QApplication::processEvents();
        ASSERT_EQ(result->pagRaceResult->currentIndex(), tab);
        const QList<TAdvStringGrid*> grids = result->findChildren<TAdvStringGrid*>();
        ASSERT_EQ(grids.size(), tab) << "one grid for each tab shown so far";
        TAdvStringGrid* made = nullptr;
        for (TAdvStringGrid* g : grids)
            if (result->pagRaceResult->widget(tab)->isAncestorOf(g)) made = g;
        ASSERT_NE(made, nullptr) << "tab " << tab << " holds its grid";
        EXPECT_TRUE(made->isVisible());
        EXPECT_GT(made->RowCount(), 1) << "its totals counted";
    }
    main.close();
}

// The statistics windows' column widths as the settings file holds them.
std::vector<std::string> StatisticsWidthLines()
{
    std::ifstream in(TMainWindowFixture::Stored()->IniFileName());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("FormRaceResultGrd") || line.starts_with("FormRaceResultMainCol")) lines.push_back(line);
    return lines;
}

// The statistics pages' column widths in Config, as "page.column=width".
std::vector<std::string> StatisticsPageWidths()
{
    std::vector<std::string> widths;
    for (size_t tab = 0; tab < std::size(Config->RaceResultGridWidths); ++tab)
        for (size_t col = 0; col < std::size(Config->RaceResultGridWidths[tab]); ++col)
            widths.push_back(std::to_string(tab) + "." + std::to_string(col) + "=" +
                             std::to_string(Config->RaceResultGridWidths[tab][col]));
    return widths;
}

// The entries of a list that differ from the ones in the same place before.
std::vector<std::string> Changed(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    std::vector<std::string> changed;
    for (size_t i = 0; i < after.size(); ++i)
        if (i >= before.size() || before[i] != after[i]) changed.push_back(after[i]);
    return changed;
}

// Turning a statistics result's pages by keys stores no width: the widths the window fits to
// the texts or gives a column by itself (the course names', the going's) are shown, not
// stored. A column the user drags wider is stored.
TEST_F(ChildWindowsTest, TurningTheStatisticsPagesStoresOnlyTheWidthsTheUserDrags)
{
    using namespace RaceResult;
    {
        auto config = TMainWindowFixture::Stored();
        config->FormRaceResultMainColBabaWidth = 55; // a run shows 40
        ASSERT_TRUE(config->SaveConfig());
    }
    const std::vector<std::string> stored = StatisticsWidthLines();
    ASSERT_FALSE(stored.empty());
    TfrmMain main;
    QPointer<TfrmRaceResultData> result;
    ASSERT_NO_FATAL_FAILURE(ShowAndSearchSampleYear(main, result));
    const std::vector<std::string> widths = StatisticsPageWidths();

    // Every page turned by Ctrl+PageDown, round to the first.
    ASSERT_NO_FATAL_FAILURE(GiveBackActivation(&main));
    ASSERT_TRUE(result->pagRaceResult->isAncestorOf(QApplication::focusWidget())) << "the keyboard is elsewhere";
    std::set<int> seen;
    do {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        FinishCloses();
        // The progress shown while a page counts gives the activation back as it closes.
        ASSERT_NO_FATAL_FAILURE(WindowManagerActivates(main));
        seen.insert(result->pagRaceResult->currentIndex());
    } while (result->pagRaceResult->currentIndex() != 0 && seen.size() <= static_cast<size_t>(RaceResultTabCount));
    EXPECT_EQ(result->pagRaceResult->currentIndex(), 0);
    EXPECT_TRUE(seen.contains(TabRank) && seen.contains(TabCourse) && seen.contains(TabKisyu));

    // A drag of the jockey column's right edge.
    result->pagRaceResult->setCurrentIndex(TabKisyu);
    QApplication::processEvents();
    TAdvStringGrid* jockeys = result->GridList(TabKisyu);
    QHeaderView* header = jockeys->horizontalHeader();
    const int edge = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
    const int y = header->height() / 2;
    const int before = jockeys->ColWidths(0);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 40, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, y));
    const std::string dragged = std::to_string(jockeys->ColWidths(0));
    EXPECT_GT(jockeys->ColWidths(0), before);
    QTest::mouseClick(result->btnClose, Qt::LeftButton);
    FinishCloses();
    EXPECT_EQ(Changed(widths, StatisticsPageWidths()), std::vector<std::string>{"15.0=" + dragged});
    main.close();
    EXPECT_EQ(Changed(stored, StatisticsWidthLines()),
              std::vector<std::string>{"FormRaceResultGrdKisyuColKisyuWidth=" + dragged});
}

// Closing a statistics window while its own work lets messages run: the close waits
// for the work (which stops at its next row) instead of freeing the rows it reads.
TEST_F(ChildWindowsTest, AStatisticsWindowClosedDuringItsWorkClosesAfterIt)
{
    TfrmMain main;
    ShowMain(main);

    struct TWork
    {
        const char* Name;
        std::function<void(TfrmRaceResultData&)> Start;
    };
    const TWork works[] = {
        {"前走表示", [](TfrmRaceResultData& w) { QTest::mouseClick(w.btnShowZenso, Qt::LeftButton); }},
        {"選択行抽出",
         [](TfrmRaceResultData& w) {
             w.grdRaceResultData->SelectRows(1, w.RowCount() - 1);
             QTest::mouseClick(w.btnExtractSelectRow, Qt::LeftButton);
         }},
        {"集計の絞り込み",
         [](TfrmRaceResultData& w) {
             w.pagRaceResult->setCurrentIndex(1);
             DoubleClickRow(*w.GridList(1), 1);
         }},
    };
    for (const TWork& work : works) {
        SCOPED_TRACE(work.Name);
        QPointer<TfrmRaceResultData> result;
        ASSERT_NE(SearchSampleYear(main, result), nullptr);
        ASSERT_NE(result, nullptr);
        ASSERT_GT(result->RowCount(), 2);
        ExpectInFront(main, result, {}, QSize(Config->FormRaceResultDataWidth, Config->FormRaceResultDataHeight));
        EXPECT_EQ(LiveKeys(main), QStringList());
        if (&work == &works[0]) {
            ExpectNoCutTextOnEveryPage(result);
            ExpectWholeTexts(result);
        }

        // The user's close arrives while the work lets messages run.
        int yields = 0;
        result->SetYieldHook([&] {
            if (++yields == 2 && result) FrameOf(result)->close();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        work.Start(*result);
        FinishCloses();
        EXPECT_GE(yields, 2) << "the work let no messages run";
        EXPECT_TRUE(result.isNull()) << "the window did not close once its work ended";
        for (QMdiSubWindow* frame : main.mdiArea->subWindowList())
            if (qobject_cast<TfrmRaceResultData*>(frame->widget())) frame->close();
        FinishCloses();
    }
    main.close();
}

// Closing the check-type window while its warning box is open: the box goes first,
// then the window.
TEST_F(ChildWindowsTest, ACheckTypeWindowClosedOverItsBoxClosesTheBoxFirst)
{
    TfrmMain main;
    ShowMain(main);
    RemoveMessageBoxHandlers();
    SetMessageBoxInterceptor(nullptr);

    main.actFormCheckTypeTouroku->trigger();
    QPointer<TfrmCheckTypeTouroku> form;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TfrmCheckTypeTouroku*>(w); f && f->isVisible()) form = f;
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowIcon().cacheKey(), main.windowIcon().cacheKey());
    QPointer<QWidget> box;
    bool shown = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            box = open;
            shown = true;
            form->close();
        }
    });
    poll.start();
    // An empty name is refused with a warning box.
    form->edtCheckTypeName->clear();
    QTest::mouseClick(form->btnAdd, Qt::LeftButton);
    FinishCloses();
    EXPECT_TRUE(shown) << "no box was shown";
    EXPECT_TRUE(box.isNull());
    EXPECT_TRUE(form.isNull() || !form->isVisible()) << "the window stayed open";
    main.close();
}

// The check-type window from the main menu, closed by 閉じる: a list the user did not
// change leaves the file as it was (or absent); a change writes it whole, CP932 with CR LF.
TEST_F(ChildWindowsTest, TheCheckTypesAreWrittenOnlyWhenTheUserChangedThem)
{
    TfrmMain main;
    ShowMain(main);
    const std::string path = GetCheckTypeDatPath();
    const std::string lf = Utf8ToSjis("001,先行\n002,差し"); // edited elsewhere: LF, no last line end
    const QString nige = QStringLiteral("逃げ");
    struct TCase
    {
        const char* What;
        std::optional<std::string> Before;
        std::vector<QString> Added, Deleted;
        std::optional<std::string> After; // none: no file
    };
    const TCase cases[] = {
        {"no file, no change", std::nullopt, {}, {}, std::nullopt},
        {"LF ends, no change", lf, {}, {}, lf},
        {"no file, a type added and deleted", std::nullopt, {nige}, {nige}, std::nullopt},
        {"LF ends, a type added", lf, {nige}, {}, Utf8ToSjis("001,先行\r\n002,差し\r\n003,逃げ\r\n")},
        {"no file, a type added", std::nullopt, {QStringLiteral("追込")}, {}, Utf8ToSjis("001,追込\r\n")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove(path);
        if (c.Before) {
            fs::create_directories(fs::path(path).parent_path());
            WriteFileBytes(path, *c.Before);
        }
        // From the options menu, by its keys where the program put the keyboard.
        ASSERT_NO_FATAL_FAILURE(WindowManagerActivates(main));
        ASSERT_NO_FATAL_FAILURE(ChooseMenuItem(Qt::Key_O, [](QAction* item) {
            return item->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("チェックタイプ登録"));
        }));
        QPointer<TfrmCheckTypeTouroku> form =
            qobject_cast<TfrmCheckTypeTouroku*>(FindOpenForm(QStringLiteral("frmCheckTypeTouroku")));
        ASSERT_NE(form, nullptr);
        ASSERT_NO_FATAL_FAILURE(GiveBackActivation(form));
        for (const QString& name : c.Added) {
            QTest::mouseClick(form->edtCheckTypeName, Qt::LeftButton);
            ASSERT_EQ(QApplication::focusWidget(), form->edtCheckTypeName);
            // Japanese comes from the input method, as its conversion is committed.
            QInputMethodEvent typed;
            typed.setCommitString(name);
            QApplication::sendEvent(QApplication::focusWidget(), &typed);
            QTest::mouseClick(form->btnAdd, Qt::LeftButton);
        }
        for (const QString& name : c.Deleted) {
            int row = 1;
            while (row < form->grdCat->RowCount() && form->grdCat->Cells(1, row) != name)
                ++row;
            ASSERT_LT(row, form->grdCat->RowCount()) << "no row of the type added";
            TAdvStringGrid& grid = *form->grdCat;
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                              grid.visualRect(grid.model()->index(row - grid.FixedRows(), 1)).center());
            ASSERT_EQ(grid.Row(), row);
            QTest::mouseClick(form->btnDelete, Qt::LeftButton);
        }
        QTest::mouseClick(form->btnClose, Qt::LeftButton);
        FinishCloses();
        EXPECT_TRUE(form.isNull() || !form->isVisible()) << "the window stayed open";
        EXPECT_EQ(fs::exists(path), c.After.has_value());
        if (c.After) EXPECT_EQ(ReadFileBytes(path), *c.After);
    }
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().toStdString();
    main.close();
}

// The windows over the main window (searches, the racing-day choice, the check types):
// the program's icon, every text shown; a race search's hits come in front.
TEST_F(ChildWindowsTest, SearchWindowsShowEveryTextAndTheirHitsComeInFront)
{
    TfrmMain main;
    ShowMain(main);

    const TMenuWindow windows[] = {
        {main.actFormSelectKaisaibiDenma, "frmSelectKaisaibi"},
        {main.actFormRaceResultSearch, "frmRaceResultSearch"},
        {main.actFormSankuSearch, "frmSankuSearch"},
        {main.actFormCheckTypeTouroku, "frmCheckTypeTouroku"},
        {main.actFormRaceSearch, "frmRaceSearch"},
    };
    for (const TMenuWindow& w : windows) {
        SCOPED_TRACE(w.Name);
        w.Action->trigger();
        QApplication::processEvents();
        QWidget* form = FindOpenForm(QString::fromLatin1(w.Name));
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowIcon().cacheKey(), main.windowIcon().cacheKey()) << "not the program's icon";
        EXPECT_GE(form->width(), form->minimumSizeHint().width()) << "cut at the right";
        EXPECT_GE(form->height(), form->minimumSizeHint().height()) << "cut at the bottom";
        ExpectNoCutText(form);
        ExpectWholeTexts(form);
        // The check types' names take the list's whole width.
        if (auto* types = form->findChild<TAdvStringGrid*>(QStringLiteral("grdCat")))
            EXPECT_NEAR(types->columnWidth(1), types->viewport()->width(), 2) << "the name column is not the list's";
        Screenshot(form, QString::fromLatin1(w.Name));
        if (w.Action != main.actFormRaceSearch) form->close();
    }

    // The race search of the sample's year: its list, filled, in front of the start menu.
    auto* search = qobject_cast<TfrmRaceSearch*>(FindOpenForm(QStringLiteral("frmRaceSearch")));
    ASSERT_NE(search, nullptr);
    search->edtYear1->setText(QStringLiteral("2024"));
    QTest::mouseClick(search->btnRaceBrowseShow, Qt::LeftButton);
    QApplication::processEvents();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QApplication::processEvents();
    TfrmRaceIchiran* list = CurrentRaceIchiran();
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->grdList->RowCount(), 1);
    ExpectInFront(main, list, {}, QSize(Config->FormRaceIchiranWidth, Config->FormRaceIchiranHeight));
    ExpectNoCutText(list);
    if (FindOpenForm(QStringLiteral("frmRaceSearch"))) FindOpenForm(QStringLiteral("frmRaceSearch"))->close();
    main.close();
}

namespace {

// Every shown tick box of a dialog holds its whole text beside its indicator, inside its
// group, and no two boxes of a group overlap.
void ExpectWholeCaptions(QWidget* dialog)
{
    for (QWidget* parent : dialog->findChildren<QWidget*>()) {
        std::vector<QCheckBox*> boxes;
        for (QCheckBox* box : parent->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly))
            if (box->isVisibleTo(dialog)) boxes.push_back(box);
        for (size_t i = 0; i < boxes.size(); ++i) {
            QCheckBox* box = boxes[i];
            SCOPED_TRACE(box->text().toStdString());
            const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                                  box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
            EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()) + indicator, box->width()) << "text cut";
            EXPECT_TRUE(parent->rect().contains(box->geometry())) << "runs past its group";
            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(box->geometry().intersects(boxes[j]->geometry()))
                    << "overlaps " << boxes[j]->text().toStdString();
        }
        if (parent->parentWidget() && parent->isVisibleTo(dialog)) {
            EXPECT_TRUE(parent->parentWidget()->rect().contains(parent->geometry()))
                << parent->objectName().toStdString() << " runs past its window";
        }
    }
}

} // namespace

// The dialogs opened over a search window, as the user opens them: every text whole, in
// every arrangement the dialog takes.
TEST_F(ChildWindowsTest, DialogsOverTheSearchesShowEveryTextWhole)
{
    TfrmMain main;
    ShowMain(main);

    main.actFormRaceSearch->trigger();
    QApplication::processEvents();
    auto* search = qobject_cast<TfrmRaceSearch*>(FindOpenForm(QStringLiteral("frmRaceSearch")));
    ASSERT_NE(search, nullptr);

    struct TDialog
    {
        QPushButton* Button;
        const char* Name;
    };
    const TDialog dialogs[] = {
        {search->btnFukusuJoSentaku, "frmFukusuJoSentaku"},
    };
    for (const TDialog& d : dialogs) {
        SCOPED_TRACE(d.Name);
        ASSERT_TRUE(d.Button->isEnabled());
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || dialog->objectName() != QLatin1String(d.Name)) return;
            seen = true;
            EXPECT_EQ(dialog->windowIcon().cacheKey(), main.windowIcon().cacheKey()) << "not the program's icon";
            // Each arrangement of the dialog (a choice list changes which groups show).
            auto* choice = dialog->findChild<QComboBox*>();
            const int arrangements = choice ? choice->count() : 1;
            for (int a = 0; a < arrangements; ++a) {
                if (choice) choice->setCurrentIndex(a);
                QApplication::processEvents();
                SCOPED_TRACE(choice ? choice->currentText().toStdString() : std::string());
                ExpectWholeCaptions(dialog);
                ExpectWholeTexts(dialog);
                // The window's own controls and groups lie side by side, not over each other
                // (groups may share a frame line).
                QList<QWidget*> parts;
                for (QWidget* part : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (part->isVisibleTo(dialog) && !part->isWindow()) parts << part;
                for (int i = 0; i < parts.size(); ++i)
                    for (int j = i + 1; j < parts.size(); ++j) {
                        const QRect both = parts[i]->geometry() & parts[j]->geometry();
                        EXPECT_FALSE(both.width() > 1 && both.height() > 1)
                            << parts[i]->objectName().toStdString() << " over " << parts[j]->objectName().toStdString();
                    }
            }
            if (choice) choice->setCurrentIndex(0);
            QApplication::processEvents();
            Screenshot(dialog, QString::fromLatin1(d.Name));
            qobject_cast<QDialog*>(dialog)->reject();
        });
        QTest::mouseClick(d.Button, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(seen) << "the dialog did not open";
    }
    search->close();
    main.close();
}

// The entry table's keys after its results view took the focus: a click back into the
// entry table's grid gives F10 and F11 back to the entry table's race.
TEST_F(ChildWindowsTest, TheEntryTableKeysActForItAfterItsResultsView)
{
    TfrmMain main;
    ShowMain(main);

    // A race of the sample with its results: the entry table through the opener.
    const auto runners = Sample().FeedRecords("JV", "SE", '7');
    ASSERT_FALSE(runners.empty());
    Openers::OpenDenma(std::string(RecSE::Date.Of(runners[0])), std::string(RecSE::JyoCD.Of(runners[0])),
                       std::string(RecSE::RaceNum.Of(runners[0])));
    QPointer<TfrmDenma> denma = frmDenma;
    ASSERT_NE(denma, nullptr);
    ExpectInFront(main, denma, Design(1029, 663));
    // "出馬表・中山1R": the course and the race number, as every window of the race names it.
    const QRegularExpressionMatch title =
        QRegularExpression(QStringLiteral("・(\\D+?)(\\d+)R$")).match(denma->windowTitle());
    ASSERT_TRUE(title.hasMatch()) << denma->windowTitle().toStdString();
    const QRegularExpression race(title.captured(1) + QStringLiteral("(.*\\D)?") + title.captured(2) + "R");

    ClickInto(*denma->grdKihon);
    ASSERT_TRUE(main.btnF[8]->isEnabled()) << "the race has no results key";
    PressKey(Qt::Key_F9);
    QPointer<TfrmSeiseki> seiseki = CurrentSeiseki();
    ASSERT_NE(seiseki, nullptr) << "F9 opened no results view";
    ExpectInFront(main, seiseki, Design(992, 758));
    EXPECT_EQ(LiveKeys(main), QStringList());

    struct TKey
    {
        Qt::Key Key;
        const char* Caption;
        std::function<QWidget*()> Opened;
    };
    const TKey keys[] = {
        {Qt::Key_F11, "買い目", [] { return static_cast<QWidget*>(frmKaimeIchiran); }},
        {Qt::Key_F10, "オッズ", [] { return static_cast<QWidget*>(frmOdds); }},
    };
    for (const TKey& k : keys) {
        SCOPED_TRACE(k.Caption);
        // The results view in front again, then a click into the entry table.
        ASSERT_FALSE(seiseki.isNull());
        main.mdiArea->setActiveSubWindow(FrameOf(seiseki));
        QApplication::processEvents();
        EXPECT_EQ(LiveKeys(main), QStringList());
        ClickInto(*denma->grdKihon);
        EXPECT_EQ(main.mdiArea->activeSubWindow(), FrameOf(denma));
        EXPECT_EQ(main.btnF[k.Key - Qt::Key_F1]->text(), QString::fromUtf8(k.Caption));
        PressKey(k.Key);
        QWidget* opened = k.Opened();
        ASSERT_NE(opened, nullptr) << "the key opened nothing";
        EXPECT_TRUE(race.match(opened->windowTitle()).hasMatch()) << opened->windowTitle().toStdString();
        EXPECT_EQ(main.mdiArea->activeSubWindow(), FrameOf(opened)) << "the key's window is not in front";
    }
    main.close();
}

// The entry table in the main window of a first start (841 x 719 in this machine's fonts):
// its header's lines whole, the prize line too, for the sample's races of every kind.
TEST_F(ChildWindowsTest, TheEntryTableHeaderIsWholeInTheFirstStartsMainWindow)
{
    auto config = TMainWindowFixture::Stored();
    config->FormMainWidth = 841;
    config->FormMainHeight = 719;
    config->SaveConfig();
    TfrmMain main;
    ShowMain(main);
    std::set<std::string> races;
    for (const std::string& r : Sample().FeedRecords("JV", "RA", '7'))
        races.insert(r.substr(11, 8) + r.substr(19, 2) + r.substr(25, 2));
    ASSERT_FALSE(races.empty());
    int shown = 0;
    for (const std::string& key : races) {
        if (shown == 40) break;
        Openers::OpenDenma(key.substr(0, 8), key.substr(8, 2), key.substr(10, 2));
        QPointer<TfrmDenma> denma = frmDenma;
        ASSERT_NE(denma, nullptr) << key;
        QApplication::processEvents();
        const QLabel* prize = denma->findChild<QLabel*>(QStringLiteral("lblHonsyokin"));
        ASSERT_NE(prize, nullptr);
        if (prize->text().isEmpty()) continue;
        ++shown;
        SCOPED_TRACE(prize->text().toStdString());
        QWidget* header = prize->parentWidget();
        EXPECT_LE(prize->geometry().right(), header->width()) << "the prize line runs past the header";
        EXPECT_GE(prize->width(), prize->fontMetrics().horizontalAdvance(prize->text())) << "the prize line is cut";
        ExpectWholeTexts(header);
        if (HasFailure()) break;
    }
    EXPECT_GT(shown, 0) << "no race of the sample shows its prizes";
    main.close();
}

namespace {

// A window over the main window as the user meets it: centred on the main window as far
// as the screen's available room lets it, and wholly inside that room.
// A window at least its design size, as far as the screen's room allows: a larger one
// is fitted to the room, its controls scrolling.
void ExpectDesignSizeWithinScreen(const QWidget* window, QSize design)
{
    const QRect room = window->screen()->availableGeometry();
    const QSize frame = window->frameGeometry().size() - window->size();
    EXPECT_GE(window->width(), std::min(design.width(), room.width() - frame.width())) << "narrower than designed";
    EXPECT_GE(window->height(), std::min(design.height(), room.height() - frame.height())) << "lower than designed";
    EXPECT_TRUE(room.contains(window->frameGeometry())) << "beyond the screen";
}

void ExpectCentredOnMain(const TfrmMain& main, const QWidget* window)
{
    ASSERT_NE(window, nullptr);
    SCOPED_TRACE(window->objectName().toStdString());
    const QRect room = main.screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(room.contains(frame)) << "beyond the screen: " << frame.x() << "," << frame.y() << " " << frame.width()
                                      << " x " << frame.height();
    const QPoint centre = main.frameGeometry().center();
    const int x = std::clamp(centre.x() - frame.width() / 2, room.left(), room.right() + 1 - frame.width());
    const int y = std::clamp(centre.y() - frame.height() / 2, room.top(), room.bottom() + 1 - frame.height());
    EXPECT_NEAR(frame.x(), x, 2) << "not centred on the main window";
    EXPECT_NEAR(frame.y(), y, 2) << "not centred on the main window";
}

} // namespace

// The other windows of the main menu and the dialogs of the bets and the check marks,
// opened as the user opens them: in front at their size, every text whole.
TEST_F(ChildWindowsTest, MoreWindowsOpenInFrontAtTheirSizeWithEveryTextWhole)
{
    // Two check types and horses of the sample under them.
    const auto runners = Sample().FeedRecords("JV", "SE", '7');
    ASSERT_GE(runners.size(), 3u);
    WriteCheckFiles(runners);

    TfrmMain main;
    ShowMain(main);

    struct TList
    {
        QAction* Action;
        const char* Name;
        const char* Grid;
        QSize Design;
        QSize Saved;
    };
    const QSize checkSaved(Config->FormShowCheckWidth, Config->FormShowCheckHeight);
    const TList lists[] = {
        {main.actFormShowCheck, "frmShowCheck", "grdCheckUma", {}, checkSaved},
        {main.actFormNosiIchiran, "frmNosiIchiran", "grdMain", Design(1142, 642), {}},
        {main.actFormHanroIchiran, "frmHanroIchiran", "grdMain", Design(1142, 642), {}},
    };
    for (const TList& l : lists) {
        SCOPED_TRACE(l.Name);
        main.BindFunctionKey(3, main.actFormAbout);
        l.Action->trigger();
        QApplication::processEvents();
        QWidget* form = FindOpenForm(QString::fromLatin1(l.Name));
        ASSERT_NE(form, nullptr);
        // The ability tests of the sample's year: the newest year of the box.
        if (auto* year = form->findChild<QComboBox*>(QStringLiteral("cmbYear"));
            year && l.Action == main.actFormNosiIchiran) {
            ASSERT_GT(year->count(), 1);
            year->setFocus();
            QTest::keyClick(year, Qt::Key_Down);
            QApplication::processEvents();
        }
        auto* grid = form->findChild<TAdvStringGrid*>(QString::fromLatin1(l.Grid));
        ASSERT_NE(grid, nullptr);
        EXPECT_GT(grid->RowCount(), 2) << "the list shows nothing";
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().toStdString();
        ExpectInFront(main, form, l.Design, l.Saved);
        ExpectNoCutTextOnEveryPage(form);
        ExpectWholeTexts(form);
        EXPECT_EQ(LiveKeys(main), QStringList());
    }

    // A horse profile's check button: the registration dialog over the main window.
    const std::string ketto(RecSE::KettoNum.Of(runners[0]));
    ASSERT_TRUE(Openers::OpenHorseProfile(ketto, ketto.substr(0, 4), 0));
    auto* profile = qobject_cast<TfrmKyosobaInfo*>(FindOpenForm(QStringLiteral("frmKyosobaInfo")));
    ASSERT_NE(profile, nullptr);
    ExpectWholeTexts(profile);
    bool registration = false;
    AnswerModal("frmCheckUmaTouroku", [&](QWidget* dialog) {
        registration = true;
        EXPECT_EQ(dialog->windowIcon().cacheKey(), main.windowIcon().cacheKey()) << "not the program's icon";
        EXPECT_EQ(dialog->findChild<QListWidget*>()->count(), 2);
        ExpectWholeTexts(dialog);
        Screenshot(dialog, dialog->objectName());
        qobject_cast<QDialog*>(dialog)->reject();
    });
    QTest::mouseClick(profile->btnCheckUmaTouroku, Qt::LeftButton);
    EXPECT_TRUE(registration) << "no registration dialog";

    // The bet list of a race (F11 at the entry table), then its bet input and, after OK,
    // the stake input, as a double click on the first bet's cell opens them.
    Openers::OpenDenma(std::string(RecSE::Date.Of(runners[0])), std::string(RecSE::JyoCD.Of(runners[0])),
                       std::string(RecSE::RaceNum.Of(runners[0])));
    ASSERT_NE(frmDenma, nullptr);
    ClickInto(*frmDenma->grdKihon);
    PressKey(Qt::Key_F11);
    ASSERT_NE(frmKaimeIchiran, nullptr);
    ExpectWholeTexts(frmKaimeIchiran);
    QStringList seen;
    AnswerModal("frmKaimeInput", [&](QWidget* dialog) {
        seen << dialog->objectName();
        EXPECT_EQ(dialog->windowIcon().cacheKey(), main.windowIcon().cacheKey()) << "not the program's icon";
        ExpectDesignSizeWithinScreen(dialog, Design(829, 397));
        auto* input = qobject_cast<TfrmKaimeInput*>(dialog);
        // 単勝, the first number.
        QTest::mouseClick(input->grpKakeshiki->button(0), Qt::LeftButton);
        QApplication::processEvents();
        QTest::mouseClick(input->BanToggle[1][1], Qt::LeftButton);
        QApplication::processEvents();
        ExpectWholeTexts(dialog);
        Screenshot(dialog, dialog->objectName());
        AnswerModal("frmKingakuInput", [&](QWidget* stake) {
            seen << stake->objectName();
            EXPECT_EQ(stake->windowIcon().cacheKey(), main.windowIcon().cacheKey()) << "not the program's icon";
            ExpectDesignSizeWithinScreen(stake, Design(406, 277));
            ExpectCentredOnMain(main, stake);
            ExpectWholeTexts(stake);
            Screenshot(stake, stake->objectName());
            qobject_cast<QDialog*>(stake)->reject();
        });
        QTest::mouseClick(input->Button1, Qt::LeftButton);
    });
    TAdvStringGrid* bets = frmKaimeIchiran->grdKaime;
    const QPoint at =
        bets->visualRect(bets->model()->index(1 - bets->FixedRows(), TfrmKaimeIchiran::ColKaime)).center();
    QTest::mouseClick(bets->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(bets->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(bets->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(seen, QStringList({QStringLiteral("frmKaimeInput"), QStringLiteral("frmKingakuInput")}));

    // The predicted odds: a window over the main window.
    main.actFormYosoOdds->trigger();
    QApplication::processEvents();
    QWidget* yoso = FindOpenForm(QStringLiteral("frmYosoOdds"));
    ASSERT_NE(yoso, nullptr);
    EXPECT_EQ(yoso->windowIcon().cacheKey(), main.windowIcon().cacheKey()) << "not the program's icon";
    ExpectDesignSizeWithinScreen(yoso, Design(474, 285));
    ExpectWholeTexts(yoso);
    Screenshot(yoso, yoso->objectName());
    yoso->close();
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().toStdString();
    main.close();
}

// The import windows' setup pages, opened from the main menu: every text whole, the
// setup outline's heading included.
TEST_F(ChildWindowsTest, TheImportWindowsShowTheirSetupPagesWhole)
{
    // The local service's window needs its control.
    DataServiceFactory::SetPresence(TFeedService::NV, TDataServicePresence::Present);
    TfrmMain main;
    ShowMain(main);
    const TMenuWindow windows[] = {
        {main.actFormJVLinkSimpleSetup, "frmJVLink"},
        {main.actFormNVLinkSimpleSetup, "frmNVLink"},
    };
    for (const TMenuWindow& w : windows) {
        SCOPED_TRACE(w.Name);
        ASSERT_TRUE(w.Action->isEnabled());
        bool seen = false;
        AnswerModal(w.Name, [&](QWidget* dialog) {
            seen = true;
            EXPECT_EQ(dialog->windowIcon().cacheKey(), main.windowIcon().cacheKey()) << "not the program's icon";
            auto* page = dialog->findChild<QWidget*>(QStringLiteral("tabSimpleSetup"));
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(page->isVisible()) << "the setup page is not shown";
            ExpectDesignSizeWithinScreen(dialog, Design(679, 581));
            ExpectWholeTexts(dialog);
            // The outline's columns side by side inside the page.
            for (auto* outline : page->findChildren<QTableWidget*>())
                EXPECT_EQ(outline->horizontalScrollBar()->maximum(), 0) << "the outline runs past its box";
            Screenshot(dialog, QString::fromLatin1(w.Name) + QStringLiteral("-SimpleSetup"));
            qobject_cast<QDialog*>(dialog)->reject();
        });
        w.Action->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(seen) << "the window did not open";
    }
    main.close();
}

// The windows over the main window open centred on it, within the screen; a child window
// that closes gives the front back to the window it came from, not to the start menu.
TEST_F(ChildWindowsTest, WindowsOpenOverTheMainWindowAndCloseBackToTheirOrigin)
{
    TfrmMain main;
    ShowMain(main);
    // Off the screen's centre, so that centred on the screen is not centred on it.
    const QRect room = main.screen()->availableGeometry();
    main.resize(room.width() * 3 / 4, room.height() * 3 / 4);
    main.move(room.topLeft() + QPoint(room.width() / 5, room.height() / 6));
    QApplication::processEvents();

    // 出馬表: the racing-day choice, then the race list and the entry table of its first race.
    main.actFormSelectKaisaibiDenma->trigger();
    TfrmSelectKaisaibi* choice = Choice();
    ASSERT_NE(choice, nullptr);
    ExpectCentredOnMain(main, choice);
    ASSERT_GE(choice->grdKaisaibi->RowCount(), 2);
    DoubleClickRow(*choice->grdKaisaibi, 1);
    TfrmRaceIchiran* list = CurrentRaceIchiran();
    ASSERT_NE(list, nullptr);
    DoubleClickRow(*list->grdList, 1);
    QPointer<TfrmDenma> denma = frmDenma;
    ASSERT_NE(denma, nullptr);

    // F11: the bet list.
    ClickInto(*denma->grdKihon);
    PressKey(Qt::Key_F11);
    ASSERT_NE(frmKaimeIchiran, nullptr);

    // F12 closes the bet list: the entry table it came from is in front again.
    ClickInto(*frmKaimeIchiran->grdKaime);
    PressKey(Qt::Key_F12);
    FinishCloses();
    EXPECT_EQ(frmKaimeIchiran, nullptr) << "F12 did not close the bet list";
    EXPECT_EQ(main.mdiArea->activeSubWindow(), FrameOf(denma)) << "the entry table is not in front";

    // 条件別集計: the search over the main window, a result, and a narrowing of one of its
    // totals; closing the narrowed window gives the front back to the result.
    main.actFormRaceResultSearch->trigger();
    auto* search = qobject_cast<TfrmRaceResultSearch*>(FindOpenForm(QStringLiteral("frmRaceResultSearch")));
    ASSERT_NE(search, nullptr);
    ExpectCentredOnMain(main, search);
    search->SetThisYearProvider([] { return 2024; });
    search->edtYear1->setText(QStringLiteral("2024"));
    QTest::mouseClick(search->btnSearch, Qt::LeftButton);
    QPointer<TfrmRaceResultData> result = search->ResultWindow();
    ASSERT_NE(result, nullptr);
    // The owners' totals, their names whole.
    for (int i = 0; i < result->pagRaceResult->count(); ++i)
        if (result->pagRaceResult->tabText(i) == QStringLiteral("馬主別")) result->pagRaceResult->setCurrentIndex(i);
    QApplication::processEvents();
    ExpectNoCutText(result->pagRaceResult->currentWidget());
    Screenshot(FrameOf(result), QStringLiteral("frmRaceResultData-Banusi"));
    result->pagRaceResult->setCurrentIndex(1);
    QApplication::processEvents();
    DoubleClickRow(*result->GridList(1), 1);
    QPointer<TfrmRaceResultData> narrowed;
    for (QMdiSubWindow* frame : main.mdiArea->subWindowList())
        if (auto* data = qobject_cast<TfrmRaceResultData*>(frame->widget()); data && data != result) narrowed = data;
    ASSERT_NE(narrowed, nullptr) << "no narrowed result";
    EXPECT_EQ(main.mdiArea->activeSubWindow(), FrameOf(narrowed));
    QTest::mouseClick(narrowed->btnClose, Qt::LeftButton);
    FinishCloses();
    EXPECT_TRUE(narrowed.isNull()) << "閉じる did not close the narrowed result";
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(main.mdiArea->activeSubWindow(), FrameOf(result)) << "the result it came from is not in front";
    EXPECT_EQ(main.mdiArea->subWindowList(QMdiArea::StackingOrder).last(), FrameOf(result));
    search->close();
    main.close();
}
