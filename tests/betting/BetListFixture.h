#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "betting/BettingTestSupport.h"
#include "betting/FormKaimeIchiran.h"
#include "betting/UnitBettingWindows.h"
#include "foundation/MessageBoxes.h"
#include "platform/AdvStringGrid.h"
#include "support/RaceFixture.h"
#include "support/StandInFrame.h"

// The 18 runner slots of the sample central race for n runners in the usual frames
// (n above 18 fills the 18 slots), with abnormality codes and frames changed by number.
inline std::vector<std::string> SampleRunners(int n, std::map<int, int> abnormal = {}, std::map<int, int> frames = {})
{
    using namespace RaceFixture;
    std::vector<std::string> se(18);
    const int count = std::min(n, 18);
    for (int h = 1; h <= count; ++h) {
        TRecordBuilder b =
            RunnerSE(CentralKey, frames.count(h) ? frames[h] : WakuOf(count, h), h, "2021100" + Num(h, 3), "テスト");
        b.Set(RecSE::IJyoCD, Num(abnormal.count(h) ? abnormal[h] : 0, 1));
        se[static_cast<std::size_t>(h - 1)] = b.Str();
    }
    return se;
}

// The sample store, the settings, one IPAT account in the simulator, the betting
// windows registered, boxes answered with Answer, and a stand-in main window. List is
// the bet list a test opens; it is deleted at the end.
class TBetListFixture : public ::testing::Test, public TRaceStoreFixture
{
protected:
    TBetListFixture()
        : Boxes([this](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
              Shown.push_back(text.toStdString());
              return Answer;
          }),
          Frame(&Stand)
    {
        SetSimulatorFolder("");
        WagexService::SetRefusal(0);
        WagexService::SetStartBalance(WagexService::StartBalance);
        SimulatorAccounts::AddIpat("INET0001", "12345678", "7391", "8264");
        Cfg.InstallFolder = Folder.Path();
        Config = &Cfg;
        SetReadStructure(Rs.get());
        BuildSample();
        RegisterBettingWindows();
    }
    ~TBetListFixture() override
    {
        delete List;
        SetReadStructure(nullptr);
        Config = nullptr;
    }

    QString Cell(int col, int row) { return List->grdKaime->Cells(col, row); }
    void UseIpat()
    {
        Cfg.IpatInetId = "INET0001";
        Cfg.IpatSubscriberNo = "12345678";
        Cfg.IpatPin = "7391";
        Cfg.IpatParsNo = "8264";
    }
    std::string Ledger() { return ReadBytes(SimulatorFolder() + "/IpatLedger.csv"); }

    TConfig Cfg;
    std::vector<std::string> Shown;
    QMessageBox::StandardButton Answer = QMessageBox::Yes;
    TScopedMessageBoxInterceptor Boxes;
    TStandInFrame Stand;
    TScopedFrameServices Frame;
    TfrmKaimeIchiran* List = nullptr;
};
