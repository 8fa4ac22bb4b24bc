/*
 * Checks the horse profile window end to end: what it shows, what it remembers, and when its
 * comment box writes to, leaves alone or refuses the per-year comment file. The plain tests build
 * a light frame with a recording message box hook and call the form's handlers directly. The
 * keyboard tests start the real main window and send keys to whichever widget holds the focus,
 * because there the path of the focus is itself under test. Both open profiles through the
 * registered openers and judge the result by the exact bytes of the comment file, so the helpers
 * that build file lines define the expected format.
 */
#include <algorithm>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitFrameServices.h"
#include "foundation/UnitOpeners.h"
#include "people/FormKyosobaInfo.h"
#include "people/KyosobaFixture.h"
#include "people/UnitPeopleWindows.h"
#include "platform/AdvStringGrid.h"
#include "frame/KeyRoad.h"
#include "support/EventWait.h"

namespace
{
// The program's profile opener over the fixture store, with boxes and the results
// view recorded.
struct TWindowRun
{
    // The hook answers Ok to each box and keeps only its text. It captures this and writes to
    // BoxTexts, which is declared after it, so no box may be shown until construction is complete.
    TWindowRun() : Services(&Frame), Boxes([this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        BoxTexts.push_back(text.toStdString());
        return QMessageBox::Ok;
    })
    {
        // The openers work on global state: the read structure and the registered functions. Old
        // openers are cleared first, then the program's own are registered, and the results opener
        // is set last so that the recording one is in force.
        SetReadStructure(Store.Rs.get());
        Openers::ClearOpeners();
        RegisterPeopleWindows();
        // The three strings are joined without a separator, so one entry in Races checks all of
        // them at once.
        Openers::SetSeisekiOpener([this](const std::string& d, const std::string& j, const std::string& r) {
            Races.push_back(d + j + r);
        });
    }
    ~TWindowRun()
    {
        // The results opener holds this and the read structure belongs to Store, so both globals
        // are reset here, before the members are destroyed.
        Openers::ClearOpeners();
        SetReadStructure(nullptr);
    }
    TfrmKyosobaInfo* Open(const char* ketto, const char* year, int preference)
    {
        // A refused open gives nullptr, which lets a test tell it apart from an opened window.
        if (!Openers::OpenHorseProfile(ketto, year, preference)) return nullptr;
        // subWindowList defaults to creation order, so back() is the newest window even when older
        // ones are still open. The cast gives nullptr if that window holds another kind of form.
        return Frame.Area.subWindowList().isEmpty()
                   ? nullptr
                   : qobject_cast<TfrmKyosobaInfo*>(Frame.Area.subWindowList().back()->widget());
    }

    // The order of these members matters. Members are destroyed in reverse, so the frame and the
    // profiles in it go while the store they read from still exists, and Services, built on
    // &Frame, goes before the frame.
    TKyosobaStore Store;
    TMdiFrame Frame;
    TScopedFrameServices Services;
    TScopedMessageBoxInterceptor Boxes;
    std::vector<std::string> BoxTexts;
    std::vector<std::string> Races;
};

namespace fs = std::filesystem;

// The real main window over the profile's small store, the profile opened through the
// openers, every key pressed where the program put the keyboard.
struct KyosobaCommentKeys : testing::Test, TBoxRecorder
{
    void SetUp() override
    {
        {
            // The store is needed only as a source of files. Its index files are closed and the
            // reader is released before the copy, and the inner block ends its life before the
            // main window starts on the copied Data folder.
            TKyosobaStore store;
            store.Rs->CloseIndexFiles();
            store.Rs.reset();
            fs::copy(store.Folder / "Data", Road.Root / "Data", fs::copy_options::recursive);
        }
        // The program folder has to point at the copy before StartMain, since the main window and
        // the comment paths used later work from it.
        SetProgramFolder(Road.Root.Path());
        TMainWindowFixture::SetNoticeFlags(true, true);
        RegisterProgramWindowsInFont();
        Road.StartMain();
    }
    void TearDown() override { Road.Stop(); }

