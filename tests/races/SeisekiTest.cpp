#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "foundation/ClassConfig.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UnitGeneral.h"
#include "platform/AdvStringGrid.h"
#include "races/ClassSeiseki.h"
#include "races/FormSeiseki.h"
#include "support/RaceFixture.h"

using namespace RaceFixture;

namespace
{

struct TSeisekiFixture : TRaceStoreFixture
{
    TSeisekiFixture()
    {
        Cfg.InstallFolder = Folder.Path();
        Config = &Cfg;
        SetReadStructure(Rs.get());
    }
    ~TSeisekiFixture()
    {
        SetReadStructure(nullptr);
        Config = nullptr;
    }
    std::string RA(const std::string& key)
    {
        std::string ra;
        Rs->LookupRA(key, ra);
        return ra;
    }
    TConfig Cfg;
};

std::string HR(const std::string& key, const std::vector<std::pair<std::string, std::string>>& tansyo,
               const std::vector<std::pair<std::string, std::string>>& fukusyo)
{
    TRecordBuilder b("HR");
    b.Race(key);
    for (std::size_t i = 0; i < tansyo.size(); ++i)
        b.Set(RecHR::Tansyo.Kumi(static_cast<int>(i)), tansyo[i].first)
            .Set(RecHR::Tansyo.Pay(static_cast<int>(i)), tansyo[i].second);
    for (std::size_t i = 0; i < fukusyo.size(); ++i)
        b.Set(RecHR::Fukusyo.Kumi(static_cast<int>(i)), fukusyo[i].first)
            .Set(RecHR::Fukusyo.Pay(static_cast<int>(i)), fukusyo[i].second);
    b.Set(RecHR::Sanrentan.Kumi(0), "030107").Set(RecHR::Sanrentan.Pay(0), "000123450");
    return b.Str();
}

} // namespace

