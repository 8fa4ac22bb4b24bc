// The windows whose controls were laid out for a larger screen (the odds view, the
// profiles, the people's lists, the offspring result), opened the way a user opens them
// into the real main window on a laptop's screen and a desktop's, in the fonts of the
// machine: every control within reach, no grid over another or under the list beside
// it, lists scrolled to their first column, no text cut. The screen is the platform's,
// so the check runs this test program again on an offscreen screen of each size.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "betting/FormOdds.h"
#include "foundation/UnitOpeners.h"
#include "frame/FormMain.h"
#include "frame/UnitRegisterWindows.h"
#include "people/FormKyosobaInfo.h"
#include "people/FormPersonIchiran.h"
#include "people/FormPersonInfo.h"
#include "platform/AdvStringGrid.h"
#include "platform/DesignScale.h"
#include "races/FormDenma.h"
#include "store/UnitRecordTeigi.h"
#include "support/SampleStore.h"
#include "support/TempProgramFolder.h"
#include "MainActionsSupport.h"
#include "ScreenRuns.h"
#include "ProgramWindows.h"

namespace fs = std::filesystem;
using SampleStore::Sample;

namespace {

const char* const ScreenVariable = "HOOF_LAYOUT_SCREEN";

std::string Text(const QString& s)
{
    return s.toStdString();
}

std::string Describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

QRect RectIn(const QWidget* w, const QWidget* top)
{
    return QRect(w->mapTo(top, QPoint(0, 0)), w->size());
}

// The part of a widget that shows: its rectangle cut by every widget it lies in.
QRect ShownPart(const QWidget* w, const QWidget* top)
{
    QRect r = RectIn(w, top);
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        r &= RectIn(p, top);
    return r & top->rect();
}

// The scrolled sheet a widget lies on (below top), if any.
const QScrollArea* SheetOf(const QWidget* w, const QWidget* top)
{
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (auto* area = qobject_cast<const QScrollArea*>(p->parentWidget()); area && area->viewport() == p)
            return area;
    return nullptr;
}

// A view that is a part of another (a grid's fixed columns, a list's drop-down).
bool InsideView(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QComboBox*>(p)) return true;
    return false;
}

// A scroll bar reaches what its view holds beyond the room it shows (in pixels, or in
// items where the view scrolls by items).
bool Reaches(const QScrollBar* bar, int content, int room, bool byItem = false)
{
    if (content <= room) return true;
    return bar->isVisible() && bar->isEnabled() && bar->maximum() >= (byItem ? 1 : content - room);
}

// What of one window a user cannot reach or read.
class TReach
{
public:
    TReach(QWidget* form, std::string name) : FForm(form), FName(std::move(name)) {}

    std::vector<std::string> Faults;
    std::string Page;

    void Fault(const std::string& what)
    {
        Faults.push_back(FName + (Page.empty() ? "" : " [" + Page + "]") + ": " + what);
    }

    // The window inside the main window's area, the main window on the screen.
    void Place()
    {
        auto* frame = qobject_cast<QMdiSubWindow*>(FForm->parentWidget());
        if (!frame) return Fault("not in the main window's area");
        const QWidget* area = frame->parentWidget();
        if (!area->rect().contains(frame->geometry()))
            Fault("the frame " + Describe(frame->geometry()) + " runs past the area " + Describe(area->rect()));
        if (!frame->rect().contains(RectIn(FForm, frame))) Fault("the window runs past its frame");
        QWidget* main = frame->window();
        if (!main->screen()->availableGeometry().contains(main->frameGeometry()))
            Fault("the main window runs past the screen");
    }

    // A control lies whole where it shows or on a sheet that scrolls to it.
    void Control(const QWidget* w, const std::string& what)
    {
        if (!w->isVisibleTo(FForm)) return;
        if (const QScrollArea* sheet = SheetOf(w, FForm)) {
            const QWidget* content = sheet->widget();
            if (!content->rect().contains(RectIn(w, content))) Fault(what + " lies beyond its sheet");
            const QSize room = sheet->viewport()->size();
            if (!Reaches(sheet->horizontalScrollBar(), content->width(), room.width()) ||
                !Reaches(sheet->verticalScrollBar(), content->height(), room.height()))
                Fault(what + ": its sheet " + std::to_string(content->width()) + "x" +
                      std::to_string(content->height()) + " does not scroll in " + std::to_string(room.width()) + "x" +
                      std::to_string(room.height()));
            Control(sheet, what + "'s sheet");
            return;
        }
        const QRect whole = RectIn(w, FForm), shown = ShownPart(w, FForm);
        if (shown != whole) Fault(what + " at " + Describe(whole) + " shows only " + Describe(shown));
    }

    // Every button of the page shown.
    void Buttons()
    {
        for (const QAbstractButton* b : FForm->findChildren<QAbstractButton*>())
            if (!qobject_cast<const QTabWidget*>(b->parentWidget()) && b->isVisibleTo(FForm))
                Control(b, "button \"" + Text(b->text()) + "\"");
    }