    TfrmKyosobaInfo* Open(const char* ketto, const char* year)
    {
        // The form is looked up by name, so with several profiles open the result need not be the
        // one just opened. Tests with two profiles take them from Profiles() instead.
        if (!Openers::OpenHorseProfile(ketto, year, 0)) return nullptr;
        Road.Settle();
        return qobject_cast<TfrmKyosobaInfo*>(FindOpenForm(QStringLiteral("frmKyosobaInfo")));
    }
    static QWidget* Focus() { return QApplication::focusWidget(); }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { Road.Press(key, modifiers); }
    // Text typed where the keyboard is: a tab by Tab, a line end by Enter, a blank by the space
    // bar, other ASCII by its key, the rest committed by the input method.
    void TypeAsUser(const QString& text)
    {
        // The loop goes by UTF-16 unit, not by character. U+1F600 therefore reaches the memo as
        // two commits, D83D and then DE00, and the memo has to join them again.
        for (const QChar c : text) {
            if (c == QLatin1Char('\t'))
                Press(Qt::Key_Tab);
            else if (c == QLatin1Char('\n'))
                Press(Qt::Key_Return);
            else if (c.unicode() < 0x80) {
                // A failed ASSERT leaves only this helper. The calling test goes on, so its later
                // checks may fail as a consequence.
                ASSERT_NE(Focus(), nullptr);
                QTest::keyClick(Focus(), c.toLatin1());
            } else {
                ASSERT_NE(Focus(), nullptr);
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(Focus(), &commit);
            }
        }
        QApplication::processEvents();
    }
    // Tab (or Backtab) until the keyboard is back where it started: the controls it went to.
    std::vector<QWidget*> Round(int key)
    {
        std::vector<QWidget*> reached;
        QWidget* start = Focus();
        // The starting widget is recorded last, when the round closes, so a full round lists it
        // once like the others. If the first press already ends on the start, reached has size 1
        // and the check below reports a stuck keyboard. The limit of 40 presses ends a round that
        // never comes back.
        for (int i = 0; i < 40; ++i) {
            Press(key);
            reached.push_back(Focus());
            if (Focus() != start) continue;
            EXPECT_GT(reached.size(), 1u) << "the keyboard stays in " << Described(start);
            return reached;
        }
        ADD_FAILURE() << "the keyboard stays in " << Described(Focus());
        return reached;
    }
    // Tab until the keyboard is in the comment.
    void TabIntoComment(TfrmKyosobaInfo* form)
    {
        // No key is pressed if the comment already has the focus. The limit of 20 keeps a broken
        // tab order from looping forever.
        for (int i = 0; i < 20 && Focus() != form->MemoHyoka; ++i)
            Press(Qt::Key_Tab);
        ASSERT_EQ(Focus(), form->MemoHyoka) << "Tab reaches no comment";
    }
    // The profile brought forward by its item of the window menu.
    void BringForward(TfrmKyosobaInfo* form)
    {
        const auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        // Menu numbers start at 1 and follow creation order: the second window has index 1 and the
        // item text "&2 ". A window that is not in the list gives indexOf -1, so number becomes 0
        // and is rejected, and only the one-digit items are looked for.
        const int number = static_cast<int>(Road.Main->mdiArea->subWindowList().indexOf(frame)) + 1;
        ASSERT_TRUE(number > 0 && number < 10) << "no numbered item for the window";
        const QString item = QStringLiteral("&%1 ").arg(number);
        Road.Menu(Qt::Key_W, [&item](QAction* action) { return action->text().startsWith(item); });
        ASSERT_EQ(Road.Front(), form) << "the window menu did not bring the profile forward";
    }
    // The profiles open now, in the order they were opened.
    std::vector<TfrmKyosobaInfo*> Profiles() const
    {
        std::vector<TfrmKyosobaInfo*> forms;
        // The default order of subWindowList is creation order, not stacking order, so bringing a
        // window forward does not change the positions here.
        for (QMdiSubWindow* child : Road.Main->mdiArea->subWindowList())
            if (auto* form = qobject_cast<TfrmKyosobaInfo*>(child->widget())) forms.push_back(form);
        return forms;
    }
    // The 2019 horse's profile opened twice, as two double-clicks on its row of the horse list
    // open it: the earlier and the later, in front.
    std::pair<TfrmKyosobaInfo*, TfrmKyosobaInfo*> OpenTwice()
    {
        Open(TKyosobaStore::SankuOnly, "2019");
        Open(TKyosobaStore::SankuOnly, "2019");
        const std::vector<TfrmKyosobaInfo*> forms = Profiles();
        // If there are not exactly two profiles, or the later one is not in front, both pointers
        // come back null. Callers therefore need to check only one of them.
        if (forms.size() != 2 || Road.Front() != forms[1]) return {};
        return {forms[0], forms[1]};
    }
    // Typed at the end of the profile's comment.
    void AddToComment(TfrmKyosobaInfo* form, const char* text)
    {
        TabIntoComment(form);
        // Ctrl+End puts the cursor behind the existing text, so "NEW" typed into "AAA" gives
        // "AAANEW" and not a replacement.
        Press(Qt::Key_End, Qt::ControlModifier);
        TypeAsUser(QString::fromUtf8(text));
    }
    // One of several profiles closed by F12 in it, nothing said.
    void CloseOne(TfrmKyosobaInfo* form)
    {
        // F12 goes to the window that has the keyboard, so the profile must be in front or another
        // one would be closed.
        ASSERT_EQ(Road.Front(), form);
        Press(Qt::Key_F12);
        // The form may be gone by now, so its pointer is only compared with the open ones and not
        // dereferenced.
        const std::vector<TfrmKyosobaInfo*> open = Profiles();
        EXPECT_EQ(std::find(open.begin(), open.end(), form), open.end()) << "the profile stays open";
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().toStdString();
    }
    // For a test with a single profile: afterwards no form of that name may be left. CloseOne is
    // the one to use while other profiles stay open.
    void Close(TfrmKyosobaInfo* form, bool byButton)
    {
        if (byButton)
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
        else
            Press(Qt::Key_F12);
        FinishCloses();
        EXPECT_EQ(FindOpenForm(QStringLiteral("frmKyosobaInfo")), nullptr) << "the profile stays open";
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().toStdString();
    }

