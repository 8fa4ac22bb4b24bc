#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "betting/FormKaimeIchiran.h"
#include "betting/FormOdds.h"
#include "betting/FormShushiKanri.h"
#include "foundation/RightEdit.h"
#include "foundation/UnitOpeners.h"
#include "frame/FormMain.h"
#include "frame/UnitRegisterWindows.h"
#include "platform/EventPump.h"
#include "platform/AdvStringGrid.h"
#include "races/FormDenma.h"
#include "services/FormBetResult.h"
#include "services/SimulatedFeed.h"
#include "services/WagexService.h"
#include "support/FileBytes.h"
#include "support/RaceFixture.h"
#include "MainActionsSupport.h"

using namespace RaceFixture;

namespace {

// The sample store with a second race on the sample day (Nakayama 12R, no odds), the
// program's windows registered, one IPAT account in the simulated library and its
// result window installed, and a real main window the races are opened into.
struct BetListRoadTest : testing::Test, TRaceStoreFixture
{
    BetListRoadTest()
    {
        BuildSample();
        std::vector<std::string> recs{RaceRA(OtherKey, 12).Str()};
        for (int u = 1; u <= 12; ++u)
            recs.push_back(RunnerSE(OtherKey, WakuOf(12, u), u, "20215" + Num(u, 5), "別レース" + Num(u, 2)).Str());
        // Its payouts, empty: the history reads the days against them.
        recs.push_back(TRecordBuilder("HR").Race(OtherKey).Str());
        Store(recs);
        // The main window opens the store itself and makes its own log.
        Rs->CloseIndexFiles();
        ErrorLog = nullptr;
        TMainWindowFixture::SetNoticeFlags(true, true);
        SetSimulatorFolder("");
        WagexService::SetRefusal(0);
        WagexService::SetStartBalance(WagexService::StartBalance);
        SimulatorAccounts::AddIpat("INET0001", "12345678", "7391", "8264");
        TFeedDialogs dialogs;
        dialogs.betResult = [](const TBetReceipt& receipt) { TfrmBetResult::Show(receipt); };
        SetFeedDialogs(dialogs);
        RegisterProgramWindows();
        Main = std::make_unique<TfrmMain>();
        Main->resize(1100, 720);
        Main->show();
        Main->activateWindow();
        Config->IpatInetId = "INET0001";
        Config->IpatSubscriberNo = "12345678";
        Config->IpatPin = "7391";
        Config->IpatParsNo = "8264";
    }
    ~BetListRoadTest() override
    {
        if (TfrmBetResult* w = TfrmBetResult::Find("IPAT")) delete w;
        Main->close();
        Main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetFeedDialogs({});
        WagexService::SetRefusal(0);
        Openers::ClearOpeners();
    }

    // The entry table of a race of the sample day, active, as the race list opens it.
    TfrmDenma* Denma(const char* race)
    {
        Openers::OpenDenma("20240106", "06", race);
        EXPECT_NE(frmDenma, nullptr);
        Activate(frmDenma);
        return frmDenma;
    }
    void Activate(QWidget* form)
    {
        auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
        ASSERT_NE(sub, nullptr) << "a child of the main window";
        // As a click into the main window brings it forward again.
        Main->activateWindow();
        Main->mdiArea->setActiveSubWindow(sub);
        form->setFocus();
        QApplication::processEvents();
    }
    // A key pressed where the focus is, as a user presses it.
    void Press(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : Main->mdiArea, key);
        QApplication::processEvents();
    }
    static TfrmKaimeIchiran* List() { return frmKaimeIchiran; }
    // The bet list of 12R, opened with F11 from its entry table and emptied.
    TfrmKaimeIchiran* EmptyList()
    {
        Denma("12");
        Press(Qt::Key_F11);
        if (!List()) return nullptr;
        Answer = QMessageBox::Yes;
        List()->btnClearAll->click();
        return List();
    }
    // Points of the list: bet type, numbers and stake a row.
    static void Fill(const std::vector<std::vector<int>>& points)
    {
        for (const std::vector<int>& p : points)
            List()->AddKaime(p[0], p[1], p[2], p[3]);
        List()->UpdateRowCount();
        for (std::size_t r = 0; r < points.size(); ++r)
            List()->grdKaime->SetCells(3, static_cast<int>(r) + 1, QString::number(points[r][4]));
    }
    std::string Ledger() const { return ReadFileBytes(SimulatorFolder() + "/IpatLedger.csv"); }
    // What the user sees: the main window with the service's window over it.
    void Screenshot(const char* name)
    {
        QApplication::processEvents();
        QImage shot = Main->grab().toImage();
        if (TfrmBetResult* w = TfrmBetResult::Find("IPAT")) {
            QPainter p(&shot);
            p.drawPixmap(w->pos() - Main->pos(), w->grab());
        }
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/%1.png").arg(QString::fromLatin1(name))));
    }