    // A view's cells: as large as it is, or it scrolls to all of them.
    void View(const QAbstractItemView* view)
    {
        if (!view->isVisibleTo(FForm)) return;
        const std::string what =
            Text(view->objectName().isEmpty() ? view->metaObject()->className() : view->objectName());
        Control(view, what);
        int width = 0, height = 0;
        if (auto* table = qobject_cast<const QTableView*>(view)) {
            width = table->horizontalHeader()->length();
            height = table->verticalHeader()->length();
        } else {
            width = view->viewport()->width();
            for (int r = 0; r < view->model()->rowCount(); ++r)
                height += view->sizeHintForRow(r);
        }
        const QSize room = view->viewport()->size();
        if (!Reaches(view->horizontalScrollBar(), width, room.width(),
                     view->horizontalScrollMode() == QAbstractItemView::ScrollPerItem))
            Fault(what + ": columns " + std::to_string(width) + " wide, out of reach in " +
                  std::to_string(room.width()));
        if (!Reaches(view->verticalScrollBar(), height, room.height() + 1,
                     view->verticalScrollMode() == QAbstractItemView::ScrollPerItem))
            Fault(what + ": rows " + std::to_string(height) + " high, out of reach in " +
                  std::to_string(room.height()));
    }

    // No two of them show over each other.
    void Apart(const std::vector<const QWidget*>& widgets)
    {
        for (std::size_t a = 0; a < widgets.size(); ++a)
            for (std::size_t b = a + 1; b < widgets.size(); ++b) {
                if (!widgets[a]->isVisibleTo(FForm) || !widgets[b]->isVisibleTo(FForm)) continue;
                const QRect overlap = ShownPart(widgets[a], FForm) & ShownPart(widgets[b], FForm);
                if (!overlap.isEmpty())
                    Fault(Text(widgets[a]->objectName()) + " and " + Text(widgets[b]->objectName()) + " overlap at " +
                          Describe(overlap));
            }
    }

    // A drop-down list's box shows its longest item whole.
    void ComboItems(QComboBox* combo)
    {
        if (!combo->isVisibleTo(FForm)) return;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.rect = combo->rect();
        option.frame = true;
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i)
            if (combo->fontMetrics().horizontalAdvance(combo->itemText(i)) > field.width()) {
                Fault(Text(combo->objectName()) + " cuts \"" + Text(combo->itemText(i)) + "\" (" +
                      std::to_string(combo->fontMetrics().horizontalAdvance(combo->itemText(i))) + " in " +
                      std::to_string(field.width()) + ")");
                return;
            }
    }

    // The window, and every page of its tabs one after the other.
    template <typename TPage> void EveryPage(QTabWidget* tabs, TPage page)
    {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            Page = Text(tabs->tabText(i));
            Buttons();
            for (const QAbstractItemView* v : tabs->currentWidget()->findChildren<QAbstractItemView*>())
                if (!InsideView(v)) View(v);
            page(i);
        }
        Page.clear();
        tabs->setCurrentIndex(0);
        QApplication::processEvents();
    }

private:
    QWidget* FForm;
    std::string FName;
};

std::string SizeOf(const QWidget* form)
{
    const QWidget* frame = form->parentWidget();
    const QPoint at = frame->mapTo(frame->window(), QPoint(0, 0));
    return std::to_string(frame->width()) + "x" + std::to_string(frame->height()) + " at " + std::to_string(at.x()) +
           "," + std::to_string(at.y());
}

QWidget* Newest(TfrmMain& main)
{
    QApplication::processEvents();
    const auto list = main.mdiArea->subWindowList(QMdiArea::CreationOrder);
    return list.isEmpty() ? nullptr : list.back()->widget();
}

void CloseForm(QWidget* form)
{
    if (!form) return;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget())) frame->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The main window as a user on a small screen has it: as large as the screen.
void ShowLarge(TfrmMain& main)
{
    main.show();
    QApplication::processEvents();
    main.setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();
    std::printf("  %-28s %dx%d, its area %dx%d\n", "frmMain", main.width(), main.height(),
                main.mdiArea->viewport()->width(), main.mdiArea->viewport()->height());
}

// The sample store in a program folder of its own, the fonts of the machine, the main
// window as large as the screen lets it.
struct WindowLayoutInner : testing::Test
{
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(ScreenVariable)) GTEST_SKIP() << "run by WindowLayout";
        ASSERT_TRUE(Sample().Ready) << "generating or importing the sample feed failed";
        fs::copy(Sample().Root + "/app/Data", fs::path(Root.Path()) / "Data", fs::copy_options::recursive);
        TMainWindowFixture::SetNoticeFlags(true, true);
        RegisterProgramWindowsInFont();
    }
    void TearDown() override { UnregisterProgramWindows(); }

    void Report(const TReach& reach)
    {
        for (const std::string& f : reach.Faults)
            ADD_FAILURE() << f;
    }
    void Show(const char* name, const QWidget* form)
    {
        std::printf("  %-28s %s\n", name, SizeOf(form).c_str());
        std::fflush(stdout);
    }

    TTempProgramFolder Root;
    TMainWindowFixture Fixture{TDataServicePresence::Absent, TDataServicePresence::Absent};
};

} // namespace

