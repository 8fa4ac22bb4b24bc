/*
 * Fetches realtime odds and flash news from a simulated link and follows them into TRace and the
 * entry table. TFetchFixture imports the sample feed, sets up a gateway as the global frmJVLink
 * and collects box texts; the entry table test then calls the button handlers and sets faults on
 * GatewaySim to make the link fail. Cells, log lines, boxes and the frame's block counters show
 * what a click did.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/MessageBoxes.h"
#include "import/FormJVLink.h"
#include "import/JVLinkTestSupport.h"
#include "platform/AdvStringGrid.h"
#include "races/ClassRace.h"
#include "races/FormDenma.h"
#include "support/StandInFrame.h"

// A macro, because GTEST_SKIP returns from the function it stands in. It comes before the fixture,
// whose constructor imports the feed.
#define REQUIRE_FEED()                                                                                                 \
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built"

namespace
{

// The sample feed imported into a store, the central gateway over a recording
// simulated control, and an entry table under a stand-in main window.
struct TFetchFixture : TJVLinkFixture
{
    TFetchFixture()
    {
        RunSabun();
        SetReadStructure(Rs.get());
        // GatewaySim is set when the gateway asks for its link, and points into an object the
        // fixture does not own.
        Gateway = new TfrmJVLink(nullptr, Rs.get(), [this] {
            auto link = std::make_unique<TRecordingJVLink>();
            GatewaySim = &link->Link();
            return link;
        });
        Gateway->Import().SetPollPauseMs(0);
        Gateway->Import().Tables().Sokuho().SetPauseMs(0);
        frmJVLink = Gateway;
        Boxes = std::make_unique<TScopedMessageBoxInterceptor>(
            [this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
                Messages.push_back(text.toStdString());
                return QMessageBox::Ok;
            });
    }
    // The form goes before the gateway that its buttons use, and frmJVLink is cleared before the
    // gateway is deleted.
    ~TFetchFixture()
    {
        delete Form;
        frmJVLink = nullptr;
        delete Gateway;
        SetReadStructure(nullptr);
    }
    TfrmDenma* Open(const std::string& raceNo)
    {
        Form = new TfrmDenma();
        // The destructor deletes Form, so closing it must not.
        Form->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(Form->OpenRace("20240106", "06", raceNo), 0);
        return Form;
    }
    int TaggedLines(const std::string& text) const
    {
        int n = 0;
        for (const std::string& l : ErrorLog->Lines())
            n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    TStandInFrame Frame;
    TScopedFrameServices Services{&Frame};
    TfrmJVLink* Gateway = nullptr;
    TSimulatedLink* GatewaySim = nullptr;
    TfrmDenma* Form = nullptr;
    std::vector<std::string> Messages;
    std::unique_ptr<TScopedMessageBoxInterceptor> Boxes;
};

} // namespace

TEST(RaceFetch, RealtimeOddsReachTheModelThroughTheGateway)
{
    REQUIRE_FEED();
    TFetchFixture fx;
    auto race = std::make_unique<TRace>();
    race->SetReadStructure(fx.Rs.get());
    race->LoadRace("06", 1, "20240106");
    ASSERT_GT(race->EntryCount, 0);
    EXPECT_EQ(race->LoadOdds(), -902) << "the base day's odds come realtime";
    // The key is the date, course 06 and race 01, the race loaded above; LoadOdds must run again
    // to pick up what was stored.
    ASSERT_EQ(fx.Import->ImportJVRTData("0B30", "202401060601"), 0);
    EXPECT_EQ(race->LoadOdds(), 0);
    EXPECT_TRUE(race->OddsFound[1] && race->OddsFound[8]);
    double odds = 0, low = 0, high = 0;
    std::uint16_t pop = 0;
    EXPECT_TRUE(race->GetOdds(1, 1, 0, 0, odds, low, high, pop));
    EXPECT_GT(odds, 1.0);
    EXPECT_GT(pop, 0);
}

TEST(RaceFetch, EntryTableFetchesOddsAndFlashNews)
{
    REQUIRE_FEED();
    TFetchFixture fx;
    TfrmDenma* f = fx.Open("09"); // not yet run: its odds are not final
    EXPECT_EQ(f->grdKihon->Cells(7, 1), QString()) << "no odds before the fetch";
    f->btnOddsGetClick();
    EXPECT_TRUE(fx.Messages.empty());
    EXPECT_NE(f->grdKihon->Cells(7, 1), QString()) << "the fetch refills the win odds";
    EXPECT_EQ(fx.TaggedLines("「オッズ読」ボタン"), 1);

    // A failing realtime open: the gateway's -900 in the box.
    fx.GatewaySim->Faults().Set("RTOpen", -502);
    f->btnOddsGetClick();
    ASSERT_EQ(fx.Messages.size(), 1u);
    EXPECT_EQ(fx.Messages[0], "中央オッズデータを取得できませんでした\r\n\r\n内容 = -900 （その他エラー）");
    fx.GatewaySim->Faults().Clear("RTOpen");
    EXPECT_FALSE(f->Guard().IsInputBlocked());
    EXPECT_EQ(fx.Frame.Blocks, 0);
    EXPECT_EQ(GetScreenCursor(), TScreenCursor::crDefault);

    // Final odds (kubun "4" or "5"): the log line and nothing else.
    fx.Messages.clear();
    // Set in the loaded race itself, so the next click finds final odds without another import.
    f->Data().Race->OddsKubun = "5";
    const int blocks = fx.Frame.BlockCount;
    f->btnOddsGetClick();
    // Three clicks, three lines: a click is logged even when final odds stop the fetch.
    EXPECT_EQ(fx.TaggedLines("「オッズ読」ボタン"), 3);
    EXPECT_EQ(fx.Frame.BlockCount, blocks) << "no fetch";
    EXPECT_TRUE(fx.Messages.empty());

    // Flash news: a day with news reloads; a day without (-902) shows nothing.
    f->btnSokuhoGetClick();
    EXPECT_TRUE(fx.Messages.empty());
    EXPECT_EQ(fx.Frame.Blocks, 0);
    fx.GatewaySim->Faults().Set("RTOpen", -1);
    // A reload would refill this cell, so the marker survives if none took place.
    f->grdKihon->SetCells(3, 1, QStringLiteral("marker"));
    f->btnSokuhoGetClick();
    EXPECT_TRUE(fx.Messages.empty());
    EXPECT_EQ(f->grdKihon->Cells(3, 1), QStringLiteral("marker")) << "no reload after -902";
    EXPECT_FALSE(f->Guard().IsFetching());
}
