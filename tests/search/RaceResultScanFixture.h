#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ClassComboMaster.h"
#include "foundation/ClassConfig.h"
#include "foundation/UnitSjis.h"
#include "import/ImportTestSupport.h"
#include "store/ClassReadStructure.h"
#include "support/RaceFixture.h"
#include "support/RecordBuilder.h"

// A small store of both services for the statistics run, written through both record
// writers, with the settings, the condition-box tables and the read layer installed as
// the program's globals while it lives.
//
//   2023-12-30 Nakayama 11R  entries only (data kind "2"), payouts listed
//   2024-01-06 Nakayama 11R  h1 父A pop 1, h2 父B pop 2, h3 父A pop 3, h4 no horse record pop 4;
//                            ３連単 123,450 yen
//   2024-01-06 Nakayama 12R  no payout record; h1 pop 1, h2 pop 2
//   2024-01-06 Oi 5R         local: h5 (central 父C, local 父A) pop 1, h6 (central 父A, local 父C)
//                            pop 2, a local trainer; ３連単 98,000 yen
class TStatsStore : public TBothImportsFixture
{
public:
    static constexpr const char* Old = "202312300611";
    static constexpr const char* Main = "202401060611";
    static constexpr const char* NoPay = "202401060612";
    static constexpr const char* Local = "202401064405";
    static constexpr const char* H1 = "2020100001";
    static constexpr const char* H2 = "2020100002";
    static constexpr const char* H3 = "2020100003";
    static constexpr const char* H4 = "2020100004";
    static constexpr const char* H5 = "2019105005";
    static constexpr const char* H6 = "2019105006";

    explicit TStatsStore(bool withLocal = true)
    {
        Settings = std::make_unique<TConfig>();
        Settings->LoadConfig();
        FSavedConfig = Config;
        Config = Settings.get();
        FSavedCombo = ComboMaster;
        ComboMaster = &Combo;
        FSavedRs = GetReadStructure();
        SetReadStructure(Rs.get());
        Fill(withLocal);
    }
    ~TStatsStore()
    {
        SetReadStructure(FSavedRs);
        ComboMaster = FSavedCombo;
        Config = FSavedConfig;
    }

    static std::string S(std::string_view utf8) { return Utf8ToSjis(utf8); }

    // A runner: popularity p, finish p, odds 10·p + 3 tenths, corners p.
    static std::string Runner(std::string_view key, int umaban, std::string_view ketto, int pop, char kubun = '7',
                              char tozai = '1', std::string_view trainer = "01101")
    {
        using RaceFixture::Num;
        TRecordBuilder b = RaceFixture::RunnerSE(key, umaban, umaban, ketto, "テスト", kubun);
        b.Set(84, std::string(1, tozai)).Set(85, trainer);
        b.Set(RecSE::KakuteiJyuni, Num(pop, 2)).Set(RecSE::Odds, Num(10 * pop + 3, 4));
        b.Set(RecSE::Ninki, Num(pop, 2)).Set(RecSE::Time, "1345").Set(RecSE::HaronTimeL3, "345");
        for (int c = 1; c <= 4; ++c)
            b.Set(351 + 2 * static_cast<std::size_t>(c - 1), Num(pop, 2));
        return b.Str();
    }
    static std::string Horse(const char* kind, std::string_view ketto, std::string_view sireUtf8)
    {
        TRecordBuilder b(kind);
        b.Kubun('1').Set(RecUM::KettoNum, ketto).Set(RecUM::BirthDate, std::string(ketto.substr(0, 4)) + "0401");
        b.Set(RecUM::FatherName, S(sireUtf8)).Set(RecUM::MotherName, S("母"));
        return b.Str();
    }
    // A payout record whose ３連単 pays the amount on 1-2-3.
    static std::string Payout(std::string_view key, long long yen)
    {
        TRecordBuilder b("HR");
        b.Kubun('2').Race(key);
        b.Set(RecHR::Tansyo.Entry(0), "01000000230" + std::string("01"));
        b.Set(RecHR::Sanrentan.Entry(0), "010203" + RaceFixture::Num(static_cast<int>(yen), 9) + "0001");
        return b.Str();
    }

    void Fill(bool withLocal)
    {
        using RaceFixture::RaceRA;
        std::vector<std::string> jv = {
            RaceRA(Old, 4, '7').Str(), Runner(Old, 1, H1, 1, '2'), Runner(Old, 2, H2, 2, '2'), Payout(Old, 200000),
            RaceRA(Main, 4, '7').Str(), Runner(Main, 1, H1, 1), Runner(Main, 2, H2, 2), Runner(Main, 3, H3, 3),
            Runner(Main, 4, H4, 4), Payout(Main, 123450), RaceRA(NoPay, 2, '7').Str(), Runner(NoPay, 1, H1, 1),
            Runner(NoPay, 2, H2, 2), Horse("UM", H1, "父A"), Horse("UM", H2, "父B"), Horse("UM", H3, "父A"),
            Horse("UM", H5, "父C"), Horse("UM", H6, "父A"),
        };
        for (const std::string& r : jv)
            Write(r);
        Finish();
        if (withLocal) {
            TRecordBuilder ra = RaceRA(Local, 2, '7');
            ra.Set(RecRA::TrackCD, "24").Set(RecRA::SibaBabaCD, "0").Set(RecRA::DirtBabaCD, "3");
            TRecordBuilder nc("NC");
            nc.Kubun('1').Set(11, "30001").Set(16, S("地方調教"));
            std::vector<std::string> nv = {
                ra.Str(),
                Runner(Local, 1, H5, 1, '7', '3', "30001"),
                Runner(Local, 2, H6, 2, '7', '3', "30001"),
                Payout(Local, 98000),
                Horse("NU", H5, "父A"),
                Horse("NU", H6, "父C"),
                nc.Str(),
            };
            for (const std::string& r : nv)
                WriteNV(r);
            Nv.CloseOutFile();
            Nv.CloseOutFile2();
        }
        Rs->FlushIndexFiles();
    }

    // Settings saved and loaded again, as at a restart.
    void RestartSettings()
    {
        Settings->SaveConfig();
        Settings = std::make_unique<TConfig>();
        Settings->LoadConfig();
        Config = Settings.get();
    }

    std::unique_ptr<TConfig> Settings;
    TComboMaster Combo;

private:
    TConfig* FSavedConfig = nullptr;
    TComboMaster* FSavedCombo = nullptr;
    TReadStructure* FSavedRs = nullptr;
};
