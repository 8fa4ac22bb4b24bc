// Every window a user can open, opened the way the user opens it into the real main
// window, on the screens users have: every control within reach, no grid over another,
// no cell text cut or broken. The screen is the platform's, so the check runs this test
// program again on an offscreen screen of each size.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <QtGui/private/qwindow_p.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include "foundation/ClassConfig.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "foundation/UnitOpeners.h"
#include "frame/FormMain.h"
#include "frame/UnitRegisterWindows.h"
#include "people/FormPersonIchiran.h"
#include "platform/AdvStringGrid.h"
#include "platform/DesignScale.h"
#include "platform/IniFile.h"
#include "races/FormDenma.h"
#include "races/FormRaceIchiran.h"
#include "races/FormRaceSearch.h"
#include "races/FormSeiseki.h"
#include "races/FormSelectKaisaibi.h"
#include "search/FormRaceResultData.h"
#include "search/FormRaceResultSearch.h"
#include "search/FormSankuSearch.h"
#include "foundation/ClassConfigKeys.h"
#include "store/UnitRecordTeigi.h"
#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"
#include "MainActionsSupport.h"
#include "ScreenRuns.h"
#include "ProgramWindows.h"
#include "WidgetNames.h"

namespace fs = std::filesystem;

namespace {

const char* const ScreenVariable = "HOOF_SCREEN_FIT";
const char* const StoreVariable = "HOOF_SCREEN_FIT_STORE";
// A year of races of both services, as a user's store holds: the names, prizes and
// pedigrees of a whole year meet the windows' columns.
constexpr int SampleYear = 2026;

// What one window showed: where it lay and what of it was out of reach or cut.
struct TWindowRow
{
    std::string Name;
    QRect Place;
    int Controls = 0;
    std::vector<std::string> Faults;
};

std::string Text(const QString& s)
{
    return s.toStdString();
}

// A text box shows a scroll bar only when its lines do not fit: its last line, scrolled
// to the top, ends within the box exactly when no bar shows. Empty when it does so.
std::string TextBoxBarFault(QAbstractScrollArea& box)
{
    auto* plain = qobject_cast<QPlainTextEdit*>(&box);
    auto* rich = qobject_cast<QTextEdit*>(&box);
    if (!plain && !rich) return {};
    QScrollBar* bar = box.verticalScrollBar();
    bar->setValue(bar->minimum());
    QApplication::processEvents();
    QTextCursor end(plain ? plain->document() : rich->document());
    end.movePosition(QTextCursor::End);
    const int bottom = (plain ? plain->cursorRect(end) : rich->cursorRect(end)).bottom();
    const bool fits = bottom < box.viewport()->height();
    const bool shown = bar->isVisibleTo(&box) && bar->maximum() > bar->minimum();
    if (shown && fits)
        return Described(&box) + " shows a scroll bar its lines do not need (they end at " + std::to_string(bottom) +
               " in " + std::to_string(box.viewport()->height()) + ")";
    if (!shown && !fits && box.verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        return Described(&box) + " cuts its lines without a scroll bar";
    return {};
}

// Looks at one window as it is shown now.
class TWindowCheck
{
public:
    TWindowCheck(QWidget* window, TWindowRow& row) : FWindow(window), FRow(row) {}

    void Run()
    {
        QApplication::processEvents();
        CheckPlace();
        CheckPage();
        // Every page of every tab, one tab at a time.
        for (QTabWidget* tab : FWindow->findChildren<QTabWidget*>()) {
            if (!tab->isVisibleTo(FWindow)) continue;
            const int shown = tab->currentIndex();
            for (int i = 0; i < tab->count(); ++i) {
                if (i == shown || !tab->isTabEnabled(i) || !tab->isTabVisible(i)) continue;
                tab->setCurrentIndex(i);
                QApplication::processEvents();
                FPage = Text(tab->tabText(i));
                CheckPage();
            }
            tab->setCurrentIndex(shown);
            FPage.clear();
        }
        QApplication::processEvents();
    }

private:
    void Fault(const std::string& what)
    {
        if (FRow.Faults.size() < 40) FRow.Faults.push_back((FPage.empty() ? "" : "[" + FPage + "] ") + what);
    }

    static QRect Room(const QWidget* w)
    {
        QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        return screen->availableGeometry();
    }

    void CheckPlace()
    {
        QWidget* top = FWindow->window();
        if (auto* frame = qobject_cast<QMdiSubWindow*>(FWindow->parentWidget())) {
            FRow.Place = QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size());
            // The frame inside the area's view, the main window on the screen.
            if (!frame->parentWidget()->rect().contains(frame->geometry()))
                Fault("the frame runs past the main window's area");
        } else {
            FRow.Place = top->frameGeometry();
        }
        if (!Room(top).contains(top->frameGeometry())) Fault("the window runs past the screen");
    }

    // A rectangle of a widget can be brought into view: it lies within every parent, or
    // within a scroll area's page that can be scrolled to it, and the window within the
    // screen.
    bool Reachable(const QWidget* w, QRect r, std::string& where) const
    {
        const QWidget* cur = w;
        while (!cur->isWindow()) {
            const QWidget* parent = cur->parentWidget();
            r.translate(cur->pos());
            const QRect inner = parent->rect();
            auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
            if (area && area->viewport() == parent) {
                // Scrolled along an axis whose bar can move; elsewhere clipped.
                auto along = [&](Qt::Orientation o) {
                    const QScrollBar* bar =
                        o == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
                    const Qt::ScrollBarPolicy policy =
                        o == Qt::Horizontal ? area->horizontalScrollBarPolicy() : area->verticalScrollBarPolicy();
                    return policy != Qt::ScrollBarAlwaysOff && bar->maximum() > bar->minimum() && bar->isVisible();
                };
                // What is larger than the view is scrolled through, part by part.
                if (along(Qt::Horizontal)) {
                    r.setWidth(std::min(r.width(), inner.width()));
                    r.moveLeft(std::clamp(r.left(), 0, inner.width() - r.width()));
                }
                if (along(Qt::Vertical)) {
                    r.setHeight(std::min(r.height(), inner.height()));
                    r.moveTop(std::clamp(r.top(), 0, inner.height() - r.height()));
                }
            }
            if (!inner.contains(r)) {
                where = "outside " + Described(parent) +
                        Extent(area && area->viewport() == parent ? area : parent, r, inner);
                return false;
            }
            cur = parent;
        }
        const QRect onScreen(cur->mapToGlobal(r.topLeft()), r.size());
        if (!Room(cur).contains(onScreen)) {
            where = "beyond the screen";
            return false;
        }
        return true;
    }

    static std::string Extent(const QWidget* parent, QRect r, QRect inner)
    {
        auto rect = [](QRect q) {
            return std::to_string(q.x()) + "," + std::to_string(q.y()) + " " + std::to_string(q.width()) + " x " +
                   std::to_string(q.height());
        };
        return " of " + std::string(parent->metaObject()->className()) + ": " + rect(r) + " in " + rect(inner);
    }

    static bool InsideView(const QWidget* w, const QWidget* window)
    {
        for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p)) return true;
        return false;
    }

    static bool IsControl(const QWidget* w)
    {
        if (auto* label = qobject_cast<const QLabel*>(w)) return !label->text().isEmpty();
        if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)) return true;
        if (qobject_cast<const QLineEdit*>(w))
            return !qobject_cast<const QComboBox*>(w->parentWidget()) &&
                   !qobject_cast<const QAbstractSpinBox*>(w->parentWidget());
        return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
               qobject_cast<const QAbstractSpinBox*>(w);
    }

    void CheckPage()
    {
        std::vector<QAbstractItemView*> grids;
        for (QWidget* w : FWindow->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(FWindow) || w->width() <= 0 || w->height() <= 0 || InsideView(w, FWindow)) continue;
            auto* grid = qobject_cast<QAbstractItemView*>(w);
            if (!grid && !IsControl(w)) continue;
            const std::string key = Described(w) + "@" + std::to_string(reinterpret_cast<quintptr>(w));
            if (!FSeen.insert(key).second && !grid) continue;
            ++FRow.Controls;
            std::string where;
            if (!Reachable(w, w->rect(), where)) Fault(Described(w) + " out of reach (" + where + ")");
            CheckUncovered(w, grid);
            if (auto* box = qobject_cast<QAbstractScrollArea*>(w)) CheckTextBoxBar(*box);
            if (grid) {
                grids.push_back(grid);
                // A list opens at its first column, not scrolled sideways under its fixed ones.
                if (FPage.empty() && grid->horizontalScrollBar()->value() != grid->horizontalScrollBar()->minimum())
                    Fault(Described(grid) + " opens scrolled sideways");
                CheckCells(*grid);
            }
        }
        for (size_t i = 0; i < grids.size(); ++i)
            for (size_t j = i + 1; j < grids.size(); ++j) {
                const QRect a(grids[i]->mapTo(FWindow, QPoint(0, 0)), grids[i]->size());
                const QRect b(grids[j]->mapTo(FWindow, QPoint(0, 0)), grids[j]->size());
                if (a.intersects(b)) Fault(Described(grids[i]) + " and " + Described(grids[j]) + " overlap");
            }
    }

    // What shows of a control, or of a grid's cells, takes a click: no other control or
    // panel lies over it.
    void CheckUncovered(QWidget* w, QAbstractItemView* grid)
    {
        std::vector<QPoint> points{w->rect().center()};
        if (auto* table = qobject_cast<QTableView*>(grid); table && table->model()) {
            QAbstractItemModel* model = table->model();
            const int rows = model->rowCount();
            for (int r : {0, rows / 2, rows - 1})
                for (int c = 0; c < model->columnCount(); ++c) {
                    if (r < 0 || table->isRowHidden(r) || table->isColumnHidden(c)) continue;
                    const QRect cell = table->visualRect(model->index(r, c));
                    if (cell.isValid() && table->viewport()->rect().intersects(cell))
                        points.push_back(
                            table->viewport()->mapTo(w, cell.intersected(table->viewport()->rect()).center()));
                }
        }
        QWidget* top = w->window();
        const QRegion shown = w->visibleRegion();
        for (const QPoint& p : points) {
            if (!shown.contains(p)) continue;
            QWidget* at = top->childAt(w->mapTo(top, p));
            if (at && at != w && !w->isAncestorOf(at)) {
                Fault(Described(w) + " lies under " + Described(at));
                return;
            }
        }
    }

    void CheckTextBoxBar(QAbstractScrollArea& box)
    {
        if (const std::string fault = TextBoxBarFault(box); !fault.empty()) Fault(fault);
    }

    void CheckCells(QAbstractItemView& view)
    {
        auto* grid = qobject_cast<QTableView*>(&view);
        QAbstractItemModel* model = view.model();
        if (!grid || !model) return;
        const bool fixedWidth = grid->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
        const bool fixedHeight = grid->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
        auto* adv = qobject_cast<TAdvStringGrid*>(grid);
        const int rows = std::min(model->rowCount(), 300);
        int faults = 0;
        for (int r = 0; r < rows && faults < 5; ++r) {
            if (grid->isRowHidden(r)) continue;
            for (int c = 0; c < model->columnCount() && faults < 5; ++c) {
                if (grid->isColumnHidden(c) || grid->columnWidth(c) <= 0) continue;
                const QModelIndex index = model->index(r, c);
                const QString text = index.data().toString();
                if (text.trimmed().isEmpty()) continue;
                const std::string at = Described(grid) + " row " + std::to_string(r) + " column " + std::to_string(c);
                if (text.contains(QChar(0xFFFD))) {
                    Fault(at + " holds U+FFFD: " + Text(text));
                    ++faults;
                }
                if ((fixedWidth &&
                     grid->columnViewportPosition(c) + grid->columnWidth(c) > grid->viewport()->width()) ||
                    (fixedHeight && grid->rowViewportPosition(r) + grid->rowHeight(r) > grid->viewport()->height())) {
                    Fault(at + " lies past the grid, which does not scroll: " + Text(text));
                    ++faults;
                }
                if (grid->columnSpan(r, c) > 1 || grid->wordWrap() ||
                    (adv && adv->HtmlCells() && text.startsWith(QStringLiteral("<body>"))))
                    continue;
                QStyleOptionViewItem option;
                option.initFrom(grid->viewport());
                const int need = grid->itemDelegateForIndex(index)->sizeHint(option, index).width();
                if (need > grid->columnWidth(c)) {
                    Fault(at + " elided (" + std::to_string(need) + " > " + std::to_string(grid->columnWidth(c)) +
                          "): " + Text(text));
                    ++faults;
                }
            }
        }
    }

    QWidget* FWindow;
    TWindowRow& FRow;
    std::string FPage;
    std::set<std::string> FSeen;
};