// The odds view of the largest race, each of its tabs; the horse profile opened from its
// first runner.
TEST_F(WindowLayoutInner, OddsViewAndHorseProfile)
{
    const std::string race = SampleStore::LargestField(Sample().FeedRecords("JV", "RA", '7'));
    ASSERT_FALSE(race.empty());
    ASSERT_GE(std::stoi(std::string(RecRA::SyussoTosu.Of(race))), 16) << "a race of 16 runners or more";

    TfrmMain main;
    ShowLarge(main);
    Openers::OpenDenma(race.substr(11, 8), std::string(RecRA::JyoCD.Of(race)), std::string(RecRA::RaceNum.Of(race)));
    auto* denma = qobject_cast<TfrmDenma*>(Newest(main));
    ASSERT_NE(denma, nullptr);
    denma->btnFormOdds->click();
    auto* odds = qobject_cast<TfrmOdds*>(Newest(main));
    ASSERT_NE(odds, nullptr);
    Show("frmOdds", odds);
    TReach reach(odds, "frmOdds");
    reach.Place();
    std::vector<const QWidget*> grids{odds->pnlKaimeList};
    for (int g = 0; g < ogCount; ++g)
        grids.push_back(odds->Grid(static_cast<TOddsGrid>(g)));
    reach.EveryPage(odds->pagOdds, [&](int) {
        reach.Apart(grids);
        reach.ComboItems(odds->cmbSanrenpuku);
        reach.ComboItems(odds->cmbSanrentan);
    });
    ASSERT_GE(odds->grdTanpuku->RowCount(), 17) << "the runners of the race";
    Report(reach);

    emit odds->grdTanpuku->cellDoubleClicked(3, 1);
    auto* horse = qobject_cast<TfrmKyosobaInfo*>(Newest(main));
    ASSERT_NE(horse, nullptr);
    Show("frmKyosobaInfo", horse);
    TReach profile(horse, "frmKyosobaInfo");
    profile.Place();
    profile.EveryPage(horse->PageControl1, [](int) {});
    Report(profile);
    CloseForm(horse);
    CloseForm(odds);
    CloseForm(denma);
    main.close();
}

// Every list of the people opens scrolled to its first column, on every tab; the jockey
// and trainer profiles opened from a list's first row.
TEST_F(WindowLayoutInner, PeopleListsAndProfiles)
{
    TfrmMain main;
    ShowLarge(main);
    for (const char* action :
         {"actFormKyosobaIchiran", "actFormKisyuIchiran", "actFormChokyosiIchiran", "actFormSeisansyaIchiran",
          "actFormBanusiIchiran", "actFormNosiIchiran", "actFormHanroIchiran"}) {
        SCOPED_TRACE(action);
        auto* act = main.findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(act, nullptr);
        act->trigger();
        QWidget* list = Newest(main);
        ASSERT_NE(list, nullptr);
        Show(Text(list->objectName()).c_str(), list);
        TReach reach(list, Text(list->objectName()));
        reach.Place();
        reach.Buttons();
        auto firstColumn = [&] {
            for (const TAdvStringGrid* g : list->findChildren<TAdvStringGrid*>())
                if (g->isVisibleTo(list) && g->horizontalScrollBar()->value() != 0)
                    reach.Fault(Text(g->objectName()) + " opens scrolled " +
                                std::to_string(g->horizontalScrollBar()->value()) + " pixels sideways");
        };
        auto* people = dynamic_cast<TfrmIchiranBase*>(list);
        if (people)
            reach.EveryPage(people->pagMain, [&](int) { firstColumn(); });
        else
            firstColumn();
        Report(reach);

        const bool person =
            std::string(action) == "actFormKisyuIchiran" || std::string(action) == "actFormChokyosiIchiran";
        if (person) {
            people->pagMain->setCurrentIndex(0);
            QApplication::processEvents();
            emit people->Grids[0]->cellDoubleClicked(1, 1);
            auto* profile = dynamic_cast<TfrmProfileBase*>(Newest(main));
            ASSERT_NE(profile, nullptr);
            Show(Text(profile->objectName()).c_str(), profile);
            TReach whole(profile, Text(profile->objectName()));
            whole.Place();
            whole.EveryPage(profile->PageControl, [](int) {});
            Report(whole);
            CloseForm(profile);
        }
        CloseForm(list);
    }
    main.close();
}

// The checks above on a laptop's screen and a desktop's.
TEST(WindowLayout, WindowsLaidOutForTheScreenTheyGet)
{
    if (!qEnvironmentVariableIsEmpty(ScreenVariable)) GTEST_SKIP() << "the run on one screen";
    if (!SampleStore::ToolsBuilt()) GTEST_SKIP() << "the tools are not built";
    TTempProgramFolder folder;
    RunOnScreensUsersHave(folder.Path(), ScreenVariable, QStringLiteral("WindowLayoutInner.*"));
}