    TKeyRoad Road;
};

// Lines of comment files: key order puts アイ before ザア before ビュ (the 2019 horse's
// dam) before ワイ.
std::string ComLine(const char* dam, const char* num, const std::string& text, char sep = '\t',
                    const char* end = "\r\n")
{
    // The year field is cut from the first four characters of num, so "2019100900" gives "2019".
    // The dam goes through Sj here but text is written as it is, so callers must encode Japanese
    // text themselves.
    return Sj(dam) + sep + std::string(num, 4) + sep + num + sep + text + end;
}
std::string Before()
{
    return ComLine("アイドル", "2019100900", "first");
}
std::string After()
{
    return ComLine("ワイルド", "2019100901", "last");
}
// The 2019 horse's comment between the others'.
std::string WithComment(const std::string& comment)
{
    // Builds one line for the horse. A comment of several lines needs one ComLine for each, with
    // dam and number repeated.
    return Before() + ComLine("ビューティ", "2019100001", comment) + After();
}
} // namespace

TEST(KyosobaInfoWindowTest, OpensARecordAndSwitchesTabs)
{
    TWindowRun run;
    TfrmKyosobaInfo* form = run.Open(TKyosobaStore::CentralOnly, "2018", 0);
    ASSERT_NE(form, nullptr);
    // Opening a profile may block the main window for a while. A count of 0 means each block was
    // matched by a release.
    EXPECT_EQ(run.Frame.Blocks, 0) << "the main window is given back";
    EXPECT_EQ(form->windowTitle(), QStringLiteral("競走馬情報"));
    EXPECT_EQ(form->lblBamei->text(), QStringLiteral("ユーエムオンリー"));
    EXPECT_EQ(form->lblChokyosi->text(), QStringLiteral("(美)調教太郎"));
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(form->SeisekiLoaded());
    // Row 0 holds the titles, so six rows are the titles and five rows below them.
    ASSERT_EQ(form->grdSeiseki->RowCount(), 6);
    EXPECT_EQ(form->grdSeiseki->Cells(SeisekiCol::Kaisai, 2), QStringLiteral("姫路"));
    EXPECT_TRUE(form->grdSeiseki->IsHiddenColumn(SeisekiCol::DataKubun));
    EXPECT_TRUE(form->grdSeiseki->IsHiddenColumn(SeisekiCol::JyoCD));

    // A run at 姫路 opens its race by the stored course code; an overseas run warns.
    form->grdSeisekiDblClickCell(3, 2);
    EXPECT_EQ(run.Races, (std::vector<std::string>{"202402035103"}));
    form->grdSeisekiDblClickCell(3, 5);
    EXPECT_EQ(run.Races.size(), 1u);
    EXPECT_EQ(run.BoxTexts, (std::vector<std::string>{"海外レースは参照できません"}));
    form->grdSeisekiDblClickCell(3, 0);
    EXPECT_EQ(run.Races.size(), 1u) << "the title row opens nothing";

    // The first tab is loaded on opening, but this one only when it is first shown. The flag has
    // to be false here, or the check after the switch would prove nothing.
    EXPECT_FALSE(form->HanroLoaded());
    form->PageControl1->setCurrentIndex(4);
    EXPECT_TRUE(form->HanroLoaded());
    EXPECT_EQ(form->grdHanro->RowCount(), 3);
    EXPECT_EQ(form->grdHanro->Cells(0, 1), QStringLiteral("2024/05/08"));
    // Leaving the first tab and coming back triggers the tab change again. Six rows afterwards
    // show that a second visit neither reads nor appends the runs again.
    form->PageControl1->setCurrentIndex(1);
    form->PageControl1->setCurrentIndex(0);
    EXPECT_EQ(form->grdSeiseki->RowCount(), 6) << "the record is read once";
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(run.Frame.Blocks, 0);
}

TEST(KyosobaInfoWindowTest, AHorseInNoStoreGivesNoWindow)
{
    TWindowRun run;
    EXPECT_EQ(run.Open(TKyosobaStore::Nowhere, "2016", 0), nullptr);
    EXPECT_TRUE(run.Frame.Area.subWindowList().isEmpty());
    EXPECT_TRUE(run.BoxTexts.empty()) << "the caller tells the user";
    EXPECT_EQ(run.Frame.Blocks, 0);
}

TEST(KyosobaInfoWindowTest, TheCommentIsShownAndOnlyAChangeIsSaved)
{
    TWindowRun run;
    const std::string path = GetKyosobaCommentPath("2019");
    const std::string dam = Sj("ビューティ");
    // The file starts with its lines out of key order and mixes commas and tabs. A rewrite would
    // therefore show in the bytes, which is what the first close checks for.
    const std::string other = Sj("ザアザー") + "\t2019\t2019100777\tkeep me\r\n";
    // A line with 0 in the number field belongs to the dam and year, not to one horse. It is shown
    // while the horse has no line of its own, and saving must leave it in place with its commas.
    const std::string shared = dam + ",2019,0,any foal\r\n";
    TStoreFixture::WriteFile(path, shared + other);

    TfrmKyosobaInfo* form = run.Open(TKyosobaStore::SankuOnly, "2019", 0);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->lblBamei->text(), QStringLiteral("ビューティの19"));
    EXPECT_EQ(form->MemoHyoka->toPlainText(), QStringLiteral("any foal"));
    // Closing without a change leaves the file's bytes alone.
    form->btnCloseClick();
    QApplication::processEvents();
    EXPECT_EQ(TStoreFixture::ReadFile(path), shared + other);

    form = run.Open(TKyosobaStore::SankuOnly, "2019", 0);
    ASSERT_NE(form, nullptr);
    // The memo has five lines, three of them empty. Only "fast" and "finisher" are stored, each on
    // a line of its own with the full key.
    form->MemoHyoka->setPlainText(QStringLiteral("\n\nfast\n\nfinisher"));
    form->btnCloseClick();
    QApplication::processEvents();
    // The dam ザアザー sorts before ビューティ.
    EXPECT_EQ(TStoreFixture::ReadFile(path), other + shared + dam + "\t2019\t2019100001\tfast\r\n" + dam +
                                                 "\t2019\t2019100001\tfinisher\r\n");

    form = run.Open(TKyosobaStore::SankuOnly, "2019", 0);
    ASSERT_NE(form, nullptr);
    // With lines of its own in the file, the horse no longer shows the shared "any foal" text.
    EXPECT_EQ(form->MemoHyoka->toPlainText(), QStringLiteral("fast\nfinisher"));
    // Emptying the memo removes the two lines with number 2019100001. The shared line with number
    // 0 stays, although its text was once shown in this same memo.
    form->MemoHyoka->clear();
    form->btnCloseClick();
    QApplication::processEvents();
    EXPECT_EQ(TStoreFixture::ReadFile(path), other + shared) << "only the horse's own lines go";
}