// 産駒検索 of the first year of birth with offspring: its result window, or null.
QWidget* SearchSankuResult(TfrmSankuSearch& search)
{
    QWidget* result = nullptr;
    for (int i = 0; i < search.cmbYear->count() && !result; ++i) {
        search.cmbYear->setCurrentIndex(i);
        QTest::mouseClick(search.btnSearch, Qt::LeftButton);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        result = FindOpenForm(QStringLiteral("frmSankuData"));
    }
    return result;
}

// The sample store in a program folder of its own and a first start: no size of the main
// window saved, the fonts of the machine.
struct ScreenFitInner : testing::Test, TBoxRecorder
{
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(ScreenVariable)) GTEST_SKIP() << "run by EveryWindowOnTheScreen";
        Store = std::make_unique<SampleStore::TSampleStore>(qEnvironmentVariable(StoreVariable).toStdString());
        ASSERT_TRUE(Store->Ready) << "no store of the year";
        // The year's store read where it lies: the settings are this run's own.
        fs::create_directory_symlink(Store->Root + "/app/Data", fs::path(Root.Path()) / "Data");
        TMainWindowFixture::SetNoticeFlags(true, true);
        RegisterProgramWindowsInFont();
    }
    void TearDown() override { UnregisterProgramWindows(); }

    void Check(QWidget* window, const std::string& name)
    {
        if (!window) {
            Rows.push_back({name, {}, 0, {"did not open"}});
            return;
        }
        TWindowRow row{name, {}, 0, {}};
        TWindowCheck(window, row).Run();
        Rows.push_back(row);
    }

    // A window opened in the main window's area or over it: the newest one.
    QWidget* Opened(const QString& name)
    {
        QApplication::processEvents();
        return FindOpenForm(name);
    }

    // The modal window an action opens, checked from inside its own loop and closed.
    void CheckModal(QAction* action, const std::string& name)
    {
        bool seen = false;
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            timer->stop();
            timer->deleteLater();
            seen = true;
            QApplication::processEvents();
            Check(modal, name);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        timer->start();
        action->trigger();
        QApplication::processEvents();
        if (!seen) {
            timer->stop();
            delete timer;
            Rows.push_back({name, {}, 0, {"did not open"}});
        }
    }

    static void CloseForm(QWidget* form)
    {
        if (!form) return;
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    void Print(const QSize& screen) const
    {
        std::printf("\nWINDOWS ON %d x %d (design scale %.2f x %.2f)\n", screen.width(), screen.height(), DesignScale(),
                    DesignHeightScale());
        std::printf("%-34s %-24s %8s  %s\n", "window", "place (x,y w x h)", "controls", "every control reachable");
        for (const TWindowRow& row : Rows) {
            const std::string place =
                row.Place.isNull() ? "-"
                                   : std::to_string(row.Place.x()) + "," + std::to_string(row.Place.y()) + " " +
                                         std::to_string(row.Place.width()) + " x " + std::to_string(row.Place.height());
            std::printf("%-34s %-24s %8d  %s\n", row.Name.c_str(), place.c_str(), row.Controls,
                        row.Faults.empty() ? "yes" : ("NO: " + std::to_string(row.Faults.size()) + " faults").c_str());
            for (const std::string& f : row.Faults)
                std::printf("      - %s\n", f.c_str());
        }
        std::fflush(stdout);
    }

    std::unique_ptr<SampleStore::TSampleStore> Store;
    TTempProgramFolder Root;
    TMainWindowFixture Fixture{TDataServicePresence::Present, TDataServicePresence::Present};
    std::vector<TWindowRow> Rows;
};

} // namespace