    const std::string OtherKey = "202401060612";
    TMainWindowFixture Fixture{TDataServicePresence::Absent, TDataServicePresence::Absent};
    std::vector<QString> Boxes;
    QMessageBox::StandardButton Answer = QMessageBox::No;
    TScopedMessageBoxInterceptor Interceptor{[this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        Boxes.push_back(text);
        return Answer;
    }};
    std::unique_ptr<TfrmMain> Main; // made once the store and settings are in place
};

} // namespace

TEST_F(BetListRoadTest, PointsOfOneRaceAreNeverTakenOverByAnother)
{
    // 馬連 03-05 with 1,500 yen chosen on 12R.
    Denma("12");
    Press(Qt::Key_F11);
    ASSERT_NE(List(), nullptr);
    EXPECT_NE(qobject_cast<QMdiSubWindow*>(List()->parentWidget()), nullptr);
    const QString captionA = QStringLiteral("買い目・1回中山1日目12R(2024年01月06日)");
    EXPECT_EQ(List()->windowTitle(), captionA);
    Fill({{4, 3, 5, 0, 1500}});
    EXPECT_TRUE(Boxes.empty());

    // The entry table moves to 11R; F11 there asks, and "No" keeps everything.
    Denma("11");
    Press(Qt::Key_F11);
    ASSERT_EQ(Boxes.size(), 1u) << Boxes.front().toStdString() << "\n----\n" << Boxes.back().toStdString();
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("1回中山1日目12R(2024年01月06日) の買い目が 1点")));
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("1回中山1日目11R(2024年01月06日) の買い目一覧にしますか")));
    EXPECT_EQ(List()->windowTitle(), captionA);
    EXPECT_EQ(List()->PointCount(), 1);
    EXPECT_EQ(List()->grdKaime->Cells(1, 1), QStringLiteral("馬連 03-05"));

    // The odds view of 11R: its picks are not transferred into a list kept on 12R.
    Activate(frmDenma);
    Press(Qt::Key_F10);
    ASSERT_NE(frmOdds, nullptr);
    frmOdds->GridClickCell(ogTanpuku, 7, 2);
    frmOdds->btnKaimeTransfer->click();
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(List()->windowTitle(), captionA);
    EXPECT_EQ(List()->PointCount(), 1) << "no pick of 11R joins the points of 12R";

    // Sent now, the point goes out as 12R, never as 11R.
    Activate(List());
    List()->btnTohyo->click();
    const std::string ledger = Ledger();
    EXPECT_NE(ledger.find(",BET,1500,00106061204001"), std::string::npos) << ledger;
    EXPECT_EQ(ledger.find("0010606110"), std::string::npos) << ledger;

    // "Yes": the points are deleted and the list is 11R's, with the transferred pick.
    Answer = QMessageBox::Yes;
    Activate(frmOdds);
    frmOdds->btnKaimeTransfer->click();
    ASSERT_EQ(Boxes.size(), 3u);
    EXPECT_EQ(List()->windowTitle(), QStringLiteral("買い目・1回中山1日目11R(2024年01月06日)"));
    ASSERT_EQ(List()->PointCount(), 1);
    EXPECT_EQ(List()->grdKaime->Cells(1, 1), QStringLiteral("単勝  2"));

    // A list without points takes a new race without asking.
    Answer = QMessageBox::Yes;
    List()->btnClearAll->click();
    Denma("12");
    Press(Qt::Key_F11);
    EXPECT_EQ(Boxes.size(), 4u) << "only the clearing asked";
    EXPECT_EQ(List()->windowTitle(), captionA);
}