TEST(KyosobaInfoWindowTest, AMemoThatCannotBeSavedTakesNoTypingAndSaysWhy)
{
    const struct
    {
        const char* What;
        const char* Ketto;
        const char* Year;
        bool UnreadableFile;
        bool Locked;
    } cases[] = {
        {"a comment file of its own", TKyosobaStore::SankuOnly, "2019", false, false},
        {"a birth year that is not four digits", TKyosobaStore::CentralOnly, "", false, true},
        {"a comment file that cannot be read", TKyosobaStore::SankuOnly, "2019", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TWindowRun run;
        // A directory at the path of the comment file exists but cannot be read as a file, which
        // gives the unreadable case without changing permissions.
        if (c.UnreadableFile) std::filesystem::create_directories(GetKyosobaCommentPath(c.Year));
        TfrmKyosobaInfo* form = run.Open(c.Ketto, c.Year, 0);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->MemoHyoka->isReadOnly(), c.Locked);
        // The placeholder carries the reason, so it must be there when the memo is locked and
        // empty when it is not.
        EXPECT_EQ(form->MemoHyoka->placeholderText().isEmpty(), !c.Locked) << "the reason is shown";
        form->MemoHyoka->setFocus();
        QTest::keyClicks(form->MemoHyoka, QStringLiteral("memo"));
        EXPECT_EQ(form->MemoHyoka->toPlainText().isEmpty(), c.Locked);
        form->btnCloseClick();
        QApplication::processEvents();
        // Neither close may show a box: the editable memo is stored without a word, and the locked
        // one has nothing to store.
        EXPECT_TRUE(run.BoxTexts.empty());
        EXPECT_TRUE(run.Frame.Area.subWindowList().isEmpty());
    }
}

TEST(KyosobaInfoWindowTest, AMemoCP932CannotHoldKeepsTheWindowOpen)
{
    TWindowRun run;
    TfrmKyosobaInfo* form = run.Open(TKyosobaStore::SankuOnly, "2019", 0);
    ASSERT_NE(form, nullptr);
    // U+1F40E has no CP932 encoding, so this text cannot be written to the comment file.
    form->MemoHyoka->setPlainText(QStringLiteral("emoji \U0001F40E"));
    form->btnCloseClick();
    QApplication::processEvents();
    // The refusal has three parts: the window stays, exactly one box appears, and no file is made,
    // not even an empty or partial one.
    EXPECT_EQ(run.Frame.Area.subWindowList().size(), 1);
    EXPECT_EQ(run.BoxTexts.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(GetKyosobaCommentPath("2019")));
    form->MemoHyoka->setPlainText(QStringLiteral("ok"));
    form->btnCloseClick();
    QApplication::processEvents();
    EXPECT_TRUE(run.Frame.Area.subWindowList().isEmpty());
    EXPECT_TRUE(std::filesystem::exists(GetKyosobaCommentPath("2019")));
}

TEST(KyosobaInfoWindowTest, ColumnWidthsAndSizeComeBackInTheNextProfile)
{
    TWindowRun run;
    TConfig config;
    config.FormKyosobaInfoWidth = 800;
    config.FormKyosobaInfoHeight = 600;
    config.FormKyosobaSeisekiColRaceDateWidth = 76;
    config.FormKyosobaInfoColDateWidth = 87;
    TConfig* before = Config;
    // The form reads and writes its layout through the global Config, so the test points it at a
    // local object whose values it can set and inspect.
    Config = &config;
    TfrmKyosobaInfo* form = run.Open(TKyosobaStore::CentralOnly, "2018", 0);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->grdSeiseki->ColWidths(0), 76);
    // The new values differ from the ones loaded (76 to 111, 87 to 99, 800x600 to 700x550), so
    // finding them in config after the close proves they were written then.
    form->grdSeiseki->SetColWidths(0, 111);
    form->grdHanro->SetColWidths(0, 99);
    // The outer size belongs to the MDI subwindow, which is the form's parent, not to the form
    // itself.
    form->parentWidget()->resize(700, 550);
    form->btnCloseClick();
    QApplication::processEvents();
    EXPECT_EQ(config.FormKyosobaSeisekiColRaceDateWidth, 111);
    EXPECT_EQ(config.FormKyosobaInfoColDateWidth, 99);
    EXPECT_EQ(config.FormKyosobaInfoWidth, 700);
    EXPECT_EQ(config.FormKyosobaInfoHeight, 550);
    form = run.Open(TKyosobaStore::CentralOnly, "2018", 0);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->grdSeiseki->ColWidths(0), 111);
    EXPECT_EQ(form->parentWidget()->pos(), QPoint(0, 0));
    EXPECT_EQ(form->parentWidget()->size(), QSize(700, 550));
    // The second profile is still open here and config is about to go out of scope, so the global
    // pointer must be put back before the test returns.
    Config = before;
}