TEST_F(ScreenFitInner, EveryWindowAUserOpens)
{
    // Two check types and horses of the sample under them, for the checked horses' view.
    const auto runners = Store->FeedRecords("JV", "SE", '7');
    ASSERT_GE(runners.size(), 3u);
    WriteCheckFiles(runners);

    TfrmMain main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QApplication::processEvents();
    const QSize screen = main.screen()->size();
    Check(&main, "frmMain (start menu)");

    // The import windows and their set-ups, the settings and the other dialogs of the menu.
    const TMenuWindow modals[] = {
        {main.actFormJVLink, "frmJVLink"},
        {main.actFormJVLinkSimpleSetup, "frmJVLink (simple set-up)"},
        {main.actFormJVLinkFullSetup, "frmJVLink (full set-up)"},
        {main.actFormNVLink, "frmNVLink"},
        {main.actFormNVLinkSimpleSetup, "frmNVLink (simple set-up)"},
        {main.actFormNVLinkFullSetup, "frmNVLink (full set-up)"},
        {main.actFormOptionSetting, "frmOptionSetting"},
        {main.actFormAbout, "frmAbout"},
        {main.actIpatNinshoCodeShow, "frmIpatNinshoCode"},
        {main.actFormRemakeIndex, "frmRemakeIndex"},
        {main.actFormDataDelete, "frmDataDelete"},
        {main.actJVStartMessageShow, "frmStartMessage (central)"},
        {main.actNVStartMessageShow, "frmStartMessage (local)"},
    };
    for (const TMenuWindow& m : modals)
        CheckModal(m.Action, m.Name);

    // The lists of the start menu and their profiles (a list's first row).
    struct TList
    {
        QAction* Action;
        const char* Name;
        const char* Profile;
    };
    const TList lists[] = {
        {main.actFormKyosobaIchiran, "frmKyosobaIchiran", nullptr},
        {main.actFormKisyuIchiran, "frmKisyuIchiran", "frmKisyuInfo"},
        {main.actFormChokyosiIchiran, "frmChokyosiIchiran", "frmChokyosiInfo"},
        {main.actFormBanusiIchiran, "frmBanusiIchiran", "frmBanusiInfo"},
        {main.actFormSeisansyaIchiran, "frmSeisansyaIchiran", "frmSeisansyaInfo"},
        {main.actFormNosiIchiran, "frmNosiIchiran", nullptr},
        {main.actFormShushiKanri, "frmShushiKanri", nullptr},
        {main.actFormHanroIchiran, "frmHanroIchiran", nullptr},
        {main.actFormShowCheck, "frmShowCheck", nullptr},
        {main.actFormYosoOdds, "frmYosoOdds", nullptr},
        {main.actFormCheckTypeTouroku, "frmCheckTypeTouroku", nullptr},
    };
    for (const TList& l : lists) {
        l.Action->trigger();
        QWidget* form = Opened(QString::fromLatin1(l.Name));
        // The horse list shows horses once searched.
        if (auto* search = form ? form->findChild<QAbstractButton*>(QStringLiteral("btnSearch")) : nullptr;
            search && l.Action == main.actFormKyosobaIchiran) {
            search->click();
            QApplication::processEvents();
        }
        Check(form, l.Name);
        if (auto* list = qobject_cast<TfrmIchiranBase*>(form); list && l.Profile && list->Grids[0]->RowCount() > 1) {
            DoubleClickRow(*list->Grids[0], 1);
            QWidget* profile = Opened(QString::fromLatin1(l.Profile));
            Check(profile, l.Profile);
            CloseForm(profile);
        }
        CloseForm(form);
    }

    // The horse profile of a runner of the sample.
    {
        const std::string ketto(RecSE::KettoNum.Of(runners[0]));
        Openers::OpenHorseProfile(ketto, ketto.substr(0, 4), 0);
        QWidget* profile = Opened(QStringLiteral("frmKyosobaInfo"));
        Check(profile, "frmKyosobaInfo");
        CloseForm(profile);
    }

    // 出馬表: the racing day, its race list, the entry table of its first race, its odds
    // and its bet list.
    main.actFormSelectKaisaibiDenma->trigger();
    QWidget* choice = Opened(QStringLiteral("frmSelectKaisaibi"));
    Check(choice, "frmSelectKaisaibi");
    if (auto* days = choice ? choice->findChild<TAdvStringGrid*>(QStringLiteral("grdKaisaibi")) : nullptr;
        days && days->RowCount() > 1) {
        DoubleClickRow(*days, 1);
        TfrmRaceIchiran* races = CurrentRaceIchiran();
        Check(races, "frmRaceIchiran (racing day)");
        if (races && races->grdList->RowCount() > 1) {
            DoubleClickRow(*races->grdList, 1);
            QPointer<TfrmDenma> denma = frmDenma;
            Check(denma, "frmDenma");
            if (denma) {
                denma->btnFormOdds->click();
                QWidget* odds = Opened(QStringLiteral("frmOdds"));
                Check(odds, "frmOdds");
                CloseForm(odds);
                denma->btnFormKaimeIchiran->click();
                QWidget* bets = Opened(QStringLiteral("frmKaimeIchiran"));
                Check(bets, "frmKaimeIchiran");
                CloseForm(bets);
            }
            CloseForm(denma);
        }
        CloseForm(races);
    }
    CloseForm(Opened(QStringLiteral("frmSelectKaisaibi")));

    // 成績: the results view of a racing day's first race.
    main.actFormSelectKaisaibiSeiseki->trigger();
    choice = Opened(QStringLiteral("frmSelectKaisaibi"));
    if (auto* days = choice ? choice->findChild<TAdvStringGrid*>(QStringLiteral("grdKaisaibi")) : nullptr;
        days && days->RowCount() > 1) {
        DoubleClickRow(*days, 1);
        TfrmRaceIchiran* races = CurrentRaceIchiran();
        if (races && races->grdList->RowCount() > 1) {
            DoubleClickRow(*races->grdList, 1);
            QWidget* results = Opened(QStringLiteral("frmSeiseki"));
            Check(results, "frmSeiseki");
            CloseForm(results);
        }
        CloseForm(races);
    }
    CloseForm(Opened(QStringLiteral("frmSelectKaisaibi")));

    // レース検索 and its list of the sample's year.
    main.actFormRaceSearch->trigger();
    if (auto* search = qobject_cast<TfrmRaceSearch*>(Opened(QStringLiteral("frmRaceSearch")))) {
        Check(search, "frmRaceSearch");
        search->edtYear1->setText(QString::number(SampleYear));
        QTest::mouseClick(search->btnRaceBrowseShow, Qt::LeftButton);
        QApplication::processEvents();
        TfrmRaceIchiran* found = CurrentRaceIchiran();
        Check(found, "frmRaceIchiran (race search)");
        CloseForm(found);
        CloseForm(search);
    }

    // 条件別集計 of the sample's year and its result.
    main.actFormRaceResultSearch->trigger();
    if (auto* search = qobject_cast<TfrmRaceResultSearch*>(Opened(QStringLiteral("frmRaceResultSearch")))) {
        Check(search, "frmRaceResultSearch");
        search->SetThisYearProvider([] { return SampleYear; });
        search->edtYear1->setText(QString::number(SampleYear));
        QTest::mouseClick(search->btnSearch, Qt::LeftButton);
        QApplication::processEvents();
        QPointer<QWidget> result(search->ResultWindow());
        Check(result, "frmRaceResultData");
        CloseForm(result);
        CloseForm(search);
    }

    // 産駒検索: the first year of birth with offspring, and its result.
    main.actFormSankuSearch->trigger();
    if (auto* search = qobject_cast<TfrmSankuSearch*>(Opened(QStringLiteral("frmSankuSearch")))) {
        Check(search, "frmSankuSearch");
        QWidget* result = SearchSankuResult(*search);
        Check(result, "frmSankuData");
        CloseForm(result);
        CloseForm(search);
    }

    Print(screen);
    for (const TWindowRow& row : Rows)
        EXPECT_TRUE(row.Faults.empty()) << row.Name << ": " << row.Faults.front();
    main.close();
}

// The check above on a laptop's screen and a desktop's.
TEST(EveryWindowOnTheScreen, EveryControlWithinReachOnLaptopAndDesktopScreens)
{
    if (!qEnvironmentVariableIsEmpty(ScreenVariable)) GTEST_SKIP() << "the run on one screen";
    if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    const SampleStore::TSampleStore year(
        "hoof-screen-fit-", {"--date", QStringLiteral("%1%2").arg(SampleYear).arg("1231"), "--years", "1"});
    ASSERT_TRUE(year.Ready) << "generating or importing a year's feed failed";
    TTempProgramFolder folder;
    RunOnScreensUsersHave(folder.Path(), ScreenVariable, QStringLiteral("ScreenFitInner.*"),
                          {{QString::fromLatin1(StoreVariable), QString::fromStdString(year.Root)}});
}

