#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/ClassComboMaster.h"
#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneral.h"
#include "foundation/UnitSjis.h"
#include "store/StoreTestSupport.h"
#include "support/RecordBuilder.h"

// A store in a temporary program folder with the settings at their defaults (as a
// fresh installation loads them) and the condition-box tables, all installed as the
// program's globals while the fixture lives.
class TRaceSearchStore : public TStoreFixture
{
public:
    TRaceSearchStore()
    {
        Settings = std::make_unique<TConfig>();
        Settings->LoadConfig();
        FSavedConfig = Config;
        Config = Settings.get();
        FSavedCombo = ComboMaster;
        ComboMaster = &Combo;
        FSavedRs = GetReadStructure();
        SetReadStructure(Rs.get());
    }
    ~TRaceSearchStore()
    {
        SetReadStructure(FSavedRs);
        ComboMaster = FSavedCombo;
        Config = FSavedConfig;
    }

    // Stores a race record as the import does: appended to RA.DAT, then indexed.
    void AddRA(const std::string& ra)
    {
        AppendRecord(GetRADatPath(), ra);
        Rs->SetIndexRA(ra);
    }
    void AddHR(const std::string& hr)
    {
        AppendRecord(GetHRDatPath(), hr);
        Rs->SetIndexHR(hr);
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

// A race record: key "yyyymmdd" + course + race number, kubun "7" (results in), the
// meeting "02" day "04", a distance of 1600 m on turf with 16 starters.
inline TRecordBuilder RaceRecord(std::string_view key)
{
    TRecordBuilder b("RA");
    b.Kubun('7').MakeDate("20240101").Race(key);
    b.Set(RecRace::Kaiji, "02").Set(RecRace::Nichiji, "04");
    b.Set(697, "1600").Set(705, "11").Set(883, "16").Set(887, "1").Set(888, "1").Set(889, "0");
    return b;
}

// A payout record of the race key with no payout listed.
inline TRecordBuilder PayoutRecord(std::string_view key)
{
    TRecordBuilder b("HR");
    b.Kubun('2').MakeDate("20240101").Race(key);
    return b;
}

inline std::string Sjis(std::string_view utf8)
{
    return Utf8ToSjis(utf8);
}