TEST_F(KyosobaCommentKeys, GoingRoundTheWindowByTabLeavesTheCommentFileAsItWas)
{
    // The horse's lines as the memo shows them otherwise (an empty line first, a line of
    // blanks, commas), not in key order, one ended by LF alone: a save would rewrite them.
    const std::string own = ComLine("ビューティ", "2019100001", "") + ComLine("ビューティ", "2019100001", "abcd") +
                            ComLine("ビューティ", "2019100001", Sj("　 "), ',');
    const std::string others = After() + ComLine("ザアザー", "2019100777", "keep", '\t', "\n");
    const struct
    {
        const char* What;
        const char* Ketto;
        const char* Year;
        // No value means that the file must not exist before the run, nor after it.
        std::optional<std::string> File;
    } cases[] = {
        {"a horse with a comment", TKyosobaStore::SankuOnly, "2019", own + others},
        {"a horse without a comment in a file of others", TKyosobaStore::SankuOnly, "2019", others},
        {"a horse without a comment file", TKyosobaStore::CentralOnly, "2018", std::nullopt},
    };
    for (const auto& c : cases) {
        for (const bool byButton : {false, true}) {
            SCOPED_TRACE(std::string(c.What) + (byButton ? ", closed by 閉じる" : ", closed by F12"));
            const std::string path = GetKyosobaCommentPath(c.Year);
            // The path is the same for both ways of closing, so each run starts from a fresh file
            // and cannot pass on what the previous one left.
            fs::remove(path);
            if (c.File) TStoreFixture::WriteFile(path, *c.File);
            TfrmKyosobaInfo* form = Open(c.Ketto, c.Year);
            ASSERT_NE(form, nullptr);
            const QString memo = form->MemoHyoka->toPlainText();
            // The position is taken relative to the main window, so it changes if moving the focus
            // scrolls the form.
            const QPoint name = form->lblBamei->mapTo(Road.Main.get(), QPoint());
            std::vector<QWidget*> reached;
            // Two rounds forward and one back. The second forward round would show whether the
            // first pass had turned the comment into an edited one, where Tab types instead of
            // moving on.
            for (const int key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab}) {
                const std::vector<QWidget*> round = Round(key);
                reached.insert(reached.end(), round.begin(), round.end());
            }
            // Round lists each stop once, so three rounds must contain the memo three times. Fewer
            // means Tab skipped it, more means it held the keyboard.
            EXPECT_EQ(std::count(reached.begin(), reached.end(), form->MemoHyoka), 3)
                << "each round passes the comment";
            EXPECT_EQ(form->MemoHyoka->toPlainText(), memo);
            EXPECT_EQ(form->lblBamei->mapTo(Road.Main.get(), QPoint()), name) << "the header scrolled";
            Close(form, byButton);
            if (c.File)
                EXPECT_EQ(TStoreFixture::ReadFile(path), *c.File);
            else
                EXPECT_FALSE(fs::exists(path)) << "a comment file was made";
        }
    }
}

TEST_F(KyosobaCommentKeys, TabTypesATabOnceTheUserHasTypedInTheComment)
{
    const std::string path = GetKyosobaCommentPath("2019");
    TStoreFixture::WriteFile(path, Before() + After());
    TfrmKyosobaInfo* form = Open(TKyosobaStore::SankuOnly, "2019");
    ASSERT_NE(form, nullptr);
    // In the comment, the window tells what Tab and Ctrl+Tab do there.
    const auto* keys = form->findChild<QLabel*>(QStringLiteral("lblCommentKeys"));
    // Gives an empty string when the label is missing or hidden, so the text checks below fail in
    // both cases without touching a null pointer.
    auto told = [&] { return keys && keys->isVisibleTo(form) ? keys->text() : QString(); };
    TabIntoComment(form);
    const QString untouched = told();
    EXPECT_TRUE(untouched.contains(QStringLiteral("Ctrl+Tab"))) << "nothing tells the keys of the comment";

    // Tab passes the untouched comment both ways.
    Press(Qt::Key_Tab);
    EXPECT_NE(Focus(), form->MemoHyoka);
    Press(Qt::Key_Backtab);
    EXPECT_EQ(Focus(), form->MemoHyoka);

    // The first characters make the comment an edited one, so the Tab that follows them is typed
    // into the text instead of moving the focus.
    TypeAsUser(QStringLiteral("先行\t粘る"));
    EXPECT_EQ(Focus(), form->MemoHyoka) << "Tab typed no tab";
    EXPECT_TRUE(told().contains(QStringLiteral("Ctrl+Tab")));
    EXPECT_NE(told(), untouched) << "the keys told are those before typing";
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(Focus(), form->MemoHyoka) << "Ctrl+Tab does not leave";
    Close(form, false);
    // The typed tab is the same byte as the field separator. It is kept because the text is the
    // last field and runs to the end of the line.
    EXPECT_EQ(TStoreFixture::ReadFile(path),
              Before() + ComLine("ビューティ", "2019100001", Sj("先行") + "\t" + Sj("粘る")) + After());
}