namespace {

const char* const SavedFitVariable = "HOOF_SAVED_FIT_SCREEN";
// What a window manager draws around a window: a title bar and thin borders.
const QMargins TitleFrame(4, 24, 4, 4);

// The window manager puts a window's inside there and tells the program, as the platform
// does when the window manager moves or sizes it.
void PutByWindowManager(QWidget& window, QRect inner)
{
    QWindow* handle = window.windowHandle();
    handle->handle()->QPlatformWindow::setGeometry(inner);
    QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(handle, inner);
    QApplication::processEvents();
}

void PutByWindowManager(QWidget& window, QPoint inside)
{
    PutByWindowManager(window, QRect(inside, window.windowHandle()->handle()->geometry().size()));
}

std::string Describe(QRect r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + " x " +
           std::to_string(r.height());
}

// A rectangle of a widget shows as it is, nothing scrolled: within every parent up to its
// window, and the window with the window manager's frame within the screen's room.
bool InView(const QWidget* w, QRect r, std::string& where)
{
    const QWidget* cur = w;
    for (; !cur->isWindow(); cur = cur->parentWidget()) {
        r.translate(cur->pos());
        if (!cur->parentWidget()->rect().contains(r)) {
            where = Describe(r) + " outside " + Described(cur->parentWidget()) + " " +
                    Describe(cur->parentWidget()->rect());
            return false;
        }
    }
    // A window's place is its frame's top-left corner: the main window's the frame round its
    // inside, as its settings keep it; another's as the platform tells it.
    const QRect room = cur->screen()->availableGeometry();
    const QRect outer = qobject_cast<const TfrmMain*>(cur) ? cur->geometry().marginsAdded(WindowFrame(cur))
                                                           : QRect(cur->pos(), cur->size().grownBy(WindowFrame(cur)));
    if (!room.contains(outer)) {
        where = "the window " + Describe(outer) + " beyond the screen " + Describe(room);
        return false;
    }
    return true;
}

// The screen takes another size while the program runs, as the platform tells it.
void SetScreenSize(QSize size)
{
    const QRect screen(QPoint(0, 0), size);
    QWindowSystemInterface::handleScreenGeometryChange(QGuiApplication::primaryScreen(), screen, screen);
    QWindowSystemInterface::flushWindowSystemEvents();
    QApplication::processEvents();
}

// The screen of this run back as it was, however the test ends.
struct TScreenKept
{
    QSize Size = QGuiApplication::primaryScreen()->size();
    ~TScreenKept() { SetScreenSize(Size); }
};

// The sample store in a program folder of its own, the fonts of the machine.
struct SavedFitInner : testing::Test
{
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(SavedFitVariable)) GTEST_SKIP() << "run by SavedSizesAndGrids";
        ASSERT_TRUE(SampleStore::Sample().Ready) << "generating or importing the sample feed failed";
        fs::copy(SampleStore::Sample().Root + "/app/Data", fs::path(Root.Path()) / "Data", fs::copy_options::recursive);
        TMainWindowFixture::SetNoticeFlags(true, true);
        RegisterProgramWindowsInFont();
    }
    void TearDown() override
    {
        Main.reset();
        Screen.reset();
        SetAssumedWindowFrame(std::nullopt);
        UnregisterProgramWindows();
    }

    static void Save(QRect main, QSize races)
    {
        auto config = TMainWindowFixture::Stored();
        config->FormMainLeft = main.x();
        config->FormMainTop = main.y();
        config->FormMainWidth = main.width();
        config->FormMainHeight = main.height();
        config->FormMainMaximize = false;
        config->FormRaceIchiranWidth = races.width();
        config->FormRaceIchiranHeight = races.height();
        config->SaveConfig();
    }

    // How the program is started.
    struct TStart
    {
        QSize Screen;                               // none: the run's screen as it is
        QRect Saved;                                // the main window's; none: the settings as they are
        QSize Races = QSize(800, 600);              // the race list's, saved with the main window's
        bool PlaceSaved = true;                     // false: the settings hold no place (a first start)
        std::optional<QMargins> Frame = TitleFrame; // the window manager's as the window shows
    };
    // The program started so: the screen at that size (given back after the test), the
    // sizes saved, the frame assumed and the main window shown. A start closes the last one.
    TfrmMain& Start(const TStart& start)
    {
        if (Main) Main->close();
        Main.reset();
        if (!start.Screen.isEmpty()) {
            if (!Screen) Screen.emplace();
            SetScreenSize(start.Screen);
        }
        if (!start.Saved.isNull()) Save(start.Saved, start.Races);
        if (!start.PlaceSaved) {
            const std::string path = TMainWindowFixture::Stored()->IniFileName();
            TIniFile ini;
            EXPECT_TRUE(ini.LoadFromFile(path));
            ini.DeleteKey("CurrentInformation", "FormMainLeft");
            ini.DeleteKey("CurrentInformation", "FormMainTop");
            EXPECT_TRUE(ini.SaveToFile(path));
        }
        SetAssumedWindowFrame(start.Frame);
        Main.emplace();
        Main->show();
        QApplication::processEvents();
        return *Main;
    }

    // Every button of a window shows whole where it is, nothing scrolled.
    static void ExpectButtonsInView(QWidget* form, const std::string& name)
    {
        for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(form) || qobject_cast<const QTabBar*>(b->parentWidget()) ||
                qobject_cast<const QAbstractItemView*>(b->parentWidget()))
                continue;
            bool inGrid = false;
            for (const QWidget* p = b->parentWidget(); p && p != form; p = p->parentWidget())
                inGrid = inGrid || qobject_cast<const QAbstractItemView*>(p);
            if (inGrid) continue;
            // A control on a page that scrolls is brought into view as the focus comes to it.
            for (QWidget* p = b->parentWidget(); p && p != form; p = p->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(b, 0, 0);
            std::string where;
            if (!InView(b, b->rect(), where)) {
                ADD_FAILURE() << name << ": " << Described(b) << " out of view: " << where;
                return;
            }
        }
    }

    // The racing days of 出馬表 and the race list of the first one, as the user opens them.
    static TfrmRaceIchiran* OpenRaceList(TfrmMain& main)
    {
        main.actFormSelectKaisaibiDenma->trigger();
        QApplication::processEvents();
        auto* days = FindOpenForm(QStringLiteral("frmSelectKaisaibi"));
        auto* grid = days ? days->findChild<TAdvStringGrid*>(QStringLiteral("grdKaisaibi")) : nullptr;
        if (!grid || grid->RowCount() <= 1) return nullptr;
        DoubleClickRow(*grid, 1);
        return CurrentRaceIchiran();
    }

    TTempProgramFolder Root;
    TMainWindowFixture Fixture{TDataServicePresence::Absent, TDataServicePresence::Absent};
    std::optional<TScreenKept> Screen;
    std::optional<TfrmMain> Main;
};

// A child window closed through its frame (a top-level window itself), and freed.
void CloseChild(QWidget* form)
{
    if (!form) return;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        frame->close();
    else
        form->close();
    FinishCloses();
}

// The current cell of each grid of a window, after End and Ctrl+End pressed in it, shows
// in the window as it is; so do the window's buttons.
void ExpectCurrentCellsInView(QWidget* form, const std::string& name)
{
    ASSERT_NE(form, nullptr) << name << " did not open";
    QApplication::processEvents();
    SavedFitInner::ExpectButtonsInView(form, name);
    int grids = 0;
    // The window's grids (not the views a grid keeps for its fixed columns).
    for (QTableView* grid : form->findChildren<QTableView*>()) {
        if (!grid->isVisibleTo(form) || !grid->model() || grid->model()->rowCount() == 0 ||
            grid->objectName().isEmpty())
            continue;
        ++grids;
        grid->setFocus();
        for (const auto& [key, modifiers, keyName] : {std::tuple{Qt::Key_End, Qt::NoModifier, "End"},
                                                      std::tuple{Qt::Key_End, Qt::ControlModifier, "Ctrl+End"}}) {
            QTest::keyClick(grid, key, modifiers);
            QApplication::processEvents();
            const QModelIndex current = grid->currentIndex();
            if (!current.isValid()) continue;
            QRect cell = grid->visualRect(current);
            // A cell wider or taller than the grid shows as much of it as the grid holds.
            cell.setWidth(std::min(cell.width(), grid->viewport()->width()));
            cell.setHeight(std::min(cell.height(), grid->viewport()->height()));
            // Less the grid line under and right of it, which the next cell draws over.
            if (grid->showGrid()) cell.adjust(0, 0, -1, -1);
            std::string where;
            EXPECT_TRUE(grid->viewport()->rect().contains(cell) && InView(grid->viewport(), cell, where))
                << name << " " << Described(grid) << " after " << keyName << ": the current cell " << Describe(cell)
                << " in the grid's view " << Describe(grid->viewport()->rect()) << " " << where;
            std::printf("  %-24s %-14s after %-8s current cell at x = %d in the window (%d wide)\n", name.c_str(),
                        Text(grid->objectName()).c_str(), keyName, grid->viewport()->mapTo(form, cell.topLeft()).x(),
                        form->width());
        }
    }
    EXPECT_GT(grids, 0) << name << " shows no grid";
}

} // namespace