TEST(Seiseki, PayoutsLapsAndCorners)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> tansyo, fukusyo;
        std::vector<std::string> rows1; // caption|kumiban|payout
    };
    const Case cases[] = {
        {"dead heat: two win rows, the caption once",
         {{"03", "000000250"}, {"07", "000000310"}},
         {{"03", "000000120"}},
         {"単　勝|3|250円", "|7|310円", "複　勝|3|120円"}},
        {"a blank first win entry leaves row 0 empty", {{"  ", "         "}}, {{"05", "000000150"}}, {"||", "複　勝|5|150円"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSeisekiFixture fx;
        fx.Store({RaceRA(CentralKey, 8, '7').Str(), HR(CentralKey, c.tansyo, c.fukusyo)});
        TSeisekiData d;
        d.SetReadStructure(fx.Rs.get());
        d.LoadRace(fx.RA(CentralKey));
        std::vector<std::string> rows;
        for (const THaitoRow& r : d.Haito1)
            rows.push_back(r.Caption + "|" + r.Kumiban + "|" + r.Payout);
        EXPECT_EQ(rows, c.rows1);
        ASSERT_EQ(d.Haito2.size(), 2u) << "no wide payout: row 0 stays empty";
        EXPECT_EQ(d.Haito2[1].Caption, "３連単");
        EXPECT_EQ(d.Haito2[1].Kumiban, "3－1－7");
        EXPECT_EQ(d.Haito2[1].Payout, "123450円");
        EXPECT_EQ(d.Haito2[1].BetType, 8);
        EXPECT_EQ(d.LapText(), "11.6-11.7-11.8-11.9-12.0-12.1-12.2-12.3");
    }
    // No HR record: one empty row in each grid; laps all "000": nothing.
    TSeisekiFixture fx;
    std::string ra = RaceRA(CentralKey, 8, '7').Str();
    for (int i = 1; i <= 25; ++i)
        Put(ra, RecRA::LapTime(i), "000");
    Put(ra, RecRA::CornerNo(1), "0");
    Put(ra, RecRA::CornerNo(3), "3");
    Put(ra, RecRA::CornerJyuni(3), "1,2,(3,4)");
    fx.Store({ra});
    TSeisekiData d;
    d.SetReadStructure(fx.Rs.get());
    d.LoadRace(fx.RA(CentralKey));
    EXPECT_EQ(d.Haito1.size(), 1u);
    EXPECT_EQ(d.Haito1[0].BetType, 0);
    EXPECT_EQ(d.LapText(), "");
    EXPECT_EQ(d.CornerLines(), std::vector<std::string>{"3角: 1,2,(3,4)"});
}

TEST(Seiseki, RunnersInResultOrder)
{
    TSeisekiFixture fx;
    const std::string key = BaneiKey;
    auto runner = [&](int u, const char* order, const char* ijo, const char* time) {
        return RunnerSE(key, u, u, "20213" + Num(u, 5), "H" + Num(u, 2), '7')
            .Set(RecSE::HinsyuCD, "A")
            .Set(RecSE::Futan, "2EE")
            .Set(RecSE::KakuteiJyuni, order)
            .Set(RecSE::IJyoCD, ijo)
            .Set(RecSE::Time, time)
            .Set(RecSE::HaronTimeL3, "345")
            .Str();
    };
    fx.Store({RaceRA(key, 5, '7').Set(RecRA::Kyori, "0200").Str(), runner(1, "02", "0", "1520"),
              runner(2, "00", "1", "0000"), runner(3, "01", "0", "1510"), runner(5, "03", "0", "0000")});
    TSeisekiData d;
    d.SetReadStructure(fx.Rs.get());
    d.LoadRace(fx.RA(key));
    EXPECT_EQ(d.RunnerOrder(), (std::vector<int>{4, 3, 1, 5, 2})) << "no record first, scratched last";
    EXPECT_EQ(d.Runners[2].Chakujun, "消");
    EXPECT_EQ(d.Runners[2].SortKey, 95);
    EXPECT_EQ(d.Runners[2].Last3F, "");
    EXPECT_EQ(d.Runners[5].Time, "") << "time 0000";
    EXPECT_EQ(d.Runners[3].Futan, "750");
    EXPECT_EQ(d.Runners[3].Last3F, "34.5");
}

TEST(Seiseki, StandardTimeIsSavedOnlyAsFourDigits)
{
    TSeisekiFixture fx;
    fx.BuildSample();
    fx.StoreKijunTime("202401060610", "1200");
    fx.StoreKijunTime("202401060612", "1400");
    const std::string file = GetKijunTimeDatPath("2024");
    TSeisekiData d;
    d.SetReadStructure(fx.Rs.get());
    d.LoadRace(fx.RA(CentralKey));
    EXPECT_EQ(d.KijunTime, "1334");
    EXPECT_EQ(d.SaveKijunTime("13 4"), -900);
    EXPECT_EQ(d.SaveKijunTime(""), -900);
    EXPECT_EQ(d.SaveKijunTime("1335"), 0);
    std::string bytes = TStoreFixture::ReadFile(file);
    ASSERT_EQ(bytes.size(), 3u * 19);
    EXPECT_EQ(bytes.substr(19, 19), "1202401060611" "1335\r\n") << "the downloaded value overwritten carries 1";

    // A race without a standard time: inserted before the first greater key.
    d.LoadRace(fx.RA(LocalKey));
    EXPECT_EQ(d.KijunTime, "");
    EXPECT_EQ(d.SaveKijunTime("1125"), 0);
    bytes = TStoreFixture::ReadFile(file);
    ASSERT_EQ(bytes.size(), 4u * 19) << "the file grows by one record";
    EXPECT_EQ(bytes.substr(57, 19), "1202401064405" "1125\r\n");
}

TEST(SeisekiWindow, ListArrowsAndTheStandardTimeQuestion)
{
    TSeisekiFixture fx;
    fx.BuildSample();
    std::vector<std::string> asked;
    QMessageBox::StandardButton answer = QMessageBox::No;
    TScopedMessageBoxInterceptor boxes([&](TMsgDlgType, const QString& text, QMessageBox::StandardButtons) {
        asked.push_back(text.toStdString());
        return answer;
    });
    TfrmSeiseki* f = new TfrmSeiseki();
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    f->SetRaceCount(1);
    f->SetRaceItem(0, fx.RA(CentralKey));
    f->ShowRace(0);
    EXPECT_FALSE(f->btnPrior->isEnabled());
    EXPECT_FALSE(f->btnNext->isEnabled());
    EXPECT_EQ(f->edtKijunTime->text(), QStringLiteral("1.33.4"));
    EXPECT_EQ(f->grdSeiseki->RowCount(), CentralRunners + 1);

    f->SetRaceCount(3);
    f->SetRaceItem(1, fx.RA(LocalKey));
    f->SetRaceItem(2, fx.RA(BaneiKey));
    f->ShowRace(0);
    f->btnPriorClick();
    EXPECT_EQ(f->Data().RaceIndex, 0);
    // Entering and leaving without typing: asked on the move; No saves nothing.
    f->Data().KijunChanged = true;
    f->btnNextClick();
    EXPECT_EQ(asked, std::vector<std::string>{"変更された基準タイムを保存しますか？"});
    EXPECT_FALSE(f->Data().KijunChanged) << "the next race starts with the flag cleared";
    EXPECT_EQ(f->Data().Header.Race->CourseCode, "44");
    f->btnNextClick();
    f->btnNextClick();
    EXPECT_EQ(f->Data().RaceIndex, 2);
    f->btnPriorClick();
    f->btnPriorClick();
    // Yes writes the shown time as the user's.
    answer = QMessageBox::Yes;
    f->Data().KijunChanged = true;
    f->btnNextClick();
    std::string time;
    int pos = 0, file = 0;
    EXPECT_EQ(fx.Rs->FindKijunTime(CentralKey, time, pos, file), 2);
    EXPECT_EQ(time, "1334");
    const std::string bytes = TStoreFixture::ReadFile(GetKijunTimeDatPath("2024"));
    EXPECT_EQ(bytes.substr(0, 1), "1");
    delete f;
}