TEST_F(KyosobaCommentKeys, BlanksAndTabsAloneAreNoComment)
{
    const std::string own = ComLine("ビューティ", "2019100001", "abcd") + ComLine("ビューティ", "2019100001", "efg");
    const struct
    {
        const char* What;
        std::optional<std::string> File;
        // Each text starts with a character other than a tab. That first key replaces the
        // selection and counts as an edit, whereas a leading Tab would leave the untouched
        // comment.
        const char* Typed; // over the whole comment, chosen by Ctrl+A
        std::optional<std::string> Saved;
    } cases[] = {
        {"over a comment", Before() + own + After(), " \t　\n\t \n", Before() + After()},
        {"where there was none", std::nullopt, " \t　\n　\t", std::nullopt},
        {"lines of blanks inside a comment", Before() + own + After(), "ab\n \t\n　\n\ncd\t",
         Before() + ComLine("ビューティ", "2019100001", "ab") + ComLine("ビューティ", "2019100001", "cd\t") + After()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string path = GetKyosobaCommentPath("2019");
        fs::remove(path);
        if (c.File) TStoreFixture::WriteFile(path, *c.File);
        TfrmKyosobaInfo* form = Open(TKyosobaStore::SankuOnly, "2019");
        ASSERT_NE(form, nullptr);
        TabIntoComment(form);
        Press(Qt::Key_A, Qt::ControlModifier);
        TypeAsUser(QString::fromUtf8(c.Typed));
        Close(form, false);
        if (c.Saved)
            EXPECT_EQ(TStoreFixture::ReadFile(path), *c.Saved);
        else
            EXPECT_FALSE(fs::exists(path)) << "a comment file was made";
    }
}

TEST_F(KyosobaCommentKeys, WhatLinuxTypesForCP932sOwnCharactersIsStoredAndOnlyWhatCP932LacksIsRefused)
{
    const std::string path = GetKyosobaCommentPath("2019");
    // What an input method commits, the bytes stored, and what the profile shows when reopened.
    const struct
    {
        const char* Typed;
        const char* Bytes;
        const char* Shown;
    } stored[] = {
        {"〜", "\x81\x60", "～"}, {"−", "\x81\x7C", "－"}, {"—", "\x81\x5C", "―"}, {"‖", "\x81\x61", "∥"},
        {"¢", "\x81\x91", "￠"}, {"£", "\x81\x92", "￡"}, {"¬", "\x81\xCA", "￢"},
    };
    for (const auto& c : stored) {
        SCOPED_TRACE(c.Typed);
        TStoreFixture::WriteFile(path, Before() + After());
        TfrmKyosobaInfo* form = Open(TKyosobaStore::SankuOnly, "2019");
        ASSERT_NE(form, nullptr);
        TabIntoComment(form);
        TypeAsUser(QStringLiteral("10") + QString::fromUtf8(c.Typed) + QStringLiteral("12"));
        Close(form, false);
        const std::string file = WithComment("10" + std::string(c.Bytes) + "12");
        EXPECT_EQ(TStoreFixture::ReadFile(path), file);
        form = Open(TKyosobaStore::SankuOnly, "2019");
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->MemoHyoka->toPlainText(), QStringLiteral("10") + QString::fromUtf8(c.Shown) + QStringLiteral("12"));
        // The reopened memo holds the decoded form of the character. Closing it must not count
        // that difference from the typed one as an edit.
        Close(form, false);
        EXPECT_EQ(TStoreFixture::ReadFile(path), file) << "a comment read back is no change";
    }

    const struct
    {
        const char* Typed;
        const char* Named;
    } refused[] = {
        {"\U0001F600", "\U0001F600"},
        {"€", "€"},
        {"〜\U0001F600x€y\U0001F600", "\U0001F600 €"},
    };
    const std::string file = WithComment("AAA");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Typed);
        TStoreFixture::WriteFile(path, file);
        TfrmKyosobaInfo* form = Open(TKyosobaStore::SankuOnly, "2019");
        ASSERT_NE(form, nullptr);
        AddToComment(form, c.Typed);
        Press(Qt::Key_F12);
        ASSERT_EQ(FindOpenForm(QStringLiteral("frmKyosobaInfo")), form) << "the profile closed";
        ASSERT_FALSE(Boxes.empty()) << "nothing was said";
        for (const QString& box : Boxes)
            EXPECT_EQ(box, QStringLiteral("コメントに保存できない文字が含まれています：") + QString::fromUtf8(c.Named) +
                               QStringLiteral("\r\n該当する文字を直してから閉じてください。"));
        EXPECT_EQ(TStoreFixture::ReadFile(path), file);
        // Mended, it closes and is stored.
        Boxes.clear();
        EXPECT_EQ(Focus(), form->MemoHyoka) << "the keyboard is not back in the comment";
        Press(Qt::Key_A, Qt::ControlModifier);
        TypeAsUser(QStringLiteral("ok"));
        Close(form, false);
        EXPECT_EQ(TStoreFixture::ReadFile(path), WithComment("ok"));
    }
}