// A size saved on a larger screen (the main window 1920 x 1061, the race list 1330 x 928),
// started on this one under a window manager: the main window with its frame within the
// screen, the race list within the main window's room, whether the frame is known as the
// window shows or told later; again after the main window was maximized and restored. The
// sizes the user chose stay saved for the larger screen.
TEST_F(SavedFitInner, ASizeSavedOnALargerScreenIsAWishBoundedByTheRoom)
{
    for (const bool toldLate : {false, true}) {
        SCOPED_TRACE(toldLate ? "the frame told after the window showed" : "the frame known as the window shows");
        {
            TfrmMain& main = Start({.Saved = QRect(0, 0, 1920, 1061),
                                    .Races = QSize(1330, 928),
                                    .Frame = toldLate ? QMargins() : TitleFrame});
            if (toldLate) {
                // The window manager puts its frame round the window and says so.
                SetAssumedWindowFrame(TitleFrame);
                QMoveEvent told(main.pos(), main.pos());
                QCoreApplication::sendEvent(&main, &told);
                QApplication::processEvents();
            }
            std::printf("  frmMain %s\n", Describe(main.geometry()).c_str());
            ExpectButtonsInView(main.pnlFooter, "frmMain");
            std::string where;
            EXPECT_TRUE(InView(&main, main.rect(), where)) << where;

            TfrmRaceIchiran* races = OpenRaceList(main);
            ASSERT_NE(races, nullptr);
            auto check = [&](const char* when) {
                const QWidget* frame = races->parentWidget();
                std::printf("  frmRaceIchiran %s: %s in the area %d x %d, 閉じる at y = %d\n", when,
                            Describe(frame->geometry()).c_str(), main.mdiArea->viewport()->width(),
                            main.mdiArea->viewport()->height(), races->btnClose->mapTo(&main, QPoint(0, 0)).y());
                ExpectButtonsInView(races, std::string("frmRaceIchiran ") + when);
            };
            check("opened");
            main.showMaximized();
            QApplication::processEvents();
            main.showNormal();
            QApplication::processEvents();
            check("after the main window was maximized and restored");
            QPointer<QWidget> days = FindOpenForm(QStringLiteral("frmSelectKaisaibi"));
            races->btnClose->click();
            if (days) days->close();
            QApplication::processEvents();
            main.close();
        }
        const auto stored = TMainWindowFixture::Stored();
        EXPECT_EQ(QSize(stored->FormMainWidth, stored->FormMainHeight), QSize(1920, 1061));
        EXPECT_EQ(QSize(stored->FormRaceIchiranWidth, stored->FormRaceIchiranHeight), QSize(1330, 928));
    }

    // The user makes the main window smaller: the open race list follows the room, and
    // the size the user chose is the one saved; the race list's stays its own.
    QSize chosen;
    {
        TfrmMain& main = Start({.Saved = QRect(0, 0, 1920, 1061), .Races = QSize(1330, 928)});
        TfrmRaceIchiran* races = OpenRaceList(main);
        ASSERT_NE(races, nullptr);
        chosen = main.size() - QSize(120, 100);
        main.resize(chosen);
        QApplication::processEvents();
        ExpectButtonsInView(races, "frmRaceIchiran in a smaller main window");
        races->btnClose->click();
        if (QWidget* days = FindOpenForm(QStringLiteral("frmSelectKaisaibi"))) days->close();
        QApplication::processEvents();
        main.close();
    }
    const auto stored = TMainWindowFixture::Stored();
    EXPECT_EQ(QSize(stored->FormMainWidth, stored->FormMainHeight), chosen);
    EXPECT_EQ(QSize(stored->FormRaceIchiranWidth, stored->FormRaceIchiranHeight), QSize(1330, 928));
}

// Each grid window opened in a first start's main window: its buttons in view, and its
// current cell after End and Ctrl+End in view, the grid scrolled to it.
TEST_F(SavedFitInner, EveryGridWindowKeepsItsCurrentCellInView)
{
    WriteCheckFiles(SampleStore::Sample().FeedRecords("JV", "SE", '7'));
    TfrmMain& main = Start({});
    std::printf("  frmMain %s\n", Describe(main.geometry()).c_str());
    const auto close = &CloseChild;
    // The lists again in a main window as large as the screen: a grid whose bars come
    // and go with its size keeps its last row whole.
    for (const bool maximized : {false, true}) {
        if (maximized) {
            // The window manager keeps the title bar of a window it fills the screen with.
            const QMargins titleOnly(0, TitleFrame.top(), 0, 0);
            SetAssumedWindowFrame(titleOnly);
            main.showMaximized();
            QApplication::processEvents();
            PutByWindowManager(main, main.screen()->availableGeometry() - titleOnly);
            std::printf("  frmMain maximized %s\n", Describe(main.geometry()).c_str());
        }
        for (const TMenuWindow& m : {TMenuWindow{main.actFormKisyuIchiran, "frmKisyuIchiran"},
                                     TMenuWindow{main.actFormChokyosiIchiran, "frmChokyosiIchiran"},
                                     TMenuWindow{main.actFormBanusiIchiran, "frmBanusiIchiran"},
                                     TMenuWindow{main.actFormSeisansyaIchiran, "frmSeisansyaIchiran"},
                                     TMenuWindow{main.actFormKyosobaIchiran, "frmKyosobaIchiran"},
                                     TMenuWindow{main.actFormNosiIchiran, "frmNosiIchiran"},
                                     TMenuWindow{main.actFormHanroIchiran, "frmHanroIchiran"},
                                     TMenuWindow{main.actFormShowCheck, "frmShowCheck"}}) {
            m.Action->trigger();
            QApplication::processEvents();
            QWidget* form = FindOpenForm(QString::fromLatin1(m.Name));
            if (auto* search = form ? form->findChild<QAbstractButton*>(QStringLiteral("btnSearch")) : nullptr) {
                search->click();
                QApplication::processEvents();
            }
            ExpectCurrentCellsInView(form, std::string(m.Name) + (maximized ? " (main maximized)" : ""));
            close(form);
        }
    }
    main.showNormal();
    QApplication::processEvents();

    // 成績: the racing days, the race list of the last one, the results of its first race.
    main.actFormSelectKaisaibiSeiseki->trigger();
    QApplication::processEvents();
    QWidget* days = FindOpenForm(QStringLiteral("frmSelectKaisaibi"));
    ExpectCurrentCellsInView(days, "frmSelectKaisaibi");
    auto* dayGrid = days->findChild<TAdvStringGrid*>(QStringLiteral("grdKaisaibi"));
    ASSERT_NE(dayGrid, nullptr);
    DoubleClickRow(*dayGrid, dayGrid->RowCount() - 1);
    TfrmRaceIchiran* races = CurrentRaceIchiran();
    ExpectCurrentCellsInView(races, "frmRaceIchiran");
    ASSERT_NE(races, nullptr);
    DoubleClickRow(*races->grdList, 1);
    ExpectCurrentCellsInView(FindOpenForm(QStringLiteral("frmSeiseki")), "frmSeiseki");
    close(FindOpenForm(QStringLiteral("frmSeiseki")));
    close(races);
    close(FindOpenForm(QStringLiteral("frmSelectKaisaibi")));

    main.actFormRaceResultSearch->trigger();
    if (auto* search = qobject_cast<TfrmRaceResultSearch*>(FindOpenForm(QStringLiteral("frmRaceResultSearch")))) {
        search->SetThisYearProvider([] { return 2024; });
        search->edtYear1->setText(QStringLiteral("2024"));
        QTest::mouseClick(search->btnSearch, Qt::LeftButton);
        QApplication::processEvents();
        ExpectCurrentCellsInView(search->ResultWindow(), "frmRaceResultData");
        close(search->ResultWindow());
        close(search);
    }
    main.close();
}

// --- Places and sizes kept across starts and screens ---------------------------------