TEST_F(BetListRoadTest, EverySendEndsWithTheServiceWindow)
{
    struct
    {
        const char* name;
        const char* pin;
        int refuseCode, refuseFrom, points;
        std::vector<const char*> texts;
    } cases[] = {
        {"bet-result-accepted",
         "7391",
         0,
         0,
         2,
         {"投票を受け付けました", "【受付】 購入 2点 2,500円", "購入限度額の残り 97,500円", "購入済み 2点 2,500円"}},
        {"bet-result-refused",
         "0000",
         0,
         0,
         2,
         {"投票できませんでした",
          "エラーコード -301：INET-ID・加入者番号・暗証番号・P-ARS番号のいずれかが正しくありません",
          "この投票の 2点 2,500円 は購入されていません", "購入済み 0点 0円　／　未購入 2点 2,500円"}},
        {"bet-result-part-way",
         "7391",
         WagexService::CodeOverLimit,
         2,
         60,
         {"投票は途中で止まりました", "【受付】 購入 50点 5,000円",
          "エラーコード -10801：購入限度額（残高）を超えています", "この投票の 10点 1,000円 は購入されていません",
          "購入済み 50点 5,000円　／　未購入 10点 1,000円", "投票は途中で終わりました"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(EmptyList(), nullptr);
        std::vector<std::vector<int>> points;
        for (int i = 0; i < c.points; ++i)
            points.push_back(i == 0 && c.points == 2 ? std::vector<int>{4, 3, 5, 0, 1500}
                                                     : std::vector<int>{8, 1 + i % 12, 1 + (i + 1) % 12,
                                                                        1 + (i + 2) % 12, c.points == 2 ? 1000 : 100});
        Fill(points);
        Config->IpatPin = c.pin;
        WagexService::SetRefusal(c.refuseCode, c.refuseFrom);
        List()->btnTohyo->click();

        TfrmBetResult* result = TfrmBetResult::Find("IPAT");
        ASSERT_NE(result, nullptr) << "the send ends with the service's window";
        EXPECT_TRUE(result->isVisible());
        EXPECT_EQ(result->parentWidget(), Main.get());
        const QString text = result->Text();
        EXPECT_TRUE(text.startsWith(QStringLiteral("IPAT 投票結果"))) << text.toStdString();
        for (const char* t : c.texts)
            EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
        Screenshot(c.name);
        result->btnClose->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(TfrmBetResult::Find("IPAT"), nullptr);
        WagexService::SetRefusal(0);
    }
}

// Closing the bet list, or the main window, while its points are being sent: the send
// is not cut half-way; it goes on to its end, the user is told the window closes after
// it, and then it closes.
TEST_F(BetListRoadTest, AListClosedWhileItSendsClosesAfterTheSend)
{
    for (bool closeMain : {false, true}) {
        SCOPED_TRACE(closeMain ? "closing the main window" : "closing the list");
        ASSERT_NE(EmptyList(), nullptr);
        // Two batches of fifty lines: messages run between them.
        std::vector<std::vector<int>> points;
        for (int i = 0; i < 60; ++i)
            points.push_back({8, 1 + i % 12, 1 + (i + 1) % 12, 1 + (i + 2) % 12, 100});
        Fill(points);
        const auto before = Ledger().size();
        Boxes.clear();
        QPointer<TfrmKaimeIchiran> list = List();

        // The close comes at the second time the send lets messages run.
        const bool during = CloseDuring([&] { list->btnTohyo->click(); },
                                        [&] {
                                            if (closeMain)
                                                Main->close();
                                            else
                                                qobject_cast<QMdiSubWindow*>(list->parentWidget())->close();
                                        },
                                        2);
        ASSERT_TRUE(during) << "the send let no messages run";

        const std::string ledger = Ledger().substr(before);
        std::size_t lines = 0;
        for (std::size_t at = ledger.find(",BET,"); at != std::string::npos; at = ledger.find(",BET,", at + 1))
            ++lines;
        EXPECT_EQ(lines, 60u) << "the send was cut:\n" << ledger;
        TfrmBetResult* result = TfrmBetResult::Find("IPAT");
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(result->Text().contains(QStringLiteral("購入済み 60点 6,000円"))) << result->Text().toStdString();
        EXPECT_EQ(std::count(Boxes.begin(), Boxes.end(),
                             QStringLiteral("投票を送信しています。送信が終わってから閉じます。")),
                  1)
            << "the user was not told";
        for (int i = 0; i < 50 && (list || (closeMain && Main->isVisible())); ++i) {
            QTest::qWait(20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(list.isNull()) << "the list did not close once the send ended";
        result->btnClose->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (closeMain) {
            EXPECT_FALSE(Main->isVisible()) << "the main window did not close once the send ended";
        }
    }
}

// Closing the history while its search reads the days and writes the judged ones back:
// the search goes on to its end, the user is told, then the window closes.
TEST_F(BetListRoadTest, TheHistoryClosedWhileItReadsClosesAfterIt)
{
    ASSERT_NE(EmptyList(), nullptr);
    Fill({{4, 3, 5, 0, 1500}});
    List()->btnTohyo->click();
    if (TfrmBetResult* w = TfrmBetResult::Find("IPAT")) w->btnClose->click();
    Main->actFormShushiKanri->trigger();
    QPointer<TfrmShushiKanri> history = qobject_cast<TfrmShushiKanri*>(FindOpenForm(QStringLiteral("frmShushiKanri")));
    ASSERT_NE(history, nullptr);
    history->edtYY1->setText(QStringLiteral("2024"));
    history->edtMM1->setText(QStringLiteral("01"));
    history->edtDD1->setText(QStringLiteral("06"));
    history->chkKaisaiYMDRange->setChecked(false);
    Boxes.clear();
    // The read lets messages run once their interval has passed.
    QTest::qWait(YieldIntervalMs + 20);
    const bool during = CloseDuring([&] { QTest::mouseClick(history->btnKensaku, Qt::LeftButton); },
                                    [&] { qobject_cast<QMdiSubWindow*>(history->parentWidget())->close(); });
    ASSERT_TRUE(during) << "the search let no messages run" << (Boxes.empty() ? std::string() : Boxes[0].toStdString());
    EXPECT_EQ(Boxes, std::vector<QString>{QStringLiteral("投票履歴を読み込んでいます。終わってから閉じます。")});
    for (int i = 0; i < 50 && history; ++i) {
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(history.isNull()) << "the history did not close once its search ended";
}

// The race-change question as the user meets it: a real box over the main window whose
// buttons read as the question's own text names them.
TEST_F(BetListRoadTest, TheRaceChangeQuestionAnswersInJapanese)
{
    Denma("12");
    Press(Qt::Key_F11);
    ASSERT_NE(List(), nullptr);
    Fill({{4, 3, 5, 0, 1500}});

    TScopedMessageBoxInterceptor shown{nullptr};
    QStringList buttons;
    QString text;
    AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << "the first modal window is not the question";
        QApplication::processEvents();
        text = box->text();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        // The main window with the box over it, as the screen shows them.
        QImage shot = Main->grab().toImage();
        QPainter p(&shot);
        p.drawPixmap(box->frameGeometry().topLeft() - Main->geometry().topLeft(), box->grab());
        p.end();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        shot.save(folder + QStringLiteral("/bet-list-race-change.png"));
        for (QAbstractButton* b : box->buttons())
            if (box->standardButton(b) == QMessageBox::No) QTest::mouseClick(b, Qt::LeftButton);
    });
    Denma("11");
    Press(Qt::Key_F11);
    EXPECT_TRUE(text.contains(QStringLiteral("「いいえ」では"))) << text.toStdString();
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({QStringLiteral("いいえ"), QStringLiteral("はい")}));
    // "いいえ" was the button pressed: the points of 12R stay.
    EXPECT_EQ(List()->windowTitle(), QStringLiteral("買い目・1回中山1日目12R(2024年01月06日)"));
    EXPECT_EQ(List()->PointCount(), 1);
}