TEST_F(KyosobaCommentKeys, TheLaterCloseOfTwoProfilesAsksBeforeReplacingTheCommentTheOtherStored)
{
    const std::string path = GetKyosobaCommentPath("2019");
    const struct
    {
        const char* What;
        QMessageBox::StandardButton Answer;
        // The text in the file after the first answer. For Cancel that is still the other window's
        // comment, because nothing has been written yet.
        const char* Kept;
    } cases[] = {
        {"はい: this window's comment", QMessageBox::Yes, "AAAOLD"},
        {"いいえ: the other window's comment", QMessageBox::No, "AAANEW"},
        {"キャンセル: the window stays, nothing stored", QMessageBox::Cancel, "AAANEW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TStoreFixture::WriteFile(path, WithComment("AAA"));
        const auto [earlier, later] = OpenTwice();
        ASSERT_NE(later, nullptr);
        // The window closed later holds an edit of its own made before the other stored its comment.
        AddToComment(later, "OLD");
        BringForward(earlier);
        // The later window's edit is not stored yet, so the earlier one must still show the text
        // from the file.
        EXPECT_EQ(earlier->MemoHyoka->toPlainText(), QStringLiteral("AAA"));
        AddToComment(earlier, "NEW");
        CloseOne(earlier);
        EXPECT_EQ(TStoreFixture::ReadFile(path), WithComment("AAANEW"));
        ASSERT_EQ(Profiles(), std::vector<TfrmKyosobaInfo*>{later});

        BringForward(later);
        // A stored comment replaces the text of an open profile only if that profile has no edit.
        // This one has, so its "AAAOLD" must survive the other's save.
        EXPECT_EQ(later->MemoHyoka->toPlainText(), QStringLiteral("AAAOLD")) << "the window's own edit went";
        std::vector<QString> asked;
        {
            // This hook is in force only inside the block and supplies the answer of the case.
            // Boxes shown outside it go to the fixture's own list, which must still be empty at
            // the end.
            TScopedMessageBoxInterceptor answer([&](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
                asked.push_back(text);
                return c.Answer;
            });
            Press(Qt::Key_F12);
        }
        ASSERT_FALSE(asked.empty()) << "the comment stored by the other window was replaced unasked";
        EXPECT_TRUE(asked.front().startsWith(QStringLiteral("このコメントは別のウィンドウで変更されています。上書きしますか？")))
            << asked.front().toStdString();
        EXPECT_EQ(TStoreFixture::ReadFile(path), WithComment(c.Kept));
        if (c.Answer != QMessageBox::Cancel) {
            EXPECT_EQ(asked.size(), 1u) << "asked again";
            EXPECT_TRUE(Profiles().empty());
            // Yes and No have closed the window, so later may no longer be used. Only the Cancel
            // case goes on below.
            continue;
        }
        // Back in the window with its text; closing again asks again.
        ASSERT_EQ(Profiles(), std::vector<TfrmKyosobaInfo*>{later});
        EXPECT_EQ(later->MemoHyoka->toPlainText(), QStringLiteral("AAAOLD"));
        EXPECT_EQ(Focus(), later->MemoHyoka);
        asked.clear();
        {
            // The second question is answered with Yes, so the edit that survived Cancel is stored
            // now and the file goes from "AAANEW" to "AAAOLD".
            TScopedMessageBoxInterceptor answer([&](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
                asked.push_back(text);
                return QMessageBox::Yes;
            });
            Press(Qt::Key_F12);
        }
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_TRUE(Profiles().empty());
        EXPECT_EQ(TStoreFixture::ReadFile(path), WithComment("AAAOLD"));
    }
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().toStdString();
}

// A comment the file cannot take (here its file is no file any more) is refused once: the
// user is told, and the window stays with the typed comment; closing again lets it go,
// writing nothing and saying nothing more.
TEST_F(KyosobaCommentKeys, ACommentTheFileRefusesKeepsTheWindowOnceAndGoesOnTheNextClose)
{
    const std::string path = GetKyosobaCommentPath("2019");
    TStoreFixture::WriteFile(path, WithComment("AAA"));
    const auto [earlier, later] = OpenTwice();
    ASSERT_NE(later, nullptr);
    // Closed without an edit, so it writes nothing and leaves one profile with the text "AAA".
    CloseOne(later);
    TfrmKyosobaInfo* form = earlier;
    BringForward(form);
    AddToComment(form, "NEW");
    // The file is swapped for a directory only after the typing. A profile opened on such a path
    // would have a read-only memo, and there would be no edit to refuse.
    fs::remove(path);
    fs::create_directory(path);
    std::vector<QString> told;
    TScopedMessageBoxInterceptor answer([&](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        told.push_back(text);
        return QMessageBox::Ok;
    });
    Press(Qt::Key_F12);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("コメントを保存できませんでした"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("もう一度閉じると"))) << told[0].toStdString();
    ASSERT_EQ(Profiles(), std::vector<TfrmKyosobaInfo*>{form}) << "the typed comment went with its window";
    EXPECT_EQ(form->MemoHyoka->toPlainText(), QStringLiteral("AAANEW"));
    EXPECT_EQ(Focus(), form->MemoHyoka);

    Press(Qt::Key_F12);
    // The count stays at 1, so the second close gives up the edit without another box.
    EXPECT_EQ(told.size(), 1u) << "told again";
    EXPECT_TRUE(Profiles().empty());
    EXPECT_TRUE(fs::is_directory(path));
    // An empty directory shows that the refused save left no temporary or partial file in it.
    EXPECT_TRUE(fs::is_empty(path));
    fs::remove(path);
}