namespace {

// The settings' window sizes: every Form...Width with its Height, by the window's name
// ("frmRaceIchiran" keeps "FormRaceIchiranWidth"), the main window's left out.
struct TSizeKeys : TConfigKeyVisitor
{
    std::map<std::string, std::pair<int32_t*, int32_t*>> Windows;
    void Section(std::string_view) override {}
    void Bool(std::string_view, bool&, bool) override {}
    void Int64(std::string_view, int64_t&, int64_t) override {}
    void UInt16(std::string_view, uint16_t&, uint16_t) override {}
    void UInt8(std::string_view, uint8_t&, uint8_t) override {}
    void Float(std::string_view, double&, double) override {}
    void Date(std::string_view, double&, double) override {}
    void Text(std::string_view, std::string&, const std::string&) override {}
    void SjisText(std::string_view, std::string&, const std::string&) override {}
    void WriteOnlyInt(std::string_view, int32_t) override {}
    void Int(std::string_view key, int32_t& value, int32_t) override
    {
        if (!IsWindowGeometryKey(key) || key.starts_with("FormMain")) return;
        for (const std::string_view end : {"Width", "Height"})
            if (key.ends_with(end)) {
                const std::string window = "frm" + std::string(key.substr(4, key.size() - 4 - end.size()));
                (end == "Width" ? Windows[window].first : Windows[window].second) = &value;
            }
    }
};

// How a window manager of X frames a window as it maps it and tells the program of it.
enum class TTelling
{
    KnownAsItShows,       // the frame known before the window shows
    ToldThenPlaced,       // the frame told, then the window moved into it
    PlacedThenToldShown,  // moved, then the frame told as the window shows
    ToldAfterActivation,  // moved and activated, then the frame told with nothing after
    KeepsInsideToldShown, // a manager that puts the inside where the window was put
};

// Frames a shown window with that frame in that order: the manager puts the frame's corner
// where the window asked to be when the window asks for that (north-west gravity), else the
// inside.
void FrameByWindowManager(QWidget& window, QMargins frame, TTelling telling)
{
    if (telling == TTelling::KnownAsItShows) return;
    QWindow* handle = window.windowHandle();
    const QPoint asked = handle->handle()->geometry().topLeft();
    const bool byFrame = telling != TTelling::KeepsInsideToldShown &&
                         qt_window_private(handle)->positionPolicy == QWindowPrivate::WindowFrameInclusive;
    const QPoint inside = byFrame ? asked + QPoint(frame.left(), frame.top()) : asked;
    if (telling == TTelling::ToldThenPlaced) SetAssumedWindowFrame(frame);
    PutByWindowManager(window, inside);
    if (telling == TTelling::ToldAfterActivation) {
        QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(handle);
        QApplication::processEvents();
    }
    SetAssumedWindowFrame(frame);
    if (telling == TTelling::PlacedThenToldShown || telling == TTelling::KeepsInsideToldShown)
        QWindowSystemInterface::handleExposeEvent<QWindowSystemInterface::SynchronousDelivery>(
            handle, QRegion(QRect(QPoint(), handle->size())));
    QApplication::processEvents();
}


// The windows that keep a size in the settings (a Form...Width with its Height), but a
// key kept for no window.
std::set<std::string> WindowsKeepingASize()
{
    TSizeKeys keys;
    VisitConfigKeys(*Config, keys, {});
    std::set<std::string> kept;
    for (const auto& [name, size] : keys.Windows)
        if (name != "frmBrotherData") kept.insert(name);
    return kept;
}

// How a user opens each window that keeps its size (a profile from its list's first row);
// what else the road opens stays open.
using TRoad = std::function<void(TfrmMain&)>;
std::vector<TRoad> RoadsToSavedSizes()
{
    auto action = [](QAction* TfrmMain::*act) { return [act](TfrmMain& main) { (main.*act)->trigger(); }; };
    auto fromList = [](QAction* TfrmMain::*act, const char* list) {
        return [act, list](TfrmMain& main) {
            (main.*act)->trigger();
            QApplication::processEvents();
            auto* form = qobject_cast<TfrmIchiranBase*>(FindOpenForm(QString::fromLatin1(list)));
            ASSERT_NE(form, nullptr) << list;
            ASSERT_GT(form->Grids[0]->RowCount(), 1) << list;
            DoubleClickRow(*form->Grids[0], 1);
        };
    };
    const std::string ketto(RecSE::KettoNum.Of(SampleStore::Sample().FeedRecords("JV", "SE", '7').front()));
    return {
        [](TfrmMain& main) { ASSERT_NE(SavedFitInner::OpenRaceList(main), nullptr); },
        action(&TfrmMain::actFormShushiKanri),
        action(&TfrmMain::actFormShowCheck),
        fromList(&TfrmMain::actFormKisyuIchiran, "frmKisyuIchiran"),
        fromList(&TfrmMain::actFormChokyosiIchiran, "frmChokyosiIchiran"),
        fromList(&TfrmMain::actFormBanusiIchiran, "frmBanusiIchiran"),
        fromList(&TfrmMain::actFormSeisansyaIchiran, "frmSeisansyaIchiran"),
        [ketto](TfrmMain&) { Openers::OpenHorseProfile(ketto, ketto.substr(0, 4), 0); },
        [](TfrmMain& main) {
            main.actFormRaceResultSearch->trigger();
            auto* search = qobject_cast<TfrmRaceResultSearch*>(FindOpenForm(QStringLiteral("frmRaceResultSearch")));
            ASSERT_NE(search, nullptr);
            search->SetThisYearProvider([] { return 2024; });
            search->edtYear1->setText(QStringLiteral("2024"));
            QTest::mouseClick(search->btnSearch, Qt::LeftButton);
        },
        [](TfrmMain& main) {
            main.actFormSankuSearch->trigger();
            auto* search = qobject_cast<TfrmSankuSearch*>(FindOpenForm(QStringLiteral("frmSankuSearch")));
            ASSERT_NE(search, nullptr);
            ASSERT_NE(SearchSankuResult(*search), nullptr);
        },
    };
}

// The windows open besides the main window and its start menu, with their names: a child
// by its frame, or a window of its own.
using TOpenWindows = std::vector<std::pair<QPointer<QWidget>, std::string>>;
TOpenWindows OpenWindows(TfrmMain& main)
{
    TOpenWindows opened;
    for (QMdiSubWindow* frame : main.mdiArea->subWindowList())
        if (frame->widget() && frame->widget()->objectName() != QLatin1String("frmMainManu"))
            opened.emplace_back(frame, Text(frame->widget()->objectName()));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != &main && !qobject_cast<QMenu*>(w) && !w->objectName().isEmpty())
            opened.emplace_back(w, Text(w->objectName()));
    return opened;
}

// Closes them as the user does, the newest first.
void CloseAll(const TOpenWindows& opened)
{
    for (auto w = opened.rbegin(); w != opened.rend(); ++w)
        if (w->first) w->first->close();
    FinishCloses();
}

// The user drags the bottom-right corner of a child window's frame that far.
void DragCorner(QMdiSubWindow& frame, QPoint by)
{
    const QPoint corner(frame.width() - 2, frame.height() - 2);
    auto move = [&frame](QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), frame.mapToGlobal(QPointF(at)), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&frame, &event);
    };
    // Over the corner first: the frame takes a press there for sizing.
    move(corner, Qt::NoButton);
    QTest::mousePress(&frame, Qt::LeftButton, {}, corner);
    move(corner + by, Qt::LeftButton);
    QTest::mouseRelease(&frame, Qt::LeftButton, {}, corner + by);
    QApplication::processEvents();
}

} // namespace

// Moved under a window manager's frame and closed, the main window opens with its frame where
// it closed, start after start, in whatever order the window manager frames it, tells of the
// frame and activates it; the settings keep the frame's place. The first start, with no
// place saved, puts the frame's corner, title bar and all, at the screen's corner.
TEST_F(SavedFitInner, TheMainWindowOpensWhereItWasLeft)
{
    const QPoint moved(239, 40);
    const QPoint inside = moved + QPoint(TitleFrame.left(), TitleFrame.top());
    const QPoint corner = QGuiApplication::primaryScreen()->availableGeometry().topLeft();
    for (const auto& [telling, how] :
         {std::pair{TTelling::KnownAsItShows, "the frame known as the window shows"},
          std::pair{TTelling::ToldThenPlaced, "the frame told, then the window placed"},
          std::pair{TTelling::PlacedThenToldShown, "the window placed, then the frame told as it shows"},
          std::pair{TTelling::ToldAfterActivation, "the frame told after the activation, nothing after"},
          std::pair{TTelling::KeepsInsideToldShown, "a manager that keeps the inside, told as it shows"}}) {
        SCOPED_TRACE(how);
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            {
                // The first start: the settings hold a size and no place.
                TfrmMain& main = Start({.Saved = start == 1 ? QRect(0, 0, 841, 600) : QRect(),
                                        .PlaceSaved = start != 1,
                                        .Frame = telling == TTelling::KnownAsItShows ? TitleFrame : QMargins()});
                FrameByWindowManager(main, TitleFrame, telling);
                EXPECT_EQ(main.geometry().topLeft(),
                          start == 1 ? corner + QPoint(TitleFrame.left(), TitleFrame.top()) : inside);
                EXPECT_EQ(main.size(), QSize(841, 600));
                // The user drags the title bar: the frame to that place.
                if (start == 1) PutByWindowManager(main, inside);
                main.close();
            }
            const auto stored = TMainWindowFixture::Stored();
            EXPECT_EQ(QPoint(stored->FormMainLeft, stored->FormMainTop), moved);
        }
    }
}