// 終了 meets a profile whose comment another profile stored after it read it, behind another
// window: the question comes before any window closes, with the profile in front. キャンセル
// keeps every window and the program; 終了 again and はい stores this window's comment and ends
// the program.
TEST_F(KyosobaCommentKeys, QuittingAsksAboutACommentStoredMeanwhileBeforeAnyWindowCloses)
{
    const std::string path = GetKyosobaCommentPath("2019");
    TStoreFixture::WriteFile(path, WithComment("AAA"));
    const auto [earlier, later] = OpenTwice();
    ASSERT_NE(later, nullptr);
    AddToComment(later, "OLD");
    BringForward(earlier);
    AddToComment(earlier, "NEW");
    CloseOne(earlier);
    // A QPointer turns null when its widget is destroyed, so the checks after the stopped quit can
    // tell whether either window was closed.
    QPointer<TfrmKyosobaInfo> asking(later);
    // Another horse's profile in front.
    ASSERT_TRUE(Openers::OpenHorseProfile(TKyosobaStore::CentralOnly, "2018", 0));
    Road.Settle();
    QPointer<QWidget> otherWindow(Road.Front());
    // The front window must be another one than the profile with the edit. Otherwise the later
    // check that the quit brought that profile forward would prove nothing.
    ASSERT_TRUE(otherWindow && otherWindow != asking.data());

    std::vector<QString> asked;
    // The hook captures reply by reference, so changing it below changes the answer without
    // installing a second hook.
    QMessageBox::StandardButton reply = QMessageBox::Cancel;
    TScopedMessageBoxInterceptor answer([&](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        asked.push_back(text);
        return reply;
    });
    Road.MainMenu("Hooflineの終了");
    // One question, although two profiles are open: the other horse's profile has no edit to ask
    // about.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("このコメントは別のウィンドウで変更されています"))) << asked[0].toStdString();
    EXPECT_FALSE(Road.Main->IsClosed());
    ASSERT_TRUE(asking && otherWindow) << "a window closed though the quit stopped";
    EXPECT_EQ(Road.Front(), asking.data());
    EXPECT_EQ(TStoreFixture::ReadFile(path), WithComment("AAANEW"));

    reply = QMessageBox::Yes;
    // The mnemonic marks are removed before comparing, since an & inside the item's text would
    // break the match.
    ChooseMenuItem(Qt::Key_Z, [](QAction* item) {
        return item->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Hooflineの終了"));
    });
    // The main window need not be closed yet when the menu call returns, so events are run until
    // it reports that it is.
    EXPECT_TRUE(RunEventsUntil([&] { return Road.Main->IsClosed(); }));
    // The total of two means that each quit asked once. The second one did not ask again while the
    // windows were closing.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(TStoreFixture::ReadFile(path), WithComment("AAAOLD"));
}

TEST_F(KyosobaCommentKeys, AProfileWithoutAnEditShowsTheCommentAsStored)
{
    const std::string path = GetKyosobaCommentPath("2019");
    TStoreFixture::WriteFile(path, WithComment("AAA"));
    const auto [earlier, later] = OpenTwice();
    ASSERT_NE(later, nullptr);
    // The keyboard left in the earlier window's comment, untouched.
    BringForward(earlier);
    TabIntoComment(earlier);

    // Another profile stores the comment: shown at once.
    BringForward(later);
    AddToComment(later, "NEW");
    CloseOne(later);
    EXPECT_EQ(TStoreFixture::ReadFile(path), WithComment("AAANEW"));
    // The earlier window was not brought forward in between, so the new text reached it through
    // the other profile's save.
    EXPECT_EQ(earlier->MemoHyoka->toPlainText(), QStringLiteral("AAANEW"));

    // Another program stores it while the window is behind another: shown on coming forward.
    ASSERT_NE(Open(TKyosobaStore::CentralOnly, "2018"), nullptr);
    // The profile has to be behind another window here, or bringing it forward would be no change
    // of window and could not trigger a fresh read.
    ASSERT_NE(Road.Front(), earlier);
    // Written straight to disk, so no open profile is told of it. Only reading the file again on
    // activation can show "BBB".
    TStoreFixture::WriteFile(path, WithComment("BBB"));
    BringForward(earlier);
    EXPECT_EQ(earlier->MemoHyoka->toPlainText(), QStringLiteral("BBB"));
    // Shown, not typed: the keyboard stays in the comment and Tab still passes it.
    EXPECT_EQ(Focus(), earlier->MemoHyoka);
    // An edited comment would take this Tab as text. That the focus moves on shows the reloaded
    // text was not counted as typing.
    Press(Qt::Key_Tab);
    EXPECT_NE(Focus(), earlier->MemoHyoka) << "the comment counts as edited";
    // With no edit the close asks nothing and writes nothing, so the text from the other program
    // stays in the file.
    CloseOne(earlier);
    EXPECT_EQ(TStoreFixture::ReadFile(path), WithComment("BBB"));
}