// The screen shrinks while the program runs (a laptop undocked) and grows back: the main
// window with its frame and the race list fit the smaller room, their buttons and function
// keys in view, and grow back to where and how large they were.
TEST_F(SavedFitInner, TheWindowsFollowTheScreen)
{
    TfrmMain& main = Start({.Screen = QSize(1920, 1080), .Saved = QRect(1, 0, 1910, 1040), .Races = QSize(1860, 900)});
    TfrmRaceIchiran* races = OpenRaceList(main);
    ASSERT_NE(races, nullptr);
    const QRect mainBefore = main.geometry();
    const QRect racesBefore = races->parentWidget()->geometry();
    EXPECT_EQ(mainBefore.size(), QSize(1910, 1040));

    SetScreenSize(QSize(1366, 768));
    std::printf("  at 1366 x 768: frmMain %s, frmRaceIchiran %s\n", Describe(main.geometry()).c_str(),
                Describe(races->parentWidget()->geometry()).c_str());
    std::string where;
    EXPECT_TRUE(InView(&main, main.rect(), where)) << where;
    ExpectButtonsInView(main.pnlFooter, "frmMain on the smaller screen");
    ExpectButtonsInView(races, "frmRaceIchiran on the smaller screen");

    SetScreenSize(QSize(1920, 1080));
    EXPECT_EQ(main.geometry(), mainBefore);
    EXPECT_EQ(races->parentWidget()->geometry(), racesBefore);
    CloseChild(races);
    CloseChild(FindOpenForm(QStringLiteral("frmSelectKaisaibi")));
    main.close();
}

// Every window that keeps its size, made as large as the main window's area on a desktop's
// screen (larger than a laptop's room), then opened on a laptop's screen (the room making it
// smaller) and closed untouched, keeps that size saved and opens at it again on the
// desktop's screen: the program restarted on each screen, and the screen changing while it
// runs. The windows judged are every window a user's road opens, as found open (children
// and windows of their own); which of them keep a size is read from the settings' keys, and
// every key but one kept for no window must be some window's.
TEST_F(SavedFitInner, EverySavedSizeIsTheUsersWish)
{
    WriteCheckFiles(SampleStore::Sample().FeedRecords("JV", "SE", '7'));
    const QSize desktop(1920, 1080), laptop(1366, 768);
    // The settings' window sizes now: a window's, by its name.
    auto saved = [] {
        TSizeKeys keys;
        VisitConfigKeys(*Config, keys, {});
        std::map<std::string, QSize> sizes;
        for (const auto& [window, size] : keys.Windows)
            sizes[window] = QSize(*size.first, *size.second);
        return sizes;
    };
    QSize wish;
    // The windows that keep a size, but a key kept for no window.
    std::set<std::string> kept;
    {
        TfrmMain& main = Start({.Screen = desktop, .Saved = QRect(1, 0, 1910, 1040)});
        wish = main.mdiArea->viewport()->size();
        TSizeKeys keys;
        VisitConfigKeys(*Config, keys, {});
        for (auto& [name, size] : keys.Windows)
            *size.first = wish.width(), *size.second = wish.height();
        kept = WindowsKeepingASize();
        Config->ChildFormMaximize = false;
        main.close();
    }
    ASSERT_TRUE(wish.width() > laptop.width() && wish.height() > laptop.height()) << Describe(QRect({}, wish));

    const std::vector<TRoad> roads = RoadsToSavedSizes();
    // Each road taken, every window it opened looked at (a child by its frame, the size
    // saved), then all of them closed untouched and the settings looked at.
    auto takeEach = [&](TfrmMain& main, const std::function<void(const std::string&, QSize)>& look,
                        const std::function<void(const std::string&)>& closed) {
        for (const TRoad& road : roads) {
            road(main);
            QApplication::processEvents();
            const TOpenWindows opened = OpenWindows(main);
            std::string names;
            for (const auto& [w, name] : opened) {
                std::printf("  %-20s at %d x %d: %s\n", name.c_str(), main.screen()->size().width(),
                            main.screen()->size().height(), Describe(w->geometry()).c_str());
                look(name, w->size());
                names += " " + name;
            }
            CloseAll(opened);
            closed(names);
        }
    };

    for (const bool restart : {true, false}) {
        SCOPED_TRACE(restart ? "the program restarted on each screen" : "the screen changing while the program runs");
        TfrmMain* main = &Start({.Screen = restart ? laptop : desktop});
        if (!restart) SetScreenSize(laptop);
        takeEach(
            *main,
            [&](const std::string& name, QSize size) {
                // The room made it smaller: what follows tests the rule.
                if (kept.count(name)) EXPECT_TRUE(size.width() < wish.width() && size.height() < wish.height()) << name;
            },
            [&](const std::string& names) {
                for (const auto& [window, size] : saved())
                    EXPECT_EQ(size, wish) << window << " saved after" << names << " closed at 1366 x 768";
            });
        if (restart) {
            main = &Start({.Screen = desktop});
        } else {
            SetScreenSize(desktop);
        }
        std::set<std::string> keeping;
        takeEach(
            *main,
            [&](const std::string& name, QSize size) {
                if (!kept.count(name)) return;
                keeping.insert(name);
                EXPECT_EQ(size, wish) << name << " reopened at 1920 x 1080";
            },
            [](const std::string&) {});
        // Every window size the settings keep is some window's, but a key kept for no window.
        EXPECT_EQ(keeping, kept);
        main->close();
    }
}

// Each window that keeps its size, sized by the user at its frame's corner (a little
// smaller than it opened, then as small as the frame goes) and closed, opens again at the
// size it was left at: once more after it was closed untouched, and after a restart.
TEST_F(SavedFitInner, EveryWindowReopensAtTheSizeItWasLeft)
{
    WriteCheckFiles(SampleStore::Sample().FeedRecords("JV", "SE", '7'));
    TfrmMain* main = &Start({.Saved = QRect(1, 0, 1910, 1040)});
    const std::set<std::string> kept = WindowsKeepingASize();
    const std::vector<TRoad> roads = RoadsToSavedSizes();
    std::map<std::string, QSize> left;
    const char* const rounds[] = {"sized a little smaller", "sized as small as it goes", "closed untouched",
                                  "the program restarted"};
    for (const char* round : rounds) {
        SCOPED_TRACE(round);
        const bool sizing = round == rounds[0] || round == rounds[1];
        if (round == rounds[3]) main = &Start({});
        std::set<std::string> judged;
        for (const TRoad& road : roads) {
            road(*main);
            QApplication::processEvents();
            const TOpenWindows opened = OpenWindows(*main);
            for (const auto& [w, name] : opened) {
                if (!kept.count(name)) continue;
                auto* frame = qobject_cast<QMdiSubWindow*>(w.data());
                ASSERT_NE(frame, nullptr) << name << " is no child window";
                if (left.count(name)) {
                    EXPECT_EQ(Describe(QRect({}, frame->size())), Describe(QRect({}, left[name]))) << name << " reopened";
                }
                if (sizing) {
                    const QSize before = frame->size();
                    DragCorner(*frame, round == rounds[0] ? QPoint(-30, -18) : QPoint(-3000, -3000));
                    ASSERT_LT(frame->height(), before.height()) << name << " was not sized";
                    left[name] = frame->size();
                }
                std::printf("  %-18s %s: %s\n", name.c_str(), round, Describe(frame->geometry()).c_str());
                judged.insert(name);
            }
            CloseAll(opened);
        }
        EXPECT_EQ(judged, kept);
    }
    main->close();
}

// The rows of a grid (below its title rows) that show whole on the screen as the grid is
// now: each row's rectangle within the grid's view, its window and the screen.
int WholeRows(const TAdvStringGrid& grid)
{
    int whole = 0;
    for (int r = 0; r < grid.model()->rowCount(); ++r) {
        if (grid.isRowHidden(r)) continue;
        const QRect row(0, grid.rowViewportPosition(r), grid.viewport()->width(), grid.rowHeight(r));
        std::string where;
        whole += grid.viewport()->rect().contains(row) && InView(grid.viewport(), row, where);
    }
    return whole;
}

// The number of payout lines a race's payout record holds in the taller of its two lists
// (win to quinella, wide to trifecta): dead heats and many places make it longer.
int PayoutLines(const std::string& hr)
{
    int lines[2] = {0, 0};
    for (int bet = 1; bet <= 8; ++bet) {
        const THRPayKind& kind = RecHR::PayKinds[bet - 1];
        for (int i = 0; i < kind.Count && std::atoi(std::string(kind.Kumi(i).Of(hr)).c_str()) != 0; ++i)
            ++lines[bet > 4];
    }
    return std::max(lines[0], lines[1]);
}

// The windows of a race's whole field (results, entry table, odds), opened as a user opens
// them in a main window maximised under a window manager (its title bar above the main
// window, the child's own frame inside the area), on races that differ in what the
// windows hold besides the runners: on a desktop's screen every runner shows whole, for
// every race, whether the window opens on the race or was open on another; on a laptop's
// the window fits the room, shows as many runners whole as its room holds and scrolls to
// the rest.
TEST_F(SavedFitInner, AWholeFieldShowsInAMaximizedMainWindow)
{
    const auto& sample = SampleStore::Sample();
    const std::vector<std::string> central = sample.FeedRecords("JV", "RA", '7'),
                                   local = sample.FeedRecords("NV", "RA", '7');
    std::map<std::string, int> payoutLines;
    for (const char* service : {"JV", "NV"})
        for (const std::string& hr : sample.FeedRecords(service, "HR", '2'))
            payoutLines[hr.substr(11, 8) + hr.substr(19, 2) + hr.substr(25, 2)] = PayoutLines(hr);
    auto runners = [](const std::string& ra) { return std::atoi(std::string(RecRA::SyussoTosu.Of(ra)).c_str()); };
    auto banei = [](const std::string& ra) { return RecRA::JyoCD.Of(ra) == "83"; };
    std::vector<std::string> localFlat, baneiRaces;
    for (const std::string& ra : local)
        (banei(ra) ? baneiRaces : localFlat).push_back(ra);
    std::vector<std::string> all = central;
    all.insert(all.end(), local.begin(), local.end());
    const std::pair<const char*, std::string> races[] = {
        {"the largest field", SampleStore::LargestField(central)},
        {"the most payout lines", SampleStore::BestRace(all,
                                                        [&](const std::string& ra) {
                                                            return std::pair(payoutLines[SampleStore::RaceKey(ra)],
                                                                             runners(ra));
                                                        })},
        {"the longest race of a full field",
         SampleStore::BestRace(central,
                               [&](const std::string& ra) {
                                   return std::pair(runners(ra) == DenmaMaxSlot, std::string(RecRA::Kyori.Of(ra)));
                               })},
        {"the most payout lines of a full field",
         SampleStore::BestRace(central,
                               [&](const std::string& ra) {
                                   return std::pair(runners(ra) == DenmaMaxSlot,
                                                    payoutLines[SampleStore::RaceKey(ra)]);
                               })},
        {"a Banei race", SampleStore::LargestField(baneiRaces)},
        {"the largest local field", SampleStore::LargestField(localFlat)},
    };
    // The full-field picks must find one, or they would test an ordinary race.
    for (const auto& [what, ra] : {races[2], races[3]})
        EXPECT_EQ(runners(ra), DenmaMaxSlot) << what;
    const bool desktop = QGuiApplication::primaryScreen()->size().height() >= 1080;

    // As a main window maximised under a window manager lies: its title bar kept, its borders
    // gone, its inside the room less the title bar.
    const QMargins titleBar(0, TitleFrame.top(), 0, 0);
    TfrmMain& main = Start({.Frame = titleBar});
    main.setGeometry(main.screen()->availableGeometry().marginsRemoved(titleBar));
    QApplication::processEvents();

    struct TFieldWindow
    {
        const char* Name;
        // The runners that show whole on a laptop's screen, as the program shows them: the
        // room holds no more, and a panel grown by a line would show fewer.
        int LaptopRows;
        std::function<TAdvStringGrid*(const std::string& key)> Open;
    };
    const TFieldWindow windows[] = {
        {"frmSeiseki", 8,
         [](const std::string& key) {
             Openers::OpenSeiseki(key.substr(0, 8), key.substr(8, 2), key.substr(10, 2));
             QApplication::processEvents();
             auto* form = qobject_cast<TfrmSeiseki*>(FindOpenForm(QStringLiteral("frmSeiseki")));
             return form ? form->grdSeiseki : nullptr;
         }},
        {"frmDenma", 9,
         [](const std::string& key) {
             Openers::OpenDenma(key.substr(0, 8), key.substr(8, 2), key.substr(10, 2));
             QApplication::processEvents();
             return frmDenma ? frmDenma->grdKihon : nullptr;
         }},
        {"frmOdds", 16,
         [](const std::string&) -> TAdvStringGrid* {
             if (!frmDenma) return nullptr;
             frmDenma->btnFormOdds->click();
             QApplication::processEvents();
             QWidget* odds = FindOpenForm(QStringLiteral("frmOdds"));
             return odds ? odds->findChild<TAdvStringGrid*>(QStringLiteral("grdTanpuku")) : nullptr;
         }},
    };
    auto closeAll = [] {
        for (const char* name : {"frmOdds", "frmSeiseki", "frmDenma"})
            CloseChild(FindOpenForm(QString::fromLatin1(name)));
    };
    for (const bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "opened on the race" : "open on the race before");
        for (const auto& [why, race] : races) {
            ASSERT_FALSE(race.empty()) << why;
            const std::string key = SampleStore::RaceKey(race);
            SCOPED_TRACE(std::string(why) + " " + key);
            if (fresh) closeAll();
            for (const TFieldWindow& w : windows) {
                SCOPED_TRACE(w.Name);
                TAdvStringGrid* grid = w.Open(key);
                ASSERT_NE(grid, nullptr) << "did not open";
                QWidget* form = FindOpenForm(QString::fromLatin1(w.Name));
                const int rows = grid->model()->rowCount();
                const int whole = WholeRows(*grid);
                std::printf("  %-8s %-32s %s %-10s %s: %2d of %2d rows whole\n", fresh ? "opened" : "kept", why,
                            key.c_str(), w.Name, Describe(form->parentWidget()->geometry()).c_str(), whole, rows);
                EXPECT_GE(rows, runners(race));
                auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
                ASSERT_NE(frame, nullptr);
                EXPECT_TRUE(frame->mdiArea()->viewport()->rect().contains(frame->geometry()));
                if (desktop) {
                    EXPECT_EQ(whole, rows);
                } else {
                    // The room holds fewer, the rest a scroll away (the grid's, or the window's
                    // where the window scrolls).
                    EXPECT_GE(whole, std::min(rows, w.LaptopRows));
                    bool scrolls = false;
                    for (QWidget* p = grid; p && p != form->parentWidget(); p = p->parentWidget())
                        if (auto* area = qobject_cast<QAbstractScrollArea*>(p))
                            scrolls = scrolls || area->verticalScrollBar()->maximum() > 0;
                    EXPECT_TRUE(whole == rows || scrolls);
                }
                ExpectButtonsInView(form, w.Name);
            }
        }
    }
    // The corner positions of the results: a bar only when the box's lines do not fit,
    // with four lines and with one more.
    auto* results = qobject_cast<TfrmSeiseki*>(FindOpenForm(QStringLiteral("frmSeiseki")));
    ASSERT_NE(results, nullptr);
    for (const bool more : {false, true}) {
        if (more) results->memJun->appendPlainText(QStringLiteral("5角: 1,2,3"));
        QApplication::processEvents();
        EXPECT_EQ(TextBoxBarFault(*results->memJun), "") << results->memJun->document()->lineCount() << " lines";
    }
    closeAll();
    main.close();
}

// The checks above on a laptop's screen and a desktop's.
TEST(SavedSizesAndGrids, SavedSizesBoundedAndCurrentCellsInViewOnLaptopAndDesktopScreens)
{
    if (!qEnvironmentVariableIsEmpty(SavedFitVariable)) GTEST_SKIP() << "the run on one screen";
    if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    TTempProgramFolder folder;
    RunOnScreensUsersHave(folder.Path(), SavedFitVariable, QStringLiteral("SavedFitInner.*"));
}
